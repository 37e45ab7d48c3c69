/*
 * Keeps a machine's USB devices as sections numbered from 1, with a Count beside them, and turns
 * them into rows for a list. Callers build the keys with UsbDeviceOfKind and store them with
 * AddUsbDevice or WriteUsbDevice, while DeleteUsbDevice closes the gap it makes. No state is held
 * between calls, so a section number is good only until the next delete. The functions at the end
 * do not touch the machine's file: they shorten image paths, format scanned host devices and test
 * access to a device node.
 */
#include "host/UsbDevices.h"

#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/UsbHostDevices.h"
#include "vmdef/VMFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {
const QString kUsb = QStringLiteral("USB Devices");

QString sectionName(int n)
{
    return QStringLiteral("USB Device %1").arg(n);
}

// WriteUsbDevice pairs these with its values by index, so both arrays must keep the same order and
// length.
const char *const kKeys[] = {"Type", "ProdID", "VendID", "ProductName", "DrivePath"};
} // namespace

bool UsbDeviceCount(const AppContext &ctx, const QString &vmPath, int *count, QString *error)
{
    // Read as text first, so that a wrong value can be quoted in the message. count must not be
    // null; error may be, as in UsbDeviceRows.
    const QString text = ReadVMKey(vmPath, kUsb, QStringLiteral("Count"));
    *count = 0;
    if (text.trimmed().isEmpty())
        return true;
    if (StrToInt(text, count))
        return true;
    if (error)
        *error = NotValidVMInteger(vmPath, kUsb, QStringLiteral("Count"), text);
    return false;
}

UsbDeviceKeys ReadUsbDevice(const AppContext &ctx, const QString &vmPath, int section)
{
    const QString s = sectionName(section);
    // The braces fill UsbDeviceKeys by position, so the reads must follow the order of its
    // members.
    return {ReadVMKey(vmPath, s, QStringLiteral("Type")),
            ReadVMKey(vmPath, s, QStringLiteral("ProdID")),
            ReadVMKey(vmPath, s, QStringLiteral("VendID")),
            ReadVMKey(vmPath, s, QStringLiteral("ProductName")),
            ReadVMKey(vmPath, s, QStringLiteral("DrivePath"))};
}

QList<UsbDeviceRow> UsbDeviceRows(const AppContext &ctx, const QString &vmPath)
{
    QList<UsbDeviceRow> rows;
    int count = 0;
    UsbDeviceCount(ctx, vmPath, &count, nullptr);
    const QString none = QStringLiteral("----");
    // Each row keeps n because skipped sections make position and number differ: with three
    // sections and an unknown type in the second, the two rows carry 1 and 3.
    for (int n = 1; n <= count; ++n) {
        const UsbDeviceKeys d = ReadUsbDevice(ctx, vmPath, n);
        QStringList cols;
        if (d.type == QLatin1String("HW"))
            cols = {d.productName, d.prodId, d.vendId, none};
        else if (d.type == QLatin1String("DRIVE"))
            cols = {d.productName, none, none, d.drivePath};
        else if (d.type == QLatin1String("MOUSE") || d.type == QLatin1String("KEYBOARD") ||
                 d.type == QLatin1String("TABLET"))
            cols = {d.productName, none, none, none};
        else
            continue;
        rows << UsbDeviceRow{n, d.type, cols};
    }
    return rows;
}

UsbDeviceKeys UsbDeviceOfKind(const QString &kind, const QString &drivePath, const QString &vendId,
                              const QString &prodId, const QString &name)
{
    // The arguments come vendor first, but the struct holds the product id first, so the two
    // change places here.
    if (kind == QLatin1String("HW"))
        return {kind, prodId, vendId, name, QString()};
    if (kind == QLatin1String("DRIVE"))
        return {kind, QString(), QString(), QStringLiteral("USB Disk Image Drive"), drivePath};
    if (kind == QLatin1String("MOUSE"))
        return {kind, QString(), QString(), QStringLiteral("USB Mouse"), QString()};
    if (kind == QLatin1String("KEYBOARD"))
        return {kind, QString(), QString(), QStringLiteral("USB Keyboard"), QString()};
    // What is left is taken as the tablet without a test, so a new kind needs its own branch
    // above.
    return {kind, QString(), QString(), QStringLiteral("USB Tablet"), QString()};
}

bool WriteUsbDevice(const AppContext &ctx, const QString &vmPath, int section,
                    const UsbDeviceKeys &d, QString *error)
{
    const QString values[] = {d.type, d.prodId, d.vendId, d.productName, d.drivePath};
    // Stops at the first key that fails; the keys before it stay written.
    for (int i = 0; i < 5; ++i)
        if (!WriteVMKey(vmPath, sectionName(section), QLatin1String(kKeys[i]), values[i], error))
            return false;
    return true;
}

bool AddUsbDevice(const AppContext &ctx, const QString &vmPath, const UsbDeviceKeys &device,
                  QString *error)
{
    int count = 0;
    if (!UsbDeviceCount(ctx, vmPath, &count, error))
        return false;
    // The section is written before Count, so if it fails, Count does not cover it and the next
    // add uses the same number. With Count 2 the device goes to section 3 and Count becomes 3.
    const int n = count + 1;
    return WriteUsbDevice(ctx, vmPath, n, device, error) &&
           WriteVMKey(vmPath, kUsb, QStringLiteral("Count"), QString::number(n), error);
}

bool DeleteUsbDevice(const AppContext &ctx, const QString &vmPath, int k, QString *error)
{
    int count = 0;
    if (!UsbDeviceCount(ctx, vmPath, &count, error))
        return false;
    if (count <= 0)
        return true;
    // Each section must be read before it is erased. With Count 3 and k 2, sections 1 and 3 are
    // kept, all three are erased, and the kept ones are written back as 1 and 2 with Count 2. k
    // must lie between 1 and Count, because Count goes down by one whatever k is.
    QList<UsbDeviceKeys> kept;
    for (int n = 1; n <= count; ++n) {
        if (n != k)
            kept << ReadUsbDevice(ctx, vmPath, n);
        if (!IniFile::eraseSection(vmPath, sectionName(n))) {
            if (error)
                *error = UnableToWriteMessage(vmPath);
            return false;
        }
    }
    for (int i = 0; i < kept.size(); ++i)
        if (!WriteUsbDevice(ctx, vmPath, i + 1, kept.at(i), error))
            return false;
    return WriteVMKey(vmPath, kUsb, QStringLiteral("Count"), QString::number(count - 1), error);
}

QString StoredUsbImagePath(const QString &storeFolder, const QString &file)
{
    // As the drive editors do: one folder however it is spelled, and names
    // that differ in case are different folders here.
    const QFileInfo fi(file);
    // Only the direct parent is compared: for the folder /vm, /vm/a.raw becomes a.raw, while
    // /vm/sub/a.raw stays whole.
    if (SameFolder(fi.absolutePath(), storeFolder))
        return fi.fileName();
    return file;
}

QString UsbHexId(quint16 id)
{
    return QString::number(id, 16).toUpper();
}

UsbScanList BuildUsbScanList(const QList<UsbHostDevice> &devices)
{
    UsbScanList l;
    for (const UsbHostDevice &d : devices) {
        const QString vid = UsbHexId(d.vendor);
        const QString pid = UsbHexId(d.product);
        const QString name = d.name.isEmpty() ? QStringLiteral("Unknown Device") : d.name;
        // Every device adds one entry to each of the five lists, which keeps their indexes
        // aligned.
        l.names << name;
        l.vendorIds << vid;
        l.productIds << pid;
        l.devNodes << d.devNode;
        // arg() works on the literal before the name is joined to it, so a % in a device name is
        // not taken for a placeholder.
        l.lines << name + QStringLiteral(" - Device VID=%1 PID=%2").arg(vid, pid);
    }
    return l;
}

QString UsbAccessProblem(const QString &devNode)
{
    // A device without a node cannot be tested and counts as no problem.
    if (devNode.isEmpty())
        return QString();
    // access() tests with the real user id, and both reading and writing must be allowed. Any
    // failure gives the text below, also when the node no longer exists.
    if (::access(QFile::encodeName(devNode).constData(), R_OK | W_OK) == 0)
        return QString();
    return QStringLiteral("You may not open %1, so the emulator cannot use this device. Ask the "
                          "administrator for access to it (for example through a udev rule).")
        .arg(devNode);
}
