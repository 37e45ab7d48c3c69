#include "shell/Cli.h"

#include "launch/ArgumentBuilder.h"
#include "launch/EmulatorProgram.h"
#include "launch/QemuCompat.h"
#include "launch/MachineTracker.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "platform/Prompter.h"
#include "platform/ServiceControl.h"
#include "shell/ProgramSettings.h"
#include "shell/Startup.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <optional>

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

    // Selects the first node named name, as a click in the tree would; false
    // (exit status 2) when no machine has that name.
    bool select(const QString &name, QTextStream &err)
    {
        const int row = catalogue.findByText(name);
        if (row < 0) {
            err << "No virtual machine named " << name << "\n";
            return false;
        }
        ctx.selectedVmPath = catalogue.vm(row).data;
        ctx.selectedVmName = catalogue.vm(row).text;
        return true;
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
           "  args NAME [--run-form]\n"
           "              Print the emulator argument string that launching the\n"
           "              virtual machine NAME would use. Nothing is started and the\n"
           "              definition file is not changed. With --run-form: the program\n"
           "              and arguments really started for the installed emulator, one\n"
           "              per line (notes on what was adapted go to standard error).\n"
           "  launch NAME [--client]\n"
           "              Start the virtual machine NAME as the Launch button does and\n"
           "              wait for its confirmation; prints the process id. An encrypted\n"
           "              disk starts the emulator unless --client is given.\n"
           "  stop NAME [--yes]\n"
           "              End the running virtual machine NAME, after asking unless\n"
           "              --yes is given.\n"
           "  check       Record machines whose process has ended as stopped; prints\n"
           "              the name of each.\n"
           "  --help      Show this text.\n"
           "\n"
           "Exit status: 0 on success, 1 when the arguments cannot be built or a\n"
           "launch or stop is refused or fails, 2 for an unknown command or virtual\n"
           "machine.\n";
}

// A field of `list` on one line: backslash, tab and line breaks escaped as
// \\, \t, \n and \r, so every machine is one line of three fields.
QString listField(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

int cmdList(const QString &programFolder, const QStringList &, QTextStream &out, QTextStream &err)
{
    CliSession s(programFolder);
    s.reportTableErrors(err);
    for (int row = 0; row < s.catalogue.vmCount(); ++row) {
        const CatalogueModel::Node &node = s.catalogue.vm(row);
        const QString status =
            IniFile::readString(node.data, QStringLiteral("General"), QStringLiteral("Status"));
        out << listField(node.text) << '\t' << listField(status) << '\t' << listField(node.data)
            << '\n';
    }
    return 0;
}

bool takeFlag(QStringList &args, const QString &flag)
{
    return args.removeAll(flag) > 0;
}

int cmdArgs(const QString &programFolder, const QStringList &words, QTextStream &out,
            QTextStream &err)
{
    QStringList args = words;
    const bool runForm = takeFlag(args, QStringLiteral("--run-form"));
    if (args.size() != 1) {
        err << "Usage: vantrel-cli args NAME [--run-form]\n";
        return 2;
    }
    CliSession s(programFolder);
    s.reportTableErrors(err);
    if (!s.select(args.first(), err))
        return 2;
    QString arguments;
    QString error;
    if (!BuildArguments(s.ctx, &arguments, &error, false)) {
        err << error << "\n";
        return 1;
    }
    if (!runForm) {
        out << arguments << "\n";
        return 0;
    }
    // What a launch really starts: the program, then one argument per line.
    const QString program = ResolveEmulatorProgram(s.ctx);
    const AdaptedCommand adapted = AdaptForEmulator(s.ctx, program, arguments);
    out << program << "\n";
    for (const QString &a : adapted.argv)
        out << a << "\n";
    for (const QString &note : adapted.notes)
        err << note << "\n";
    return 0;
}

// Questions on the terminal; messages on the error stream. A fixed answer
// stands in for the user where the command asks nothing.
class TerminalPrompter : public MessageOnlyPrompter
{
public:
    TerminalPrompter(QTextStream &out, QTextStream &err)
        : m_out(out)
        , m_err(err)
    {}

    std::optional<MsgAnswer> fixedAnswer;

    MsgAnswer message(MsgType, const QString &text, MsgButtons buttons) override
    {
        if (buttons == MsgButtons::Ok) {
            m_err << text << "\n";
            m_err.flush();
            return MsgAnswer::Ok;
        }
        if (fixedAnswer)
            return *fixedAnswer;
        m_out << text << " [y/N] ";
        m_out.flush();
        QTextStream in(stdin);
        const QString reply = in.readLine().trimmed().toLower();
        return reply == QLatin1String("y") || reply == QLatin1String("yes") ? MsgAnswer::Yes
                                                                            : MsgAnswer::No;
    }

private:
    QTextStream &m_out;
    QTextStream &m_err;
};

// A session that also launches, tracks and stops machines, as the window does.
struct TrackingSession : CliSession
{
    KvmServiceControl services;
    std::unique_ptr<MachineTracker> tracker;

    TrackingSession(const QString &programFolder, Prompter *prompter)
        : CliSession(programFolder)
    {
        ctx.prompter = prompter;
        tracker = std::make_unique<MachineTracker>(ctx);
        tracker->setCatalogue(&catalogue);
        tracker->setServiceControl(&services);
    }

    // Every machine whose process has ended is recorded as stopped first, so
    // a stale "Running" does not block the command.
    QStringList settle()
    {
        QStringList stopped;
        QObject::connect(tracker.get(), &MachineTracker::machineStopped, tracker.get(),
                         [&stopped](const QString &vm) { stopped << VMNameOfPath(vm); });
        while (tracker->CheckRunningMachines()) {
        }
        QObject::disconnect(tracker.get(), &MachineTracker::machineStopped, nullptr, nullptr);
        BuildCatalogue(ctx, catalogue);
        return stopped;
    }

    // Names damaged tables, records ended machines, then selects name; false
    // (exit status 2) when no machine has that name.
    bool settleAndSelect(const QString &name, QTextStream &err)
    {
        reportTableErrors(err);
        settle();
        return select(name, err);
    }
};

int cmdLaunch(const QString &programFolder, const QStringList &arguments, QTextStream &out,
              QTextStream &err)
{
    QStringList args = arguments;
    const bool client = takeFlag(args, QStringLiteral("--client"));
    if (args.size() != 1) {
        err << "Usage: vantrel-cli launch NAME [--client]\n";
        return 2;
    }
    TerminalPrompter prompter(out, err);
    // No question: an encrypted disk starts the emulator unless --client asks for the client.
    prompter.fixedAnswer = client ? MsgAnswer::Yes : MsgAnswer::No;
    TrackingSession s(programFolder, &prompter);
    if (!s.settleAndSelect(args.first(), err))
        return 2;
    MachineTracker &t = *s.tracker;

    int rc = 1;
    qint64 pid = 0;
    QEventLoop loop;
    QObject::connect(&t, &MachineTracker::launchConfirmed, &loop, [&](const QString &, qint64 p) {
        pid = p;
        rc = 0;
        loop.quit();
    });
    QObject::connect(&t, &MachineTracker::launchFailed, &loop, [&] { loop.quit(); });
    const QString before = ReadVMKey(s.ctx, QStringLiteral("General"), QStringLiteral("StatusID"));
    t.LaunchSelectedVM();
    if (t.hasPendingLaunch()) {
        loop.exec();
    } else {
        // A debug launch is recorded at once.
        const QString id = ReadVMKey(s.ctx, QStringLiteral("General"), QStringLiteral("StatusID"));
        if (!id.isEmpty() && id != before) {
            pid = id.toLongLong();
            rc = 0;
        }
    }
    t.sysTimer()->stop();
    if (rc == 0)
        out << pid << "\n";
    return rc;
}

int cmdStop(const QString &programFolder, const QStringList &arguments, QTextStream &out,
            QTextStream &err)
{
    QStringList args = arguments;
    const bool yes = takeFlag(args, QStringLiteral("--yes"));
    if (args.size() != 1) {
        err << "Usage: vantrel-cli stop NAME [--yes]\n";
        return 2;
    }
    TerminalPrompter prompter(out, err);
    if (yes)
        prompter.fixedAnswer = MsgAnswer::Yes;
    TrackingSession s(programFolder, &prompter);
    if (!s.settleAndSelect(args.first(), err))
        return 2;
    MachineTracker &t = *s.tracker;
    const qint64 pid =
        ReadVMKey(s.ctx, QStringLiteral("General"), QStringLiteral("StatusID")).toLongLong();
    const MachineTracker::StopResult r = t.StopSelectedVM();
    t.sysTimer()->stop();
    if (r != MachineTracker::StopResult::Terminated)
        return 1;
    // Give it the time to end, forced after three seconds, then record the stop.
    QDeadlineTimer deadline(5000);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!IsProcessAlive(pid) || deadline.hasExpired())
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    s.settle();
    return 0;
}

int cmdCheck(const QString &programFolder, const QStringList &args, QTextStream &out,
             QTextStream &err)
{
    if (!args.isEmpty()) {
        err << "Usage: vantrel-cli check\n";
        return 2;
    }
    TerminalPrompter prompter(out, err);
    TrackingSession s(programFolder, &prompter);
    s.reportTableErrors(err);
    for (const QString &name : s.settle())
        out << name << "\n";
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
    {"list", cmdList}, {"args", cmdArgs},   {"launch", cmdLaunch},
    {"stop", cmdStop}, {"check", cmdCheck},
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
