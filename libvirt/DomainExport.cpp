/*
 * Turns a machine's definition file into a libvirt domain description, with warnings for what
 * cannot be carried over and a list of the image files that belong to it. ExportDomain() runs one
 * Exporter and hands over the result only when the whole run succeeded. run() writes the XML front
 * to back through a single stream writer, so the order of its calls is the order of the document.
 * The section methods share state as they go: disks() records the places taken and whether SCSI is
 * needed, and settings without a domain element gather in m_args, which is written last.
 */
#include "libvirt/DomainExport.h"

#include "launch/MachineServices.h"
#include "platform/AppContext.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "vmdef/HardwareCatalogues.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <fcntl.h>
#include <unistd.h>

namespace {

// libvirt recognises the commandline element by this exact namespace, so the text has to stay as
// it is; it is an identifier and nothing is fetched from it.
const QString kQemuNs = QStringLiteral("http://libvirt.org/schemas/domain/qemu/1.0");

// Opens the device instead of looking whether it exists, so a user without the rights to it counts
// as having no KVM.
bool KvmUsable()
{
    const int fd = ::open("/dev/kvm", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Serves for one run(): the writer, the argument list and the records of used places are not
// reset. The context and the options are held by reference and have to outlive the object.
class Exporter
{
public:
    Exporter(const AppContext &ctx, const QString &vmPath, const DomainExportOptions &o,
             DomainExport *out)
        : m_ctx(ctx)
        , m_vmPath(vmPath)
        , m_opt(o)
        , m_out(out)
        , m_w(&m_xml)
    {}

    bool run(QString *error);

private:
    QString key(const char *section, const char *name) const
    {
        return ReadVMKey(m_vmPath, QLatin1String(section), QLatin1String(name));
    }
    QString key(const QString &section, const char *name) const
    {
        return ReadVMKey(m_vmPath, section, QLatin1String(name));
    }
    // Just the exact text "Yes" counts; an empty value or another spelling is a no.
    bool yes(const char *section, const char *name) const
    {
        return key(section, name) == QLatin1String("Yes");
    }
    void warn(const QString &text) { m_out->warnings << text; }
    void arg(const QString &a) { m_args << a; }
    // Reads a number of items. The -1 for an empty value makes the callers' loops from 1 to n run
    // zero times, and only a text that is not a number is an error.
    bool count(const char *section, const char *name, int *n, QString *error) const
    {
        const QString text = key(section, name);
        if (text.isEmpty()) {
            *n = -1; // empty: nothing at all
            return true;
        }
        if (StrToInt(text, n))
            return true;
        *error = NotValidVMInteger(m_vmPath, QLatin1String(section), QLatin1String(name), text);
        return false;
    }
    QString native(const QString &stored) const
    {
        return StoredPathToNative(m_ctx.programFolder, stored);
    }
    // For image names: ResolveImagePath() finds the place first and native() converts the result.
    // Plain paths, such as a kernel's, go through native() alone.
    QString image(const QString &stored) const
    {
        QString path;
        ResolveImagePath(m_ctx, m_vmPath, stored, &path);
        return native(path);
    }
    // Writes an element without content; the attributes appear in the order of the list.
    void element(const QString &name, const QList<QPair<QString, QString>> &attrs)
    {
        m_w.writeEmptyElement(name);
        for (const auto &a : attrs)
            m_w.writeAttribute(a.first, a.second);
    }

    void osBlock();
    void features();
    void cpu();
    void clock();
    void disks();
    void disk(const QString &key, const QString &device, const QString &stored, bool isImage,
              const QString &target, const QString &bus, int driveUnit);
    bool network(QString *error);
    bool serialPorts(QString *error);
    bool parallelPorts(QString *error);
    void sound();
    void video();
    void usb(bool *ok, QString *error);
    void graphics();
    void listenAt(const QString &type, int number);
    void devices();
    void extras();
    bool q35() const { return key("Hardware", "MID") == QLatin1String("q35"); }
    // Letter "A" reads the key "HDABus" of the Drives section.
    QString diskBus(const QString &letter) const
    {
        return key(QStringLiteral("Drives"), ("HD" + letter + "Bus").toLatin1().constData());
    }

    const AppContext &m_ctx;
    const QString m_vmPath;
    const DomainExportOptions &m_opt;
    DomainExport *m_out;
    // Declared before m_w, which is constructed with a pointer to it; members are initialised in
    // the order of declaration.
    QString m_xml;
    QXmlStreamWriter m_w;
    QStringList m_args; // emulator arguments with no domain equivalent
    // Set by run() before the first section is written, since several sections depend on the
    // architecture.
    QString m_arc;
    bool m_usbNeeded = false;
    // Set by disks() and read by run(), which adds the controller afterwards.
    bool m_scsi = false;
    // Holds the target name of each drive written, whatever its bus; the CD-ROM looks up "hdc" and
    // "hdd" in it.
    QStringList m_usedIde;
    QList<int> m_usedSata; // q35 puts IDE drives on its SATA ports, by index
    int m_sdNames = 0;     // sda, sdb... shared by SCSI, SATA and USB disks
};

// Writes the whole document. A failure may come when half of it is written; m_out->xml is assigned
// at the very end, so the partial text is dropped with the Exporter.
bool Exporter::run(QString *error)
{
    // Both conditions are needed: with the override set but no argument string, the machine is
    // exported from its ordinary settings.
    if (key("Advanced", "OverrideAll") == QLatin1String("Yes") &&
        !key("Advanced", "OptionalString").isEmpty()) {
        *error = QStringLiteral("%1 is started with its own complete argument string; it has no "
                                "domain equivalent and cannot be exported.")
                     .arg(VMNameOfPath(m_vmPath));
        return false;
    }
    int processors = 0;
    const QString procText = key("Hardware", "Processors");
    // The text has to be a number, but its range is forgiven: 0 or less becomes one processor when
    // vcpu is written. Memory has no such fallback and must be above zero.
    if (!StrToInt(procText, &processors)) {
        *error = NotValidVMInteger(m_vmPath, QStringLiteral("Hardware"),
                                   QStringLiteral("Processors"), procText);
        return false;
    }
    int ram = 0;
    const QString ramText = key("Hardware", "RAM");
    if (!StrToInt(ramText, &ram) || ram <= 0) {
        *error =
            NotValidVMInteger(m_vmPath, QStringLiteral("Hardware"), QStringLiteral("RAM"), ramText);
        return false;
    }
    m_arc = key("General", "Arc");

    // A type chosen by the caller wins. Without one, the domain uses KVM unless the machine has
    // the accelerator disabled or this computer cannot open KVM.
    QString type = m_opt.domainType;
    if (type.isEmpty())
        type = (yes("Hardware", "Disable Accelerator") || !KvmUsable()) ? QStringLiteral("qemu")
                                                                        : QStringLiteral("kvm");

    m_w.setAutoFormatting(true);
    m_w.setAutoFormattingIndent(2);
    m_w.writeStartElement(QStringLiteral("domain"));
    m_w.writeAttribute(QStringLiteral("type"), type);
    // Declared while the root's start tag is still open, so that the commandline elements at the
    // end can use the qemu prefix.
    m_w.writeNamespace(kQemuNs, QStringLiteral("qemu"));
    m_w.writeTextElement(QStringLiteral("name"), VMNameOfPath(m_vmPath));
    m_w.writeTextElement(QStringLiteral("uuid"), DomainUuidFor(key("General", "VMID")));
    // The title is left out when it is the placeholder for the machine's own name, is empty, or
    // holds a line break, which libvirt does not accept in a title.
    const QString title = key("General", "Window Title");
    if (title != QLatin1String("{VM NAME}") && !title.isEmpty() &&
        !title.contains(QLatin1Char('\n')))
        m_w.writeTextElement(QStringLiteral("title"), title);
    m_w.writeStartElement(QStringLiteral("memory"));
    // Without a unit libvirt reads the number as KiB, and a machine of 512 MiB would get half a
    // megabyte.
    m_w.writeAttribute(QStringLiteral("unit"), QStringLiteral("MiB"));
    m_w.writeCharacters(QString::number(ram));
    m_w.writeEndElement();
    m_w.writeTextElement(QStringLiteral("vcpu"), QString::number(qMax(1, processors)));
    osBlock();
    features();
    cpu();
    clock();
    // A guest that powers off or crashes ends the domain and one that reboots starts again;
    // "destroy" stops the domain and leaves its definition and disks alone.
    m_w.writeTextElement(QStringLiteral("on_poweroff"), QStringLiteral("destroy"));
    m_w.writeTextElement(QStringLiteral("on_reboot"), QStringLiteral("restart"));
    m_w.writeTextElement(QStringLiteral("on_crash"), QStringLiteral("destroy"));

    m_w.writeStartElement(QStringLiteral("devices"));
    // Comes before the controller further down, because only the drives tell whether SCSI is used.
    disks();
    bool ok = true;
    usb(&ok, error);
    // Evaluation stops at the first part that fails, so the error text is that part's and is not
    // overwritten by a later one.
    if (!ok || !network(error) || !serialPorts(error) || !parallelPorts(error))
        return false;
    // libvirt accepts devices in any order, so the controller may follow the disks that sit on it.
    // They refer to it by index 0.
    if (m_scsi)
        element(QStringLiteral("controller"),
                {{QStringLiteral("type"), QStringLiteral("scsi")},
                 {QStringLiteral("index"), QStringLiteral("0")},
                 {QStringLiteral("model"), QStringLiteral("lsilogic")}});
    graphics();
    sound();
    video();
    devices();
    m_w.writeEndElement(); // devices
    // Has to run before m_args is written below, since it adds to the list.
    extras();
    // The element stands outside devices, as a direct child of the domain, and is left out when
    // there is nothing to pass on.
    if (!m_args.isEmpty()) {
        m_w.writeStartElement(kQemuNs, QStringLiteral("commandline"));
        for (const QString &a : m_args) {
            // One element for each argument. The emulator receives them as separate words without
            // a shell in between, so an option and its value take two elements.
            m_w.writeEmptyElement(kQemuNs, QStringLiteral("arg"));
            m_w.writeAttribute(QStringLiteral("value"), a);
        }
        m_w.writeEndElement();
    }
    m_w.writeEndElement(); // domain
    m_w.writeEndDocument();
    m_out->xml = m_xml;
    return true;
}

// Writes the firmware, machine type, direct kernel and boot device. UEFI and a custom BIOS exclude
// each other here: with UEFI firmware the Bios key is not used.
void Exporter::osBlock()
{
    const QString firmware = key("Hardware", "Firmware");
    const bool uefi = IsUefiFirmware(firmware);
    m_w.writeStartElement(QStringLiteral("os"));
    // The host picks its own OVMF build from its firmware descriptions.
    if (uefi)
        m_w.writeAttribute(QStringLiteral("firmware"), QStringLiteral("efi"));
    m_w.writeStartElement(QStringLiteral("type"));
    m_w.writeAttribute(QStringLiteral("arch"), LibvirtArch(m_arc, key("Hardware", "CPUArc")));
    // Without a machine type the attribute is omitted and libvirt picks its default for the
    // architecture.
    const QString mid = key("Hardware", "MID");
    if (!mid.isEmpty())
        m_w.writeAttribute(QStringLiteral("machine"), mid);
    // Full virtualisation, the value libvirt uses for both KVM and plain emulation.
    m_w.writeCharacters(QStringLiteral("hvm"));
    m_w.writeEndElement();
    // Secure Boot needs both features: firmware able to enforce it, and a variable store with the
    // keys already enrolled, without which nothing would be enforced.
    if (firmware == QLatin1String(kFirmwareUefiSecure)) {
        m_w.writeStartElement(QStringLiteral("firmware"));
        for (const char *f : {"enrolled-keys", "secure-boot"})
            element(QStringLiteral("feature"), {{QStringLiteral("enabled"), QStringLiteral("yes")},
                                                {QStringLiteral("name"), QLatin1String(f)}});
        m_w.writeEndElement();
    }
    const QString bios = key("Advanced", "Bios");
    if (uefi) {
        // The machine's own variable store goes along only as a copy on the
        // host: the domain must never own (and, undefined, remove) this file.
        QString vars;
        ResolveImagePath(m_ctx, m_vmPath, UefiVarsName(m_ctx, m_vmPath), &vars);
        vars = native(vars);
        // Listed among the files so that a copy can be made; the domain refers to it only if the
        // caller has given a destination under the same "UEFI Vars" key.
        if (QFileInfo(vars).isFile())
            m_out->files.append({QStringLiteral("UEFI Vars"), vars, QStringLiteral("raw"), false});
        if (m_opt.sources.contains(QStringLiteral("UEFI Vars")))
            m_w.writeTextElement(QStringLiteral("nvram"),
                                 m_opt.sources.value(QStringLiteral("UEFI Vars")));
        else if (QFileInfo(vars).isFile())
            warn(QStringLiteral("The UEFI variables (%1) go along only when the disks are "
                                "copied; the domain starts with the firmware's own.")
                     .arg(vars));
    } else if (!bios.isEmpty() && bios != QLatin1String("Default")) {
        // Reached for a BIOS of the user's own; an empty value and "Default" both leave the choice
        // to the host.
        m_w.writeStartElement(QStringLiteral("loader"));
        m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("rom"));
        m_w.writeAttribute(QStringLiteral("readonly"), QStringLiteral("yes"));
        m_w.writeCharacters(native(bios));
        m_w.writeEndElement();
    }
    // The kernel and the initial RAM disk are written independently of each other, and as paths on
    // this computer: they are not added to the files that go along.
    const QString kernel = key("Hardware", "Kernel");
    if (!kernel.isEmpty())
        m_w.writeTextElement(QStringLiteral("kernel"), native(kernel));
    const QString initrd = key("Hardware", "Initrd");
    if (!initrd.isEmpty())
        m_w.writeTextElement(QStringLiteral("initrd"), native(initrd));
    // The position in the array is the stored number: "0" boots from hard disk, "1" from floppy
    // and "2" from CD-ROM.
    static const char *const devs[] = {"hd", "fd", "cdrom"};
    const QString bootId = key("Drives", "Boot Drive ID");
    int b = -1;
    // The length test keeps to single digits, so "01" gives no boot element even if it parses as
    // 1. An empty or unknown value leaves the boot order to libvirt.
    if (StrToInt(bootId, &b) && b >= 0 && b < 3 && bootId.size() == 1)
        element(QStringLiteral("boot"), {{QStringLiteral("dev"), QLatin1String(devs[b])}});
    m_w.writeEndElement();
}

void Exporter::features()
{
    // The ACPI key works the other way round from its name: "Yes" takes ACPI away, and other
    // values, an empty one included, leave it on. The element is written for x86 alone.
    const bool acpi =
        m_arc == QLatin1String("x86") && key("Advanced", "ACPI") != QLatin1String("Yes");
    // Secure Boot keeps the firmware's variables in SMM.
    const bool smm = key("Hardware", "Firmware") == QLatin1String(kFirmwareUefiSecure);
    // Returns before the start tag, so no empty features element is written.
    if (!acpi && !smm)
        return;
    m_w.writeStartElement(QStringLiteral("features"));
    if (acpi)
        m_w.writeEmptyElement(QStringLiteral("acpi"));
    if (smm)
        element(QStringLiteral("smm"), {{QStringLiteral("state"), QStringLiteral("on")}});
    m_w.writeEndElement();
}

// Asks for exactly the stored model. Nothing is written for the two architectures named here or
// for "Default", and the host then chooses.
void Exporter::cpu()
{
    const QString cid = key("Hardware", "CID");
    if (m_arc == QLatin1String("cf") || m_arc == QLatin1String("cris") ||
        cid == QLatin1String("Default"))
        return;
    m_w.writeStartElement(QStringLiteral("cpu"));
    m_w.writeAttribute(QStringLiteral("mode"), QStringLiteral("custom"));
    m_w.writeAttribute(QStringLiteral("match"), QStringLiteral("exact"));
    // libvirt does not compare the model with the host's processor before the start; whether it
    // can run is left to the emulator.
    m_w.writeAttribute(QStringLiteral("check"), QStringLiteral("none"));
    m_w.writeStartElement(QStringLiteral("model"));
    // An unknown model makes the start fail instead of being replaced by a similar one, so the
    // guest does not quietly see another processor.
    m_w.writeAttribute(QStringLiteral("fallback"), QStringLiteral("forbid"));
    m_w.writeCharacters(cid);
    m_w.writeEndElement();
    m_w.writeEndElement();
}

// Writes the guest's clock base and timers. A start of "Now" follows the host in local time or
// UTC; a date gives a fixed start; a text that is neither falls back to UTC with a warning.
void Exporter::clock()
{
    const QString start = key("Advanced", "Start Time");
    m_w.writeStartElement(QStringLiteral("clock"));
    if (start == QLatin1String("Now")) {
        m_w.writeAttribute(QStringLiteral("offset"), yes("Hardware", "Use Local Time")
                                                         ? QStringLiteral("localtime")
                                                         : QStringLiteral("utc"));
    } else {
        // "2009-03-01T6:00:00": the emulator takes it as UTC.
        static const QRegularExpression form(
            QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{1,2}):(\\d{2}):(\\d{2})$"));
        // The hour may have one digit, which is why the parts are taken out by hand. The form
        // checks digits, not ranges: "2009-13-01T06:00:00" matches it.
        const QRegularExpressionMatch m = form.match(start);
        // Starts out invalid, so a text that does not match and a date that does not exist, such
        // as month 13, end in the same fallback.
        QDateTime t;
        if (m.hasMatch())
            t = QDateTime(
                QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()),
                Qt::UTC);
        if (t.isValid()) {
            m_w.writeAttribute(QStringLiteral("offset"), QStringLiteral("absolute"));
            // Seconds since 1970 in UTC: 2009-03-01T6:00:00 becomes 1235887200.
            m_w.writeAttribute(QStringLiteral("start"), QString::number(t.toSecsSinceEpoch()));
        } else {
            m_w.writeAttribute(QStringLiteral("offset"), QStringLiteral("utc"));
            warn(QStringLiteral("Start time \"%1\" is not a date the domain can start at; the "
                                "domain's clock starts at the host's time (UTC).")
                     .arg(start));
        }
    }
    // Timers are children of the clock element, so they have to be written before it is closed.
    if (yes("Advanced", "Enable HAL Hack"))
        element(QStringLiteral("timer"),
                {{QStringLiteral("name"), QStringLiteral("rtc")},
                 {QStringLiteral("tickpolicy"), QStringLiteral("catchup")}});
    // The other architectures here have no HPET to switch off, so the key has no effect on them.
    if (yes("Advanced", "Disable HPET") && m_arc == QLatin1String("x86"))
        element(QStringLiteral("timer"), {{QStringLiteral("name"), QStringLiteral("hpet")},
                                          {QStringLiteral("present"), QStringLiteral("no")}});
    m_w.writeEndElement();
}

// Places the hard disks first, then the CD-ROM, then the floppies. The order matters, since the
// CD-ROM takes a place that the hard disks have left free.
void Exporter::disks()
{
    static const char *const letters[] = {"A", "B", "C", "D"};
    // Counts SCSI disks alone, so with A and C on SCSI they get units 0 and 1, not 0 and 2.
    int scsiUnit = 0;
    const QString cd = key("Drives", "CDROM");
    // q35 has no IDE: the emulator puts index N on SATA port N, and so does the domain.
    const bool sata = q35();
    // Each call uses up a letter, so it is called just where a drive takes the name. The first
    // call gives "sda", whichever bus asks.
    auto sdName = [this] { return QStringLiteral("sd") + QChar(u'a' + m_sdNames++); };
    for (int i = 0; i < 4; ++i) {
        const QString l = QLatin1String(letters[i]);
        const QString stored = key(QStringLiteral("Drives"), ("HD" + l).toLatin1().constData());
        const bool scsi = key(QStringLiteral("Drives"),
                              ("HD" + l + "SCSI").toLatin1().constData()) == QLatin1String("Yes");
        // An empty place is skipped but keeps its letter: with B empty, an IDE disk C is still
        // "hdc".
        if (stored.isEmpty())
            continue;
        // The disk is still written, without its encryption element. The passphrase is not
        // available here and is not put into the domain.
        if (key(QStringLiteral("Drives"), ("HD" + l + "Enc").toLatin1().constData()) ==
            QLatin1String("Yes"))
            warn(QStringLiteral("Hard disk %1 is encrypted: define a libvirt secret with its "
                                "passphrase on the host and add it to the disk's <encryption>.")
                     .arg(l));
        const QString driveKey = QStringLiteral("HD") + l;
        // This local name hides the method of the same name, hence the this-> in the calls below.
        const QString disk = QStringLiteral("disk");
        // The bus row wins over the older SCSI flag, as in the launch.
        if (diskBus(l) == QLatin1String("VirtIO")) {
            // The name follows the disk's letter and not a count, so C on VirtIO is "vdc" even
            // when it is the only one. A unit of -1 means no address is written.
            this->disk(driveKey, disk, stored, true, QStringLiteral("vd") + QChar(u'a' + i),
                       QStringLiteral("virtio"), -1);
        } else if (scsi) {
            this->disk(driveKey, disk, stored, true, sdName(), QStringLiteral("scsi"), scsiUnit);
            // Counted up here and not in disk(), because the SATA unit follows the drive letter
            // instead.
            ++scsiUnit;
            m_scsi = true;
        } else if (sata) {
            // The unit is the disk's index, which is also its SATA port: C goes to port 2, even if
            // it is named "sda" as the first to ask.
            this->disk(driveKey, disk, stored, true, sdName(), QStringLiteral("sata"), i);
        } else {
            this->disk(driveKey, disk, stored, true, QStringLiteral("hd") + QChar(u'a' + i),
                       QStringLiteral("ide"), -1);
        }
    }
    if (!cd.isEmpty()) {
        // The CD-ROM's place is index 2, or 3 when hard disk C has it.
        const bool cTaken =
            sata ? m_usedSata.contains(2) : m_usedIde.contains(QLatin1String("hdc"));
        const bool dTaken =
            sata ? m_usedSata.contains(3) : m_usedIde.contains(QLatin1String("hdd"));
        // Looks at what was really written, so a disk C on VirtIO or SCSI, or one left out, keeps
        // index 2 free. With C taken and D free the result is 3, that is "hdd"; with both taken it
        // is -1 and there is no CD-ROM.
        const int index = !cTaken ? 2 : !dTaken ? 3 : -1;
        if (cTaken)
            warn(QStringLiteral("The CD-ROM and hard disk C share the same IDE place; the CD-ROM "
                                "moved to %1.")
                     .arg(index < 0 ? QStringLiteral("nowhere (left out)")
                                    : QStringLiteral("index 3")));
        if (index >= 0 && sata)
            disk(QStringLiteral("CDROM"), QStringLiteral("cdrom"), cd, false, sdName(),
                 QStringLiteral("sata"), index);
        else if (index >= 0)
            disk(QStringLiteral("CDROM"), QStringLiteral("cdrom"), cd, false,
                 QStringLiteral("hd") + QChar(u'a' + index), QStringLiteral("ide"), -1);
    }
    // The floppy drives have fixed names on their own controller and do not compete with the other
    // drives for places.
    const QString fa = key("Drives", "FloppyA");
    if (!fa.isEmpty())
        disk(QStringLiteral("FloppyA"), QStringLiteral("floppy"), fa, false, QStringLiteral("fda"),
             QStringLiteral("fdc"), -1);
    const QString fb = key("Drives", "FloppyB");
    if (!fb.isEmpty())
        disk(QStringLiteral("FloppyB"), QStringLiteral("floppy"), fb, false, QStringLiteral("fdb"),
             QStringLiteral("fdc"), -1);
}

// Writes one drive. The path comes from the caller's sources if they name this drive, else from a
// shared folder, an image or a host device. A drive without a full path is dropped before anything
// is written or recorded.
void Exporter::disk(const QString &driveKey, const QString &device, const QString &stored,
                    bool isImage, const QString &target, const QString &bus, int driveUnit)
{
    // The same key names the drive in the files list, which lets the caller copy an image and then
    // export again with its new location.
    QString path = m_opt.sources.value(driveKey);
    QString kind = QStringLiteral("file");
    QString format;
    bool readOnly = device == QLatin1String("cdrom");
    if (path.isEmpty()) {
        if (stored.startsWith(QLatin1String("fat:"))) {
            // fat:"folder" (read-only) or fat::rw:"folder".
            const bool rw = stored.startsWith(QLatin1String("fat::rw:"));
            // Skips the prefix, 4 characters for "fat:" and 8 for "fat::rw:". The longer one has
            // to be recognised first, since it starts with the shorter.
            QString folder = stored.mid(rw ? 8 : 4);
            // The length test covers a single quote character, which both starts and ends the text
            // and is no pair to strip.
            if (folder.size() >= 2 && folder.startsWith(QLatin1Char('"')) &&
                folder.endsWith(QLatin1Char('"')))
                folder = folder.mid(1, folder.size() - 2);
            path = native(folder);
            // Changes three things below: the source attribute becomes "dir", the image is not
            // probed for its format, and the folder is not listed among the files to go along.
            kind = QStringLiteral("dir");
            format = QStringLiteral("fat");
            readOnly = true;
            if (rw)
                warn(QStringLiteral("Hard disk %1 serves the folder %2 writable; libvirt serves "
                                    "folders read-only only.")
                         .arg(driveKey.right(1), path));
        } else {
            // A bare name of removable media is taken from the store folder, as disks are.
            path = isImage || !HasFolderPart(stored) ? image(stored) : native(stored);
            // A host device has no image file: it is passed as a block device in raw format and is
            // not listed for copying.
            if (path.startsWith(QLatin1String("/dev/")))
                kind = QStringLiteral("block");
        }
    }
    // libvirt takes no relative paths. Returning here, before the target is recorded, leaves the
    // drive's IDE or SATA place free for the CD-ROM.
    if (!QDir::isAbsolutePath(path)) {
        warn(QStringLiteral("%1: \"%2\" is not a full path; the drive is left out.")
                 .arg(driveKey, stored));
        return;
    }
    // The format is stated because libvirt does not probe images and would treat an unstated one
    // as raw, so a qcow2 guest would see the container instead of its disk.
    if (format.isEmpty())
        format = kind == QLatin1String("block") ? QStringLiteral("raw") : ImageFormatOf(path);
    // A missing image does not stop the export. Paths supplied by the caller are not checked, as
    // they may lie on another computer.
    if (kind == QLatin1String("file") && !m_opt.sources.contains(driveKey) && !QFile::exists(path))
        warn(QStringLiteral("%1: the image %2 does not exist.").arg(driveKey, path));
    if (kind == QLatin1String("file") && !m_opt.sources.contains(driveKey))
        m_out->files.append({driveKey, path, format, readOnly});

    m_usedIde << target;
    if (bus == QLatin1String("sata"))
        m_usedSata << driveUnit;
    m_w.writeStartElement(QStringLiteral("disk"));
    m_w.writeAttribute(QStringLiteral("type"), kind);
    m_w.writeAttribute(QStringLiteral("device"), device);
    QList<QPair<QString, QString>> driver = {{QStringLiteral("name"), QStringLiteral("qemu")},
                                             {QStringLiteral("type"), format}};
    // discard passes the guest's freed blocks on to the image, so it can shrink again; other buses
    // keep the emulator's defaults.
    if (bus == QLatin1String("virtio"))
        driver << qMakePair(QStringLiteral("cache"), QStringLiteral("writeback"))
               << qMakePair(QStringLiteral("discard"), QStringLiteral("unmap"));
    element(QStringLiteral("driver"), driver);
    // libvirt expects the attribute that fits the disk's type: "dev" for block, "dir" for a folder
    // and "file" for the rest. With a wrong one the source would count as missing.
    element(QStringLiteral("source"), {{kind == QLatin1String("block") ? QStringLiteral("dev")
                                        : kind == QLatin1String("dir") ? QStringLiteral("dir")
                                                                       : QStringLiteral("file"),
                                        path}});
    element(QStringLiteral("target"),
            {{QStringLiteral("dev"), target}, {QStringLiteral("bus"), bus}});
    if (readOnly)
        m_w.writeEmptyElement(QStringLiteral("readonly"));
    // Fixes the drive's place for SCSI and SATA, where names like "sda" do not tell it. The IDE,
    // VirtIO, floppy and USB callers pass -1 and leave the address to libvirt.
    if (driveUnit >= 0)
        element(QStringLiteral("address"), {{QStringLiteral("type"), QStringLiteral("drive")},
                                            {QStringLiteral("controller"), QStringLiteral("0")},
                                            {QStringLiteral("bus"), QStringLiteral("0")},
                                            {QStringLiteral("target"), QStringLiteral("0")},
                                            {QStringLiteral("unit"), QString::number(driveUnit)}});
    m_w.writeEndElement();
}

// Splitting an empty text would give a list with one empty item, and callers that test for an
// empty list would see an entry that is not there.
QStringList listItems(const QString &value)
{
    return value.isEmpty() ? QStringList() : value.split(QLatin1Char('|'));
}

// Writes one interface for each card, or emulator arguments where libvirt has no form for it. A
// number that cannot be read ends the export; other oddities are warned about and the card is
// adapted or left out.
bool Exporter::network(QString *error)
{
    if (key("Hardware", "Network") != QLatin1String("Yes"))
        return true;
    int cards = 0;
    if (!count("Network", "CardCount", &cards, error))
        return false;
    static const QRegularExpression macForm(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
    // Remembers the first card on each VLAN. A card without a VLAN counts as being on 0, so two
    // such cards are reported as sharing.
    QHash<int, int> vlanOwner;
    for (int n = 1; n <= cards; ++n) {
        const QString section = QStringLiteral("Network Card %1").arg(n);
        const QString vlanText = key(section, "VLAN");
        int vlan = 0;
        if (!vlanText.isEmpty() && !StrToInt(vlanText, &vlan)) {
            *error = NotValidVMInteger(m_vmPath, section, QStringLiteral("VLAN"), vlanText);
            return false;
        }
        // Sharing is only reported, and the card is still written. The first card stays the owner,
        // so a third one on the same VLAN is also compared with it.
        if (vlanOwner.contains(vlan))
            warn(QStringLiteral("Network cards %1 and %2 share VLAN %3; on libvirt each card has "
                                "its own connection.")
                     .arg(vlanOwner.value(vlan))
                     .arg(n)
                     .arg(vlan));
        else
            vlanOwner.insert(vlan, n);
        const QString model = key(section, "LID");
        QString mac = key(section, "MAC");
        // An empty address from here on means that none is written and the host makes one up.
        if (mac == QLatin1String("Auto"))
            mac.clear();
        else if (!macForm.match(mac).hasMatch()) {
            warn(QStringLiteral("Network card %1: MAC \"%2\" is not a MAC address; the host "
                                "chooses one.")
                     .arg(n)
                     .arg(mac));
            mac.clear();
        }
        const QString type = key(section, "VLAN Type");
        const QStringList redirs = listItems(key(section, "Redirectors"));
        const QStringList sockets =
            listItems(key(section, "Listeners")) + listItems(key(section, "Connectors"));
        if (!sockets.isEmpty())
            warn(QStringLiteral("Network card %1: its socket listeners and connectors (%2) have "
                                "no domain equivalent and are left out.")
                     .arg(n)
                     .arg(sockets.join(QStringLiteral(", "))));

        QString ifType;
        QList<QPair<QString, QString>> source;
        QString tap;
        if (type == QLatin1String("TAP Networking")) {
            ifType = QStringLiteral("ethernet");
            tap = key(section, "TapID");
        } else if (type == QLatin1String("User Networking")) {
            // The caller's choices come first: a libvirt network, then a bridge. Only without them
            // does the card stay on user networking, and port forwards then decide between
            // emulator arguments and a plain interface.
            if (!m_opt.network.isEmpty()) {
                ifType = QStringLiteral("network");
                source = {{QStringLiteral("network"), m_opt.network}};
            } else if (!m_opt.bridge.isEmpty()) {
                ifType = QStringLiteral("bridge");
                source = {{QStringLiteral("bridge"), m_opt.bridge}};
            } else if (!redirs.isEmpty()) {
                // Port forwards of user networking have no domain form here:
                // the whole card goes to the emulator's own arguments.
                QString netdev = QStringLiteral("user,id=vtnet%1").arg(n);
                // Collects the forwards that were understood, so that the warning below does not
                // list one that was dropped.
                QStringList shown;
                for (const QString &r : redirs) {
                    // "tcp:8080::80" -> hostfwd=tcp::8080-:80
                    const QStringList p = r.split(QLatin1Char(':'));
                    // Four fields are expected, and the third, the guest's address, has to be
                    // empty; a forward to a particular guest address is left out. The other
                    // forwards of the card still apply.
                    if (p.size() != 4 || !p.at(2).isEmpty()) {
                        warn(QStringLiteral("Network card %1: port forward \"%2\" is not "
                                            "understood and is left out.")
                                 .arg(n)
                                 .arg(r));
                        continue;
                    }
                    netdev += QStringLiteral(",hostfwd=%1::%2-:%3").arg(p.at(0), p.at(1), p.at(3));
                    shown << r;
                }
                // The device refers to the network back end by its id: card 2 has "vtnet2" in both
                // arguments. If the two differed, the emulator would refuse to start.
                QString dev = model + QStringLiteral(",netdev=vtnet%1").arg(n);
                if (!mac.isEmpty())
                    dev += QStringLiteral(",mac=") + mac;
                arg(QStringLiteral("-netdev"));
                arg(netdev);
                arg(QStringLiteral("-device"));
                arg(dev);
                warn(QStringLiteral("Network card %1 (user networking with port forwards %2) is "
                                    "carried as emulator arguments.")
                         .arg(n)
                         .arg(shown.join(QStringLiteral(", "))));
                // The card is complete as arguments; going on would write an interface as well and
                // the guest would see it twice.
                continue;
            } else {
                ifType = QStringLiteral("user");
            }
            // On a network or bridge the guest has an address of its own there, and the forwards
            // of user networking have nothing to act on.
            if (!redirs.isEmpty() && ifType != QLatin1String("user"))
                warn(QStringLiteral("Network card %1: its port forwards (%2) do not apply on %3 "
                                    "and are left out.")
                         .arg(n)
                         .arg(redirs.join(QStringLiteral(", ")),
                              source.isEmpty() ? QString() : source.first().second));
        } else {
            warn(QStringLiteral("Network card %1 has no connection type; it is left out.").arg(n));
            continue;
        }
        m_w.writeStartElement(QStringLiteral("interface"));
        m_w.writeAttribute(QStringLiteral("type"), ifType);
        // Left out when empty, so that libvirt generates an address. The letters are put in lower
        // case, as libvirt writes them itself.
        if (!mac.isEmpty())
            element(QStringLiteral("mac"), {{QStringLiteral("address"), mac.toLower()}});
        if (!source.isEmpty())
            element(QStringLiteral("source"), source);
        // "no" tells libvirt to use a tap device that already exists under this name instead of
        // making and removing one.
        if (!tap.isEmpty())
            element(QStringLiteral("target"), {{QStringLiteral("dev"), tap},
                                               {QStringLiteral("managed"), QStringLiteral("no")}});
        if (!model.isEmpty())
            element(QStringLiteral("model"), {{QStringLiteral("type"), model}});
        m_w.writeEndElement();
    }
    return true;
}

// Writes one element for each port. The machine file counts ports from 1 and the domain from 0, so
// "Serial Port 1" becomes port 0.
bool Exporter::serialPorts(QString *error)
{
    int ports = 0;
    if (!count("Ports", "SerialCount", &ports, error))
        return false;
    for (int n = 1; n <= ports; ++n) {
        const QString section = QStringLiteral("Serial Port %1").arg(n);
        const QString ty = key(section, "SerialTy");
        const QString value = key(section, "Serial");
        m_w.writeStartElement(QStringLiteral("serial"));
        if (ty == QLatin1String("0")) {
            m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("vc"));
        } else if (ty == QLatin1String("1")) {
            m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("dev"));
            element(QStringLiteral("source"), {{QStringLiteral("path"), native(value)}});
        } else if (ty == QLatin1String("2")) {
            m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("file"));
            element(QStringLiteral("source"), {{QStringLiteral("path"), native(value)}});
        } else if (ty == QLatin1String("3")) {
            // Just "0" turns this off: an empty value means the port listens, and the same holds
            // for "wait" below.
            const bool listen = key(section, "listen") != QLatin1String("0");
            if (listen && key(section, "wait") != QLatin1String("0"))
                warn(QStringLiteral("Serial port %1 waits for a connection before the machine "
                                    "starts; on libvirt it does not wait.")
                         .arg(n));
            m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("tcp"));
            // The same host and port are an address to listen on in "bind" mode and a peer to call
            // in "connect" mode.
            element(QStringLiteral("source"),
                    {{QStringLiteral("mode"),
                      listen ? QStringLiteral("bind") : QStringLiteral("connect")},
                     {QStringLiteral("host"), key(section, "IP")},
                     {QStringLiteral("service"), key(section, "Port")}});
            // Plain bytes without telnet negotiation, which would put extra bytes into the stream.
            element(QStringLiteral("protocol"), {{QStringLiteral("type"), QStringLiteral("raw")}});
        } else {
            // An unknown type still yields a port, connected to nothing, so that the guest finds
            // the same number of ports and the later ones keep their numbers.
            m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("null"));
        }
        element(QStringLiteral("target"), {{QStringLiteral("port"), QString::number(n - 1)}});
        m_w.writeEndElement();
    }
    return true;
}

// Works like serialPorts(), with a console, a file or nothing at the other end.
bool Exporter::parallelPorts(QString *error)
{
    int ports = 0;
    if (!count("Ports", "ParallelCount", &ports, error))
        return false;
    for (int n = 1; n <= ports; ++n) {
        const QString section = QStringLiteral("Parallel Port %1").arg(n);
        const QString ty = key(section, "ParallelTy");
        m_w.writeStartElement(QStringLiteral("parallel"));
        if (ty == QLatin1String("0")) {
            m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("vc"));
        } else if (ty == QLatin1String("1")) {
            m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("file"));
            element(QStringLiteral("source"),
                    {{QStringLiteral("path"), native(key(section, "Parallel"))}});
        } else {
            m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("null"));
        }
        element(QStringLiteral("target"), {{QStringLiteral("port"), QString::number(n - 1)}});
        m_w.writeEndElement();
    }
    return true;
}

// Writes the sound cards and then where their sound goes. Nothing is written for the three
// architectures named here or when sound is off.
void Exporter::sound()
{
    if (m_arc == QLatin1String("sparc") || m_arc == QLatin1String("cf") ||
        m_arc == QLatin1String("cris") || !yes("Audio", "Enable Sound"))
        return;
    static const QStringList known = {QStringLiteral("sb16"), QStringLiteral("es1370"),
                                      QStringLiteral("ac97"), QStringLiteral("pcspk"),
                                      QStringLiteral("ich6"), QStringLiteral("ich9")};
    // Empty parts are skipped, so an empty list gives no card and "sb16,,ac97" gives two.
    QStringList cards = key("Audio", "SID").split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Expanded only when "all" is the single entry. Its last member, "adlib", is not among the
    // known cards, so it ends in the warning below.
    if (cards == QStringList{QStringLiteral("all")})
        cards = {QStringLiteral("sb16"), QStringLiteral("es1370"), QStringLiteral("ac97"),
                 QStringLiteral("pcspk"), QStringLiteral("adlib")};
    for (const QString &c : cards) {
        if (!known.contains(c)) {
            warn(QStringLiteral("Sound card %1 has no domain equivalent and is left out.").arg(c));
            continue;
        }
        element(QStringLiteral("sound"), {{QStringLiteral("model"), c}});
    }
    // A Windows-era library means the desktop's sound server: the host's own choice.
    static const QHash<QString, QString> audio = {
        {QStringLiteral("pa"), QStringLiteral("pulseaudio")},
        {QStringLiteral("alsa"), QStringLiteral("alsa")},
        {QStringLiteral("sdl"), QStringLiteral("sdl")},
        {QStringLiteral("none"), QStringLiteral("none")}};
    // A library that is not in the table leaves the choice to the host; for the Windows ones this
    // happens without a warning.
    const QString library = key("Advanced", "AOItem");
    if (audio.contains(library))
        element(QStringLiteral("audio"), {{QStringLiteral("id"), QStringLiteral("1")},
                                          {QStringLiteral("type"), audio.value(library)}});
    else if (!IsWindowsAudioLibrary(library))
        warn(QStringLiteral("Sound output %1 has no domain equivalent; the host's is used.")
                 .arg(library));
}

// Translates the emulator's card names to libvirt's, as "std" to "vga" and "vmware" to "vmvga".
// Without a match no video element is written, and a warning is given only if a card was named.
void Exporter::video()
{
    const QString vid = key("Hardware", "VID");
    static const QHash<QString, QString> models = {
        {QStringLiteral("cirrus"), QStringLiteral("cirrus")},
        {QStringLiteral("std"), QStringLiteral("vga")},
        {QStringLiteral("vmware"), QStringLiteral("vmvga")},
        {QStringLiteral("qxl"), QStringLiteral("qxl")},
        {QStringLiteral("virtio"), QStringLiteral("virtio")},
        {QStringLiteral("none"), QStringLiteral("none")}};
    const QString model = models.value(vid);
    if (model.isEmpty()) {
        if (!vid.isEmpty())
            warn(QStringLiteral("Video card %1 has no domain equivalent; the host's default "
                                "card is used.")
                     .arg(vid));
        return;
    }
    m_w.writeStartElement(QStringLiteral("video"));
    element(QStringLiteral("model"), {{QStringLiteral("type"), model}});
    m_w.writeEndElement();
}

// Writes the USB controller, then the tablet, then the listed devices. It reports failure through
// ok, which the caller sets to true beforehand, and that happens only when the device count is not
// a number.
void Exporter::usb(bool *ok, QString *error)
{
    // The Display row, once chosen, decides the display alone (as in the launch).
    const bool vnc = key("Hardware", "Display").isEmpty() && yes("Hardware", "VNC Server") &&
                     !key("Hardware", "VNC Number").isEmpty();
    // A VNC server brings the tablet with it, because its absolute position keeps the guest's
    // pointer under the viewer's; a mouse reports movements and the two would drift apart.
    const bool tablet = yes("Hardware", "USB Tablet") || vnc;
    const bool usbOn = yes("Hardware", "Enable USB");
    // Stays 0 when USB is off, so devices still listed in the file are passed over and the tablet
    // alone may be written.
    int devices = 0;
    if (usbOn && !count("USB Devices", "Count", &devices, error)) {
        *ok = false;
        return;
    }
    // The launch adds no USB controller unless asked; libvirt would add one.
    element(QStringLiteral("controller"),
            {{QStringLiteral("type"), QStringLiteral("usb")},
             {QStringLiteral("index"), QStringLiteral("0")},
             {QStringLiteral("model"), !(usbOn || tablet) ? QStringLiteral("none")
                                       : q35()            ? QStringLiteral("qemu-xhci")
                                                          : QStringLiteral("piix3-uhci")}});
    auto input = [this](const QString &type) {
        element(QStringLiteral("input"),
                {{QStringLiteral("type"), type}, {QStringLiteral("bus"), QStringLiteral("usb")}});
    };
    if (tablet)
        input(QStringLiteral("tablet"));
    // Devices in their order, so that an import numbers them the same.
    for (int n = 1; n <= devices; ++n) {
        const QString section = QStringLiteral("USB Device %1").arg(n);
        const QString type = key(section, "Type");
        if (type == QLatin1String("MOUSE") || type == QLatin1String("KEYBOARD") ||
            type == QLatin1String("TABLET")) {
            input(type.toLower());
        } else if (type == QLatin1String("HW")) {
            // A device of the host is passed through by its vendor and product numbers. They are
            // stored as bare hexadecimal, and the prefix makes "1234" the "0x1234" that libvirt
            // expects.
            m_w.writeStartElement(QStringLiteral("hostdev"));
            m_w.writeAttribute(QStringLiteral("mode"), QStringLiteral("subsystem"));
            m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("usb"));
            m_w.writeStartElement(QStringLiteral("source"));
            element(QStringLiteral("vendor"),
                    {{QStringLiteral("id"), QStringLiteral("0x") + key(section, "VendID")}});
            element(QStringLiteral("product"),
                    {{QStringLiteral("id"), QStringLiteral("0x") + key(section, "ProdID")}});
            m_w.writeEndElement();
            m_w.writeEndElement();
        } else if (type == QLatin1String("DRIVE")) {
            // The section name, such as "USB Device 1", serves as the drive key for the caller's
            // sources and the files list. Names start at "sdq" for device 1, away from those
            // handed out from "sda" on in disks().
            const QString stored = key(section, "DrivePath");
            if (!stored.isEmpty())
                disk(section, QStringLiteral("disk"), stored, true,
                     QStringLiteral("sd") + QChar(u'p' + n), QStringLiteral("usb"), -1);
        } else if (!type.isEmpty()) {
            warn(QStringLiteral("USB device %1 of type %2 is left out.").arg(n).arg(type));
        }
    }
    if (yes("Hardware", "Enable Bluetooth"))
        warn(QStringLiteral("Bluetooth has no domain equivalent and is left out."));
}

// Chooses between no display, a VNC or SPICE server on a set port, and VNC on a port libvirt
// picks. The last is also the fallback when a server is asked for but its number cannot be used.
void Exporter::graphics()
{
    const QString display = key("Hardware", "Display");
    // A machine without a display gets no graphics element, so there is no console to open.
    if (display == QLatin1String("None"))
        return;
    // The number is added to 5900 to make the port. The limit keeps it in range: 59635 gives
    // 65535, the highest port there is.
    int number = 0;
    const bool numbered =
        StrToInt(key("Hardware", "VNC Number"), &number) && number >= 0 && number < 59636;
    if (DisplayListens(display) && numbered) {
        listenAt(display == QLatin1String("SPICE") ? QStringLiteral("spice")
                                                   : QStringLiteral("vnc"),
                 number);
    } else if (display.isEmpty() && yes("Hardware", "VNC Server") && numbered) {
        m_w.writeStartElement(QStringLiteral("graphics"));
        m_w.writeAttribute(QStringLiteral("type"), QStringLiteral("vnc"));
        // The listening address stays the host's own setting (loopback by default).
        m_w.writeAttribute(QStringLiteral("port"), QString::number(5900 + number));
        m_w.writeAttribute(QStringLiteral("autoport"), QStringLiteral("no"));
        // The keyboard layout is stated for this older VNC setting alone; the Display row's
        // servers are written by listenAt() without one.
        const QString keymap = key("Hardware", "Keyboard");
        m_w.writeAttribute(QStringLiteral("keymap"),
                           keymap.isEmpty() ? QStringLiteral("en-us") : keymap);
        m_w.writeEndElement();
    } else {
        // A window of the emulator's own has no place on a host's daemon: the
        // domain's display is reached with Open Console.
        if (!display.isEmpty() && !DisplayListens(display))
            warn(QStringLiteral("The %1 display (a window of its own) has no domain "
                                "equivalent; the domain shows its display through VNC.")
                     .arg(display));
        element(QStringLiteral("graphics"), {{QStringLiteral("type"), QStringLiteral("vnc")},
                                             {QStringLiteral("autoport"), QStringLiteral("yes")}});
    }
    if (yes("Hardware", "Full Screen Display"))
        warn(QStringLiteral("Full screen display has no domain equivalent; open the console "
                            "full screen instead."));
}

// A VNC or SPICE display of the Display row: on loopback unless "Display
// Remote", which never listens without its password.
void Exporter::listenAt(const QString &type, int number)
{
    const bool remote = yes("Hardware", "Display Remote");
    // Stays empty when remote access is off, when the caller wants no secrets in the result, or
    // when the file cannot be read. The three cases then follow the same path.
    QString password;
    if (remote && m_opt.includeSecrets) {
        QFile f(DisplaySecretPath(m_ctx, m_vmPath));
        if (f.open(QIODevice::ReadOnly))
            password = QString::fromUtf8(f.readAll());
    }
    // Listening beyond this computer takes both the setting and a password in hand; if one is
    // missing, the address falls back to loopback.
    const bool open = remote && !password.isEmpty();
    if (remote && !open)
        warn(m_opt.includeSecrets
                 ? QStringLiteral("The display is reachable from other computers but has no "
                                  "password; the domain's display listens on loopback only.")
                 : QStringLiteral("The display password is left out of the domain; its display "
                                  "listens on loopback only (set a password on the host to "
                                  "open it to other computers)."));
    // Used for both the attribute and the listen child below; libvirt rejects a domain in which
    // the two differ.
    const QString address = open ? QStringLiteral("0.0.0.0") : QStringLiteral("127.0.0.1");
    m_w.writeStartElement(QStringLiteral("graphics"));
    m_w.writeAttribute(QStringLiteral("type"), type);
    m_w.writeAttribute(QStringLiteral("port"), QString::number(5900 + number));
    m_w.writeAttribute(QStringLiteral("autoport"), QStringLiteral("no"));
    m_w.writeAttribute(QStringLiteral("listen"), address);
    if (open)
        m_w.writeAttribute(QStringLiteral("passwd"), password);
    element(QStringLiteral("listen"), {{QStringLiteral("type"), QStringLiteral("address")},
                                       {QStringLiteral("address"), address}});
    m_w.writeEndElement();
}

// Devices of today's machines: TPM (swtpm on the host), RNG, balloon.
void Exporter::devices()
{
    // The domain gets a version 2.0 TPM emulated by the host. Its state is not added to the files,
    // so secrets the guest has sealed in it do not travel with the disks.
    if (yes("Hardware", "TPM")) {
        m_w.writeStartElement(QStringLiteral("tpm"));
        m_w.writeAttribute(QStringLiteral("model"), QStringLiteral("tpm-tis"));
        element(QStringLiteral("backend"), {{QStringLiteral("type"), QStringLiteral("emulator")},
                                            {QStringLiteral("version"), QStringLiteral("2.0")}});
        m_w.writeEndElement();
        QString state;
        ResolveImagePath(m_ctx, m_vmPath, TpmStateName(m_ctx, m_vmPath), &state);
        if (QFileInfo::exists(native(state)))
            warn(QStringLiteral("The TPM's state (%1) stays here; the domain's TPM starts "
                                "empty.")
                     .arg(native(state)));
    }
    // libvirt adds a balloon to every domain unless told not to.
    element(QStringLiteral("memballoon"),
            {{QStringLiteral("model"),
              yes("Hardware", "Balloon") ? QStringLiteral("virtio") : QStringLiteral("none")}});
    // Gives the guest a VirtIO source of random numbers fed from the host's non-blocking device,
    // so a request does not wait for entropy to gather.
    if (yes("Hardware", "RNG")) {
        m_w.writeStartElement(QStringLiteral("rng"));
        m_w.writeAttribute(QStringLiteral("model"), QStringLiteral("virtio"));
        m_w.writeStartElement(QStringLiteral("backend"));
        m_w.writeAttribute(QStringLiteral("model"), QStringLiteral("random"));
        m_w.writeCharacters(QStringLiteral("/dev/urandom"));
        m_w.writeEndElement();
        m_w.writeEndElement();
    }
}

// Writes no XML of its own: it adds to the emulator arguments and warns about settings that are
// changed or lost on the way.
void Exporter::extras()
{
    if (yes("Hardware", "Do Not Start CPU"))
        warn(QStringLiteral("\"Do Not Start CPU\" has no domain equivalent; start the domain "
                            "paused instead."));
    // Disk writes go to temporary files and are gone when the domain stops; dropping this option
    // would let the guest change its disks for good.
    if (yes("Hardware", "Do Not Apply")) {
        arg(QStringLiteral("-snapshot"));
        warn(QStringLiteral("Discarding disk writes (-snapshot) is carried as an emulator "
                            "argument."));
    }
    const QString snapshot = key("Advanced", "Snapshot");
    if (!snapshot.isEmpty()) {
        arg(QStringLiteral("-loadvm"));
        arg(snapshot);
        warn(QStringLiteral("Starting from snapshot %1 is carried as an emulator argument.")
                 .arg(snapshot));
    }
    // The keys are looked for in both sections, and one "Yes" is enough. Their spelling is that of
    // the machine file and has to stay, or the setting would no longer be found.
    for (const auto &[k, what] : {std::pair{"Enable WIN2K Hack", "The Windows 2000 install hack"},
                                  std::pair{"Disable Boot Signiture", "Skipping the floppy boot "
                                                                      "signature check"}})
        if (yes("Advanced", k) || yes("Hardware", k))
            warn(QStringLiteral("%1 has no domain equivalent and is left out.")
                     .arg(QLatin1String(what)));
    const QString optional = key("Advanced", "OptionalString");
    if (!optional.isEmpty()) {
        // The text is cut into words here because no shell does it later; passed whole, it would
        // reach the emulator as one unknown option.
        const QStringList extra = SplitCommandLine(optional);
        m_args << extra;
        warn(QStringLiteral("Extra options \"%1\" are carried as emulator arguments.")
                 .arg(optional));
    }
    if (yes("Hardware", "Full Acceleration") && m_opt.domainType == QLatin1String("qemu"))
        warn(QStringLiteral("Full acceleration was asked for; the domain runs without KVM."));
    // An empty value counts as normal priority and needs no warning.
    const QString priority = key("Advanced", "Process");
    if (!priority.isEmpty() && priority != QLatin1String("Normal"))
        warn(QStringLiteral("Process priority %1 has no domain equivalent; the host's is used.")
                 .arg(priority));
}

} // namespace

// On failure *out is left untouched and *error says why; the warnings gathered until then are
// dropped as well. On success the warnings are part of the result and the caller has to show them.
bool ExportDomain(const AppContext &ctx, const QString &vmPath, const DomainExportOptions &options,
                  DomainExport *out, QString *error)
{
    DomainExport result;
    Exporter e(ctx, vmPath, options, &result);
    if (!e.run(error))
        return false;
    *out = result;
    return true;
}

// Tells an image's format by its first bytes and not by the file's suffix. A file that cannot be
// opened, or has no known signature, counts as raw.
QString ImageFormatOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("raw");
    // A short or empty file gives fewer bytes, and startsWith() then simply fails to match.
    const QByteArray head = f.read(64);
    if (head.startsWith("QFI\xfb") && head.size() >= 8) {
        // The version follows the signature as four bytes, highest first: 00 00 00 03 is version
        // 3. The casts to unsigned keep a byte above 127 from turning negative and spoiling the
        // sum.
        const int version = (uchar(head[4]) << 24) | (uchar(head[5]) << 16) |
                            (uchar(head[6]) << 8) | uchar(head[7]);
        // Versions 2 and 3 are both called qcow2; version 1 is a different, older format with its
        // own driver.
        return version == 1 ? QStringLiteral("qcow") : QStringLiteral("qcow2");
    }
    // Either a sparse disk file or the small text file that describes a disk made of several
    // parts.
    if (head.startsWith("KDMV") || head.startsWith("# Disk DescriptorFile"))
        return QStringLiteral("vmdk");
    // Dynamic disks of this format repeat their footer at the start. A fixed-size one has it only
    // at the end and comes out as raw, with its data beginning at the first byte.
    if (head.startsWith("conectix"))
        return QStringLiteral("vpc");
    if (head.startsWith("<<< Oracle VM VirtualBox Disk Image >>>"))
        return QStringLiteral("vdi");
    if (head.startsWith("LUKS\xba\xbe"))
        return QStringLiteral("luks");
    return QStringLiteral("raw");
}

// Maps the stored architecture and word size to libvirt's names: "x86" with "64 Bit" gives
// "x86_64", and with other sizes "i686". The size is ignored where there is a single name, as for
// "arm", and an unknown architecture ends as "i686".
QString LibvirtArch(const QString &arc, const QString &cpuArc)
{
    const bool wide = cpuArc == QLatin1String("64 Bit");
    if (arc == QLatin1String("x86"))
        return wide ? QStringLiteral("x86_64") : QStringLiteral("i686");
    if (arc == QLatin1String("ppc"))
        return wide ? QStringLiteral("ppc64") : QStringLiteral("ppc");
    if (arc == QLatin1String("arm"))
        return QStringLiteral("armv7l");
    if (arc == QLatin1String("mips"))
        return wide ? QStringLiteral("mips64") : QStringLiteral("mips");
    if (arc == QLatin1String("mipsel"))
        return wide ? QStringLiteral("mips64el") : QStringLiteral("mipsel");
    if (arc == QLatin1String("sparc"))
        return wide ? QStringLiteral("sparc64") : QStringLiteral("sparc");
    if (arc == QLatin1String("cf"))
        return QStringLiteral("m68k");
    if (arc == QLatin1String("ppcemb") || arc == QLatin1String("cris"))
        return arc;
    return QStringLiteral("i686");
}

// Picks the best domain type a host offers for an architecture: kvm if listed, else qemu, else the
// first one listed. If the architecture is not there, the result is empty.
QString DomainTypeFor(const QString &capabilitiesXml, const QString &arch)
{
    QXmlStreamReader r(capabilitiesXml);
    QStringList types;
    bool inArch = false;
    // Malformed XML also ends the loop, and the types found up to that point are used.
    while (!r.atEnd()) {
        r.readNext();
        // Domain types count just between the start and end of the wanted architecture. The host's
        // own arch element has no name attribute, so it does not match.
        if (r.isStartElement() && r.name() == QLatin1String("arch"))
            inArch = r.attributes().value(QLatin1String("name")) == arch;
        else if (r.isEndElement() && r.name() == QLatin1String("arch"))
            inArch = false;
        else if (inArch && r.isStartElement() && r.name() == QLatin1String("domain"))
            types << r.attributes().value(QLatin1String("type")).toString();
    }
    for (const char *t : {"kvm", "qemu"})
        if (types.contains(QLatin1String(t)))
            return QLatin1String(t);
    // value() gives an empty string for an empty list, where at() or first() would be out of
    // range.
    return types.value(0);
}

// Gives the same machine ID the same UUID at each export, so libvirt recognises a domain exported
// again. A machine without an ID gets a random one, which differs from export to export.
QString DomainUuidFor(const QString &vmid)
{
    if (vmid.isEmpty())
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Part of the computed result: with another value here, machines exported earlier would get
    // new UUIDs and no longer match their domains.
    static const QUuid ns(QStringLiteral("{6f1c2a8e-3b1d-4f0e-9a57-5d0c7e1b2a90}"));
    return QUuid::createUuidV5(ns, vmid).toString(QUuid::WithoutBraces);
}
