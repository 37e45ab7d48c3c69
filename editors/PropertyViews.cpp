/*
 * Turns one VM definition file into the caption and value rows of the Hardware, Drives and
 * Advanced views. LoadPropertyRows lets VMFileProblem judge the file first, then reads key by key
 * through a small Reader bound to the path and appends rows in the order they are shown. The
 * architecture and some Yes/No values read on the way decide which further rows appear. The code
 * here only reads the VM file and keeps nothing between calls, so a changed file needs a new call.
 */
#include "editors/PropertyViews.h"

#include "editors/DriveEditors.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "vmdef/VMFile.h"

namespace {

const QString Yes = QStringLiteral("Yes");

// Holds the path so that a read is written rd(section, key). No value is cached: two reads of the
// same key both go to IniFile::readString.
class Reader
{
public:
    explicit Reader(const QString &path)
        : m_path(path)
    {}
    QString operator()(const QString &section, const QString &key,
                       const QString &def = QString()) const
    {
        return IniFile::readString(m_path, section, key, def);
    }
    // A count that must be a number when it is not empty. False (with the
    // message in *error) when it is not.
    bool count(const QString &section, const QString &key, int *count, QString *error) const
    {
        // The empty test comes before StrToInt, so a missing count passes as 0 devices instead of
        // raising an error. "2" gives 2, while "two" fails with a message that names the key, the
        // section and the file.
        const QString text = (*this)(section, key);
        *count = 0;
        if (text.isEmpty() || StrToInt(text, count))
            return true;
        *error = NotValidIntegerMessage(text, KeyLocation(key, section, m_path));
        return false;
    }

private:
    QString m_path;
};

} // namespace

// Counts the bars without splitting the list: "a|b" has one bar and gives 2. Empty pieces count as
// well, so "a|" also gives 2.
int CountCardEntries(const QString &vmPath, int card, const QString &key)
{
    const QString v = IniFile::readString(vmPath, QStringLiteral("Network Card %1").arg(card), key);
    return v.isEmpty() ? 0 : v.count(QLatin1Char('|')) + 1;
}

// Hardware rows come first, then drives, then advanced, and one last hardware row closes the fill.
// Both returns for a bad count lie in the hardware part, so after such an error the drives and
// advanced lists are empty and the Last Run row is absent.
PropertyViewRows LoadPropertyRows(const QString &vmName, const QString &vmPath)
{
    const Reader rd(vmPath);
    PropertyViewRows out;
    // Checked before any key is read: a problem with the file as a whole returns its message with
    // three empty lists.
    out.error = VMFileProblem(vmPath);
    if (!out.error.isEmpty())
        return out;
    // A reference into the result, so rows already appended survive an early return.
    QList<PropertyRow> &h = out.hardware;
    // item stays empty unless the caller passes a number. Network card, serial port and parallel
    // port rows do, which keeps the section number available without parsing the caption.
    auto add = [](QList<PropertyRow> &list, const QString &caption, const QString &value, int tag,
                  const QString &item = QString()) {
        list.append({caption, value, tag, item});
    };

    const QString G = QStringLiteral("General");
    const QString H = QStringLiteral("Hardware");
    const QString A = QStringLiteral("Advanced");
    const QString D = QStringLiteral("Drives");
    const QString arc = rd(G, QStringLiteral("Arc"));

    add(h, QStringLiteral("Virtual Machine Name"), vmName, 51);
    add(h, QStringLiteral("Machine Type"), rd(H, QStringLiteral("MachineType")), 71);
    // The captions and the keys cross here: "CPU Type" shows CPUArc, while the key named CPUType
    // holds the text of the "CPU Model" row. Both rows carry tag 58.
    add(h, QStringLiteral("CPU Type"), rd(H, QStringLiteral("CPUArc")), 58);
    add(h, QStringLiteral("CPU Model"), rd(H, QStringLiteral("CPUType")), 58);
    add(h, QStringLiteral("No of CPUs"), rd(H, QStringLiteral("Processors")), 3);
    add(h, QStringLiteral("Operating System"), rd(G, QStringLiteral("Operating System")), 0);
    add(h, QStringLiteral("RAM (Memory)"), rd(H, QStringLiteral("RAM")) + QStringLiteral(" MB"), 2);
    // These three architectures get no sound rows at all. For the others the card row depends on
    // the stored value being exactly "Yes"; the comparison is case-sensitive.
    if (arc != QLatin1String("sparc") && arc != QLatin1String("cf") &&
        arc != QLatin1String("cris")) {
        const QString sound = rd(QStringLiteral("Audio"), QStringLiteral("Enable Sound"));
        add(h, QStringLiteral("Enable Sound Card"), sound, 19);
        if (sound == Yes)
            add(h, QStringLiteral("Sound Card"),
                rd(QStringLiteral("Audio"), QStringLiteral("SoundCard")), 59);
    }
    const QString network = rd(H, QStringLiteral("Network"));
    add(h, QStringLiteral("Enable Networking"), network, 45);
    if (network == Yes) {
        int cards = 0;
        // A CardCount that is not a number ends the whole fill here; the rows above stay in the
        // result beside the error.
        if (!rd.count(QStringLiteral("Network"), QStringLiteral("CardCount"), &cards, &out.error))
            return out;
        bool all = false;
        // n is the section's own number as NumberedSectionsToVisit gives it, not a running index.
        // It names the section to read and goes into both the caption and the item.
        for (int n :
             NumberedSectionsToVisit(vmPath, QStringLiteral("Network Card "), cards, &all)) {
            const QString section = QStringLiteral("Network Card %1").arg(n);
            QString value = rd(section, QStringLiteral("Lan Card")) + QStringLiteral(" on VLAN ") +
                            rd(section, QStringLiteral("VLAN"));
            // Pairs each list key with the noun shown for it. A card with "Lan Card" set to X,
            // VLAN 0 and Redirectors "a|b" reads "X on VLAN 0 - 2 redirector(s)"; lists without
            // entries add nothing.
            const struct
            {
                const char *key;
                const char *noun;
            } parts[] = {{"Connectors", "connector(s)"},
                         {"Listeners", "listener(s)"},
                         {"Redirectors", "redirector(s)"}};
            for (const auto &p : parts) {
                const int c = CountCardEntries(vmPath, n, QLatin1String(p.key));
                if (c > 0)
                    value += QStringLiteral(" - %1 ").arg(c) + QLatin1String(p.noun);
            }
            add(h, QStringLiteral("Network Card %1").arg(n), value, 57, QString::number(n));
        }
    }
    add(h, QStringLiteral("Video Card"), rd(H, QStringLiteral("Video Card")), 60);
    add(h, QStringLiteral("Full Screen Display"), rd(H, QStringLiteral("Full Screen Display")), 6);
    const QString usb = rd(H, QStringLiteral("Enable USB"));
    add(h, QStringLiteral("USB Support"), usb, 4);
    if (usb == Yes) {
        int devices = 0;
        // Unlike the card and port counts, a bad USB count does not stop the fill. It is set back
        // to 0, so the row reads "0 Device(s)" whatever StrToInt left in the variable.
        if (!StrToInt(rd(QStringLiteral("USB Devices"), QStringLiteral("Count")), &devices))
            devices = 0;
        add(h, QStringLiteral("USB Devices"),
            QString::number(devices) + QStringLiteral(" Device(s)"), 63);
    }
    if (arc != QLatin1String("mips") && arc != QLatin1String("mipsel"))
        add(h, QStringLiteral("Use Vantrel QEMU Client"), rd(H, QStringLiteral("Vantrel Client")),
            56);

    const QString P = QStringLiteral("Ports");
    // One entry for each kind of port: its count key in the Ports section, the start of its
    // section names, the key shown as the value, and the row tag. Serial port 1 is thus read from
    // key Serial in section "Serial Port 1".
    const struct
    {
        const char *countKey;
        const char *prefix;
        const char *valueKey;
        int tag;
    } ports[] = {{"SerialCount", "Serial Port", "Serial", 72},
                 {"ParallelCount", "Parallel Port", "Parallel", 73}};
    for (const auto &p : ports) {
        int count = 0;
        // Serial ports are handled first, so a bad ParallelCount still leaves the serial rows in
        // place.
        if (!rd.count(P, QLatin1String(p.countKey), &count, &out.error))
            return out;
        bool all = false;
        const QString prefix = QLatin1String(p.prefix) + QLatin1Char(' ');
        for (int n : NumberedSectionsToVisit(vmPath, prefix, count, &all)) {
            const QString name = prefix + QString::number(n);
            add(h, name, rd(name, QLatin1String(p.valueKey)), p.tag, QString::number(n));
        }
    }
    const QString bt = rd(H, QStringLiteral("Enable Bluetooth"));
    add(h, QStringLiteral("Enable Bluetooth"), bt, 75);
    if (bt == Yes)
        add(h, QStringLiteral("Enable Bluetooth Keyboard"), rd(H, QStringLiteral("BTKeyboard")),
            76);
    add(h, QStringLiteral("VM Store"), rd(G, QStringLiteral("VM Store")), 5);
    // Today's hardware, after the described rows; an empty key reads as what
    // older files meant.
    const auto orFirst = [](const QString &v, const QString &first) {
        // Tests the text itself, so a key that is present but empty takes the fallback too.
        return v.isEmpty() ? first : v;
    };
    if (arc == QLatin1String("x86")) {
        add(h, QStringLiteral("Firmware"),
            orFirst(rd(H, QStringLiteral("Firmware")), QStringLiteral("BIOS")), 80);
        add(h, QStringLiteral("TPM 2.0"),
            orFirst(rd(H, QStringLiteral("TPM")), QStringLiteral("No")), 81);
    }
    const QString display = rd(H, QStringLiteral("Display"));
    // The fallback is for the shown text alone. display keeps the stored value, so an empty key
    // shows "Window (GTK)" and skips the remote rows below.
    add(h, QStringLiteral("Display"), orFirst(display, QStringLiteral("Window (GTK)")), 82);
    if (display == QLatin1String("VNC") || display == QLatin1String("SPICE")) {
        const QString remote =
            orFirst(rd(H, QStringLiteral("Display Remote")), QStringLiteral("No"));
        // The rows build on each other: VNC or SPICE brings this one, and only "Yes" here brings
        // the password row.
        add(h, QStringLiteral("Display Reachable from Other Computers"), remote, 83);
        if (remote == Yes)
            // The password itself is never in the VM file.
            add(h, QStringLiteral("Display Password"),
                rd(H, QStringLiteral("Display Password")) == Yes ? QStringLiteral("(set)")
                                                                 : QStringLiteral("(not set)"),
                84);
    }
    if (arc == QLatin1String("x86") || arc == QLatin1String("ppc") ||
        arc == QLatin1String("mips") || arc == QLatin1String("mipsel")) {
        add(h, QStringLiteral("VirtIO Random Number Generator"),
            orFirst(rd(H, QStringLiteral("RNG")), QStringLiteral("No")), 85);
        add(h, QStringLiteral("VirtIO Memory Balloon"),
            orFirst(rd(H, QStringLiteral("Balloon")), QStringLiteral("No")), 86);
    }

    QList<PropertyRow> &d = out.drives;
    // The first four tags do not run in sequence, so they are listed; the tags of the bus rows
    // further down are computed from the index instead. The table order is also the disk number,
    // which both loops rely on.
    const struct
    {
        const char *scsiKey;
        const char *key;
        char number;
        int tag;
    } disks[] = {{"HDASCSI", "HDA", '0', 16},
                 {"HDBSCSI", "HDB", '1', 33},
                 {"HDCSCSI", "HDC", '2', 34},
                 {"HDDSCSI", "HDD", '3', 35}};
    for (const auto &k : disks) {
        // The Bus key is looked at before the older SCSI flag: with HDABus "VirtIO" and HDASCSI
        // "Yes" the caption is "VirtIO Hard Disk 0". A row is added for all four disks, even when
        // no image is set.
        const bool virtio =
            rd(D, QLatin1String(k.key) + QStringLiteral("Bus")) == QLatin1String("VirtIO");
        const QString caption =
            (virtio                                   ? QStringLiteral("VirtIO Hard Disk ")
             : rd(D, QLatin1String(k.scsiKey)) == Yes ? QStringLiteral("SCSI Hard Disk ")
                                                      : QStringLiteral("Hard Disk ")) +
            QLatin1Char(k.number);
        add(d, caption, rd(D, QLatin1String(k.key)), k.tag);
    }
    // The bus of each disk that is set.
    for (int i = 0; i < 4; ++i) {
        const QString key = QLatin1String(disks[i].key);
        if (rd(D, key).isEmpty())
            continue;
        // An empty Bus key falls back to the SCSI flag. If HDB is set, HDBBus is empty and HDBSCSI
        // is "Yes", the row is "Hard Disk 1 Bus" with value "SCSI" and tag 88.
        QString bus = rd(D, key + QStringLiteral("Bus"));
        if (bus.isEmpty())
            bus = rd(D, QLatin1String(disks[i].scsiKey)) == Yes ? QStringLiteral("SCSI")
                                                                : QStringLiteral("IDE");
        add(d, QStringLiteral("Hard Disk %1 Bus").arg(i), bus, 87 + i);
    }
    add(d, QStringLiteral("Floppy Drive 0"), rd(D, QStringLiteral("FloppyA")), 18);
    add(d, QStringLiteral("Floppy Drive 1"), rd(D, QStringLiteral("FloppyB")), 36);
    add(d, QStringLiteral("CD-ROM"), rd(D, QStringLiteral("CDROM")), 39);
    // The lasting choice and the pending one-time choice are combined into a single row.
    add(d, QStringLiteral("Boot Drive"),
        BootDriveShown(rd(D, QStringLiteral("Boot Drive")), rd(D, QStringLiteral("Boot Once"))),
        21);
    // Shown among the drives although its key lives in the Advanced section.
    add(d, QStringLiteral("Snapshot"), rd(A, QStringLiteral("SavedState")), 31);

    QList<PropertyRow> &a = out.advanced;
    add(a, QStringLiteral("Qemu Path"), rd(G, QStringLiteral("Qemu Path")), 5);
    add(a, QStringLiteral("Qemu Executable"), rd(G, QStringLiteral("Qemu EXE")), 54);
    add(a, QStringLiteral("Kernel Image"), rd(H, QStringLiteral("Kernel")), 69);
    add(a, QStringLiteral("Initial Ram Disk Image (initrd)"), rd(H, QStringLiteral("Initrd")), 70);
    add(a, QStringLiteral("Kernel command line append"), rd(H, QStringLiteral("Append")), 77);
    add(a, QStringLiteral("BIOS Filename"),
        rd(A, QStringLiteral("Bios"), QStringLiteral("bios.bin")), 67);
    if (arc == QLatin1String("sparc") || arc == QLatin1String("ppc"))
        add(a, QStringLiteral("PROM Env string"), rd(H, QStringLiteral("PromEnv")), 78);
    if (arc == QLatin1String("arm") || arc == QLatin1String("cf"))
        add(a, QStringLiteral("Enable semihosting syscall emulation"),
            rd(H, QStringLiteral("semihosting")), 79);
    add(a, QStringLiteral("Disable ACPI Support"), rd(A, QStringLiteral("ACPI")), 48);
    add(a, QStringLiteral("Sound Library"), rd(A, QStringLiteral("Audio Output")), 19);
    add(a, QStringLiteral("Close VM When Rebooted"), rd(A, QStringLiteral("NoReboot")), 49);
    add(a, QStringLiteral("Enable SDL output"), rd(A, QStringLiteral("SDL")), 47);
    const QString vnc = rd(H, QStringLiteral("VNC Server"));
    add(a, QStringLiteral("Launch as VNC Server"), vnc, 14);
    if (vnc == Yes) {
        add(a, QStringLiteral("VNC Window No"), rd(H, QStringLiteral("VNC Number")), 15);
        add(a, QStringLiteral("VNC Keyboard Language"),
            rd(H, QStringLiteral("Keyboard"), QStringLiteral("en-us")), 42);
    }
    add(a, QStringLiteral("Enable USB Tablet Device"), rd(H, QStringLiteral("USB Tablet")), 44);
    add(a, QStringLiteral("QEMU Window Title"),
        rd(G, QStringLiteral("Window Title"), QStringLiteral("{VM NAME}")), 61);
    // The advanced flag picks the section the key is read from, Advanced or Hardware, and not the
    // view: all these rows go to the Advanced view. Captions may be reworded freely, but the keys
    // must stay exactly as spelt, "Disable Boot Signiture" included, or the row reads a different
    // key.
    const struct
    {
        const char *caption;
        bool advanced;
        const char *key;
        int tag;
    } flags[] = {
        {"Do Not Start CPU on Startup", false, "Do Not Start CPU", 32},
        {"Use Local Time", false, "Use Local Time", 8},
        {"Specify Start Date & Time of VM", true, "Start Time", 68},
        {"Dock Vantrel on VM Launch", false, "Dock Vantrel", 9},
        {"Disable ALL Accelerator Support", false, "Disable Accelerator", 10},
        {"Enable FULL acceleration Support", false, "Full Acceleration", 11},
        {"Enable WIN2K Hack", false, "Enable WIN2K Hack", 12},
        {"Enable ACPI HAL Time Drift Hack", true, "Enable HAL Hack", 64},
        {"Disable Boot Signature Checking", true, "Disable Boot Signiture", 65},
        {"Disable HPET", true, "Disable HPET", 66},
        {"Do Not Apply Changes to VM Session", false, "Do Not Apply", 13},
        {"Qemu Process Priority (CAUTION)", true, "Process", 46},
    };
    for (const auto &f : flags)
        add(a, QLatin1String(f.caption), rd(f.advanced ? A : H, QLatin1String(f.key)), f.tag);
    add(a, QStringLiteral("Run VM In Debug Mode"),
        rd(A, QStringLiteral("Debug"), QStringLiteral("No")), 52);
    add(a, QStringLiteral("Override All Settings"), rd(A, QStringLiteral("OverrideAll")), 29);
    add(a, QStringLiteral("Optional Launch Data"), rd(A, QStringLiteral("OptionalString")), 30);

    // Appended after everything else so that it ends the Hardware view.
    add(h, QStringLiteral("Last Run"), rd(G, QStringLiteral("Last Run")), 1);
    return out;
}
