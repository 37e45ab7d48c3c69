/*
 * Adds, removes, reads and writes the network cards, serial ports and parallel ports of a VM file.
 * Each device has its own section, numbered from 1, and each kind has a count key elsewhere that
 * says how many sections are in use. Changes go through a KeyWrites object, whose writes are
 * chained with && so that the first failure ends the chain and restores the file. Adding writes
 * the section before the count; deleting closes the gap in the numbering. Settings read into a
 * structure can be edited and handed to the matching write function.
 */
#include "editors/NetworkPorts.h"

#include "editors/KeyWrites.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "vmdef/HardwareCatalogues.h"
#include "vmdef/VMFile.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>

namespace {

// The count of a kind as a number; false (and the message shown) when the
// key is empty or not a number.
bool readCountForAdd(const AppContext &ctx, const QString &vmPath, const DeviceSections &s,
                     int *count)
{
    const QString text = ReadVMKey(vmPath, s.countSection, s.countKey);
    // An empty count ends the add silently; only text that is not a number brings up a message.
    if (text.isEmpty())
        return false;
    if (!StrToInt(text, count)) {
        ctx.prompter->tell(MsgType::Error,
                           NotValidVMInteger(vmPath, s.countSection, s.countKey, text));
        return false;
    }
    return true;
}

// The result tells whether a write was tried, not whether it succeeded. After a failed write the
// message is shown and the result is still true; a path refused by KeyWrites gives false.
bool finish(const AppContext &ctx, const KeyWrites &w)
{
    if (!w.ok())
        ctx.prompter->tell(MsgType::Error, w.error());
    return w.started();
}

// The prefix already ends in a space, so "Serial Port " and 2 give "Serial Port 2".
QString section(const DeviceSections &s, int n)
{
    return s.prefix + QString::number(n);
}

} // namespace

// Serial and parallel ports keep their counts in the same [Ports] section under different keys.
// The parallel case leaves the switch and uses the final return, which also gives the function a
// result on every path.
DeviceSections SectionsOf(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::NetworkCard:
        return {QStringLiteral("Network Card "), QStringLiteral("Network"),
                QStringLiteral("CardCount")};
    case DeviceKind::SerialPort:
        return {QStringLiteral("Serial Port "), QStringLiteral("Ports"),
                QStringLiteral("SerialCount")};
    case DeviceKind::ParallelPort:
        break;
    }
    return {QStringLiteral("Parallel Port "), QStringLiteral("Ports"),
            QStringLiteral("ParallelCount")};
}

// The models on offer depend on both the architecture and the machine id in the file, so the list
// must be loaded again after either changes.
void LoadVmNics(const AppContext &ctx, const QString &vmPath, PairedList *list)
{
    list->clear();
    LoadNicCatalogue(ReadVMKey(vmPath, QStringLiteral("General"), QStringLiteral("Arc")),
                     ReadVMKey(vmPath, QStringLiteral("Hardware"), QStringLiteral("MID")), list);
}

// The new card takes the number after the stored count: with CardCount 2 it becomes "Network Card
// 3". It starts with the first model of the machine's list, an automatic MAC and user networking.
bool AddNewNetworkCard(const AppContext &ctx, const QString &vmPath)
{
    const DeviceSections s = SectionsOf(DeviceKind::NetworkCard);
    int count = 0;
    if (!readCountForAdd(ctx, vmPath, s, &count))
        return false;
    const int n = count + 1;
    PairedList nics;
    LoadVmNics(ctx, vmPath, &nics);
    const QString sec = section(s, n);
    KeyWrites w(vmPath);
    // The count is written last, so the file does not announce the card before its section is
    // complete. With an empty model list, value(0) stores an empty name and id.
    w.write(sec, QStringLiteral("Lan Card"), nics.texts.value(0)) &&
        w.write(sec, QStringLiteral("Lan Card ID"), QStringLiteral("0")) &&
        w.write(sec, QStringLiteral("LID"), nics.ids.value(0)) &&
        w.write(sec, QStringLiteral("MAC"), QStringLiteral("Auto")) &&
        w.write(sec, QStringLiteral("VLAN"), QStringLiteral("0")) &&
        w.write(sec, QStringLiteral("VLAN Type"), QStringLiteral("User Networking")) &&
        w.write(sec, QStringLiteral("Listeners"), QString()) &&
        w.write(sec, QStringLiteral("Redirectors"), QString()) &&
        w.write(sec, QStringLiteral("Connectors"), QString()) &&
        w.write(s.countSection, s.countKey, QString::number(n));
    return finish(ctx, w);
}

bool AddNewSerialPort(const AppContext &ctx, const QString &vmPath)
{
    const DeviceSections s = SectionsOf(DeviceKind::SerialPort);
    int count = 0;
    if (!readCountForAdd(ctx, vmPath, s, &count))
        return false;
    const int n = count + 1;
    // The limit applies to the number of the new port: a count of 3 still allows port 4, a count
    // of 4 is refused before anything is written.
    if (n > 4) {
        ctx.prompter->tell(MsgType::Error,
                           QStringLiteral("You can only have upto 4 Serial ports!"));
        return false;
    }
    const QString sec = section(s, n);
    KeyWrites w(vmPath);
    // Type 0 is the console. The address, port and flags matter for the TCP type, but are given
    // starting values now so that the keys exist if the user switches to it later.
    w.write(sec, QStringLiteral("SerialTy"), QStringLiteral("0")) &&
        w.write(sec, QStringLiteral("Serial"), QStringLiteral("Console")) &&
        w.write(sec, QStringLiteral("IP"), QStringLiteral("0.0.0.0")) &&
        w.write(sec, QStringLiteral("Port"), QStringLiteral("4444")) &&
        w.write(sec, QStringLiteral("listen"), QStringLiteral("0")) &&
        w.write(sec, QStringLiteral("wait"), QStringLiteral("0")) &&
        w.write(s.countSection, s.countKey, QString::number(n));
    return finish(ctx, w);
}

bool AddNewParallelPort(const AppContext &ctx, const QString &vmPath)
{
    const DeviceSections s = SectionsOf(DeviceKind::ParallelPort);
    int count = 0;
    if (!readCountForAdd(ctx, vmPath, s, &count))
        return false;
    const int n = count + 1;
    // A second port is accepted and a third refused, again before the file is touched.
    if (n > 2) {
        ctx.prompter->tell(MsgType::Error,
                           QStringLiteral("You can only have upto 2 Parallel ports!"));
        return false;
    }
    const QString sec = section(s, n);
    KeyWrites w(vmPath);
    w.write(sec, QStringLiteral("ParallelTy"), QStringLiteral("0")) &&
        w.write(sec, QStringLiteral("Parallel"), QStringLiteral("Console")) &&
        w.write(s.countSection, s.countKey, QString::number(n));
    return finish(ctx, w);
}

// Two texts describe the selection: caption must begin with the name of the device kind, and item
// holds the device's number. The return value is true only when the file was rewritten.
bool DeleteSelectedDevice(const AppContext &ctx, const QString &vmPath, DeviceKind kind,
                          const QString &caption, const QString &item)
{
    static const struct
    {
        DeviceKind kind;
        const char *start;
        const char *warning;
    } kinds[] = {
        {DeviceKind::NetworkCard, "Network Card", "The selected item is not a network card"},
        {DeviceKind::SerialPort, "Serial Port", "The selected item is not a serial port"},
        {DeviceKind::ParallelPort, "Parallel Port", "The selected item is not a parallel port"},
    };
    for (const auto &k : kinds) {
        if (k.kind != kind)
            continue;
        // Guards against deleting the device with the same number in another kind, for example
        // serial port 1 when network card 1 is selected. The comparison is case-sensitive.
        if (!caption.startsWith(QLatin1String(k.start))) {
            ctx.prompter->tell(MsgType::Warning, QLatin1String(k.warning));
            return false;
        }
    }
    int d = 0;
    // Without a usable number nothing is selected, so the call ends with no message.
    if (item.isEmpty() || !StrToInt(item, &d))
        return false;
    QString error;
    const bool ok = RenumberSections(ctx, vmPath, SectionsOf(kind), d, &error);
    // A false result with an empty error means that there was no device to remove, which needs no
    // message.
    if (!ok && !error.isEmpty())
        ctx.prompter->tell(MsgType::Error, error);
    return ok;
}

// Removes section d and renumbers the rest without gaps. With a count of 3 and d = 2, sections 1
// and 3 are read into memory, all three are erased, the old section 3 is written back as section
// 2, and the count becomes 2.
bool RenumberSections(const AppContext &ctx, const QString &vmPath, const DeviceSections &s, int d,
                      QString *error)
{
    error->clear();
    const QString text = ReadVMKey(vmPath, s.countSection, s.countKey);
    // An empty count is taken as 0 and so ends at the test for count < 1, with error left empty.
    int count = 0;
    if (!text.isEmpty() && !StrToInt(text, &count)) {
        *error = NotValidVMInteger(vmPath, s.countSection, s.countKey, text);
        return false;
    }
    if (count < 1)
        return false;
    QList<QList<QPair<QString, QString>>> kept;
    KeyWrites w(vmPath);
    for (int i = 1; i <= count && w.ok(); ++i) {
        const QString sec = section(s, i);
        if (i != d) {
            // The entries must be read before the erase below, since afterwards memory holds the
            // only working copy of them.
            const auto entries = IniFile::readSection(w.path(), sec);
            if (!entries.isEmpty())
                kept << entries;
        }
        // Numbers up to the count may lack a section in the file; those are passed over. Names are
        // compared without regard to case.
        if (IniFile::sectionNames(w.path()).contains(sec, Qt::CaseInsensitive))
            w.eraseSection(sec);
    }
    // Writing starts only after all the old sections are gone, so a device moved to a lower number
    // cannot inherit leftover keys from the one that had it before.
    for (int i = 0; i < kept.size() && w.ok(); ++i)
        for (const auto &entry : std::as_const(kept.at(i)))
            if (!w.write(section(s, i + 1), entry.first, entry.second))
                break;
    if (w.ok())
        w.write(s.countSection, s.countKey, QString::number(count - 1));
    *error = w.error();
    return w.ok();
}

QStringList SplitEntries(const QString &value)
{
    // Splitting an empty string would give a list with one empty entry, which would look like a
    // configured item.
    if (value.isEmpty())
        return {};
    return value.split(QLatin1Char('|'));
}

LanCard ReadLanCard(const AppContext &ctx, const QString &vmPath, int n,
                    const PairedList &catalogue)
{
    const QString sec = section(SectionsOf(DeviceKind::NetworkCard), n);
    auto key = [&](const char *name) { return ReadVMKey(vmPath, sec, QLatin1String(name)); };
    LanCard c;
    // Without a stored "Lan Card ID" the first model is preselected, or none if the catalogue is
    // empty. Otherwise the position is looked up by the card's name; the stored number only shows
    // that a choice was made, as the list can differ between machines.
    c.model = catalogue.isEmpty() ? -1 : 0;
    if (!key("Lan Card ID").isEmpty())
        c.model = FindTextIndex(catalogue, key("Lan Card"));
    c.mac = key("MAC");
    c.vlan = key("VLAN");
    c.tapId = key("TapID");
    const QString type = key("VLAN Type");
    // An unknown or missing type becomes -1. WriteLanCard writes no type for that value, so text
    // it does not recognise survives an edit.
    c.type = type == QLatin1String("User Networking")  ? 0
             : type == QLatin1String("TAP Networking") ? 1
                                                       : -1;
    c.listeners = SplitEntries(key("Listeners"));
    c.connectors = SplitEntries(key("Connectors"));
    c.redirectors = SplitEntries(key("Redirectors"));
    // A forward counts as open only while it is also among the redirectors; leftover entries are
    // ignored.
    for (const QString &open : SplitEntries(key("Open Redirectors")))
        if (c.redirectors.contains(open))
            c.openRedirectors << open;
    return c;
}

bool WriteLanCard(const AppContext &ctx, const QString &vmPath, int n, const PairedList &catalogue,
                  const LanCard &card, QString *error)
{
    const QString sec = section(SectionsOf(DeviceKind::NetworkCard), n);
    const QString bar = QStringLiteral("|");
    KeyWrites w(vmPath);
    // A model of -1 stores an empty name and id with position -1, because value() accepts an index
    // outside the list.
    w.write(sec, QStringLiteral("Lan Card"), catalogue.texts.value(card.model)) &&
        w.write(sec, QStringLiteral("Lan Card ID"), QString::number(card.model)) &&
        w.write(sec, QStringLiteral("LID"), catalogue.ids.value(card.model)) &&
        w.write(sec, QStringLiteral("MAC"),
                card.mac.isEmpty() ? QStringLiteral("Auto") : card.mac) &&
        w.write(sec, QStringLiteral("VLAN"), card.vlan);
    // User networking clears TapID so that no TAP name remains from an earlier choice. For a type
    // other than 0 or 1, both TapID and VLAN Type keep their stored values.
    if (w.ok() && card.type == 0)
        w.write(sec, QStringLiteral("TapID"), QString()) &&
            w.write(sec, QStringLiteral("VLAN Type"), QStringLiteral("User Networking"));
    else if (w.ok() && card.type == 1)
        w.write(sec, QStringLiteral("TapID"), card.tapId) &&
            w.write(sec, QStringLiteral("VLAN Type"), QStringLiteral("TAP Networking"));
    // Joining with the bar is the reverse of SplitEntries; an empty list is stored as an empty
    // value.
    if (w.ok())
        w.write(sec, QStringLiteral("Listeners"), card.listeners.join(bar)) &&
            w.write(sec, QStringLiteral("Connectors"), card.connectors.join(bar)) &&
            w.write(sec, QStringLiteral("Redirectors"), card.redirectors.join(bar));
    // Files without open forwards stay as older programs wrote them.
    QStringList open;
    // Drops duplicates and entries that are no longer redirectors: with redirectors a and b, an
    // open list of b, b, c is stored as just b.
    for (const QString &r : card.openRedirectors)
        if (card.redirectors.contains(r) && !open.contains(r))
            open << r;
    // The key is written when there is something to store, or when an old value has to be cleared.
    if (w.ok() &&
        (!open.isEmpty() || !ReadVMKey(vmPath, sec, QStringLiteral("Open Redirectors")).isEmpty()))
        w.write(sec, QStringLiteral("Open Redirectors"), open.join(bar));
    *error = w.error();
    return w.ok();
}

// Returns the message to show, or an empty string when the address can be used. Empty and "Auto"
// both pass, since WriteLanCard stores an empty address as "Auto".
QString CheckMacAddress(const QString &mac)
{
    if (mac.isEmpty() || mac == QLatin1String("Auto"))
        return QString();
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
    if (!form.match(mac).hasMatch())
        return QStringLiteral("'%1' is not a valid MAC address. Enter six pairs of hexadecimal "
                              "digits separated by ':' (for example 52:54:00:12:34:56), or leave "
                              "the field empty for an automatic address.")
            .arg(mac);
    // The lowest bit of the first byte marks a multicast address. 52 in hexadecimal is 82, which
    // is even and passes; 53 is 83, which is odd and is refused. The format test above guarantees
    // that the first two characters are hexadecimal digits.
    if (mac.left(2).toInt(nullptr, 16) & 1)
        return QStringLiteral("'%1' is a multicast address (its first byte is odd), which a "
                              "network card cannot use. Please choose another address, for "
                              "example 52:54:00:12:34:56.")
            .arg(mac);
    return QString();
}

QString FillAllFieldsMessage()
{
    return QStringLiteral("Please ensure you have filled in all the fields!");
}

// Returns a message on bad input and leaves entry empty; on success the message is empty. Type
// "TCP", host port 8080 and guest port 80 give "tcp:8080::80".
QString MakeRedirector(const QString &type, const QString &hostPort, const QString &guestPort,
                       QString *entry)
{
    entry->clear();
    if (type.isEmpty() || hostPort.isEmpty() || guestPort.isEmpty())
        return FillAllFieldsMessage();
    bool ok = false;
    // The ok flag is needed because toInt gives 0 both for "0" and for text that is not a number
    // or is too large.
    const int port = hostPort.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return QStringLiteral("The port visible to the host must be a number from 1 to 65535; "
                              "'%1' is not.")
            .arg(hostPort);
    *entry = type.toLower() + QLatin1Char(':') + hostPort + QStringLiteral("::") + guestPort;
    return QString();
}

bool ReadSerialPort(const AppContext &ctx, const QString &vmPath, int n, SerialPortSettings *out,
                    QString *error)
{
    const QString sec = section(SectionsOf(DeviceKind::SerialPort), n);
    auto key = [&](const char *name) { return ReadVMKey(vmPath, sec, QLatin1String(name)); };
    *out = SerialPortSettings();
    // A missing type is not an error: out->type keeps the default set by the reset above. Text
    // that is not a number stops the read before the other fields are filled.
    const QString type = key("SerialTy");
    if (!type.isEmpty() && !StrToInt(type, &out->type)) {
        *error = NotValidVMInteger(vmPath, sec, QStringLiteral("SerialTy"), type);
        return false;
    }
    out->serial = key("Serial");
    out->ip = key("IP");
    out->port = key("Port");
    out->wait = key("wait") == QLatin1String("1");
    out->listen = key("listen") == QLatin1String("1");
    // The "Serial" key has several uses: for type 2 it holds the file's path, so that value is
    // also offered as the file.
    if (type == QLatin1String("2"))
        out->file = out->serial;
    return true;
}

bool WriteSerialPort(const AppContext &ctx, const QString &vmPath, int n,
                     const SerialPortSettings &port, QString *error)
{
    const QString sec = section(SectionsOf(DeviceKind::SerialPort), n);
    const QString serialKey = QStringLiteral("Serial");
    const QString typeKey = QStringLiteral("SerialTy");
    KeyWrites w(vmPath);
    // The meaning of the "Serial" key follows the type: a fixed word for console and TCP, the
    // port's own text for type 1, the file's path for type 2.
    switch (port.type) {
    case 0:
        w.write(sec, serialKey, QStringLiteral("Console")) &&
            w.write(sec, typeKey, QStringLiteral("0"));
        break;
    case 1:
        w.write(sec, serialKey, port.serial) && w.write(sec, typeKey, QStringLiteral("1"));
        break;
    case 2:
        w.write(sec, serialKey, port.file) && w.write(sec, typeKey, QStringLiteral("2"));
        break;
    case 3: {
        auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        // The address, port and flags are written for TCP alone, so switching to another type
        // leaves the last TCP settings in the file. The flags are stored as "1" or "0", which is
        // what ReadSerialPort compares with.
        w.write(sec, serialKey, QStringLiteral("TCP")) &&
            w.write(sec, typeKey, QStringLiteral("3")) &&
            w.write(sec, QStringLiteral("IP"), port.ip) &&
            w.write(sec, QStringLiteral("Port"), port.port) &&
            w.write(sec, QStringLiteral("wait"), flag(port.wait)) &&
            w.write(sec, QStringLiteral("listen"), flag(port.listen));
        break;
    }
    // An unknown type writes nothing and, provided the path was accepted, still returns true with
    // an empty error.
    default:
        break;
    }
    *error = w.error();
    return w.ok();
}

bool ReadParallelPort(const AppContext &ctx, const QString &vmPath, int n,
                      ParallelPortSettings *out, QString *error)
{
    const QString sec = section(SectionsOf(DeviceKind::ParallelPort), n);
    *out = ParallelPortSettings();
    const QString type = ReadVMKey(vmPath, sec, QStringLiteral("ParallelTy"));
    if (!type.isEmpty() && !StrToInt(type, &out->type)) {
        *error = NotValidVMInteger(vmPath, sec, QStringLiteral("ParallelTy"), type);
        return false;
    }
    // The "Parallel" key holds a file path only for type 1; for the console it is the word
    // "Console", which must not show up as a file name.
    if (type == QLatin1String("1"))
        out->file = ReadVMKey(vmPath, sec, QStringLiteral("Parallel"));
    return true;
}

bool WriteParallelPort(const AppContext &ctx, const QString &vmPath, int n,
                       const ParallelPortSettings &port, QString *error)
{
    const QString sec = section(SectionsOf(DeviceKind::ParallelPort), n);
    KeyWrites w(vmPath);
    // Each type writes its value and its number together, so that ReadParallelPort interprets the
    // value correctly. A type other than 0 or 1 leaves the section unchanged.
    if (port.type == 0)
        w.write(sec, QStringLiteral("Parallel"), QStringLiteral("Console")) &&
            w.write(sec, QStringLiteral("ParallelTy"), QStringLiteral("0"));
    else if (port.type == 1)
        w.write(sec, QStringLiteral("Parallel"), port.file) &&
            w.write(sec, QStringLiteral("ParallelTy"), QStringLiteral("1"));
    *error = w.error();
    return w.ok();
}
