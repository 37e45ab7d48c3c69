// Today's hardware launched through vantrel-cli on the installed emulator
// (TCG): the project's small guest reports what it sees on its serial port;
// what listens where; the TPM's lifetime.
#include "TestGuest.h"
#include "TestProgramFolder.h"
#include "CliRun.h"

#include "platform/IniFile.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Keys = QList<QStringList>;

namespace {

using Run = CliRun;

// The machine's keys; serial port 1 writes to log.
Keys machine(const QString &log)
{
    // Tests append rows that repeat some of these keys, such as MID pc here and q35 later, and
    // count on the later row taking effect. Display is None, so a launch needs no screen; a test
    // about displays appends its own.
    return {
        {"General", "VMID", "modernboot000000001"},
        {"General", "VM Store ID", "0"},
        {"General", "Arc", "x86"},
        {"General", "Status", "Stopped"},
        {"Hardware", "CPUArc", "64 Bit"},
        {"Hardware", "CID", "Default"},
        {"Hardware", "MID", "pc"},
        {"Hardware", "RAM", "512"},
        {"Hardware", "VID", "std"},
        {"Hardware", "Processors", "1"},
        {"Hardware", "Network", "No"},
        {"Hardware", "Vantrel Client", "No"},
        {"Hardware", "Display", "None"},
        {"Audio", "Enable Sound", "No"},
        {"Advanced", "Bios", "Default"},
        {"Advanced", "Start Time", "Now"},
        // The guest powers off when it has reported: the emulator then ends.
        {"Advanced", "OptionalString", "-no-reboot"},
        {"Ports", "SerialCount", "1"},
        {"Ports", "ParallelCount", "0"},
        {"Serial Port 1", "SerialTy", "2"},
        {"Serial Port 1", "Serial", log},
    };
}

// Ids of the running swtpm processes whose state folder is under folder.
QList<qint64> tpmProcessesUnder(const QString &folder)
{
    // Walks /proc, where the folders with a number for a name are processes. One may end between
    // the listing and the open, so a failed open is passed over. The command line has to name the
    // folder as well, which keeps out the swtpm of other machines.
    QList<qint64> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray cmd = f.readAll();
        if (cmd.startsWith("swtpm") || cmd.contains("/swtpm\0"))
            if (cmd.contains(QFile::encodeName(folder)) && IsProcessAlive(pid))
                pids << pid;
    }
    return pids;
}

// The address a listening TCP socket on port is bound to ("" when none).
QString listeningAddress(quint16 port)
{
    // Reads the kernel's IPv4 table. After simplified(), column 1 is the local address and column
    // 3 the state; the heading line has "st" there and drops out. For 0100007F:170C the port is
    // hex 170C = 5900. The address is printed as the raw 32-bit value in network order, so it goes
    // into s_addr without a swap and gives 127.0.0.1. An IPv6 listener is not in this table.
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (cols.size() < 4 || cols.at(3) != "0A") // LISTEN
            continue;
        const QList<QByteArray> local = cols.at(1).split(':');
        if (local.size() == 2 && local.at(1).toUInt(nullptr, 16) == port) {
            in_addr a;
            a.s_addr = local.at(0).toUInt(nullptr, 16);
            return QString::fromLatin1(inet_ntoa(a));
        }
    }
    return {};
}

bool connects(const QString &address, quint16 port)
{
    // True when the TCP handshake completes. The host side answers it, so this works for a forward
    // even while the guest's CPU is stopped. No data is sent, and the socket is closed either way.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &sa.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

// A non-loopback IPv4 address of this computer, "" when it has none.
QString outsideAddress()
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    QString found;
    for (ifaddrs *i = list; i && found.isEmpty(); i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET) {
            const auto *sa = reinterpret_cast<sockaddr_in *>(i->ifa_addr);
            if ((ntohl(sa->sin_addr.s_addr) >> 24) != 127)
                found = QString::fromLatin1(inet_ntoa(sa->sin_addr));
        }
    ::freeifaddrs(list);
    return found;
}

quint16 freePort()
{
    // Binding to port 0 lets the kernel choose, and getsockname() tells which port it chose. The
    // address is left at zero, meaning every address, so the port was free on all of them. Nothing
    // holds the port once the socket is closed, so it should be used soon.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

} // namespace

// Runs the real path from end to end: launch() writes a VM file into the shared folder, the
// command-line program starts it and prints the emulator's pid, and the test then watches from
// outside through the guest's serial log, /proc and TCP connections. The tests share m_pf, so each
// machine needs a name of its own.
class TestModernLaunch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_pf;
    // Pids of the emulators started so far. They are noted before a test checks anything, so
    // cleanupTestCase() can end those that a failed test left running.
    QList<qint64> m_started;

    Run cli(const QStringList &args)
    {
        return RunProgram(m_pf->file(QStringLiteral("vantrel-cli")), args);
    }

    // Writes the machine NAME and launches it; the emulator's pid, or 0.
    qint64 launch(const QString &name, const Keys &keys)
    {
        // The pid is read from standard output; text that is no number gives 0, which callers test
        // with pid > 0. A failed launch puts the program's messages in the test log, as the caller
        // sees only the number.
        const QString vm = m_pf->addVm(name, keys);
        const Run r = cli({QStringLiteral("launch"), name});
        if (r.code != 0)
            qWarning() << r.err;
        const qint64 pid = r.out.trimmed().toLongLong();
        if (pid > 0)
            m_started << pid;
        Q_UNUSED(vm);
        return pid;
    }

private slots:
    void initTestCase()
    {
        for (const char *p : {"qemu-system-x86_64", "qemu-img", "swtpm"})
            if (QStandardPaths::findExecutable(QLatin1String(p)).isEmpty())
                QSKIP("needs qemu-system-x86, qemu-utils and swtpm (scripts/setup.sh)");
        // Made only after the tools are found, and kept until the test object goes, which is after
        // cleanupTestCase() has ended the emulators that use the folder.
        m_pf = std::make_unique<TestProgramFolder>();
        QVERIFY(QFile::copy(VT_BIN_DIR "/vantrel-cli", m_pf->file(QStringLiteral("vantrel-cli"))));
    }

    // Every new row as a create option; a wrong value names the valid ones.
    void createOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // The meaning follows the code column: with 0 every entry is a key to find in the new VM
        // file, with 2 the first entry is text that must appear on standard error.
        QTest::addColumn<QStringList>("keys"); // "Section/Key=value" written, or the message
        QTest::newRow("windows 11 style")
            << QStringList{"--disk", "none",       "--os",        "Windows 10", "--chipset",
                           "q35",    "--firmware", "uefi-secure", "--tpm",      "--display",
                           "spice",  "--audio",    "alsa",        "--rng",      "--balloon"}
            << 0
            << QStringList{"Hardware/MID=q35",
                           "Hardware/Firmware=UEFI with Secure Boot",
                           "Hardware/TPM=Yes",
                           "Hardware/Display=SPICE",
                           "Advanced/AOItem=alsa",
                           "Advanced/Audio Output=ALSA",
                           "Hardware/RNG=Yes",
                           "Hardware/Balloon=Yes",
                           "Hardware/MachineType=Standard PC (Q35 + ICH9, PCI Express)"};
        QTest::newRow("virtio disk") << QStringList{"--disk-bus", "virtio", "--size", "16"} << 0
                                     << QStringList{"Drives/HDABus=VirtIO", "Drives/HDASCSI=No"};
        QTest::newRow("linux gets rng and balloon by default")
            << QStringList{"--disk", "none", "--os", "Debian GNU/Linux"} << 0
            << QStringList{"Hardware/RNG=Yes", "Hardware/Balloon=Yes"};
        QTest::newRow("unknown display")
            << QStringList{"--display", "rdp"} << 2
            << QStringList{"Unknown value rdp for --display (gtk, sdl, vnc, spice, none)"};
        QTest::newRow("unknown firmware") << QStringList{"--firmware", "coreboot"} << 2
                                          << QStringList{"(bios, uefi, uefi-secure)"};
        QTest::newRow("secure boot without q35")
            << QStringList{"--firmware", "uefi-secure"} << 2
            << QStringList{"--firmware uefi-secure needs --chipset q35"};
        QTest::newRow("tpm is for x86")
            << QStringList{"--platform", "arm", "--disk", "none", "--tpm"} << 2
            << QStringList{"--tpm is for the x86 platform"};
    }

    void createOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QStringList, keys);
        // Static, so it goes on counting from row to row and each row creates a new machine:
        // Made1, Made2 and so on. A refused row uses up a number too, and must leave no VM file
        // under its name.
        static int n = 0;
        const QString name = QStringLiteral("Made%1").arg(++n);
        const Run r = cli(QStringList{QStringLiteral("create"), name} + args);
        QCOMPARE(r.code, code);
        if (code != 0) {
            QVERIFY2(r.err.contains(keys.first()), qPrintable(r.err));
            QVERIFY(!QFileInfo::exists(m_pf->file(QStringLiteral("VMs/%1.vm2").arg(name))));
            return;
        }
        const QString vm = r.out.trimmed();
        for (const QString &k : keys) {
            // "Hardware/TPM=Yes" splits into Hardware, TPM and Yes. The section ends at the first
            // slash and the value starts after the first equals sign, so a slash or a further
            // equals sign inside a value does no harm.
            const QString section = k.section(QLatin1Char('/'), 0, 0);
            const QString key = k.section(QLatin1Char('/'), 1).section(QLatin1Char('='), 0, 0);
            QCOMPARE(IniFile::readString(vm, section, key), k.section(QLatin1Char('='), 1));
        }
    }

    // The machine a Windows 11 user makes: q35, UEFI with Secure Boot, TPM,
    // VirtIO disk and network, qxl, entropy source and balloon. It boots its
    // EFI media (signed loader) and the guest sees every device.
    void windows11StyleMachineBootsAndSeesItsDevices()
    {
        if (!QFileInfo::exists(TestGuest::file(QStringLiteral("guest-sb.iso"))))
            QSKIP("needs the test guest (the guest_image fixture)");
        const QString log = m_pf->file(QStringLiteral("w11.log"));
        const QString disk = m_pf->file(QStringLiteral("VMs/w11.raw"));
        QCOMPARE(
            QProcess::execute(QStringLiteral("qemu-img"),
                              {QStringLiteral("create"), QStringLiteral("-q"), QStringLiteral("-f"),
                               QStringLiteral("raw"), disk, QStringLiteral("32M")}),
            0);
        // The appended rows overrule the base: q35 replaces pc, which Secure Boot requires, and
        // the network is switched on. w11.raw is given without a folder because it lies in VMs,
        // where the disk was created above.
        const qint64 pid =
            launch(QStringLiteral("W11"),
                   machine(log) +
                       Keys{{"Hardware", "MID", "q35"},
                            {"Hardware", "Firmware", "UEFI with Secure Boot"},
                            {"Hardware", "TPM", "Yes"},
                            {"Hardware", "VID", "qxl"},
                            {"Hardware", "RNG", "Yes"},
                            {"Hardware", "Balloon", "Yes"},
                            {"Hardware", "Network", "Yes"},
                            {"Network", "CardCount", "1"},
                            {"Network Card 1", "LID", "virtio"},
                            {"Network Card 1", "VLAN", "0"},
                            {"Network Card 1", "MAC", "Auto"},
                            {"Network Card 1", "VLAN Type", "User Networking"},
                            {"Drives", "HDA", "w11.raw"},
                            {"Drives", "HDABus", "VirtIO"},
                            {"Drives", "CDROM", TestGuest::file(QStringLiteral("guest-sb.iso"))},
                            {"Drives", "Boot Drive ID", "2"}});
        QVERIFY(pid > 0);
        // Up to four minutes, since the guest runs on emulated instructions. If the report stays
        // incomplete, the whole serial log becomes the failure message.
        const TestGuest::Report r = TestGuest::waitForReport(log, 240000);
        QVERIFY2(r.complete, qPrintable(QString::fromLocal8Bit(TestProgramFolder::readAll(log))));
        QCOMPARE(r.value(QStringLiteral("firmware")), QStringLiteral("uefi"));
        QCOMPARE(r.value(QStringLiteral("secureboot")), QStringLiteral("on"));
        QCOMPARE(r.value(QStringLiteral("tpm")), QStringLiteral("tpm0"));
        const QStringList virtio = r.all(QStringLiteral("virtio"));
        for (const char *id : {"0x0001", "0x0002", "0x0004", "0x0005"}) // net, block, RNG, balloon
            QVERIFY2(virtio.contains(QLatin1String(id)),
                     qPrintable(QLatin1String(id) + QStringLiteral(" not in ") + virtio.join(' ') +
                                QStringLiteral("; net: ") +
                                r.all(QStringLiteral("net")).join(' ')));
        QVERIFY(r.all(QStringLiteral("disk")).join(' ').contains(QLatin1String("vda")));
        QVERIFY(r.all(QStringLiteral("net")).join(' ').contains(QLatin1String("virtio")));
        // qxl: Red Hat's 1b36:0100.
        QVERIFY(r.all(QStringLiteral("pci")).join(' ').contains(QLatin1String("0x1b36:0x0100")));
        // The machine's own variable store, kept for the next start.
        QVERIFY(QFileInfo(m_pf->file(QStringLiteral("VMs/W11_VARS.fd"))).size() > 0);
        // The guest powered off: the emulator, and with it the TPM, end.
        QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 30000);
        // The pid printed at launch is the emulator's, so the TPM process is found by its state
        // folder, VMs/W11.tpm, named after the machine.
        QTRY_VERIFY_WITH_TIMEOUT(
            tpmProcessesUnder(m_pf->file(QStringLiteral("VMs/W11.tpm"))).isEmpty(), 10000);
    }

    // A killed emulator takes its TPM with it.
    void tpmEndsWhenTheEmulatorIsKilled()
    {
        // With its CPU not started the guest never runs and so cannot power off; the emulator
        // stays until the test kills it.
        const qint64 pid =
            launch(QStringLiteral("Tpm"),
                   machine(m_pf->file(QStringLiteral("tpm.log"))) +
                       Keys{{"Hardware", "TPM", "Yes"}, {"Hardware", "Do Not Start CPU", "Yes"}});
        QVERIFY(pid > 0);
        const QString state = m_pf->file(QStringLiteral("VMs/Tpm.tpm"));
        // Waits for exactly one TPM process first. Without this the check for none at the end
        // would also pass if the TPM had never started.
        QTRY_COMPARE_WITH_TIMEOUT(tpmProcessesUnder(state).size(), 1, 10000);
        ::kill(pid_t(pid), SIGKILL);
        // SIGKILL cannot be caught, so the emulator gets no chance to stop its TPM: the TPM must
        // end by itself when the emulator is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tpmProcessesUnder(state).isEmpty(), 10000);
    }

    // A VNC display and a port forward listen on 127.0.0.1 only; a forward
    // the user opened listens on every address.
    void listenersStayOnLoopback()
    {
        const quint16 closed = freePort();
        const quint16 open = freePort();
        // Gives display 40 to 89, so ports 5940 to 5989, away from the low numbers that displays
        // in use tend to have. For example closed = 41234 leaves 34, so display 74 and port 5974.
        const int display = 40 + int(closed % 50);
        const qint64 pid =
            launch(QStringLiteral("Loop"),
                   machine(m_pf->file(QStringLiteral("loop.log"))) +
                       Keys{{"Hardware", "Display", "VNC"},
                            {"Hardware", "VNC Number", QString::number(display)},
                            {"Hardware", "Do Not Start CPU", "Yes"},
                            {"Hardware", "Network", "Yes"},
                            {"Network", "CardCount", "1"},
                            {"Network Card 1", "LID", "e1000"},
                            {"Network Card 1", "VLAN", "0"},
                            {"Network Card 1", "MAC", "Auto"},
                            {"Network Card 1", "VLAN Type", "User Networking"},
                            {"Network Card 1", "Redirectors",
                             QStringLiteral("tcp:%1::22|tcp:%2::80").arg(closed).arg(open)},
                            {"Network Card 1", "Open Redirectors",
                             QStringLiteral("tcp:%1::80").arg(open)}});
        QVERIFY(pid > 0);
        const quint16 vnc = quint16(5900 + display);
        QTRY_COMPARE_WITH_TIMEOUT(listeningAddress(vnc), QStringLiteral("127.0.0.1"), 10000);
        QCOMPARE(listeningAddress(closed), QStringLiteral("127.0.0.1"));
        QCOMPARE(listeningAddress(open), QStringLiteral("0.0.0.0"));
        QVERIFY(connects(QStringLiteral("127.0.0.1"), vnc));
        QVERIFY(connects(QStringLiteral("127.0.0.1"), closed));
        const QString outside = outsideAddress();
        // A computer with no address but loopback cannot try this half. Elsewhere the opened
        // forward must answer on the outside address, which shows that the two refusals come from
        // the binding and not from a dead address.
        if (!outside.isEmpty()) {
            QVERIFY(!connects(outside, vnc));
            QVERIFY(!connects(outside, closed));
            QVERIFY(connects(outside, open));
        }
        ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 10000);
    }

    // Qt Test calls this last, after failed tests too. Emulators that ended by themselves are
    // passed over.
    void cleanupTestCase()
    {
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                TerminateProcess(pid, 1000);
    }
};

QTEST_GUILESS_MAIN(TestModernLaunch)
#include "tst_modernlaunch.moc"
