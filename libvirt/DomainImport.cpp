/*
 * Turns a libvirt domain's XML into a new machine definition. Parse() builds a small element tree,
 * and Importer walks it, collecting key writes and, beside them, notes on what could not be
 * carried over. The steps of Importer::run() share state through its members: architecture and
 * machine type come first because later catalogue lookups need them, and the emulator arguments
 * and disks are read before the network cards and USB devices that build on them.
 * ReadDomainForImport() stops after that walk, while ImportDomain() goes on to lay the writes over
 * the template, take a port and write the file into a store.
 */
#include "libvirt/DomainImport.h"

#include "creation/NewVMWizard.h"
#include "launch/MachineServices.h"
#include "launch/PortPool.h"
#include "platform/AppContext.h"
#include "platform/AtomicWrite.h"
#include "platform/CommandLine.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "vmdef/HardwareCatalogues.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <memory>

namespace {

// A small element tree: enough to walk a domain's description.
struct Element
{
    QString name; // local name
    QString ns;
    // Keyed by local name, without the namespace, so lookups need no prefix.
    QHash<QString, QString> attrs;
    QString text;
    // In document order, which the importer relies on when it numbers disks, cards, ports and USB
    // devices. The shared pointers keep a whole subtree alive through its root.
    QList<std::shared_ptr<Element>> children;

    QString attr(const char *a) const { return attrs.value(QLatin1String(a)); }
    // Looks at direct children only and returns the first match, or null. The pointer belongs to
    // the tree and is valid as long as the root is held.
    const Element *child(const char *n) const
    {
        for (const auto &c : children)
            if (c->name == QLatin1String(n))
                return c.get();
        return nullptr;
    }
    // A missing child and an empty one both give an empty string, so callers that must tell them
    // apart use child() instead.
    QString childText(const char *n) const
    {
        const Element *c = child(n);
        return c ? c->text.trimmed() : QString();
    }
    // Reads an attribute one level down and gives an empty string when either the child or the
    // attribute is missing, which spares callers the null checks.
    QString childAttr(const char *n, const char *a) const
    {
        const Element *c = child(n);
        return c ? c->attr(a) : QString();
    }
};

// Builds the tree in one pass over the reader, with the elements still open kept on a stack.
// Returns null with *error set when the XML is broken or the root element is not a domain.
std::shared_ptr<Element> Parse(const QString &xml, QString *error)
{
    QXmlStreamReader r(xml);
    std::shared_ptr<Element> root;
    QList<Element *> stack;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            auto e = std::make_shared<Element>();
            e->name = r.name().toString();
            e->ns = r.namespaceUri().toString();
            for (const QXmlStreamAttribute &a : r.attributes())
                e->attrs.insert(a.name().toString(), a.value().toString());
            if (stack.isEmpty())
                root = e;
            else
                stack.last()->children << e;
            // By now the element is owned by root or by its parent's child list. Without that the
            // plain pointer pushed here would dangle as soon as the local shared pointer goes out
            // of scope.
            stack << e.get();
        } else if (r.isEndElement()) {
            stack.removeLast();
        } else if (r.isCharacters() && !stack.isEmpty()) {
            // Text can arrive in several pieces, for instance around child elements, so it is
            // appended. Indentation between children lands here as well, which is why readers of
            // the text trim it.
            stack.last()->text += r.text();
        }
    }
    // The reader also counts as being at its end after an error, so the loop stops and the cause
    // is found here. This comes before the root test because broken XML can leave a half-built
    // tree that must not be returned.
    if (r.hasError()) {
        *error = QStringLiteral("The domain description is not valid XML: %1 (line %2)")
                     .arg(r.errorString())
                     .arg(r.lineNumber());
        return nullptr;
    }
    if (!root || root->name != QLatin1String("domain")) {
        *error = QStringLiteral("The description is not a libvirt domain.");
        return nullptr;
    }
    return root;
}

// The emulator arguments are recognised by this namespace and not by a prefix, since a document
// may bind any prefix to it.
const QString kQemuNs = QStringLiteral("http://libvirt.org/schemas/domain/qemu/1.0");

// Compares text only; no name is resolved. An empty address gives false, so usbAndDisplay() tests
// for emptiness before it takes a false result to mean a remote address.
bool IsLoopbackAddress(const QString &address)
{
    return address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1") ||
           address == QLatin1String("localhost");
}

// One argument as SplitCommandLine reads it back (the Windows rules).
QString QuoteArgument(const QString &arg)
{
    // Backslashes alone need no quoting, so a plain Windows path passes through unchanged. An
    // empty argument does need it: without the pair of quotes it would vanish when the line is
    // split again.
    if (!arg.isEmpty() && !arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('\t')) &&
        !arg.contains(QLatin1Char('"')))
        return arg;
    QString out = QStringLiteral("\"");
    // Backslashes are held back until the next character is known, because their meaning depends
    // on whether a quote follows.
    int slashes = 0;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++slashes;
            continue;
        }
        // Before a quote the run is doubled and one more backslash escapes the quote itself: one
        // backslash and a quote become three backslashes and a quote. Before any other character
        // the run is written as it was.
        out += QString(c == QLatin1Char('"') ? 2 * slashes + 1 : slashes, QLatin1Char('\\'));
        out += c;
        slashes = 0;
    }
    out += QString(2 * slashes, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

// One network card, gathered either from an interface element or from a pair of emulator
// arguments. Unless a reader changes the type, the card is on user networking; an empty mac later
// becomes "Auto".
struct Card
{
    QString model, mac, type = QStringLiteral("User Networking"), tap, redirectors;
};

// Walks one parsed domain and fills two results: keys, the rows for the definition file, and *out,
// with the name, the files and the losses. The tree is held by reference, so the root must outlive
// the importer. An instance is meant for a single run(), since the members gather state and are
// not reset.
class Importer
{
public:
    Importer(const Element &d, const QHash<QString, QString> &sources, DomainImport *out)
        : m_d(d)
        , m_sources(sources)
        , m_out(out)
    {}
    bool run(QString *error);
    // The rows in the order the steps produced them; ImportDomain() appends them to its own writes
    // after run() has succeeded.
    VMKeyWrites keys;

private:
    void set(const QString &s, const QString &k, const QString &v) { keys.append({s, k, v}); }
    // Records something the machine cannot take over. A loss does not stop the import; only the
    // name and architecture checks make run() fail.
    void lose(const QString &text) { m_out->losses << text; }
    bool arch(QString *error);
    void memoryAndCpu();
    void osBlock();
    void clock();
    void disks();
    void disk(const Element &e);
    void network();
    void ports();
    void soundVideo();
    void usbAndDisplay();
    void audioLibrary();
    void devices();
    void commandLine();
    void others();

    const Element &m_d;
    const QHash<QString, QString> &m_sources;
    DomainImport *m_out;
    QString m_arc;
    // The catalogue's id for the machine type, set by arch(). Later steps use it to look up
    // network cards and to decide whether SATA and USB 3 can be kept.
    QString m_mid;
    // An index and not a number of bits: 0 is 32-bit, 1 is 64-bit.
    int m_width = 0;
    // The four hard disk lists run in parallel: index 0 to 3 is HDA to HDD. An empty path marks a
    // free slot, which disk() searches for, so each list must keep exactly four entries.
    QStringList m_hd = {QString(), QString(), QString(), QString()};
    QList<bool> m_hdScsi = {false, false, false, false};
    QStringList m_hdBus = {QString(), QString(), QString(), QString()};
    QList<bool> m_hdEnc = {false, false, false, false};
    QString m_cd, m_fda, m_fdb;
    // USB drives are added by disks() and the other devices by usbAndDisplay(). The position plus
    // one is the number in the section name "USB Device N".
    QStringList m_usbDevices; // "TYPE|a|b"
    // Cards found in the emulator arguments, keyed by the card number taken from their netdev id;
    // network() merges them with m_looseCards.
    QMap<int, Card> m_cards;
    // Cards from the domain's interface elements, which carry no number of their own and fill the
    // gaps between the numbered ones.
    QList<Card> m_looseCards;
    QStringList m_extraArgs;
};

// Runs the steps in an order that matters. arch() sets the architecture and machine id the others
// look up, commandLine() must fill m_cards before network() merges them, and disks() must come
// before usbAndDisplay() so that USB drives get the first device numbers. On failure the results
// may be partly filled, so callers pass a local DomainImport.
bool Importer::run(QString *error)
{
    m_out->name = m_d.childText("name");
    // The name later becomes the file name in the store, so a domain name that does not fit as a
    // machine name is refused before any other work.
    const QString bad = CheckVMName(m_out->name);
    if (!bad.isEmpty()) {
        *error = QStringLiteral("The domain name \"%1\" cannot be a machine's name: %2")
                     .arg(m_out->name, bad);
        return false;
    }
    if (!arch(error))
        return false;
    const QString title = m_d.childText("title");
    set(QStringLiteral("General"), QStringLiteral("Window Title"),
        title.isEmpty() ? QStringLiteral("{VM NAME}") : title);
    memoryAndCpu();
    osBlock();
    clock();
    commandLine();
    disks();
    network();
    ports();
    soundVideo();
    usbAndDisplay();
    devices();
    others();
    return true;
}

// Chooses architecture, width, emulator, machine type and CPU. An unknown architecture is the one
// failure here; an unknown machine type or CPU model only costs a loss note.
bool Importer::arch(QString *error)
{
    const Element *os = m_d.child("os");
    const Element *type = os ? os->child("type") : nullptr;
    const QString a = type ? type->attr("arch") : QString();
    // Maps libvirt's name to the architecture family and width index used here, so i686 and x86_64
    // share "x86" and differ only in 0 and 1.
    static const QHash<QString, QPair<QString, int>> arcs = {
        {QStringLiteral("i686"), {QStringLiteral("x86"), 0}},
        {QStringLiteral("x86_64"), {QStringLiteral("x86"), 1}},
        {QStringLiteral("ppc"), {QStringLiteral("ppc"), 0}},
        {QStringLiteral("ppc64"), {QStringLiteral("ppc"), 1}},
        {QStringLiteral("ppcemb"), {QStringLiteral("ppcemb"), 0}},
        {QStringLiteral("armv7l"), {QStringLiteral("arm"), 0}},
        {QStringLiteral("mips"), {QStringLiteral("mips"), 0}},
        {QStringLiteral("mips64"), {QStringLiteral("mips"), 1}},
        {QStringLiteral("mipsel"), {QStringLiteral("mipsel"), 0}},
        {QStringLiteral("mips64el"), {QStringLiteral("mipsel"), 1}},
        {QStringLiteral("sparc"), {QStringLiteral("sparc"), 0}},
        {QStringLiteral("sparc64"), {QStringLiteral("sparc"), 1}},
        {QStringLiteral("m68k"), {QStringLiteral("cf"), 0}},
        {QStringLiteral("cris"), {QStringLiteral("cris"), 0}}};
    // A domain without an os or type element ends here too, as its architecture reads as empty and
    // is not in the table. That is why type can be used without a null check further down.
    if (!arcs.contains(a)) {
        *error = QStringLiteral("The domain's architecture \"%1\" has no machine here.").arg(a);
        return false;
    }
    m_arc = arcs.value(a).first;
    m_width = arcs.value(a).second;
    // A 64-bit guest stays 64-bit only if the family lists a width at index 1. Otherwise it falls
    // back to index 0, and this has to be settled before the emulator and the CPU catalogue are
    // chosen by width.
    if (!WidthsFor(m_arc).value(m_width).isEmpty() || m_width == 0) {
    } else {
        m_width = 0;
        lose(QStringLiteral("64-bit %1 has no machine here; it becomes 32-bit.").arg(m_arc));
    }
    set(QStringLiteral("General"), QStringLiteral("Arc"), m_arc);
    set(QStringLiteral("Hardware"), QStringLiteral("CPUArc"),
        QLatin1String(m_width ? kWidth64 : kWidth32));
    QString exe;
    // The row is written only when an emulator is known for this pair; otherwise the template's
    // value stays.
    if (EmulatorExeFor(m_width, m_arc, &exe))
        set(QStringLiteral("General"), QStringLiteral("Qemu EXE"), exe);

    CpuCatalogue cat;
    LoadCpuCatalogue(m_arc, m_width, &cat);
    QString mid = type->attr("machine");
    // libvirt names the versioned machine; the launch takes the family.
    if (mid.startsWith(QLatin1String("pc-q35")))
        mid = QStringLiteral("q35");
    else if (mid.startsWith(QLatin1String("pc-")))
        mid = QStringLiteral("pc");
    int mi = cat.machines.ids.indexOf(mid);
    // An unknown type falls back to the first catalogue entry, quietly when the domain names none.
    // With an empty catalogue the index stays negative and the domain's own name is written
    // instead.
    if (mi < 0 && !cat.machines.isEmpty()) {
        if (!mid.isEmpty())
            lose(QStringLiteral("Machine type %1 is not in the catalogue; %2 is used.")
                     .arg(mid, cat.machines.texts.first()));
        mi = 0;
    }
    m_mid = mi >= 0 ? cat.machines.ids.at(mi) : mid;
    set(QStringLiteral("Hardware"), QStringLiteral("MachineType"),
        mi >= 0 ? cat.machines.texts.at(mi) : mid);
    set(QStringLiteral("Hardware"), QStringLiteral("MID"), m_mid);

    const Element *cpu = m_d.child("cpu");
    QString model = cpu ? cpu->childText("model") : QString();
    // Only the mode "custom", or no mode at all, names a model that can be looked up. Other modes
    // take the CPU from the host, so any model given with them is dropped in favour of the
    // default.
    if (cpu && cpu->attr("mode") != QLatin1String("custom") && !cpu->attr("mode").isEmpty()) {
        lose(QStringLiteral("The CPU mode %1 has no machine equivalent; the emulator's default "
                            "CPU is used.")
                 .arg(cpu->attr("mode")));
        model.clear();
    }
    int ci = model.isEmpty() ? cat.cpus.ids.indexOf(QStringLiteral("Default"))
                             : cat.cpus.ids.indexOf(model);
    // Three outcomes follow: a model the catalogue lacks is written as it stands, a known model or
    // a listed "Default" uses the catalogue's text and id, and a catalogue without "Default" gets
    // fixed default rows.
    if (ci < 0 && !model.isEmpty()) {
        lose(QStringLiteral("CPU model %1 is not in the catalogue; it is kept as given.")
                 .arg(model));
        set(QStringLiteral("Hardware"), QStringLiteral("CPUType"), model);
        set(QStringLiteral("Hardware"), QStringLiteral("CID"), model);
    } else if (ci >= 0) {
        set(QStringLiteral("Hardware"), QStringLiteral("CPUType"), cat.cpus.texts.at(ci));
        set(QStringLiteral("Hardware"), QStringLiteral("CID"), cat.cpus.ids.at(ci));
    } else {
        set(QStringLiteral("Hardware"), QStringLiteral("CPUType"), QStringLiteral("Qemu Default"));
        set(QStringLiteral("Hardware"), QStringLiteral("CID"), QStringLiteral("Default"));
    }
    return true;
}

// Writes memory in whole MiB and the processor count, both held to at least 1 so that a missing or
// unreadable value still gives a machine with valid numbers.
void Importer::memoryAndCpu()
{
    const Element *mem = m_d.child("memory");
    qint64 amount = mem ? mem->text.trimmed().toLongLong() : 0;
    const QString unit = mem ? mem->attr("unit") : QString();
    // Factors that turn one of the named unit into MiB. No unit means KiB, as libvirt defines it.
    static const QHash<QString, double> toMiB = {{QString(), 1.0 / 1024},
                                                 {QStringLiteral("KiB"), 1.0 / 1024},
                                                 {QStringLiteral("k"), 1.0 / 1024},
                                                 {QStringLiteral("MiB"), 1},
                                                 {QStringLiteral("M"), 1},
                                                 {QStringLiteral("GiB"), 1024},
                                                 {QStringLiteral("G"), 1024},
                                                 {QStringLiteral("b"), 1.0 / 1048576},
                                                 {QStringLiteral("bytes"), 1.0 / 1048576},
                                                 {QStringLiteral("TiB"), 1048576.0}};
    // The fraction is cut off: 4194304 KiB times 1/1024 gives 4096, while 512 KiB gives 0 and is
    // raised to 1 below.
    amount = qint64(double(amount) * toMiB.value(unit, 1.0 / 1024));
    set(QStringLiteral("Hardware"), QStringLiteral("RAM"),
        QString::number(qMax<qint64>(1, amount)));
    const QString vcpu = m_d.childText("vcpu");
    set(QStringLiteral("Hardware"), QStringLiteral("Processors"),
        vcpu.isEmpty() ? QStringLiteral("1") : QString::number(qMax(1, vcpu.toInt())));
}

// Carries over the direct kernel boot, the firmware, the boot device and ACPI. Firmware and loader
// are judged together, since a domain can ask for UEFI through either of them.
void Importer::osBlock()
{
    const Element *os = m_d.child("os");
    if (!os)
        return;
    set(QStringLiteral("Hardware"), QStringLiteral("Kernel"), os->childText("kernel"));
    set(QStringLiteral("Hardware"), QStringLiteral("Initrd"), os->childText("initrd"));
    if (!os->childText("cmdline").isEmpty())
        lose(QStringLiteral("The kernel command line \"%1\" is kept but not given to the kernel.")
                 .arg(os->childText("cmdline")));
    set(QStringLiteral("Hardware"), QStringLiteral("Append"), os->childText("cmdline"));
    const Element *loader = os->child("loader");
    // UEFI is recognised from the automatic firmware choice or from a flash loader. Any other
    // loader is taken as a BIOS image and its path is kept in the "Bios" row.
    const bool efi = os->attr("firmware") == QLatin1String("efi") ||
                     (loader && loader->attr("type") == QLatin1String("pflash"));
    if (efi) {
        bool secure = loader && loader->attr("secure") == QLatin1String("yes");
        // A secure-boot feature listed under firmware overrides the loader's attribute:
        // secure="yes" on the loader with the feature's enabled="no" gives plain UEFI.
        if (const Element *fw = os->child("firmware"))
            for (const auto &f : fw->children)
                if (f->attr("name") == QLatin1String("secure-boot"))
                    secure = f->attr("enabled") == QLatin1String("yes");
        set(QStringLiteral("Hardware"), QStringLiteral("Firmware"),
            QLatin1String(secure ? kFirmwareUefiSecure : kFirmwareUefi));
        if (!os->childText("nvram").isEmpty())
            lose(QStringLiteral("The UEFI variables (%1) stay on the host; the machine starts "
                                "with a fresh variable store.")
                     .arg(os->childText("nvram")));
    } else if (loader) {
        set(QStringLiteral("Advanced"), QStringLiteral("Bios"), loader->text.trimmed());
    } else if (!os->attr("firmware").isEmpty()) {
        lose(QStringLiteral("Firmware %1 has no machine equivalent; the machine starts with "
                            "the BIOS.")
                 .arg(os->attr("firmware")));
    }
    QStringList boots;
    for (const auto &c : os->children)
        if (c->name == QLatin1String("boot"))
            boots << c->attr("dev");
    // The text and the id are a pair and must be changed together. A device outside the table,
    // such as network, and a domain without a boot element both give "None" and "3".
    static const QHash<QString, QPair<QString, QString>> dev = {
        {QStringLiteral("hd"), {QStringLiteral("Hard Disk"), QStringLiteral("0")}},
        {QStringLiteral("fd"), {QStringLiteral("Floppy Disk"), QStringLiteral("1")}},
        {QStringLiteral("cdrom"), {QStringLiteral("CD-ROM"), QStringLiteral("2")}}};
    const auto b = dev.value(boots.value(0), {QStringLiteral("None"), QStringLiteral("3")});
    if (!boots.isEmpty() && !dev.contains(boots.first()))
        lose(QStringLiteral("Booting from %1 has no machine equivalent.").arg(boots.first()));
    // The order of the boot elements is the boot order, so the first one is the device that
    // matters most.
    if (boots.size() > 1)
        lose(QStringLiteral("Only the first boot device (%1) is kept.").arg(boots.first()));
    set(QStringLiteral("Drives"), QStringLiteral("Boot Drive"), b.first);
    set(QStringLiteral("Drives"), QStringLiteral("Boot Drive ID"), b.second);
    // Only x86 gets this row. A domain that has the acpi feature writes "No", and one without it
    // writes "Yes".
    if (m_arc == QLatin1String("x86")) {
        const Element *f = m_d.child("features");
        set(QStringLiteral("Advanced"), QStringLiteral("ACPI"),
            f && f->child("acpi") ? QStringLiteral("No") : QStringLiteral("Yes"));
    }
}

// Maps the clock offset to a start time and a local time flag, and two timers to their switches. A
// domain without a clock element gets "Now", UTC and both switches off.
void Importer::clock()
{
    const Element *c = m_d.child("clock");
    const QString offset = c ? c->attr("offset") : QString();
    QString start = QStringLiteral("Now");
    QString local = QStringLiteral("No");
    if (offset == QLatin1String("localtime")) {
        local = QStringLiteral("Yes");
    } else if (offset == QLatin1String("absolute")) {
        local = QStringLiteral("Yes"); // unused beside a start date; as a new machine has it
        // The start attribute counts seconds since the epoch in UTC. Reading it as UTC keeps the
        // importing computer's time zone out of the result.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(c->attr("start").toLongLong(), Qt::UTC);
        // The hour is added as a bare number, without a leading zero, and minutes and seconds are
        // always zero: a start at 09:30 gives "T9:00:00" and a note about the lost half hour.
        start = t.toString(QStringLiteral("yyyy-MM-dd'T'")) + QString::number(t.time().hour()) +
                QStringLiteral(":00:00");
        if (t.time().minute() || t.time().second())
            lose(QStringLiteral("The start time keeps only its hour: %1.").arg(start));
    } else if (!offset.isEmpty() && offset != QLatin1String("utc")) {
        lose(QStringLiteral("Clock offset %1 has no machine equivalent; the machine uses UTC.")
                 .arg(offset));
    }
    set(QStringLiteral("Advanced"), QStringLiteral("Start Time"), start);
    set(QStringLiteral("Hardware"), QStringLiteral("Use Local Time"), local);
    // Each switch needs both attributes of its timer to match: rtc with the tick policy "catchup",
    // and hpet marked as not present. Other timers are passed over without a loss note.
    bool hal = false, noHpet = false;
    if (c)
        for (const auto &t : c->children) {
            if (t->name != QLatin1String("timer"))
                continue;
            if (t->attr("name") == QLatin1String("rtc") &&
                t->attr("tickpolicy") == QLatin1String("catchup"))
                hal = true;
            else if (t->attr("name") == QLatin1String("hpet") &&
                     t->attr("present") == QLatin1String("no"))
                noHpet = true;
        }
    set(QStringLiteral("Advanced"), QStringLiteral("Enable HAL Hack"),
        hal ? QStringLiteral("Yes") : QStringLiteral("No"));
    set(QStringLiteral("Advanced"), QStringLiteral("Disable HPET"),
        noHpet ? QStringLiteral("Yes") : QStringLiteral("No"));
}

// Collects all disks first and writes the rows afterwards, because a disk's slot may depend on
// those before it. Without a devices element nothing is written and the template's drive rows
// stay.
void Importer::disks()
{
    const Element *devices = m_d.child("devices");
    if (!devices)
        return;
    for (const auto &e : devices->children)
        if (e->name == QLatin1String("disk"))
            disk(*e);
    static const char *const letters[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) {
        const QString l = QLatin1String(letters[i]);
        set(QStringLiteral("Drives"), QStringLiteral("HD") + l, m_hd.at(i));
        // The flag is written only when it is "Yes"; for other disks no row is added. The same
        // holds for "Enc" below.
        if (m_hdScsi.at(i))
            set(QStringLiteral("Drives"), QStringLiteral("HD") + l + QStringLiteral("SCSI"),
                QStringLiteral("Yes"));
        // Only what the older SCSI flag cannot say gets the bus row.
        if (m_hdBus.at(i) == QLatin1String("VirtIO") || m_hdBus.at(i) == QLatin1String("SCSI"))
            set(QStringLiteral("Drives"), QStringLiteral("HD") + l + QStringLiteral("Bus"),
                m_hdBus.at(i));
        if (m_hdEnc.at(i))
            set(QStringLiteral("Drives"), QStringLiteral("HD") + l + QStringLiteral("Enc"),
                QStringLiteral("Yes"));
    }
    set(QStringLiteral("Drives"), QStringLiteral("CDROM"), m_cd);
    set(QStringLiteral("Drives"), QStringLiteral("FloppyA"), m_fda);
    set(QStringLiteral("Drives"), QStringLiteral("FloppyB"), m_fdb);
}

// Places one disk in three steps: find its source, choose the drive key, then store the path under
// that key. Each early return leaves the disk out; all but an empty CD-ROM drive leave a loss
// note.
void Importer::disk(const Element &e)
{
    const QString type = e.attr("type");
    // libvirt treats a disk element without a device attribute as a hard disk.
    const QString device = e.attr("device").isEmpty() ? QStringLiteral("disk") : e.attr("device");
    const QString target = e.childAttr("target", "dev");
    const QString bus = e.childAttr("target", "bus");
    QString value;
    bool file = false;
    if (type == QLatin1String("file")) {
        value = e.childAttr("source", "file");
        file = true;
    } else if (type == QLatin1String("block")) {
        value = e.childAttr("source", "dev");
    } else if (type == QLatin1String("dir") &&
               e.childAttr("driver", "type") == QLatin1String("fat")) {
        // A host folder shown as a FAT disk keeps QEMU's own notation, with the path in quotes.
        // Folders with another driver type fall to the branch below and are left out.
        value = QStringLiteral("fat:\"%1\"").arg(e.childAttr("source", "dir"));
    } else {
        lose(QStringLiteral("Disk %1 (%2) has no machine equivalent and is left out.")
                 .arg(target, type));
        return;
    }
    QString key;
    if (device == QLatin1String("cdrom")) {
        // An empty CD-ROM drive is normal and is dropped without a note. It also does not use up
        // the single CD-ROM place, so a later drive with a disc still gets it.
        if (!m_cd.isEmpty() || (value.isEmpty())) {
            if (!value.isEmpty())
                lose(QStringLiteral("Only one CD-ROM is kept; %1 is left out.").arg(value));
            return;
        }
        key = QStringLiteral("CDROM");
    } else if (device == QLatin1String("floppy")) {
        // Any target but fdb counts as the first floppy drive.
        key =
            target == QLatin1String("fdb") ? QStringLiteral("FloppyB") : QStringLiteral("FloppyA");
    } else if (bus == QLatin1String("usb")) {
        // The number is the place the drive is about to take in m_usbDevices, so the key matches
        // the "USB Device N" section written by usbAndDisplay().
        key = QStringLiteral("USB Device %1").arg(m_usbDevices.size() + 1);
    } else {
        // hda..hdd keep their place; others take the first free one.
        int slot = -1;
        // The third letter gives the slot: hdc is 'c' minus 'a', so 2, which is HDC. Targets such
        // as vdaa are too long for this test and are placed in a free slot.
        if (bus == QLatin1String("ide") && target.size() == 3 &&
            target.startsWith(QLatin1String("hd")))
            slot = target.at(2).unicode() - 'a';
        else if (bus == QLatin1String("sata") && e.child("address"))
            slot = e.childAttr("address", "unit").toInt(); // q35's SATA port N is index N
        else if (bus == QLatin1String("virtio") && target.size() == 3 &&
                 target.startsWith(QLatin1String("vd")))
            slot = target.at(2).unicode() - 'a';
        // No slot yet, one past HDD such as vde (4), or one already taken: all of these move the
        // disk to the first empty slot. The search gives -1 when all four are in use.
        if (slot < 0 || slot > 3 || !m_hd.at(slot).isEmpty())
            slot = m_hd.indexOf(QString());
        if (slot < 0) {
            lose(QStringLiteral("Only four hard disks are kept; %1 is left out.").arg(value));
            return;
        }
        static const QHash<QString, QString> buses = {
            {QStringLiteral("ide"), QStringLiteral("IDE")},
            {QStringLiteral("sata"), QStringLiteral("IDE")},
            {QStringLiteral("scsi"), QStringLiteral("SCSI")},
            {QStringLiteral("virtio"), QStringLiteral("VirtIO")}};
        // A bus outside the table leaves an empty bus name, so no bus row is written and the disk
        // takes the IDE default. SATA is kept without a note on q35, where the loss would not be
        // true.
        if (!buses.contains(bus))
            lose(QStringLiteral("Disk %1 on the %2 bus becomes an IDE disk.").arg(target, bus));
        else if (bus == QLatin1String("sata") && m_mid != QLatin1String("q35"))
            lose(QStringLiteral("Disk %1 on the SATA bus becomes an IDE disk.").arg(target));
        m_hdScsi[slot] = bus == QLatin1String("scsi");
        m_hdBus[slot] = buses.value(bus);
        // Only the presence of the encryption element is recorded; nothing inside it is read or
        // carried over.
        m_hdEnc[slot] = e.child("encryption") != nullptr;
        key = QStringLiteral("HD") + QChar(u'A' + slot);
    }
    // The file is listed with the path the domain gives, before a replacement is looked up below.
    // Its key is the one under which the caller can name a replacement. Block devices and FAT
    // folders are not listed.
    if (file)
        m_out->files.append({key, value, device == QLatin1String("disk")});
    // A replacement path takes the place of the domain's own; without one for this key the
    // original path stays.
    value = m_sources.value(key, value);
    if (key == QLatin1String("CDROM"))
        m_cd = value;
    else if (key == QLatin1String("FloppyA"))
        m_fda = value;
    else if (key == QLatin1String("FloppyB"))
        m_fdb = value;
    else if (key.startsWith(QLatin1String("USB Device")))
        m_usbDevices << QStringLiteral("DRIVE|") + value;
    else
        m_hd[key.at(2).unicode() - 'A'] = value;
}

// Reads the interface elements, merges them with the cards from the emulator arguments and writes
// one section per card. Needs m_cards from commandLine() and the architecture and machine id from
// arch().
void Importer::network()
{
    const Element *devices = m_d.child("devices");
    QList<Card> cards;
    if (devices)
        for (const auto &e : devices->children) {
            if (e->name != QLatin1String("interface"))
                continue;
            Card c;
            c.model = e->childAttr("model", "type");
            c.mac = e->childAttr("mac", "address");
            const QString type = e->attr("type");
            // A TAP card needs the name of its host device. An ethernet interface without one is
            // handled like the other types and ends up on user networking with a loss note.
            if (type == QLatin1String("ethernet") && !e->childAttr("target", "dev").isEmpty()) {
                c.type = QStringLiteral("TAP Networking");
                c.tap = e->childAttr("target", "dev");
            } else if (type != QLatin1String("user")) {
                // A source names either a libvirt network or a bridge; whichever is found goes
                // into the note, so the user can see which connection was replaced.
                QString where = e->childAttr("source", "network");
                if (where.isEmpty())
                    where = e->childAttr("source", "bridge");
                lose(QStringLiteral("Network card %1 (%2 %3) uses user networking here.")
                         .arg(m_looseCards.size() + 1)
                         .arg(type, where)
                         .trimmed());
            }
            m_looseCards << c;
        }
    // Cards carried as emulator arguments keep their place.
    QList<Card> ordered;
    // Walks the final positions from 1. A number present in m_cards takes its card, and the gaps
    // take the loose cards in order: with argument card 2 and two interfaces the result is
    // interface, argument card, interface.
    int loose = 0;
    const int total = m_cards.size() + m_looseCards.size();
    for (int n = 1; n <= total; ++n)
        ordered << (m_cards.contains(n) ? m_cards.value(n) : m_looseCards.value(loose++));
    PairedList nics;
    LoadNicCatalogue(m_arc, m_mid, &nics);
    set(QStringLiteral("Hardware"), QStringLiteral("Network"),
        ordered.isEmpty() ? QStringLiteral("No") : QStringLiteral("Yes"));
    set(QStringLiteral("Network"), QStringLiteral("CardCount"), QString::number(ordered.size()));
    for (int i = 0; i < ordered.size(); ++i) {
        const Card &c = ordered.at(i);
        const QString s = QStringLiteral("Network Card %1").arg(i + 1);
        QString model = c.model;
        // A card without a model gets the first one in the catalogue, so that the section does not
        // end up without a model while there is one to choose.
        if (model.isEmpty() && !nics.isEmpty())
            model = nics.ids.first();
        // A model the catalogue lacks is still written by name in "Lan Card" and "LID". Only the
        // numeric id falls back to 0, because it is a list position and cannot be negative.
        const int at = nics.ids.indexOf(model);
        set(s, QStringLiteral("Lan Card"), at >= 0 ? nics.texts.at(at) : model);
        set(s, QStringLiteral("Lan Card ID"), QString::number(qMax(0, at)));
        set(s, QStringLiteral("LID"), model);
        // Each card on a VLAN of its own: on libvirt no two cards share one.
        set(s, QStringLiteral("VLAN"), QString::number(i));
        set(s, QStringLiteral("VLAN Type"), c.type);
        set(s, QStringLiteral("MAC"), c.mac.isEmpty() ? QStringLiteral("Auto") : c.mac);
        set(s, QStringLiteral("Redirectors"), c.redirectors);
        set(s, QStringLiteral("Listeners"), QString());
        set(s, QStringLiteral("Connectors"), QString());
        // The row exists only for TAP cards; for the others the section has no "TapID" at all.
        if (!c.tap.isEmpty())
            set(s, QStringLiteral("TapID"), c.tap);
    }
}

// Writes serial and parallel ports, counted apart. A port of an unknown type is skipped before its
// counter goes up, so the next usable port takes its number and the sections stay without gaps up
// to the counts written at the end.
void Importer::ports()
{
    const Element *devices = m_d.child("devices");
    int serial = 0, parallel = 0;
    if (devices)
        for (const auto &e : devices->children) {
            const bool isSerial = e->name == QLatin1String("serial");
            if (!isSerial && e->name != QLatin1String("parallel"))
                continue;
            const QString type = e->attr("type");
            const QString path = e->childAttr("source", "path");
            if (isSerial) {
                const QString s = QStringLiteral("Serial Port %1").arg(serial + 1);
                // Keeps "Console" for the types that have no path. That includes tcp, whose
                // address goes into rows of its own.
                QString ty, value = QStringLiteral("Console");
                // The type codes for a serial port are 0 for the console, 1 for a host device, 2
                // for a file and 3 for TCP. Parallel ports have codes of their own below, where a
                // file is 1.
                if (type == QLatin1String("vc") || type == QLatin1String("pty")) {
                    ty = QStringLiteral("0");
                    if (type == QLatin1String("pty"))
                        lose(QStringLiteral("Serial port %1 (a host pseudo-terminal) becomes the "
                                            "console.")
                                 .arg(serial + 1));
                } else if (type == QLatin1String("dev")) {
                    ty = QStringLiteral("1");
                    value = path;
                } else if (type == QLatin1String("file")) {
                    ty = QStringLiteral("2");
                    value = path;
                } else if (type == QLatin1String("tcp")) {
                    // In libvirt "bind" means that the domain waits for a connection, which
                    // becomes listen "1"; "connect" and anything else become "0".
                    ty = QStringLiteral("3");
                    set(s, QStringLiteral("IP"), e->childAttr("source", "host"));
                    set(s, QStringLiteral("Port"), e->childAttr("source", "service"));
                    set(s, QStringLiteral("listen"),
                        e->childAttr("source", "mode") == QLatin1String("bind")
                            ? QStringLiteral("1")
                            : QStringLiteral("0"));
                    set(s, QStringLiteral("wait"), QStringLiteral("0"));
                } else {
                    lose(QStringLiteral("Serial port of type %1 has no machine equivalent.")
                             .arg(type));
                    continue;
                }
                set(s, QStringLiteral("SerialTy"), ty);
                set(s, QStringLiteral("Serial"), value);
                ++serial;
            } else {
                const QString s = QStringLiteral("Parallel Port %1").arg(parallel + 1);
                if (type == QLatin1String("vc")) {
                    set(s, QStringLiteral("ParallelTy"), QStringLiteral("0"));
                    set(s, QStringLiteral("Parallel"), QStringLiteral("Console"));
                } else if (type == QLatin1String("file")) {
                    set(s, QStringLiteral("ParallelTy"), QStringLiteral("1"));
                    set(s, QStringLiteral("Parallel"), path);
                } else {
                    lose(QStringLiteral("Parallel port of type %1 has no machine equivalent.")
                             .arg(type));
                    continue;
                }
                ++parallel;
            }
        }
    set(QStringLiteral("Ports"), QStringLiteral("SerialCount"), QString::number(serial));
    set(QStringLiteral("Ports"), QStringLiteral("ParallelCount"), QString::number(parallel));
}

// Chooses one sound card and one video card, since the machine has a single row for each. The
// first video element wins; several sound cards are kept only as the full set described below.
void Importer::soundVideo()
{
    const Element *devices = m_d.child("devices");
    QStringList sounds;
    QString video;
    if (devices)
        for (const auto &e : devices->children) {
            if (e->name == QLatin1String("sound"))
                sounds << e->attr("model");
            else if (e->name == QLatin1String("video") && video.isEmpty())
                video = e->childAttr("model", "type");
        }
    PairedList list;
    LoadSoundCatalogue(m_arc, &list);
    QString sid = sounds.value(0);
    QStringList all = {QStringLiteral("sb16"), QStringLiteral("es1370"), QStringLiteral("ac97"),
                       QStringLiteral("pcspk")};
    // Both lists are sorted so that the order in the domain does not matter. Exactly these four
    // cards, each once, become the entry "all", provided the catalogue has it; any other mix keeps
    // the first card only.
    if (sounds.size() > 1) {
        QStringList sorted = sounds;
        std::sort(sorted.begin(), sorted.end());
        std::sort(all.begin(), all.end());
        if (sorted == all && list.ids.contains(QStringLiteral("all")))
            sid = QStringLiteral("all");
        else
            lose(QStringLiteral("Only the first sound card (%1) is kept.").arg(sid));
    }
    int at = list.ids.indexOf(sid);
    if (!sid.isEmpty() && at < 0) {
        lose(
            QStringLiteral("Sound card %1 is not in the catalogue; it is kept as given.").arg(sid));
    }
    set(QStringLiteral("Audio"), QStringLiteral("Enable Sound"),
        sid.isEmpty() ? QStringLiteral("No") : QStringLiteral("Yes"));
    // The default card is filled in only after "Enable Sound" has been written from the domain's
    // own card. Done earlier, it would switch sound on for a domain that has none.
    if (sid.isEmpty() && !list.isEmpty()) {
        sid = list.ids.first();
        at = 0;
    }
    set(QStringLiteral("Audio"), QStringLiteral("SoundCard"), at >= 0 ? list.texts.at(at) : sid);
    set(QStringLiteral("Audio"), QStringLiteral("SoundID"), QString::number(qMax(0, at)));
    set(QStringLiteral("Audio"), QStringLiteral("SID"), sid);
    audioLibrary();

    // libvirt's model names on the left, the ids used here on the right; "vga" and "vmvga" are the
    // two that differ.
    static const QHash<QString, QString> vids = {
        {QStringLiteral("cirrus"), QStringLiteral("cirrus")},
        {QStringLiteral("vga"), QStringLiteral("std")},
        {QStringLiteral("vmvga"), QStringLiteral("vmware")},
        {QStringLiteral("qxl"), QStringLiteral("qxl")},
        {QStringLiteral("virtio"), QStringLiteral("virtio")}};
    LoadVideoCatalogue(m_arc, &list);
    QString vid = vids.value(video);
    // A mapped card must also be in this architecture's catalogue. If not, the first entry is
    // used, or "std" when the catalogue is empty. A domain without video, or with "none", takes
    // this path without a loss note.
    if (vid.isEmpty() || !list.ids.contains(vid)) {
        const QString fallback = list.ids.value(0, QStringLiteral("std"));
        if (!video.isEmpty() && video != QLatin1String("none"))
            lose(QStringLiteral("Video card %1 has no machine equivalent; %2 is used.")
                     .arg(video, fallback));
        vid = fallback;
    }
    at = list.ids.indexOf(vid);
    set(QStringLiteral("Hardware"), QStringLiteral("Video Card"),
        at >= 0 ? list.texts.at(at) : vid);
    set(QStringLiteral("Hardware"), QStringLiteral("VideoID"), QString::number(qMax(0, at)));
    set(QStringLiteral("Hardware"), QStringLiteral("VID"), vid);
}

// The domain's sound output; without one the machine keeps the template's
// library (the desktop's sound server).
void Importer::audioLibrary()
{
    const Element *devices = m_d.child("devices");
    const Element *audio = devices ? devices->child("audio") : nullptr;
    if (!audio)
        return;
    static const QHash<QString, QString> ids = {
        {QStringLiteral("pulseaudio"), QStringLiteral("pa")},
        {QStringLiteral("alsa"), QStringLiteral("alsa")},
        {QStringLiteral("sdl"), QStringLiteral("sdl")},
        {QStringLiteral("none"), QStringLiteral("none")}};
    const PairedList libs = AudioLibraries();
    const int at = libs.ids.indexOf(ids.value(audio->attr("type")));
    // Reached for a type outside the table and for a library that AudioLibraries() does not list.
    // Returning here leaves the template's rows as they are, which is the sound server named in
    // the note.
    if (at < 0) {
        lose(QStringLiteral("Sound output %1 has no machine equivalent; the desktop's sound "
                            "server is used.")
                 .arg(audio->attr("type")));
        return;
    }
    set(QStringLiteral("Advanced"), QStringLiteral("Audio Output"), libs.texts.at(at));
    set(QStringLiteral("Advanced"), QStringLiteral("AOID"), QString::number(at));
    set(QStringLiteral("Advanced"), QStringLiteral("AOItem"), libs.ids.at(at));
}

// TPM, RNG and balloon of today's machines.
void Importer::devices()
{
    const Element *devices = m_d.child("devices");
    bool tpm = false, rng = false, balloon = true; // libvirt's default balloon
    if (devices)
        for (const auto &e : devices->children) {
            if (e->name == QLatin1String("tpm")) {
                // Any TPM switches the row on, even one passed through from the host; the note
                // tells the user that its contents do not come along.
                tpm = true;
                if (e->childAttr("backend", "type") != QLatin1String("emulator"))
                    lose(QStringLiteral("A TPM of type %1 has no machine equivalent; the "
                                        "machine's TPM is an emulated one.")
                             .arg(e->childAttr("backend", "type")));
            } else if (e->name == QLatin1String("rng")) {
                rng = true;
            } else if (e->name == QLatin1String("memballoon")) {
                // Only an explicit "none" turns the balloon off; a domain that says nothing keeps
                // the default set above.
                balloon = e->attr("model") != QLatin1String("none");
            }
        }
    set(QStringLiteral("Hardware"), QStringLiteral("TPM"),
        tpm ? QStringLiteral("Yes") : QStringLiteral("No"));
    set(QStringLiteral("Hardware"), QStringLiteral("RNG"),
        rng ? QStringLiteral("Yes") : QStringLiteral("No"));
    set(QStringLiteral("Hardware"), QStringLiteral("Balloon"),
        balloon ? QStringLiteral("Yes") : QStringLiteral("No"));
}

// Reads USB devices and the display in one pass over the devices, then writes their rows. It must
// run after disks(), because m_usbDevices may already hold USB drives whose numbers were used as
// drive keys.
void Importer::usbAndDisplay()
{
    const Element *devices = m_d.child("devices");
    bool usb = false, tablet = false, vnc = false, graphics = false, displayRemote = false;
    QString display;
    QString vncNumber = QStringLiteral("1"), keymap = QStringLiteral("en-us");
    if (devices)
        for (const auto &e : devices->children) {
            if (e->name == QLatin1String("controller") && e->attr("type") == QLatin1String("usb") &&
                e->attr("model") != QLatin1String("none"))
                usb = true;
            if (e->name == QLatin1String("input") && e->attr("bus") == QLatin1String("usb")) {
                const QString t = e->attr("type");
                // The first tablet becomes the "USB Tablet" setting. A second one, and other USB
                // input such as a keyboard or mouse, goes into the device list under its type in
                // capitals.
                if (t == QLatin1String("tablet") && !tablet)
                    tablet = true;
                else
                    m_usbDevices << t.toUpper();
            }
            if (e->name == QLatin1String("hostdev") && e->attr("type") == QLatin1String("usb")) {
                const Element *src = e->child("source");
                // Drops the prefix and leading zeros, so "0x0abc" becomes "abc". Text that is not
                // a hexadecimal number is passed on unchanged.
                auto hex = [](const QString &id) {
                    bool ok = false;
                    const uint v = id.toUInt(&ok, 16);
                    return ok ? QString::number(v, 16) : id;
                };
                if (src && src->child("vendor"))
                    m_usbDevices << QStringLiteral("HW|") + hex(src->childAttr("vendor", "id")) +
                                        QLatin1Char('|') + hex(src->childAttr("product", "id"));
                else
                    lose(QStringLiteral("A USB host device without vendor and product is left "
                                        "out."));
            }
            // Only the first graphics element counts, since the machine has one display; further
            // ones are passed over without a note.
            if (e->name == QLatin1String("graphics") && !graphics) {
                graphics = true;
                const QString type = e->attr("type");
                const int port = e->attr("port").toInt();
                // VNC display numbers start at port 5900, so port 5901 is display 1. With an
                // automatic port or a lower number there is nothing to compute the display from.
                const bool fixed = e->attr("autoport") != QLatin1String("yes") && port >= 5900;
                // A listening address says the display row (the older VNC
                // keys never name one).
                QString listen = e->attr("listen");
                const Element *l = e->child("listen");
                if (listen.isEmpty() && l)
                    listen = l->attr("address");
                // Both spellings count: the attribute on graphics and the listen element inside
                // it. The element counts even without an address.
                const bool row = !e->attr("listen").isEmpty() || l;
                // Listening on a libvirt network counts as remote even without an address, because
                // such a display is bound to the host's side of that network.
                const bool remote = (l && l->attr("type") == QLatin1String("network")) ||
                                    (!listen.isEmpty() && !IsLoopbackAddress(listen));
                // A fixed VNC port with no listening address fits the older VNC keys, which also
                // carry the keymap. With an address given, or for SPICE, the display row is used
                // instead.
                if (type == QLatin1String("vnc") && fixed && !row) {
                    vnc = true;
                    vncNumber = QString::number(port - 5900);
                    if (!e->attr("keymap").isEmpty())
                        keymap = e->attr("keymap");
                } else if ((type == QLatin1String("vnc") && fixed) ||
                           type == QLatin1String("spice")) {
                    display = type == QLatin1String("vnc") ? QStringLiteral("VNC")
                                                           : QStringLiteral("SPICE");
                    // A VNC display gets here only with a fixed port, so the other branch is about
                    // SPICE alone. There the number keeps its starting value of 1, which is the
                    // 5901 in the note.
                    if (fixed)
                        vncNumber = QString::number(port - 5900);
                    else
                        lose(QStringLiteral("The host chooses the SPICE display's port; the "
                                            "machine's is 5901."));
                    // The user is told because the imported machine will also listen for other
                    // computers, and the domain's password is not copied into any row.
                    if (remote) {
                        displayRemote = true;
                        lose(QStringLiteral("The display is reachable from other computers; its "
                                            "password is not carried: set \"Display Password\" "
                                            "before the machine starts."));
                    }
                } else if (type == QLatin1String("sdl")) {
                    display = QStringLiteral("SDL");
                } else if (type != QLatin1String("vnc")) {
                    lose(QStringLiteral("The %1 display becomes a window of its own.").arg(type));
                }
            }
            if (e->name == QLatin1String("controller") && e->attr("type") == QLatin1String("usb") &&
                e->attr("model").endsWith(QLatin1String("xhci")) && m_mid != QLatin1String("q35"))
                lose(QStringLiteral("USB 3 (%1) becomes USB 1.1: the machine has USB 3 on the q35 "
                                    "chipset only.")
                         .arg(e->attr("model")));
        }
    // No display at all is the row's "None".
    if (!graphics)
        display = QStringLiteral("None");
    // Stays empty when the older VNC keys describe the display or when it becomes a window of its
    // own. No display rows are written then, so the template's stay in force.
    if (!display.isEmpty()) {
        set(QStringLiteral("Hardware"), QStringLiteral("Display"), display);
        set(QStringLiteral("Hardware"), QStringLiteral("Display Remote"),
            displayRemote ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
    // The launch adds a tablet by itself with VNC.
    set(QStringLiteral("Hardware"), QStringLiteral("VNC Server"),
        vnc ? QStringLiteral("Yes") : QStringLiteral("No"));
    set(QStringLiteral("Hardware"), QStringLiteral("VNC Number"), vncNumber);
    set(QStringLiteral("Hardware"), QStringLiteral("Keyboard"), keymap);
    set(QStringLiteral("Hardware"), QStringLiteral("USB Tablet"),
        tablet && !vnc ? QStringLiteral("Yes") : QStringLiteral("No"));
    // USB is on when there is a device to attach, or when the domain has a USB controller for more
    // than the tablet. A controller with only a tablet does not count, as the tablet has a row of
    // its own.
    const bool usbOn = !m_usbDevices.isEmpty() || (usb && !(tablet && m_usbDevices.isEmpty()));
    set(QStringLiteral("Hardware"), QStringLiteral("Enable USB"),
        usbOn ? QStringLiteral("Yes") : QStringLiteral("No"));
    set(QStringLiteral("USB Devices"), QStringLiteral("Count"),
        QString::number(m_usbDevices.size()));
    // Splits the entries that disk() and the loop above joined with a bar. The first part is the
    // type; types other than HW and DRIVE have no further rows.
    for (int i = 0; i < m_usbDevices.size(); ++i) {
        const QString s = QStringLiteral("USB Device %1").arg(i + 1);
        const QStringList p = m_usbDevices.at(i).split(QLatin1Char('|'));
        set(s, QStringLiteral("Type"), p.at(0));
        if (p.at(0) == QLatin1String("HW")) {
            set(s, QStringLiteral("VendID"), p.value(1));
            set(s, QStringLiteral("ProdID"), p.value(2));
        } else if (p.at(0) == QLatin1String("DRIVE")) {
            set(s, QStringLiteral("DrivePath"), p.mid(1).join(QLatin1Char('|')));
        }
    }
}

// Takes back the emulator arguments that have a row of their own (snapshot, loadvm, numbered user
// network cards) and keeps the rest, quoted, in "OptionalString". It must run before network(),
// which uses the cards found here.
void Importer::commandLine()
{
    QStringList args;
    for (const auto &e : m_d.children)
        if (e->name == QLatin1String("commandline") && e->ns == kQemuNs)
            for (const auto &a : e->children)
                if (a->name == QLatin1String("arg"))
                    args << a->attr("value");
    // Holds each recognised netdev until the device argument that uses it turns up, so a netdev
    // must come before its device to be matched.
    QHash<QString, QString> netdevs; // id -> redirectors
    QStringList rest;
    bool snapshot = false;
    QString loadvm;
    // Only a forward without host or guest address matches, because that is all a redirector row
    // can hold: "hostfwd=tcp::8080-:80" becomes "tcp:8080::80".
    static const QRegularExpression fwd(QStringLiteral("^hostfwd=(tcp|udp)::(\\d+)-:(\\d+)$"));
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        // Empty after the last argument. The branches that take this value also step over it, so
        // it is not read a second time as an option.
        const QString v = args.value(i + 1);
        if (a == QLatin1String("-snapshot")) {
            snapshot = true;
        } else if (a == QLatin1String("-loadvm") && i + 1 < args.size()) {
            loadvm = v;
            ++i;
        } else if (a == QLatin1String("-netdev") && v.startsWith(QLatin1String("user,id=vtnet"))) {
            QStringList parts = v.split(QLatin1Char(','));
            // Cuts "id=" off the second part, leaving for example "vtnet1".
            const QString id = parts.at(1).mid(3);
            QStringList redirs;
            bool ok = true;
            for (const QString &p : parts.mid(2)) {
                const QRegularExpressionMatch m = fwd.match(p);
                ok = ok && m.hasMatch();
                if (m.hasMatch())
                    redirs << m.captured(1) + QLatin1Char(':') + m.captured(2) +
                                  QStringLiteral("::") + m.captured(3);
            }
            // One option that is not a plain forward keeps the whole netdev as an argument. Its
            // device then finds no entry in netdevs and stays an argument too, so the pair is not
            // torn apart.
            if (!ok) {
                rest << a << v;
            } else {
                netdevs.insert(id, redirs.join(QLatin1Char('|')));
            }
            ++i;
        } else if (a == QLatin1String("-device") && v.contains(QLatin1String(",netdev=vtnet"))) {
            const QStringList parts = v.split(QLatin1Char(','));
            Card c;
            c.model = parts.first();
            QString id;
            for (const QString &p : parts.mid(1)) {
                if (p.startsWith(QLatin1String("netdev=")))
                    id = p.mid(7);
                else if (p.startsWith(QLatin1String("mac=")))
                    c.mac = p.mid(4);
            }
            // take() removes the entry, so a netdev makes one card only. The card's number follows
            // the five letters of "vtnet": "vtnet2" becomes card 2.
            if (netdevs.contains(id)) {
                c.redirectors = netdevs.take(id);
                m_cards.insert(id.mid(5).toInt(), c);
            } else {
                rest << a << v;
            }
            ++i;
        } else {
            rest << a;
        }
    }
    set(QStringLiteral("Hardware"), QStringLiteral("Do Not Apply"),
        snapshot ? QStringLiteral("Yes") : QStringLiteral("No"));
    set(QStringLiteral("Advanced"), QStringLiteral("Snapshot"), loadvm);
    // Each argument is quoted by itself before joining, so that splitting the string later gives
    // back the same arguments, including those with spaces.
    QStringList quoted;
    for (const QString &r : rest)
        quoted << QuoteArgument(r);
    set(QStringLiteral("Advanced"), QStringLiteral("OptionalString"),
        quoted.join(QLatin1Char(' ')));
}

// Reports the devices that no step reads. The names in the list are either handled by another
// step, which adds its own notes, or left out on purpose; a step for a new device type must add
// its name here.
void Importer::others()
{
    // What libvirt adds to every domain by itself, or what the launch
    // has without saying.
    static const QStringList quiet = {
        QStringLiteral("disk"),       QStringLiteral("interface"), QStringLiteral("serial"),
        QStringLiteral("parallel"),   QStringLiteral("sound"),     QStringLiteral("video"),
        QStringLiteral("controller"), QStringLiteral("input"),     QStringLiteral("hostdev"),
        QStringLiteral("graphics"),   QStringLiteral("emulator"),  QStringLiteral("console"),
        QStringLiteral("memballoon"), QStringLiteral("audio"),     QStringLiteral("tpm"),
        QStringLiteral("rng")};
    const Element *devices = m_d.child("devices");
    if (devices)
        for (const auto &e : devices->children)
            if (!quiet.contains(e->name))
                lose(QStringLiteral("Device <%1> has no machine equivalent and is left out.")
                         .arg(e->name));
}

} // namespace

// Reads a domain without creating a machine: no store is checked, no port is taken and no file is
// written. *out is set only on success; on failure *error says why.
bool ReadDomainForImport(const QString &xml, DomainImport *out, QString *error)
{
    const std::shared_ptr<Element> root = Parse(xml, error);
    if (!root)
        return false;
    DomainImport result;
    Importer imp(*root, {}, &result);
    if (!imp.run(error))
        return false;
    *out = result;
    return true;
}

// Creates the machine file in the chosen store. The checks that can fail without side effects come
// first, and the port is taken last, so that only the final write has anything to undo. *out is
// set only once the file exists.
bool ImportDomain(AppContext &ctx, const QString &xml, int storeIndex,
                  const QHash<QString, QString> &sources, DomainImport *out, QString *error)
{
    const std::shared_ptr<Element> root = Parse(xml, error);
    if (!root)
        return false;
    // Filled by the importer as it goes, so a local one keeps a failed import from leaving half a
    // result in *out.
    DomainImport result;
    Importer imp(*root, sources, &result);
    if (!imp.run(error))
        return false;
    // Comes before any use of the index: the store's folder, name and id are all looked up by it.
    if (storeIndex < 0 || storeIndex >= ctx.storeIds.size()) {
        *error = QStringLiteral("There is no such VM store.");
        return false;
    }
    // Asked before anything is written, so that a machine of the same name already in the store
    // ends the import with a message.
    const QString clash = CheckVMFileFree(ctx, storeIndex, result.name);
    if (!clash.isEmpty()) {
        *error = clash;
        return false;
    }
    const QString folder = StoreFolder(ctx, storeIndex);
    const QString path = QDir(folder).filePath(result.name + QStringLiteral(".vm2"));
    QList<IniWrite> writes;
    // The imported machine gets a fresh id and does not take one from the domain, so importing the
    // same domain twice gives two separate machines.
    writes << IniWrite{QStringLiteral("General"), QStringLiteral("VMID"), NewRandomId()};
    writes << IniWrite{QStringLiteral("General"), QStringLiteral("VM Store"),
                       ctx.storeNames.value(storeIndex)};
    writes << IniWrite{QStringLiteral("General"), QStringLiteral("VM Store ID"),
                       ctx.storeIds.value(storeIndex)};
    writes << IniWrite{QStringLiteral("Hardware"), QStringLiteral("Vantrel Client"),
                       QStringLiteral("No")};
    // The importer's rows follow the fixed ones; rows that neither of them names keep the
    // template's value.
    writes += imp.keys;
    QByteArray bytes = VMTemplateBytes(false);
    if (!IniFile::applyWrites(&bytes, writes)) {
        *error = UnableToWriteMessage(path);
        return false;
    }
    // Taken only after the other rows have been applied. From here on each way out must either
    // leave the port in a written file or release it.
    const int port = AllocatePort(ctx.programFolder);
    if (!IniFile::applyWrites(&bytes, {IniWrite{QStringLiteral("General"), QStringLiteral("PortID"),
                                                QString::number(port)}}) ||
        !WriteFileAtomically(path, bytes, error)) {
        // Runs when the port row could not be applied or the file could not be written; without it
        // the port would stay taken for a machine that does not exist.
        ReleasePort(ctx.programFolder, port);
        // A message already set by the atomic write is more exact and is kept; the general one
        // fills in when there is none, as when applying the row fails.
        if (error->isEmpty())
            *error = UnableToWriteMessage(path);
        return false;
    }
    result.vmPath = path;
    *out = result;
    return true;
}
