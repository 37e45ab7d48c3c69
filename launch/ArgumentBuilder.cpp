/*
 * Turns the settings of one VM file into the emulator's command line, held in a single string.
 * BuildArguments makes a Builder, whose build() checks the file and then has each step append its
 * options to m_s. Steps that can fail return false and leave the reason in m_error, and the
 * caller's string is set only on success. usb(), bluetooth() and tablet() must run in that order,
 * because m_usbOn tells the later ones whether -usb is already written. When OverrideAll is on and
 * OptionalString is not empty, that text replaces the whole line.
 */
#include "launch/ArgumentBuilder.h"

#include "launch/MachineServices.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "launch/EmulatorProgram.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QSet>

#include <algorithm>

namespace {

const QChar kQuote = QLatin1Char('"');

// A missing network card still yields a card option; past this many cards the
// rest are dropped so that an absurd count cannot build a string of gigabytes.
constexpr int kMaxNetworkCards = 1024;

// Good for one build() only: m_s is appended to and never cleared, so a second run would repeat
// the options. The context is held by reference and must outlive the builder.
class Builder
{
public:
    Builder(const AppContext &ctx, const QString &vmPath)
        : m_ctx(ctx)
        , m_vmPath(vmPath)
    {}

    bool build(QString *out, bool *overridden);
    QString error() const { return m_error; }

private:
    QString key(const QString &section, const QString &name) const
    {
        return ReadVMKey(m_vmPath, section, name);
    }
    bool yes(const QString &section, const QString &name) const
    {
        // The match is exact and case-sensitive, so an empty value, "yes" or "1" all count as off.
        return key(section, name) == QLatin1String("Yes");
    }
    QString quoted(const QString &text) const { return kQuote + text + kQuote; }
    QString nativePath(const QString &stored) const
    {
        return StoredPathToNative(m_ctx.programFolder, stored);
    }
    QString imagePath(const QString &name) const
    {
        QString path; // stays empty when the VM's store is gone
        ResolveImagePath(m_ctx, m_vmPath, name, &path);
        return path;
    }
    // text as read from that key of the VM file.
    bool toInt(const QString &section, const QString &name, const QString &text, int *value)
    {
        if (StrToInt(text, value))
            return true;
        // Fills in the message here so that callers only need to return false.
        m_error = NotValidVMInteger(m_vmPath, section, name, text);
        return false;
    }
    // Numbers 1..count of the numbered sections named prefix + N that must be
    // visited; *all tells whether numbers without a section are included.
    QList<int> numbersToVisit(const QString &prefix, int count, bool *all) const;

    void bios();
    void processorModel();
    bool processorCount();
    bool portCount(const QString &key, const QString &noneOption, int *count);
    bool serialPorts();
    bool parallelPorts();
    void hardDisks();
    bool network();
    bool networkCard(int n, bool exists);
    void vnc();
    bool usb();
    void bluetooth();
    void tablet();
    void time();
    bool firmware();
    void tpm();
    void devices();
    bool display();

    const AppContext &m_ctx;
    const QString m_vmPath;
    QString m_s;
    QString m_error;
    // Set once usb() or bluetooth() has written -usb, so that a later step does not write it
    // again.
    bool m_usbOn = false;
};

QList<int> Builder::numbersToVisit(const QString &prefix, int count, bool *all) const
{
    return NumberedSectionsToVisit(m_vmPath, prefix, count, all);
}

// Splits the stored BIOS path into a folder for -L and a file name for -bios. For the default BIOS
// only the folder is given and the emulator picks the file.
void Builder::bios()
{
    QString value = key(QStringLiteral("Advanced"), QStringLiteral("Bios"));
    // A missing value means the emulator's own BIOS, as the template's "Default".
    if (value.isEmpty() || value == QLatin1String("Default")) {
        m_s += QStringLiteral("-L ") + quoted(FindBiosFolder(m_ctx, m_vmPath));
        return;
    }
    const QString p = nativePath(value);
    // Finds the last separator, whichever style the path uses. A bare file name leaves cut at -1,
    // so the folder stays empty and p.mid(0) is the whole name.
    int cut = -1;
    for (int i = p.size() - 1; i >= 0; --i) {
        const QChar c = p.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')) {
            cut = i;
            break;
        }
    }
    QString folder;
    if (cut >= 0) {
        folder = p.left(cut);
        // "C:\b.bin" has cut 2 and keeps "C:\", "C:b.bin" has cut 1 and keeps "C:", and "/b.bin"
        // has cut 0 and keeps "/". In "/a/b.bin" cut is also 2, but the second character is no
        // colon, so the folder is "/a". Testing cut first also keeps p.at(1) within the string.
        const bool driveColon = cut == 1 && p.at(1) == QLatin1Char(':');
        const bool rootAfterDrive = cut == 2 && p.at(1) == QLatin1Char(':');
        // A drive colon, the separator right after it, and the root folder
        // itself stay in the folder part.
        if (driveColon || rootAfterDrive || cut == 0)
            folder = p.left(cut + 1);
    }
    m_s +=
        QStringLiteral("-L ") + quoted(folder) + QStringLiteral(" -bios ") + quoted(p.mid(cut + 1));
}

void Builder::processorModel()
{
    const QString arc = key(QStringLiteral("General"), QStringLiteral("Arc"));
    // These two architectures never get a -cpu option, whatever CID holds.
    if (arc == QLatin1String("cf") || arc == QLatin1String("cris"))
        return;
    const QString cid = key(QStringLiteral("Hardware"), QStringLiteral("CID"));
    if (cid != QLatin1String("Default"))
        m_s += QStringLiteral(" -cpu ") + quoted(cid);
}

bool Builder::processorCount()
{
    const QString hardware = QStringLiteral("Hardware");
    const QString processors = QStringLiteral("Processors");
    const QString text = key(hardware, processors);
    int n = 0;
    if (!toInt(hardware, processors, text, &n))
        return false;
    // A count of 1 or less adds nothing and leaves the emulator its own default of one processor.
    // Above that the stored text is written, not the parsed number.
    if (n > 1)
        m_s += QStringLiteral(" -smp ") + text;
    return true;
}

// A [Ports] count: empty adds nothing, 0 or less adds noneOption; *count is
// the number of ports to walk (0 when there is nothing more to do).
bool Builder::portCount(const QString &countKey, const QString &noneOption, int *count)
{
    *count = 0;
    const QString ports = QStringLiteral("Ports");
    const QString text = key(ports, countKey);
    // Empty and 0 differ: empty leaves the ports to the emulator's defaults, while 0 switches them
    // off through noneOption. Both leave *count at 0, so the caller has nothing to walk.
    if (text.isEmpty())
        return true;
    int n = 0;
    if (!toInt(ports, countKey, text, &n))
        return false;
    if (n <= 0)
        m_s += noneOption;
    else
        *count = n;
    return true;
}

// Writes one -serial option per port section, in number order as the sections are visited, with
// SerialTy choosing the form. It fails only when SerialCount is not a number; an unknown type is
// skipped.
bool Builder::serialPorts()
{
    int count = 0;
    if (!portCount(QStringLiteral("SerialCount"), QStringLiteral(" -serial none"), &count))
        return false;
    if (count == 0)
        return true;
    const QString prefix = QStringLiteral("Serial Port ");
    bool all = false;
    // A missing section has an empty "SerialTy" and adds nothing.
    for (int n : numbersToVisit(prefix, count, &all)) {
        const QString sec = prefix + QString::number(n);
        const QString type = key(sec, QStringLiteral("SerialTy"));
        if (type == QLatin1String("0")) {
            m_s += QStringLiteral(" -serial vc");
        } else if (type == QLatin1String("1")) {
            // Type 1 passes the stored text through unquoted, as the emulator's own device syntax;
            // type 2 treats the same key as a file name and quotes it.
            m_s += QStringLiteral(" -serial ") + key(sec, QStringLiteral("Serial"));
        } else if (type == QLatin1String("2")) {
            m_s += QStringLiteral(" -serial file:") + quoted(key(sec, QStringLiteral("Serial")));
        } else if (type == QLatin1String("3")) {
            m_s += QStringLiteral(" -serial tcp:") + key(sec, QStringLiteral("IP")) +
                   QLatin1Char(':') + key(sec, QStringLiteral("Port"));
            // The two keys lean opposite ways when unset: listen adds ",server" unless it is "0",
            // while wait adds ",nowait" only when it is "0". With IP "host", Port "4555", listen
            // "1" and wait "0" the result is -serial tcp:host:4555,server,nowait.
            if (key(sec, QStringLiteral("listen")) != QLatin1String("0"))
                m_s += QStringLiteral(",server");
            if (key(sec, QStringLiteral("wait")) == QLatin1String("0"))
                m_s += QStringLiteral(",nowait");
        }
    }
    return true;
}

// Works like serialPorts() with two types only; a section with another or an empty ParallelTy adds
// nothing.
bool Builder::parallelPorts()
{
    int count = 0;
    if (!portCount(QStringLiteral("ParallelCount"), QStringLiteral(" -parallel none"), &count))
        return false;
    if (count == 0)
        return true;
    const QString prefix = QStringLiteral("Parallel Port ");
    bool all = false;
    for (int n : numbersToVisit(prefix, count, &all)) {
        const QString sec = prefix + QString::number(n);
        const QString type = key(sec, QStringLiteral("ParallelTy"));
        if (type == QLatin1String("0"))
            m_s += QStringLiteral(" -parallel vc");
        else if (type == QLatin1String("1"))
            m_s +=
                QStringLiteral(" -parallel file:") + quoted(key(sec, QStringLiteral("Parallel")));
    }
    return true;
}

// Adds a -drive for each of HDA to HDD that is set. The bus is chosen in order: VirtIO wins over
// the SCSI flag, and without either the disk takes the fixed index of its letter, 0 for HDA to 3
// for HDD.
void Builder::hardDisks()
{
    // SCSI units start at 1 and are counted per SCSI flag, not per disk present. With HDASCSI and
    // HDCSCSI both "Yes" and HDA empty, HDC still gets unit=2, so filling HDA later does not
    // renumber it. A VirtIO disk takes no unit.
    int scsiUnit = 1;
    const char letters[] = {'A', 'B', 'C', 'D'};
    for (int i = 0; i < 4; ++i) {
        const QString disk = QStringLiteral("HD") + QLatin1Char(letters[i]);
        QString suffix;
        // The unit number is taken even when the disk itself is not set.
        if (key(QStringLiteral("Drives"), disk + QStringLiteral("Bus")) == QLatin1String("VirtIO"))
            // The emulator's default cache (writeback) honours the guest's
            // flushes; discards free the image's space.
            suffix = QStringLiteral(",if=virtio,cache=writeback,discard=unmap");
        else if (yes(QStringLiteral("Drives"), disk + QStringLiteral("SCSI")))
            suffix = QStringLiteral(",if=scsi,bus=0,unit=") + QString::number(scsiUnit++);
        else
            suffix = QStringLiteral(",index=%1,media=disk").arg(i);
        const QString value = key(QStringLiteral("Drives"), disk);
        if (!value.isEmpty())
            m_s += QStringLiteral(" -drive file=") + quoted(imagePath(value)) + suffix;
    }
}

// Writes the card itself and then what its VLAN is connected to. All parts repeat the same vlan
// number, since that is what joins the card to its network. It returns false only for a VLAN text
// that is not a number.
bool Builder::networkCard(int n, bool exists)
{
    const QString sec = QStringLiteral("Network Card ") + QString::number(n);
    if (!exists) {
        // What every key of a missing section reads as: VLAN 0, an empty MAC
        // and model, no networking type and no lists.
        m_s += QStringLiteral(" -net nic,vlan=0,macaddr=,model=");
        return true;
    }
    const QString vlanKey = QStringLiteral("VLAN");
    const QString vlanText = key(sec, vlanKey);
    int vlanNumber = 0;
    // An empty VLAN stands for 0; only a non-empty text has to be a valid number.
    if (!vlanText.isEmpty() && !toInt(sec, vlanKey, vlanText, &vlanNumber))
        return false;
    const QString vlan = QString::number(vlanNumber);

    QString card = QStringLiteral(" -net nic,vlan=") + vlan;
    const QString mac = key(sec, QStringLiteral("MAC"));
    // "Auto" leaves macaddr out, so the emulator assigns the address itself.
    if (mac != QLatin1String("Auto"))
        card += QStringLiteral(",macaddr=") + mac;
    card += QStringLiteral(",model=") + key(sec, QStringLiteral("LID"));
    m_s += card;

    const auto items = [](const QString &list) {
        // The empty check matters: splitting an empty string gives a list with one empty item,
        // which would write a -redir or socket option without a value. "a|b" gives two items and
        // so two options.
        return list.isEmpty() ? QStringList() : list.split(QLatin1Char('|'));
    };
    const QString type = key(sec, QStringLiteral("VLAN Type"));
    if (type == QLatin1String("User Networking")) {
        m_s += QStringLiteral(" -net user,vlan=") + vlan;
        // Redirectors count only with user networking, while the listeners and connectors below
        // are added for any VLAN Type.
        for (const QString &r : items(key(sec, QStringLiteral("Redirectors"))))
            m_s += QStringLiteral(" -redir ") + r;
    }
    if (type == QLatin1String("TAP Networking"))
        m_s += QStringLiteral(" -net tap,vlan=") + vlan + QStringLiteral(",ifname=") +
               quoted(key(sec, QStringLiteral("TapID")));
    for (const QString &l : items(key(sec, QStringLiteral("Listeners"))))
        m_s += QStringLiteral(" -net socket,vlan=") + vlan + QStringLiteral(",listen=:") + l;
    for (const QString &c : items(key(sec, QStringLiteral("Connectors"))))
        m_s += QStringLiteral(" -net socket,vlan=") + vlan + QStringLiteral(",connect=") + c;
    return true;
}

bool Builder::network()
{
    if (!yes(QStringLiteral("Hardware"), QStringLiteral("Network"))) {
        // Without any -net option the emulator would add a default card, so a disabled network has
        // to be stated.
        m_s += QStringLiteral(" -net none");
        return true;
    }
    const QString network = QStringLiteral("Network");
    const QString cardCount = QStringLiteral("CardCount");
    const QString text = key(network, cardCount);
    // With the network on, an empty count or one of 0 or less adds no option and so leaves the
    // emulator's default network in place.
    if (text.isEmpty())
        return true;
    int count = 0;
    if (!toInt(network, cardCount, text, &count))
        return false;
    if (count <= 0)
        return true;
    count = qMin(count, kMaxNetworkCards);
    bool all = false;
    const QList<int> present = numbersToVisit(QStringLiteral("Network Card "), count, &all);
    const QSet<int> existing(present.cbegin(), present.cend());
    // Walks every number rather than just the sections found, since a card without a section still
    // needs its option. With a count of 3 and sections 1 and 3, card 2 gets the bare form between
    // them. When all is set, each card is read from its keys.
    for (int n = 1; n <= count; ++n) {
        if (!networkCard(n, all || existing.contains(n)))
            return false;
    }
    return true;
}

// Handles the older VNC settings; display() covers the Display row, and the check on that row
// keeps the two from both writing -vnc.
void Builder::vnc()
{
    // The Display row, once chosen, decides the display alone.
    if (!key(QStringLiteral("Hardware"), QStringLiteral("Display")).isEmpty())
        return;
    if (!yes(QStringLiteral("Hardware"), QStringLiteral("VNC Server")))
        return;
    const QString number = key(QStringLiteral("Hardware"), QStringLiteral("VNC Number"));
    if (number.isEmpty())
        return;
    // The block brings a blank of its own: two blanks stand before it.
    QString block = QStringLiteral(" ");
    // Adds a tablet only when the USB Tablet setting is off, because tablet() adds it when the
    // setting is on.
    if (!yes(QStringLiteral("Hardware"), QStringLiteral("USB Tablet")))
        block += QStringLiteral(" -usbdevice tablet");
    block += QStringLiteral(" -vnc :") + number;
    const QString keyboard = key(QStringLiteral("Hardware"), QStringLiteral("Keyboard"));
    block += QStringLiteral(" -k ") + (keyboard.isEmpty() ? QStringLiteral("en-us") : keyboard);
    m_s += block;
}

bool Builder::usb()
{
    if (!yes(QStringLiteral("Hardware"), QStringLiteral("Enable USB")))
        return true;
    m_s += QStringLiteral(" -usb");
    // Set before the device count is looked at, so the flag is right even when there are no
    // devices and the method returns early.
    m_usbOn = true;
    const QString devices = QStringLiteral("USB Devices");
    const QString countKey = QStringLiteral("Count");
    const QString text = key(devices, countKey);
    int count = 0;
    // An empty count is read as 0, which gives the bus without devices; a text that is not a
    // number stops the build.
    if (!text.isEmpty() && !toInt(devices, countKey, text, &count))
        return false;
    if (count <= 0)
        return true;
    const QString prefix = QStringLiteral("USB Device ");
    bool all = false;
    for (int n : numbersToVisit(prefix, count, &all)) {
        const QString sec = prefix + QString::number(n);
        const QString type = key(sec, QStringLiteral("Type"));
        // VendID "1234" and ProdID "abcd" give -usbdevice host:1234:abcd. A type not listed here
        // adds nothing.
        if (type == QLatin1String("HW"))
            m_s += QStringLiteral(" -usbdevice host:") + key(sec, QStringLiteral("VendID")) +
                   QLatin1Char(':') + key(sec, QStringLiteral("ProdID"));
        else if (type == QLatin1String("DRIVE"))
            m_s += QStringLiteral(" -usbdevice disk::") +
                   quoted(imagePath(key(sec, QStringLiteral("DrivePath"))));
        else if (type == QLatin1String("MOUSE"))
            m_s += QStringLiteral(" -usbdevice mouse");
        else if (type == QLatin1String("KEYBOARD"))
            m_s += QStringLiteral(" -usbdevice keyboard");
        else if (type == QLatin1String("TABLET"))
            m_s += QStringLiteral(" -usbdevice tablet");
    }
    return true;
}

void Builder::bluetooth()
{
    if (!yes(QStringLiteral("Hardware"), QStringLiteral("Enable Bluetooth")))
        return;
    // Bluetooth needs the USB bus for its adapter, so it brings -usb along when usb() has not
    // written it.
    m_s += m_usbOn ? QStringLiteral(" -usbdevice bt:hci,vlan=0")
                   : QStringLiteral(" -usb -usbdevice bt:hci,vlan=0");
    m_usbOn = true;
    if (yes(QStringLiteral("Hardware"), QStringLiteral("BTKeyboard")))
        m_s += QStringLiteral(" -bt device:keyboard,vlan=0");
}

void Builder::tablet()
{
    if (!yes(QStringLiteral("Hardware"), QStringLiteral("USB Tablet")))
        return;
    // With the VNC server on, the USB bus is taken for granted.
    if (yes(QStringLiteral("Hardware"), QStringLiteral("VNC Server")) || m_usbOn)
        m_s += QStringLiteral(" -usbdevice tablet");
    else
        m_s += QStringLiteral(" -usb -usbdevice tablet");
}

void Builder::time()
{
    const QString start = key(QStringLiteral("Advanced"), QStringLiteral("Start Time"));
    // An empty start time would hand the emulator a bare -startdate; it is
    // taken as "Now", which is what the template writes.
    if (start.isEmpty() || start == QLatin1String("Now")) {
        // Local time is looked at only on this path; a set start time makes Use Local Time count
        // for nothing.
        if (yes(QStringLiteral("Hardware"), QStringLiteral("Use Local Time")))
            m_s += QStringLiteral(" -localtime");
        return;
    }
    m_s += QStringLiteral(" -startdate ") + start;
}

// UEFI: the package's code read-only, the machine's own variable store.
bool Builder::firmware()
{
    const QString fw = key(QStringLiteral("Hardware"), QStringLiteral("Firmware"));
    if (!IsUefiFirmware(fw))
        return true;
    // Secure decides both which firmware files are looked up and whether the SMM options below are
    // needed.
    const bool secure = fw == QLatin1String(kFirmwareUefiSecure);
    const OvmfFiles ovmf = FindOvmf(DefaultOvmfFolder(), secure);
    if (!ovmf.error.isEmpty()) {
        m_error = ovmf.error;
        return false;
    }
    if (secure) {
        // Secure Boot keeps its variables from the guest's OS in SMM, which
        // only the q35 chipset has.
        if (key(QStringLiteral("Hardware"), QStringLiteral("MID")) != QLatin1String("q35")) {
            m_error = QStringLiteral("UEFI with Secure Boot needs the q35 chipset: choose "
                                     "\"Standard PC (Q35 + ICH9, PCI Express)\" as the "
                                     "machine type, or UEFI without Secure Boot.");
            return false;
        }
        // secure=on lets only code running in SMM write the flash, so it has to come together with
        // smm=on.
        m_s += QStringLiteral(" -machine smm=on -global driver=cfi.pflash01,property=secure,"
                              "value=on");
    }
    // Unit 0 must be the firmware code and unit 1 the variable store, the layout OVMF expects. The
    // code is shared and therefore read-only, while the store stays writable so that the machine's
    // boot entries last.
    m_s +=
        QStringLiteral(" -drive if=pflash,format=raw,unit=0,readonly=on,file=") + quoted(ovmf.code);
    m_s += QStringLiteral(" -drive if=pflash,format=raw,unit=1,file=") +
           quoted(imagePath(UefiVarsName(m_ctx, m_vmPath)));
    return true;
}

void Builder::tpm()
{
    if (!yes(QStringLiteral("Hardware"), QStringLiteral("TPM")))
        return;
    // The connection to swtpm (-chardev) is added by the launch that starts it.
    m_s += QStringLiteral(" -tpmdev emulator,id=vttpm,chardev=%1 -device tpm-tis,tpmdev=vttpm")
               .arg(QLatin1String(kTpmChardevId));
}

void Builder::devices()
{
    if (yes(QStringLiteral("Hardware"), QStringLiteral("RNG")))
        m_s += QStringLiteral(" -device virtio-rng-pci");
    if (yes(QStringLiteral("Hardware"), QStringLiteral("Balloon")))
        m_s += QStringLiteral(" -device virtio-balloon");
}

// Appends the options for the chosen Display value. It fails when the VNC Number is not a number,
// or when a display open to other computers has no password set.
bool Builder::display()
{
    const QString H = QStringLiteral("Hardware");
    const QString d = key(H, QStringLiteral("Display"));
    if (d == QLatin1String("SDL")) {
        m_s += QStringLiteral(" -display sdl");
    } else if (d == QLatin1String("None")) {
        m_s += QStringLiteral(" -display none");
    } else if (DisplayListens(d)) {
        int number = 0;
        const QString text = key(H, QStringLiteral("VNC Number"));
        // An empty number counts as display 0.
        if (!text.isEmpty() && !toInt(H, QStringLiteral("VNC Number"), text, &number))
            return false;
        const bool remote = yes(H, QStringLiteral("Display Remote"));
        if (remote && !HasDisplayPassword(m_ctx, m_vmPath)) {
            m_error = QStringLiteral("The display is reachable from other computers, so it needs "
                                     "a password: set \"Display Password\" first, or make the "
                                     "display reachable from this computer only.");
            return false;
        }
        // The password stays in its private file; only its path is named.
        if (remote)
            m_s += QStringLiteral(" -object secret,id=vtdisplay,file=") +
                   quoted(DisplaySecretPath(m_ctx, m_vmPath));
        if (d == QLatin1String("VNC")) {
            // VNC takes a display number, not a port. The local form binds to the loopback address
            // and so asks for no password; the remote form binds to all addresses and names the
            // secret object written above.
            m_s += QStringLiteral(" -vnc ") +
                   (remote ? QStringLiteral(":%1,password-secret=vtdisplay").arg(number)
                           : QStringLiteral("127.0.0.1:%1").arg(number));
        } else {
            // SPICE takes a real port, so the display number is added to 5900, the base that VNC
            // uses: number 2 gives port 5902 with either choice.
            const int port = 5900 + number;
            m_s +=
                QStringLiteral(" -spice ") +
                (remote ? QStringLiteral("port=%1,password-secret=vtdisplay").arg(port)
                        : QStringLiteral("port=%1,addr=127.0.0.1,disable-ticketing=on").arg(port));
        }
    }
    return true;
}

// Runs the steps in the order their options appear in the line. On failure *out is left alone and
// error() gives the reason. *overridden tells the caller that the line is the user's own text, not
// one built from the settings.
bool Builder::build(QString *out, bool *overridden)
{
    *overridden = false;
    // A file that is not a VM file would give a string of defaults.
    m_error = VMFileProblem(m_vmPath);
    if (!m_error.isEmpty())
        return false;
    const QString A = QStringLiteral("Advanced");
    const QString H = QStringLiteral("Hardware");
    const QString D = QStringLiteral("Drives");

    if (yes(A, QStringLiteral("OverrideAll"))) {
        const QString optional = key(A, QStringLiteral("OptionalString"));
        // OverrideAll with an empty OptionalString falls through to the normal build instead of
        // giving an empty command line.
        if (!optional.isEmpty()) {
            *out = optional;
            *overridden = true;
            return true;
        }
    }

    // Has to stay first: it is the step that writes its option without a leading blank.
    bios();
    m_s += QStringLiteral(" -M ") + quoted(key(H, QStringLiteral("MID")));
    m_s += QStringLiteral(" -m ") + key(H, QStringLiteral("RAM"));
    processorModel();
    if (!processorCount())
        return false;
    const QString kernel = key(H, QStringLiteral("Kernel"));
    if (!kernel.isEmpty())
        m_s += QStringLiteral(" -kernel ") + quoted(nativePath(kernel));
    const QString initrd = key(H, QStringLiteral("initrd"));
    if (!initrd.isEmpty())
        m_s += QStringLiteral(" -initrd ") + quoted(nativePath(initrd));
    m_s += QStringLiteral(" -vga ") + key(H, QStringLiteral("VID"));
    if (!serialPorts() || !parallelPorts())
        return false;

    const QString title = key(QStringLiteral("General"), QStringLiteral("Window Title"));
    // The placeholder "{VM NAME}" is replaced by the name taken from the VM file's path; other
    // titles are used as stored.
    m_s += QStringLiteral(" -name ") +
           quoted(title == QLatin1String("{VM NAME}") ? VMNameOfPath(m_vmPath) : title);

    hardDisks();
    const QString cdrom = key(D, QStringLiteral("CDROM"));
    // The CD-ROM and floppies go through nativePath, like the kernel and initrd, while hard disks
    // go through imagePath. A change to the image lookup does not reach these drives.
    if (!cdrom.isEmpty())
        m_s += QStringLiteral(" -drive file=") + quoted(nativePath(cdrom)) +
               QStringLiteral(",index=2,media=cdrom");
    const QString floppyA = key(D, QStringLiteral("FloppyA"));
    if (!floppyA.isEmpty())
        m_s += QStringLiteral(" -drive file=") + quoted(nativePath(floppyA)) +
               QStringLiteral(",index=0,if=floppy");
    const QString floppyB = key(D, QStringLiteral("FloppyB"));
    if (!floppyB.isEmpty())
        m_s += QStringLiteral(" -drive file=") + quoted(nativePath(floppyB)) +
               QStringLiteral(",index=1,if=floppy");

    const QString boot = key(D, QStringLiteral("Boot Drive ID"));
    const QString bootLetters = QStringLiteral("cad");
    // A pending boot-once (set by creation from installation media, cleared
    // when a launch is confirmed) boots that drive first; the emulator goes
    // back to the boot drive at the guest's first reboot. Machines without
    // it keep the plain form.
    const QString once = key(D, QStringLiteral("Boot Once"));
    // The digit's position picks the letter from bootLetters: "0" is c, "1" is a and "2" is d. The
    // length check is needed because indexOf finds an empty string at 0, and "01" would match
    // there too; both would pass for "0".
    const int onceAt = once.size() == 1 ? QStringLiteral("012").indexOf(once) : -1;
    const int bootAt = boot.size() == 1 ? QStringLiteral("012").indexOf(boot) : -1;
    // Boot Once "2" with Boot Drive ID "0" gives -boot order=c,once=d. If the boot drive is not
    // valid, only once=d is written, and without a boot-once the result is -boot c.
    if (onceAt >= 0) {
        m_s += QStringLiteral(" -boot ");
        if (bootAt >= 0)
            m_s += QStringLiteral("order=") + bootLetters.at(bootAt) + QLatin1Char(',');
        m_s += QStringLiteral("once=") + bootLetters.at(onceAt);
    } else if (bootAt >= 0) {
        m_s += QStringLiteral(" -boot ") + bootLetters.at(bootAt);
    }

    const QString arc = key(QStringLiteral("General"), QStringLiteral("Arc"));
    // These three architectures get no sound option even when Enable Sound is on.
    if (arc != QLatin1String("sparc") && arc != QLatin1String("cf") &&
        arc != QLatin1String("cris") &&
        yes(QStringLiteral("Audio"), QStringLiteral("Enable Sound")))
        m_s += QStringLiteral(" -soundhw ") + key(QStringLiteral("Audio"), QStringLiteral("SID"));

    if (yes(H, QStringLiteral("Full Acceleration")))
        m_s += QStringLiteral(" -kernel-kqemu");
    if (yes(H, QStringLiteral("Full Screen Display")))
        m_s += QStringLiteral(" -full-screen");
    if (yes(H, QStringLiteral("Do Not Start CPU")))
        m_s += QStringLiteral(" -S");

    if (!network())
        return false;

    const QString snapshot = key(A, QStringLiteral("Snapshot"));
    // Loads the saved machine state of that name. It is unrelated to -snapshot below, which keeps
    // the guest's disk writes out of the image files.
    if (!snapshot.isEmpty())
        m_s += QStringLiteral(" -loadvm ") + quoted(snapshot);
    if (yes(H, QStringLiteral("Do Not Apply")))
        m_s += QStringLiteral(" -snapshot");
    const QString optional = key(A, QStringLiteral("OptionalString"));
    // Added unquoted, so the text can hold several options of its own. This point is reached only
    // when the text does not replace the whole line.
    if (!optional.isEmpty())
        m_s += QLatin1Char(' ') + optional;
    if (yes(H, QStringLiteral("Disable Accelerator")))
        m_s += QStringLiteral(" -no-kqemu");
    if (yes(H, QStringLiteral("Enable WIN2K Hack")))
        m_s += QStringLiteral(" -win2k-hack");
    if (yes(A, QStringLiteral("ACPI")))
        m_s += QStringLiteral(" -no-acpi");
    if (yes(A, QStringLiteral("Enable HAL Hack")))
        m_s += QStringLiteral(" -rtc-td-hack");
    if (yes(A, QStringLiteral("Disable Boot Signiture")))
        m_s += QStringLiteral(" -no-fd-bootchk");
    if (yes(A, QStringLiteral("Disable HPET")))
        m_s += QStringLiteral(" -no-hpet");

    vnc();
    if (!usb())
        return false;
    bluetooth();
    tablet();
    time();
    // Settings older files do not have: nothing is added without them.
    if (!firmware())
        return false;
    tpm();
    devices();
    if (!display())
        return false;
    *out = m_s;
    return true;
}

} // namespace

// Both output pointers may be null. On failure *arguments keeps its old value and *error, if
// given, gets the reason, whether the build or the write to the VM file failed.
bool BuildArguments(const AppContext &ctx, const QString &vmPath, QString *arguments,
                    QString *error, bool writeLaunchString)
{
    Builder builder(ctx, vmPath);
    QString result;
    bool overridden = false;
    if (!builder.build(&result, &overridden)) {
        if (error)
            *error = builder.error();
        return false;
    }
    // An overridden line is not stored, so LaunchString keeps the last line built from the
    // settings. The write comes before *arguments is set, so a failed write gives the caller no
    // arguments.
    if (writeLaunchString && !overridden) {
        QString writeError;
        if (!WriteVMKey(vmPath, QStringLiteral("General"), QStringLiteral("LaunchString"), result,
                        &writeError)) {
            if (error)
                *error = writeError;
            return false;
        }
    }
    if (arguments)
        *arguments = result;
    return true;
}
