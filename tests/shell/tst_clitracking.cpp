/*
 * Runs vantrel-cli as a child process and checks what it leaves behind: exit codes, output, the
 * Status and StatusID keys of the machine's file and the rows of the process table. init() makes a
 * new program folder for each test, holding a copy of the program and a link to the fake emulator,
 * so that successive cli() calls are separate processes that meet through that folder. A test
 * usually launches, reads the pid from the output and adds it to m_started, from which cleanup()
 * kills survivors. realEmulator() replaces the fake with the installed QEMU.
 */
#include "platform/IniFile.h"
#include "platform/Processes.h"

#include "TestProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// VT_BIN_DIR has to be a string literal set by the build, because it is joined to the path by
// literal concatenation.
const QString kFake = QStringLiteral(VT_BIN_DIR "/fake_emulator");

struct CliRun
{
    // Stays -1 when the run timed out or crashed; a normal exit on Unix gives 0 to 255, so the two
    // cannot be confused.
    int code = -1;
    QString out;
    QString err;
};

} // namespace

// vantrel-cli runs from a copy in a temporary program folder, so that folder
// is its program folder.
class TestCliTracking : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_tf;
    // The emulators are children of vantrel-cli, not of the test, so no QProcess here would end
    // them; they have to be killed by pid.
    QList<qint64> m_started;

    // Runs the program to its end and blocks for up to 20 seconds. The extra variables are laid
    // over the test's own environment, which the program and the emulator below it inherit.
    CliRun cli(const QStringList &args, const QByteArray &input = QByteArray(),
               const QMap<QString, QString> &extraEnv = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);
        p.start(m_tf->file(QStringLiteral("vantrel-cli")), args);
        // Both calls only queue work: the bytes go out once the process runs, and the channel
        // closes after the last one. A program that reads an answer then meets end of input
        // instead of waiting.
        p.write(input);
        p.closeWriteChannel();
        CliRun r;
        // On a timeout the result keeps its defaults, code -1 and no text, and the QProcess
        // destructor kills the child.
        if (!p.waitForFinished(20000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QString status(const QString &vm) { return IniFile::readString(vm, "General", "Status"); }
    // The common keys make an x86, 32-bit machine, for which the launch looks for
    // qemu-system-i386, the name init() links to the fake emulator. The result is the path of the
    // machine's file, as IniFile takes it.
    QString addVm(const QString &name, const QList<QStringList> &extra = {})
    {
        QList<QStringList> keys = {{"General", "Arc", "x86"},
                                   {"Hardware", "CPUArc", "32 Bit"},
                                   {"Hardware", "Disable Accelerator", "Yes"},
                                   {"Hardware", "RAM", "64"}};
        return m_tf->addVm(name, keys + extra);
    }

private slots:
    // Qt Test calls this before each test function and each data row. The variables are dropped
    // first because cli() passes the whole environment on, and a value set outside would change
    // how the fake emulator behaves.
    void init()
    {
        qunsetenv("FAKE_EMU_MODE");
        qunsetenv("FAKE_EMU_RECORD_DIR");
        m_tf = std::make_unique<TestProgramFolder>();
        QVERIFY(m_tf->ctx().processDb);
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/vantrel-cli"), m_tf->file("vantrel-cli")));
        QVERIFY(QDir().mkpath(m_tf->file("qemu")));
        QVERIFY(QFile::link(kFake, m_tf->file("qemu/qemu-system-i386")));
    }
    void cleanup()
    {
        // Runs after failed checks too, which is why the tests add a pid to the list as soon as
        // they have it.
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                ::kill(pid, SIGKILL);
        // One object serves all the tests, and parallelLaunchesStartOne() takes m_started.first()
        // as its own emulator, so nothing may carry over.
        m_started.clear();
    }

    // The emulator outlives the command that started it; a later run finds it.
    void launchThenCheckFromAnotherRun()
    {
        const QString vm = addVm(QStringLiteral("Alpha"));
        const CliRun launched = cli({"launch", "Alpha"});
        QCOMPARE(launched.code, 0);
        // On success the output is the pid alone. toLongLong() gives 0 for any other text, so the
        // check for pid > 0 also catches a message printed in its place.
        const qint64 pid = launched.out.trimmed().toLongLong();
        QVERIFY2(pid > 0, qPrintable(launched.out + launched.err));
        m_started << pid;
        QVERIFY(IsProcessAlive(pid));
        QCOMPARE(status(vm), QStringLiteral("Running"));
        QCOMPARE(IniFile::readString(vm, "General", "StatusID"), QString::number(pid));

        // check prints the machines it finds stopped, so it has nothing to say while the emulator
        // lives; after the kill below it prints "Alpha".
        CliRun checked = cli({"check"});
        QCOMPARE(checked.code, 0);
        QCOMPARE(checked.out, QString());
        QVERIFY(IsProcessAlive(pid));

        const CliRun again = cli({"launch", "Alpha"});
        QCOMPARE(again.code, 1);
        QCOMPARE(again.err.trimmed(), QStringLiteral("This virtual machine is already running!!"));

        ::kill(pid, SIGTERM);
        // kill() only sends the signal. Without this wait, check could still find the process
        // alive and report nothing.
        QTRY_VERIFY(!IsProcessAlive(pid));
        checked = cli({"check"});
        QCOMPARE(checked.code, 0);
        QCOMPARE(checked.out, QStringLiteral("Alpha\n"));
        QCOMPARE(status(vm), QStringLiteral("Stopped"));
        // The row was removed by another process, but the table is read here through the test's
        // own object, so the change has to be visible across processes.
        QVERIFY(m_tf->ctx().processDb->rows().isEmpty());
    }

    void launchFailureShowsTheEmulatorsText()
    {
        // The two FAKE_EMU variables pass through vantrel-cli to the fake emulator, whose error
        // text has to come back up into the command's own message.
        const QString vm = addVm(QStringLiteral("Broken"));
        const CliRun r = cli({"launch", "Broken"}, {},
                             {{"FAKE_EMU_MODE", "fail"}, {"FAKE_EMU_ERROR", "qemu: no such disk"}});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral(
                     "There was a problem, and qemu did not launch! See below for details:")),
                 qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("qemu: no such disk")));
        // A failed launch prints nothing on standard output, so a caller that reads a pid from
        // there gets none.
        QCOMPARE(r.out, QString());
        QCOMPARE(status(vm), QStringLiteral("Stopped"));
        QVERIFY(m_tf->ctx().processDb->rows().isEmpty());
    }

    void launchRefusals()
    {
        // Exit codes tell two cases apart: 1 for a known machine that cannot be started, 2 for a
        // name that matches no machine.
        addVm(QStringLiteral("NoExe"), {{"General", "Qemu Path", "/nonexistent/qemu"}});
        CliRun r = cli({"launch", "NoExe"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Unable to launch QEMU! Please check the Qemu Path is correct "
                                "under the Advanced Settings Tab!"));
        // "Qemu Path" is a folder: the emulator's name is appended to it, giving
        // /nonexistent/qemu/qemu-system-i386.
        QVERIFY2(r.err.contains(QStringLiteral("/nonexistent/qemu/qemu-system-i386")),
                 qPrintable(r.err));
        r = cli({"launch", "Nobody"});
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.isEmpty());
    }

    void stop()
    {
        const QString vm = addVm(QStringLiteral("Victim"));
        // --yes only answers the question in advance; a machine that is not running is still
        // refused with code 1.
        CliRun r = cli({"stop", "Victim", "--yes"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), QStringLiteral("This Virtual Machine is not running"));

        r = cli({"launch", "Victim"});
        QCOMPARE(r.code, 0);
        const qint64 pid = r.out.trimmed().toLongLong();
        m_started << pid;

        // Asked on the terminal; anything but yes keeps it running.
        r = cli({"stop", "Victim"}, "n\n");
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains(
            QStringLiteral("Terminating a Virtual Machine can cause data loss - continue ?")));
        QVERIFY(IsProcessAlive(pid));

        r = cli({"stop", "Victim"}, "y\n");
        QCOMPARE(r.code, 0);
        // Checked without waiting: stop may return 0 only when the process is already gone.
        QVERIFY(!IsProcessAlive(pid));
        QCOMPARE(status(vm), QStringLiteral("Stopped"));
        QVERIFY(m_tf->ctx().processDb->rows().isEmpty());
    }

    // The installed emulator, headless through its VNC server: started,
    // confirmed, left running by the command, then stopped by another run.
    void realEmulator()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
            QSKIP("no qemu-system-i386 in PATH");
        QFile::remove(m_tf->file("qemu/qemu-system-i386")); // taken from PATH instead
        const QString vm = addVm(QStringLiteral("Real"), {{"Hardware", "MID", "pc"},
                                                          {"Hardware", "VID", "std"},
                                                          {"Hardware", "CID", "Default"},
                                                          {"Hardware", "VNC Server", "Yes"},
                                                          {"Hardware", "VNC Number", "77"},
                                                          {"Audio", "Enable Sound", "No"}});
        CliRun r = cli({"launch", "Real"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const qint64 pid = r.out.trimmed().toLongLong();
        m_started << pid;
        QVERIFY(IsProcessAlive(pid));
        QCOMPARE(status(vm), QStringLiteral("Running"));
        r = cli({"stop", "Real", "--yes"});
        QCOMPARE(r.code, 0);
        QVERIFY(!IsProcessAlive(pid));
        QCOMPARE(status(vm), QStringLiteral("Stopped"));
    }

    // Five launches of one machine at once: exactly one emulator starts.
    void parallelLaunchesStartOne()
    {
        const QString vm = addVm(QStringLiteral("Alpha"));
        QList<QProcess *> runs;
        for (int i = 0; i < 5; ++i) {
            // Started directly, not through cli(), which would wait for each run to end before the
            // next began and so leave nothing to compete.
            auto *p = new QProcess(this);
            p->start(m_tf->file(QStringLiteral("vantrel-cli")), {"launch", "Alpha"});
            runs << p;
        }
        int started = 0;
        for (QProcess *p : runs) {
            QVERIFY(p->waitForFinished(20000));
            const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
            const QString err = QString::fromUtf8(p->readAllStandardError()).trimmed();
            if (p->exitCode() == 0) {
                ++started;
                m_started << out.toLongLong();
            } else {
                QCOMPARE(err, QStringLiteral("This virtual machine is already running!!"));
            }
            delete p;
        }
        // Of five runs one returns 0 and the other four the "already running" message; the table
        // must then hold one row, whose first column is the winner's pid.
        QCOMPARE(started, 1);
        const QList<DbfRow> rows = m_tf->ctx().processDb->rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(0), QString::number(m_started.first()));
        QCOMPARE(IniFile::readString(vm, "General", "StatusID"),
                 QString::number(m_started.first()));
    }

    // A launch killed after its emulator runs and before the confirmation:
    // the next run finds the emulator again, so it can be stopped.
    void launchKilledBeforeTheConfirmation()
    {
        QTemporaryDir records;
        const QString vm = addVm(QStringLiteral("Cut"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKE_EMU_RECORD_DIR"), records.path());
        p.setProcessEnvironment(env);
        p.start(m_tf->file(QStringLiteral("vantrel-cli")), {"launch", "Cut"});
        // The emulator writes its record once it runs; the launch waits a second more.
        QTRY_VERIFY(!QDir(records.path()).entryList({"*.txt"}).isEmpty());
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished());
        // The record is named after the emulator's pid: "4711.txt" gives 4711.
        const qint64 pid =
            QDir(records.path()).entryList({"*.txt"}).first().section('.', 0, 0).toLongLong();
        m_started << pid;
        QVERIFY(IsProcessAlive(pid));
        QCOMPARE(status(vm), QStringLiteral("Stopped")); // never confirmed

        // This run writes the Status and StatusID that a confirmed launch would have written; from
        // then on a second launch is refused and stop works as usual.
        QCOMPARE(cli({"check"}).code, 0);
        QCOMPARE(status(vm), QStringLiteral("Running"));
        QCOMPARE(IniFile::readString(vm, "General", "StatusID"), QString::number(pid));
        QCOMPARE(cli({"launch", "Cut"}).code, 1);
        QCOMPARE(cli({"stop", "Cut", "--yes"}).code, 0);
        QVERIFY(!IsProcessAlive(pid));
        QCOMPARE(status(vm), QStringLiteral("Stopped"));
    }

    // Records that cannot be written: nothing starts, the message names the file.
    void unrecordableLaunchIsRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("truncated process.dat") << "truncated";
        QTest::newRow("read-only process.dat") << "readonlyTable";
        QTest::newRow("read-only VM file") << "readonlyVm";
    }
    void unrecordableLaunchIsRefused()
    {
        QFETCH(QString, damage);
        QTemporaryDir records;
        const QString vm = addVm(QStringLiteral("Blocked"));
        const QString table = m_tf->file(QStringLiteral("process.dat"));
        QString named = table;
        if (damage == QLatin1String("truncated")) {
            QFile f(table);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The table still exists and opens, but its content is cut short; in the other rows
            // the permissions stand in the way.
            QVERIFY(f.resize(20));
        } else {
            // Root may write whatever the mode bits say, so the launch would succeed.
            if (::geteuid() == 0)
                QSKIP("file modes do not bind root");
            named = damage == QLatin1String("readonlyVm") ? vm : table;
            QVERIFY(QFile::setPermissions(named, QFileDevice::ReadOwner));
            // The folder is closed as well, since a read-only file in a writable folder can still
            // be replaced by a new one. Execute permission stays so that files inside can be
            // reached.
            QVERIFY(QFile::setPermissions(QFileInfo(named).absolutePath(),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const CliRun r = cli({"launch", "Blocked"}, {}, {{"FAKE_EMU_RECORD_DIR", records.path()}});
        // Restored before the checks, because a failing check leaves the function and the
        // temporary folder could then not be emptied.
        QFile::setPermissions(QFileInfo(named).absolutePath(), QFileDevice::ReadOwner |
                                                                   QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Unable to write to ") + named), qPrintable(r.err));
        // The fake emulator writes a record as soon as it runs, so an empty folder shows that it
        // was never started.
        QVERIFY(QDir(records.path()).entryList({"*.txt"}).isEmpty());
        QCOMPARE(status(vm), QStringLiteral("Stopped"));
    }

    void stopRefusesClientMachines()
    {
        // A StatusID is present so that the last check can show the refusal left the machine's
        // file alone, even with --yes.
        const QString vm = addVm(QStringLiteral("Client"), {{"Hardware", "Vantrel Client", "Yes"},
                                                            {"General", "StatusID", "12345"}});
        const CliRun r = cli({"stop", "Client", "--yes"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.startsWith(QStringLiteral("You CANNOT terminate a QEMU Session")));
        QCOMPARE(IniFile::readString(vm, "General", "StatusID"), QStringLiteral("12345"));
    }
};

// No test here opens a window, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestCliTracking)
#include "tst_clitracking.moc"
