/*
 * Turns a machine's stored command line into one that the installed emulator accepts, and records
 * what was changed. AdaptForEmulator collects machine settings and host facts through InputsFor,
 * adds the saved states when -loadvm occurs, splits the text, probes the emulator and passes
 * everything to RewriteArguments. There a Rewriter plans the network in a first pass over the
 * arguments, translates them one by one in a second, and then writes what could only be settled
 * once the whole line was seen. The result is an AdaptedCommand: the new argv, notes on the
 * changes and possibly a refusal.
 */
#include "launch/QemuCompat.h"

#include "disks/Snapshots.h"
#include "launch/EmulatorProbe.h"
#include "platform/AppContext.h"
#include "platform/RuntimeFolder.h"
#include "platform/CommandLine.h"
#include "platform/IniFile.h"
#include "vmdef/HardwareCatalogues.h"
#include "vmdef/VMFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Options that take a value; everything else starting with '-' is a switch.
const QSet<QString> &ValueOptions()
{
    // An option missing here is parsed as a switch followed by a bare argument. Both are still
    // written back in order, but a branch of rewrite that tests hasValue would not recognise it,
    // so add an option here before translating it.
    static const QSet<QString> set{"-L",
                                   "-M",
                                   "-machine",
                                   "-m",
                                   "-cpu",
                                   "-smp",
                                   "-kernel",
                                   "-initrd",
                                   "-append",
                                   "-vga",
                                   "-serial",
                                   "-parallel",
                                   "-name",
                                   "-drive",
                                   "-boot",
                                   "-soundhw",
                                   "-net",
                                   "-netdev",
                                   "-nic",
                                   "-redir",
                                   "-loadvm",
                                   "-vnc",
                                   "-k",
                                   "-usbdevice",
                                   "-bt",
                                   "-startdate",
                                   "-hda",
                                   "-hdb",
                                   "-hdc",
                                   "-hdd",
                                   "-fda",
                                   "-fdb",
                                   "-cdrom",
                                   "-bios",
                                   "-device",
                                   "-audiodev",
                                   "-audio",
                                   "-rtc",
                                   "-accel",
                                   "-monitor",
                                   "-qmp",
                                   "-chardev",
                                   "-display",
                                   "-global",
                                   "-object",
                                   "-pidfile",
                                   "-D",
                                   "-d",
                                   "-gdb",
                                   "-option-rom",
                                   "-tftp",
                                   "-smb",
                                   "-mem-path",
                                   "-numa",
                                   "-icount",
                                   "-watchdog",
                                   "-watchdog-action",
                                   "-incoming",
                                   "-runas",
                                   "-chroot",
                                   "-mtdblock",
                                   "-sd",
                                   "-pflash",
                                   "-fsdev",
                                   "-virtfs",
                                   "-add-fd",
                                   "-trace",
                                   "-plugin",
                                   "-mon",
                                   "-prom-env",
                                   "-semihosting-config",
                                   "-action",
                                   "-smbios",
                                   "-acpitable",
                                   "-g",
                                   "-t",
                                   "-usbdevice",
                                   "-iscsi",
                                   "-blockdev",
                                   "-compat",
                                   "-overcommit",
                                   "-msg",
                                   "-qtest"};
    return set;
}

// One item of the command line: a switch, an option with its value, or a bare argument. Its index
// in the parsed list is the key by which the network plan finds it again.
struct Arg
{
    QString opt;   // empty for a bare argument
    QString value; // the value, or the bare argument
    // Tells an option with an empty value from a switch: -L "" has hasValue set and value empty.
    // Without it, keep would lose the empty argument and the next argument would become the
    // option's value.
    bool hasValue = false;
};

// A lone "-" counts as a bare argument. The argument after a value option is taken whatever it
// looks like, even when it starts with '-'.
QList<Arg> ParseArgs(const QStringList &argv)
{
    QList<Arg> args;
    for (int i = 0; i < argv.size(); ++i) {
        const QString &t = argv[i];
        Arg a;
        if (t.startsWith(QLatin1Char('-')) && t.size() > 1) {
            a.opt = t;
            // A value option at the very end of the line has nothing to take and stays a switch
            // with hasValue false, which is why the branches of rewrite check hasValue before
            // reading a value.
            if (ValueOptions().contains(t) && i + 1 < argv.size()) {
                a.value = argv[++i];
                a.hasValue = true;
            }
        } else {
            a.value = t;
        }
        args << a;
    }
    return args;
}

// QEMU option strings: parts separated by ',', a doubled ",," is a comma.
QStringList SplitOpts(const QString &s)
{
    // For example "file=a,,b,if=scsi" gives "file=a,b" and "if=scsi". An empty string gives one
    // empty part, so the result has at least one element.
    QStringList parts;
    QString cur;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char(',')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char(',')) {
                cur += QLatin1Char(',');
                ++i;
            } else {
                parts << cur;
                cur.clear();
            }
        } else {
            cur += s[i];
        }
    }
    parts << cur;
    return parts;
}

QString Escape(QString s)
{
    return s.replace(QLatin1Char(','), QStringLiteral(",,"));
}

// The inverse of SplitOpts. The parts must be unescaped, as SplitOpts returns them; passing text
// that already holds doubled commas would double them again.
QString JoinOpts(const QStringList &parts)
{
    QStringList escaped;
    for (const QString &p : parts)
        escaped << Escape(p);
    return escaped.join(QLatin1Char(','));
}

// A part without '=' is its own key, so that Without can drop a bare "readonly" as well as
// "readonly=on".
QString KeyOf(const QString &part)
{
    const int eq = part.indexOf(QLatin1Char('='));
    return eq < 0 ? part : part.left(eq);
}

// Returns the value of the first part that starts with "key=". Use found to tell "macaddr="
// (found, empty) from a missing key; a bare word without '=' is not found.
QString ValueOf(const QStringList &parts, const QString &key, bool *found = nullptr)
{
    for (const QString &p : parts) {
        if (p.startsWith(key + QLatin1Char('='))) {
            if (found)
                *found = true;
            return p.mid(key.size() + 1);
        }
    }
    if (found)
        *found = false;
    return {};
}

// Drops each part whose key is listed, repeated ones included, and keeps the order of the rest.
QStringList Without(const QStringList &parts, const QStringList &keys)
{
    QStringList out;
    for (const QString &p : parts)
        if (!keys.contains(KeyOf(p)))
            out << p;
    return out;
}

// The argument as it reads in a note: unescaped and unquoted, so not meant to be parsed again.
QString Shown(const Arg &a)
{
    return a.hasValue ? a.opt + QLatin1Char(' ') + a.value : (a.opt.isEmpty() ? a.value : a.opt);
}

// Cards the sound catalogue offers; "all" means those the program and machine have.
const QStringList kDescribedCards{"es1370", "ac97", "sb16", "pcspk", "adlib"};

// Serves one command line: run appends to m_out and m_notes and nothing resets them, so make a new
// object for each rewrite.
class Rewriter
{
public:
    Rewriter(const QStringList &argv, const EmulatorProbe &probe, const RewriteInputs &in)
        : m_args(ParseArgs(argv))
        , m_probe(probe)
        , m_in(in)
    {
        // These facts come from the whole original line, before anything is rewritten, so a USB
        // device that stands before -usb already knows that the controller will come.
        m_machine = MachineOfArguments(argv);
        m_hasUsb = argv.contains(QStringLiteral("-usb"));
        m_xhci = m_machine == QLatin1String("q35") && m_probe.hasDevice("qemu-xhci");
    }

    // The order matters. The network is planned first because a -redir may stand before or after
    // the network it belongs to. The finishing steps follow the loop because they use what the
    // loop collected: time options, machine properties and accelerator switches.
    AdaptedCommand run()
    {
        planNetwork();
        for (int i = 0; i < m_args.size(); ++i)
            rewrite(i, m_args[i]);
        // m_timePos is a position in m_out. It stays valid up to here because the loop only
        // appends.
        finishTime();
        finishAccel();
        finishMachine();
        finishControl();
        AdaptedCommand c{m_out, m_notes, m_refusal};
        c.silentSound = m_silentSound;
        return c;
    }

private:
    void push(const QString &opt, const QString &value) { m_out << opt << value; }
    void keep(const Arg &a)
    {
        // Writes an argument back as it was parsed, an empty value included.
        if (!a.opt.isEmpty())
            m_out << a.opt;
        if (a.hasValue || a.opt.isEmpty())
            m_out << a.value;
    }
    void note(const QString &text) { m_notes << text; }
    bool lacks(const QString &opt) const { return !m_probe.hasOption(opt); }

    // A guessed raw format restricts writes to the image's first sector and
    // warns; every image gets the format it really has.
    Arg withFormat(const Arg &a)
    {
        // Runs before the other rewriting of a drive, so that the added format is carried along
        // when the drive then becomes a SCSI or read-only one.
        if (a.opt != QLatin1String("-drive") || !a.hasValue || !m_in.imageFormat)
            return a;
        const QStringList parts = SplitOpts(a.value);
        bool hasFile = false;
        bool hasFormat = false;
        const QString file = ValueOf(parts, "file", &hasFile);
        ValueOf(parts, "format", &hasFormat);
        // A format named in the options wins, even over what the image's content says.
        if (!hasFile || hasFormat || file.isEmpty())
            return a;
        const QString format = m_in.imageFormat(file);
        // Empty means that the path is not a plain readable file, such as "fat:/folder"; the drive
        // then goes on without a format.
        if (format.isEmpty())
            return a;
        Arg b = a;
        // SplitOpts removed the doubled commas, so the value is joined with JoinOpts to put them
        // back; otherwise a comma in the image's path would cut it in two.
        b.value = JoinOpts(parts + QStringList{QStringLiteral("format=") + format});
        note(QStringLiteral("format=%1 added to the image %2: its own format").arg(format, file));
        return b;
    }

    void rewrite(int index, const Arg &given)
    {
        // The first branch that matches takes the argument, and what no branch takes is kept as it
        // stands. Most branches ask lacks first, so that an emulator which still knows the old
        // option gets it unchanged.
        const Arg a = withFormat(given);
        const QString &o = a.opt;
        if (o == QLatin1String("-L") && a.hasValue && a.value.isEmpty()) {
            note(QStringLiteral("-L \"\" left out: an empty BIOS folder adds nothing"));
        } else if (o == QLatin1String("-soundhw") && lacks(o) && m_probe.hasOption("-audiodev")) {
            sound(a);
        } else if ((o == QLatin1String("-localtime") || o == QLatin1String("-startdate") ||
                    o == QLatin1String("-rtc-td-hack")) &&
                   timeNeedsRewrite()) {
            if (o == QLatin1String("-localtime"))
                m_localtime = true;
            else if (o == QLatin1String("-rtc-td-hack"))
                m_driftfix = true;
            else
                m_startdate = a.value;
            // The time options are only collected here. finishTime replaces them with a single
            // -rtc at the place of the first one.
            m_timeFrom << Shown(a);
            if (m_timePos < 0)
                m_timePos = m_out.size();
        } else if (o == QLatin1String("-net") && m_netPlan.contains(index)) {
            // Only networks that planNetwork entered in m_netPlan come here; other -net options
            // fall through to keep.
            network(index, a);
        } else if (o == QLatin1String("-redir") && lacks(o)) {
            // A forward that was placed is written with its user network, so nothing is written
            // for it here.
            if (!m_redirPlaced.contains(index))
                note(QStringLiteral("-redir %1 left out: no user network to forward from")
                         .arg(a.value));
        } else if (o == QLatin1String("-usbdevice")) {
            usbDevice(a);
        } else if (o == QLatin1String("-usb") && m_xhci) {
            usb3();
        } else if (o == QLatin1String("-vnc") && a.hasValue &&
                   a.value.startsWith(QLatin1Char(':')) &&
                   !a.value.contains(QLatin1String("password"))) {
            // No address was named: a server without a password stays on
            // this computer.
            push(o, QStringLiteral("127.0.0.1") + a.value);
            note(QStringLiteral("-vnc %1 -> -vnc 127.0.0.1%1 (reachable from this computer only)")
                     .arg(a.value));
        } else if (o == QLatin1String("-bt") && lacks(o)) {
            note(QStringLiteral("-bt %1 left out: Bluetooth emulation is gone").arg(a.value));
        } else if ((o == QLatin1String("-kernel-kqemu") || o == QLatin1String("-no-kqemu")) &&
                   lacks(o)) {
            // Nothing is written yet: finishAccel decides after the loop, when it is known whether
            // the line asks for acceleration, forbids it or names an accelerator itself.
            if (o == QLatin1String("-kernel-kqemu"))
                m_wantAccel = true;
            else
                m_noAccel = true;
            m_accelFrom << o;
        } else if ((o == QLatin1String("-no-acpi") || o == QLatin1String("-no-hpet") ||
                    o == QLatin1String("-no-fd-bootchk") || o == QLatin1String("-win2k-hack")) &&
                   lacks(o)) {
            machineSwitch(o);
        } else if (o == QLatin1String("-drive") && a.hasValue && !m_probe.olderThan(2, 10) &&
                   IsReadOnlyFolder(a.value)) {
            // Must be tested before the SCSI branch: a read-only folder on a SCSI drive needs both
            // changes, and rewriteDrive passes it on to scsiDrive, while scsiDrive would not come
            // back here.
            readOnlyFolder(a);
        } else if (o == QLatin1String("-drive") && a.hasValue && scsiNeedsController() &&
                   ValueOf(SplitOpts(a.value), "if") == QLatin1String("scsi")) {
            scsiDrive(a);
        } else if (o == QLatin1String("-loadvm") && a.hasValue && m_in.savedStates.listed) {
            // Without a usable listing the option is kept as stored, since a state that was merely
            // not listed must not count as missing.
            loadSavedState(a);
        } else {
            keep(a);
        }
    }

    // ---- sound
    QString hostDefaultAudio() const
    {
        // The order of hostAudioDrivers is the order of preference; the first driver that the
        // emulator was built with wins.
        for (const QString &d : m_in.hostAudioDrivers)
            if (m_probe.hasAudioDriver(d))
                return d;
        return QStringLiteral("none");
    }

    // A line without a machine type leaves m_machine empty, which counts as a machine with PCI.
    bool machineHasPci() const { return m_machine != QLatin1String("isapc"); }
    bool pcSpeakerByMachine() const
    {
        // An emulator that offers the "pc" machine is taken as one with a PC speaker; "microvm"
        // and "none" have none even there.
        return m_probe.machines.contains(QStringLiteral("pc")) &&
               m_machine != QLatin1String("microvm") && m_machine != QLatin1String("none");
    }

    // Replaces -soundhw with one -audiodev named snd0 and a -device for each card that refers to
    // it. With the driver pa, "-soundhw es1370,pcspk" becomes "-audiodev pa,id=snd0", a -device
    // for es1370 with audiodev=snd0, and the machine property pcspk-audiodev=snd0, which
    // finishMachine writes later.
    void sound(const Arg &a)
    {
        QString driver = m_in.audioDriver;
        QString why;
        if (IsWindowsAudioLibrary(driver) || !m_probe.hasAudioDriver(driver)) {
            // DirectSound, Windows wave output and FMOD: the desktop's sound server.
            driver = hostDefaultAudio();
            why = QStringLiteral(" (the desktop's sound server)");
        } else if (driver != QLatin1String("wav") && driver != QLatin1String("none") &&
                   !m_in.hostAudioDrivers.contains(driver)) {
            // Some cards stop the emulator when their voice cannot open.
            driver = hostDefaultAudio();
            why = QStringLiteral(" (the host has no output for %1)").arg(m_in.audioDriver);
        }
        // Only a fallback to "none" counts as silent sound. When the machine itself is set to
        // "none", silence is what was asked for and nothing is reported.
        if (driver == QLatin1String("none") && m_in.audioDriver != QLatin1String("none")) {
            why = QStringLiteral(" (the host has no sound output: no sound)");
            m_silentSound = true;
        }
        // The cards and the PC speaker below refer to this id, so change it in all those places
        // together.
        QString audiodev = driver + QStringLiteral(",id=snd0");
        if (driver == QLatin1String("wav"))
            audiodev += QStringLiteral(",path=") + Escape(m_in.wavPath);

        QStringList cards;
        for (const QString &c : a.value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // "all" takes only the listed cards that this emulator and machine can hold, so an
            // ISA-only machine gets no PCI card from it.
            if (c == QLatin1String("all")) {
                for (const QString &d : kDescribedCards)
                    if (cardAvailable(d))
                        cards << d;
            } else {
                cards << c;
            }
        }
        // "all,sb16" names sb16 twice; without this the machine would get two such cards.
        cards.removeDuplicates();

        QStringList added;
        push(QStringLiteral("-audiodev"), audiodev);
        added << QStringLiteral("-audiodev ") + audiodev;
        for (const QString &c : cards) {
            if (c == QLatin1String("pcspk")) {
                if (pcSpeakerByMachine()) {
                    // The PC speaker belongs to the machine and is no -device, so its audio back
                    // end is set as a machine property.
                    m_machineProps << QStringLiteral("pcspk-audiodev=snd0");
                    added << QStringLiteral("-machine pcspk-audiodev=snd0");
                } else {
                    note(QStringLiteral(
                        "sound card pcspk left out: this machine has no PC speaker"));
                }
                continue;
            }
            // "hda" needs two devices: the controller intel-hda and the codec hda-duplex that sits
            // on its bus. Only the codec plays sound, so only it names the audiodev.
            if (c == QLatin1String("hda") && m_probe.hasDevice("intel-hda") &&
                m_probe.hasDevice("hda-duplex")) {
                push(QStringLiteral("-device"), QStringLiteral("intel-hda"));
                push(QStringLiteral("-device"), QStringLiteral("hda-duplex,audiodev=snd0"));
                added << QStringLiteral("-device intel-hda -device hda-duplex,audiodev=snd0");
                continue;
            }
            // The probe gives the emulator's own name for the card; an empty one means that the
            // card is not there, and it is left out because an unknown -device stops the emulator
            // at its start.
            const QString dev = m_probe.deviceName(c);
            if (dev.isEmpty()) {
                note(QStringLiteral("sound card %1 left out: this emulator does not have it")
                         .arg(c));
                continue;
            }
            const QString value = dev + QStringLiteral(",audiodev=snd0");
            push(QStringLiteral("-device"), value);
            added << QStringLiteral("-device ") + value;
        }
        // One arg call with several values fills the places in a single pass, so a "%1" inside a
        // value is not taken for a place.
        note(QStringLiteral("-soundhw %1 -> %2%3").arg(a.value, added.join(QLatin1Char(' ')), why));
    }

    // Decides what "all" expands to. The bus matters only for PCI cards, which a machine without
    // PCI cannot take.
    bool cardAvailable(const QString &card) const
    {
        if (card == QLatin1String("pcspk"))
            return pcSpeakerByMachine();
        const QString dev = m_probe.deviceName(card);
        if (dev.isEmpty())
            return false;
        return m_probe.deviceBus(dev) != QLatin1String("PCI") || machineHasPci();
    }

    // ---- time
    bool timeNeedsRewrite() const
    {
        // If one of the three old options is gone, all three are folded into -rtc, even those the
        // emulator still knows, so that the clock is described in one place. Without -rtc there is
        // nothing to fold them into and they are kept.
        if (!m_probe.hasOption("-rtc"))
            return false;
        return lacks("-localtime") || lacks("-startdate") || lacks("-rtc-td-hack");
    }

    void finishTime()
    {
        // No time option was collected, so the emulator's default clock stays.
        if (m_timePos < 0)
            return;
        QStringList parts;
        // "now" was the host's clock, as without the option.
        if (m_startdate.compare(QLatin1String("now"), Qt::CaseInsensitive) == 0)
            m_startdate.clear();
        // A start date wins over -localtime, because -rtc takes a single base. With a start date
        // D, "-localtime -startdate D -rtc-td-hack" becomes "-rtc base=D,driftfix=slew".
        if (!m_startdate.isEmpty())
            parts << QStringLiteral("base=") + m_startdate;
        else if (m_localtime)
            parts << QStringLiteral("base=localtime");
        if (m_driftfix)
            parts << QStringLiteral("driftfix=slew");
        // Reached by "-startdate now" alone: clearing the date leaves nothing to say, and -rtc
        // with an empty value is not written.
        if (parts.isEmpty()) {
            note(QStringLiteral("%1 left out: no date to start from")
                     .arg(m_timeFrom.join(QLatin1Char(' '))));
            return;
        }
        const QString value = parts.join(QLatin1Char(','));
        // Both inserts use the same position, so the value goes in first and is then pushed behind
        // the option.
        m_out.insert(m_timePos, value);
        m_out.insert(m_timePos, QStringLiteral("-rtc"));
        note(QStringLiteral("%1 -> -rtc %2").arg(m_timeFrom.join(QLatin1Char(' ')), value));
    }

    // ---- network
    struct NetPlan
    {
        // The first part of the -net value, such as "nic" or "user".
        QString type;
        // Becomes the hubid, so that cards and back ends with the same vlan number meet on the
        // same hub. A vlan that is not a number counts as 0.
        int vlan = 0;
        QStringList params; // without the type and vlan
        // Empty for a user network that stays a -net option and only gains forwards; network tells
        // the two cases apart by it.
        QString id;         // back end id
        QStringList hostfwd;
    };

    // The first pass: finds the -net options that must change and attaches each -redir to a user
    // network. It writes no arguments; network does that when the loop reaches the planned index.
    void planNetwork()
    {
        // From 3.0 on, the emulator has no vlan parameter; hubs take its place.
        const bool vlanGone = !m_probe.olderThan(3, 0);
        QList<int> users; // indexes of user back ends, in order
        int counter = 0;
        for (int i = 0; i < m_args.size(); ++i) {
            const Arg &a = m_args[i];
            if (a.opt == QLatin1String("-net") && a.hasValue) {
                const QStringList parts = SplitOpts(a.value);
                bool hasVlan = false;
                const QString vlan = ValueOf(parts, "vlan", &hasVlan);
                const QString type = parts.value(0);
                if (type == QLatin1String("user"))
                    users << i;
                const bool convert = vlanGone && hasVlan;
                // Two kinds of -net are planned: those with a vlan the emulator no longer knows,
                // and user networks that may have to take over forwards because -redir is gone.
                if (!convert && !(type == QLatin1String("user") && lacks("-redir")))
                    continue;
                NetPlan p;
                p.type = type;
                p.vlan = vlan.toInt();
                // The type and vlan are held in fields of their own; the rest is passed on in its
                // old order.
                p.params = Without(parts.mid(1), {QStringLiteral("vlan")});
                // The counter also advances for networks whose id is cleared below, so the numbers
                // can have gaps but do not repeat.
                p.id = QStringLiteral("vtnet%1").arg(counter++);
                if (!convert)
                    p.id.clear(); // a legacy user network that only gains forwards
                m_netPlan.insert(i, p);
            } else if (a.opt == QLatin1String("-redir") && a.hasValue && lacks("-redir")) {
                // A forward goes to the nearest user network before it, or else to the next one
                // after it. In "-net user,vlan=0 -net user,vlan=1 -redir R", R goes to the second
                // network.
                int target = -1;
                for (int u : users)
                    if (u < i)
                        target = u;
                if (target < 0 && !users.isEmpty())
                    target = users.first();
                if (target < 0) {
                    // A later user network may still come.
                    for (int j = i + 1; j < m_args.size() && target < 0; ++j)
                        if (m_args[j].opt == QLatin1String("-net") &&
                            SplitOpts(m_args[j].value).value(0) == QLatin1String("user"))
                            target = j;
                }
                // A forward is opened to other computers only when its text equals an entry of
                // openForwards exactly; otherwise it listens on the loopback address.
                const QString fwd = HostFwd(a.value, !m_in.openForwards.contains(a.value));
                if (target < 0 || fwd.isEmpty())
                    continue; // noted where it stands
                // The key is the index of the user network, not that of the -redir, so several
                // forwards can collect on one network.
                m_pendingFwd[target] << fwd;
                m_redirFrom[target] << a.value;
                m_redirPlaced.insert(i);
            }
        }
        // Copied after the loop because a -redir may stand before its network, when that network
        // has no plan yet.
        for (auto it = m_pendingFwd.begin(); it != m_pendingFwd.end(); ++it)
            if (m_netPlan.contains(it.key()))
                m_netPlan[it.key()].hostfwd = it.value();
    }

    // [tcp|udp:]hostport:[guestaddr]:guestport -> tcp:ADDR:hostport-guestaddr:guestport,
    // ADDR 127.0.0.1 unless the forward was opened to every address.
    static QString HostFwd(const QString &redir, bool loopback)
    {
        QStringList f = redir.split(QLatin1Char(':'));
        QString proto = QStringLiteral("tcp");
        if (!f.isEmpty() && (f[0] == QLatin1String("tcp") || f[0] == QLatin1String("udp")))
            proto = f.takeFirst();
        // After the protocol exactly three fields must remain. The guest address may be empty, the
        // two ports may not. An empty result tells planNetwork not to place the forward.
        if (f.size() != 3 || f[0].isEmpty() || f[2].isEmpty())
            return {};
        return QStringLiteral("hostfwd=%1:%2:%3-%4:%5")
            .arg(proto, loopback ? QStringLiteral("127.0.0.1") : QString(), f[0], f[1], f[2]);
    }

    QString nicModel(const QString &model, QString *why) const
    {
        // A model the emulator knows gets the emulator's own device name; an empty model stays
        // empty, so the emulator's default card is used.
        if (model.isEmpty() || !m_probe.deviceName(model).isEmpty())
            return m_probe.deviceName(model).isEmpty() ? model : m_probe.deviceName(model);
        static const std::map<QString, QString> renamed{{"virtio", "virtio-net-pci"},
                                                        {"i82559e", "i82559er"}};
        const auto it = renamed.find(model);
        // A renamed model is replaced only when the probe really finds the new name.
        if (it != renamed.end() && m_probe.hasDevice(it->second)) {
            *why = QStringLiteral(" (model %1 is %2 today)").arg(model, it->second);
            return it->second;
        }
        // An unknown model is passed on unchanged, so that the emulator itself reports it instead
        // of the guest silently getting another card.
        return model;
    }

    void network(int index, const Arg &a)
    {
        NetPlan p = m_netPlan.value(index);
        if (p.id.isEmpty()) { // legacy user network, forwards appended
            // A user network that is planned but gained no forward is written back exactly as it
            // was.
            if (!m_pendingFwd.contains(index))
                return keep(a);
            const QString value = JoinOpts(SplitOpts(a.value) + m_pendingFwd.value(index));
            push(QStringLiteral("-net"), value);
            note(QStringLiteral("-redir %1 -> -net %2")
                     .arg(m_redirFrom.value(index).join(QLatin1String(" -redir ")), value));
            return;
        }
        // The id is "vtnet" and a number, so mid(5) is the number: vtnet3 gets the hub port
        // vthub3.
        const QString hub = QStringLiteral("vthub%1").arg(p.id.mid(5));
        if (p.type == QLatin1String("nic")) {
            QString why;
            const QString model = nicModel(ValueOf(p.params, "model"), &why);
            bool hasMac = false;
            const QString mac = ValueOf(p.params, "macaddr", &hasMac);
            // An empty address is only noted here; the checks on mac below leave it out of both
            // forms.
            if (hasMac && mac.isEmpty())
                note(QStringLiteral("empty MAC address left out: the emulator picks one"));
            // Parameters besides model and macaddr have no agreed name on -device, so a card that
            // has them takes the "-net nic" form below.
            const QStringList others = Without(p.params, {"model", "macaddr"});
            const QString hubport = QStringLiteral("hubport,id=%1,hubid=%2").arg(hub).arg(p.vlan);
            push(QStringLiteral("-netdev"), hubport);
            QString card;
            // With a PCI model M, "-net nic,vlan=0,model=M,macaddr=A" as the first planned network
            // becomes "-netdev hubport,id=vthub0,hubid=0" and "-device M,netdev=vthub0,mac=A". The
            // address is called mac on -device but macaddr on -net.
            if (!model.isEmpty() && m_probe.deviceBus(model) == QLatin1String("PCI") &&
                others.isEmpty()) {
                QStringList parts{model, QStringLiteral("netdev=") + hub};
                if (!mac.isEmpty())
                    parts << QStringLiteral("mac=") + mac;
                card = QStringLiteral("-device ") + JoinOpts(parts);
                push(QStringLiteral("-device"), JoinOpts(parts));
            } else {
                // Also used when no model is named: -net nic then lets the emulator choose the
                // card, which -device cannot do.
                QStringList parts{QStringLiteral("nic"), QStringLiteral("netdev=") + hub};
                if (!model.isEmpty())
                    parts << QStringLiteral("model=") + model;
                if (!mac.isEmpty())
                    parts << QStringLiteral("macaddr=") + mac;
                parts << others;
                card = QStringLiteral("-net ") + JoinOpts(parts);
                push(QStringLiteral("-net"), JoinOpts(parts));
            }
            note(QStringLiteral("-net %1 -> -netdev %2 %3%4").arg(a.value, hubport, card, why));
            return;
        }
        // As the second planned network, "-net user,vlan=1,hostname=h" becomes "-netdev
        // user,id=vtnet1,hostname=h" and "-netdev hubport,id=vthub1,hubid=1,netdev=vtnet1".
        QStringList parts{p.type, QStringLiteral("id=") + p.id};
        parts << p.params << p.hostfwd;
        const QString backend = JoinOpts(parts);
        const QString hubport =
            QStringLiteral("hubport,id=%1,hubid=%2,netdev=%3").arg(hub).arg(p.vlan).arg(p.id);
        // The back end goes before the hub port that names it, so that its id exists when the port
        // is set up.
        push(QStringLiteral("-netdev"), backend);
        push(QStringLiteral("-netdev"), hubport);
        QString from = QStringLiteral("-net ") + a.value;
        if (m_redirFrom.contains(index))
            from += QStringLiteral(" -redir ") +
                    m_redirFrom.value(index).join(QLatin1String(" -redir "));
        note(QStringLiteral("%1 -> -netdev %2 -netdev %3").arg(from, backend, hubport));
    }

    // ---- USB
    void ensureUsb()
    {
        // Call this before writing a USB -device: devices are created in the order of the command
        // line and need a bus to sit on.
        if (m_hasUsb || m_usb3Added) {
            if (m_xhci && !m_usb3Added)
                usb3(); // -usb of the string comes after its devices
            return;
        }
        if (m_xhci)
            return usb3();
        m_out << QStringLiteral("-usb");
        // Makes the next USB device find the controller, so that -usb is added once.
        m_hasUsb = true;
        note(QStringLiteral("-usb added: USB devices need the controller"));
    }

    // q35 gets a USB 3 controller instead of the emulator's USB 1/2 set.
    void usb3()
    {
        // Both ensureUsb and the -usb option itself lead here. A second controller with the id
        // vtxhci would be a duplicate id, which the emulator refuses.
        if (m_usb3Added)
            return;
        m_usb3Added = true;
        push(QStringLiteral("-device"), QStringLiteral("qemu-xhci,id=vtxhci"));
        note(QStringLiteral("-usb -> -device qemu-xhci,id=vtxhci (USB 3 on q35)"));
    }

    void usbDevice(const Arg &a)
    {
        const QString v = a.value;
        // Emulators before 2.12 still take -usbdevice with parameters after a colon; later ones
        // need a -device for those.
        const bool legacyParams = m_probe.olderThan(2, 12);
        if (v.startsWith(QLatin1String("bt:"))) {
            if (legacyParams && m_probe.hasOption("-bt"))
                return keep(a);
            note(QStringLiteral("-usbdevice %1 left out: Bluetooth emulation is gone").arg(v));
            return;
        }
        // These two forms carry parameters and have translations of their own. They are kept only
        // for an old emulator without the USB 3 controller.
        if (v.startsWith(QLatin1String("host:")) || v.startsWith(QLatin1String("disk:"))) {
            if (legacyParams && m_probe.hasOption("-usbdevice") && !m_xhci)
                return keep(a);
            if (v.startsWith(QLatin1String("host:")))
                usbHost(v);
            else
                usbDisk(v);
            return;
        }
        // On a USB 3 controller every device is a -device of its own.
        if (m_probe.hasOption("-usbdevice") && !v.contains(QLatin1Char(':')) && !m_xhci)
            return keep(a);
        static const std::map<QString, QString> devs{
            {"tablet", "usb-tablet"}, {"mouse", "usb-mouse"}, {"keyboard", "usb-kbd"}};
        const auto it = devs.find(v);
        // Also catches forms with a colon that have no translation here, since the map holds plain
        // names only.
        if (it == devs.end() || !m_probe.hasDevice(it->second)) {
            note(QStringLiteral("-usbdevice %1 left out: this emulator does not have it").arg(v));
            return;
        }
        ensureUsb();
        push(QStringLiteral("-device"), it->second);
        note(QStringLiteral("-usbdevice %1 -> -device %2").arg(v, it->second));
    }

    void usbHost(const QString &v)
    {
        // "host:1234:abcd" gives the fields 1234 and abcd, and then
        // vendorid=0x1234,productid=0xabcd. The bus.address form has one field and is left out.
        const QStringList f = v.mid(5).split(QLatin1Char(':'));
        if (f.size() != 2 || !m_probe.hasDevice("usb-host")) {
            note(QStringLiteral("-usbdevice %1 left out: not a vendor:product pair or no host USB")
                     .arg(v));
            return;
        }
        // -usbdevice reads the numbers as hexadecimal without a prefix, but a -device property
        // reads bare digits as decimal; without the 0x another device would be asked for.
        auto hex = [](const QString &s) {
            return s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                       ? s
                       : QStringLiteral("0x") + s;
        };
        const QString dev =
            QStringLiteral("usb-host,vendorid=%1,productid=%2").arg(hex(f[0]), hex(f[1]));
        ensureUsb();
        push(QStringLiteral("-device"), dev);
        note(QStringLiteral("-usbdevice %1 -> -device %2").arg(v, dev));
    }

    void usbDisk(const QString &v)
    {
        // disk:[format=F:]path; the argument builder writes "disk::path".
        QString rest = v.mid(5);
        QString format;
        if (rest.startsWith(QLatin1String("format="))) {
            // In "format=raw:/a" the colon is at 10, so the format is the 10 - 7 = 3 characters
            // after "format=", and the path is "/a". Without a colon there is no path, and the
            // option is left out below.
            const int colon = rest.indexOf(QLatin1Char(':'));
            format = rest.mid(7, colon < 0 ? -1 : colon - 7);
            rest = colon < 0 ? QString() : rest.mid(colon + 1);
        } else if (rest.startsWith(QLatin1Char(':'))) {
            rest = rest.mid(1);
        }
        if (rest.isEmpty() || !m_probe.hasDevice("usb-storage")) {
            note(QStringLiteral("-usbdevice %1 left out: no image or no USB storage").arg(v));
            return;
        }
        const QString id = QStringLiteral("vtusbdisk%1").arg(m_usbDisks++);
        // if=none keeps the emulator from attaching the drive itself; the usb-storage device
        // claims it by its id. The string is built by hand, so the path's commas are doubled here.
        QString drive = QStringLiteral("if=none,id=%1,file=%2").arg(id, Escape(rest));
        if (!format.isEmpty())
            drive += QStringLiteral(",format=") + format;
        if (format.isEmpty() && m_in.imageFormat)
            format = m_in.imageFormat(rest);
        const QString dev = QStringLiteral("usb-storage,drive=") + id;
        ensureUsb();
        push(QStringLiteral("-drive"), drive);
        push(QStringLiteral("-device"), dev);
        note(QStringLiteral("-usbdevice %1 -> -drive %2 -device %3").arg(v, drive, dev));
    }

    // ---- machine switches
    void machineSwitch(const QString &o)
    {
        // Old switches that live on as machine properties. -win2k-hack has no entry, so it ends in
        // the note below.
        static const std::map<QString, QString> props{{"-no-acpi", "acpi=off"},
                                                      {"-no-hpet", "hpet=off"},
                                                      {"-no-fd-bootchk", "fd-bootchk=off"}};
        const auto it = props.find(o);
        // Filled by AdaptWithInputs for the same machine type, and only when
        // NeedsMachineProperties asks for it. An unprobed machine has an empty set, and its
        // switches are left out.
        const QSet<QString> have = m_probe.machineProperties.value(m_machine);
        if (it != props.end() && have.contains(KeyOf(it->second))) {
            m_machineProps << it->second;
            note(QStringLiteral("%1 -> -machine %2").arg(o, it->second));
            return;
        }
        note(QStringLiteral("%1 left out: this emulator has no such switch").arg(o));
    }

    // Puts the properties collected by sound and machineSwitch into the machine option already
    // there: "-M pc" becomes "-M pc,pcspk-audiodev=snd0". Only a line without such an option gets
    // a new -machine.
    void finishMachine()
    {
        if (m_machineProps.isEmpty())
            return;
        const QString props = m_machineProps.join(QLatin1Char(','));
        for (int i = 0; i + 1 < m_out.size(); ++i) {
            if (m_out[i] == QLatin1String("-M") || m_out[i] == QLatin1String("-machine")) {
                // An empty value takes the properties alone, as a leading comma would make an
                // empty first part.
                m_out[i + 1] =
                    m_out[i + 1].isEmpty() ? props : m_out[i + 1] + QLatin1Char(',') + props;
                return;
            }
        }
        m_out << QStringLiteral("-machine") << props;
    }

    // ---- SCSI
    bool scsiNeedsController() const { return !m_probe.olderThan(2, 12); }

    void scsiDrive(const Arg &a)
    {
        const QStringList parts = SplitOpts(a.value);
        QString hba;
        // In order of preference: the first controller that the emulator has is used for every
        // bus.
        for (const char *c : {"lsi53c895a", "virtio-scsi-pci", "megasas"})
            if (m_probe.hasDevice(QString::fromLatin1(c))) {
                hba = QString::fromLatin1(c);
                break;
            }
        if (hba.isEmpty() || !machineHasPci()) {
            note(QStringLiteral("-drive %1 kept: no SCSI controller can be added").arg(a.value));
            return keep(a);
        }
        const QString bus =
            ValueOf(parts, "bus").isEmpty() ? QStringLiteral("0") : ValueOf(parts, "bus");
        // A drive without a unit gets the number of SCSI drives translated before it, so two such
        // drives become units 0 and 1.
        const QString unit = ValueOf(parts, "unit").isEmpty() ? QString::number(m_scsiUnits)
                                                              : ValueOf(parts, "unit");
        ++m_scsiUnits;
        const QString controller = QStringLiteral("vtscsi") + bus;
        QStringList added;
        // The first drive on a bus brings its controller, and later ones share it. The controller
        // is written before the disk, whose bus must exist when the disk is created.
        if (!m_scsiBuses.contains(bus)) {
            m_scsiBuses.insert(bus);
            const QString dev = hba + QStringLiteral(",id=") + controller;
            push(QStringLiteral("-device"), dev);
            added << QStringLiteral("-device ") + dev;
        }
        const QString id = QStringLiteral("vtscsi%1-%2").arg(bus, unit);
        const bool cd = ValueOf(parts, "media") == QLatin1String("cdrom");
        // These keys describe how the old drive was attached and do not go with if=none. Their
        // meaning moves to the -device: media picks scsi-cd or scsi-hd, bus and unit its place.
        const QString drive =
            JoinOpts(Without(parts, {"if", "bus", "unit", "index", "media"}) +
                     QStringList{QStringLiteral("if=none"), QStringLiteral("id=") + id});
        // The emulator names a controller's bus after its id with ".0" added. For "file=a,if=scsi"
        // as the first drive: "-drive file=a,if=none,id=vtscsi0-0" and "-device
        // scsi-hd,drive=vtscsi0-0,bus=vtscsi0.0,scsi-id=0".
        const QString dev = QStringLiteral("%1,drive=%2,bus=%3.0,scsi-id=%4")
                                .arg(cd ? "scsi-cd" : "scsi-hd", id, controller, unit);
        push(QStringLiteral("-drive"), drive);
        push(QStringLiteral("-device"), dev);
        added << QStringLiteral("-drive ") + drive << QStringLiteral("-device ") + dev;
        note(QStringLiteral("-drive %1 -> %2").arg(a.value, added.join(QLatin1Char(' '))));
    }

    // ---- host folders served as a FAT disk
    // "fat:" without "rw:" opens the folder read-only; since 2.10 the emulator
    // then wants the drive read-only too, which an IDE hard disk cannot be.
    static bool IsReadOnlyFolder(const QString &drive)
    {
        // Writable forms such as "fat:rw:/d" and "fat:floppy:rw:/d" hold ":rw:" and are not
        // matched; "fat:/d" is.
        const QString file = ValueOf(SplitOpts(drive), "file");
        return file.startsWith(QLatin1String("fat:")) && !file.contains(QLatin1String(":rw:")) &&
               !file.startsWith(QLatin1String("fat:rw:"));
    }

    void readOnlyFolder(const Arg &a)
    {
        QStringList parts = SplitOpts(a.value);
        // A drive without "if" is taken as IDE. An IDE CD-ROM can be read-only, so only IDE hard
        // disks need the snapshot layer.
        const QString iface = ValueOf(parts, "if");
        const bool ideDisk = (iface.isEmpty() || iface == QLatin1String("ide")) &&
                             ValueOf(parts, "media") != QLatin1String("cdrom");
        bool set = false;
        ValueOf(parts, ideDisk ? "snapshot" : "readonly", &set);
        // The line already says how the drive is to behave, so that setting is kept, whatever its
        // value.
        if (set)
            return rewriteDrive(a, parts);
        QString why;
        if (ideDisk) {
            // The folder stays read-only below a throw-away layer the guest writes to.
            parts << QStringLiteral("snapshot=on");
            why = QStringLiteral("the guest's writes to it are dropped when the machine stops");
        } else {
            parts << QStringLiteral("readonly=on");
            why = QStringLiteral("the guest sees it read-only");
        }
        note(QStringLiteral("-drive %1 -> -drive %2 (the folder is shared read-only: %3)")
                 .arg(a.value, JoinOpts(parts), why));
        rewriteDrive(a, parts);
    }

    // A drive after its own rewrite still gets the others (SCSI controller).
    void rewriteDrive(const Arg &a, const QStringList &parts)
    {
        // Chooses the next step directly instead of calling rewrite: the drive still is a
        // read-only folder, so rewrite would send it back to readOnlyFolder without end.
        Arg changed = a;
        changed.value = JoinOpts(parts);
        if (scsiNeedsController() && ValueOf(parts, "if") == QLatin1String("scsi"))
            scsiDrive(changed);
        else
            keep(changed);
    }

    // ---- saved states: today's emulator finds one by its name only
    void loadSavedState(const Arg &a)
    {
        const SavedStates &states = m_in.savedStates;
        // ids and tags are parallel lists. With ids 1 and 2 and tags a and b, "-loadvm 2" becomes
        // "-loadvm b". Ids are tried first, so a value that is one state's id and another's name
        // means the id.
        const int byId = states.ids.indexOf(a.value);
        if (byId >= 0 && !states.tags.value(byId).isEmpty()) {
            const QString tag = states.tags.value(byId);
            push(QStringLiteral("-loadvm"), tag);
            if (tag != a.value)
                note(QStringLiteral("-loadvm %1 -> -loadvm %2 (saved states are found by name)")
                         .arg(a.value, tag));
            return;
        }
        // Not an id with a name, but a name itself: the emulator finds it as it is.
        if (states.tags.contains(a.value))
            return keep(a);
        const QString shown = states.shown.isEmpty() ? a.value : states.shown;
        // The listing worked and the state is not in it. The refusal goes back beside the argv,
        // which still holds the option, so a caller must look at the refusal before it starts
        // anything.
        m_refusal =
            QStringLiteral("The saved state \"%1\" chosen in the Snapshot row of the Drives "
                           "tab no longer exists in %2, so the machine was not started.\n\n"
                           "Choose another saved state, or None, in that row.")
                .arg(shown, QDir::toNativeSeparators(states.image));
        keep(a);
    }

    // ---- control socket: shut down, pause and reset from the manager
    void finishControl()
    {
        // An empty path means that there is no private folder or no VM file; the machine then runs
        // without a control socket.
        if (m_in.qmpSocket.isEmpty() || lacks(QStringLiteral("-qmp")))
            return;
        const QStringList add = QmpSocketOption(m_in.qmpSocket);
        m_out << add;
        note(QStringLiteral("%1 added: the manager's control socket")
                 .arg(add.join(QLatin1Char(' '))));
        if (m_in.qmpEventSocket.isEmpty())
            return;
        // A socket monitor serves one client at a time. With a second one, a reader of events can
        // stay connected while commands go through the first.
        const QStringList events = QmpSocketOption(m_in.qmpEventSocket);
        m_out << events;
        note(QStringLiteral("%1 added: the manager's socket for the machine's events")
                 .arg(events.join(QLatin1Char(' '))));
    }

    // ---- accelerator
    void finishAccel()
    {
        // Looks at the given arguments, not at m_out. An accelerator named there is respected and
        // nothing is added.
        bool chosen = false;
        for (const Arg &a : m_args)
            if (a.opt == QLatin1String("-accel") || a.opt == QLatin1String("-enable-kvm") ||
                (a.opt == QLatin1String("-machine") && a.value.contains(QLatin1String("accel="))))
                chosen = true;
        // An emulator that still knows a KQEMU switch is left alone unless one of them had to be
        // taken out of the line.
        const bool modern = lacks("-kernel-kqemu") && lacks("-no-kqemu");
        if (chosen || (!modern && m_accelFrom.isEmpty()))
            return;
        // KVM needs the host's support and no objection from either side: the machine's setting or
        // -no-kqemu, which also wins over -kernel-kqemu.
        const bool kvm = m_in.kvmUsable && !m_in.disableAccel && !m_noAccel;
        const QString from = m_accelFrom.isEmpty() ? QString() : m_accelFrom.join(QLatin1Char(' '));
        if (!kvm && m_accelFrom.isEmpty())
            return; // TCG is what a modern emulator uses anyway
        QStringList add;
        // Without -accel and without KVM nothing is added, and the note then says that the old
        // switch was left out.
        if (m_probe.hasOption("-accel"))
            add << QStringLiteral("-accel")
                << (kvm ? QStringLiteral("kvm") : QStringLiteral("tcg"));
        else if (kvm && m_probe.hasOption("-enable-kvm"))
            add << QStringLiteral("-enable-kvm");
        m_out << add;
        QString why;
        if (!kvm && m_wantAccel && !m_noAccel)
            why = QStringLiteral(" (KVM is not usable here)");
        if (from.isEmpty())
            note(QStringLiteral("%1 added: KVM is usable").arg(add.join(QLatin1Char(' '))));
        else if (add.isEmpty())
            note(QStringLiteral("%1 left out: KQEMU is gone%2").arg(from, why));
        else
            note(QStringLiteral("%1 -> %2 (KQEMU is gone)%3")
                     .arg(from, add.join(QLatin1Char(' ')), why));
    }

    // The network maps below use indexes into this list, so it must not change after planNetwork.
    QList<Arg> m_args;
    // References, not copies: the probe and the inputs must outlive this object.
    const EmulatorProbe &m_probe;
    const RewriteInputs &m_in;
    // Empty when the line names no machine type.
    QString m_machine;
    QStringList m_out;
    QStringList m_notes;
    QString m_refusal;
    // "key=value" texts that wait for finishMachine.
    QStringList m_machineProps;
    // True when the line holds -usb anywhere or ensureUsb has added it.
    bool m_hasUsb = false;
    bool m_xhci = false;
    bool m_usb3Added = false;
    bool m_silentSound = false;
    int m_usbDisks = 0;
    // time
    int m_timePos = -1;
    bool m_localtime = false;
    bool m_driftfix = false;
    QString m_startdate;
    QStringList m_timeFrom;
    // network
    QHash<int, NetPlan> m_netPlan;
    // Translated forwards, and in the next map the -redir texts they came from, which the notes
    // show. Both use the index of the user network as key.
    QHash<int, QStringList> m_pendingFwd;
    QHash<int, QStringList> m_redirFrom;
    // Indexes of the -redir arguments that found a network; rewrite notes the others as left out.
    QSet<int> m_redirPlaced;
    // accelerator
    bool m_wantAccel = false;
    bool m_noAccel = false;
    QStringList m_accelFrom;
    // SCSI
    QSet<QString> m_scsiBuses;
    // Counts translated SCSI drives over all buses.
    int m_scsiUnits = 0;
};

} // namespace

AdaptedCommand RewriteArguments(const QStringList &argv, const EmulatorProbe &probe,
                                const RewriteInputs &in)
{
    // Without an answer from the emulator nothing can be said about its options, so the line is
    // passed on as it is.
    if (!probe.valid)
        return {argv, {}};
    return Rewriter(argv, probe, in).run();
}

// "-M q35,accel=kvm" and "-machine type=q35" both give "q35"; "-machine accel=kvm" names no type
// and gives an empty string.
QString MachineOfArguments(const QStringList &argv)
{
    for (int i = 0; i + 1 < argv.size(); ++i) {
        if (argv[i] == QLatin1String("-M") || argv[i] == QLatin1String("-machine")) {
            const QStringList parts = SplitOpts(argv[i + 1]);
            bool found = false;
            const QString type = ValueOf(parts, "type", &found);
            if (found)
                return type;
            return parts.value(0).contains(QLatin1Char('=')) ? QString() : parts.value(0);
        }
    }
    return {};
}

bool NeedsMachineProperties(const QStringList &argv, const EmulatorProbe &probe)
{
    // Reading a machine's properties takes a probe of its own, so it is done only when one of
    // these switches needs it. Keep the list in step with the map in machineSwitch: a switch
    // missing here would find no properties there and be dropped.
    for (const char *o : {"-no-acpi", "-no-hpet", "-no-fd-bootchk"})
        if (argv.contains(QString::fromLatin1(o)) && !probe.hasOption(QString::fromLatin1(o)))
            return true;
    return false;
}

bool KvmUsableFor(const QString &program)
{
    // KVM runs only guests of the host's own kind.
    const QString name = QFileInfo(program).fileName();
    const QString host = QSysInfo::currentCpuArchitecture();
    const bool x86Host = host == QLatin1String("x86_64") || host == QLatin1String("i386");
    const bool x86Guest =
        name.contains(QLatin1String("x86_64")) || name.contains(QLatin1String("i386"));
    if (!(x86Host && x86Guest))
        return false;
    // A plain open: QFile would create a missing node.
    const int fd = ::open("/dev/kvm", O_RDWR | O_CLOEXEC);
    // Fails when the node is missing and also when this user may not open it; both mean that KVM
    // cannot be used.
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QStringList HostAudioDrivers()
{
    // The order is the preference that hostDefaultAudio follows: sound servers first, then the
    // bare sound card.
    QStringList drivers;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsSet("PULSE_SERVER") ||
        (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native"))))
        drivers << QStringLiteral("pa");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pipewire-0")))
        drivers << QStringLiteral("pipewire");
    // QDir::System is needed because device nodes are not regular files and would not be listed
    // otherwise.
    if (!QDir(QStringLiteral("/dev/snd"))
             .entryList({QStringLiteral("pcmC*")}, QDir::System)
             .isEmpty())
        drivers << QStringLiteral("alsa");
    // SDL plays through one of the above; without them a card's voice fails
    // to open and some cards (adlib) then stop the emulator.
    if (!drivers.isEmpty())
        drivers << QStringLiteral("sdl");
    return drivers;
}

QString QmpSocketFolder()
{
    // Whoever reaches the socket controls the machine: the folder is the user's alone.
    return PrivateRuntimeFolder();
}

QString QmpSocketName(const QString &vmPath)
{
    // The VMID becomes a file name, so only plain characters are accepted; a '/' in it would lead
    // out of the folder. The length is limited because the path of a Unix socket has to be short.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    QString name = IniFile::readString(vmPath, QStringLiteral("General"), QStringLiteral("VMID"));
    // Falls back to 20 hex digits of a hash of the absolute path, which stay the same for a file
    // however its path was written. The name must be stable, as ProcessRunsMachine recognises a
    // running machine by its control socket.
    if (!plain.match(name).hasMatch())
        name = QString::fromLatin1(
            QCryptographicHash::hash(QFileInfo(vmPath).absoluteFilePath().toUtf8(),
                                     QCryptographicHash::Sha1)
                .toHex()
                .left(20));
    return name + QStringLiteral(".qmp");
}

QString QmpSocketPath(const QString &vmPath)
{
    const QString folder = QmpSocketFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QmpSocketName(vmPath);
}

QString QmpEventSocketPath(const QString &vmPath)
{
    // Replaces the four characters of ".qmp", so "x.qmp" becomes "x.events.qmp" beside the control
    // socket.
    return QmpSocketPath(vmPath).chopped(4) + QStringLiteral(".events.qmp");
}

QStringList QmpSocketOption(const QString &path)
{
    // The path stands inside an option string, where a single comma would end it.
    QString escaped = path;
    escaped.replace(QLatin1Char(','), QStringLiteral(",,"));
    // server=on makes the emulator create the socket, and wait=off lets the machine start before
    // anyone has connected.
    return {QStringLiteral("-qmp"),
            QStringLiteral("unix:") + escaped + QStringLiteral(",server=on,wait=off")};
}

QStringList SplitLaunchArguments(const QString &arguments)
{
    // Matches a folder drive with nested quotes, such as file="fat:rw:"/srv/a b"". Taken in pairs,
    // those quotes would leave the path outside them and split it at the space, so it is rewritten
    // to "file=fat:rw:/srv/a b" with one pair around the whole.
    static const QRegularExpression folder(QStringLiteral("file=\"(fat:(?::?rw:)?)\"([^\"]*)\"\""));
    QString joined;
    qsizetype from = 0;
    for (auto it = folder.globalMatch(arguments); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString path = m.captured(2);
        // Done here because the path is still known by itself; once joined, its commas could not
        // be told from those between options.
        path.replace(QLatin1Char(','), QStringLiteral(",,"));
        // Copies the text since the last match unchanged, then the rewritten drive.
        joined += arguments.mid(from, m.capturedStart() - from) + QStringLiteral("\"file=") +
                  m.captured(1) + path + QLatin1Char('"');
        from = m.capturedEnd();
    }
    return SplitCommandLine(joined + arguments.mid(from));
}

AdaptedCommand AdaptWithInputs(const QString &program, const QString &arguments,
                               const RewriteInputs &in)
{
    const QStringList argv = SplitLaunchArguments(arguments);
    // A copy that belongs to this call, so the machine properties can be added to it below.
    EmulatorProbe probe = ProbeEmulator(program);
    if (!probe.valid)
        return {argv,
                {QStringLiteral("%1 could not be asked for its options: started as built")
                     .arg(QDir::toNativeSeparators(program))}};
    // Must come before RewriteArguments, which only reads the properties and does not probe for
    // them.
    if (NeedsMachineProperties(argv, probe)) {
        const QString machine = MachineOfArguments(argv);
        probe.machineProperties.insert(machine, ProbeMachineProperties(program, machine));
    }
    return RewriteArguments(argv, probe, in);
}

// Tells the format by the signature at the start of the file, not by its name. An empty result
// means "not a readable file", and callers then name no format.
QString DetectImageFormat(const QString &path)
{
    // Only plain paths: "fat:" folders and other protocols are not files.
    const QFileInfo info(path);
    if (path.isEmpty() || info.isDir() || !info.exists())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(512);
    // Both generations share the signature; the byte at 7 is the last of the big-endian version
    // number, and version 1 is the old qcow.
    if (head.startsWith("QFI\xfb"))
        return head.size() >= 8 && head.at(7) == 1 ? QStringLiteral("qcow")
                                                   : QStringLiteral("qcow2");
    if (head.startsWith("QED\0"))
        return QStringLiteral("qed");
    if (head.startsWith("KDMV") || head.startsWith("# Disk DescriptorFile"))
        return QStringLiteral("vmdk");
    if (head.startsWith("conectix"))
        return QStringLiteral("vpc");
    if (head.startsWith("vhdxfile"))
        return QStringLiteral("vhdx");
    if (head.startsWith("LUKS\xba\xbe"))
        return QStringLiteral("luks");
    if (head.startsWith("WithoutFreeSpace") || head.startsWith("WithouFreSpacExt"))
        return QStringLiteral("parallels");
    // This signature stands at 0x40 instead of the start, so at least 0x44 bytes must have been
    // read.
    if (head.size() >= 0x44 && head.mid(0x40, 4) == QByteArray("\x7f\x10\xda\xbe", 4))
        return QStringLiteral("vdi");
    // Whatever has no known signature is raw, an empty file included.
    return QStringLiteral("raw");
}

RewriteInputs InputsFor(const AppContext &ctx, const QString &vmPath, const QString &program)
{
    // savedStates is left empty here; AdaptForEmulator fills it only when the line needs it.
    RewriteInputs in;
    in.imageFormat = &DetectImageFormat;
    // Forwards opened to every address, from each card's list.
    bool all = false;
    const int cards =
        ReadVMKey(vmPath, QStringLiteral("Network"), QStringLiteral("CardCount")).toInt();
    if (IsVmPath(vmPath) && cards > 0)
        for (int n : NumberedSectionsToVisit(vmPath, QStringLiteral("Network Card "),
                                             qMin(cards, 1024), &all)) {
            // Entries are separated by '|' and must read exactly like the value of -redir, because
            // planNetwork compares the whole text.
            const QString open = ReadVMKey(vmPath, QStringLiteral("Network Card %1").arg(n),
                                           QStringLiteral("Open Redirectors"));
            if (!open.isEmpty())
                in.openForwards << open.split(QLatin1Char('|'));
        }
    in.audioDriver = ReadVMKey(vmPath, QStringLiteral("Advanced"), QStringLiteral("AOItem"));
    in.hostAudioDrivers = HostAudioDrivers();
    const QString vm =
        VMNameOfPath(vmPath).isEmpty() ? QStringLiteral("vantrel") : VMNameOfPath(vmPath);
    in.wavPath = QDir(QDir::tempPath()).filePath(vm + QStringLiteral(".wav"));
    in.disableAccel = ReadVMKey(vmPath, QStringLiteral("Hardware"),
                                QStringLiteral("Disable Accelerator")) == QLatin1String("Yes");
    in.kvmUsable = KvmUsableFor(program);
    // Without a VM file both paths stay empty, and finishControl adds no socket.
    if (IsVmPath(vmPath)) {
        in.qmpSocket = QmpSocketPath(vmPath);
        in.qmpEventSocket = QmpEventSocketPath(vmPath);
    }
    return in;
}

SavedStates SavedStatesOf(const AppContext &ctx, const QString &vmPath)
{
    const VmSnapshotSource source = SnapshotSourceOfVm(ctx, vmPath);
    const SnapshotListResult listing = ListSnapshots(source.tool, source.image);
    SavedStates states;
    states.image = source.image;
    states.shown = ReadVMKey(vmPath, QStringLiteral("Advanced"), QStringLiteral("SavedState"));
    // An image without saved states lists nothing at all; anything else that
    // is not a listing is the tool's complaint.
    const QString first =
        listing.lines.join(QString()).trimmed().isEmpty() ? QString() : listing.lines.value(0);
    // The listing counts only when the tool ran, an image is known and the output is empty or
    // starts like a listing. An error text must not pass for "no saved states", or loadSavedState
    // would refuse a state that may exist.
    states.listed = listing.started && !source.image.isEmpty() &&
                    (first.isEmpty() || first.startsWith(QLatin1String("Snapshot list")));
    for (const SnapshotRow &row : listing.rows) {
        // Both lists grow together, because loadSavedState uses an index from one in the other.
        states.ids << row.id;
        states.tags << row.tag;
    }
    return states;
}

AdaptedCommand AdaptForEmulator(const AppContext &ctx, const QString &vmPath,
                                const QString &program, const QString &arguments)
{
    RewriteInputs in = InputsFor(ctx, vmPath, program);
    // Listing saved states runs an external tool, so it is done only when the text mentions
    // -loadvm. A match inside a path costs just that extra listing.
    if (arguments.contains(QLatin1String("-loadvm"))) {
        in.savedStates = SavedStatesOf(ctx, vmPath);
        AdaptedCommand adapted = AdaptWithInputs(program, arguments, in);
        // Without a listing the option went through unchecked; this note says so, but only if the
        // option is really in the final line.
        if (!in.savedStates.listed && adapted.argv.contains(QLatin1String("-loadvm")))
            adapted.notes << QStringLiteral("the saved states of %1 could not be listed: "
                                            "-loadvm passed as stored")
                                 .arg(QDir::toNativeSeparators(in.savedStates.image));
        return adapted;
    }
    return AdaptWithInputs(program, arguments, in);
}
