#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct AppContext;
struct UsbHostDevice;

// The five keys of one "USB Device N" section, in the order they are written.
struct UsbDeviceKeys
{
    QString type; // "HW", "DRIVE", "MOUSE", "KEYBOARD", "TABLET"
    QString prodId;
    QString vendId;
    QString productName;
    QString drivePath;
};

// One row of the USB Devices list; section is the device's number.
struct UsbDeviceRow
{
    int section = 0;
    QString type;
    QStringList columns; // USB Device, Product ID, Vendor ID, Path
};

// [USB Devices] "Count" of the machine; a missing or empty value is 0.
// False (and *error "'%s' is not a valid integer value") for other text.
bool UsbDeviceCount(const AppContext &ctx, const QString &vmPath, int *count, QString *error);
UsbDeviceKeys ReadUsbDevice(const AppContext &ctx, const QString &vmPath, int section);
// Rows of the five known types; other sections add none but keep their number.
QList<UsbDeviceRow> UsbDeviceRows(const AppContext &ctx, const QString &vmPath);

// The keys a new device of a kind gets ("HW" takes ids and name as given,
// "DRIVE" the image path).
UsbDeviceKeys UsbDeviceOfKind(const QString &kind, const QString &drivePath = QString(),
                              const QString &vendId = QString(), const QString &prodId = QString(),
                              const QString &name = QString());

// Appends section Count + 1 with its five keys, then writes "Count".
bool AddUsbDevice(const AppContext &ctx, const QString &vmPath, const UsbDeviceKeys &device,
                  QString *error);
// Writes one section's five keys (editing a host device).
bool WriteUsbDevice(const AppContext &ctx, const QString &vmPath, int section,
                    const UsbDeviceKeys &device, QString *error);
// Removes device k: the others move up in order, "Count" goes down by one.
// Nothing happens when Count is 0 or less.
bool DeleteUsbDevice(const AppContext &ctx, const QString &vmPath, int k, QString *error);

// How an image picked in the store folder is stored: the bare name when it
// lies directly in that folder (canonical paths, letter case counts), else
// the path.
QString StoredUsbImagePath(const QString &storeFolder, const QString &file);

// The scan lists: index-aligned names, vendor ids, product ids and lines.
struct UsbScanList
{
    QStringList names;
    QStringList vendorIds;
    QStringList productIds;
    QStringList lines;
    QStringList devNodes;
};
// Capital hexadecimal without leading zeros (0x046D -> "46D").
QString UsbHexId(quint16 id);
UsbScanList BuildUsbScanList(const QList<UsbHostDevice> &devices);
// Empty when the user may open the device node; else what the user is told.
QString UsbAccessProblem(const QString &devNode);
