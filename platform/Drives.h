#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A drive a medium can be read from: its device path and what it is.
struct DriveInfo
{
    QString device;      // "/dev/sr0"
    QString description; // "HL-DT-ST DVDRAM GH24NSD1, 4.7 GB" or "..., no medium"
};

// Optical drives (/dev/srN), in number order. sysBlock and devFolder are
// "/sys/block" and "/dev" but for tests.
QList<DriveInfo> CdDrives(const QString &sysBlock = QStringLiteral("/sys/block"),
                          const QString &devFolder = QStringLiteral("/dev"));

// Removable block devices (sysfs "removable" = 1) other than optical drives:
// floppies, card readers, USB sticks.
QList<DriveInfo> RemovableDrives(const QString &sysBlock = QStringLiteral("/sys/block"),
                                 const QString &devFolder = QStringLiteral("/dev"));

// "/dev/sr0 (HL-DT-ST DVDRAM GH24NSD1, 4.7 GB)"
QString DriveDisplayText(const DriveInfo &drive);

// A whole-disk block device of the host, for a guest to use as its disk.
struct WholeDisk
{
    int number = 0;      // position among the whole disks in block device order
    QString device;      // "/dev/sda"
    QString description; // "ATA Samsung SSD 970, 500.1 GB"
    bool system = false; // holds the root file system
};

// Where whole disks are looked up; tests give a made-up tree and answers.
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
// optical and floppy devices are no disks, nor is one of size 0; a disk that
// does not open still takes its number.
QList<WholeDisk> ListWholeDisks(const BlockDevices &where = BlockDevices());

// "Disk N", the system mark for the disk holding "/", then what tells the
// disks apart: "Disk 0 (System Drive (CAUTION)) - ATA Samsung SSD 970, 500.1 GB, /dev/sda".
QString WholeDiskText(const WholeDisk &disk);

// True for a block device (a whole disk or a partition).
bool IsBlockDevice(const QString &path);
