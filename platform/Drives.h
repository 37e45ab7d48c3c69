#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A whole-disk block device of the host (what a guest may use as a physical
// disk).
struct WholeDisk
{
    int number = 0; // position among the whole disks in /sys/block order
    QString device; // "/dev/sda"
    QString model;  // from the device, trimmed; may be empty
    qint64 bytes = 0;
    bool system = false; // holds the root file system
};

// Where block devices are looked up; tests point it at a made-up tree.
struct BlockDevices
{
    QString sysBlock = QStringLiteral("/sys/block");
    QString devFolder = QStringLiteral("/dev");
    // Whether the device opens for reading and writing; null: really try.
    std::function<bool(const QString &device)> canOpenReadWrite;
    // Names under sysBlock ("sda") that hold "/"; null: found from "/".
    std::function<QStringList()> systemDisks;
};

// Whole disks that open for reading and writing. Loop, RAM, compressed-RAM,
// CD and floppy devices are not disks; neither is one of size 0.
QList<WholeDisk> ListWholeDisks(const BlockDevices &where = BlockDevices());

// "Disk N", the system mark for the disk holding "/", then what tells the
// disks apart: model, size and device.
QString WholeDiskText(const WholeDisk &disk);

// CD and DVD drives ("/dev/sr0", ...) and removable drives (removable flag 1,
// CD drives excepted), as device paths in /sys/block order.
QStringList ListCdDrives(const BlockDevices &where = BlockDevices());
QStringList ListRemovableDrives(const BlockDevices &where = BlockDevices());

// True for a block device (a whole disk or a partition).
bool IsBlockDevice(const QString &path);
