/*
 * Copies a medium or a file into a new file with plain system calls and returns the outcome as a
 * MediaCopyResult, with a reason in words on failure. Both copiers open the source first and the
 * destination second, so a source that cannot be opened leaves an existing destination untouched.
 * CopyRawMedia works out the expected size and hands both descriptors to CopyBlocks, which reports
 * progress and lets events run; CopyWholeFile has its own loop without either. Both report success
 * only once the destination has been closed without an error.
 */
#include "disks/MediaCopy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns a file descriptor for one copy.
struct Fd
{
    // -1 means there is nothing to close. Code that closes the descriptor itself must set this
    // back to -1, or the destructor would close a number that may by then belong to another file.
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// error is errno as the failed open left it. It comes in as a value because stat and getgrgid
// below can change errno.
QString OpenSourceReason(const QString &path, int error)
{
    if (error == ENOMEDIUM)
        return QStringLiteral("There is no medium in %1.").arg(path);
    if (error == EACCES || error == EPERM) {
        struct stat st;
        QString group;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            if (const struct group *g = ::getgrgid(st.st_gid))
                group = QString::fromLocal8Bit(g->gr_name);
        // Users are often simply not in the drive's group.
        if (!group.isEmpty() && group != QLatin1String("root"))
            return QStringLiteral("You have no permission to read %1. Its users are the "
                                  "members of the group \"%2\": ask your administrator to add "
                                  "you to it, then log in again.")
                .arg(path, group);
        return QStringLiteral("You have no permission to read %1.").arg(path);
    }
    return QStringLiteral("%1 cannot be opened: %2").arg(path, SystemError(error));
}

// write may take fewer bytes than offered, so the rest is offered again: if 10000 of 16384 bytes
// are taken, the next call starts 10000 bytes further on with 6384 left. On false, errno holds the
// reason for the caller's message.
bool WriteAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied; otherwise the caller would
            // print a stale reason.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The reader only borrows fd, which must stay open as long as the reader is used.
BlockReader FdReader(int fd)
{
    return [fd](char *buf, qint64 max) -> qint64 {
        for (;;) {
            const ssize_t n = ::read(fd, buf, size_t(max));
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    };
}

int CreateDestination(const QString &destPath, MediaCopyResult *result)
{
    const int fd = ::open(QFile::encodeName(destPath).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        result->reason =
            QStringLiteral("%1 cannot be created: %2").arg(destPath, SystemError(errno));
    return fd;
}

} // namespace

MediaCopyResult CopyBlocks(const BlockReader &read, qint64 total, int destFd,
                           const QString &sourceName, const QString &destName,
                           const ProgressFn &progress)
{
    MediaCopyResult result;
    std::vector<char> buffer(MediaBlockSize);
    // No percentage equals -1, so the first show(0) counts as a change and is reported.
    int shown = -1;
    auto show = [&](int percent) {
        if (progress && percent != shown)
            progress(percent);
        shown = percent;
    };
    show(0);
    QElapsedTimer sinceEvents;
    for (;;) {
        // Pending events before a block, so the progress bar repaints; a
        // hundred times a second is enough for the eye and keeps the copy at
        // the speed of the disks.
        if (QCoreApplication::instance() &&
            (!sinceEvents.isValid() || sinceEvents.elapsed() >= 10)) {
            // Event handlers run inside this call, in the middle of the copy. The timer restarts
            // afterwards, so their own time does not count towards the next 10 ms.
            QCoreApplication::processEvents();
            sinceEvents.start();
        }
        const qint64 n = read(buffer.data(), MediaBlockSize);
        if (n < 0) {
            result.reason = QStringLiteral("Reading %1 failed after %2 bytes: %3")
                                .arg(sourceName)
                                .arg(result.copied)
                                .arg(SystemError(errno));
            return result;
        }
        if (n == 0)
            break;
        if (!WriteAll(destFd, buffer.data(), n)) {
            result.reason =
                QStringLiteral("Writing %1 failed: %2").arg(destName, SystemError(errno));
            return result;
        }
        // Counted once the whole block is written, so a failing block adds nothing even if part of
        // it got through. Below, half of total is added to round to the nearest percent: with
        // total 40000, the first block gives (1638400 + 20000) / 40000 = 41.
        result.copied += n;
        // A medium larger than its stated size keeps the bar full.
        if (total > 0)
            show(int(qMin<qint64>(100, (result.copied * 100 + total / 2) / total)));
    }
    // Fills the bar also when total is unknown or the medium ended before its stated size.
    show(100);
    result.ok = true;
    return result;
}

MediaCopyResult CopyRawMedia(const QString &device, const QString &destPath,
                             const ProgressFn &progress)
{
    MediaCopyResult result;
    Fd in;
    in.fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) {
        result.reason = OpenSourceReason(device, errno);
        return result;
    }
    // Stays 0 when no size can be found, as for a character device; the progress then jumps from 0
    // to 100 at the end.
    qint64 total = 0;
    struct stat st;
    if (::fstat(in.fd, &st) == 0) {
        if (S_ISBLK(st.st_mode)) {
            // st_size does not give the capacity of a block device, so the kernel is asked for it
            // in bytes.
            quint64 bytes = 0;
            if (::ioctl(in.fd, BLKGETSIZE64, &bytes) == 0)
                total = qint64(bytes);
        } else if (S_ISREG(st.st_mode)) {
            total = st.st_size;
        }
    }
    Fd out;
    out.fd = CreateDestination(destPath, &result);
    if (out.fd < 0)
        return result;
    result = CopyBlocks(FdReader(in.fd), total, out.fd, device, destPath, progress);
    // Some file systems report a failed write only at close, so this can still turn a finished
    // copy into a failure. After a copy that has already failed, the first reason is kept.
    if (::close(out.fd) != 0 && result.ok) {
        result.ok = false;
        result.reason = QStringLiteral("Writing %1 failed: %2").arg(destPath, SystemError(errno));
    }
    out.fd = -1;
    return result;
}

MediaCopyResult CopyWholeFile(const QString &sourcePath, const QString &destPath)
{
    MediaCopyResult result;
    Fd in;
    in.fd = ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) {
        result.reason =
            QStringLiteral("%1 cannot be opened: %2").arg(sourcePath, SystemError(errno));
        return result;
    }
    Fd out;
    out.fd = CreateDestination(destPath, &result);
    if (out.fd < 0)
        return result;
    const BlockReader read = FdReader(in.fd);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const qint64 n = read(buffer.data(), qint64(buffer.size()));
        if (n < 0) {
            result.reason =
                QStringLiteral("Reading %1 failed: %2").arg(sourcePath, SystemError(errno));
            return result;
        }
        if (n == 0)
            break;
        if (!WriteAll(out.fd, buffer.data(), n)) {
            result.reason =
                QStringLiteral("Writing %1 failed: %2").arg(destPath, SystemError(errno));
            return result;
        }
        result.copied += n;
    }
    const int closed = ::close(out.fd);
    // Cleared before the result is checked, so that neither return below closes the descriptor a
    // second time.
    out.fd = -1;
    if (closed != 0) {
        result.reason = QStringLiteral("Writing %1 failed: %2").arg(destPath, SystemError(errno));
        return result;
    }
    result.ok = true;
    return result;
}
