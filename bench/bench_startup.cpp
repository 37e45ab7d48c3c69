// Start-up of the main window with 1,000 VMs in 3 stores, up to the shown
// window, against listing the same 1,000 files; and filling the property
// views of one VM against one plain read of its file.
#include "BenchUtil.h"
#include "editors/PropertyViews.h"
#include "platform/DbfTable.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"
#include "shell/Startup.h"
#include "shell/ui/TMain.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/VMFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Fills a temporary program folder with a store table and 1,000 VM files, then measures two things
// on it. Building and showing a whole TMain is set against listing the three store folders, and
// loading the property rows of one VM is set against reading that VM's file. The data is made once
// and shared by all runs, so it must be complete before the first window is built.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path();
    if (!WriteSettingsPastWizard(folder))
        return 1;

    // Three stores of 334, 333 and 333 VMs made from the template.
    {
        // Lives only in this block, so the context is gone before a window opens the same folder.
        AppContext ctx;
        ctx.programFolder = folder;
        OpenTables(ctx);
        if (!ctx.vmStoreDb) {
            std::fprintf(stderr, "cannot create the store table: %s\n",
                         qPrintable(ctx.tableErrors.join(QLatin1Char(' '))));
            return 1;
        }
        // Adds rows for store1 and store2 only; the VMs folder serves as the first store without a
        // row being appended here.
        for (int s = 1; s <= 2; ++s)
            ctx.vmStoreDb->append({QStringLiteral("Store %1").arg(s), QStringLiteral("id%1").arg(s),
                                   folder + QStringLiteral("/store%1").arg(s)});
        const QStringList stores = {folder + QStringLiteral("/VMs"),
                                    folder + QStringLiteral("/store1"),
                                    folder + QStringLiteral("/store2")};
        for (const QString &s : stores)
            QDir().mkpath(s);
        // i % 3 deals the files out in turn: vm0000 goes to VMs, vm0001 to store1, vm0002 to
        // store2, vm0003 to VMs again. The fill measurement below relies on vm0000 being in VMs.
        for (int i = 0; i < 1000; ++i)
            WriteVMTemplate(stores.at(i % 3) +
                                QStringLiteral("/vm%1.vm2").arg(i, 4, 10, QLatin1Char('0')),
                            false);
    }

    // Each window is given pointers to these two, so they are declared outside the timed code and
    // outlive every window.
    SilentPrompter prompter;
    NoShell shell;
    int vms = 0;
    // Each run builds a new window and destroys it when the lambda ends, so no run reuses an
    // earlier one's catalogue, and tearing the window down is part of the run.
    const double startup = medianMs(5, [&] {
        TMain w(folder, &prompter, &shell);
        w.show();
        QCoreApplication::processEvents();
        vms = w.catalogue()->vmCount();
    });
    const double listing = medianMs(5, [&] {
        int n = 0;
        for (const QString &s :
             {QStringLiteral("/VMs"), QStringLiteral("/store1"), QStringLiteral("/store2")})
            n += QDir(folder + s).entryList({QStringLiteral("*.vm2")}, QDir::Files).size();
        // Any other count means that the baseline did not list the same files, which would make
        // the ratio meaningless.
        if (n != 1000)
            std::abort();
    });

    const QString vm = folder + QStringLiteral("/VMs/vm0000.vm2");
    int rows = 0;
    // Loads the rows without a window, so this is the cost of producing them, not of drawing them.
    // The count printed is the sum over the three views in the last run.
    const double fill = medianMs(50, [&] {
        const PropertyViewRows r = LoadPropertyRows(QStringLiteral("vm0000"), vm);
        rows = r.hardware.size() + r.drives.size() + r.advanced.size();
    });
    const double read = medianMs(50, [&] {
        QFile f(vm);
        if (f.open(QIODevice::ReadOnly))
            f.readAll();
    });

    // The ratio is start-up over listing: 100 ms against 2 ms prints as 50x.
    std::printf(
        "start-up to shown window, %d VMs in 3 stores: %.1f ms (listing the files: %.2f ms, "
        "ratio %.0fx)\n",
        vms, startup, listing, startup / listing);
    std::printf(
        "LoadPropertyRows of a template VM (%d rows): %.3f ms (one read of the file: %.4f ms, "
        "ratio %.0fx)\n",
        rows, fill, read, fill / read);
    return 0;
}
