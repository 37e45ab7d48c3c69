/*
 * Runs one command per call of RunCli and turns its result into an exit status: 0, 1 or 2. RunCli
 * looks the first word up in kCommands, puts both output streams behind TerminalText and passes
 * the remaining words to the command's function. That function loads the program's state from disk
 * into a session, finds the machine by name and leaves its definition file's path in vmPath, which
 * later calls work on. Commands that depend on whether a machine runs use TrackingSession and
 * settle the records before they select. Questions go to a TerminalPrompter, which has to be made
 * before the session that points to it.
 */
#include "shell/Cli.h"

#include "disks/MediaDetect.h"
#include "creation/OsPresets.h"
#include "creation/VMCreation.h"
#include "editors/HardwareEditing.h"
#include "editors/DriveEditors.h"
#include "editors/SetKeys.h"
#include "launch/ArgumentBuilder.h"
#include "libvirt/LibvirtCli.h"
#include "launch/EmulatorProgram.h"
#include "launch/MachineControl.h"
#include "launch/MachineServices.h"
#include "launch/QemuCompat.h"
#include "launch/MachineTracker.h"
#include "launch/PauseWatcher.h"
#include "launch/ProcessTable.h"
#include "platform/AppContext.h"
#include "platform/HostMemory.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/ProgramLayout.h"
#include "platform/Prompter.h"
#include "platform/ServiceControl.h"
#include "platform/ProgramSettings.h"
#include "shell/Startup.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

#include <termios.h>
#include <unistd.h>

namespace {

// The desktop program's view of the program folder: its settings, tables,
// stores and catalogue.
struct CliSession
{
    // Filled by the constructor, except for ctx.prompter: a command that may ask something sets
    // that itself, after construction and before the first call that could ask.
    AppContext ctx;
    CatalogueModel catalogue;
    QString vmPath; // the machine named on the command line

    // All the steps work on the same ctx, from the folder layout through settings and tables to
    // the store lists. The catalogue comes last because it is built from what they left there.
    // Nothing is kept between commands, so each session starts from the files as they are now.
    explicit CliSession(const ProgramLayout &layout)
    {
        UseProgramLayout(ctx, layout);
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
        // The row is an index for catalogue.vm(), the same numbering that `list` walks from 0; a
        // negative row means that no node has this text.
        const int row = catalogue.findByText(name);
        if (row < 0) {
            err << "No virtual machine named " << name << "\n";
            return false;
        }
        // A node's data is the path of the definition file. The path is kept rather than the row
        // because settle() rebuilds the catalogue, after which a row could belong to another
        // machine.
        vmPath = catalogue.vm(row).data;
        return true;
    }
};

// Writes a fixed head, one line for each row of SetKeys(), and a fixed tail. A new key of `set`
// therefore shows up here by itself, while a new command or option has to be added to the text by
// hand. The caller picks the stream: the normal output when help was asked for, the error stream
// when the command is missing.
void printHelp(QTextStream &out)
{
    out << "Usage: vantrel-cli COMMAND [ARGUMENTS]\n"
           "\n"
           "Works on the program folder that holds vantrel-cli; an installed\n"
           "vantrel-cli works on the data folder $XDG_DATA_HOME/vantrel\n"
           "(~/.local/share/vantrel by default), as the window does.\n"
           "\n"
           "Commands:\n"
           "  list        One line per virtual machine, top to bottom as the catalogue\n"
           "              shows them: name, status and definition file, tab-separated.\n"
           "              The status is the file's (Running, Stopped), or Paused for a\n"
           "              running machine whose emulator is paused.\n"
           "  args NAME [--run-form]\n"
           "              Print the emulator argument string that launching the\n"
           "              virtual machine NAME would use. Nothing is started and the\n"
           "              definition file is not changed. With --run-form: the program\n"
           "              and arguments really started for the installed emulator, one\n"
           "              per line (notes on what was adapted go to standard error).\n"
           "  launch NAME [--client]\n"
           "              Start the virtual machine NAME as the Launch button does and\n"
           "              wait for its confirmation; prints the process id. A machine\n"
           "              whose \"Use Vantrel QEMU Client\" is Yes starts under the client\n"
           "              vtclient, a window that pauses, resets, powers off, changes\n"
           "              media, takes screenshots and snapshots and asks the passphrases\n"
           "              of encrypted disks. An encrypted disk starts the emulator\n"
           "              directly unless --client is given.\n"
           "  stop NAME [--yes]\n"
           "              End the running virtual machine NAME at once (a hard kill),\n"
           "              after asking unless --yes is given.\n"
           "  shutdown NAME [--wait SECONDS]\n"
           "              Press the machine's power button (ACPI) and wait up to SECONDS\n"
           "              (60) for the guest to end; exit status 1 when it still runs.\n"
           "  pause NAME, resume NAME\n"
           "              Stop and go on with the machine's processors.\n"
           "  reset NAME [--yes]\n"
           "              Reset the machine, after asking unless --yes is given.\n"
           "              shutdown, pause, resume and reset need a machine started by\n"
           "              this version (it opens a control socket for each launch).\n"
           "  check       Record machines whose process has ended as stopped; prints\n"
           "              the name of each.\n"
           "  create NAME [OPTIONS]\n"
           "              Create a virtual machine as the new VM wizard does and print\n"
           "              its definition file. Without options: the first VM store, a\n"
           "              Standard x86/x64 PC with 256 MB and a new 10000 MB qcow2 image.\n"
           "              --store NAME     the VM store named NAME\n"
           "              --platform ID    x86, ppc, arm, mips, mipsel, sparc, cf or cris\n"
           "              --os TEXT        operating system; a preset of that name sets\n"
           "                               the memory and disk size\n"
           "              --ram MB         memory (at most the host's)\n"
           "              --disk KIND      new (default), existing or none\n"
           "              --size MB        size of the new image\n"
           "              --format FORMAT  qcow, qcow2 (default), raw or vmdk\n"
           "              --image PATH     an existing image (implies --disk existing)\n"
           "              --encrypted      encrypt the new qcow2 image (asks for the\n"
           "                               passphrase; without a terminal it is read from\n"
           "                               standard input), or mark the existing one\n"
           "                               as encrypted\n"
           "              --kernel PATH, --initrd PATH\n"
           "                               kernel and initial RAM disk (not for x86)\n"
           "              --client         use the Vantrel client\n"
           "              --chipset ID     pc, isapc or q35 (x86)\n"
           "              --firmware ID    bios, uefi or uefi-secure (needs q35) (x86)\n"
           "              --tpm            a TPM 2.0 chip, from swtpm (x86)\n"
           "              --disk-bus ID    ide, scsi or virtio for hard disk 0\n"
           "              --display ID     gtk, sdl, vnc, spice or none; VNC and SPICE\n"
           "                               listen on 127.0.0.1 only\n"
           "              --audio ID       pa (PipeWire/PulseAudio), alsa, sdl or none\n"
           "              --rng, --balloon VirtIO random number generator, memory balloon\n"
           "              --iso PATH       installation media: the system on it sets the\n"
           "                               name, platform, width, memory, disk and cards;\n"
           "                               it is the CD-ROM, booted by the first launch\n"
           "              --width 32|64    processor width (64 for x86 on a 64-bit host)\n"
           "              --cpus N         processors\n"
           "              --nic MODEL, --video ID, --sound ID\n"
           "                               cards by the ids of the catalogues\n"
           "              --boot hd|cd|floppy\n"
           "                               boot drive for every launch\n"
           "              --os also takes the database's short ids (debian11, win10)\n"
           "  detect PATH  What the operating-system database makes of installation\n"
           "              media: name, short id, architecture, recommended memory and\n"
           "              storage. Exit status 1 when it is not recognised.\n"
           "  set NAME KEY=VALUE...\n"
           "              Change the virtual machine NAME as its editors would, with\n"
           "              their checks; all of the changes or none. Keys:\n";
    // Padding to 33 columns lines the help texts up: after 14 leading spaces, a KEY=VALUE of 18
    // characters leaves one space before its help. Longer text is not cut. Both parts go in
    // through one arg() call, so a percent sign in a name is not taken for a place marker.
    for (const SetKey &k : SetKeys())
        out << QStringLiteral("              %1=%2").arg(k.name, k.value).leftJustified(33)
            << k.help << "\n";
    out << "  delete NAME [--with-disk] [--yes]\n"
           "              Delete the virtual machine NAME, after asking unless --yes is\n"
           "              given; with --with-disk its main disk image as well. A running\n"
           "              machine is not deleted.\n"
           "  export NAME [--out FILE] [--type qemu|kvm] [--network NET | --bridge BR]\n"
           "              Print the libvirt domain XML of NAME (or write it to FILE);\n"
           "              what has no domain equivalent is listed on standard error.\n"
           "  send NAME --connect URI [--pool POOL] [--copy-disks]\n"
           "       [--remove-local [--with-disk] [--yes]]\n"
           "              Define NAME on the libvirt host URI; with --copy-disks its\n"
           "              disks are copied into POOL (default: \"default\"). With\n"
           "              --remove-local the local machine is then deleted as delete\n"
           "              does; a disk the domain uses where it is stays.\n"
           "  import DOMAIN --connect URI [--store NAME] [--copy-disks]\n"
           "              Write a machine from the host's DOMAIN into a VM store and\n"
           "              print its file; with --copy-disks its disks are copied.\n"
           "  --connect URI list\n"
           "              The host's domains: name, state and id, tab-separated.\n"
           "  --connect URI start|shutdown|stop|pause|resume|reset|delete DOMAIN\n"
           "              Control a domain; stop, reset and delete ask unless --yes;\n"
           "              delete --with-disk removes its disks from the host's pools.\n"
           "  --help      Show this text.\n"
           "\n"
           "Exit status: 0 on success, 1 when the arguments cannot be built or a\n"
           "launch, stop, creation or deletion is refused or fails, 2 for an unknown\n"
           "command, option, virtual machine or VM store.\n";
}

// A field of `list` on one line: backslash, tab and line breaks escaped as
// \\, \t, \n and \r and every other control character as \xHH, so every
// machine is one line of three fields and no name can steer the terminal.
QString listField(const QString &text)
{
    // The backslash is escaped as well so that the output stays unambiguous: a real tab prints as
    // \t, while a name that holds a backslash followed by the letter t prints as \\t.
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
            // This category is U+0000 to U+001F and U+007F to U+009F, so two hex digits are enough
            // for each of them. ESC, for example, is 27 and becomes \x1b.
            if (c.category() == QChar::Other_Control)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// Everything the CLI prints passes through here: names and values come from
// files anyone may have written, and a control character (ESC above all)
// would be a command to the terminal. Line breaks and tabs of our own texts
// stay; every other control character is shown as \xHH.
class TerminalText : public QIODevice
{
public:
    // Keeps a reference only, so the target stream must outlive this device. The device is opened
    // here because a QTextStream on top of it can write only to an open device; unbuffered mode
    // passes each block straight to writeData.
    explicit TerminalText(QTextStream &target)
        : m_target(target)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    // QIODevice declares this as pure virtual, so it has to exist; the device is opened for
    // writing only, and -1 reports that nothing can be read.
    qint64 readData(char *, qint64) override { return -1; }
    // Decodes a block, replaces control characters and passes the text on. It returns the size of
    // the input and not that of the escaped text, because QIODevice counts the bytes taken from
    // its caller: one ESC byte grows to the four characters \x1b but still counts as 1.
    qint64 writeData(const char *data, qint64 size) override
    {
        const QString text = m_decode(QByteArrayView(data, size));
        QString safe;
        safe.reserve(text.size());
        // A carriage return is not among the exceptions and appears as \x0d. Otherwise a name
        // could jump back to the start of its line and overwrite what was printed there.
        for (QChar c : text) {
            if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') &&
                c != QLatin1Char('\t'))
                safe += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                safe += c;
        }
        // Flushed with each block so that a prompt without a line break is visible before the
        // answer is read. The writer's own QTextStream buffers too, which is why the prompter
        // flushes its streams to get the text this far.
        m_target << safe;
        m_target.flush();
        return size;
    }

private:
    QTextStream &m_target;
    // A member, not a local, because the decoder keeps state between blocks. A character may be
    // split across two writes: if C3 ends one block and A9 starts the next, the decoder holds the
    // first byte back and then yields one é. A new decoder for each block would turn both halves
    // into replacement characters.
    QStringDecoder m_decode{QStringDecoder::Utf8};
};

// Only reads: it uses a plain CliSession and does not settle, so the status comes from the
// definition file even if the process has ended since. Words after the command are ignored.
int cmdList(const ProgramLayout &layout, const QStringList &, QTextStream &out, QTextStream &err)
{
    CliSession s(layout);
    s.reportTableErrors(err);
    for (int row = 0; row < s.catalogue.vmCount(); ++row) {
        const CatalogueModel::Node &node = s.catalogue.vm(row);
        QString status =
            IniFile::readString(node.data, QStringLiteral("General"), QStringLiteral("Status"));
        // A running machine whose emulator is paused says so, as the window does.
        if (status == QLatin1String("Running") && MachineIsRunning(s.ctx, node.data)) {
            // A control connection is tried only when the file says Running and MachineIsRunning
            // agrees, so stopped machines cost no connection attempt. If it does not open, the
            // file's status stands.
            MachineControl control(node.data, 2000);
            if (control.open() && IsPausedStatus(control.status()))
                status = QStringLiteral("Paused");
        }
        out << listField(node.text) << '\t' << listField(status) << '\t' << listField(node.data)
            << '\n';
    }
    return 0;
}

// Removes every occurrence of the flag and tells whether there was one, so a flag may stand before
// or after the name and may be repeated: {"vm1", "--yes", "--yes"} becomes {"vm1"}. Only whole
// words match. An unknown option stays in the list, where the caller's check of what remains has
// to catch it.
bool takeFlag(QStringList &args, const QString &flag)
{
    return args.removeAll(flag) > 0;
}

// The plain form prints the string from BuildArguments as it is. The run form takes the same
// string further, through ResolveEmulatorProgram and AdaptForEmulator. Status 2 means wrong words
// or an unknown name, status 1 that the command could not be built or was refused.
int cmdArgs(const ProgramLayout &layout, const QStringList &words, QTextStream &out,
            QTextStream &err)
{
    QStringList args = words;
    const bool runForm = takeFlag(args, QStringLiteral("--run-form"));
    if (args.size() != 1) {
        err << "Usage: vantrel-cli args NAME [--run-form]\n";
        return 2;
    }
    CliSession s(layout);
    s.reportTableErrors(err);
    if (!s.select(args.first(), err))
        return 2;
    QString arguments;
    QString error;
    if (!BuildArguments(s.ctx, s.vmPath, &arguments, &error, false)) {
        err << error << "\n";
        return 1;
    }
    if (!runForm) {
        out << arguments << "\n";
        return 0;
    }
    // What a launch really starts: the program, then one argument per line.
    const QString program = ResolveEmulatorProgram(s.ctx, s.vmPath);
    const AdaptedCommand adapted = AdaptForEmulator(s.ctx, s.vmPath, program, arguments);
    // An empty refusal means that the command can run. It is tested before anything is printed, so
    // the normal output holds either the whole command or nothing.
    if (!adapted.refusal.isEmpty()) {
        err << adapted.refusal << "\n";
        return 1;
    }
    out << program << "\n";
    for (const QString &a : adapted.argv)
        out << a << "\n";
    // Notes go to the error stream so that a script reading the normal output gets just the
    // program and its arguments.
    for (const QString &note : adapted.notes)
        err << note << "\n";
    return 0;
}

// Questions on the terminal; messages on the error stream. A fixed answer
// stands in for the user where the command asks nothing.
class TerminalPrompter : public MessageOnlyPrompter
{
public:
    // Both streams are kept by reference and must outlive the prompter.
    TerminalPrompter(QTextStream &out, QTextStream &err)
        : m_out(out)
        , m_err(err)
    {}

    // Empty means that the user is asked. Once set, it answers every Yes/No question that has no
    // entry in answers, whatever the question is about.
    std::optional<MsgAnswer> fixedAnswer;
    // Answers to particular questions; they win over fixedAnswer.
    QHash<QString, MsgAnswer> answers;

    // A text with only an OK button is printed and needs no reply. For a question the order is: an
    // entry in answers, then fixedAnswer, then the terminal. The entries are found by the exact
    // first line of the question, so a changed wording elsewhere makes the lookup miss and the
    // next step decide.
    MsgAnswer message(MsgType, const QString &text, MsgButtons buttons) override
    {
        if (buttons == MsgButtons::Ok) {
            m_err << text << "\n";
            m_err.flush();
            return MsgAnswer::Ok;
        }
        // A question may name its file on the lines below the question itself.
        const QString question = text.section(QLatin1Char('\n'), 0, 0);
        if (answers.contains(question))
            return answers.value(question);
        if (fixedAnswer)
            return *fixedAnswer;
        m_out << text << " [y/N] ";
        m_out.flush();
        // One stream for every question: a stream of its own would read
        // ahead and take the answers to later questions with it.
        static QTextStream in(stdin);
        // Only y or yes, in either case and with spaces around it, counts as consent. At the end
        // of input readLine gives a null string, which also ends up as No, so a command run
        // without anyone to answer declines.
        const QString reply = in.readLine().trimmed().toLower();
        return reply == QLatin1String("y") || reply == QLatin1String("yes") ? MsgAnswer::Yes
                                                                            : MsgAnswer::No;
    }

    // On a terminal the text is not echoed; otherwise one line of standard
    // input is the answer.
    bool passwordBox(const QString &, const QString &prompt, QString *value) override
    {
        // Only a terminal has an echo to switch off and needs a prompt. The prompt goes to the
        // error stream, which keeps the normal output free for the command's result.
        const bool tty = ::isatty(STDIN_FILENO);
        termios saved{};
        if (tty) {
            m_err << prompt << " ";
            m_err.flush();
            ::tcgetattr(STDIN_FILENO, &saved);
            // Changes are made to a copy so that saved still holds the settings found at the
            // start, to be put back after the line is read. Only the echo is cleared; the terminal
            // goes on handling backspace and delivers the line at Enter.
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
        QByteArray line;
        char c = 0;
        // Tells an empty line from no input at all: a lone line break gives true with an empty
        // value, while an end of input before the first byte gives false. Callers that need some
        // text have to check both, as cmdSet does.
        bool got = false;
        // Reads one byte at a time, directly from the descriptor, so nothing after the line break
        // is consumed. A buffered read could swallow lines meant for later questions.
        while (::read(STDIN_FILENO, &c, 1) == 1) {
            got = true;
            if (c == '\n')
                break;
            line += c;
        }
        if (tty) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
            // The user's Enter was not echoed either, so the line break is written here; later
            // output would otherwise continue on the prompt's line.
            m_err << "\n";
            m_err.flush();
        }
        // Input with CRLF line ends leaves a carriage return before the break, which is not part
        // of the answer.
        if (line.endsWith('\r'))
            line.chop(1);
        *value = QString::fromLocal8Bit(line);
        // The buffer is blanked only after the conversion above has read it; the caller's copy in
        // *value is what remains.
        line.fill(' ');
        return got;
    }

private:
    QTextStream &m_out;
    QTextStream &m_err;
};

// A session that also launches, tracks and stops machines, as the window does.
struct TrackingSession : CliSession
{
    // Declared before tracker, and so destroyed after it, because the tracker is given a pointer
    // to it. The ctx and catalogue that the tracker also works with are in the base class and live
    // longer still.
    KvmServiceControl services;
    std::unique_ptr<MachineTracker> tracker;

    // The prompter is not owned and must outlive the session, so the commands declare it first. It
    // is put into ctx before the tracker is made, so that the tracker never starts with a context
    // that lacks it.
    TrackingSession(const ProgramLayout &layout, Prompter *prompter)
        : CliSession(layout)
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
        // Filled by the slot below. Tracker and caller are on the same thread, so the slot runs
        // inside CheckRunningMachines and the list is complete when the loop ends.
        QStringList stopped;
        QObject::connect(tracker.get(), &MachineTracker::machineStopped, tracker.get(),
                         [&stopped](const QString &vm) { stopped << VMNameOfPath(vm); });
        // All the work happens in the condition: the call is repeated until it returns false, and
        // the body has nothing to do.
        while (tracker->CheckRunningMachines()) {
        }
        // The slot refers to the local list, so it must be gone before this function returns, or a
        // later machineStopped would write to a dead object. The null receiver removes every
        // connection to this signal, so a connection made elsewhere would not survive a call of
        // settle().
        QObject::disconnect(tracker.get(), &MachineTracker::machineStopped, nullptr, nullptr);
        // The definition files may have changed in the loop. Rows found earlier may no longer fit
        // after the rebuild, while a path in vmPath stays usable.
        BuildCatalogue(ctx, catalogue);
        return stopped;
    }

    // Names damaged tables, records ended machines, then selects name; false
    // (exit status 2) when no machine has that name.
    bool settleAndSelect(const QString &name, QTextStream &err)
    {
        // The names that settle() returns are dropped here; `check` is the command that prints
        // them.
        reportTableErrors(err);
        settle();
        return select(name, err);
    }
};

// Turns a launch that is confirmed later, by a signal, into a plain exit status: it connects the
// signals, starts the machine and waits in a local event loop. rc starts at 1, so only a
// confirmation or a newly recorded process id gives 0; a refusal that emits nothing also ends with
// 1.
int cmdLaunch(const ProgramLayout &layout, const QStringList &arguments, QTextStream &out,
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
    TrackingSession s(layout, &prompter);
    if (!s.settleAndSelect(args.first(), err))
        return 2;
    MachineTracker &t = *s.tracker;

    int rc = 1;
    qint64 pid = 0;
    QEventLoop loop;
    // Connected before LaunchVM so that a signal emitted during that call is not missed. The loop
    // is the receiver and is destroyed before the session, which removes these connections while
    // the locals they refer to still exist.
    QObject::connect(&t, &MachineTracker::launchConfirmed, &loop, [&](const QString &, qint64 p) {
        pid = p;
        rc = 0;
        loop.quit();
    });
    QObject::connect(&t, &MachineTracker::launchFailed, &loop, [&] { loop.quit(); });
    QObject::connect(&t, &MachineTracker::launchHint, &loop,
                     [&](const QString &, const QString &text) { err << text << "\n"; });
    // Remembered to tell a new process id from one that was already in the file, for the case
    // where no signal is awaited.
    const QString before =
        ReadVMKey(s.vmPath, QStringLiteral("General"), QStringLiteral("StatusID"));
    t.LaunchVM(s.vmPath);
    // The loop may be entered only while a launch is pending. A quit() that comes before exec()
    // has no effect, so with the result already in, the loop would wait for a signal that never
    // arrives.
    if (t.hasPendingLaunch()) {
        loop.exec();
    } else {
        // A debug launch is recorded at once.
        const QString id =
            ReadVMKey(s.vmPath, QStringLiteral("General"), QStringLiteral("StatusID"));
        // Only a changed id counts as a start. If the file held 4120 before and holds 5310 now,
        // 5310 is printed with status 0; an empty or unchanged id leaves status 1.
        if (!id.isEmpty() && id != before) {
            pid = id.toLongLong();
            rc = 0;
        }
    }
    t.sysTimer()->stop();
    // Only a successful start prints a process id, so a script may take any output of this command
    // as the id.
    if (rc == 0)
        out << pid << "\n";
    return rc;
}

// Asks, ends the process and waits until it is gone, so that the stop is on record when the
// command returns. Any result other than Terminated gives status 1 at once, without waiting.
int cmdStop(const ProgramLayout &layout, const QStringList &arguments, QTextStream &out,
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
    TrackingSession s(layout, &prompter);
    if (!s.settleAndSelect(args.first(), err))
        return 2;
    MachineTracker &t = *s.tracker;
    // Read before StopVM so that nothing the stop does to the definition file can take away the id
    // that the wait below needs.
    const qint64 pid =
        ReadVMKey(s.vmPath, QStringLiteral("General"), QStringLiteral("StatusID")).toLongLong();
    const MachineTracker::StopResult r = t.StopVM(s.vmPath);
    // The wait below runs an event loop, in which this timer would go on firing; settle() at the
    // end does the recording instead.
    t.sysTimer()->stop();
    if (r != MachineTracker::StopResult::Terminated)
        return 1;
    // Give it the time to end, forced after three seconds, then record the stop.
    QDeadlineTimer deadline(5000);
    QEventLoop loop;
    QTimer poll;
    // Checks every 50 ms and leaves the loop when the process is gone or 5 seconds are over, which
    // is about 100 checks at most. An event loop is used rather than a sleep so that other timers
    // and signals in the program are still served meanwhile.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!IsProcessAlive(pid) || deadline.hasExpired())
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    s.settle();
    return 0;
}

// shutdown, pause, resume and reset: orders through the machine's control socket.
int runControl(ControlAction action, const QString &usage, const ProgramLayout &layout,
               const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // The four commands share one parser: it takes out --yes and --wait with its number, after
    // which exactly one word, the name, must be left.
    QStringList args = arguments;
    const bool yes = takeFlag(args, QStringLiteral("--yes"));
    int waitSeconds = 60;
    const int waitAt = args.indexOf(QStringLiteral("--wait"));
    if (waitAt >= 0) {
        bool ok = false;
        // value() returns an empty string when --wait is the last word, and that fails the
        // conversion like any other text that is not a number. For {"vm1", "--wait", "90"} waitAt
        // is 1, so the number is read at index 2 and two words are removed from index 1, leaving
        // just the name.
        waitSeconds = args.value(waitAt + 1).toInt(&ok);
        if (!ok || waitSeconds < 1) {
            err << "Usage: " << usage << "\n";
            return 2;
        }
        args.remove(waitAt, 2);
    }
    // --wait has been read for every action, but only a shutdown has something to wait for; with
    // pause, resume or reset it is a usage error and not silently ignored.
    if (args.size() != 1 || (waitAt >= 0 && action != ControlAction::ShutDown)) {
        err << "Usage: " << usage << "\n";
        return 2;
    }
    TerminalPrompter prompter(out, err);
    if (yes)
        prompter.fixedAnswer = MsgAnswer::Yes;
    TrackingSession s(layout, &prompter);
    if (!s.settleAndSelect(args.first(), err))
        return 2;
    // The wait is given in milliseconds: the default of 60 seconds becomes 60000. It is passed
    // with every action, though only shutdown lets the user choose it.
    const ControlOutcome r = RunControlAction(s.ctx, s.vmPath, action, waitSeconds * 1000, true);
    if (r != ControlOutcome::Done)
        return 1;
    // After a completed shutdown the process has ended, so the definition file still has to be
    // marked as stopped. The other actions leave the process running and the record as it is.
    if (action == ControlAction::ShutDown)
        s.settle();
    return 0;
}

// This and the three commands after it only supply the action and the usage line; checks,
// questions and exit status are in runControl.
int cmdShutdown(const ProgramLayout &folder, const QStringList &args, QTextStream &out,
                QTextStream &err)
{
    return runControl(ControlAction::ShutDown,
                      QStringLiteral("vantrel-cli shutdown NAME [--wait SECONDS]"), folder, args,
                      out, err);
}

int cmdPause(const ProgramLayout &folder, const QStringList &args, QTextStream &out,
             QTextStream &err)
{
    return runControl(ControlAction::Pause, QStringLiteral("vantrel-cli pause NAME"), folder, args,
                      out, err);
}

int cmdResume(const ProgramLayout &folder, const QStringList &args, QTextStream &out,
              QTextStream &err)
{
    return runControl(ControlAction::Resume, QStringLiteral("vantrel-cli resume NAME"), folder,
                      args, out, err);
}

int cmdReset(const ProgramLayout &folder, const QStringList &args, QTextStream &out,
             QTextStream &err)
{
    return runControl(ControlAction::Reset, QStringLiteral("vantrel-cli reset NAME [--yes]"),
                      folder, args, out, err);
}

// settle() does the whole job here, and the names it returns are the output. Status 0 is also
// given when no machine had ended, so a script has to look at the output to learn whether
// something changed.
int cmdCheck(const ProgramLayout &layout, const QStringList &args, QTextStream &out,
             QTextStream &err)
{
    if (!args.isEmpty()) {
        err << "Usage: vantrel-cli check\n";
        return 2;
    }
    TerminalPrompter prompter(out, err);
    TrackingSession s(layout, &prompter);
    s.reportTableErrors(err);
    for (const QString &name : s.settle())
        out << name << "\n";
    return 0;
}

// This text, the one in printHelp and the lists in parseCreateOptions are independent of each
// other, so a new option has to be entered in all three. An option with a fixed set of values goes
// into HardwareOptions instead of those lists.
const char kCreateUsage[] =
    "Usage: vantrel-cli create NAME [--store NAME] [--platform ID] [--os TEXT] [--ram MB]\n"
    "       [--disk new|existing|none] [--size MB] [--format qcow|qcow2|raw|vmdk]\n"
    "       [--image PATH] [--encrypted] [--kernel PATH] [--initrd PATH] [--client]\n"
    "       [--chipset pc|isapc|q35] [--firmware bios|uefi|uefi-secure] [--tpm]\n"
    "       [--disk-bus ide|scsi|virtio] [--display gtk|sdl|vnc|spice|none]\n"
    "       [--audio pa|alsa|sdl|none] [--rng] [--balloon]\n"
    "       [--iso PATH] [--width 32|64] [--cpus N] [--nic MODEL] [--video ID]\n"
    "       [--sound ID] [--boot hd|cd|floppy]\n";

// Today's hardware on the command line: option, its values and what each
// one writes (the same rows the editors write).
struct HardwareOption
{
    const char *option;
    // The order of the words matters. For firmware, disk bus and display the position picks the
    // entry of the matching Choices() list, and for audio it is passed to AudioWordWrites, so
    // words and choices must run in parallel. A word added in only one place would write the row
    // of another.
    QStringList values;
};
// Built at the first call and kept, so references to it stay valid. parseCreateOptions uses it to
// know which further options take a value, hardwareFromOptions to check those values.
const QList<HardwareOption> &HardwareOptions()
{
    static const QList<HardwareOption> options = {
        {"--chipset", {"pc", "isapc", "q35"}},
        {"--firmware", FirmwareWords()},
        {"--disk-bus", DiskBusWords()},
        {"--display", DisplayWords()},
        {"--audio", AudioWords()},
    };
    return options;
}

// The writes of the hardware options; false with the message for a value
// that is not one of the option's.
bool hardwareFromOptions(const QHash<QString, QString> &v, const QStringList &flags,
                         NewVMChoices *c, QTextStream &err)
{
    // Works in two passes: first each given word is checked and its position stored, then the rows
    // are appended in a fixed order, whatever the order on the command line. It reads c->platform
    // and c->disk, so both must be settled before. After a failure c->hardware may be partly
    // filled, and the caller has to discard the choices.
    QHash<QString, int> chosen;
    for (const HardwareOption &o : HardwareOptions()) {
        const QString name = QLatin1String(o.option);
        if (!v.contains(name))
            continue;
        const int i = o.values.indexOf(v.value(name));
        if (i < 0) {
            err << "Unknown value " << v.value(name) << " for " << name << " ("
                << o.values.join(QStringLiteral(", ")) << ")\n";
            return false;
        }
        chosen.insert(name, i);
    }
    const QString H = QStringLiteral("Hardware");
    QList<IniWrite> &w = c->hardware;
    const bool x86 = c->platform.arc == QLatin1String("x86");
    // --tpm has no value and so is found in flags, while the other two are in chosen; looking in
    // both places lets one loop cover all three.
    for (const char *o : {"--chipset", "--firmware", "--tpm"})
        if (!x86 && (chosen.contains(QLatin1String(o)) || flags.contains(QLatin1String(o)))) {
            err << o << " is for the x86 platform\n";
            return false;
        }
    if (chosen.contains("--chipset")) {
        // ids and texts of the platform's machines are parallel lists: MID receives the id typed
        // by the user, and MachineType the text at the same position.
        const int i = c->platform.catalogue.machines.ids.indexOf(v.value("--chipset"));
        w.append({H, QStringLiteral("MachineType"), c->platform.catalogue.machines.texts.value(i)});
        w.append({H, QStringLiteral("MID"), v.value("--chipset")});
    }
    if (chosen.contains("--firmware")) {
        // The chipset has to be named explicitly. Without --chipset the value is empty, which
        // differs from q35, so the option is refused whatever chipset the platform would use by
        // default.
        if (v.value("--firmware") == QLatin1String("uefi-secure") &&
            v.value("--chipset") != QLatin1String("q35")) {
            err << "--firmware uefi-secure needs --chipset q35\n";
            return false;
        }
        w.append({H, QStringLiteral("Firmware"), FirmwareChoices().at(chosen.value("--firmware"))});
    }
    if (flags.contains("--tpm"))
        w.append({H, QStringLiteral("TPM"), QStringLiteral("Yes")});
    if (chosen.contains("--disk-bus")) {
        // Only the choice None is refused. cmdCreate may still change New to Existing after this
        // test, but not to None, so the result of the test keeps holding.
        if (c->disk == DiskChoice::None) {
            err << "--disk-bus is for a machine with a disk\n";
            return false;
        }
        // One bus choice can need several rows, so the rows come as a list and are all appended.
        for (const IniWrite &e :
             DiskBusWrites(QLatin1Char('A'), DiskBusChoices().at(chosen.value("--disk-bus"))))
            w.append({e.section, e.key, e.value});
    }
    if (chosen.contains("--display"))
        w.append({H, QStringLiteral("Display"), DisplayChoices().at(chosen.value("--display"))});
    if (chosen.contains("--audio"))
        for (const IniWrite &e : AudioWordWrites(chosen.value("--audio")))
            w.append({e.section, e.key, e.value});
    // Only given flags produce a row; for an absent one nothing is written, not even a No.
    for (const char *o : {"--rng", "--balloon"})
        if (flags.contains(QLatin1String(o)))
            w.append({H,
                      QLatin1String(o) == QLatin1String("--rng") ? QStringLiteral("RNG")
                                                                 : QStringLiteral("Balloon"),
                      QStringLiteral("Yes")});
    return true;
}

// The options of "create" with their values; false on a word it does not know.
bool parseCreateOptions(const QStringList &args, QString *name, QHash<QString, QString> *values,
                        QStringList *flags)
{
    // Sorts the words into the name, options with a value and bare flags. {"vm1", "--ram", "512",
    // "--tpm"} gives the name vm1, the value 512 for --ram and the flag --tpm. The values are only
    // collected here; choicesFromOptions judges them.
    static const QStringList withValue = {
        "--store",  "--platform", "--os",     "--ram",    "--disk", "--size",
        "--format", "--image",    "--kernel", "--initrd", "--iso",  "--width",
        "--cpus",   "--nic",      "--video",  "--sound",  "--boot"};
    static const QStringList bare = {"--encrypted", "--client"};
    static const QStringList hardwareBare = {"--tpm", "--rng", "--balloon"};
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hardware =
            std::any_of(HardwareOptions().cbegin(), HardwareOptions().cend(),
                        [&a](const HardwareOption &o) { return a == QLatin1String(o.option); });
        // The option takes the next word whatever it looks like, and ++i keeps the loop from
        // reading that word again. A second --ram, or one without a word after it, fails this
        // test, matches none of the other branches because it begins with two dashes, and ends in
        // false. Bare flags, in contrast, may be repeated.
        if ((withValue.contains(a) || hardware) && i + 1 < args.size() && !values->contains(a))
            values->insert(a, args.at(++i));
        else if (bare.contains(a) || hardwareBare.contains(a))
            *flags << a;
        else if (!a.startsWith(QLatin1String("--")) && name->isNull())
            *name = a;
        else
            return false;
    }
    // A null name means that no word was taken as one; without it there is nothing to create.
    return !name->isNull();
}

// What the wizard would hold after the same choices; false (exit status 2)
// with a message on err for a value no choice of the wizard gives.
bool choicesFromOptions(const AppContext &ctx, const QHash<QString, QString> &v,
                        const QStringList &flags, NewVMChoices *c, QTextStream &err)
{
    // The order of the steps below matters: the medium and system suggest a platform, the platform
    // decides widths, kernel options and card lists, and the disk choice decides which disk
    // options are allowed. Without --store the first store is taken, or -1 if there are none.
    c->storeIndex = ctx.storeNames.isEmpty() ? -1 : 0;
    if (v.contains("--store")) {
        c->storeIndex = ctx.storeNames.indexOf(v.value("--store"));
        if (c->storeIndex < 0) {
            err << "No VM Store named " << v.value("--store") << "\n";
            return false;
        }
    }
    const int hostMb = PhysicalMemoryMb();
    // Installation media and a system the database knows, as the wizard
    // takes them: the system's name, platform, width, memory and cards.
    InstallDefaults install;
    if (v.contains("--iso")) {
        const QString iso = v.value("--iso");
        if (!QFileInfo(iso).isFile()) {
            err << "No image file at " << iso << "\n";
            return false;
        }
        // A medium that is not recognised does not stop the creation: the reason is printed and
        // the image still becomes the CD-ROM, while the other choices come from the options or
        // their defaults.
        const MediaInfo media = DetectMedia(OsInfoModulePath(ctx), iso);
        if (!media.recognised())
            err << media.error << "\n";
        install = DefaultsForMedia(media, hostMb);
        // The path is made absolute first because the user typed it relative to the directory the
        // command was started in.
        c->cdrom = StoredMediaImage(ctx.programFolder, QFileInfo(iso).absoluteFilePath());
    }
    c->operatingSystem = v.value("--os", install.osText);
    if (v.contains("--os") && !FindOsPreset(ctx, c->operatingSystem, nullptr)) {
        // The database is asked only when no preset has the given name, so a preset wins over a
        // database entry of the same name. A text that neither knows is kept as it was typed.
        const OsInfo os = LookupOs(OsInfoModulePath(ctx), c->operatingSystem);
        if (os.known) {
            InstallDefaults fromOs = DefaultsForOs(os, hostMb);
            // The medium's platform and width stay; the system's cards and memory win.
            if (install.valid) {
                // A system chosen with --os brings its own defaults, but what the medium can run
                // on is a fact about the medium: a 32-bit image with --os debian11 stays 32-bit
                // and takes the memory suggested for debian11.
                fromOs.platformIndex = install.platformIndex;
                fromOs.width = install.width;
            }
            install = fromOs;
            c->operatingSystem = os.name;
            if (!os.basedOn.isEmpty())
                err << os.name << " is not in the operating-system database yet: the values of "
                    << os.basedOn << " are used\n";
        }
    }

    // The order of precedence is --platform, then the platform of the medium or known system, then
    // x86. install.platformIndex counts in the same WizardArchitectures() list that is searched
    // below.
    QString arc = v.value("--platform", QStringLiteral("x86"));
    if (!v.contains("--platform") && install.valid)
        arc = WizardArchitectures().ids.value(install.platformIndex);
    const int platform = WizardArchitectures().ids.indexOf(arc);
    if (platform < 0) {
        err << "Unknown platform " << arc << " (x86, ppc, arm, mips, mipsel, sparc, cf or cris)\n";
        return false;
    }
    // The suggested width belongs to the suggested platform, so it is dropped as soon as
    // --platform is given, even if that names the same platform; the platform's default is used
    // then.
    int width = install.valid && !v.contains("--platform") ? install.width : DefaultWidth(arc);
    if (v.contains("--width")) {
        const QString w = v.value("--width");
        // Any other word becomes 0, which the next test refuses. 64 also needs a platform with two
        // widths; with only one, just 32 is accepted.
        width = w == QLatin1String("32") ? 32 : w == QLatin1String("64") ? 64 : 0;
        if (width == 0 || (width == 64 && WidthsFor(arc).size() < 2)) {
            err << "--width is " << (WidthsFor(arc).size() > 1 ? "32 or 64" : "32")
                << " for platform " << arc << "\n";
            return false;
        }
    }
    // The suggested defaults are applied only on the platform they were made for; on another one,
    // just the platform itself is set up. The width goes into install first so that --width wins
    // over the medium. RefreshPlatform takes the position of the width, 0 for 32 and 1 for 64.
    if (install.valid && install.platformIndex == platform) {
        install.width = width;
        ApplyInstallDefaults(install, c);
    } else {
        c->platform = RefreshPlatform(platform, width == 64 ? 1 : 0);
    }

    // Page 2 as Next on page 1 leaves it, then what was asked for.
    const Page2Values page2 =
        PreparePage2(ctx, c->operatingSystem, hostMb, install.valid ? &install : nullptr);
    // Starting values from the preset or the suggested defaults; the loop below replaces only
    // those that were given as options.
    int ram = page2.ram;
    c->sizeMb = page2.sizeMb;
    for (const char *option : {"--ram", "--size"}) {
        if (!v.contains(option))
            continue;
        bool ok = false;
        const int n = v.value(option).toInt(&ok);
        if (!ok) {
            err << NotValidIntegerMessage(v.value(option)) << "\n";
            return false;
        }
        // Memory is limited by what the host has, so it goes through ClampRam, which can change
        // the number without a message. The image size is taken as typed.
        if (QLatin1String(option) == QLatin1String("--ram"))
            ram = ClampRam(n, hostMb);
        else
            c->sizeMb = n;
    }
    c->ram = QString::number(ram);

    // Naming an image already says that an existing one is meant, so --disk may be left out then.
    const QString disk = v.value("--disk", v.contains("--image") ? QStringLiteral("existing")
                                                                 : QStringLiteral("new"));
    const QStringList disks = {"new", "existing", "none"};
    // Options that do not fit the kind of disk are refused and not ignored: `--disk none --size
    // 5000` fails, and so does --image together with --size, because --image makes the disk
    // existing and --size needs a new one.
    if (!disks.contains(disk) || (v.contains("--image") && disk != QLatin1String("existing")) ||
        ((v.contains("--size") || v.contains("--format")) && disk != QLatin1String("new"))) {
        err << "--disk is new (with --size, --format), existing (with --image) or none\n";
        return false;
    }
    // The cast relies on DiskChoice listing its values in the same order as disks: new is 0,
    // existing 1 and none 2. Changing either order changes what the words mean.
    c->disk = DiskChoice(disks.indexOf(disk));
    c->formatIndex = DiskFormatIndex(v.value("--format", QStringLiteral("qcow2")));
    if (c->formatIndex < 0) {
        err << "Unknown format " << v.value("--format") << " (qcow, qcow2, raw or vmdk)\n";
        return false;
    }
    if (v.contains("--image")) {
        const QString image = v.value("--image");
        if (!QFileInfo(image).isFile()) {
            err << "No disk image at " << image << "\n";
            return false;
        }
        // As the wizard's ".." button stores it.
        c->existingImage = StoredImageChoice(ctx, c->storeIndex, image);
    }
    const bool encrypted = flags.contains("--encrypted");
    // Format 1 is qcow2, the only format of a new image that can be encrypted here. The test
    // applies to new images alone, as the format of an existing one is not chosen by an option.
    if (encrypted &&
        (c->disk == DiskChoice::None || (c->disk == DiskChoice::New && c->formatIndex != 1))) {
        err << "--encrypted is for a new qcow2 image or an existing image\n";
        return false;
    }
    // Two separate fields because the flag has two meanings: encrypt a new image while it is
    // created, or only note that an existing one is encrypted already.
    c->encrypt = encrypted && c->disk == DiskChoice::New;
    c->existingEncrypted = encrypted && c->disk == DiskChoice::Existing;

    c->kernelGroupShown = c->platform.arc != QLatin1String("x86");
    if (!c->kernelGroupShown && (v.contains("--kernel") || v.contains("--initrd"))) {
        err << "--kernel and --initrd are for platforms other than x86\n";
        return false;
    }
    // Absolute, because the machine may later be launched from a different working directory than
    // the one this command runs in.
    if (v.contains("--kernel"))
        c->kernel = QFileInfo(v.value("--kernel")).absoluteFilePath();
    if (v.contains("--initrd"))
        c->initrd = QFileInfo(v.value("--initrd")).absoluteFilePath();
    c->client = flags.contains("--client");

    if (v.contains("--cpus")) {
        int n = 0;
        if (!StrToInt(v.value("--cpus"), &n) || n < 1 || n > 255) {
            err << "--cpus is a number from 1 to 255\n";
            return false;
        }
        c->cpus = n;
    }
    // Cards by the ids of the machine's catalogues.
    PairedList nics, videos, sounds;
    // The lists depend on the platform, and the network cards on the machine type as well, so they
    // can be loaded only after c->platform has been set.
    LoadNicCatalogue(c->platform.arc, c->platform.machineId(), &nics);
    LoadVideoCatalogue(c->platform.arc, &videos);
    LoadSoundCatalogue(c->platform.arc, &sounds);
    // One row for each card option, so that a single loop handles all three. The rows refer to the
    // local lists and point into *c, so the table is usable only within this function.
    const struct
    {
        const char *option;
        const PairedList &list;
        const char *kind;
        QString *id;
    } cards[] = {{"--nic", nics, "network card", &c->nicId},
                 {"--video", videos, "video card", &c->videoId},
                 {"--sound", sounds, "sound card", &c->soundId}};
    // An option that was not given is skipped, which leaves the id as it was, including one
    // suggested for the installation medium.
    for (const auto &card : cards) {
        if (!v.contains(card.option))
            continue;
        QString problem;
        const int i =
            FindCatalogueEntry(card.list, v.value(card.option), QLatin1String(card.kind), &problem);
        // The comma operator prints the problem first and then makes false the returned value.
        if (i < 0)
            return err << problem << "\n", false;
        *card.id = card.list.ids.at(i);
    }
    if (v.contains("--boot")) {
        const int b = BootWordIndex(v.value("--boot"));
        // Index 3 is treated like an unknown word, so a result from BootWordIndex that is not
        // negative can still be refused here.
        if (b < 0 || b == 3) {
            err << "--boot is hd, cd or floppy\n";
            return false;
        }
        c->bootDrive = b;
    }
    // Runs last because it needs the final platform and disk choice; its result is the result of
    // the whole function.
    return hardwareFromOptions(v, flags, c, err);
}

// Goes from words to choices to file: parseCreateOptions splits the words, choicesFromOptions
// checks them, and CreateNewVM writes the machine. Wrong words or values give status 2 before
// anything is created; a refusal after that point gives 1.
int cmdCreate(const ProgramLayout &layout, const QStringList &args, QTextStream &out,
              QTextStream &err)
{
    NewVMChoices c;
    QHash<QString, QString> values;
    QStringList flags;
    if (!parseCreateOptions(args, &c.name, &values, &flags)) {
        err << kCreateUsage;
        return 2;
    }
    TerminalPrompter prompter(out, err);
    CliSession s(layout);
    // Has to be set before SettleLeftImage and CreateNewVM, which put their questions and messages
    // to the prompter in ctx.
    s.ctx.prompter = &prompter;
    s.reportTableErrors(err);
    if (!choicesFromOptions(s.ctx, values, flags, &c, err))
        return 2;
    // As the wizard does: an image of that name already there is offered
    // for use or deletion.
    if (c.disk == DiskChoice::New) {
        QString useAs;
        const LeftImage left = SettleLeftImage(s.ctx, c.storeIndex, c.name, c.formatIndex, &useAs);
        // Refused ends the command. Use turns the new disk into an existing one at the path in
        // useAs, so no image is created over it. With any other result the choices stay as they
        // are.
        if (left == LeftImage::Refused)
            return 1;
        if (left == LeftImage::Use) {
            c.disk = DiskChoice::Existing;
            c.existingImage = useAs;
        }
    }
    // Refused with the wizard's texts (on standard error).
    const QString path = CreateNewVM(s.ctx, c);
    // An empty path is the sign of a refusal, whose text has already been shown through the
    // prompter.
    if (path.isEmpty())
        return 1;
    out << path << "\n";
    return 0;
}

// The deletion's questions as --yes and --with-disk answer them: the first
// is asked unless --yes, the disk goes only with --with-disk.
void answerDeletion(TerminalPrompter &prompter, bool yes, bool withDisk)
{
    // The keys must equal the first line of the questions letter by letter, including the space
    // before the question mark. Without --yes there is no entry for the first question, so it is
    // asked on the terminal. The disk question has an entry either way, so the user is not asked
    // about it.
    if (yes)
        prompter.answers.insert(
            QStringLiteral("Are you Sure you wish to delete this virtual machine ?"),
            MsgAnswer::Yes);
    prompter.answers.insert(
        QStringLiteral("Do you wish to delete the main virtual disk image also ?"),
        withDisk ? MsgAnswer::Yes : MsgAnswer::No);
}

int cmdDelete(const ProgramLayout &layout, const QStringList &arguments, QTextStream &out,
              QTextStream &err)
{
    QStringList args = arguments;
    const bool withDisk = takeFlag(args, QStringLiteral("--with-disk"));
    const bool yes = takeFlag(args, QStringLiteral("--yes"));
    // A word with two dashes that is still here is an option this command does not know, so it
    // must not be looked up as a machine name.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        err << "Usage: vantrel-cli delete NAME [--with-disk] [--yes]\n";
        return 2;
    }
    TerminalPrompter prompter(out, err);
    answerDeletion(prompter, yes, withDisk);
    CliSession s(layout);
    s.ctx.prompter = &prompter;
    s.reportTableErrors(err);
    if (!s.select(args.first(), err))
        return 2;
    // Only Deleted gives status 0. FileKept gets its message here, with the path that could not be
    // removed.
    const DeleteOutcome r = DeleteVM(s.ctx, s.vmPath);
    if (r == DeleteOutcome::FileKept)
        err << "Could not delete " << s.vmPath << "\n";
    return r == DeleteOutcome::Deleted ? 0 : 1;
}

// Only the name is read here, and it must come first; the words after it go to CliExportDomain
// unchecked, and its result is the exit status.
int cmdExport(const ProgramLayout &layout, const QStringList &args, QTextStream &out,
              QTextStream &err)
{
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        err << "Usage: vantrel-cli export NAME [--out FILE] [--type qemu|kvm] "
               "[--network NET | --bridge BRIDGE]\n";
        return 2;
    }
    CliSession s(layout);
    s.reportTableErrors(err);
    if (!s.select(args.first(), err))
        return 2;
    return CliExportDomain(s.ctx, s.vmPath, args.mid(1), out, err);
}

int cmdSend(const ProgramLayout &layout, const QStringList &args, QTextStream &out,
            QTextStream &err)
{
    QStringList rest = args;
    const bool yes = takeFlag(rest, QStringLiteral("--yes"));
    const bool withDisk = takeFlag(rest, QStringLiteral("--with-disk"));
    // --yes and --with-disk only answer the questions of the local deletion, so without
    // --remove-local they are refused. That word itself stays in the list, because CliSendMachine
    // has to see it.
    if (rest.isEmpty() || rest.first().startsWith(QLatin1String("--")) ||
        ((yes || withDisk) && !rest.contains(QStringLiteral("--remove-local")))) {
        err << kSendUsage;
        return 2;
    }
    TerminalPrompter prompter(out, err);
    // --remove-local answers the local Delete's questions as delete does.
    answerDeletion(prompter, yes, withDisk);
    CliSession s(layout);
    s.reportTableErrors(err);
    if (!s.select(rest.first(), err))
        return 2;
    return CliSendMachine(s.ctx, s.vmPath, rest.mid(1), prompter, out, err);
}

// Nothing is selected, because the domain named is one on the libvirt host and not a machine of
// the catalogue. All the words go on unchecked to CliImportDomain.
int cmdImport(const ProgramLayout &layout, const QStringList &args, QTextStream &out,
              QTextStream &err)
{
    CliSession s(layout);
    s.reportTableErrors(err);
    return CliImportDomain(s.ctx, args, out, err);
}

// Makes no session: only the folder layout is needed to find the database module, so settings,
// tables and stores are not read. The description is printed even for a medium that is not
// recognised, followed by the reason and status 1.
int cmdDetect(const ProgramLayout &layout, const QStringList &args, QTextStream &out,
              QTextStream &err)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        err << "Usage: vantrel-cli detect PATH\n";
        return 2;
    }
    AppContext ctx;
    UseProgramLayout(ctx, layout);
    const MediaInfo media = DetectMedia(OsInfoModulePath(ctx), args.first());
    for (const QString &line : DescribeMedia(media))
        out << line << "\n";
    if (!media.recognised()) {
        err << media.error << "\n";
        return 1;
    }
    return 0;
}

// Planning, password and writing are separate steps in this order, so an unknown key or a bad
// value is found before anything has been stored. The machine records are settled first, as for
// the commands that act on running machines.
int cmdSet(const ProgramLayout &layout, const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.size() < 2 || args.first().startsWith(QLatin1String("--"))) {
        err << "Usage: vantrel-cli set NAME KEY=VALUE...\n";
        return 2;
    }
    TerminalPrompter prompter(out, err);
    TrackingSession s(layout, &prompter);
    if (!s.settleAndSelect(args.first(), err))
        return 2;
    VMKeyWrites writes;
    QString error;
    if (!PlanSetKeys(s.ctx, s.vmPath, args.mid(1), &writes, &error)) {
        err << error << "\n";
        // The exit status depends on how the message begins, so the words "Unknown key" in
        // PlanSetKeys are part of the agreement with this function and cannot be reworded alone.
        return error.startsWith(QLatin1String("Unknown key")) ? 2 : 1;
    }
    // The display password is asked for, never taken from the command line,
    // and stored before the row that says it is there.
    if (args.contains(QStringLiteral("display-password=-"))) {
        // A dash as the value means that the password is asked for. An ended input or an empty
        // answer stops here with status 1, before the planned changes are written.
        QString password;
        if (!prompter.passwordBox(QStringLiteral("Display Password"),
                                  QStringLiteral("Display password:"), &password) ||
            password.isEmpty()) {
            err << "display-password: no password given\n";
            return 1;
        }
        if (!WriteDisplayPassword(s.ctx, s.vmPath, password, &error)) {
            err << error << "\n";
            return 1;
        }
    }
    // The editors leave a running machine's file alone only where it matters
    // to the emulator; so does set: the change applies at the next launch.
    if (!WriteVMKeys(s.vmPath, writes, &error)) {
        err << error << "\n";
        return 1;
    }
    return 0;
}

using Command = int (*)(const ProgramLayout &, const QStringList &, QTextStream &, QTextStream &);

// One row of the command table. run receives the words after the command name and returns the exit
// status; name is compared exactly, so abbreviations and other capitals are unknown commands.
struct CommandEntry
{
    const char *name;
    Command run;
};

// New subcommands go here, each in a function of its own.
const CommandEntry kCommands[] = {
    {"list", cmdList},   {"args", cmdArgs},     {"launch", cmdLaunch}, {"stop", cmdStop},
    {"check", cmdCheck}, {"create", cmdCreate}, {"delete", cmdDelete}, {"shutdown", cmdShutdown},
    {"pause", cmdPause}, {"resume", cmdResume}, {"reset", cmdReset},   {"export", cmdExport},
    {"send", cmdSend},   {"import", cmdImport}, {"set", cmdSet},       {"detect", cmdDetect},
};

} // namespace

// The first of args is the command itself, without the program's name before it. Help and
// --connect are handled first, as they need no data folder to be created; everything else has to
// be in kCommands.
int RunCli(const ProgramLayout &layout, const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.isEmpty()) {
        // Starting without a command counts as a mistake, so the help goes to the error stream
        // with status 2; when asked for, it goes to the normal output with status 0.
        printHelp(err);
        return 2;
    }
    const QString command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        printHelp(out);
        return 0;
    }
    // The word after --connect is the host's URI, and the domain command follows it. value(0)
    // gives an empty string when the URI is missing, which leaves it to CliLibvirt to deal with
    // that.
    if (command == QLatin1String("--connect")) {
        // Domains of a libvirt host; the machines here are not touched.
        QStringList rest = args.mid(1);
        const bool yes = takeFlag(rest, QStringLiteral("--yes"));
        const bool withDisk = takeFlag(rest, QStringLiteral("--with-disk"));
        TerminalPrompter prompter(out, err);
        if (yes)
            prompter.fixedAnswer = MsgAnswer::Yes;
        // An entry in answers wins over fixedAnswer, so --yes alone does not also agree to
        // deleting the disks; that takes --with-disk.
        prompter.answers.insert(
            QStringLiteral("Do you wish to delete the main virtual disk image also ?"),
            withDisk ? MsgAnswer::Yes : MsgAnswer::No);
        AppContext ctx;
        UseProgramLayout(ctx, layout);
        return CliLibvirt(ctx, rest.value(0), rest.mid(1), prompter, out, err);
    }
    for (const CommandEntry &c : kCommands) {
        if (command != QLatin1String(c.name))
            continue;
        // An installed program's first start makes the user's data folder.
        QString error;
        // Done before the command runs, because its session reads settings and tables from that
        // folder at once. An unknown command does not get this far, so a mistyped word creates
        // nothing.
        if (!CreateDataFolder(layout, &error)) {
            err << error << "\n";
            return 1;
        }
        // The devices are declared before the streams that write to them. Locals are destroyed in
        // reverse order, so each stream can still pass its remaining text to a living device.
        TerminalText outDevice(out);
        TerminalText errDevice(err);
        QTextStream safeOut(&outDevice);
        QTextStream safeErr(&errDevice);
        const int rc = c.run(layout, args.mid(1), safeOut, safeErr);
        // The streams hold text back until they are flushed; doing it here ensures that all output
        // has gone through the escaping before the caller sees the status.
        safeOut.flush();
        safeErr.flush();
        return rc;
    }
    // This message goes to the caller's stream directly and not through TerminalText, so listField
    // has to escape the word typed by the user.
    err << "Unknown command: " << listField(command) << "\n";
    err << "Try 'vantrel-cli --help'.\n";
    return 2;
}
