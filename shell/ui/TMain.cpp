#include "shell/ui/TMain.h"

TMain::TMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Vantrel 6.0"));
}
