#pragma once

#include "vmdef/HardwareCatalogues.h"

#include <QString>
#include <QStringList>

struct AppContext;

// Path dialog modes: what its browse button picks.
namespace PathMode {
enum : int { EmulatorFolder = 0, HardDisk = 1, Media = 2 };
}

// Sets the program-wide path dialog mode for the life of an editor and puts
// it back to 0 (the rest state) however the editor ends.
class PathModeScope
{
public:
    PathModeScope(AppContext &ctx, int mode);
    ~PathModeScope();
    PathModeScope(const PathModeScope &) = delete;
    PathModeScope &operator=(const PathModeScope &) = delete;

private:
    AppContext &m_ctx;
};

// A row of the Drives view that edits an image path.
struct DriveRow
{
    int tag;
    const char *imageKey;
    const char *encKey;  // hard disks only
    const char *scsiKey; // hard disks only
    const char *label;   // of the path dialog
    bool hardDisk;
    bool floppy;
};

namespace DriveTag {
enum : int {
    HardDisk0 = 16,
    HardDisk1 = 33,
    HardDisk2 = 34,
    HardDisk3 = 35,
    Floppy0 = 18,
    Floppy1 = 36,
    CdRom = 39,
    BootDrive = 21,
    Snapshot = 31,
};
}

// The image row of a tag, or null (boot drive, snapshot, unknown tags).
const DriveRow *FindDriveRow(int tag);

// The file filter of the media dialog for a floppy or the CD-ROM.
QString MediaFilter(const DriveRow &row);

// The filter of the disk image dialog.
QString DiskImageFilter();

// What a hard disk editor shows and writes.
struct HardDiskChoice
{
    QString path;
    bool encrypted = false;
    bool scsi = false;
};

HardDiskChoice ReadHardDisk(const AppContext &ctx, const QString &vmPath, const DriveRow &row);
// K, KEnc, KSCSI in that order.
bool WriteHardDisk(const AppContext &ctx, const QString &vmPath, const DriveRow &row,
                   const HardDiskChoice &choice, QString *error);
// A floppy 0 or CD-ROM image turns the host drive flag off first; an empty
// path empties the drive and leaves the flag.
bool WriteRemovable(const AppContext &ctx, const QString &vmPath, const DriveRow &row,
                    const QString &path, QString *error);

// The question asked before a host block device is written as a machine's
// disk; empty when path is no block device or is what the file holds.
QString PhysicalDiskWarning(const AppContext &ctx, const QString &vmPath, const DriveRow &row,
                            const QString &path);

// The boot drive list and its stored position (0 when empty); false with
// the integer message when "Boot Drive ID" is not a number.
bool ReadBootDrive(const AppContext &ctx, const QString &vmPath, int *index, QString *error);
bool WriteBootDrive(const AppContext &ctx, const QString &vmPath, int index, QString *error);

// The Boot Drive row: what boots next, e.g. "CD-ROM (next launch), then
// Hard Disk" while a boot-once is pending.
QString BootDriveShown(const QString &bootDrive, const QString &bootOnce);

// Stores a snapshot choice: id "-" (the None row) empties both keys.
bool WriteSnapshotChoice(const AppContext &ctx, const QString &vmPath, const QString &id,
                         const QString &tag, QString *error);

// The values the path dialog's buttons put into the path field.
// The chosen folder, or "{VT}\qemu" when it is the default emulator folder.
QString StoredEmulatorFolder(const QString &programFolder, const QString &folder);
// The bare file name for a file in the store folder, else the full path.
QString StoredDiskImage(const QString &storeFolder, const QString &file);
// "{VT}\media\" + name for a file in the media folder, else the full path.
QString StoredMediaImage(const QString &programFolder, const QString &file);
// "fat::rw:" or "fat:" followed by the folder in double quotes.
QString HostFolderDrive(const QString &folder, bool writable);
// The machine's store folder as a native path; false when its store is
// not in the store table.
bool StoreFolderOfVM(const AppContext &ctx, const QString &vmPath, QString *folder);
