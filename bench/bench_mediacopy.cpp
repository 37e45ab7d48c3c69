// A media copy (16 KiB blocks, events handled between blocks, progress told)
// against dd bs=16k on the same source and target, in the same run.
#include "BenchUtil.h"
#include "disks/MediaCopy.h"

#include <QGuiApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

// Writes a patterned source file, then copies it seven times with dd and seven times with
// CopyRawMedia, taking turns and overwriting one target. Medians of the two lists give the
// throughput figures, and a failed copy on either side makes the exit code 1 without stopping the
// remaining runs.
int main(int argc, char **argv)
{
    // A window system's event dispatcher, as in the program (offscreen unless set).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("medium.iso"));
    const QString target = dir.filePath(QStringLiteral("copy.iso"));
    // The argument is a size in MiB: the default 256 becomes 268,435,456 bytes. Text that is not a
    // number gives 0 and so an empty source.
    const qint64 size = qint64(argc > 1 ? QByteArray(argv[1]).toLongLong() : 256) << 20;
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 done = 0; done < size; done += block.size()) {
            // The value steps up about every four bytes: offsets 0 to 4 give 0, 5 to 8 give 1.
            // Adding done carries the pattern on across blocks.
            for (int i = 0; i < block.size(); ++i)
                block[i] = char((done + i) * 31 >> 7);
            f.write(block);
        }
    }
    const int runs = 7;
    int percent = 0;
    bool ok = true;
    // Alternating keeps both sides under the same load.
    std::vector<double> ddTimes, copyTimes;
    for (int i = 0; i < runs; ++i) {
        ddTimes.push_back(medianMs(1, [&] {
            QProcess dd;
            dd.start(QStringLiteral("dd"),
                     {QStringLiteral("if=") + source, QStringLiteral("of=") + target,
                      QStringLiteral("bs=16k"), QStringLiteral("status=none")});
            // &= on a bool always evaluates its right side, so an earlier failure does not skip
            // later copies and leave near-zero times in the lists.
            ok &= dd.waitForFinished(-1) && dd.exitCode() == 0;
        }));
        copyTimes.push_back(medianMs(
            1, [&] { ok &= CopyRawMedia(source, target, [&](int p) { percent = p; }).ok; }));
    }
    std::sort(ddTimes.begin(), ddTimes.end());
    std::sort(copyTimes.begin(), copyTimes.end());
    const double ddMs = ddTimes[runs / 2];
    const double copyMs = copyTimes[runs / 2];
    const double mb = double(size) / (1 << 20);
    std::printf("medium: %.0f MiB, %d runs each, medians\n", mb, runs);
    std::printf("dd bs=16k:     %8.1f ms  %7.1f MiB/s\n", ddMs, mb / ddMs * 1000);
    std::printf("CopyRawMedia:  %8.1f ms  %7.1f MiB/s  (last progress %d%%)\n", copyMs,
                mb / copyMs * 1000, percent);
    // Both sides move the same bytes, so the throughput ratio is the inverse ratio of times: 200
    // ms for dd and 250 ms for the copy give 0.80.
    std::printf("throughput ratio (copy / dd): %.2f (target >= 0.80)\n", ddMs / copyMs);
    return ok ? 0 : 1;
}
