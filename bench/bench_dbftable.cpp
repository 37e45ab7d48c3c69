// Reading a store table of 1000 rows: rows() and findFirst() against a plain
// read of the same file's bytes.
#include "BenchUtil.h"
#include "platform/DbfTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {} // namespace

// Builds a three-column table in a temporary folder, appends 1000 rows through one open handle and
// then times three kinds of read on the finished file. The raw read opens the file on each of its
// 200 runs, while rows() and findFirst() go through the handle that did the appending. Each ratio
// divides a median by the raw read's median, so it shows the cost beyond fetching the bytes.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vmstore.dat"));
    QString error;
    if (!DbfTable::create(path,
                          {{QStringLiteral("DSNAME"), 250},
                           {QStringLiteral("DSID"), 100},
                           {QStringLiteral("PATH"), 250}},
                          &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    auto table = DbfTable::open(path, &error);
    const int count = 1000;
    QElapsedTimer appendTimer;
    appendTimer.start();
    for (int i = 0; i < count; ++i) {
        // With i from 0 to 999, the last row appended has DSID 999, which is the value the
        // findFirst() run looks up.
        if (!table->append({QStringLiteral("Store %1 \u00DC").arg(i), QString::number(i),
                            QStringLiteral("/srv/vms/store-%1").arg(i)},
                           &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    const double appendMs = appendTimer.nsecsElapsed() / 1e6;

    const int runs = 200;
    // Gathers byte counts, row counts and a record number so that the results are used; the exit
    // code is 0 when the sum is positive.
    qsizetype sink = 0;
    const double rawMs = medianMs(runs, [&] {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            sink += f.readAll().size();
    });
    const double rowsMs = medianMs(runs, [&] { sink += table->rows().size(); });
    const double findMs = medianMs(runs, [&] {
        sink += table->findFirst(QStringLiteral("DSID"), QString::number(count - 1)).recno;
    });

    std::printf("table: %d rows, %lld bytes\n", count, static_cast<long long>(QFile(path).size()));
    // A mean over the whole append loop, unlike the medians below: 2000 ms in total prints as
    // 2.000 ms per row.
    std::printf("append (each synced to disk): %.3f ms per row\n", appendMs / count);
    std::printf("baseline read of the file bytes: %.3f ms\n", rawMs);
    std::printf("rows(): %.3f ms (%.1fx baseline)\n", rowsMs, rowsMs / rawMs);
    std::printf("findFirst() of the last row: %.3f ms (%.1fx baseline)\n", findMs, findMs / rawMs);
    return sink > 0 ? 0 : 1;
}
