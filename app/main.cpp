#include "shell/ui/TMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TMain w;
    w.showMaximized();
    return app.exec();
}
