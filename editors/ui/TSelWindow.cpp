/*
 * Sets up the shared spin dialog for display numbers 0 to 99, in steps of one.
 */
#include "editors/ui/TSelWindow.h"

TSelWindow::TSelWindow(QWidget *parent)
    : TSpinDialog({QStringLiteral("SelWindow"), QStringLiteral("VNC Display"),
                   QStringLiteral("VNC Display"),
                   QStringLiteral("Please specify the VNC Display Number"), QString()},
                  0, 99, 1, parent)
{}
