#include "creation/VMCreation.h"

#include "creation/MachineFiles.h"
#include "disks/DiskCreation.h"
#include "launch/MachineServices.h"
#include "launch/PortPool.h"
#include "launch/ProcessTable.h"
#include "platform/AppContext.h"
#include "platform/AtomicWrite.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kHardware = QStringLiteral("Hardware");
const QString kDrives = QStringLiteral("Drives");

QString yesNo(bool b)
{
    return b ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

QList<IniWrite> NewVMKeyWrites(const NewVMChoices &c, const QString &storeName,
                               const QString &storeId, const QString &vmId, int port,
                               const QString &hda)
{
    const WizardPlatform &p = c.platform;
    QList<IniWrite> w;
    w.append({kGeneral, QStringLiteral("VMID"), vmId});
    w.append({kHardware, QStringLiteral("RAM"), c.ram});
    if (c.disk == DiskChoice::New) {
        w.append({kDrives, QStringLiteral("HDA"), hda});
        // Encryption is offered for Qcow2 only.
        if (c.encrypt && c.formatIndex == 1)
            w.append({kDrives, QStringLiteral("HDAEnc"), yesNo(true)});
    } else if (c.disk == DiskChoice::Existing) {
        w.append({kDrives, QStringLiteral("HDA"), hda});
        if (c.existingEncrypted)
            w.append({kDrives, QStringLiteral("HDAEnc"), yesNo(true)});
    }
    w.append({kGeneral, QStringLiteral("PortID"), QString::number(port)});
    w.append({kGeneral, QStringLiteral("VM Store"), storeName});
    w.append({kGeneral, QStringLiteral("Operating System"), c.operatingSystem});
    w.append({kGeneral, QStringLiteral("Arc"), p.arc});
    w.append({kHardware, QStringLiteral("CPUArc"), p.widthText()});
    w.append({kHardware, QStringLiteral("CPUType"), p.cpuText()});
    w.append({kHardware, QStringLiteral("CID"), p.cpuId()});
    w.append({kHardware, QStringLiteral("MID"), p.machineId()});
    w.append({kHardware, QStringLiteral("MachineType"), p.machineText()});

    // A card chosen by id (from the system's drivers or the command line),
    // else the catalogue's first.
    auto pick = [](const PairedList &list, const QString &id) {
        return id.isEmpty() ? 0 : qMax(0, list.ids.indexOf(id));
    };
    PairedList sound;
    LoadSoundCatalogue(p.arc, &sound);
    const int s = pick(sound, c.soundId);
    const QString audio = QStringLiteral("Audio");
    w.append({audio, QStringLiteral("SoundCard"), sound.texts.value(s)});
    w.append({audio, QStringLiteral("SoundID"), QString::number(s)});
    w.append({audio, QStringLiteral("SID"), sound.ids.value(s)});

    PairedList nics;
    LoadNicCatalogue(p.arc, p.machineId(), &nics);
    const int n = pick(nics, c.nicId);
    const QString card = QStringLiteral("Network Card 1");
    w.append({card, QStringLiteral("Lan Card"), nics.texts.value(n)});
    w.append({card, QStringLiteral("Lan Card ID"), QString::number(n)});
    w.append({card, QStringLiteral("LID"), nics.ids.value(n)});
    w.append({card, QStringLiteral("VLAN"), QStringLiteral("0")});
    w.append({card, QStringLiteral("VLAN Type"), QStringLiteral("User Networking")});
    w.append({card, QStringLiteral("MAC"), QStringLiteral("Auto")});
    w.append({card, QStringLiteral("Redirectors"), QString()});
    w.append({card, QStringLiteral("Listeners"), QString()});
    w.append({card, QStringLiteral("Connectors"), QString()});
    w.append({QStringLiteral("Network"), QStringLiteral("CardCount"), QStringLiteral("1")});

    PairedList video;
    LoadVideoCatalogue(p.arc, &video);
    const int v = pick(video, c.videoId);
    w.append({kHardware, QStringLiteral("Video Card"), video.texts.value(v)});
    w.append({kHardware, QStringLiteral("VideoID"), QString::number(v)});
    w.append({kHardware, QStringLiteral("VID"), video.ids.value(v)});

    w.append({kHardware, QStringLiteral("Kernel"), c.kernelGroupShown ? c.kernel : QString()});
    w.append({kHardware, QStringLiteral("Initrd"), c.kernelGroupShown ? c.initrd : QString()});
    w.append({kGeneral, QStringLiteral("VM Store ID"), storeId});
    QString exe;
    EmulatorExeFor(p.widthIndex, p.arc, &exe);
    w.append({kGeneral, QStringLiteral("Qemu EXE"), exe});
    w.append({kHardware, QStringLiteral("Vantrel Client"), yesNo(c.client)});
    if (c.cpus > 0)
        w.append({kHardware, QStringLiteral("Processors"), QString::number(c.cpus)});
    if (!c.cdrom.isEmpty())
        w.append({kDrives, QStringLiteral("CDROM"), c.cdrom});
    const QStringList bootItems = BootDriveItems();
    if (c.bootDrive >= 0 && c.bootDrive < bootItems.size()) {
        w.append({kDrives, QStringLiteral("Boot Drive"), bootItems.at(c.bootDrive)});
        w.append({kDrives, QStringLiteral("Boot Drive ID"), QString::number(c.bootDrive)});
    } else if (!c.cdrom.isEmpty()) {
        // The installer starts once; later launches boot the hard disk.
        w.append({kDrives, BootOnceKey(), QStringLiteral("2")});
    }
    if (!c.osId.isEmpty())
        w.append({kGeneral, QStringLiteral("OS ID"), c.osId});
    if (c.osMinRamMb > 0)
        w.append({kGeneral, QStringLiteral("OS Minimum RAM"), QString::number(c.osMinRamMb)});
    // Systems with the drivers built in get the VirtIO entropy source and
    // balloon; others would show unknown devices.
    if ((p.arc == QLatin1String("x86") || p.arc == QLatin1String("ppc") ||
         p.arc == QLatin1String("mips") || p.arc == QLatin1String("mipsel")) &&
        OsHasVirtioDrivers(c.operatingSystem)) {
        w.append({kHardware, QStringLiteral("RNG"), yesNo(true)});
        w.append({kHardware, QStringLiteral("Balloon"), yesNo(true)});
    }
    w.append(c.hardware);
    return w;
}

QString CreateNewVM(AppContext &ctx, const NewVMChoices &c)
{
    QString problem = CheckVMName(c.name);
    if (!problem.isEmpty()) {
        ctx.prompter->tell(MsgType::Warning, problem);
        return QString();
    }
    const QString folder = StoreFolder(ctx, c.storeIndex);
    if (folder.isEmpty()) {
        ctx.prompter->tell(MsgType::Error, MsgNoStore());
        return QString();
    }
    if (!DetailsComplete(c.disk, c.sizeMb, c.formatIndex, c.existingImage, c.ram.toInt())) {
        ctx.prompter->tell(MsgType::Warning, MsgRequiredDetails());
        return QString();
    }
    // A fresh program folder has no VMs folder yet.
    if (!QDir().mkpath(folder)) {
        ctx.prompter->tell(MsgType::Error, UnableToWriteMessage(folder));
        return QString();
    }
    const QString exists =
        QStringLiteral("A virtual machine named %1 already exists in this store").arg(c.name);
    // The name is ours alone from here: a second creation of it changes nothing.
    problem = CheckVMFileFree(ctx, c.storeIndex, c.name);
    NameClaim claim(folder, c.name);
    if (problem.isEmpty() && !claim.held())
        problem = claim.busy() ? exists : UnableToWriteMessage(folder);
    if (problem.isEmpty()) {
        for (const QString &line : ClearNameLeftovers(ctx, folder, c.name))
            ctx.logMemo << line;
        // Nothing of an existing machine is ever overwritten.
        problem = CheckVMFileFree(ctx, c.storeIndex, c.name);
    }
    if (problem.isEmpty() && c.disk == DiskChoice::New)
        problem = CheckImageFree(ctx, c.storeIndex, c.name, c.formatIndex);
    if (!problem.isEmpty()) {
        ctx.prompter->tell(MsgType::Error, problem);
        return QString();
    }
    const QString base = folder + QLatin1Char('/') + c.name;
    const QString vmPath = base + QStringLiteral(".vm2");

    // The image is made under a name of its own and put in place once the
    // definition that names it is written: a creation cut short leaves no
    // image that looks like a machine's.
    QString made;
    QString image;
    QString hda;
    if (c.disk == DiskChoice::New) {
        made = CreateDiskImage(ctx, c.formatIndex, c.sizeMb, NewImageBase(folder, c.name),
                               c.encrypt, c.compress);
        if (made.isEmpty())
            return QString();
        image = base + DiskFormatExtension(c.formatIndex);
        hda = QFileInfo(image).fileName();
    } else if (c.disk == DiskChoice::Existing) {
        hda = c.existingImage;
    }

    // What this creation made goes again when the machine cannot be written,
    // so that trying again is not refused for the image left behind.
    auto undo = [&](const QString &message, int port) {
        if (port > 0)
            ReleasePort(ctx.programFolder, port);
        if (!made.isEmpty())
            QFile::remove(made);
        ctx.prompter->tell(MsgType::Error, message);
        return QString();
    };
    const int port = AllocatePort(ctx.programFolder);
    if (port <= 0)
        return undo(UnableToWriteMessage(ctx.programFile(QStringLiteral("VTPorts.Dat"))), 0);

    // One replace of the file instead of one per key: the same bytes as the
    // template followed by every single write.
    QByteArray bytes = VMTemplateBytes(true);
    const QList<IniWrite> writes =
        NewVMKeyWrites(c, ctx.storeNames.value(c.storeIndex), ctx.storeIds.value(c.storeIndex),
                       NewRandomId(), port, hda);
    if (!IniFile::applyWrites(&bytes, writes))
        return undo(UnableToWriteMessage(vmPath), port);
    // Created only where nothing is: whatever came meanwhile stays as it is.
    if (!WriteNewFileAtomically(vmPath, bytes)) {
        const QFileInfo there(vmPath);
        return undo(there.exists() || there.isSymLink() ? exists : UnableToWriteMessage(vmPath),
                    port);
    }
    if (!made.isEmpty() && !RenameNoReplace(made, image)) {
        const bool taken = QFileInfo::exists(image) || QFileInfo(image).isSymLink();
        QFile::remove(vmPath);
        return undo(taken ? CheckImageFree(ctx, c.storeIndex, c.name, c.formatIndex)
                          : UnableToWriteMessage(image),
                    port);
    }
    return vmPath;
}

DeleteOutcome DeleteVM(AppContext &ctx, const QString &vmPath)
{
    if (!IsVmPath(vmPath)) {
        ctx.prompter->tell(MsgType::Error,
                           QStringLiteral("Please select a virtual machine to delete"));
        return DeleteOutcome::NotSelected;
    }
    // The emulator may still be writing the disk this would unlink. Running
    // means what it means to a launch: a live process recorded for the file,
    // a launch still waiting for its confirmation included.
    const QString running =
        QStringLiteral("This virtual machine is running. Stop it before deleting it.");
    if (MachineIsRunning(ctx, vmPath)) {
        ctx.prompter->tell(MsgType::Error, running);
        return DeleteOutcome::Running;
    }
    if (!ctx.prompter->confirm(
            QStringLiteral("Are you Sure you wish to delete this virtual machine ?")))
        return DeleteOutcome::Declined;

    const QFileInfo vmInfo(vmPath);
    const QString folder = vmInfo.absolutePath();
    const QString name = vmInfo.fileName().chopped(qMin<qsizetype>(4, vmInfo.fileName().size()));
    // A creation or deletion of the same name in another program finishes first.
    NameClaim claim(folder, name);
    if (claim.held()) {
        for (const QString &line : ClearNameLeftovers(ctx, folder, name))
            ctx.logMemo << line;
    } else if (claim.busy()) {
        ctx.prompter->tell(
            MsgType::Error,
            QStringLiteral("The virtual machine %1 is being created or deleted by another "
                           "program; please try again.")
                .arg(name));
        return DeleteOutcome::FileKept;
    }

    // Only a disk image of this machine alone: never another machine's file,
    // one of the program's own, or a file outside the machine's store folder.
    const QString hda = ReadVMKey(vmPath, QStringLiteral("Drives"), QStringLiteral("HDA"));
    QString image;
    QString kept;
    if (!hda.isEmpty() && ResolveImagePath(ctx, vmPath, hda, &image)) {
        image = StoredPathToNative(ctx.programFolder, image);
        kept = ImageKeptReason(ctx, vmPath, image);
        if (kept == QLatin1String("it does not exist")) {
            kept.clear();
            image.clear();
        }
    } else {
        image.clear();
    }
    QString question = QStringLiteral("Do you wish to delete the main virtual disk image also ?");
    if (!image.isEmpty() && kept.isEmpty())
        question += QStringLiteral("\n\n") + image;
    const bool withDisk = ctx.prompter->confirm(question);
    // No launch may come in between the last look and the removal.
    LaunchLock lock(ctx);
    if (!lock.isLocked()) {
        ctx.prompter->tell(MsgType::Error, lock.error());
        return DeleteOutcome::Running;
    }
    if (MachineIsRunning(ctx, vmPath)) {
        ctx.prompter->tell(MsgType::Error, running);
        return DeleteOutcome::Running;
    }

    int port = 0;
    // A missing or damaged port number still lets the machine go.
    const bool hasPort = StrToInt(ReadVMKey(vmPath, kGeneral, QStringLiteral("PortID")), &port);
    // The definition goes first (aside, when its image follows), so a deletion
    // cut short never leaves a machine without its disk; the port is given
    // back only once no machine holds it.
    const bool removeImage = withDisk && !image.isEmpty() && kept.isEmpty();
    const QString journal = DeletionJournal(vmPath);
    // Its UEFI store, TPM state and display password name themselves in it.
    RemoveMachineServiceFiles(ctx, vmPath);
    const bool gone = removeImage ? RenameNoReplace(vmPath, journal) : QFile::remove(vmPath);
    if (!gone)
        return QFileInfo::exists(vmPath) ? DeleteOutcome::FileKept : DeleteOutcome::Deleted;
    if (hasPort)
        ReleasePort(ctx.programFolder, port);
    if (removeImage) {
        QFile::remove(image);
        QFile::remove(journal);
    } else if (withDisk && !image.isEmpty()) {
        ctx.prompter->tell(MsgType::Information,
                           QStringLiteral("The disk image %1 was kept: %2.").arg(image, kept));
    }
    return DeleteOutcome::Deleted;
}
