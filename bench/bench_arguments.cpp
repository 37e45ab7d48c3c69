// Time to build the emulator argument string of a well-equipped VM, against
// reading its definition file once.

#include "launch/ArgumentBuilder.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "shell/Startup.h"
#include "vmdef/VMFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

// Ends the whole benchmark on the first failed write, since timings of a half-written machine
// would mean nothing.
static void set(const QString &vm, const QString &section, const QString &key, const QString &value)
{
    if (!IniFile::writeString(vm, section, key, value)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(vm));
        std::exit(1);
    }
}

// Makes the folders and the definition file under folder and returns the file's path. The template
// comes first and the keys are then set one by one on top of it.
static QString makeVm(const QString &folder)
{
    const QString vm = folder + QStringLiteral("/VMs/Bench.vm2");
    QDir().mkpath(folder + QStringLiteral("/VMs"));
    QDir().mkpath(folder + QStringLiteral("/qemu"));
    // Opening for writing is enough to create the file; it stays empty.
    QFile bios(folder + QStringLiteral("/qemu/bios.bin"));
    bios.open(QIODevice::WriteOnly);
    WriteVMTemplate(vm, false);
    const QString G = QStringLiteral("General"), H = QStringLiteral("Hardware");
    set(vm, G, QStringLiteral("VM Store ID"), QStringLiteral("0"));
    set(vm, G, QStringLiteral("Arc"), QStringLiteral("x86"));
    set(vm, H, QStringLiteral("RAM"), QStringLiteral("512"));
    set(vm, H, QStringLiteral("MID"), QStringLiteral("pc"));
    set(vm, H, QStringLiteral("CID"), QStringLiteral("qemu64"));
    set(vm, H, QStringLiteral("VID"), QStringLiteral("std"));
    set(vm, H, QStringLiteral("Processors"), QStringLiteral("2"));
    set(vm, H, QStringLiteral("Enable USB"), QStringLiteral("Yes"));
    set(vm, QStringLiteral("Audio"), QStringLiteral("SID"), QStringLiteral("es1370"));
    set(vm, QStringLiteral("Drives"), QStringLiteral("HDA"), QStringLiteral("disk.qcow2"));
    set(vm, QStringLiteral("Network"), QStringLiteral("CardCount"), QStringLiteral("4"));
    // Card n sits on VLAN n - 1, so the four cards use VLANs 0 to 3 and no two share one.
    for (int n = 1; n <= 4; ++n) {
        const QString s = QStringLiteral("Network Card %1").arg(n);
        set(vm, s, QStringLiteral("LID"), QStringLiteral("e1000"));
        set(vm, s, QStringLiteral("VLAN"), QString::number(n - 1));
        set(vm, s, QStringLiteral("VLAN Type"), QStringLiteral("User Networking"));
        set(vm, s, QStringLiteral("MAC"), QStringLiteral("Auto"));
        set(vm, s, QStringLiteral("Redirectors"), QStringLiteral("tcp:8080::80|udp:53::53"));
        set(vm, s, QStringLiteral("Listeners"), QString());
        set(vm, s, QStringLiteral("Connectors"), QString());
    }
    set(vm, QStringLiteral("Ports"), QStringLiteral("SerialCount"), QStringLiteral("4"));
    // n % 4 gives 1, 2, 3, 0, so each port type number from 0 to 3 occurs once. The port numbers
    // run from 4445 to 4448.
    for (int n = 1; n <= 4; ++n) {
        const QString s = QStringLiteral("Serial Port %1").arg(n);
        set(vm, s, QStringLiteral("SerialTy"), QString::number(n % 4));
        set(vm, s, QStringLiteral("Serial"), QStringLiteral("/tmp/serial%1.log").arg(n));
        set(vm, s, QStringLiteral("IP"), QStringLiteral("0.0.0.0"));
        set(vm, s, QStringLiteral("Port"), QString::number(4444 + n));
        set(vm, s, QStringLiteral("listen"), QStringLiteral("1"));
        set(vm, s, QStringLiteral("wait"), QStringLiteral("0"));
    }
    // One entry per USB device, read as types[n - 1]; the Count key and the loop bound must both
    // match the length of this array.
    const char *types[] = {"HW", "DRIVE", "MOUSE", "KEYBOARD", "TABLET"};
    set(vm, QStringLiteral("USB Devices"), QStringLiteral("Count"), QStringLiteral("5"));
    for (int n = 1; n <= 5; ++n) {
        const QString s = QStringLiteral("USB Device %1").arg(n);
        set(vm, s, QStringLiteral("Type"), QLatin1String(types[n - 1]));
        set(vm, s, QStringLiteral("VendID"), QStringLiteral("46d"));
        set(vm, s, QStringLiteral("ProdID"), QStringLiteral("c52b"));
        set(vm, s, QStringLiteral("DrivePath"), QStringLiteral("stick.img"));
    }
    return vm;
}

// Times reads, builds and key reads inside this process on one machine file, then whole
// command-line runs on two others. A missed target is only printed and the exit code stays 0; a
// failed key write or a failed first build gives 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Everything below is made in this folder, which is removed with its contents when main
    // returns.
    QTemporaryDir dir;
    AppContext ctx;
    ctx.programFolder = dir.path();
    OpenTables(ctx);
    const QString vm = makeVm(dir.path());

    // An untimed first build: it shows that the machine can be built at all, keeps first-call work
    // out of the figures, and leaves in args the string whose length is printed.
    QString args, error;
    if (!BuildArguments(ctx, vm, &args, &error)) {
        std::fprintf(stderr, "build failed: %s\n", qPrintable(error));
        return 1;
    }

    // Baseline: one plain read of the whole file.
    const int reads = 2000;
    QElapsedTimer t;
    // Adding up the sizes gives each read a result that is used.
    qint64 bytes = 0;
    t.start();
    for (int i = 0; i < reads; ++i) {
        QFile f(vm);
        f.open(QIODevice::ReadOnly);
        bytes += f.readAll().size();
    }
    // Nanoseconds to microseconds, then per read: 50,000,000 ns over 2,000 reads is 25 us each.
    // The figures below are worked out the same way.
    const double readUs = t.nsecsElapsed() / 1000.0 / reads;

    const int builds = 200;
    t.restart();
    for (int i = 0; i < builds; ++i)
        BuildArguments(ctx, vm, &args, &error, false);
    const double buildUs = t.nsecsElapsed() / 1000.0 / builds;

    t.restart();
    for (int i = 0; i < builds; ++i)
        BuildArguments(ctx, vm, &args, &error, true);
    const double buildWriteUs = t.nsecsElapsed() / 1000.0 / builds;

    // What one key read costs, for a key at the end of the file.
    t.restart();
    for (int i = 0; i < reads; ++i)
        ReadVMKey(vm, QStringLiteral("USB Device 5"), QStringLiteral("DrivePath"));
    const double keyUs = t.nsecsElapsed() / 1000.0 / reads;

    QTextStream out(stdout);
    out << "VM file: " << QFileInfo(vm).size() << " bytes; argument string: " << args.size()
        << " characters\n";
    out << "read file once (baseline):        " << QString::number(readUs, 'f', 1) << " us\n";
    out << "one key read (ReadVMKey):         " << QString::number(keyUs, 'f', 1) << " us"
        << "  ratio " << QString::number(keyUs / readUs, 'f', 1) << "x\n";
    out << "build (no LaunchString write):    " << QString::number(buildUs, 'f', 1) << " us"
        << "  ratio " << QString::number(buildUs / readUs, 'f', 1) << "x\n";
    // The string is the same every time, and an unchanged value is not
    // written again, so this is the cost of a repeated launch.
    out << "build + unchanged LaunchString:   " << QString::number(buildWriteUs, 'f', 1) << " us"
        << "  ratio " << QString::number(buildWriteUs / readUs, 'f', 1) << "x\n";
    // Judged on the variant with the LaunchString step, not on the build alone.
    out << "target: < 2000 us per build: " << (buildWriteUs < 2000 ? "met" : "NOT met") << "\n";

    // A file just under the size limit holding 30,600 serial-port sections,
    // against the bare template: reading a section must not walk the file.
    const QString tiny = dir.path() + QStringLiteral("/VMs/Tiny.vm2");
    WriteVMTemplate(tiny, false);
    set(tiny, QStringLiteral("General"), QStringLiteral("VM Store ID"), QStringLiteral("0"));
    // Starts as a byte copy of the template machine, so the two files differ only in the sections
    // appended here and the ratio shows what those cost.
    const QString big = dir.path() + QStringLiteral("/VMs/Ports.vm2");
    {
        // The inner scope closes both files at its end. Without that, the tail of the big file
        // could still sit in the write buffer when the command-line program reads it. The names t
        // and bytes hide the outer timer and counter here.
        QFile t(tiny);
        t.open(QIODevice::ReadOnly);
        QByteArray bytes = t.readAll();
        bytes += "[Ports]\r\nSerialCount=30600\r\n";
        // A section with a five-digit number takes 33 bytes and one with a single digit 29; the
        // loop adds 998,694 bytes in all.
        for (int n = 1; n <= 30600; ++n)
            bytes += "[Serial Port " + QByteArray::number(n) + "]\r\nSerialTy=0\r\n";
        QFile b(big);
        b.open(QIODevice::WriteOnly);
        b.write(bytes);
    }
    // What the user waits for: "vantrel-cli args NAME", start to end, with
    // the program folder made above (the CLI's folder is its executable's).
    const QString cli = dir.path() + QStringLiteral("/vantrel-cli");
    // A hard link (or a copy): the program folder is where the executable lies.
    const QString built =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vantrel-cli");
    // A hard link cannot cross file systems, for example when the temporary folder is a mount of
    // its own. The copy then takes over; it keeps the permissions, so it can be executed too.
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(cli).constData()) != 0)
        QFile::copy(built, cli);
    // Median wall time in milliseconds of five complete runs, process start included. A run with a
    // nonzero exit code is reported on standard error, but its time still counts.
    auto timeCli = [&](const QString &name) {
        QList<qint64> runs;
        for (int i = 0; i < 5; ++i) {
            QProcess p;
            // Discarding the output keeps this process from having to collect the long argument
            // string while the clock runs.
            p.setStandardOutputFile(QProcess::nullDevice());
            QElapsedTimer one;
            one.start();
            p.start(cli, {QStringLiteral("args"), name});
            p.waitForFinished(120000);
            runs << one.nsecsElapsed();
            if (p.exitCode() != 0)
                std::fprintf(stderr, "args %s failed\n", qPrintable(name));
        }
        std::sort(runs.begin(), runs.end());
        // With five sorted runs, index 2 is the middle one; dividing by 1e6 turns nanoseconds into
        // milliseconds.
        return runs.at(runs.size() / 2) / 1e6;
    };
    // Machines are given by name, which is the file name without .vm2.
    const double tinyMs = timeCli(QStringLiteral("Tiny"));
    const double bigMs = timeCli(QStringLiteral("Ports"));
    out << "vantrel-cli args, template VM: " << QString::number(tinyMs, 'f', 1) << " ms; "
        << QFileInfo(big).size()
        << "-byte VM with 30,600 serial ports: " << QString::number(bigMs, 'f', 1) << " ms  ratio "
        << QString::number(bigMs / tinyMs, 'f', 1) << "x\n";
    // If the template takes 8 ms, the big machine has to stay below 80 ms.
    out << "target: within 10x of the template: " << (bigMs < 10 * tinyMs ? "met" : "NOT met")
        << "\n";
    Q_UNUSED(bytes);
    return 0;
}
