#include "libvirt/HostControl.h"
#include "libvirt/LibvirtApi.h"
#include "libvirt/LibvirtLoader.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"

#include "CliRun.h"
#include "DomainXmlQuery.h"
#include "ScriptedPrompter.h"
#include "TestGuest.h"
#include "TestProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    QTemporaryDir m_pool; // a directory pool the test makes
    bool m_madeDefaultPool = false;

    CliRun cli(const QStringList &args)
    {
        return RunProgram(m_tf->file(QStringLiteral("vantrel-cli")), args, {},
                          QProcessEnvironment::systemEnvironment(), 120000);
    }
    // A 64-bit machine (as the guest's kernel is) booting cd and reporting on
    // its serial port into log.
    static QList<IniWrite> bootsGuest(const QString &cd, const QString &log)
    {
        return {{"Hardware", "CPUArc", "64 Bit"}, {"Hardware", "CID", "qemu64"},
                {"Drives", "CDROM", cd},          {"Drives", "Boot Drive ID", "2"},
                {"Ports", "SerialCount", "1"},    {"Serial Port 1", "SerialTy", "2"},
                {"Serial Port 1", "Serial", log}, {"Ports", "ParallelCount", "0"},
                {"Audio", "Enable Sound", "No"}};
    }

    // virsh on the system daemon, for what the program itself never asks.
    static QString virsh(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("virsh"), QStringList{"-q", "-c", "qemu:///system"} + args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static void removePool(const QString &name)
    {
        virsh({"pool-destroy", name});
        virsh({"pool-undefine", name});
    }
    // A volume as the host sees it: "capacity format".
    static QString volume(const QString &pool, const QString &name)
    {
        const QString xml = virsh({"vol-dumpxml", "--pool", pool, name});
        return XmlValues(xml, "capacity").value(0) + QLatin1Char(' ') +
               XmlValues(xml, "target/format@type").value(0);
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
        // What a failed run left: domains (with their copies, variables and
        // TPM state) and pools made here.
        if (m_conn)
            for (const char *name : {"VtGuest", "VtModern", "VtPool"}) {
                QString e;
                QStringList removed;
                m_conn->control(QLatin1String(name), DomainAction::Destroy, &e);
                m_conn->undefine(QLatin1String(name), true, &removed, &e);
            }
        removePool(QStringLiteral("vtsend"));
        if (m_madeDefaultPool)
            removePool(QStringLiteral("default"));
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
            vm, bootsGuest(iso, log) + QList<IniWrite>{{"Hardware", "CPUType", "Qemu 64 Bit"}}));

        // Its CD goes into a pool of the host: the guest boots the copy.
        QString error;
        QVERIFY(QFile::setPermissions(m_pool.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::ExeOther));
        QVERIFY2(m_conn->createDirectoryPool(QStringLiteral("vtsend"), m_pool.path(), &error),
                 qPrintable(error));
        r = cli(
            {"send", "VtGuest", "--connect", "qemu:///system", "--copy-disks", "--pool", "vtsend"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(QLatin1String("Copying VtGuest-guest.iso: 100%")),
                 qPrintable(r.err));
        const QString copy = m_pool.filePath(QStringLiteral("VtGuest-guest.iso"));
        // The host reads the copy as the CD image it is.
        QCOMPARE(volume(QStringLiteral("vtsend"), QStringLiteral("VtGuest-guest.iso")),
                 QStringLiteral("%1 iso").arg(QFileInfo(iso).size()));
        QString xml;
        QVERIFY(m_conn->domainXml(QStringLiteral("VtGuest"), &xml, &error));
        QCOMPARE(XmlValues(xml, "os/type@arch"), QStringList{"x86_64"});
        QCOMPARE(XmlValues(xml, "devices/disk/source@file"), QStringList{copy});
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
        QVERIFY2(r.out.contains(QStringLiteral("-drive file=\"%1\",index=2,media=cdrom").arg(copy)),
                 qPrintable(r.out));
        QVERIFY(r.out.contains(QLatin1String(" -boot d")));
        QVERIFY(r.out.contains(QStringLiteral("-serial file:\"%1\"").arg(log)));

        r = cli({"--connect", "qemu:///system", "delete", "VtGuest", "--yes"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        DomainInfo info;
        QVERIFY(!m_conn->domainInfo(QStringLiteral("VtGuest"), &info, &error));
    }

    // A machine of today's hardware (q35, UEFI with Secure Boot, a VirtIO
    // disk, TPM, RNG, balloon) boots on the host as the guest reports it.
    void todaysHardwareBootsOnTheHost()
    {
        QVERIFY(m_tf);
        CliRun r = cli({"create", "VtModern", "--size", "16", "--ram", "512"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString vm = r.out.trimmed();
        const QString log = m_logs.filePath(QStringLiteral("modern.log"));
        QVERIFY(IniFile::writeStrings(
            vm, bootsGuest(TestGuest::file(QStringLiteral("guest-sb.iso")), log) +
                    QList<IniWrite>{{"Hardware", "MID", "q35"},
                                    {"Hardware", "Firmware", "UEFI with Secure Boot"},
                                    {"Drives", "HDABus", "VirtIO"},
                                    {"Hardware", "TPM", "Yes"},
                                    {"Hardware", "RNG", "Yes"},
                                    {"Hardware", "Balloon", "Yes"},
                                    {"Hardware", "Display", "None"}}));
        r = cli({"send", "VtModern", "--connect", "qemu:///system", "--copy-disks", "--pool",
                 "vtsend"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = cli({"--connect", "qemu:///system", "start", "VtModern"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const TestGuest::Report report = TestGuest::waitForReport(log, 180000);
        QVERIFY2(report.complete, qPrintable(QString::fromUtf8(TestProgramFolder::readAll(log))));
        QCOMPARE(report.value(QStringLiteral("firmware")), QStringLiteral("uefi"));
        QCOMPARE(report.value(QStringLiteral("secureboot")), QStringLiteral("on"));
        QCOMPARE(report.value(QStringLiteral("tpm")), QStringLiteral("tpm0"));
        const QStringList virtio = report.all(QStringLiteral("virtio"));
        for (const char *id : {"0x0002", "0x0004", "0x0005"}) // block, RNG, balloon
            QVERIFY2(virtio.contains(QLatin1String(id)), qPrintable(virtio.join(' ')));
        QTRY_COMPARE_WITH_TIMEOUT(state(QStringLiteral("VtModern")), DomainState::ShutOff, 30000);
        QString error;
        QStringList removed;
        QVERIFY2(m_conn->undefine(QStringLiteral("VtModern"), true, &removed, &error),
                 qPrintable(error));
    }

    // A host without a "default" pool gets one, after saying so, as libvirt's
    // own tools make it; the disk lands in it as the image it is.
    void defaultPoolMadeWhenMissing()
    {
        QStringList pools;
        QString error;
        QVERIFY(m_conn->poolNames(&pools, &error));
        if (pools.contains(QStringLiteral("default")))
            QSKIP("The host has a \"default\" pool of its own; it is left alone.");
        if (!m_tf)
            m_tf = std::make_unique<TestProgramFolder>();
        if (!QFile::exists(m_tf->file("vantrel-cli")))
            QVERIFY(
                QFile::copy(QStringLiteral(VT_BIN_DIR "/vantrel-cli"), m_tf->file("vantrel-cli")) &&
                QFile::copy(QStringLiteral(VT_BIN_DIR "/libvantrel_libvirt.so"),
                            m_tf->file("libvantrel_libvirt.so")));
        CliRun r = cli({"create", "VtPool", "--size", "16", "--ram", "64"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = cli({"send", "VtPool", "--connect", "qemu:///system", "--copy-disks"});
        m_madeDefaultPool = true;
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(QLatin1String("has no storage pool \"default\"; it is made in "
                                              "/var/lib/libvirt/images")),
                 qPrintable(r.err));
        QVERIFY(r.err.contains(QLatin1String("Copying VtPool-VtPool.qcow2: 100%")));
        // Refreshed after the copy, the pool reads the image's own format and size.
        QCOMPARE(volume(QStringLiteral("default"), QStringLiteral("VtPool-VtPool.qcow2")),
                 QStringLiteral("%1 qcow2").arg(16 * 1024 * 1024));
        QString xml;
        QVERIFY(m_conn->domainXml(QStringLiteral("VtPool"), &xml, &error));
        QCOMPARE(XmlValues(xml, "devices/disk/source@file"),
                 QStringList{"/var/lib/libvirt/images/VtPool-VtPool.qcow2"});
        QCOMPARE(XmlValues(xml, "devices/disk/driver@type"), QStringList{"qcow2"});
        QStringList removed;
        QVERIFY(m_conn->undefine(QStringLiteral("VtPool"), true, &removed, &error));
        QVERIFY(!QFile::exists(QStringLiteral("/var/lib/libvirt/images/VtPool-VtPool.qcow2")));
    }
};

QTEST_GUILESS_MAIN(TestLibvirtDaemon)
#include "tst_libvirtdaemon.moc"
