/*
 * Looks for a known disk program on the search path, in a fixed order of preference, and supplies
 * the text to show when there is none.
 */
#include "editors/HostTools.h"

#include <QStandardPaths>

QString FindDiskUtility()
{
    // With several installed, the first name listed here wins.
    for (const char *name : {"gnome-disks", "partitionmanager", "gparted"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString NoDiskUtilityMessage()
{
    return QStringLiteral("No disk management program is installed. Install GNOME Disks "
                          "(gnome-disk-utility), KDE Partition Manager or GParted to manage "
                          "the disks of this computer.");
}
