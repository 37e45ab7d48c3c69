/*
 * Writes files so that after a crash the name holds either the old content or the whole new one,
 * and clears away what interrupted writes leave behind. Each writer puts the bytes in a hidden
 * temporary file beside the target, syncs and closes it, and only then moves it into place: one by
 * replacing, the other through RenameNoReplace. errno carries the reason for a failure from step
 * to step, so it is saved around the calls that tidy up. Leftovers are recognised by the name
 * shape the writers use, so the pattern and the writers must change together.
 */
#include "platform/AtomicWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno, so it must be called before anything else can change it; the constant false lets
// callers return its result directly.
bool fail(QString *error, const QString &what)
{
    if (error)
        *error = what + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    // Renaming over a link would replace the link itself, so the file it names becomes the target;
    // a link to nothing has no canonical path and is used as given.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    const QByteArray native = QFile::encodeName(target);
    const qsizetype slash = native.lastIndexOf('/');
    // The temporary file must be on the target's file system for rename to work: "/a/b" gives the
    // folder "/a", "b" gives ".", and "/b" keeps "/" through the minimum of 1.
    const QByteArray folder = slash < 0 ? QByteArray(".") : native.left(qMax<qsizetype>(slash, 1));
    const QByteArray base = native.mid(slash + 1);

    struct stat old;
    const bool exists = ::stat(native.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        errno = EISDIR;
        return fail(error, QStringLiteral("Not a regular file"));
    }

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // The writer's pid in the name tells a stale file (its writer is
        // gone) from one being written right now.
        temp = folder + "/." + base + ".p" + QByteArray::number(qint64(::getpid())) + '.' +
               QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        // O_EXCL makes a name already in use fail with EEXIST, the one error that is answered with
        // another random name, up to 16 in all.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    exists ? (old.st_mode & 07777) : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(error, QStringLiteral("Cannot create a file in the folder"));

    bool ok = true;
    QString what;
    if (exists) {
        // The creation mask may have taken bits away; the owner is kept when allowed.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not permitted for other users' files: the file becomes ours.
        }
        // Comes after fchown, which may clear the set-user and set-group bits.
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            ok = false;
            what = QStringLiteral("Cannot set permissions");
        }
    }
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing sets no errno, so one is supplied for the message.
            if (n == 0)
                errno = EIO;
            ok = false;
            what = QStringLiteral("Cannot write");
            break;
        }
        p += n;
        left -= n;
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        what = QStringLiteral("Cannot flush");
    }
    // close may overwrite errno, and an earlier failure is the one to report.
    const int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        what = QStringLiteral("Cannot close");
    } else {
        errno = savedErrno;
    }
    if (ok && ::rename(temp.constData(), native.constData()) != 0) {
        ok = false;
        what = QStringLiteral("Cannot replace the file");
    }
    if (!ok) {
        const int e = errno;
        ::unlink(temp.constData());
        errno = e;
        return fail(error, what);
    }
    // The rename itself reaches the disk only with the folder.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a failure here does not change the result.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool RenameNoReplace(const QString &from, const QString &to)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errno values lead on to the hard link; any other, EEXIST among them, is the
    // final answer for the caller to read.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link never replaces either.
    if (::link(a.constData(), b.constData()) != 0)
        return false;
    ::unlink(a.constData());
    return true;
}

bool WriteNewFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the second test. This check
    // only saves work: a file that appears later is caught by RenameNoReplace.
    if (info.exists() || info.isSymLink()) {
        errno = EEXIST;
        return fail(error, QStringLiteral("The file exists"));
    }
    // Written aside under the name stale temporary files are known by, then
    // put in place without replacing.
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder + "/." + QFile::encodeName(info.fileName()) + ".p" +
               QByteArray::number(qint64(::getpid())) + '.' +
               QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(error, QStringLiteral("Cannot create a file in the folder"));
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (n == 0)
            errno = EIO;
        if (ok) {
            p += n;
            left -= n;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    const int e = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        errno = e;
    // After a failed write the rename is not tried; either failure removes the temporary file, and
    // errno is kept across unlink to tell a taken name from other causes.
    if (!ok || !RenameNoReplace(QFile::decodeName(temp), path)) {
        const int saved = errno;
        ::unlink(temp.constData());
        errno = saved;
        return fail(error, saved == EEXIST ? QStringLiteral("The file exists")
                                           : QStringLiteral("Cannot create the file"));
    }
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

int RemoveStaleTempFiles(const QString &folder)
{
    return RemoveStaleTempFiles(folder, ListFolder(folder));
}

int RemoveStaleTempFiles(const QString &folder, const QList<FolderEntry> &entries)
{
    // ".NAME.p<pid>.<random>.tmp", or ".NAME.<random>.tmp" from older
    // versions, for the INI files the program writes.
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.(?:vm2|ini)(?:\\.p(\\d+))?\\.[0-9a-z]+\\.tmp$"),
        QRegularExpression::CaseInsensitiveOption);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int removed = 0;
    for (const FolderEntry &e : entries) {
        if (!e.name.startsWith(QLatin1Char('.')) ||
            !e.name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive))
            continue;
        const QRegularExpressionMatch m = pattern.match(e.name);
        if (!m.hasMatch() || !e.regularFile || e.symLink)
            continue;
        const QFileInfo fi(folder + QLatin1Char('/') + e.name);
        const qint64 age = fi.lastModified().toUTC().secsTo(now);
        bool stale = age > 600; // no write of ours takes minutes
        // A leftover two minutes old is removed if its name has no pid, but stays if its pid
        // belongs to a running process. Signal 0 sends nothing and only tests for the process;
        // EPERM means that it exists, so only ESRCH counts as gone.
        if (!stale && m.hasCaptured(1)) {
            const qint64 pid = m.captured(1).toLongLong();
            stale = pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        } else if (!stale) {
            stale = age > 60;
        }
        if (stale && QFile::remove(fi.filePath()))
            ++removed;
    }
    return removed;
}
