/*
 * Makes small installation images: the files are written to a temporary tree, which xorriso packs
 * into an ISO. MakeDebianNetinst() is MakeIso() with a fixed volume id and three stub files, its
 * kernel coming from KernelHeader().
 */
#include "TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

QByteArray KernelHeader(bool is64)
{
    QByteArray k(8192, '\0');
    k.replace(0x202, 4, "HdrS");
    // The version is stored low byte first: 0x0F then 0x02 reads as 0x020F, major 2 and minor 15.
    k[0x206] = char(0x0F); // protocol 2.15
    k[0x207] = char(0x02);
    k[0x236] = char(is64 ? 1 : 0);
    return k;
}

bool MakeIso(const QString &isoPath, const QString &volumeId,
             const QList<QPair<QString, QByteArray>> &files)
{
    // Deleted with its contents on return, so xorriso must have finished by then.
    QTemporaryDir tree;
    if (!tree.isValid())
        return false;
    for (const auto &f : files) {
        const QString path = tree.filePath(f.first);
        // Creates the folders in the name first, such as EFI/boot for "EFI/boot/bootx64.efi".
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(f.second) != f.second.size())
            return false;
    }
    QDir().mkpath(QFileInfo(isoPath).path());
    QProcess x;
    x.start(QStringLiteral("xorriso"),
            {"-as", "mkisofs", "-quiet", "-R", "-J", "-V", volumeId, "-o", isoPath, tree.path()});
    // False when xorriso is not installed, overruns 60 seconds, crashes or exits with an error.
    return x.waitForFinished(60000) && x.exitStatus() == QProcess::NormalExit && x.exitCode() == 0;
}

bool MakeDebianNetinst(const QString &isoPath)
{
    return MakeIso(isoPath, QStringLiteral("Debian 11.5.0 amd64 n"),
                   {{"install.amd/vmlinuz", KernelHeader(true)},
                    {"install.amd/initrd.gz", "initrd"},
                    {"EFI/boot/bootx64.efi", "MZ"}});
}
