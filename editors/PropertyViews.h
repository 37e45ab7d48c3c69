#pragma once

#include <QList>
#include <QString>

// One row of a property view: the caption, the value as shown, the row tag
// (also its icon index) and, for card and port rows, the card or port number.
struct PropertyRow
{
    QString caption;
    QString value;
    int tag = 0;
    QString item;

    bool operator==(const PropertyRow &o) const
    {
        return caption == o.caption && value == o.value && tag == o.tag && item == o.item;
    }
};

// The rows of the Hardware, Drives and Advanced views of one VM. When a count
// is not a number the fill stops: error holds the message and the rows read
// up to that point stay.
struct PropertyViewRows
{
    QList<PropertyRow> hardware;
    QList<PropertyRow> drives;
    QList<PropertyRow> advanced;
    QString error;
};

// Row tags the editors dispatch on.
namespace RowTag {
enum : int {
    OperatingSystem = 0,
    LastRun = 1,
    Ram = 2,
    Processors = 3,
    QemuPath = 5, // Advanced view
    NetworkCard = 57,
    SerialPort = 72,
    ParallelPort = 73,
    UsbDevices = 63,
    VmName = 51,
    QemuExe = 54,
};
}

// Reads every row from the VM definition file at vmPath; vmName is the text
// of the catalogue node.
PropertyViewRows LoadPropertyRows(const QString &vmName, const QString &vmPath);

// 0 for an empty value, otherwise the number of '|' in it plus one.
int CountCardEntries(const QString &vmPath, int card, const QString &key);
