// The editors as a user feels them, on a template machine: from the
// double-click on a row to the editor's dialog on screen, and from OK to the
// refilled views; against one plain read of the VM file in the same run.
#include "BenchUtil.h"
#include "platform/IniFile.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"
#include "vmdef/VMFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Shows each dialog, notes when it is on screen, changes one control so
// that OK really writes, and answers OK.
class TimingPrompter : public MessageOnlyPrompter
{
public:
    // Restarted by main just before each double-click; shownAt and okAt are nanoseconds on this
    // clock, so they compare directly with the time main reads afterwards.
    QElapsedTimer clock;
    qint64 shownAt = 0;
    qint64 okAt = 0;
    // Set by main to the loop index. Its parity picks the value written, so two rounds in a row
    // never set the same one.
    int round = 0;

    // Answers at once, so a message cannot stall a run; the text goes to stderr and leaves the
    // table on stdout intact.
    MsgAnswer message(MsgType, const QString &text, MsgButtons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return MsgAnswer::Ok;
    }
    // Stands in for a modal loop and returns without waiting for a user. Work done before this
    // call counts towards "to shown", and work done after it returns counts towards "OK to views".
    int execDialog(QObject *object) override
    {
        auto *d = qobject_cast<QDialog *>(object);
        d->show();
        // show() leaves painting to the event loop, so pending events are handled before the time
        // is taken.
        QCoreApplication::processEvents();
        shownAt = clock.nsecsElapsed();
        // Gives 64 on even rounds and 68 on odd ones. A control the dialog lacks is found as null
        // and skipped, which lets one method serve all four rows.
        if (auto *se = d->findChild<QSpinBox *>(QStringLiteral("SE")))
            se->setValue(64 + 4 * (round % 2));
        if (auto *cb = d->findChild<QComboBox *>(QStringLiteral("CB")))
            cb->setCurrentIndex(round % 2);
        if (auto *cpu = d->findChild<QComboBox *>(QStringLiteral("CPUType")))
            cpu->setCurrentIndex(round % 2);
        d->hide();
        // Taken after the edits and the hiding, so the time spent on them falls into neither
        // printed column.
        okAt = clock.nsecsElapsed();
        return QDialog::Accepted;
    }
};

// Sorts its own copy, so the caller's order stays. The list must not be empty. With an even count
// it takes the upper middle value: 30 entries give index 15, the 16th smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path();
    if (!WriteSettingsPastWizard(folder))
        return 1;
    QDir().mkpath(folder + QStringLiteral("/VMs"));
    const QString vm = folder + QStringLiteral("/VMs/vm.vm2");
    WriteVMTemplate(vm, false);
    // Written before the window is built on this folder, so it starts from these values.
    IniFile::writeStrings(vm, {{"General", "Arc", "x86"},
                               {"General", "VM Store ID", "0"},
                               {"Hardware", "RAM", "64"},
                               {"Hardware", "CPUArc", "32 Bit"},
                               {"Hardware", "CPUType", "Qemu 32 Bit"},
                               {"Hardware", "MID", "pc"},
                               {"Hardware", "MachineType", "Standard ACPI PCI Based PC"}});

    TimingPrompter prompter;
    NoShell shell;
    TMain w(folder, &prompter, &shell);
    w.show();
    QCoreApplication::processEvents();

    const struct
    {
        QTreeWidget *view;
        const char *row;
    } rows[] = {{Part<QTreeWidget>(w, "HLV"), "RAM (Memory)"},
                {Part<QTreeWidget>(w, "HLV"), "CPU Model"},
                {Part<QTreeWidget>(w, "HLV"), "USB Support"},
                {PropertyList(w, "ALV"), "Qemu Process Priority (CAUTION)"}};
    const int runs = 31;
    std::printf("%-34s %10s %10s %10s\n", "row", "first", "to shown", "OK to views");
    for (const auto &r : rows) {
        std::vector<double> shown, ok;
        double first = 0;
        for (int i = 0; i < runs; ++i) {
            prompter.round = i;
            // Looked up again in every round, because OK refills the views and an item pointer
            // kept from the round before could be dangling.
            const auto items = r.view->findItems(QLatin1String(r.row), Qt::MatchExactly);
            if (items.isEmpty())
                return 1;
            r.view->setCurrentItem(items.first());
            prompter.clock.start();
            // A directly connected slot runs inside the emit, so the dialog has been answered and
            // the handler has returned before the next line reads the clock.
            emit r.view->itemDoubleClicked(items.first(), 0);
            const qint64 done = prompter.clock.nsecsElapsed();
            const double toShown = prompter.shownAt / 1e6;
            if (i == 0)
                first = toShown; // includes building the dialog
            else
                shown.push_back(toShown);
            // Keeps all 31 rounds, while shown leaves out the first and holds 30. With okAt at 12
            // ms and done at 15 ms, the entry is 3 ms.
            ok.push_back((done - prompter.okAt) / 1e6);
        }
        std::printf("%-34s %8.2f ms %8.2f ms %8.2f ms\n", r.row, first, median(shown), median(ok));
    }
    const double read = medianMs(101, [&] {
        QFile f(vm);
        if (f.open(QIODevice::ReadOnly))
            f.readAll();
    });
    std::printf("baseline: one plain read of the VM file: %.4f ms\n", read);
    return 0;
}
