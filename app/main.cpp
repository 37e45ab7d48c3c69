/*
 * Shows the main window maximized and runs the event loop until that window reports that it
 * closed; a failed start-up returns 1 before anything is shown.
 */
#include "shell/ui/TMain.h"

#include "launch/EmulatorProbe.h"
#include "platform/ui/LazyIcon.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel 6.0"));
    UseLazyExtensionIcons();
    // The emulator's answers to the option probe, kept between runs.
    UseUserProbeCache();
    TMain w;
    if (w.startupFailed())
        return 1;
    QObject::connect(&w, &TMain::mainWindowClosed, &app, &QCoreApplication::quit);
    w.showMaximized();
    return app.exec();
}
