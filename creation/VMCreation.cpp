#include "creation/VMCreation.h"

#include "disks/DiskCreation.h"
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

void tell(AppContext &ctx, MsgType type, const QString &text)
{
    if (ctx.prompter)
        ctx.prompter->message(type, text, MsgButtons::Ok);
}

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

    PairedList sound;
    LoadSoundCatalogue(p.arc, &sound);
    const QString audio = QStringLiteral("Audio");
    w.append({audio, QStringLiteral("SoundCard"), sound.texts.value(0)});
    w.append({audio, QStringLiteral("SoundID"), QStringLiteral("0")});
    w.append({audio, QStringLiteral("SID"), sound.ids.value(0)});

    PairedList nics;
    LoadNicCatalogue(p.arc, p.machineId(), &nics);
    const QString card = QStringLiteral("Network Card 1");
    w.append({card, QStringLiteral("Lan Card"), nics.texts.value(0)});
    w.append({card, QStringLiteral("Lan Card ID"), QStringLiteral("0")});
    w.append({card, QStringLiteral("LID"), nics.ids.value(0)});
    w.append({card, QStringLiteral("VLAN"), QStringLiteral("0")});
    w.append({card, QStringLiteral("VLAN Type"), QStringLiteral("User Networking")});
    w.append({card, QStringLiteral("MAC"), QStringLiteral("Auto")});
    w.append({card, QStringLiteral("Redirectors"), QString()});
    w.append({card, QStringLiteral("Listeners"), QString()});
    w.append({card, QStringLiteral("Connectors"), QString()});
    w.append({QStringLiteral("Network"), QStringLiteral("CardCount"), QStringLiteral("1")});

    PairedList video;
    LoadVideoCatalogue(p.arc, &video);
    w.append({kHardware, QStringLiteral("Video Card"), video.texts.value(0)});
    w.append({kHardware, QStringLiteral("VideoID"), QStringLiteral("0")});
    w.append({kHardware, QStringLiteral("VID"), video.ids.value(0)});

    w.append({kHardware, QStringLiteral("Kernel"), c.kernelGroupShown ? c.kernel : QString()});
    w.append({kHardware, QStringLiteral("Initrd"), c.kernelGroupShown ? c.initrd : QString()});
    w.append({kGeneral, QStringLiteral("VM Store ID"), storeId});
    QString exe;
    EmulatorExeFor(p.widthIndex, p.arc, &exe);
    w.append({kGeneral, QStringLiteral("Qemu EXE"), exe});
    w.append({kHardware, QStringLiteral("Vantrel Client"), yesNo(c.client)});
    return w;
}

QString CreateNewVM(AppContext &ctx, const NewVMChoices &c)
{
    QString problem = CheckVMName(c.name);
    if (!problem.isEmpty()) {
        tell(ctx, MsgType::Warning, problem);
        return QString();
    }
    const QString folder = StoreFolder(ctx, c.storeIndex);
    if (folder.isEmpty()) {
        tell(ctx, MsgType::Error, MsgNoStore());
        return QString();
    }
    if (!DetailsComplete(c.disk, c.sizeMb, c.formatIndex, c.existingImage, c.ram.toInt())) {
        tell(ctx, MsgType::Warning, MsgRequiredDetails());
        return QString();
    }
    // Nothing of an existing machine is ever overwritten.
    problem = CheckVMFileFree(ctx, c.storeIndex, c.name);
    if (problem.isEmpty() && c.disk == DiskChoice::New)
        problem = CheckImageFree(ctx, c.storeIndex, c.name, c.formatIndex);
    if (!problem.isEmpty()) {
        tell(ctx, MsgType::Error, problem);
        return QString();
    }
    // A fresh program folder has no VMs folder yet.
    if (!QDir().mkpath(folder)) {
        tell(ctx, MsgType::Error, UnableToWriteMessage(folder));
        return QString();
    }
    const QString base = folder + QLatin1Char('/') + c.name;
    const QString vmPath = base + QStringLiteral(".vm2");

    QString image;
    QString hda;
    if (c.disk == DiskChoice::New) {
        image = CreateDiskImage(ctx, c.formatIndex, c.sizeMb, base, c.encrypt, c.compress);
        if (image.isEmpty())
            return QString();
        hda = QFileInfo(image).fileName();
    } else if (c.disk == DiskChoice::Existing) {
        hda = c.existingImage;
    }

    // What this creation made goes again when the machine cannot be written,
    // so that trying again is not refused for the image left behind.
    auto undo = [&](const QString &message, int port) {
        if (port > 0)
            ReleasePort(ctx.programFolder, port);
        if (!image.isEmpty())
            QFile::remove(image);
        tell(ctx, MsgType::Error, message);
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
    if (!IniFile::applyWrites(&bytes, writes) ||
        !CheckVMFileFree(ctx, c.storeIndex, c.name).isEmpty() ||
        !WriteFileAtomically(vmPath, bytes))
        return undo(UnableToWriteMessage(vmPath), port);
    return vmPath;
}

DeleteOutcome DeleteSelectedVM(AppContext &ctx)
{
    if (!ctx.hasSelectedVm()) {
        tell(ctx, MsgType::Error, QStringLiteral("Please select a virtual machine to delete"));
        return DeleteOutcome::NotSelected;
    }
    // The emulator may still be writing the disk this would unlink. Running
    // means what it means to a launch: a live process recorded for the file,
    // a launch still waiting for its confirmation included.
    const QString running =
        QStringLiteral("This virtual machine is running. Stop it before deleting it.");
    if (MachineIsRunning(ctx, ctx.selectedVmPath)) {
        tell(ctx, MsgType::Error, running);
        return DeleteOutcome::Running;
    }
    auto ask = [&](const QString &text) {
        return ctx.prompter && ctx.prompter->message(MsgType::Confirmation, text,
                                                     MsgButtons::YesNo) == MsgAnswer::Yes;
    };
    if (!ask(QStringLiteral("Are you Sure you wish to delete this virtual machine ?")))
        return DeleteOutcome::Declined;
    const bool withImage =
        ask(QStringLiteral("Do you wish to delete the main virtual disk image also ?"));
    // No launch may come in between the last look and the removal.
    LaunchLock lock(ctx);
    if (!lock.isLocked()) {
        tell(ctx, MsgType::Error, lock.error());
        return DeleteOutcome::Running;
    }
    if (MachineIsRunning(ctx, ctx.selectedVmPath)) {
        tell(ctx, MsgType::Error, running);
        return DeleteOutcome::Running;
    }
    if (withImage) {
        const QString hda = ReadVMKey(ctx, QStringLiteral("Drives"), QStringLiteral("HDA"));
        QString path;
        if (!hda.isEmpty() && ResolveImagePath(ctx, hda, &path)) {
            path = StoredPathToNative(ctx.programFolder, path);
            // Only an image file: never a disk device, a served folder or a folder.
            if (QFileInfo(path).isFile())
                QFile::remove(path);
        }
    }
    int port = 0;
    // A missing or damaged port number still lets the machine go.
    if (StrToInt(ReadVMKey(ctx, kGeneral, QStringLiteral("PortID")), &port))
        ReleasePort(ctx.programFolder, port);
    QFile::remove(ctx.selectedVmPath);
    return QFileInfo::exists(ctx.selectedVmPath) ? DeleteOutcome::FileKept : DeleteOutcome::Deleted;
}
