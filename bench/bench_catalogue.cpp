// Catalogue build over 1,000 VM files in 3 stores, against a baseline that
// lists the same folders and reads each file once. Then the machine files of
// one folder of 10,000 (start-up and every change the store watcher sees),
// against one string per entry sorted as QStrings.
#include "BenchUtil.h"
#include "platform/FolderListing.h"
#include "platform/AppContext.h"
#include "shell/Startup.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppContext ctx;
    ctx.programFolder = dir.path();
    OpenTables(ctx);
    // The default folder and two stores added to the store table make three. BuildCatalogue
    // reaches the added ones through ctx, while the baseline walks this list, so both must name
    // the same folders.
    QStringList folders{dir.path() + "/VMs"};
    for (int s = 1; s < 3; ++s) {
        const QString f = dir.path() + QString("/store%1").arg(s);
        QDir().mkpath(f);
        ctx.vmStoreDb->append({QString("Store %1").arg(s), QString("id%1").arg(s), f});
        folders << f;
    }
    // i % 3 deals the files out in turn: 334 go to the first folder and 333 to each of the others.
    // Padding to four digits gives vm0000 to vm0999.
    for (int i = 0; i < 1000; ++i)
        WriteVMTemplate(folders.at(i % 3) + QString("/vm%1.vm2").arg(i, 4, 10, QChar('0')), true);

    const int runs = 15;
    // Gives the baseline reads a visible result; the exit check also uses it to see that something
    // was read.
    qint64 sink = 0;
    const double baseline = medianMs(runs, [&] {
        for (const QString &f : folders) {
            const QStringList files = QDir(f).entryList({"*.vm2"}, QDir::Files, QDir::Name);
            for (const QString &name : files) {
                QFile file(f + '/' + name);
                if (file.open(QIODevice::ReadOnly))
                    sink += file.readAll().size();
            }
        }
    });
    CatalogueModel model;
    QString status;
    const double build = medianMs(runs, [&] { status = BuildCatalogue(ctx, model); });
    // Every picture looked at too, as the tracker's first pass does.
    int running = 0;
    // The rebuild is part of the timed work, so this figure compares directly with the plain
    // build. running adds up over all 15 runs and has to end at zero.
    const double pictured = medianMs(runs, [&] {
        BuildCatalogue(ctx, model);
        for (int i = 0; i < model.vmCount(); ++i)
            running += model.vm(i).image == 8;
    });
    std::printf("catalogue: %s\n", qPrintable(status));
    std::printf("BuildCatalogue (1000 VMs, 3 stores): %.2f ms median of %d\n", build, runs);
    std::printf("the same with every picture read: %.2f ms\n", pictured);
    std::printf("baseline (list folders, read each file once): %.2f ms\n", baseline);
    std::printf("ratio: %.2f, with every picture %.2f (target <= 3, absolute < 100 ms)\n",
                build / baseline, pictured / baseline);

    const QString many = dir.path() + "/many";
    QDir().mkpath(many);
    // Opening creates each file and nothing is written, as both listings below look at names and
    // file kind, not content.
    for (int i = 0; i < 10000; ++i) {
        QFile f(many + QString("/vm%1.vm2").arg(i, 5, 10, QChar('0')));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
    }
    QStringList names;
    const double lean = medianMs(runs, [&] { names = VmFileNames(many); });
    QStringList strings;
    const double perEntry = medianMs(runs, [&] {
        strings.clear();
        for (const FolderEntry &e : ListFolder(many))
            if (e.regularFile && e.name.endsWith(QLatin1String(".vm2"), Qt::CaseInsensitive))
                strings << e.name;
        // Sorts by plain QString comparison. VmFileNames has to give the same order, because the
        // two lists are compared whole at the end.
        std::sort(strings.begin(), strings.end());
    });
    std::printf("VmFileNames (10,000 files in one folder): %.2f ms median of %d\n", lean, runs);
    std::printf("one string per entry, sorted as QStrings: %.2f ms; ratio %.2f\n", perEntry,
                lean / perEntry);
    // The exit code tells whether the results are right, not whether they were fast: all 1,000
    // machines found, none with picture 8, and both listings equal. Missed time targets are only
    // printed.
    return sink > 0 && model.vmCount() == 1000 && running == 0 && names == strings ? 0 : 1;
}
