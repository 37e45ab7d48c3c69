// Creating a machine with a new qcow2 image from the main window, with 1,000
// machines in the catalogue: from Finish in the wizard to the new node
// selected. Baselines in the same run: the image tool's create alone, and the
// definition file written key by key instead of in one replace.
#include "BenchUtil.h"
#include "creation/VMCreation.h"
#include "creation/ui/TNewVMWiz.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"
#include "shell/Startup.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/VMFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

namespace {

// Fills the wizard like a user and notes when Finish was pressed.
class WizardPrompter : public MessageOnlyPrompter
{
public:
    QString name;
    QElapsedTimer finished;
    QStringList messages;

    MsgAnswer message(MsgType, const QString &text, MsgButtons b) override
    {
        messages << text;
        return b == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    }
    int execDialog(QObject *dialog) override
    {
        auto *wiz = qobject_cast<TNewVMWiz *>(dialog);
        if (!wiz)
            return 0;
        wiz->VMName->setText(name);
        wiz->Next->click();
        wiz->Next->click();
        wiz->Finish->click();
        finished.start();
        return wiz->result();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path();
    if (!WriteSettingsPastWizard(folder))
        return 1;
    const QString vms = folder + QStringLiteral("/VMs");
    QDir().mkpath(vms);
    for (int i = 0; i < 1000; ++i)
        WriteVMTemplate(vms + QStringLiteral("/vm%1.vm2").arg(i, 4, 10, QLatin1Char('0')), false);

    WizardPrompter prompter;
    NoShell shell;
    TMain w(folder, &prompter, &shell);
    w.show();
    app.processEvents();

    const int runs = 9;
    int n = 0;
    const double create = medianMs(runs, [&] {
        prompter.name = QStringLiteral("new%1").arg(n++);
        w.ToolButton1Click();
        if (Part<QTreeView>(w, "TV")->currentIndex().data().toString() != prompter.name)
            std::fprintf(stderr, "new node not selected: %s\n",
                         qPrintable(prompter.messages.join(QLatin1Char('|'))));
    });
    // medianMs timed the wizard too; time from Finish on its own.
    std::vector<double> fromFinish;
    for (int i = 0; i < runs; ++i) {
        prompter.name = QStringLiteral("again%1").arg(i);
        w.ToolButton1Click();
        fromFinish.push_back(prompter.finished.nsecsElapsed() / 1e6);
    }
    std::sort(fromFinish.begin(), fromFinish.end());
    const double finishToSelected = fromFinish[fromFinish.size() / 2];

    const QString tool =
        ResolveProgram(folder, folder + QStringLiteral("/qemu"), QStringLiteral("qemu-img.exe"));
    int m = 0;
    const double imageOnly = medianMs(runs, [&] {
        QProcess::execute(tool, {QStringLiteral("create"), QStringLiteral("-q"),
                                 QStringLiteral("-f"), QStringLiteral("qcow2"),
                                 folder + QStringLiteral("/bare%1.qcow2").arg(m++),
                                 QStringLiteral("10240000K")});
    });

    // The described sequence: the template, then one replace per key.
    NewVMChoices c;
    c.platform = LoadPlatform(QStringLiteral("x86"), 32);
    c.ram = QStringLiteral("256");
    const QList<IniWrite> writes =
        NewVMKeyWrites(c, QStringLiteral("Default VM Store"), QStringLiteral("0"),
                       QStringLiteral("abcdefghij0123456789"), 60001, QStringLiteral("x.qcow2"));
    int k = 0;
    const double singleWrites = medianMs(5, [&] {
        const QString path = folder + QStringLiteral("/single%1.vm2").arg(k++);
        WriteVMTemplate(path, true);
        for (const IniWrite &wr : writes)
            WriteVMKey(path, wr.section, wr.key, wr.value, nullptr);
    });

    std::printf("create from the tool button (wizard filled in code): %.1f ms\n", create);
    std::printf("Finish to new node selected, 1,000 machines: %.1f ms\n", finishToSelected);
    std::printf("baseline: qemu-img create of the same image alone: %.1f ms (ratio %.2f)\n",
                imageOnly, finishToSelected / imageOnly);
    std::printf("for comparison: template + %lld single key writes: %.1f ms\n",
                static_cast<long long>(writes.size()), singleWrites);
    return 0;
}
