#pragma once

#include <QString>

// The desktop's disk utility (GNOME Disks, KDE Partition Manager or GParted)
// found on PATH; empty when none is installed.
QString FindDiskUtility();
QString NoDiskUtilityMessage();
