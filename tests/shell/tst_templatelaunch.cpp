// A machine made from the template with the creation defaults, started by
// vantrel-cli under the installed QEMU on a real (virtual) X display.
#include "platform/IniFile.h"
#include "platform/Processes.h"

#include "TestProgramFolder.h"
#include "CliRun.h"
#include "VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Both tests work on one folder, one display and one machine named Test, which initTestCase() sets
// up once.
class TestTemplateLaunch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_tf;
    // The display must outlast the emulators that draw on it, so cleanupTestCase() ends those
    // first.
    std::unique_ptr<VirtualDisplay> m_x;
    QString m_display;
    QList<qint64> m_started;

    using Run = CliRun;

    // Runs the program copy in the test folder with DISPLAY set to the virtual display, so an
    // emulator it starts inherits that and opens no window on the user's screen.
    Run cli(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        return RunProgram(m_tf->file("vantrel-cli"), args, QByteArray(), env, 30000);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the tests of the whole class. cleanupTestCase() still
        // runs then, with an empty process list and no display to release.
        if (QStandardPaths::findExecutable("qemu-system-i386").isEmpty() ||
            QStandardPaths::findExecutable("qemu-img").isEmpty() ||
            QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("needs qemu-system-i386, qemu-img and Xvfb");
        m_x = std::make_unique<VirtualDisplay>();
        m_display = m_x->display();
        QVERIFY(!m_display.isEmpty());

        m_tf = std::make_unique<TestProgramFolder>();
        QVERIFY(QFile::copy(VT_BIN_DIR "/vantrel-cli", m_tf->file("vantrel-cli")));
        const QString image = m_tf->file("VMs/Test.qcow2");
        // A real QEMU refuses to start without its disk image, so an empty one of 64 MB is made
        // before the machine that names it.
        QCOMPARE(QProcess::execute("qemu-img", {"create", "-q", "-f", "qcow2", image, "64M"}), 0);
        m_tf->addCreatedVm("Test", "Test.qcow2");
    }

    void runFormIsWhatTodaysQemuTakes()
    {
        // The run form is the command line adapted to the installed QEMU, printed one argument to
        // a line, hence the split at line breaks.
        const Run r = cli({"args", "Test", "--run-form"});
        QCOMPARE(r.code, 0);
        const QStringList argv = r.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY(argv.first().endsWith("/qemu-system-i386"));
        for (const char *gone : {"-soundhw", "-localtime", "-net"})
            QVERIFY2(!argv.contains(gone), gone);
        QVERIFY(argv.contains("-audiodev"));
        QVERIFY(argv.contains("-rtc"));
        // Searched in the whole output because the name after "netdev=" is not fixed here.
        QVERIFY(r.out.contains("rtl8139,netdev="));
        // Every adaptation is explained.
        QVERIFY(r.err.contains("-soundhw es1370 ->"));
        // The described string is still what "args" prints.
        const Run described = cli({"args", "Test"});
        // Without --run-form the options stay as the machine describes them, including those the
        // run form must not contain.
        QVERIFY(described.out.contains(
            " -soundhw es1370 -net nic,vlan=0,model=rtl8139 -net user,vlan=0 -localtime"));
    }

    void launchRunsAndStops()
    {
        Run r = cli({"launch", "Test"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const qint64 pid = r.out.trimmed().toLongLong();
        QVERIFY(pid > 0);
        m_started << pid;
        const QString vm = m_tf->file("VMs/Test.vm2");
        QCOMPARE(IniFile::readString(vm, "General", "Status"), QString("Running"));
        // Still running two seconds on: the emulator took every argument.
        QTest::qWait(2000);
        QVERIFY(IsProcessAlive(pid));
        r = cli({"stop", "Test", "--yes"});
        QCOMPARE(r.code, 0);
        QTRY_VERIFY(!IsProcessAlive(pid));
        // The status is read after this command has run, at a time when the process is known to be
        // gone.
        cli({"check"});
        QCOMPARE(IniFile::readString(vm, "General", "Status"), QString("Stopped"));
    }

    void cleanupTestCase()
    {
        // Reached with a live process if a check in the launch test failed before its stop
        // command.
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                TerminateProcess(pid);
        m_x.reset();
    }
};

// The test opens no window itself, so it gets an application object without GUI and runs where
// there is no display.
QTEST_GUILESS_MAIN(TestTemplateLaunch)
#include "tst_templatelaunch.moc"
