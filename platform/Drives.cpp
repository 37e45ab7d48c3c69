/*
 * Builds drive lists from a sysfs block tree. BlockNames gives the device names in order, the list
 * functions filter them, and Describe turns a name into a device path and a text from the vendor,
 * model and size files. ListWholeDisks adds two checks that a caller can replace: whether the
 * device opens for reading and writing, and which disks lie under the root file system, found by
 * walking from the device number of "/" down to its disks. Nothing is kept between calls, so a
 * list shows the state at the time of the call.
 */
#include "platform/Drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QString ReadSysText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // simplified() drops the newline that ends a sysfs value and the blanks that pad vendor and
    // model names. An unreadable file gives an empty string, which callers turn into a number as
    // 0.
    return QString::fromUtf8(f.readAll()).simplified();
}

QString SizeText(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("no medium");
    if (bytes >= 1000LL * 1000 * 1000)
        return QStringLiteral("%1 GB").arg(double(bytes) / 1e9, 0, 'f', 1);
    if (bytes >= 1000LL * 1000)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 KB").arg(bytes / 1000);
}

DriveInfo Describe(const QString &sysBlock, const QString &devFolder, const QString &name,
                   const QString &kind)
{
    const QString dir = sysBlock + QLatin1Char('/') + name;
    // Either file may be absent; the outer simplified() then removes the joining blank, so that a
    // device with neither falls back to kind below.
    QString model = (ReadSysText(dir + QStringLiteral("/device/vendor")) + QLatin1Char(' ') +
                     ReadSysText(dir + QStringLiteral("/device/model")))
                        .simplified();
    if (model.isEmpty())
        model = kind;
    // sysfs counts 512-byte sectors whatever the device's own sector size.
    const qint64 bytes = ReadSysText(dir + QStringLiteral("/size")).toLongLong() * 512;
    return {devFolder + QLatin1Char('/') + name, model + QStringLiteral(", ") + SizeText(bytes)};
}

// Block device names in number order (sr2 before sr10).
QStringList BlockNames(const QString &sysBlock)
{
    QStringList names = QDir(sysBlock).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // Shorter names come first and equal lengths compare by text, which also puts sdz before sdaa.
    // ListWholeDisks takes its disk numbers from this order.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

bool IsOptical(const QString &name)
{
    static const QRegularExpression sr(QStringLiteral("^sr\\d+$"));
    return sr.match(name).hasMatch();
}

} // namespace

QList<DriveInfo> CdDrives(const QString &sysBlock, const QString &devFolder)
{
    QList<DriveInfo> out;
    for (const QString &name : BlockNames(sysBlock))
        if (IsOptical(name))
            out << Describe(sysBlock, devFolder, name, QStringLiteral("Optical drive"));
    return out;
}

QList<DriveInfo> RemovableDrives(const QString &sysBlock, const QString &devFolder)
{
    QList<DriveInfo> out;
    for (const QString &name : BlockNames(sysBlock))
        if (!IsOptical(name) && ReadSysText(sysBlock + QLatin1Char('/') + name +
                                            QStringLiteral("/removable")) == QLatin1String("1"))
            out << Describe(sysBlock, devFolder, name, QStringLiteral("Removable drive"));
    return out;
}

QString DriveDisplayText(const DriveInfo &drive)
{
    return drive.device + QStringLiteral(" (") + drive.description + QLatin1Char(')');
}

namespace {

// Compares prefixes, so "loop0" and "sr1" are refused by their first letters. Device-mapper and
// RAID names such as dm-0 and md0 pass.
bool IsWholeDiskName(const QString &name)
{
    for (const char *p : {"loop", "ram", "zram", "sr", "fd"})
        if (name.startsWith(QLatin1String(p)))
            return false;
    return true;
}

// Tries the open and closes again at once without transferring data. The answer holds for that
// moment only; a later open can still fail.
bool OpenReadWrite(const QString &device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The disks under a block device: its parent when it is a partition, the
// disks below it when it is a mapped or RAID device, else itself.
void CollectDisks(const QString &sysPath, QStringList *out, int depth = 0)
{
    // Bounds the recursion through stacked devices; deeper levels add nothing to the list.
    if (depth > 8)
        return;
    // Entries under /sys/dev/block and slaves are links. The resolved path is needed because a
    // partition's directory lies inside its disk's: .../block/sda/sda2 gives "sda".
    const QString canonical = QFileInfo(sysPath).canonicalFilePath();
    if (QFileInfo::exists(sysPath + QStringLiteral("/partition"))) {
        *out << QFileInfo(canonical).dir().dirName();
        return;
    }
    const QStringList slaves =
        QDir(sysPath + QStringLiteral("/slaves")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (slaves.isEmpty()) {
        *out << QFileInfo(canonical).fileName();
        return;
    }
    // A mapped device can span several disks, and each slave may itself be a partition or another
    // mapping. A name can be added twice when two slaves share a disk, which does no harm to the
    // contains() test in ListWholeDisks.
    for (const QString &s : slaves)
        CollectDisks(sysPath + QStringLiteral("/slaves/") + s, out, depth + 1);
}

QStringList RootDisks()
{
    struct stat st;
    if (::stat("/", &st) != 0)
        return {};
    // The major and minor numbers of the file system holding "/" name its sysfs entry, for example
    // 8:2. Without such an entry the list is empty and no disk gets the system mark.
    const QString sys =
        QStringLiteral("/sys/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    if (!QFileInfo::exists(sys))
        return {};
    QStringList out;
    CollectDisks(sys, &out);
    return out;
}

} // namespace

QList<WholeDisk> ListWholeDisks(const BlockDevices &where)
{
    const auto canOpen = where.canOpenReadWrite ? where.canOpenReadWrite : OpenReadWrite;
    const QStringList system = where.systemDisks ? where.systemDisks() : RootDisks();
    QList<WholeDisk> disks;
    int number = 0;
    for (const QString &name : BlockNames(where.sysBlock)) {
        if (!IsWholeDiskName(name) ||
            ReadSysText(where.sysBlock + QLatin1Char('/') + name + QStringLiteral("/size"))
                    .toLongLong() <= 0)
            continue;
        const DriveInfo info =
            Describe(where.sysBlock, where.devFolder, name, QStringLiteral("Disk"));
        // The number is taken before the open test, so it does not depend on access rights: if sda
        // cannot be opened, sdb is still disk 1. Devices skipped above take no number.
        const int n = number++;
        if (!canOpen(info.device))
            continue;
        disks << WholeDisk{n, info.device, info.description, system.contains(name)};
    }
    return disks;
}

QString WholeDiskText(const WholeDisk &disk)
{
    QString text = QStringLiteral("Disk %1").arg(disk.number);
    if (disk.system)
        text += QStringLiteral(" (System Drive (CAUTION))");
    return text + QStringLiteral(" - ") + disk.description + QStringLiteral(", ") + disk.device;
}

bool IsBlockDevice(const QString &path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a block device counts too; a path that cannot be
    // examined gives false.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISBLK(st.st_mode);
}
