// Machines set up as the editors store them, started by vantrel-cli under the
// installed QEMU: a host folder shared read-only, and a start from a saved
// state chosen in the Snapshots dialog. The emulator's monitor says what it
// made of them.
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "disks/ui/TSnapshots.h"
#include "editors/DriveEditors.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "platform/ui/ImageLists.h"

#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QtTest>

class TestTodaysEmulator : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_tf;
    QTemporaryDir m_short; // monitor sockets need a short path
    QList<qint64> m_started;

    QString cli(const QStringList &args, int *code = nullptr)
    {
        QProcess p;
        p.start(m_tf->file("vantrel-cli"), args);
        p.waitForFinished(60000);
        if (code)
            *code = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    static bool img(const QStringList &args) { return QProcess::execute("qemu-img", args) == 0; }

    // A machine of the template on a fresh image, started without a window
    // and with a monitor socket of its own.
    QString makeVm(const QString &name)
    {
        const QString image = m_tf->file("VMs/" + name + ".qcow2");
        if (!img({"create", "-q", "-f", "qcow2", image, "64M"}))
            return {};
        const QString vm = m_tf->addCreatedVm(name, name + ".qcow2");
        IniFile::writeString(vm, "General", "VMID", name + "0000000000000000");
        IniFile::writeString(vm, "Advanced", "OptionalString",
                             "-display none -monitor unix:" + monitor(name) + ",server,nowait");
        return vm;
    }

    QString monitor(const QString &name) const { return m_short.filePath(name + ".mon"); }

    qint64 launch(const QString &name)
    {
        int code = -1;
        const QString out = cli({"launch", name}, &code);
        const qint64 pid = code == 0 ? out.trimmed().section('\n', -1).toLongLong() : 0;
        if (pid > 0)
            m_started << pid;
        else
            qWarning("%s", qPrintable(out));
        return pid;
    }

    // The monitor's answer to command, once it holds `until` (after `after`,
    // when given: the monitor echoes the command itself).
    QByteArray ask(const QString &name, const QByteArray &command, const QByteArray &until,
                   const QByteArray &after = {})
    {
        const auto done = [&](const QByteArray &seen) {
            const int from = after.isEmpty() ? 0 : seen.indexOf(after);
            return from >= 0 && seen.indexOf(until, from) >= 0;
        };
        QLocalSocket mon;
        mon.connectToServer(monitor(name));
        if (!mon.waitForConnected(5000))
            return {};
        QByteArray seen;
        mon.write(command + "\n");
        QDeadlineTimer deadline(20000);
        while (!done(seen) && !deadline.hasExpired()) {
            mon.waitForReadyRead(200);
            seen += mon.readAll();
        }
        return seen;
    }

    void stop(const QString &name, qint64 pid)
    {
        int code = -1;
        cli({"stop", name, "--yes"}, &code);
        QCOMPARE(code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 10000);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("qemu-system-i386").isEmpty() ||
            QStandardPaths::findExecutable("qemu-img").isEmpty())
            QSKIP("needs qemu-system-i386 and qemu-img");
        m_tf = std::make_unique<TestProgramFolder>();
        QVERIFY(QFile::copy(VT_BIN_DIR "/vantrel-cli", m_tf->file("vantrel-cli")));
    }

    // "Use Folder on Host as Drive" answered No to "writable": the machine
    // starts and the folder's disk is read-only, on the IDE disk (a
    // throw-away layer over the read-only folder) and on a SCSI disk (the
    // drive itself).
    void readOnlyFolderStarts()
    {
        const QString vm = makeVm("Share");
        QVERIFY(!vm.isEmpty());
        const QString ide = m_tf->file("ide share");
        const QString scsi = m_tf->file("scsi-share");
        QVERIFY(QDir().mkpath(ide) && QDir().mkpath(scsi));
        m_tf->writeFile("ide share/hello.txt", "hello"); // a blank in the path
        IniFile::writeString(vm, "Drives", "HDB", HostFolderDrive(ide, false));
        IniFile::writeString(vm, "Drives", "HDD", HostFolderDrive(scsi, false));
        IniFile::writeString(vm, "Drives", "HDDSCSI", "Yes");

        const qint64 pid = launch("Share");
        QVERIFY(pid > 0);
        const QByteArray status = ask("Share", "info status", "VM status");
        QVERIFY2(status.contains("VM status: running"), status.constData());
        const QByteArray block = ask("Share", "info block", "floppy0");
        // The IDE disk: the folder below, opened read-only.
        const int hdb = block.indexOf("ide0-hd1");
        QVERIFY2(hdb >= 0, block.constData());
        const QByteArray ideLines = block.mid(hdb, block.indexOf("\r\n\r\n", hdb) - hdb);
        QVERIFY2(ideLines.contains("\"dir\": \"" + ide.toUtf8() + "\""), ideLines.constData());
        QVERIFY2(ideLines.contains("\"rw\": false"), ideLines.constData());
        // The SCSI disk: the drive is read-only.
        const int hdd = block.indexOf(scsi.toUtf8());
        QVERIFY2(hdd >= 0, block.constData());
        QVERIFY2(block.mid(hdd, block.indexOf('\n', hdd) - hdd).contains("read-only"),
                 block.constData());
        QVERIFY(IsProcessAlive(pid));
        stop("Share", pid);
        // Nothing the machine did reached the folder.
        QCOMPARE(QDir(ide).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"hello.txt"});
    }

    // A state saved with savevm, chosen in the Snapshots dialog: the launch
    // restores it by its name and the machine runs. Once it is deleted from
    // the image, the launch says so and starts nothing.
    void savedStateStarts()
    {
        const QString vm = makeVm("Saved");
        QVERIFY(!vm.isEmpty());
        const QString image = m_tf->file("VMs/Saved.qcow2");
        // The state is saved by the machine itself, so it fits its hardware.
        {
            const qint64 pid = launch("Saved");
            QVERIFY(pid > 0);
            QVERIFY(ask("Saved", "info status", "VM status").contains("running"));
            const QByteArray listing =
                ask("Saved", "savevm boot\ninfo snapshots", "boot", "VM CLOCK");
            QVERIFY2(listing.mid(listing.indexOf("VM CLOCK")).contains("boot"),
                     listing.constData());
            stop("Saved", pid);
        }

        m_tf->select(vm);
        ScriptedPrompter prompter;
        m_tf->ctx().prompter = &prompter;
        ImageLists images;
        TSnapshots dialog(m_tf->ctx(), images);
        dialog.selectedVm = [this] { return m_tf->vm(); };
        prompter.dialogHandler = [&](QObject *) {
            for (int i = 0; i < dialog.NLV->topLevelItemCount(); ++i)
                if (dialog.NLV->topLevelItem(i)->text(1) == "boot")
                    dialog.NLV->setCurrentItem(dialog.NLV->topLevelItem(i));
            return int(QDialog::Accepted);
        };
        QVERIFY(dialog.SelectSnapshot());
        // The stored form stays the ID.
        QCOMPARE(IniFile::readString(vm, "Advanced", "Snapshot"), QString("1"));
        QCOMPARE(IniFile::readString(vm, "Advanced", "SavedState"), QString("1 - boot"));
        QVERIFY(cli({"args", "Saved"}).contains("-loadvm \"1\""));

        const qint64 pid = launch("Saved");
        QVERIFY(pid > 0);
        const QByteArray status = ask("Saved", "info status", "VM status");
        QVERIFY2(status.contains("VM status: running"), status.constData());
        stop("Saved", pid);

        QVERIFY(img({"snapshot", "-d", "boot", image}));
        int code = -1;
        const QString out = cli({"launch", "Saved"}, &code);
        QVERIFY2(code != 0, qPrintable(out));
        QVERIFY2(out.contains("The saved state \"1 - boot\" chosen in the Snapshot row of the "
                              "Drives tab no longer exists"),
                 qPrintable(out));
        QLocalSocket mon;
        mon.connectToServer(monitor("Saved"));
        QVERIFY(!mon.waitForConnected(1000));
        QCOMPARE(IniFile::readString(vm, "General", "Status"), QString("Stopped"));
    }

    void cleanupTestCase()
    {
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                TerminateProcess(pid);
    }
};

QTEST_MAIN(TestTodaysEmulator)
#include "tst_todaysemulator.moc"
