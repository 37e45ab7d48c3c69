// vtclient "PATH.vm2": runs one virtual machine under a control window.
#include "launch/EmulatorProbe.h"
#include "launch/ui/TClientWin.h"
#include "platform/AppContext.h"
#include "platform/ProgramLayout.h"
#include "platform/ui/LazyIcon.h"
#include "platform/ui/QtPrompter.h"
#include "platform/ProgramSettings.h"
#include "shell/Startup.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel QEMU Client"));
    UseLazyExtensionIcons();
    const QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    // A leading dash counts as an option, so a file named -a.vm2 has to be given as ./-a.vm2.
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        err << "Usage: vtclient PATH.vm2\n"
               "Runs the virtual machine described by PATH.vm2 under a control window:\n"
               "pause, reset, power off, media changes, screenshots and snapshots.\n";
        return 2;
    }
    const QFileInfo vm(args.first());
    // Declared before ctx and the window because ctx keeps its address; it must outlive both.
    QtPrompter prompter;
    if (!vm.isFile()) {
        prompter.message(
            MsgType::Error,
            QStringLiteral("Cannot open the virtual machine file %1").arg(args.first()),
            MsgButtons::Ok);
        return 2;
    }

    // Probing the emulator costs more than the rest of a start: keep the answers.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          QStringLiteral("/vantrel");
    // The cache file goes into this folder, so the folder is made first; one that already exists
    // is fine.
    QDir().mkpath(cache);
    SetProbeCacheFile(cache + QStringLiteral("/emulator-probes.json"));
    const ProgramLayout layout = DetectProgramLayout(QCoreApplication::applicationDirPath());
    AppContext ctx;
    // The folders are filled in before the three calls below, which get nothing but ctx to work
    // from.
    ctx.programFolder = layout.dataFolder;
    ctx.shareFolder = layout.shareFolder;
    ctx.libFolder = layout.libFolder;
    ReadSettings(ctx);
    OpenTables(ctx);
    LoadStoreLists(ctx);
    ctx.prompter = &prompter;

    TClientWin w(ctx, vm.absoluteFilePath());
    prompter.setOwner(&w);
    int code = 0;
    // The status is stored as well as passed to exit, since main returns the variable and not the
    // result of exec.
    QObject::connect(&w, &TClientWin::finished, &app, [&code](int c) {
        code = c;
        QCoreApplication::exit(c);
    });
    w.show();
    if (!w.startMachine())
        return 1;
    // Closing the last window must not end the event loop by itself: the finished signal does
    // that, and it brings the exit code.
    app.setQuitOnLastWindowClosed(false);
    app.exec();
    return code;
}
