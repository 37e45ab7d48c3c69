#include "shell/Cli.h"

#include <QTextStream>

static void printHelp(QTextStream &out)
{
    out << "Usage: vantrel-cli COMMAND [ARGUMENTS]\n";
}

int RunCli(const QString &programFolder, const QStringList &args, QTextStream &out, QTextStream &err)
{
    Q_UNUSED(programFolder);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printHelp(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    err << "Unknown command: " << args.first() << "\n";
    return 2;
}
