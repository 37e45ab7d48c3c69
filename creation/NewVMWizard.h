#pragma once

#include "platform/IniFile.h"
#include "vmdef/HardwareCatalogues.h"

#include <QString>
#include <QStringList>

struct AppContext;

// The platform kept for the choice in the wizard's platform list (not shown):
// architecture, width list and the machine and processor lists with their
// first entries selected.
struct WizardPlatform
{
    QString arc;
    QStringList widths;
    int widthIndex = 0;
    CpuCatalogue catalogue;
    int machineIndex = -1;
    int cpuIndex = -1;

    QString widthText() const { return widths.value(widthIndex); }
    QString machineText() const { return catalogue.machines.texts.value(machineIndex); }
    QString machineId() const { return catalogue.machines.ids.value(machineIndex); }
    QString cpuText() const { return catalogue.cpus.texts.value(cpuIndex); }
    QString cpuId() const { return catalogue.cpus.ids.value(cpuIndex); }
};

// width is 32 or 64.
WizardPlatform LoadPlatform(const QString &arc, int width);
// The platform at position platformIndex of the wizard's list, at the width
// that widthIndex selects (0: 32 bit).
WizardPlatform RefreshPlatform(int platformIndex, int widthIndex);

enum class DiskChoice { New = 0, Existing = 1, None = 2 };

// The disk image types of the wizard's list; index 1 (Qcow2) is the default.
QStringList DiskFormatTexts();
// "qcow", "qcow2", "raw", "vmdk": index of the format word, or -1.
int DiskFormatIndex(const QString &word);
// ".qcow" ... ".vmdk" for index 0..3.
QString DiskFormatExtension(int formatIndex);

// Everything the wizard hands to creation.
struct NewVMChoices
{
    QString name;
    int storeIndex = -1;
    QString operatingSystem;
    WizardPlatform platform;
    QString ram; // MB, decimal text
    DiskChoice disk = DiskChoice::New;
    int formatIndex = 1;
    int sizeMb = 10000;
    bool encrypt = false;
    bool compress = false;
    QString existingImage; // bare name (store folder) or full path
    bool existingEncrypted = false;
    bool kernelGroupShown = false;
    QString kernel;
    QString initrd;
    bool client = false;
    // Today's hardware chosen beyond the wizard's pages (the command line's
    // --chipset, --firmware...), written after everything else.
    QList<IniWrite> hardware;
    // Installation media: the CD-ROM image as stored, booted by the first
    // launch only (unless bootDrive says otherwise).
    QString cdrom;
    int bootDrive = -1; // position in the boot drive list; -1: the template's
    // Catalogue ids; "" takes the catalogue's first entry.
    QString nicId, videoId, soundId;
    int cpus = 0; // 0: the template's
    // The system as the database knows it (kept for the hints of a failed start).
    QString osId;
    int osMinRamMb = 0;
};

struct MediaInfo;
struct OsInfo;

// The width a new machine of the architecture gets: 64 for x86 on a 64-bit
// x86 host (its 64-bit emulator runs 32-bit systems too), else 32.
int DefaultWidth(const QString &arc);

// What installation media or a known system bring to the wizard.
struct InstallDefaults
{
    bool valid = false;
    QString osText;        // the system's name, "" when unknown
    int platformIndex = 0; // position in the wizard's platform list
    int width = 32;
    int ramMb = 0; // page 2's memory and size; 0: leave them
    int storageMb = 0;
    QString nicId, videoId, soundId; // preferred catalogue ids, "" for the first
    QString osId;
    int minRamMb = 0;
    int cpus = 0; // 0: the template's
};
// hostMb: the host's memory; the memory is never more than half of it.
InstallDefaults DefaultsForMedia(const MediaInfo &media, int hostMb);
InstallDefaults DefaultsForOs(const OsInfo &os, int hostMb);
// Applies the platform, width and cards (not page 2) to the choices.
void ApplyInstallDefaults(const InstallDefaults &d, NewVMChoices *c);
// The same without the platform and width (the user chose them).
void ApplySystemDefaults(const InstallDefaults &d, NewVMChoices *c);
// The wizard's platform position of an architecture id ("x86"...), or -1.
int PlatformIndexOf(const QString &arc);

// Next on page 1: "" when the name can be a file name, else why not. Empty
// after trimming, "." and "..", '/', '\' and control characters are refused.
QString CheckVMName(const QString &name);

// The store's folder (PATH with "{VT}" expanded, native), or "" when the
// index is not a store.
QString StoreFolder(const AppContext &ctx, int storeIndex);

// "" when creating name in the store would overwrite nothing; otherwise the
// message. Checks the definition file, and the new image for DiskChoice::New.
QString CheckVMFileFree(const AppContext &ctx, int storeIndex, const QString &name);
// The longest machine name, in bytes, that every file named after it fits
// in folder's file system.
int MaxVMNameBytes(const QString &folder);
QString CheckImageFree(const AppContext &ctx, int storeIndex, const QString &name, int formatIndex);

// A new image's file that is already there, often left by a machine deleted
// without its disk. When no machine of any store uses it, the user is asked
// to use it (Use: *useAs is its stored form, to be taken as an existing
// image) or to delete it (Deleted: the new image can be made). Free: there
// is no such file. Refused: kept, used by another machine or not deletable;
// the user has been told why.
enum class LeftImage { Free, Use, Deleted, Refused };
LeftImage SettleLeftImage(const AppContext &ctx, int storeIndex, const QString &name,
                          int formatIndex, QString *useAs);

// Page 2 after Next on page 1: RAM range 0..hostMb, RAM 256 and 10000 MB,
// then the preset whose name equals osText exactly (RAM clamped).
struct Page2Values
{
    int maxRam = 0;
    int ram = 256;
    int sizeMb = 10000;
};
// A preset named osText wins over install defaults (media or database).
Page2Values PreparePage2(const AppContext &ctx, const QString &osText, int hostMb,
                         const InstallDefaults *install = nullptr);
int ClampRam(int mb, int hostMb);

// Next on page 2: whether the details are complete.
bool DetailsComplete(DiskChoice disk, int sizeMb, int formatIndex, const QString &existingImage,
                     int ramMb);

// The label after the size field: "MB. (" + size / 1000 in the user's
// locale + " GB)".
QString DiskSizeHint(int sizeMb);

// How a chosen existing image is stored: the bare file name when it lies in
// the store's folder (compared by canonical path), else its full path.
QString StoredImageChoice(const AppContext &ctx, int storeIndex, const QString &file);

// Messages of the wizard.
QString MsgEnterName();       // "Please enter a name for the virtual machine"
QString MsgRequiredDetails(); // "Please enter all the required details"
QString MsgNoStore();         // "There is no VM Store to keep the virtual machine in."
