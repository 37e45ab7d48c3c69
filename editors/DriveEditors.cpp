/*
 * Reads and writes the drive settings of a VM file for the drive editors. A tag leads through
 * FindDriveRow to a row of key names, which the read and write functions use to reach the right
 * keys. Writers send their keys through one KeyWrites object in a fixed order, stop at the first
 * failure and report its error text. The remaining functions shorten chosen paths to their stored
 * form, build filters and warnings, and phrase the boot drive row.
 */
#include "editors/DriveEditors.h"

#include "editors/KeyWrites.h"
#include "platform/AppContext.h"
#include "platform/Drives.h"
#include "platform/Paths.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString Drives = QStringLiteral("Drives");
const QString Yes = QStringLiteral("Yes");
const QString No = QStringLiteral("No");

// Tags are not consecutive, so rows are found by search and not by position. Removable drives have
// empty encryption and SCSI keys, so ReadHardDisk and WriteHardDisk must be given a hard disk row.
const DriveRow kRows[] = {
    {DriveTag::HardDisk0, "HDA", "HDAEnc", "HDASCSI", "Specify Hard Disk 0 Path", true, false},
    {DriveTag::HardDisk1, "HDB", "HDBEnc", "HDBSCSI", "Specify Hard Disk 1 Path", true, false},
    {DriveTag::HardDisk2, "HDC", "HDCEnc", "HDCSCSI", "Specify Hard Disk 2 Image", true, false},
    {DriveTag::HardDisk3, "HDD", "HDDEnc", "HDDSCSI", "Specify Hard Disk 3 Image", true, false},
    {DriveTag::Floppy0, "FloppyA", "", "", "Specify Floppy Disk Image", false, true},
    {DriveTag::Floppy1, "FloppyB", "", "", "Specify Floppy Disk Image", false, true},
    {DriveTag::CdRom, "CDROM", "", "", "Specify CD/DVD Image", false, false},
};

QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

} // namespace

PathModeScope::PathModeScope(AppContext &ctx, int mode)
    : m_ctx(ctx)
{
    m_ctx.pathDialogMode = mode;
}

PathModeScope::~PathModeScope()
{
    // This sets the rest state, not the mode found on entry. Scopes must not be nested: when the
    // inner one ends, the outer editor would browse in the wrong mode.
    m_ctx.pathDialogMode = PathMode::EmulatorFolder;
}

const DriveRow *FindDriveRow(int tag)
{
    for (const DriveRow &r : kRows)
        if (r.tag == tag)
            return &r;
    return nullptr;
}

QString MediaFilter(const DriveRow &row)
{
    // Both kinds offer the same three filters; the drive's own kind comes first.
    return row.floppy ? QStringLiteral("Floppy Image|*.img|CD/DVD Image|*.Iso|All Files|*.*")
                      : QStringLiteral("CD/DVD Image|*.Iso|Floppy Image|*.img|All Files|*.*");
}

QString DiskImageFilter()
{
    return QStringLiteral("Disk Images|*.qcow;*.qcow2;*.vmdk;*.dsk;*.raw");
}

HardDiskChoice ReadHardDisk(const AppContext &ctx, const QString &vmPath, const DriveRow &row)
{
    HardDiskChoice c;
    c.path = ReadVMKey(vmPath, Drives, QLatin1String(row.imageKey));
    // Anything but an exact "Yes", a missing key included, reads as off.
    c.encrypted = ReadVMKey(vmPath, Drives, QLatin1String(row.encKey)) == Yes;
    c.scsi = ReadVMKey(vmPath, Drives, QLatin1String(row.scsiKey)) == Yes;
    return c;
}

bool WriteHardDisk(const AppContext &ctx, const QString &vmPath, const DriveRow &row,
                   const HardDiskChoice &choice, QString *error)
{
    KeyWrites w(vmPath);
    // The && chain skips the later keys once a write fails, so the error reported is that of the
    // first failure.
    w.write(Drives, QLatin1String(row.imageKey), choice.path) &&
        w.write(Drives, QLatin1String(row.encKey), choice.encrypted ? Yes : No) &&
        w.write(Drives, QLatin1String(row.scsiKey), choice.scsi ? Yes : No);
    if (error)
        *error = w.error();
    return w.ok();
}

bool WriteRemovable(const AppContext &ctx, const QString &vmPath, const DriveRow &row,
                    const QString &path, QString *error)
{
    KeyWrites w(vmPath);
    // The host drive flag is written only when it is "Yes" now, so a file without the flag does
    // not gain one. Floppy 1 has no such flag and goes straight to its image.
    if (!path.isEmpty()) {
        if (row.tag == DriveTag::Floppy0 &&
            ReadVMKey(vmPath, Drives, QStringLiteral("USePCFloppy")) == Yes)
            w.write(Drives, QStringLiteral("USePCFloppy"), No);
        else if (row.tag == DriveTag::CdRom &&
                 ReadVMKey(vmPath, Drives, QStringLiteral("Use System CD")) == Yes)
            w.write(Drives, QStringLiteral("Use System CD"), No);
    }
    // If turning the flag off failed, the image is not written either; otherwise the file would
    // name an image while still selecting the host drive.
    if (w.ok())
        w.write(Drives, QLatin1String(row.imageKey), path);
    if (error)
        *error = w.error();
    return w.ok();
}

QString PhysicalDiskWarning(const AppContext &ctx, const QString &vmPath, const DriveRow &row,
                            const QString &path)
{
    // A path equal to the stored one is not asked about again, so the question appears just when
    // the disk changes.
    if (path.isEmpty() || path == ReadVMKey(vmPath, Drives, QLatin1String(row.imageKey)) ||
        !IsBlockDevice(path))
        return QString();
    return QStringLiteral("%1 is a whole disk of this computer. The virtual machine will read "
                          "and write that disk directly: everything on it can be changed or "
                          "lost, and a disk in use by this computer can be damaged.\n\n"
                          "Do you want to give this disk to the virtual machine?")
        .arg(path);
}

bool ReadBootDrive(const AppContext &ctx, const QString &vmPath, int *index, QString *error)
{
    const QString key = QStringLiteral("Boot Drive ID");
    const QString id = ReadVMKey(vmPath, Drives, key);
    *index = 0;
    // No stored ID counts as success with position 0; text that is not a number fails and sets the
    // message.
    if (id.isEmpty())
        return true;
    if (!StrToInt(id, index)) {
        *error = NotValidVMInteger(vmPath, Drives, key, id);
        return false;
    }
    return true;
}

bool WriteBootDrive(const AppContext &ctx, const QString &vmPath, int index, QString *error)
{
    const QStringList items = BootDriveItems();
    // The boot-once key is emptied last, and only if it holds something, so an ordinary change
    // adds no empty entry to the file.
    KeyWrites w(vmPath);
    // A choice made by the user replaces a pending boot-once.
    w.write(Drives, QStringLiteral("Boot Drive"), items.value(index)) &&
        w.write(Drives, QStringLiteral("Boot Drive ID"), QString::number(index)) &&
        (ReadVMKey(vmPath, Drives, BootOnceKey()).isEmpty() ||
         w.write(Drives, BootOnceKey(), QString()));
    *error = w.error();
    return w.ok();
}

QString BootDriveShown(const QString &bootDrive, const QString &bootOnce)
{
    int once = -1;
    // Anything but 0, 1 or 2 means no boot-once is pending. The range also guards the at() call
    // below, which needs at least three items in the list.
    if (!StrToInt(bootOnce, &once) || once < 0 || once > 2)
        return bootDrive;
    // With bootOnce "2" and no stored boot drive, the text names item 2 for the next launch and
    // falls back to item 0 afterwards.
    return BootDriveItems().at(once) + QStringLiteral(" (next launch), then ") +
           (bootDrive.isEmpty() ? BootDriveItems().at(0) : bootDrive);
}

bool WriteSnapshotChoice(const AppContext &ctx, const QString &vmPath, const QString &id,
                         const QString &tag, QString *error)
{
    // Id "3" with tag "clean" stores "3 - clean" in SavedState for display and "3" in Snapshot.
    const bool none = id == QLatin1String("-");
    KeyWrites w(vmPath);
    w.write(QStringLiteral("Advanced"), QStringLiteral("SavedState"),
            none ? QString() : id + QStringLiteral(" - ") + tag) &&
        w.write(QStringLiteral("Advanced"), QStringLiteral("Snapshot"), none ? QString() : id);
    *error = w.error();
    return w.ok();
}

QString StoredEmulatorFolder(const QString &programFolder, const QString &folder)
{
    if (SameFolder(folder, DefaultEmulatorFolder(programFolder)))
        return QStringLiteral("{VT}\\qemu");
    return folder;
}

QString StoredDiskImage(const QString &storeFolder, const QString &file)
{
    // A bare name is enough here because the store folder can be found again from the VM; files in
    // its subfolders keep their full path.
    if (SameFolder(folderOf(file), storeFolder))
        return QFileInfo(file).fileName();
    return file;
}

QString StoredMediaImage(const QString &programFolder, const QString &file)
{
    if (SameFolder(folderOf(file), MediaFolder(programFolder)))
        return QStringLiteral("{VT}\\media\\") + QFileInfo(file).fileName();
    return file;
}

QString HostFolderDrive(const QString &folder, bool writable)
{
    // For folder /srv/share, writable gives fat::rw:"/srv/share" and read-only gives
    // fat:"/srv/share".
    return (writable ? QStringLiteral("fat::rw:") : QStringLiteral("fat:")) + QLatin1Char('"') +
           folder + QLatin1Char('"');
}

bool StoreFolderOfVM(const AppContext &ctx, const QString &vmPath, QString *folder)
{
    // On false, folder is left untouched, so callers must check the result before using it.
    DbfRow row;
    if (!FindStoreOfVM(ctx, vmPath, &row))
        return false;
    *folder = StoredPathToNative(ctx.programFolder, row.value(StorePath));
    return true;
}
