// What `vantrel-cli launch` adds to a machine's start: exec to the guest's
// first byte on its serial port, the emulator started directly with the
// launch's own arguments (baseline) and through the CLI, in the same run, with
// the option probe already in its cache file. With --modern the machine has
// every newer device on (q35, UEFI, TPM, VirtIO disk, video, RNG, balloon);
// the direct start then gets a TPM started beforehand, so the launch's own
// swtpm start is part of what it adds.
#include "BenchUtil.h"

#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "shell/Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A boot sector that writes one byte to COM1 and halts.
QByteArray bootDisk()
{
    QByteArray disk(1024 * 1024, '\0');
    const char code[] = {
        '\xBA', '\xF8', '\x03', // mov dx, 0x3f8
        '\xB0', 'V',            // mov al, 'V'
        '\xEE',                 // out dx, al
        '\xF4',                 // hlt
        '\xEB', '\xFD',         // jmp back to hlt
    };
    disk.replace(0, qsizetype(sizeof code), QByteArray(code, sizeof code));
    disk[510] = '\x55';
    disk[511] = '\xAA';
    return disk;
}

// Opened afresh for every run: a reader that saw a writer leave would see the
// end of the pipe at once.
class SerialPipe
{
public:
    explicit SerialPipe(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {}
    ~SerialPipe()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // ms since started when the first byte arrives; -1 after 30 s.
    double untilFirstByte(const QElapsedTimer &started)
    {
        while (started.elapsed() < 30000) {
            pollfd p = {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
                const double ms = started.nsecsElapsed() / 1e6;
                char c;
                if (::read(m_fd, &c, 1) == 1)
                    return ms;
            }
        }
        return -1;
    }

private:
    int m_fd;
};

// Ends a process that is not our child (the CLI's emulator) by its id.
void endByPid(qint64 pid)
{
    if (pid <= 0)
        return;
    ::kill(pid_t(pid), SIGKILL);
    QElapsedTimer t;
    t.start();
    while (IsProcessAlive(pid) && t.elapsed() < 10000)
        QThread::msleep(5);
}

QStringList commandLineOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QStringList argv;
    if (!f.open(QIODevice::ReadOnly))
        return argv;
    for (const QByteArray &a : f.readAll().split('\0'))
        argv << QString::fromLocal8Bit(a);
    argv.removeLast(); // after the last terminator
    return argv;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool modern = app.arguments().contains(QStringLiteral("--modern"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString built =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vantrel-cli");
    if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty() ||
        !QFileInfo::exists(built)) {
        out << "needs qemu-system-i386 and build/bin/vantrel-cli\n";
        return 1;
    }
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toLocal8Bit());
    QDir().mkpath(dir.filePath(QStringLiteral("run")));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString folder = dir.filePath(QStringLiteral("prog"));
    QDir().mkpath(folder + QStringLiteral("/VMs"));
    // The CLI works on the folder that holds it.
    const QString cli = folder + QStringLiteral("/vantrel-cli");
    QFile::copy(built, cli);
    AppContext ctx;
    ctx.programFolder = folder;
    OpenTables(ctx);
    QFile disk(folder + QStringLiteral("/VMs/boot.img"));
    disk.open(QIODevice::WriteOnly);
    disk.write(bootDisk());
    disk.close();
    const QString serial = dir.filePath(QStringLiteral("serial"));
    if (::mkfifo(QFile::encodeName(serial).constData(), 0600) != 0) {
        out << "cannot make the serial pipe\n";
        return 1;
    }
    // A plain PC booting the disk above, its first serial port on the pipe.
    QFile vm(folder + QStringLiteral("/VMs/Bench.vm2"));
    vm.open(QIODevice::WriteOnly);
    vm.write("[General]\r\nVMID=benchvm\r\nArc=x86\r\nQemu Path={VT}\\qemu\r\n"
             "VM Store ID=0\r\nStatus=Stopped\r\n[Hardware]\r\nCPUArc=32 Bit\r\nMID=pc\r\n"
             "RAM=32\r\nVID=std\r\nCID=Default\r\nProcessors=1\r\nNetwork=No\r\n"
             "Vantrel Client=No\r\n[Drives]\r\nHDA=boot.img\r\n"
             "[Advanced]\r\nBios=Default\r\nOptionalString=-display none\r\n"
             "[Ports]\r\nSerialCount=1\r\nParallelCount=0\r\n[Serial Port 1]\r\nSerialTy=2\r\n"
             "Serial=" +
             QFile::encodeName(serial) + "\r\n");
    vm.close();
    if (modern) {
        // No boot sector runs under UEFI: the first byte is the firmware's own.
        const QString H = QStringLiteral("Hardware");
        for (const auto &[key, value] : {std::pair{"MID", "q35"},
                                         {"CPUArc", "64 Bit"},
                                         {"Firmware", "UEFI"},
                                         {"TPM", "Yes"},
                                         {"RNG", "Yes"},
                                         {"Balloon", "Yes"},
                                         {"VID", "virtio"},
                                         {"Display", "None"},
                                         {"RAM", "128"}})
            IniFile::writeString(vm.fileName(), H, QLatin1String(key), QLatin1String(value));
        IniFile::writeString(vm.fileName(), QStringLiteral("Drives"), QStringLiteral("HDABus"),
                             QStringLiteral("VirtIO"));
        IniFile::writeString(vm.fileName(), QStringLiteral("Advanced"),
                             QStringLiteral("OptionalString"), QString());
    }

    // One launch through the CLI: ms to the first byte, *emulator its pid.
    const auto cliRun = [&](qint64 *emulator) {
        SerialPipe pipe(serial);
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(cli, {QStringLiteral("launch"), QStringLiteral("Bench")});
        const double ms = pipe.untilFirstByte(t);
        p.waitForFinished(30000); // it confirms the start a second later
        *emulator = p.readAllStandardOutput().trimmed().toLongLong();
        if (ms < 0 || *emulator <= 0)
            err << "the launch did not run: " << p.readAllStandardError() << "\n";
        return ms;
    };
    const auto endCliRun = [&](qint64 emulator) {
        endByPid(emulator);
        QProcess check; // records the machine stopped, as a later pass would
        check.start(cli, {QStringLiteral("check")});
        check.waitForFinished(30000);
    };

    // The first launch fills the probe's cache file and shows what a launch starts.
    qint64 emulator = 0;
    if (cliRun(&emulator) < 0)
        return 1;
    QStringList command = commandLineOf(emulator);
    endCliRun(emulator);
    // The program a launch starts (Debian's is a wrapper script that execs the
    // real one, which the command line above names).
    QProcess runForm;
    runForm.start(cli,
                  {QStringLiteral("args"), QStringLiteral("Bench"), QStringLiteral("--run-form")});
    runForm.waitForFinished(30000);
    const QString program =
        QString::fromLocal8Bit(runForm.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    if (command.isEmpty() || program.isEmpty())
        return 1;
    command.removeFirst();
    out << "emulator: " << program << " " << command.join(QLatin1Char(' ')) << "\n";

    // The launch hands the emulator its TPM on a descriptor; the direct start
    // gets one from a swtpm started before its clock runs.
    int tpmFd = -1;
    for (int i = 0; i + 1 < command.size(); ++i)
        if (command.at(i) == QLatin1String("-chardev") &&
            command.at(i + 1).startsWith(QLatin1String("socket,id=vttpmchr,fd=")))
            tpmFd = command.at(i + 1).section(QLatin1Char('='), -1).toInt();
    const QString swtpm = QStandardPaths::findExecutable(QStringLiteral("swtpm"));
    const auto directRun = [&] {
        SerialPipe pipe(serial);
        QProcess tpm;
        int pair[2] = {-1, -1};
        if (tpmFd >= 0) {
            ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
            QDir().mkpath(dir.filePath(QStringLiteral("tpm")));
            tpm.setChildProcessModifier([&pair] { ::dup2(pair[0], 3); });
            tpm.start(swtpm, {QStringLiteral("socket"), QStringLiteral("--tpm2"),
                              QStringLiteral("--tpmstate"),
                              QStringLiteral("dir=") + dir.filePath(QStringLiteral("tpm")),
                              QStringLiteral("--ctrl"), QStringLiteral("type=unixio,clientfd=3"),
                              QStringLiteral("--terminate")});
            tpm.waitForStarted();
            ::close(pair[0]);
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (tpmFd >= 0)
            p.setChildProcessModifier([&pair, tpmFd] { ::dup2(pair[1], tpmFd); });
        QElapsedTimer t;
        t.start();
        p.start(program, command);
        if (pair[1] >= 0)
            ::close(pair[1]);
        const double ms = pipe.untilFirstByte(t);
        p.kill(); // by its own pid
        p.waitForFinished(10000);
        if (tpm.state() != QProcess::NotRunning && !tpm.waitForFinished(5000))
            tpm.kill();
        return ms;
    };

    const int runs = 5;
    std::vector<double> d, c;
    for (int i = 0; i < runs; ++i) {
        d.push_back(directRun());
        c.push_back(cliRun(&emulator));
        endCliRun(emulator);
    }
    const Spread ds = spreadOf(d), cs = spreadOf(c);
    const double dm = ds.median, cm = cs.median;
    out << (modern ? "every newer device on (q35, UEFI, TPM, VirtIO): " : "")
        << QStringLiteral("exec to first serial byte, median of %1: direct %2 ms (%3 to %4), "
                          "vantrel-cli launch %5 ms (%6 to %7), added %8 ms, ratio %9\n")
               .arg(runs)
               .arg(dm, 0, 'f', 1)
               .arg(ds.low, 0, 'f', 1)
               .arg(ds.high, 0, 'f', 1)
               .arg(cm, 0, 'f', 1)
               .arg(cs.low, 0, 'f', 1)
               .arg(cs.high, 0, 'f', 1)
               .arg(cm - dm, 0, 'f', 1)
               .arg(cm / dm, 0, 'f', 2);
    return 0;
}
