#include "platform/Drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QString readSysText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

QStringList blockNames(const QString &sysBlock)
{
    return QDir(sysBlock).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

bool isCdName(const QString &name)
{
    return name.startsWith(QLatin1String("sr"));
}

bool isWholeDiskName(const QString &name)
{
    for (const char *p : {"loop", "ram", "zram", "sr", "fd"})
        if (name.startsWith(QLatin1String(p)))
            return false;
    return true;
}

bool openReadWrite(const QString &device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The disks under a block device: itself, its parent when it is a partition,
// the disks below it when it is a mapped or RAID device.
void collectDisks(const QString &sysPath, QStringList *out, int depth = 0)
{
    if (depth > 8)
        return;
    const QFileInfo info(sysPath);
    if (QFileInfo::exists(sysPath + QLatin1String("/partition"))) {
        *out << QFileInfo(info.canonicalFilePath()).dir().dirName();
        return;
    }
    const QStringList slaves =
        QDir(sysPath + QLatin1String("/slaves")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (slaves.isEmpty()) {
        *out << QFileInfo(info.canonicalFilePath()).fileName();
        return;
    }
    for (const QString &s : slaves)
        collectDisks(sysPath + QLatin1String("/slaves/") + s, out, depth + 1);
}

QStringList rootDisks()
{
    struct stat st;
    if (::stat("/", &st) != 0)
        return {};
    const QString sys =
        QStringLiteral("/sys/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    if (!QFileInfo::exists(sys))
        return {};
    QStringList out;
    collectDisks(sys, &out);
    return out;
}

} // namespace

QList<WholeDisk> ListWholeDisks(const BlockDevices &where)
{
    const auto canOpen = where.canOpenReadWrite ? where.canOpenReadWrite : openReadWrite;
    const QStringList system = where.systemDisks ? where.systemDisks() : rootDisks();
    QList<WholeDisk> disks;
    int number = 0;
    for (const QString &name : blockNames(where.sysBlock)) {
        if (!isWholeDiskName(name))
            continue;
        const QString sys = where.sysBlock + QLatin1Char('/') + name;
        const qint64 sectors = readSysText(sys + QLatin1String("/size")).toLongLong();
        if (sectors <= 0)
            continue;
        WholeDisk d;
        d.number = number++;
        d.device = where.devFolder + QLatin1Char('/') + name;
        if (!canOpen(d.device))
            continue;
        d.model = readSysText(sys + QLatin1String("/device/model"));
        if (d.model.isEmpty())
            d.model = readSysText(sys + QLatin1String("/device/name"));
        d.bytes = sectors * 512; // the kernel counts 512-byte sectors here
        d.system = system.contains(name);
        disks << d;
    }
    return disks;
}

QString WholeDiskText(const WholeDisk &disk)
{
    QString text = QStringLiteral("Disk %1").arg(disk.number);
    if (disk.system)
        text += QStringLiteral(" (System Drive (CAUTION))");
    text += QStringLiteral(" - ");
    if (!disk.model.isEmpty())
        text += disk.model + QStringLiteral(", ");
    text += QLocale::c().formattedDataSize(disk.bytes, 1, QLocale::DataSizeTraditionalFormat) +
            QStringLiteral(", ") + disk.device;
    return text;
}

QStringList ListCdDrives(const BlockDevices &where)
{
    QStringList out;
    for (const QString &name : blockNames(where.sysBlock))
        if (isCdName(name))
            out << where.devFolder + QLatin1Char('/') + name;
    return out;
}

QStringList ListRemovableDrives(const BlockDevices &where)
{
    QStringList out;
    for (const QString &name : blockNames(where.sysBlock))
        if (!isCdName(name) && readSysText(where.sysBlock + QLatin1Char('/') + name +
                                           QLatin1String("/removable")) == QLatin1String("1"))
            out << where.devFolder + QLatin1Char('/') + name;
    return out;
}

bool IsBlockDevice(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISBLK(st.st_mode);
}
