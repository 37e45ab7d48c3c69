// Detection of installation media: a 700 MB ISO (a Debian netinst's volume id
// and boot files, then a large file) against reading its first 64 KiB, in the
// same run. Detection reads a few sectors, never the whole file.
// Usage: bench_mediadetect [MODULE]  (default: the build's vantrel-osinfo.so)
#include "BenchUtil.h"
#include "disks/MediaDetect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

// Builds a small directory tree, has xorriso turn it into an ISO, and runs detection on the
// result. The first detection is timed alone; 21 rounds then take turns between the plain read,
// InspectMedia and the full DetectMedia. Each step also checks its result, so a fast but wrong
// answer ends in exit code 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString module = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QCoreApplication::applicationDirPath() +
                                          QStringLiteral("/../bin/vantrel-osinfo.so");
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QDir().mkpath(tree + QStringLiteral("/install.amd"));
    QDir().mkpath(tree + QStringLiteral("/pool"));
    // A stub, not a bootable kernel: zeros except for the HdrS signature of the Linux boot header
    // and three bytes after it. InspectMedia has to report a 64-bit PC for the finished image, or
    // the run counts as failed.
    QByteArray kernel(8192, '\0');
    kernel.replace(0x202, 4, "HdrS");
    kernel[0x206] = char(0x0F);
    kernel[0x207] = char(0x02);
    kernel[0x236] = char(1);
    QFile k(tree + QStringLiteral("/install.amd/vmlinuz"));
    if (!k.open(QIODevice::WriteOnly) || k.write(kernel) != kernel.size())
        return 1;
    // Closing flushes QFile's buffer; until then xorriso could read a short file.
    k.close();
    // The bulk of the medium: the image holds its bytes for real.
    QFile filler(tree + QStringLiteral("/pool/packages.bin"));
    // resize() sets the length without writing data, and the gap reads as zeros. xorriso copies
    // those zeros into the image.
    if (!filler.open(QIODevice::WriteOnly) || !filler.resize(qint64(690) << 20))
        return 1;
    filler.close();
    const QString iso = dir.filePath(QStringLiteral("netinst.iso"));
    QProcess x;
    x.start(QStringLiteral("xorriso"), {"-as", "mkisofs", "-quiet", "-R", "-J", "-V",
                                        "Debian 11.5.0 amd64 n", "-o", iso, tree});
    // -1 waits without a time limit, since writing an image of this size may exceed the default 30
    // seconds.
    if (!x.waitForFinished(-1) || x.exitCode() != 0)
        return 1;
    // The image has its own copy by now, so the disk space can be given back.
    QFile::remove(filler.fileName());

    QElapsedTimer cold;
    cold.start();
    // Must stay ahead of the loop: this call bears the one-time loading, which would otherwise
    // land in the first warm sample.
    MediaInfo first = DetectMedia(module, iso);
    const double coldMs = cold.nsecsElapsed() / 1e6;

    const int runs = 21;
    std::vector<double> readTimes, inspectTimes, detectTimes;
    // Starts from the first detection, so an unrecognised medium fails the program even if later
    // rounds succeed.
    bool ok = first.os.known;
    for (int i = 0; i < runs; ++i) {
        readTimes.push_back(medianMs(1, [&] {
            QFile f(iso);
            ok &= f.open(QIODevice::ReadOnly) && f.read(64 * 1024).size() == 64 * 1024;
        }));
        // Takes the image path alone, without the module, so the gap to the detection time shows
        // roughly what the module and its database add.
        inspectTimes.push_back(medianMs(1, [&] { ok &= InspectMedia(iso).needs64BitPc(); }));
        detectTimes.push_back(medianMs(1, [&] { ok &= DetectMedia(module, iso).os.known; }));
    }
    const Spread read = spreadOf(readTimes);
    const Spread inspect = spreadOf(inspectTimes);
    const Spread detect = spreadOf(detectTimes);
    std::printf("medium: %.0f MiB, %s (%s), %d runs each, median [low..high]\n",
                QFileInfo(iso).size() / 1048576.0, qPrintable(first.os.name),
                qPrintable(first.arch), runs);
    std::printf("read first 64 KiB:        %7.3f ms [%.3f..%.3f]\n", read.median, read.low,
                read.high);
    std::printf("own reading (InspectMedia): %5.3f ms [%.3f..%.3f]\n", inspect.median, inspect.low,
                inspect.high);
    std::printf("detection (database warm): %6.3f ms [%.3f..%.3f]  (target < 300 ms)\n",
                detect.median, detect.low, detect.high);
    std::printf("first detection (module and database loaded): %.1f ms\n", coldMs);
    return ok ? 0 : 1;
}
