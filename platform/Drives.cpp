#include "platform/Drives.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString ReadSysText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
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
