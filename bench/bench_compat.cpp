// Cost of asking the emulator for its options, and of adapting a launch once
// the answers are cached.
#include "launch/EmulatorProbe.h"
#include "launch/QemuCompat.h"
#include "platform/AppContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Keeps the fraction, which elapsed() would drop; a cached probe can take far less than one
// millisecond.
double Ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// The four queries one after another: what probing would cost without running them side by side.
double SequentialQueries(const QString &program)
{
    QElapsedTimer t;
    t.start();
    const QList<QStringList> queries{
        {"-help"},
        {"-nodefaults", "-display", "none", "-machine", "none", "-device", "help"},
        {"-machine", "help"},
        {"-audiodev", "help"}};
    for (const QStringList &q : queries) {
        // Each query has ended, or used up its 5 seconds, before the next one starts, so the times
        // add up. A process still running then is killed when p goes out of scope.
        QProcess p;
        p.start(program, q);
        p.waitForFinished(5000);
    }
    return Ms(t);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString program = QStandardPaths::findExecutable("qemu-system-x86_64");
    if (program.isEmpty()) {
        std::printf("qemu-system-x86_64 not found\n");
        return 1;
    }
    // Holds options that newer emulators have dropped, such as -soundhw and -redir, so that
    // adapting has something to rewrite. The pieces join without a separator, hence the space at
    // the end of each line but the last.
    const QString example = QStringLiteral(
        "-L \"/opt/qemu\" -M \"pc\" -m 256 -vga cirrus -serial vc -parallel vc -name \"WinXP\" "
        "-drive file=\"/vms/winxp.qcow2\",index=0,media=disk -boot c -soundhw all "
        "-net nic,vlan=0,model=ne2k_pci -net user,vlan=0 -redir tcp:8080::80 "
        "-net nic,vlan=2,model=virtio -net socket,vlan=2,listen=:4000 -usb -usbdevice tablet "
        "-usbdevice disk::\"/vms/u.img\" -no-acpi -no-hpet -startdate 2009-03-01 -rtc-td-hack "
        "-kernel-kqemu");

    const double sequential = SequentialQueries(program);

    QTemporaryDir dir;
    const QString cacheFile = dir.filePath("probes.json");
    // A file in the temporary folder starts out missing, so the first probe has to ask the
    // emulator, and the user's own cache is left alone.
    SetProbeCacheFile(cacheFile);
    ClearProbeCache();
    QElapsedTimer t;
    t.start();
    // The clock keeps running from here to the end of the first probe. If this call returns after
    // 1 ms and the answers are there after 80 ms, the figures are 1 and 80, not 1 and 79.
    WarmUpProbe(program);
    const double warmUpCall = Ms(t);
    const bool valid = ProbeEmulator(program).valid;
    const double firstProbe = Ms(t);

    const int rounds = 200;
    t.restart();
    for (int i = 0; i < rounds; ++i)
        ProbeEmulator(program);
    const double cachedProbe = Ms(t) / rounds;

    ClearProbeCache(); // a new run: answers come from the file
    // Started before the file is set, so that the cost of loading it is counted whichever of the
    // two calls does it.
    t.restart();
    SetProbeCacheFile(cacheFile);
    ProbeEmulator(program);
    const double fileProbe = Ms(t);

    // The facts about the host are gathered before the clock restarts, so the next loop times the
    // rewriting with a cached probe and nothing else.
    RewriteInputs in;
    in.audioDriver = "dsound";
    in.hostAudioDrivers = HostAudioDrivers();
    in.kvmUsable = KvmUsableFor(program);
    t.restart();
    int notes = 0;
    for (int i = 0; i < rounds; ++i)
        notes = AdaptWithInputs(program, example, in).notes.size();
    const double adaptCached = Ms(t) / rounds;

    // The same example again, but now the call gets no ready inputs and has to find them itself on
    // each round. The gap between this figure and the one before is the price of that.
    AppContext ctx; // no VM selected: the defaults
    t.restart();
    for (int i = 0; i < rounds; ++i)
        AdaptForEmulator(ctx, QString(), program, example);
    const double adaptWithHost = Ms(t) / rounds;

    // An invalid probe is only reported here; the exit code stays 0.
    std::printf("probe valid: %s, %d notes for the example\n", valid ? "yes" : "no", notes);
    std::printf("four queries one after another (baseline): %8.1f ms\n", sequential);
    std::printf("first probe, queries side by side:         %8.1f ms  (%.2fx the baseline)\n",
                firstProbe, firstProbe / sequential);
    std::printf("WarmUpProbe call returns after:            %8.3f ms\n", warmUpCall);
    std::printf("cached probe:                              %8.4f ms  (%.5fx the first)\n",
                cachedProbe, cachedProbe / firstProbe);
    std::printf("probe from the cache file (next run):      %8.3f ms  (%.5fx the first)\n",
                fileProbe, fileProbe / firstProbe);
    std::printf("adapt with cached probe (pure inputs):     %8.4f ms\n", adaptCached);
    std::printf("adapt with cached probe (host + VM read):  %8.4f ms\n", adaptWithHost);
    return 0;
}
