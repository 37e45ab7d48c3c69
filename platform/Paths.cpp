/*
 * Turns stored, Windows-style names into paths on this system and builds the texts shown when a
 * value or file is bad. StoredPathToNative expands the program folder mark first and then asks
 * MediaFolder for the real spelling; ResolveProgram relies on SameFolder and DefaultEmulatorFolder
 * to decide whether PATH may be searched. The functions keep no state, but several look at the
 * disk, so a result can change when folders do.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <limits>

QString ExpandVT(const QString &programFolder, const QString &stored)
{
    if (stored.startsWith(QLatin1String("{VT}")))
        return programFolder + stored.mid(4);
    return stored;
}

QString StoredPathToNative(const QString &programFolder, const QString &stored)
{
    QString p = ExpandVT(programFolder, stored);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Stored media paths spell the folder "media" or "Media"; the disk has one.
    const QString prefix = programFolder + QLatin1Char('/');
    // With program folder /opt/vt, the stored {VT}\MEDIA\a.img is /opt/vt/MEDIA/a.img by now. The
    // comparison takes six characters, so media2/ is left alone, and the rebuild skips only five,
    // which keeps the slash: /a.img goes after the real folder.
    if (!programFolder.isEmpty() && p.startsWith(prefix) &&
        p.mid(prefix.size(), 6).compare(QLatin1String("media/"), Qt::CaseInsensitive) == 0) {
        const QString media = MediaFolder(programFolder);
        if (QFileInfo(media).isDir())
            p = media + p.mid(prefix.size() + 5);
    }
    return p;
}

QString MediaFolder(const QString &programFolder)
{
    const QString preferred = programFolder + QLatin1String("/Media");
    if (QFileInfo(preferred).isDir())
        return preferred;
    const QStringList entries =
        QDir(programFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // The entries are sorted by name, so with several spellings the first in that order wins.
    for (const QString &e : entries)
        if (e.compare(QLatin1String("media"), Qt::CaseInsensitive) == 0)
            return programFolder + QLatin1Char('/') + e;
    return preferred;
}

bool HasFolderPart(const QString &path)
{
    return path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) ||
           path.contains(QLatin1Char(':'));
}

static QString canonicalOrClean(const QString &folder)
{
    // canonicalFilePath() is empty for a folder that does not exist, so such paths are compared by
    // their cleaned absolute text.
    const QString c = QFileInfo(folder).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : c;
}

QString DefaultEmulatorFolder(const QString &programFolder)
{
    return programFolder + QLatin1String("/qemu");
}

bool SameFolder(const QString &a, const QString &b)
{
    return canonicalOrClean(a) == canonicalOrClean(b);
}

QString ResolveProgram(const QString &programFolder, const QString &folder, const QString &name)
{
    QString exe = name;
    if (exe.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        exe.chop(4);
    if (exe == QLatin1String("qemu"))
        exe = QStringLiteral("qemu-system-i386");
    QString dir = folder;
    // Stops at one character so that the root folder / is not reduced to an empty path.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    const QString inFolder = dir + QLatin1Char('/') + exe;
    if (QFileInfo(inFolder).isFile())
        return inFolder;
    // PATH is a fallback for the default emulator folder alone; for another folder the path inside
    // it is returned even when the file is missing.
    const bool defaultFolder = SameFolder(dir, DefaultEmulatorFolder(programFolder));
    if (defaultFolder) {
        const QString fromPath = QStandardPaths::findExecutable(exe);
        if (!fromPath.isEmpty())
            return fromPath;
    }
    return inFolder;
}

bool StrToInt(const QString &text, int *value)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Empty text ends here, and so does a sign or prefix with no digits after it, such as - or 0x.
    if (i >= n)
        return false;
    qint64 acc = 0;
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    const qint64 limit = negative ? qint64(std::numeric_limits<int>::max()) + 1
                                  : qint64(std::numeric_limits<int>::max());
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        int d;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d = c.unicode() - '0';
        else if (base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
            d = c.toLower().unicode() - 'a' + 10;
        else
            return false;
        // The range is checked after each digit, so acc is at most 0xFFFFFFFF before the next
        // multiplication and cannot overflow 64 bits.
        acc = acc * base + d;
        // Hexadecimal may fill all 32 bits, as the platform allows.
        if (acc > (base == 16 ? qint64(0xFFFFFFFF) : limit))
            return false;
    }
    // $FFFFFFFF goes through quint32 and becomes -1. On failure *value is not written.
    if (value)
        *value = negative ? int(-acc) : int(quint32(acc));
    return true;
}

QString KeyLocation(const QString &key, const QString &section, const QString &file)
{
    return QStringLiteral("%1 in [%2] of %3").arg(key, section, QDir::toNativeSeparators(file));
}

QString NotValidIntegerMessage(const QString &text, const QString &where)
{
    const QString message = QStringLiteral("'%1' is not a valid integer value").arg(text);
    return where.isEmpty() ? message : message + QLatin1Char('\n') + where;
}

QString UnableToWriteMessage(const QString &path)
{
    return QStringLiteral("Unable to write to %1").arg(path);
}
