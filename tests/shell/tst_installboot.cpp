// An install from media, for real: `vantrel-cli create X --iso` with the
// small test guest's ISO and nothing else, then `vantrel-cli launch X` under
// the installed QEMU: a 64-bit guest with the memory it was given boots the
// CD the first time; the next launch boots the hard disk.
#include "TestGuest.h"
#include "TestProgramFolder.h"
#include "CliRun.h"
#include "VirtualDisplay.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TestInstallBoot : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_tf;
    std::unique_ptr<VirtualDisplay> m_x;
    QList<qint64> m_started;

    using Run = CliRun;

    Run cli(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_x->display());
        return RunProgram(m_tf->file("vantrel-cli"), args, QByteArray(), env, 60000);
    }

    // The arguments the emulator really received.
    static QStringList argvOf(qint64 pid)
    {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList argv;
        for (const QByteArray &a : f.readAll().split('\0'))
            argv << QString::fromLocal8Bit(a);
        return argv;
    }

    // The test's own window on the guest: its first serial port into a file.
    void serialToFile(const QString &vm, const QString &log)
    {
        QVERIFY(IniFile::writeString(vm, "Serial Port 1", "SerialTy", "2"));
        QVERIFY(IniFile::writeString(vm, "Serial Port 1", "Serial", log));
    }

private slots:
    void initTestCase()
    {
        for (const char *program : {"qemu-system-x86_64", "qemu-img", "Xvfb"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                QSKIP("needs qemu-system-x86_64, qemu-img and Xvfb");
        QVERIFY2(QFile::exists(TestGuest::file("guest.iso")), "the guest_image fixture makes it");
        m_x = std::make_unique<VirtualDisplay>();
        QVERIFY(!m_x->display().isEmpty());
        m_tf = std::make_unique<TestProgramFolder>();
        QVERIFY(QFile::copy(VT_BIN_DIR "/vantrel-cli", m_tf->file("vantrel-cli")));
        QVERIFY(QFile::link(VT_BIN_DIR "/vantrel-osinfo.so", m_tf->file("vantrel-osinfo.so")));
    }

    void installerOnceThenTheDisk()
    {
        Run r = cli({"create", "X", "--iso", TestGuest::file("guest.iso")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString vm = r.out.trimmed();
        QCOMPARE(IniFile::readString(vm, "Hardware", "CPUArc"), QString("64 Bit"));
        const int ram = IniFile::readString(vm, "Hardware", "RAM").toInt();
        QVERIFY(ram >= 256);
        const QString log = m_tf->file("serial1.log");
        serialToFile(vm, log);

        r = cli({"launch", "X"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        qint64 pid = r.out.trimmed().toLongLong();
        m_started << pid;
        const QStringList first = argvOf(pid);
        QVERIFY2(first.first().endsWith("qemu-system-x86_64"), qPrintable(first.join(' ')));
        QVERIFY2(first.contains("order=c,once=d"), qPrintable(first.join(' ')));
        // The boot-once is spent once the launch is confirmed.
        QCOMPARE(IniFile::readString(vm, "Drives", "Boot Once"), QString());

        const TestGuest::Report report = TestGuest::waitForReport(log, 120000);
        QVERIFY2(report.complete, "the guest booted from the CD and reported");
        QCOMPARE(report.value("arch"), QString("x86_64"));
        QVERIFY2(report.value("cmdline").contains("vtboot=cd"),
                 qPrintable(report.value("cmdline")));
        // What the guest's kernel counts is the memory given, less its own reservations.
        const qint64 memKb = report.value("mem_kb").toLongLong();
        QVERIFY2(memKb >= qint64(ram) * 1024 * 85 / 100,
                 qPrintable(QString("%1 kB of %2 MB").arg(memKb).arg(ram)));
        // The guest powers off; the machine is recorded as stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 30000);
        cli({"check"});

        // The second launch boots the hard disk.
        r = cli({"launch", "X"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        pid = r.out.trimmed().toLongLong();
        m_started << pid;
        const QStringList second = argvOf(pid);
        const int boot = second.indexOf("-boot");
        QVERIFY2(boot > 0 && second.value(boot + 1) == "c", qPrintable(second.join(' ')));
        QVERIFY(!second.join(' ').contains("once="));
        QCOMPARE(cli({"stop", "X", "--yes"}).code, 0);
        QTRY_VERIFY(!IsProcessAlive(pid));
    }

    void cleanupTestCase()
    {
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                TerminateProcess(pid);
        m_x.reset();
    }
};

QTEST_GUILESS_MAIN(TestInstallBoot)
#include "tst_installboot.moc"
