// What the companion client adds to a machine's start: exec to the
// emulator's control-socket greeting, started directly (baseline) and through
// vtclient, in the same run; then the idle client's processor use.
#include "BenchUtil.h"

#include "launch/QemuCompat.h"
#include "launch/QmpClient.h"
#include "platform/AppContext.h"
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
#include <unistd.h>

namespace {

// Polls for the socket, then waits for the greeting; ms since started.
double untilGreeting(const QString &socket, const QElapsedTimer &started)
{
    // The socket file can appear before the emulator answers on it, so a failed connection just
    // leads to another try. The 2 ms pause bounds how late a new socket is noticed. After 30
    // seconds the result is -1; the limit is checked between tries, so a slow connection attempt
    // can run past it.
    for (;;) {
        if (QFileInfo::exists(socket)) {
            QmpClient c;
            if (c.connectAndWait(socket))
                return started.nsecsElapsed() / 1e6;
        }
        QThread::msleep(2);
        if (started.elapsed() > 30000)
            return -1;
    }
}

// Waits after the kill, so that the old process is gone before the next timing starts.
void endProcess(QProcess &p)
{
    p.kill(); // by its own pid
    p.waitForFinished(10000);
}

// Processor ticks (user + system) of pid.
long long cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The command name stands in parentheses and may itself hold spaces or brackets, so counting
    // starts after the last closing one. The rest begins with a space, which makes entry 0 empty
    // and entry 1 the state; user and system time, fields 14 and 15 of the whole line, are then
    // entries 12 and 13.
    const QList<QByteArray> fields = f.readAll().split(')').last().split(' ');
    return fields.value(12).toLongLong() + fields.value(13).toLongLong();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString emulator = QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386"));
    const QString client =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vtclient");
    if (emulator.isEmpty() || !QFileInfo::exists(client)) {
        out << "needs qemu-system-i386 and build/bin/vtclient\n";
        return 1;
    }
    QTemporaryDir dir;
    // Set before any child starts, because children inherit these. The client's probe cache thus
    // begins empty and stays in the temporary folder, and the offscreen platform lets it run
    // without a display.
    qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(dir.filePath(QStringLiteral("run")));
    // A runtime folder is expected to be open to its owner alone, and Qt checks the permissions of
    // the one it is given.
    QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A program folder with one plain machine.
    const QString folder = dir.filePath(QStringLiteral("prog"));
    QDir().mkpath(folder + QStringLiteral("/VMs"));
    // The client works out its program folder from where its executable lies, so it is copied next
    // to the VMs folder made here.
    QFile::copy(client, folder + QStringLiteral("/vtclient"));
    AppContext ctx;
    ctx.programFolder = folder;
    OpenTables(ctx);
    const QString vm = folder + QStringLiteral("/VMs/Bench.vm2");
    // The keys a launch reads for a plain PC without disks, network or sound.
    QFile file(vm);
    file.open(QIODevice::WriteOnly);
    file.write("[General]\r\nVMID=benchvm\r\nArc=x86\r\nQemu Path={VT}\\qemu\r\n"
               "VM Store ID=0\r\nWindow Title={VM NAME}\r\n[Hardware]\r\nCPUArc=32 Bit\r\n"
               "MID=pc\r\nRAM=32\r\nVID=std\r\nCID=Default\r\nProcessors=1\r\nNetwork=No\r\n"
               "[Advanced]\r\nBios=Default\r\nStart Time=Now\r\nOptionalString=-display none\r\n"
               "[Ports]\r\nSerialCount=0\r\nParallelCount=0\r\n");
    // Writes out the buffer; a client started earlier could read a cut-off file.
    file.close();
    // The client is not told this path. The wait works only if it opens its control socket at the
    // same place for the same machine file.
    const QString socket = QmpSocketPath(vm);

    const int runs = 5;
    const QString direct = dir.filePath(QStringLiteral("run/direct.qmp"));
    // The emulator alone, with the machine type, memory and display card that the definition file
    // names, so the difference from clientRun is the client's own share. The clock starts before
    // the process does.
    const auto directRun = [&] {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(emulator,
                QStringList{QStringLiteral("-M"), QStringLiteral("pc"), QStringLiteral("-m"),
                            QStringLiteral("32"), QStringLiteral("-vga"), QStringLiteral("std"),
                            QStringLiteral("-net"), QStringLiteral("none"),
                            QStringLiteral("-display"), QStringLiteral("none")}
                    << QmpSocketOption(direct));
        const double ms = untilGreeting(direct, t);
        endProcess(p);
        // A killed emulator cannot remove its socket. A leftover file would make the next run try
        // to connect before its own emulator is up.
        QFile::remove(direct);
        return ms;
    };
    const auto clientRun = [&] {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(folder + QStringLiteral("/vtclient"), {vm});
        const double ms = untilGreeting(socket, t);
        if (ms < 0)
            QTextStream(stderr) << "vtclient did not start the machine: " << p.errorString() << " "
                                << p.readAll() << "\n";
        ::kill(pid_t(p.processId()), SIGTERM); // its emulator follows it
        p.waitForFinished(10000);
        QFile::remove(socket);
        return ms;
    };
    clientRun(); // the first start probes the emulator and fills the cache file
    std::vector<double> d, c;
    // The two kinds take turns, so a slow change in the load of the computer touches both alike.
    for (int i = 0; i < runs; ++i) {
        d.push_back(directRun());
        c.push_back(clientRun());
    }
    const double dm = spreadOf(d).median, cm = spreadOf(c).median;
    // With medians of 200 ms direct and 260 ms through the client, this prints 60 ms added and a
    // ratio of 1.30.
    out << QStringLiteral("exec to greeting, median of %1: direct %2 ms, vtclient %3 ms, "
                          "added %4 ms, ratio %5\n")
               .arg(runs)
               .arg(dm, 0, 'f', 1)
               .arg(cm, 0, 'f', 1)
               .arg(cm - dm, 0, 'f', 1)
               .arg(cm / dm, 0, 'f', 2);
    out.flush();

    // An idle client beside a running machine.
    QProcess p;
    p.start(folder + QStringLiteral("/vtclient"), {vm});
    QElapsedTimer t;
    t.start();
    // Waiting for the greeting and then two more seconds keeps the work of starting out of the
    // idle figure.
    untilGreeting(socket, t);
    QThread::sleep(2);
    const long long before = cpuTicks(p.processId());
    QElapsedTimer idle;
    idle.start();
    QThread::sleep(10);
    // Ticks of the client process alone; the emulator has its own pid and is not counted.
    const long long after = cpuTicks(p.processId());
    const double seconds = idle.nsecsElapsed() / 1e9;
    // Ticks over ticks per second gives processor seconds: 5 ticks at 100 per second are 0.05 s,
    // which over 10 s is 0.5% of one core.
    const double share = 100.0 * (after - before) / sysconf(_SC_CLK_TCK) / seconds;
    out << QStringLiteral("idle vtclient: %1 ticks in %2 s = %3% of a core\n")
               .arg(after - before)
               .arg(seconds, 0, 'f', 1)
               .arg(share, 0, 'f', 2);
    ::kill(pid_t(p.processId()), SIGTERM);
    p.waitForFinished(10000);
    return 0;
}
