#include "disks/DiskCreation.h"

#include "disks/ImageTool.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QFile>

bool RunImageToolCreate(AppContext &ctx, const QString &imagePath, int sizeMb,
                        const QString &format, bool encrypt, bool compress)
{
    const QString tool =
        ResolveProgram(ctx.programFolder, ctx.programFolder + QStringLiteral("/qemu"),
                       QStringLiteral("qemu-img.exe"));
    ImageCreateRequest req;
    req.format = format;
    req.path = imagePath;
    // The described tool takes kilobytes as a signed 32-bit number.
    req.sizeKb = qint64(sizeMb) * 1024;
    req.compress = compress;
    req.encrypt = encrypt;

    QString passphrase;
    if (encrypt) {
        const ImageToolProbe probe = ProbeImageTool(tool);
        // Today's tool encrypts only with a passphrase of the user's.
        if (!(probe.valid && probe.legacy) &&
            (!ctx.prompter ||
             !ctx.prompter->passwordBox(QStringLiteral("Encrypt Disk"),
                                        QStringLiteral("Passphrase for the encrypted disk image:"),
                                        &passphrase) ||
             passphrase.isEmpty()))
            return false;
    }
    const ImageCreateResult result = RunImageCreate(tool, req, passphrase);
    passphrase.fill(QLatin1Char(' '));
    ctx.logMemo << result.notes;
    if (!result.output.trimmed().isEmpty())
        ctx.logMemo << result.output.trimmed();
    // An old file of that name must not pass for a new image.
    if (!result.toolSucceeded)
        return false;
    QFile image(imagePath);
    if (!image.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    image.close();
    return true;
}

QString CreateDiskImage(AppContext &ctx, int type, int sizeMb, const QString &basePath,
                        bool encrypt, bool compress)
{
    static const char *const extensions[] = {".qcow", ".qcow2", ".raw", ".vmdk"};
    static const char *const formats[] = {"qcow", "qcow2", "raw", "vmdk"};
    bool ok = false;
    QString imagePath;
    if (type >= 0 && type <= 3) {
        imagePath = basePath + QLatin1String(extensions[type]);
        const bool qcow2 = type == 1;
        ok = RunImageToolCreate(ctx, imagePath, sizeMb, QLatin1String(formats[type]),
                                qcow2 && encrypt, qcow2 && compress);
    }
    if (ok)
        return imagePath;
    if (ctx.prompter)
        ctx.prompter->message(MsgType::Error,
                              QStringLiteral("Error: Disk image was not created successfully"),
                              MsgButtons::Ok);
    return QString();
}
