/*
 * Makes a disk image from the user's choices and reports a failure through the prompter.
 * CreateDiskFromSaveChoice turns the chosen file name into a base path and asks before replacing
 * another file, CreateDiskImage adds the extension for the type, and RunImageToolCreate gets a
 * passphrase if needed, runs the tool and checks the file. The type number 0 to 3 indexes the
 * extensions, the format names and the texts of the type box, so their orders must agree. An empty
 * path travels back up as the sign of failure.
 */
#include "disks/DiskCreation.h"

#include "disks/ImageTool.h"
#include "platform/AppContext.h"
#include "platform/DbfTable.h"
#include "platform/Passphrase.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char *const kExtensions[] = {".qcow", ".qcow2", ".raw", ".vmdk"};
const char *const kFormats[] = {"qcow", "qcow2", "raw", "vmdk"};

QString CanonicalOrClean(const QString &folder)
{
    // canonicalFilePath() resolves links but returns an empty text for a path that does not exist.
    // The cleaned path is used then, so missing paths can still be compared.
    const QString c = QFileInfo(folder).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(folder) : c;
}

// Why the tool could not start: missing, or there but not startable.
QString ToolNotStartedReason(const AppContext &ctx, const QString &tool)
{
    if (!QFileInfo(tool).isFile())
        return QStringLiteral("The image tool qemu-img was found neither in %1 nor on the "
                              "search path. Install it (Debian package qemu-utils).")
            .arg(QDir::toNativeSeparators(ctx.programFolder + QStringLiteral("/qemu")));
    return QStringLiteral("The image tool %1 could not be started.").arg(tool);
}

} // namespace

bool RunImageToolCreate(AppContext &ctx, const QString &imagePath, int sizeMb,
                        const QString &format, bool encrypt, bool compress, QString *reason)
{
    const QString tool =
        ResolveProgram(ctx.programFolder, ctx.programFolder + QStringLiteral("/qemu"),
                       QStringLiteral("qemu-img.exe"));
    // The size is widened to 64 bits before it is multiplied: 10000 MB gives 10240000 KB, but
    // 2097152 MB gives 2147483648 KB, one more than a 32-bit int holds.
    ImageCreateRequest req;
    req.format = format;
    req.path = imagePath;
    // The described tool takes kilobytes as a signed 32-bit number.
    req.sizeKb = qint64(sizeMb) * 1024;
    req.compress = compress;
    req.encrypt = encrypt;

    QString passphrase;
    if (encrypt) {
        // RunImageCreate decides by the same test, so the question and the arguments agree; a tool
        // that could not be probed counts as today's. Declining returns before the image is
        // started and leaves reason unset.
        const ImageToolProbe probe = ProbeImageTool(tool);
        // Today's tool encrypts only with a passphrase of the user's.
        if (!(probe.valid && probe.legacy) &&
            !AskPassphrase(*ctx.prompter, QStringLiteral("Encrypt Disk"),
                           QStringLiteral("Passphrase for the encrypted disk image:"), &passphrase))
            return false;
    }
    if (ctx.busy)
        ctx.busy(true);
    const ImageCreateResult result = RunImageCreate(tool, req, passphrase);
    if (ctx.busy)
        ctx.busy(false);
    // Overwrites the text in this variable. It must follow RunImageCreate, which may use the
    // passphrase for several tries.
    passphrase.fill(QLatin1Char(' '));
    ctx.logMemo << result.notes;
    if (!result.output.trimmed().isEmpty())
        ctx.logMemo << result.output.trimmed();
    if (!result.started && reason)
        *reason = ToolNotStartedReason(ctx, tool);
    // An old file of that name must not pass for a new image.
    if (!result.toolSucceeded)
        return false;
    QFile image(imagePath);
    // ExistingOnly matters: plain ReadWrite would create a missing file, and the check would then
    // pass on an empty one.
    if (!image.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    image.close();
    return true;
}

QString CreateDiskImage(AppContext &ctx, int type, int sizeMb, const QString &basePath,
                        bool encrypt, bool compress)
{
    bool ok = false;
    QString imagePath;
    QString reason;
    if (type >= 0 && type <= 3) {
        imagePath = basePath + QLatin1String(kExtensions[type]);
        const bool qcow2 = type == 1;
        ok = RunImageToolCreate(ctx, imagePath, sizeMb, QLatin1String(kFormats[type]),
                                qcow2 && encrypt, qcow2 && compress, &reason);
    }
    if (ok)
        return imagePath;
    QString text = QStringLiteral("Error: Disk image was not created successfully");
    // A missing tool is named, so the user knows what to install.
    if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    ctx.prompter->message(MsgType::Error, text, MsgButtons::Ok);
    return QString();
}

QStringList DiskTypeTexts()
{
    return {QStringLiteral("Qcow (QEMU Image Format)"),
            QStringLiteral("Qcow2  (Default QEMU Image Format)"),
            QStringLiteral("Raw (Raw Disk Image File)"),
            QStringLiteral("vmdk (VMWare Image Format)")};
}

QString NewDiskSizeHint(int sizeMb)
{
    // Whole-number division by 1000, not 1024: 10000 shows 10 GB and 1999 shows 1 GB.
    return QStringLiteral("MB. (%1 GB)").arg(sizeMb / 1000);
}

QString ImagesFolder(const AppContext &ctx)
{
    return ctx.programFolder + QStringLiteral("/images");
}

QString DiskSaveStartFolder(const AppContext &ctx, const QString &vmPath, bool imagesFolder,
                            const QString &previous)
{
    if (imagesFolder)
        return ImagesFolder(ctx);
    DbfRow store;
    if (FindStoreOfVM(ctx, vmPath, &store))
        return StoredPathToNative(ctx.programFolder, store.value(StorePath));
    return previous;
}

QString CreateDiskFromSaveChoice(AppContext &ctx, const QString &vmPath, DiskSlot slot,
                                 const QString &startFolder, const QString &chosenFile, int type,
                                 int sizeMb, bool encrypt, bool compress)
{
    const QFileInfo chosen(chosenFile);
    // Only the last extension is replaced: with type 1, "my.disk.raw" becomes "my.disk" and then
    // "my.disk.qcow2". A name without a dot is used as it stands.
    const QString basePath = chosen.fileName().contains(QLatin1Char('.'))
                                 ? chosen.path() + QLatin1Char('/') + chosen.completeBaseName()
                                 : chosenFile;
    QString image;
    // With type 1 and "disk" typed, the target is "disk.qcow2"; if that exists, the question comes
    // here. Had "disk.qcow2" been typed, both paths would match and nothing more is asked.
    // Answering No leaves image empty.
    const QString target =
        type >= 0 && type <= 3 ? basePath + QLatin1String(kExtensions[type]) : QString();
    // The save dialog asked about the name as typed; a different file at the
    // image's own name would be destroyed by the tool without a word.
    const bool replaceUnasked = !target.isEmpty() && QFileInfo::exists(target) &&
                                CanonicalOrClean(target) != CanonicalOrClean(chosenFile);
    if (!replaceUnasked || (ctx.prompter->message(MsgType::Confirmation,
                                                  QStringLiteral("%1 already exists.\nDo you want "
                                                                 "to replace it?")
                                                      .arg(QDir::toNativeSeparators(target)),
                                                  MsgButtons::YesNo) == MsgAnswer::Yes))
        image = CreateDiskImage(ctx, type, sizeMb, basePath, encrypt, compress);

    static const char *const encKeys[] = {"HDAEnc", "HDBEnc", "HDCEnc", "HDDEnc"};
    if (slot != DiskSlot::None) {
        QString error;
        // None is 0 and HardDiskA is 1, so HardDiskC gives index 2 and the key "HDCEnc". A new
        // slot needs its key at the matching place.
        const int i = int(slot) - int(DiskSlot::HardDiskA);
        if (!WriteVMKey(vmPath, QStringLiteral("Drives"), QLatin1String(encKeys[i]),
                        encrypt ? QStringLiteral("Yes") : QStringLiteral("No"), &error))
            ctx.prompter->message(MsgType::Error, error, MsgButtons::Ok);
    }
    if (image.isEmpty())
        return QString();
    const QFileInfo created(image);
    // Both folders are made canonical first, so a start folder reached through a link still yields
    // the bare file name.
    if (CanonicalOrClean(created.path()) == CanonicalOrClean(startFolder))
        return created.fileName();
    return image;
}
