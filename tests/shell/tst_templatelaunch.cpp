// A machine made from the template with the creation defaults, started by
// vantrel-cli under the installed QEMU on a real (virtual) X display.
#include "platform/IniFile.h"
#include "platform/Processes.h"

#include "TestProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TestTemplateLaunch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_tf;
    QProcess m_xvfb;
    QString m_display;
    QList<qint64> m_started;

    struct Run
    {
        int code = -1;
        QString out;
        QString err;
    };

    Run cli(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        p.setProcessEnvironment(env);
        p.start(m_tf->file("vantrel-cli"), args);
        Run r;
        if (!p.waitForFinished(30000))
            return r;
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("qemu-system-i386").isEmpty()
            || QStandardPaths::findExecutable("qemu-img").isEmpty()
            || QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("needs qemu-system-i386, qemu-img and Xvfb");
        // -displayfd picks a free display and tells us its number.
        m_xvfb.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
        QVERIFY(m_xvfb.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 10000);
        m_display = ":" + QString::fromLatin1(m_xvfb.readLine()).trimmed();

        m_tf = std::make_unique<TestProgramFolder>();
        QVERIFY(QFile::copy(VT_BIN_DIR "/vantrel-cli", m_tf->file("vantrel-cli")));
        const QString image = m_tf->file("VMs/Test.qcow2");
        QCOMPARE(QProcess::execute("qemu-img", {"create", "-q", "-f", "qcow2", image, "64M"}), 0);
        // The keys VM creation writes over the template for a new x86 machine.
        m_tf->addVm("Test", {{"General", "VMID", "k3Tz9qW1mB7xYc2N5pLa"},
                             {"Hardware", "RAM", "64"},
                             {"Drives", "HDA", "Test.qcow2"},
                             {"General", "PortID", "60001"},
                             {"General", "VM Store", "Default VM Store"},
                             {"General", "Operating System", ""},
                             {"General", "Arc", "x86"},
                             {"Hardware", "CPUArc", "32 Bit"},
                             {"Hardware", "CPUType", "Qemu 32 Bit"},
                             {"Hardware", "CID", "qemu32"},
                             {"Hardware", "MID", "pc"},
                             {"Hardware", "MachineType", "Standard ACPI PCI Based PC"},
                             {"Audio", "SoundCard", "ENSONIQ AudioPCI ES1370"},
                             {"Audio", "SoundID", "0"},
                             {"Audio", "SID", "es1370"},
                             {"Network Card 1", "Lan Card", "Realtek 8139"},
                             {"Network Card 1", "Lan Card ID", "0"},
                             {"Network Card 1", "LID", "rtl8139"},
                             {"Network Card 1", "VLAN", "0"},
                             {"Network Card 1", "VLAN Type", "User Networking"},
                             {"Network Card 1", "MAC", "Auto"},
                             {"Network Card 1", "Redirectors", ""},
                             {"Network Card 1", "Listeners", ""},
                             {"Network Card 1", "Connectors", ""},
                             {"Network", "CardCount", "1"},
                             {"Hardware", "Video Card", "Cirrus Logic GD5446"},
                             {"Hardware", "VideoID", "0"},
                             {"Hardware", "VID", "cirrus"},
                             {"Hardware", "Kernel", ""},
                             {"Hardware", "Initrd", ""},
                             {"General", "VM Store ID", "0"},
                             {"General", "Qemu EXE", "qemu.exe"},
                             {"Hardware", "Vantrel Client", "No"}});
    }

    void runFormIsWhatTodaysQemuTakes()
    {
        const Run r = cli({"args", "Test", "--run-form"});
        QCOMPARE(r.code, 0);
        const QStringList argv = r.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY(argv.first().endsWith("/qemu-system-i386"));
        for (const char *gone : {"-soundhw", "-localtime", "-net"})
            QVERIFY2(!argv.contains(gone), gone);
        QVERIFY(argv.contains("-audiodev"));
        QVERIFY(argv.contains("-rtc"));
        QVERIFY(r.out.contains("rtl8139,netdev="));
        // Every adaptation is explained.
        QVERIFY(r.err.contains("-soundhw es1370 ->"));
        // The described string is still what "args" prints.
        const Run described = cli({"args", "Test"});
        QVERIFY(described.out.contains(" -soundhw es1370 -net nic,vlan=0,model=rtl8139 -net user,vlan=0 -localtime"));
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
        cli({"check"});
        QCOMPARE(IniFile::readString(vm, "General", "Status"), QString("Stopped"));
    }

    void cleanupTestCase()
    {
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                TerminateProcess(pid);
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(TestTemplateLaunch)
#include "tst_templatelaunch.moc"
