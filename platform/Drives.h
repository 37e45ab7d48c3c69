#pragma once

#include <QList>
#include <QString>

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
