/*
 * Works out where the program keeps its data, its read-only files and its helpers, starting from
 * the folder its executable lies in. Detection strips trailing slashes, looks for an installation
 * prefix and falls back to the portable layout when there is none. The resulting value can then go
 * to CreateDataFolder, which works on the disk, and to UseProgramLayout, which copies it into the
 * context.
 */
#include "platform/ProgramLayout.h"

#include "platform/AppContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

static QString withoutTrailingSlash(QString folder)
{
    // The size check leaves the root folder "/" as it is, while "/opt/x//" becomes "/opt/x".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

ProgramLayout PortableLayout(const QString &folder)
{
    const QString f = withoutTrailingSlash(folder);
    return ProgramLayout{f, f, f};
}

// PREFIX when exeFolder is PREFIX/bin or PREFIX/lib/vantrel, else empty.
static QString installPrefix(const QString &exeFolder)
{
    const QDir dir(exeFolder);
    QString prefix;
    if (dir.dirName() == QLatin1String("bin")) {
        prefix = QFileInfo(dir.absolutePath()).path();
    } else if (dir.dirName() == QLatin1String("vantrel")) {
        // For /usr/lib/vantrel this is /usr/lib, whose parent /usr becomes the prefix.
        const QFileInfo lib(QFileInfo(dir.absolutePath()).path());
        if (lib.fileName() == QLatin1String("lib"))
            prefix = lib.path();
    }
    // The folder name alone is not enough: a portable copy may also lie in a folder called bin, so
    // the share folder must exist too.
    if (prefix.isEmpty() || !QFileInfo(prefix + QStringLiteral("/share/vantrel")).isDir())
        return QString();
    return prefix;
}

ProgramLayout DetectProgramLayout(const QString &exeFolder, const QString &xdgDataHome,
                                  const QString &home)
{
    const QString folder = withoutTrailingSlash(exeFolder);
    const QString prefix = installPrefix(folder);
    if (prefix.isEmpty())
        return PortableLayout(folder);
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    const QString dataHome = !xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome)
                                 ? withoutTrailingSlash(xdgDataHome)
                                 : withoutTrailingSlash(home) + QStringLiteral("/.local/share");
    // For an executable in /bin the prefix is "/"; an empty root then gives /share/vantrel instead
    // of a path with a double slash.
    const QString root = prefix == QLatin1String("/") ? QString() : prefix;
    return ProgramLayout{dataHome + QStringLiteral("/vantrel"),
                         root + QStringLiteral("/share/vantrel"),
                         root + QStringLiteral("/lib/vantrel")};
}

ProgramLayout DetectProgramLayout(const QString &exeFolder)
{
    return DetectProgramLayout(exeFolder, QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")),
                               QDir::homePath());
}

bool CreateDataFolder(const ProgramLayout &layout, QString *error)
{
    // A folder that already exists keeps its permissions; only a newly made one is narrowed to its
    // owner below.
    if (QFileInfo(layout.dataFolder).isDir())
        return true;
    if (!QDir().mkpath(layout.dataFolder)) {
        if (error)
            *error = QStringLiteral("Vantrel cannot create its data folder %1.\nMake sure "
                                    "your home folder is writable, or set XDG_DATA_HOME to a "
                                    "writable folder, and start Vantrel again.")
                         .arg(layout.dataFolder);
        return false;
    }
    // VM files and settings are the user's own business.
    QFile::setPermissions(layout.dataFolder,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

void UseProgramLayout(AppContext &ctx, const ProgramLayout &layout)
{
    ctx.programFolder = layout.dataFolder;
    ctx.shareFolder = layout.shareFolder;
    ctx.libFolder = layout.libFolder;
}
