#include "platform/IniFile.h"
#include "platform/Processes.h"

#include "TestProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

namespace {

const QString kFake = QStringLiteral(VT_BIN_DIR "/fake_emulator");

struct CliRun
{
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
    QList<qint64> m_started;

    CliRun cli(const QStringList &args, const QByteArray &input = QByteArray(),
               const QMap<QString, QString> &extraEnv = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);
        p.start(m_tf->file(QStringLiteral("vantrel-cli")), args);
        p.write(input);
        p.closeWriteChannel();
        CliRun r;
        if (!p.waitForFinished(20000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QString status(const QString &vm) { return IniFile::readString(vm, "General", "Status"); }
    QString addVm(const QString &name, const QList<QStringList> &extra = {})
    {
        QList<QStringList> keys = {{"General", "Arc", "x86"},
                                   {"Hardware", "CPUArc", "32 Bit"},
                                   {"Hardware", "Disable Accelerator", "Yes"},
                                   {"Hardware", "RAM", "64"}};
        return m_tf->addVm(name, keys + extra);
    }

private slots:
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
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                ::kill(pid, SIGKILL);
        m_started.clear();
    }

    // The emulator outlives the command that started it; a later run finds it.
    void launchThenCheckFromAnotherRun()
    {
        const QString vm = addVm(QStringLiteral("Alpha"));
        const CliRun launched = cli({"launch", "Alpha"});
        QCOMPARE(launched.code, 0);
        const qint64 pid = launched.out.trimmed().toLongLong();
        QVERIFY2(pid > 0, qPrintable(launched.out + launched.err));
        m_started << pid;
        QVERIFY(IsProcessAlive(pid));
        QCOMPARE(status(vm), QStringLiteral("Running"));
        QCOMPARE(IniFile::readString(vm, "General", "StatusID"), QString::number(pid));

        CliRun checked = cli({"check"});
        QCOMPARE(checked.code, 0);
        QCOMPARE(checked.out, QString());
        QVERIFY(IsProcessAlive(pid));

        const CliRun again = cli({"launch", "Alpha"});
        QCOMPARE(again.code, 1);
        QCOMPARE(again.err.trimmed(), QStringLiteral("This virtual machine is already running!!"));

        ::kill(pid, SIGTERM);
        QTRY_VERIFY(!IsProcessAlive(pid));
        checked = cli({"check"});
        QCOMPARE(checked.code, 0);
        QCOMPARE(checked.out, QStringLiteral("Alpha\n"));
        QCOMPARE(status(vm), QStringLiteral("Stopped"));
        QVERIFY(m_tf->ctx().processDb->rows().isEmpty());
    }

    void launchFailureShowsTheEmulatorsText()
    {
        const QString vm = addVm(QStringLiteral("Broken"));
        const CliRun r = cli({"launch", "Broken"}, {},
                             {{"FAKE_EMU_MODE", "fail"}, {"FAKE_EMU_ERROR", "qemu: no such disk"}});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral(
                     "There was a problem, and qemu did not launch! See below for details:")),
                 qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("qemu: no such disk")));
        QCOMPARE(r.out, QString());
        QCOMPARE(status(vm), QStringLiteral("Stopped"));
        QVERIFY(m_tf->ctx().processDb->rows().isEmpty());
    }

    void launchRefusals()
    {
        addVm(QStringLiteral("NoExe"), {{"General", "Qemu Path", "/nonexistent/qemu"}});
        CliRun r = cli({"launch", "NoExe"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(),
                 QStringLiteral("Unable to launch QEMU! Please check the Qemu Path is correct "
                                "under the Advanced Settings Tab!"));
        r = cli({"launch", "Nobody"});
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.isEmpty());
    }

    void stop()
    {
        const QString vm = addVm(QStringLiteral("Victim"));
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

    void stopRefusesClientMachines()
    {
        const QString vm = addVm(QStringLiteral("Client"), {{"Hardware", "Vantrel Client", "Yes"},
                                                            {"General", "StatusID", "12345"}});
        const CliRun r = cli({"stop", "Client", "--yes"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.startsWith(QStringLiteral("You CANNOT terminate a QEMU Session")));
        QCOMPARE(IniFile::readString(vm, "General", "StatusID"), QStringLiteral("12345"));
    }
};

QTEST_GUILESS_MAIN(TestCliTracking)
#include "tst_clitracking.moc"
