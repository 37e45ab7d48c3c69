#include "platform/ProgramLayout.h"
#include "shell/Cli.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int rc = RunCli(DetectProgramLayout(QCoreApplication::applicationDirPath()),
                          app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return rc;
}
