#include "shell/Cli.h"

#include "launch/ArgumentBuilder.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "shell/ProgramSettings.h"
#include "shell/Startup.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/Stores.h"

#include <QTextStream>

namespace {

// The desktop program's view of the program folder: its settings, tables,
// stores and catalogue.
struct CliSession
{
    AppContext ctx;
    CatalogueModel catalogue;

    explicit CliSession(const QString &programFolder)
    {
        ctx.programFolder = programFolder;
        ReadSettings(ctx);
        OpenTables(ctx);
        LoadStoreLists(ctx);
        BuildCatalogue(ctx, catalogue);
    }

    // Table problems do not stop the command; they explain an empty catalogue.
    void reportTableErrors(QTextStream &err) const
    {
        for (const QString &e : ctx.tableErrors)
            err << e << "\n";
    }
};

void printHelp(QTextStream &out)
{
    out << "Usage: vantrel-cli COMMAND [ARGUMENTS]\n"
           "\n"
           "Works on the VM stores of the program folder that holds vantrel-cli.\n"
           "\n"
           "Commands:\n"
           "  list        One line per virtual machine, top to bottom as the catalogue\n"
           "              shows them: name, status and definition file, tab-separated.\n"
           "  args NAME   Print the emulator argument string that launching the\n"
           "              virtual machine NAME would use. Nothing is started and the\n"
           "              definition file is not changed.\n"
           "  --help      Show this text.\n"
           "\n"
           "Exit status: 0 on success, 1 when the arguments cannot be built,\n"
           "2 for an unknown command or virtual machine.\n";
}

int cmdList(const QString &programFolder, const QStringList &, QTextStream &out, QTextStream &err)
{
    CliSession s(programFolder);
    s.reportTableErrors(err);
    for (int row = 0; row < s.catalogue.vmCount(); ++row) {
        const CatalogueModel::Node &node = s.catalogue.vm(row);
        const QString status =
            IniFile::readString(node.data, QStringLiteral("General"), QStringLiteral("Status"));
        out << node.text << '\t' << status << '\t' << node.data << '\n';
    }
    return 0;
}

int cmdArgs(const QString &programFolder, const QStringList &args, QTextStream &out,
            QTextStream &err)
{
    if (args.size() != 1) {
        err << "Usage: vantrel-cli args NAME\n";
        return 2;
    }
    const QString name = args.first();
    CliSession s(programFolder);
    s.reportTableErrors(err);
    const int row = s.catalogue.findByText(name);
    if (row < 0) {
        err << "No virtual machine named " << name << "\n";
        return 2;
    }
    // As a click on the node would select it.
    s.ctx.selectedVmPath = s.catalogue.vm(row).data;
    s.ctx.selectedVmName = s.catalogue.vm(row).text;
    QString arguments;
    QString error;
    if (!BuildArguments(s.ctx, &arguments, &error, false)) {
        err << error << "\n";
        return 1;
    }
    out << arguments << "\n";
    return 0;
}

using Command = int (*)(const QString &, const QStringList &, QTextStream &, QTextStream &);

struct CommandEntry
{
    const char *name;
    Command run;
};

// New subcommands go here, each in a function of its own.
const CommandEntry kCommands[] = {
    {"list", cmdList},
    {"args", cmdArgs},
};

} // namespace

int RunCli(const QString &programFolder, const QStringList &args, QTextStream &out,
           QTextStream &err)
{
    if (args.isEmpty()) {
        printHelp(err);
        return 2;
    }
    const QString command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        printHelp(out);
        return 0;
    }
    for (const CommandEntry &c : kCommands) {
        if (command == QLatin1String(c.name))
            return c.run(programFolder, args.mid(1), out, err);
    }
    err << "Unknown command: " << command << "\n";
    err << "Try 'vantrel-cli --help'.\n";
    return 2;
}
