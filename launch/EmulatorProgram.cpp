/*
 * Works out from a VM file where its emulator lives, which executable to start and where its BIOS
 * files are. ResolveEmulatorFolder turns the stored path into a folder with '/' separators, and
 * the other two functions build on it. Everything is read from the file on each call.
 */
#include "launch/EmulatorProgram.h"

#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "vmdef/HardwareCatalogues.h"
#include "vmdef/VMFile.h"

#include <QDir>

QString ResolveEmulatorProgram(const AppContext &ctx, const QString &vmPath, QString *describedPath)
{
    const QString folder = ResolveEmulatorFolder(ctx, vmPath);
    const QString cpuArc = ReadVMKey(vmPath, QStringLiteral("Hardware"), QStringLiteral("CPUArc"));
    const QString arc = ReadVMKey(vmPath, QStringLiteral("General"), QStringLiteral("Arc"));
    QString exe;
    // Any other width leaves exe empty, and the result is then the folder alone.
    if (cpuArc == QLatin1String("32 Bit"))
        EmulatorExeFor(0, arc, &exe);
    else if (cpuArc == QLatin1String("64 Bit"))
        EmulatorExeFor(1, arc, &exe);
    if (describedPath)
        *describedPath = folder + exe;
    return exe.isEmpty() ? folder : ResolveProgram(ctx.programFolder, folder, exe);
}

QString ResolveEmulatorFolder(const AppContext &ctx, const QString &vmPath)
{
    const QString stored =
        ReadVMKey(vmPath, QStringLiteral("General"), QStringLiteral("Qemu Path"));
    QString folder;
    // mid(5) drops the four characters of "{VT}" and the separator after them: with the program
    // folder "/opt/app", "{VT}\qemu" becomes "/opt/app/qemu/".
    if (stored.startsWith(QLatin1String("{VT}")))
        folder = ctx.programFolder + QLatin1Char('\\') + stored.mid(5) + QLatin1Char('\\');
    else
        folder = stored + QLatin1Char('\\');
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder;
}

static bool hasBiosFiles(const QString &folder)
{
    return !QDir(folder)
                .entryList({QStringLiteral("*.bin")}, QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
}

QString FindBiosFolder(const AppContext &ctx, const QString &vmPath)
{
    QString folder = ResolveEmulatorFolder(ctx, vmPath);
    // The size check keeps a bare "/" from being cut to an empty path.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (hasBiosFiles(folder))
        return folder;
    QString found;
    // Reached only if the folder itself has no *.bin file. Subfolders are searched one level deep
    // in name order, so with matches in "a" and "b" the result is "b".
    const QStringList subs =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &sub : subs) {
        if (sub.startsWith(QLatin1Char('.')))
            continue;
        const QString path = folder + QLatin1Char('/') + sub;
        if (hasBiosFiles(path))
            found = path; // the last one found wins
    }
    return found;
}
