/*
 * Passes the command line without the program name to RunCli, along with the layout found from the
 * executable's folder, and returns its result as the exit code.
 */
#include "platform/ProgramLayout.h"
#include "shell/Cli.h"

#include "launch/EmulatorProbe.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The emulator's answers to the option probe, kept between runs.
    UseUserProbeCache();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int rc = RunCli(DetectProgramLayout(QCoreApplication::applicationDirPath()),
                          app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return rc;
}
