/*
 * Makes the decisions of the new machine wizard: which names and image files are free, what to do
 * with an image left behind, and which values to propose. DefaultsForMedia and DefaultsForOs turn
 * a recognised medium or system into InstallDefaults; ApplyInstallDefaults copies platform and
 * cards into the user's choices, while PreparePage2 takes memory and disk size from the same
 * defaults. The Check functions return an empty text when all is well and the message to show
 * otherwise. SettleLeftImage builds on CheckImageFree and is the one step that asks the user and
 * may delete a file.
 */
#include "creation/NewVMWizard.h"

#include "creation/MachineFiles.h"
#include "creation/OsPresets.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include "disks/MediaDetect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

#include <unistd.h>

WizardPlatform LoadPlatform(const QString &arc, int width)
{
    WizardPlatform p;
    p.arc = arc;
    p.widths = WidthsFor(arc);
    // Index 0 stands for 32 bits and 1 for any other width. An architecture with a single width
    // falls back to index 0, so asking for 64 there still gives a valid index.
    p.widthIndex = width == 32 ? 0 : 1;
    if (p.widthIndex >= p.widths.size())
        p.widthIndex = 0;
    // The catalogue depends on architecture and width, so the default machine and CPU can be
    // picked only after it is loaded.
    LoadCpuCatalogue(arc, p.widthIndex, &p.catalogue);
    p.machineIndex = defaultIndex(p.catalogue.machines);
    p.cpuIndex = defaultIndex(p.catalogue.cpus);
    return p;
}

// Turns the two list positions back into what LoadPlatform expects. A platform index outside the
// list gives an empty architecture name rather than a bad access.
WizardPlatform RefreshPlatform(int platformIndex, int widthIndex)
{
    return LoadPlatform(WizardArchitectures().ids.value(platformIndex), widthIndex != 0 ? 64 : 32);
}

// In the same order as kFormatWords, entry for entry, so that one index means the same format in
// both.
QStringList DiskFormatTexts()
{
    return {QStringLiteral("Qcow (QEMU Image Format)"),
            QStringLiteral("Qcow2  (Default QEMU Image Format)"),
            QStringLiteral("Raw (Raw Disk Image File)"),
            QStringLiteral("vmdk (VMWare Image Format)")};
}

// Each word is also the file extension. The functions below have the count of four written into
// their bounds, so a new format means changing those and DiskFormatTexts as well.
static const char *const kFormatWords[] = {"qcow", "qcow2", "raw", "vmdk"};

// The comparison is exact, including case; an unknown word gives -1, which DiskFormatExtension
// answers with an empty text.
int DiskFormatIndex(const QString &word)
{
    for (int i = 0; i < 4; ++i)
        if (word == QLatin1String(kFormatWords[i]))
            return i;
    return -1;
}

QString DiskFormatExtension(int formatIndex)
{
    if (formatIndex < 0 || formatIndex > 3)
        return QString();
    return QLatin1Char('.') + QLatin1String(kFormatWords[formatIndex]);
}

// Blanks are trimmed only for the test: a name with spaces around it passes and keeps them. The
// name becomes part of a file path, so a slash would lead into another folder.
QString CheckVMName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return MsgEnterName();
    bool bad = name == QLatin1String(".") || name == QLatin1String("..");
    // Collects over the whole name; Other_Control covers tab and newline among others.
    for (QChar c : name)
        bad = bad || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
              c.category() == QChar::Other_Control;
    if (bad)
        return QStringLiteral("A virtual machine name cannot be \".\" or \"..\", or contain "
                              "\"/\", \"\\\" or control characters");
    return QString();
}

// An index outside the list gives an empty text, which callers have to expect.
QString StoreFolder(const AppContext &ctx, int storeIndex)
{
    if (storeIndex < 0 || storeIndex >= ctx.storePaths.size())
        return QString();
    return StoredPathToNative(ctx.programFolder, ctx.storePaths.at(storeIndex));
}

int MaxVMNameBytes(const QString &folder)
{
    // The store folder may not exist yet: its nearest existing parent lies on
    // the same file system in all but odd cases.
    QString existing = folder.isEmpty() ? QStringLiteral(".") : folder;
    // Climbs until a folder exists. The second condition ends the loop at "/" or ".", where path()
    // gives the same text again.
    while (!QFileInfo(existing).isDir() && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    // pathconf returns -1 on an error or when there is no limit, and 255 is assumed then. The
    // fixed parts of the longest name take 1 + 6 + 1 + 4 = 12 bytes, which leaves 14 of the 26 for
    // PID and RANDOM. With 255 a name may have 229 bytes.
    long max = ::pathconf(QFile::encodeName(existing).constData(), _PC_NAME_MAX);
    if (max <= 0)
        max = 255;
    // The longest file named after a machine is the temporary file of an
    // atomic write: "." NAME ".vm2.p" PID "." RANDOM ".tmp".
    return int(max) - 26;
}

QString CheckVMFileFree(const AppContext &ctx, int storeIndex, const QString &name)
{
    const QString folder = StoreFolder(ctx, storeIndex);
    const int max = MaxVMNameBytes(folder);
    // The limit counts encoded bytes, not characters: in UTF-8 a name of 120 letters "é" takes 240
    // bytes and exceeds a limit of 229.
    const int bytes = int(QFile::encodeName(name).size());
    if (bytes > max)
        return QStringLiteral("The name is too long for this store's file system: a virtual "
                              "machine name can have at most %1 bytes, this one has %2")
            .arg(max)
            .arg(bytes);
    // A dangling link counts too: writing through it would create its target.
    const QFileInfo vm(folder + QLatin1Char('/') + name + QStringLiteral(".vm2"));
    if (vm.exists() || vm.isSymLink())
        return QStringLiteral("A virtual machine named %1 already exists in this store").arg(name);
    return QString();
}

QString CheckImageFree(const AppContext &ctx, int storeIndex, const QString &name, int formatIndex)
{
    const QString file = name + DiskFormatExtension(formatIndex);
    const QString folder = StoreFolder(ctx, storeIndex);
    const QFileInfo image(folder + QLatin1Char('/') + file);
    // The image of a deletion cut short goes when the name is next created.
    const QString journal =
        DeletionJournal(folder + QLatin1Char('/') + name + QStringLiteral(".vm2"));
    // The journal must name exactly this bare file. An image of the same name that the journal
    // does not mention still counts as taken.
    if (image.isFile() && !image.isSymLink() && QFileInfo(journal).isFile() &&
        IniFile::readString(journal, QStringLiteral("Drives"), QStringLiteral("HDA")) == file)
        return QString();
    // exists() follows links and is false for a dangling one, so links are asked for separately.
    if (image.exists() || image.isSymLink())
        return QStringLiteral("A disk image named %1 already exists in this store").arg(file);
    return QString();
}

namespace {

// The first machine of any store whose hard disk is file, as "name" (empty
// when none is).
QString MachineUsingImage(const AppContext &ctx, const QString &file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    // Without this an image that cannot be resolved would have an empty target, equal to the empty
    // path of any missing disk, and an unrelated machine would be reported as its user.
    if (target.isEmpty())
        return QString();
    for (const QString &stored : ctx.storePaths) {
        const QDir folder(StoredPathToNative(ctx.programFolder, stored));
        // Sorted by name, so the same machine is reported each time when several share the image.
        const QStringList vms =
            folder.entryList({QStringLiteral("*.vm2")}, QDir::Files, QDir::Name);
        for (const QString &vm : vms) {
            const QString path = folder.filePath(vm);
            for (const char *key : {"HDA", "HDB", "HDC", "HDD"}) {
                const QString value =
                    IniFile::readString(path, QStringLiteral("Drives"), QLatin1String(key));
                if (value.isEmpty())
                    continue;
                // A bare name is a file of the machine's store folder.
                const QString image = HasFolderPart(value)
                                          ? StoredPathToNative(ctx.programFolder, value)
                                          : folder.filePath(value);
                if (QFileInfo(image).canonicalFilePath() == target)
                    return vm.chopped(4);
            }
        }
    }
    return QString();
}

} // namespace

// Asks up to two questions, first whether to use the image and then whether to delete it; two
// refusals leave the file as it is and end in Refused. useAs is written only when the result is
// Use.
LeftImage SettleLeftImage(const AppContext &ctx, int storeIndex, const QString &name,
                          int formatIndex, QString *useAs)
{
    const QString clash = CheckImageFree(ctx, storeIndex, name, formatIndex);
    if (clash.isEmpty())
        return LeftImage::Free;
    const QString file = name + DiskFormatExtension(formatIndex);
    const QString path = StoreFolder(ctx, storeIndex) + QLatin1Char('/') + file;
    // Another machine's disk is never offered, let alone deleted.
    const QString user = MachineUsingImage(ctx, path);
    const QFileInfo info(path);
    // A folder under the image's name is neither file nor link, so it is refused without a
    // question. A dangling link passes this test but cannot be used as a disk, so only its
    // deletion is offered.
    if (!user.isEmpty() || (!info.isFile() && !info.isSymLink())) {
        ctx.prompter->tell(
            MsgType::Error,
            user.isEmpty()
                ? clash
                : clash + QStringLiteral(" and is the disk of the virtual machine %1").arg(user));
        return LeftImage::Refused;
    }
    if (info.isFile() &&
        ctx.prompter->confirm(
            QStringLiteral("The disk image %1 is still in this store, though no virtual machine "
                           "uses it (a machine deleted without its disk leaves it behind). Do "
                           "you wish to use it for this virtual machine ?")
                .arg(file))) {
        *useAs = StoredImageChoice(ctx, storeIndex, path);
        return LeftImage::Use;
    }
    if (ctx.prompter->confirm(
            QStringLiteral("Do you wish to delete the disk image %1 and create a new one ?")
                .arg(file))) {
        // For a symbolic link this removes the link and not the file it points to.
        if (QFile::remove(path))
            return LeftImage::Deleted;
        ctx.prompter->tell(MsgType::Error, QStringLiteral("Unable to delete %1").arg(path));
        return LeftImage::Refused;
    }
    ctx.prompter->tell(MsgType::Error, clash);
    return LeftImage::Refused;
}

// A negative host size counts as 0, which keeps the upper bound from falling below the lower. With
// a host of 8192, 10000 becomes 8192 and -5 becomes 0.
int ClampRam(int mb, int hostMb)
{
    return qBound(0, mb, qMax(0, hostMb));
}

Page2Values PreparePage2(const AppContext &ctx, const QString &osText, int hostMb,
                         const InstallDefaults *install)
{
    Page2Values v;
    v.maxRam = qMax(0, hostMb);
    v.ram = ClampRam(256, hostMb);
    OsPreset preset;
    const bool hasPreset = !osText.isEmpty() && FindOsPreset(ctx, osText, &preset);
    // A preset found for the chosen system takes precedence over the install defaults as a whole:
    // if its memory text is unusable, the value stays at 256 clamped to the host and does not come
    // from install.
    if (!hasPreset && install && install->valid) {
        if (install->ramMb > 0)
            v.ram = ClampRam(install->ramMb, hostMb);
        if (install->storageMb > 0)
            v.sizeMb = install->storageMb;
    }
    if (hasPreset) {
        int n = 0;
        // A preset value that is not a whole number leaves the default.
        if (StrToInt(preset.ram, &n))
            v.ram = ClampRam(n, hostMb);
        // The disk size is taken as given; only memory is held to the host's limit. A size of 0 or
        // less is caught by DetailsComplete when a new disk is chosen.
        if (StrToInt(preset.disk, &n))
            v.sizeMb = n;
    }
    return v;
}

// Size and format matter only for a new disk, the image path only for an existing one. Any other
// choice needs nothing but memory above 0.
bool DetailsComplete(DiskChoice disk, int sizeMb, int formatIndex, const QString &existingImage,
                     int ramMb)
{
    if (disk == DiskChoice::New && (sizeMb <= 0 || formatIndex < 0))
        return false;
    if (disk == DiskChoice::Existing && existingImage.isEmpty())
        return false;
    return ramMb > 0;
}

QString DiskSizeHint(int sizeMb)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Divides by 1000, not 1024: 20480 shows as 20.48 and 8000 as 8, since 'g' drops trailing
    // zeros. The decimal sign follows the user's locale.
    return QStringLiteral("MB. (") + locale.toString(sizeMb / 1000.0, 'g', 15) +
           QStringLiteral(" GB)");
}

// Gives a bare name for a file in the store folder and a full path for one elsewhere. This matches
// how values are read back: a bare name is looked up in the machine's own folder.
QString StoredImageChoice(const AppContext &ctx, int storeIndex, const QString &file)
{
    const QFileInfo chosen(file);
    const QString folder = chosen.absolutePath();
    const QString store = StoreFolder(ctx, storeIndex);
    const QString a = QFileInfo(folder).canonicalFilePath();
    const QString b = QFileInfo(store).canonicalFilePath();
    // Two folders that do not exist would both resolve to an empty path and seem equal, hence the
    // tests for empty.
    if (!store.isEmpty() && !a.isEmpty() && a == b)
        return chosen.fileName();
    return chosen.absoluteFilePath();
}

QString MsgEnterName()
{
    return QStringLiteral("Please enter a name for the virtual machine");
}

QString MsgRequiredDetails()
{
    return QStringLiteral("Please enter all the required details");
}

QString MsgNoStore()
{
    return QStringLiteral("There is no VM Store to keep the virtual machine in.");
}

// 64 needs three things: x86, a second width in the list, and a 64-bit x86 host. In all other
// cases it is 32, which LoadPlatform turns into index 0.
int DefaultWidth(const QString &arc)
{
    if (arc == QLatin1String("x86") && WidthsFor(arc).size() > 1 &&
        QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64"))
        return 64;
    return 32;
}

// Gives -1 for an architecture the wizard does not list, so the result needs a check before it is
// used as a position.
int PlatformIndexOf(const QString &arc)
{
    return WizardArchitectures().ids.indexOf(arc);
}

namespace {

// The database's architecture names for the wizard's platforms.
QString platformOfArch(const QString &arch)
{
    if (arch == QLatin1String("x86_64") || arch == QLatin1String("i686") ||
        arch == QLatin1String("i386") || arch == QLatin1String("i586"))
        return QStringLiteral("x86");
    if (arch.startsWith(QLatin1String("ppc")))
        return QStringLiteral("ppc");
    if (arch == QLatin1String("aarch64") || arch.startsWith(QLatin1String("arm")))
        return QStringLiteral("arm");
    // Has to come before the general test for "mips", which both of these names would also pass.
    if (arch == QLatin1String("mipsel") || arch == QLatin1String("mips64el"))
        return QStringLiteral("mipsel");
    if (arch.startsWith(QLatin1String("mips")))
        return QStringLiteral("mips");
    if (arch.startsWith(QLatin1String("sparc")))
        return QStringLiteral("sparc");
    // DefaultsForMedia takes the empty text as unknown and goes on with x86 if it at least knows
    // the system.
    return QString();
}

// Memory for a system that names none: what today's installers need, and
// never more than half of the host.
constexpr int kUnknownSystemRamMb = 2048;
constexpr int kUnknownSystemDiskMb = 20480;

void fillFromOs(const OsInfo &os, const QString &arc, int width, int hostMb, InstallDefaults *d)
{
    // At least 1, so the proposed memory stays above 0 even if the host size is reported as 0. On
    // a host of 3000 MB half is 1500, and a system that names no memory gets 1500 instead of 2048.
    const int half = qMax(1, hostMb / 2);
    d->osText = os.name;
    d->osId = os.shortId;
    d->minRamMb = os.minRamMb;
    // A system that asks for one CPU or names none gives 0; larger requests are capped at 255.
    d->cpus = os.cpus > 1 ? qMin(os.cpus, 255) : 0;
    d->ramMb = qMin(os.ramMb > 0 ? os.ramMb : kUnknownSystemRamMb, half);
    d->storageMb = os.storageMb > 0 ? os.storageMb : kUnknownSystemDiskMb;
    // The cards the system has drivers for, from the catalogues of the
    // machine it will get.
    WizardPlatform p = LoadPlatform(arc, width);
    // One list serves the three catalogues in turn. If a catalogue cannot be loaded its card id
    // keeps its initial value, and a list left from the one before is not used for it.
    PairedList list;
    if (LoadNicCatalogue(arc, p.machineId(), &list))
        d->nicId = PreferredNic(os, list.ids);
    if (LoadVideoCatalogue(arc, &list))
        d->videoId = PreferredVideo(os, list.ids);
    if (LoadSoundCatalogue(arc, &list))
        d->soundId = PreferredSound(os, list.ids);
}

} // namespace

InstallDefaults DefaultsForMedia(const MediaInfo &media, int hostMb)
{
    InstallDefaults d;
    const QString arc = platformOfArch(media.arch);
    // Either a known architecture or a known system is enough to go on. With neither, the result
    // is returned with valid unset, and ApplyInstallDefaults then changes nothing.
    if (!media.recognised() || (arc.isEmpty() && !media.os.known))
        return d;
    d.valid = true;
    const QString platform = arc.isEmpty() ? QStringLiteral("x86") : arc;
    // A platform missing from the wizard's list would give -1; it becomes the first entry instead.
    d.platformIndex = qMax(0, PlatformIndexOf(platform));
    // A 32-bit-only medium gets a 32-bit machine; the rest the default width.
    d.width = media.is32BitPc() ? 32 : DefaultWidth(platform);
    fillFromOs(media.os, platform, d.width, hostMb, &d);
    return d;
}

// Here no medium tells the architecture, so x86 is assumed, with the width that suits the host.
InstallDefaults DefaultsForOs(const OsInfo &os, int hostMb)
{
    InstallDefaults d;
    if (!os.known)
        return d;
    d.valid = true;
    const QString platform = QStringLiteral("x86");
    d.platformIndex = PlatformIndexOf(platform);
    d.width = DefaultWidth(platform);
    fillFromOs(os, platform, d.width, hostMb, &d);
    return d;
}

void ApplyInstallDefaults(const InstallDefaults &d, NewVMChoices *c)
{
    if (!d.valid)
        return;
    // Replaces the whole platform, including any machine or CPU picked before, with the
    // catalogue's defaults. Memory and disk size are not copied here.
    c->platform = LoadPlatform(WizardArchitectures().ids.value(d.platformIndex), d.width);
    ApplySystemDefaults(d, c);
}

// Leaves the platform alone and does not look at valid, so a caller other than
// ApplyInstallDefaults has to check that itself. Card ids are copied even when empty, which clears
// those of a system chosen earlier.
void ApplySystemDefaults(const InstallDefaults &d, NewVMChoices *c)
{
    c->nicId = d.nicId;
    c->videoId = d.videoId;
    c->soundId = d.soundId;
    c->osId = d.osId;
    c->osMinRamMb = d.minRamMb;
    c->cpus = d.cpus;
}
