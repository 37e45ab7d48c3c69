#include "libvirt/HostControl.h"
#include "libvirt/LibvirtApi.h"
#include "libvirt/LibvirtLoader.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"

#include "ScriptedPrompter.h"
#include "TestGuest.h"
#include "TestProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CliRun
{
    int code = -1;
    QString out;
    QString err;
};

const char kSocket[] = "/run/libvirt/libvirt-sock";

bool SocketThere()
{
    struct stat st;
    return ::stat(kSocket, &st) == 0 && S_ISSOCK(st.st_mode);
}

qint64 PidFrom(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

} // namespace

// Debian's libvirt daemon on qemu:///system, started by the test when it is
// not running (as root; CI runs as root), and stopped again afterwards.
class TestLibvirtDaemon : public QObject
{
    Q_OBJECT

    QList<qint64> m_daemons; // started here, ended here
    std::unique_ptr<TestProgramFolder> m_tf;
    QTemporaryDir m_logs;
    std::unique_ptr<LibvirtConnection> m_conn;

    CliRun cli(const QStringList &args)
    {
        QProcess p;
        p.start(m_tf->file(QStringLiteral("vantrel-cli")), args);
        p.closeWriteChannel();
        CliRun r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    DomainState state(const QString &name)
    {
        DomainInfo info;
        QString error;
        return m_conn->domainInfo(name, &info, &error) ? info.state : DomainState::Unknown;
    }

private slots:
    void initTestCase()
    {
        const bool ci = qEnvironmentVariable("CI") == QLatin1String("true");
        if (!SocketThere()) {
            QString why;
            if (::geteuid() != 0)
                why = QStringLiteral("starting libvirtd needs root");
            else if (!QFileInfo::exists(QStringLiteral("/usr/sbin/libvirtd")))
                why = QStringLiteral("libvirt-daemon-system is not installed (scripts/setup.sh)");
            if (why.isEmpty()) {
                for (const char *d : {"virtlogd", "libvirtd"}) {
                    const int rc = QProcess::execute(
                        QStringLiteral("/usr/sbin/") + QLatin1String(d), {QStringLiteral("-d")});
                    if (rc != 0)
                        why = QStringLiteral("%1 -d failed (%2)").arg(QLatin1String(d)).arg(rc);
                }
                QTRY_VERIFY_WITH_TIMEOUT(SocketThere() || !why.isEmpty(), 30000);
                for (const char *f : {"/run/libvirtd.pid", "/run/virtlogd.pid"})
                    if (const qint64 pid = PidFrom(QLatin1String(f)); pid > 0)
                        m_daemons << pid;
            }
            if (!why.isEmpty()) {
                if (ci)
                    QFAIL(qPrintable(QStringLiteral("The libvirt daemon cannot start: ") + why));
                QSKIP(qPrintable(QStringLiteral("No libvirt daemon: ") + why));
            }
        }
        QString error;
        LibvirtBackend *b =
            LoadLibvirtBackend(QStringLiteral(VT_BIN_DIR "/libvantrel_libvirt.so"), &error);
        QVERIFY2(b, qPrintable(error));
        m_conn.reset(b->open(QStringLiteral("qemu:///system"), &error));
        QVERIFY2(m_conn, qPrintable(error));
        QVERIFY(QFileInfo::exists(TestGuest::file(QStringLiteral("guest.iso"))));
        // The emulator runs as the daemon's user: it must reach the serial log.
        QVERIFY(QFile::setPermissions(m_logs.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::WriteOther | QFile::ExeOther));
    }

    void cleanupTestCase()
    {
        if (m_conn) {
            QString e;
            QStringList removed;
            m_conn->control(QStringLiteral("VtGuest"), DomainAction::Destroy, &e);
            m_conn->undefine(QStringLiteral("VtGuest"), false, &removed, &e);
        }
        m_conn.reset();
        // libvirtd first, then its log daemon; each by the id it wrote.
        for (qint64 pid : m_daemons) {
            ::kill(pid_t(pid), SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 20000);
        }
    }

    // A machine made by vantrel-cli create, sent to the host, boots there
    // from its CD, is driven by the window's logic and the command line,
    // and comes back as a machine that boots the same image.
    void sendRunControlAndImportBack()
    {
        m_tf = std::make_unique<TestProgramFolder>();
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/vantrel-cli"), m_tf->file("vantrel-cli")));
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/libvantrel_libvirt.so"),
                            m_tf->file("libvantrel_libvirt.so")));
        CliRun r = cli({"create", "VtGuest", "--disk", "none", "--ram", "256"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString vm = r.out.trimmed();
        const QString iso = TestGuest::file(QStringLiteral("guest.iso"));
        const QString log = m_logs.filePath(QStringLiteral("serial.log"));
        QVERIFY(IniFile::writeStrings(
            vm, {{"Hardware", "CPUArc", "64 Bit"}, // the guest's kernel is 64-bit
                 {"Hardware", "CPUType", "Qemu 64 Bit"},
                 {"Hardware", "CID", "qemu64"},
                 {"Drives", "CDROM", iso},
                 {"Drives", "Boot Drive ID", "2"},
                 {"Ports", "SerialCount", "1"},
                 {"Serial Port 1", "SerialTy", "2"},
                 {"Serial Port 1", "Serial", log},
                 {"Ports", "ParallelCount", "0"},
                 {"Audio", "Enable Sound", "No"}}));

        r = cli({"send", "VtGuest", "--connect", "qemu:///system"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QString xml, error;
        QVERIFY(m_conn->domainXml(QStringLiteral("VtGuest"), &xml, &error));
        QVERIFY(xml.contains(QLatin1String("type='qemu'")) ||
                xml.contains(QLatin1String("type=\"qemu\"")));

        r = cli({"--connect", "qemu:///system", "start", "VtGuest"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Pause and resume through the window's logic while it boots.
        ScriptedPrompter p;
        QVERIFY(ControlDomain(*m_conn, QStringLiteral("VtGuest"), DomainAction::Suspend, p));
        QCOMPARE(state(QStringLiteral("VtGuest")), DomainState::Paused);
        r = cli({"--connect", "qemu:///system", "list"});
        QVERIFY2(r.out.contains(QLatin1String("VtGuest\tpaused\t")), qPrintable(r.out));
        r = cli({"--connect", "qemu:///system", "resume", "VtGuest"});
        QCOMPARE(r.code, 0);
        QCOMPARE(state(QStringLiteral("VtGuest")), DomainState::Running);

        const TestGuest::Report report = TestGuest::waitForReport(log, 120000);
        QVERIFY2(report.complete, qPrintable(QString::fromUtf8(TestProgramFolder::readAll(log))));
        QCOMPARE(report.value(QStringLiteral("firmware")), QStringLiteral("bios"));
        // The guest powers off when it has reported.
        QTRY_COMPARE_WITH_TIMEOUT(state(QStringLiteral("VtGuest")), DomainState::ShutOff, 30000);

        // Shut Down asks the guest; Force Off ends it.
        QVERIFY(ControlDomain(*m_conn, QStringLiteral("VtGuest"), DomainAction::Start, p));
        r = cli({"--connect", "qemu:///system", "shutdown", "VtGuest"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = cli({"--connect", "qemu:///system", "stop", "VtGuest", "--yes"});
        QVERIFY(r.code == 0 || state(QStringLiteral("VtGuest")) == DomainState::ShutOff);
        QCOMPARE(state(QStringLiteral("VtGuest")), DomainState::ShutOff);

        // Back into a store: the local machine goes first, so the name is free.
        r = cli({"delete", "VtGuest", "--yes"});
        QCOMPARE(r.code, 0);
        r = cli({"import", "VtGuest", "--connect", "qemu:///system"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), vm);
        r = cli({"args", "VtGuest"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("-drive file=\"%1\",index=2,media=cdrom").arg(iso)),
                 qPrintable(r.out));
        QVERIFY(r.out.contains(QLatin1String(" -boot d")));
        QVERIFY(r.out.contains(QStringLiteral("-serial file:\"%1\"").arg(log)));

        r = cli({"--connect", "qemu:///system", "delete", "VtGuest", "--yes"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        DomainInfo info;
        QVERIFY(!m_conn->domainInfo(QStringLiteral("VtGuest"), &info, &error));
    }
};

QTEST_GUILESS_MAIN(TestLibvirtDaemon)
#include "tst_libvirtdaemon.moc"
