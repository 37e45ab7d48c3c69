/*
 * Guards the files that belong to one machine name in a store folder: it locks the name, tidies up
 * what a broken-off creation or deletion left, and decides whether a disk image may be deleted.
 * ClearNameLeftovers asks ImageKeptReason before it removes the image named in a deletion journal,
 * so the same rules hold for a finished and a resumed deletion. The question whether another
 * machine uses an image is settled by device and inode number, not by comparing paths.
 */
#include "creation/MachineFiles.h"

#include "platform/AppContext.h"
#include "platform/AtomicWrite.h"
#include "platform/FolderListing.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lower case and without the dot. ClearNameLeftovers looks for temporary images under these
// endings only, so an image created with another extension would not be found there.
const QStringList kImageExtensions = {
    QStringLiteral("qcow"), QStringLiteral("qcow2"), QStringLiteral("qed"),
    QStringLiteral("raw"),  QStringLiteral("img"),   QStringLiteral("vmdk"),
    QStringLiteral("vdi"),  QStringLiteral("vhd"),   QStringLiteral("vhdx")};

// The program's own files, by name: never a disk, whatever their bytes.
bool isProgramFile(const QString &fileName)
{
    // Only the last suffix counts: "Demo.vm2.lck" is judged by "lck".
    static const QStringList own = {QStringLiteral("vm2"), QStringLiteral("ini"),
                                    QStringLiteral("dat"), QStringLiteral("lck"),
                                    QStringLiteral("tmp")};
    return own.contains(QFileInfo(fileName).suffix().toLower());
}

// Headers of the image formats the image tool makes and reads.
bool hasImageHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // 512 bytes reach past the furthest signature, which ends at 0x40 + 4 = 0x44. A shorter file
    // just yields fewer bytes, hence the size test before the one that looks at an offset.
    const QByteArray head = f.read(512);
    return head.startsWith("QFI\xfb") || head.startsWith("KDMV") || head.startsWith("QED\0") ||
           head.startsWith("# Disk DescriptorFile") || head.startsWith("conectix") ||
           head.startsWith("vhdxfile") ||
           (head.size() >= 0x44 && head.mid(0x40, 4) == QByteArray("\x7f\x10\xda\xbe", 4));
}

// stat follows links, so a symbolic or hard link to the image counts as the image itself. A path
// that cannot be examined is no match.
bool sameFile(const struct stat &a, const QString &path)
{
    struct stat b;
    return ::stat(QFile::encodeName(path).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The folder that holds path, with links resolved; the last part of path is dropped and need not
// exist. If the folder itself is missing the cleaned absolute path stands in, so the result is not
// empty.
QString canonicalFolder(const QString &path)
{
    const QString c = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absolutePath()) : c;
}

// The machine (other than vmPath) whose [Drives] names the file, or "".
QString otherUser(const AppContext &ctx, const QString &vmPath, const struct stat &image)
{
    // The machine's own folder comes first and is searched even when it is not among the stores.
    QStringList folders{QFileInfo(vmPath).absolutePath()};
    for (const QString &stored : ctx.storePaths)
        folders << StoredPathToNative(ctx.programFolder, stored);
    QSet<QString> seen;
    for (const QString &folder : folders) {
        // canonicalFolder drops the last part of what it gets, so a dummy name is added to keep
        // the folder itself. Two stores that reach one folder by different paths are then searched
        // once.
        const QString key = canonicalFolder(folder + QStringLiteral("/x"));
        if (seen.contains(key))
            continue;
        seen.insert(key);
        for (const FolderEntry &e : ListFolder(folder)) {
            if (!e.regularFile || !e.name.endsWith(QLatin1String(".vm2"), Qt::CaseInsensitive))
                continue;
            const QString file = folder + QLatin1Char('/') + e.name;
            // Skips the machine's own definition. Once that file is gone its canonical path is
            // empty, so no existing definition is skipped by mistake.
            if (QFileInfo(file).canonicalFilePath() == QFileInfo(vmPath).canonicalFilePath())
                continue;
            // Looks at every value of the section whatever its key, so a disk in any position
            // protects the image. A bare name such as "Demo.qcow2" belongs to the folder of the
            // definition that names it.
            for (const auto &entry : IniFile::readSection(file, QStringLiteral("Drives"))) {
                const QString v = entry.second;
                if (v.isEmpty())
                    continue;
                const QString target = HasFolderPart(v) ? StoredPathToNative(ctx.programFolder, v)
                                                        : folder + QLatin1Char('/') + v;
                if (sameFile(image, target))
                    return e.name.left(e.name.size() - 4);
            }
        }
    }
    return QString();
}

} // namespace

NameClaim::NameClaim(const QString &folder, const QString &name)
    : m_path(QFile::encodeName(folder + QStringLiteral("/.") + name + QStringLiteral(".vm2.lck")))
{
    // Each try that locks a file already removed or replaced starts again with a new one. After
    // eight such tries the claim gives up, with held() and busy() both false.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The lock belongs to the open file description, so a child program inheriting the
        // descriptor would keep the name locked; O_CLOEXEC prevents that. O_NOFOLLOW refuses a
        // symbolic link planted under the lock's name.
        const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        // Zeroed on purpose: a length of 0 locks the whole file, and locks of this kind require
        // the process id field to be 0.
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            // errno is read before close, which could overwrite it.
            m_busy = errno == EAGAIN || errno == EACCES;
            ::close(fd);
            return;
        }
        // The holder before us may have removed the file between our open and
        // our lock: then the lock is on a file nobody else will find.
        struct stat held;
        if (::fstat(fd, &held) == 0 && sameFile(held, QFile::decodeName(m_path))) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

NameClaim::~NameClaim()
{
    // A claim that was not obtained must leave the file alone, since it may be the one another
    // program has locked.
    if (m_fd < 0)
        return;
    // Removed while still locked: a program waiting on it looks again.
    ::unlink(m_path.constData());
    ::close(m_fd);
}

QString NewImageBase(const QString &folder, const QString &name)
{
    return folder + QStringLiteral("/.") + name + QStringLiteral(".new");
}

// "/s/Demo.vm2" becomes "/s/.Demo.vm2.deleting". As that no longer ends in ".vm2", otherUser does
// not take the journal for a machine that still uses the image.
QString DeletionJournal(const QString &vmPath)
{
    const QFileInfo fi(vmPath);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".deleting");
}

QStringList ClearNameLeftovers(const AppContext &ctx, const QString &folder, const QString &name)
{
    QStringList done;
    const QString vmPath = folder + QLatin1Char('/') + name + QStringLiteral(".vm2");
    const QString hda =
        IniFile::readString(vmPath, QStringLiteral("Drives"), QStringLiteral("HDA"));
    const QString base = NewImageBase(folder, name);
    for (const QString &ext : kImageExtensions) {
        const QString temp = base + QLatin1Char('.') + ext;
        const QFileInfo t(temp);
        // Only plain files are handled. A link or folder under a temporary name is left as it is.
        if (!t.exists() || t.isSymLink() || !t.isFile())
            continue;
        // For the machine Demo, ".Demo.new.qcow2" becomes "Demo.qcow2", and only if HDA holds
        // exactly that bare name.
        const QString finalName = name + QLatin1Char('.') + ext;
        // The definition was written but the image not yet put in place.
        if (hda == finalName && RenameNoReplace(temp, folder + QLatin1Char('/') + finalName)) {
            done << QStringLiteral("The disk image %1 of an interrupted creation was put in place.")
                        .arg(folder + QLatin1Char('/') + finalName);
        } else if (QFile::remove(temp)) {
            done << QStringLiteral("The unfinished disk image %1 of an interrupted creation was "
                                   "removed.")
                        .arg(temp);
        }
    }
    const QString journal = DeletionJournal(vmPath);
    const QFileInfo j(journal);
    if (j.isFile() && !j.isSymLink()) {
        // A deletion with its disk was cut short: the image goes as it would have.
        const QString image =
            IniFile::readString(journal, QStringLiteral("Drives"), QStringLiteral("HDA"));
        const QString path = HasFolderPart(image) ? StoredPathToNative(ctx.programFolder, image)
                                                  : folder + QLatin1Char('/') + image;
        // An empty HDA would make path the folder itself, so it is ruled out first. An empty
        // reason from ImageKeptReason means that the image may go.
        if (!image.isEmpty() && QFileInfo::exists(path) &&
            ImageKeptReason(ctx, vmPath, path).isEmpty() && QFile::remove(path))
            done << QStringLiteral("The disk image %1 of an interrupted deletion was removed.")
                        .arg(path);
        // Removed last: if the program dies before this point the journal is still there and the
        // next call takes up the deletion again. It also goes when the image was kept, so that
        // decision is not repeated.
        QFile::remove(journal);
    }
    return done;
}

// The checks run from cheap to costly, and the first that fails gives the reason. The search
// through the definitions of all stores comes last because it reads every one of them.
QString ImageKeptReason(const AppContext &ctx, const QString &vmPath, const QString &path)
{
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    // lstat looks at the link itself where stat would report its target; without it the test for a
    // symbolic link could not succeed.
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("it does not exist");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    // Both sides are resolved folders, so a store reached through a link still matches. An image
    // in a subfolder of the store does not.
    const QString folder = canonicalFolder(vmPath);
    if (canonicalFolder(path) != folder)
        return QStringLiteral("it is not in the machine's store folder %1").arg(folder);
    const QString fileName = QFileInfo(path).fileName();
    if (isProgramFile(fileName))
        return QStringLiteral("it is one of the program's own files");
    // The file is opened only when its extension is not a known one, so an image with an unusual
    // name is still recognised by its contents.
    if (!kImageExtensions.contains(QFileInfo(path).suffix().toLower()) && !hasImageHeader(path))
        return QStringLiteral("it is not a disk image");
    const QString other = otherUser(ctx, vmPath, st);
    if (!other.isEmpty())
        return QStringLiteral("the virtual machine %1 uses it too").arg(other);
    return QString();
}
