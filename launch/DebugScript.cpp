/*
 * Writes a machine's debug script as an executable file into a per-user folder under the temporary
 * directory. DebugScriptFolder() creates or checks that folder, and the other two functions go
 * through it before they form a path. WriteDebugScript() replaces an old script with a new file
 * and returns its path; an empty string means failure throughout.
 */
#include "launch/DebugScript.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString DebugScriptFolder(QString *error)
{
    // The user id keeps users apart: with /tmp and id 1000 this is /tmp/vantrel-debug-1000.
    const QString folder = QDir::tempPath() + QStringLiteral("/vantrel-debug-") +
                           QString::number(qulonglong(::getuid()));
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = systemError(QStringLiteral("Cannot create ") + folder);
        return QString();
    }
    // Whoever made it, it must be ours alone: a folder (not a link) of this
    // user that nobody else can write to.
    struct stat st;
    // The link itself is examined, not its target, so a link fails the folder test. Mode 0700
    // masked with 077 gives 0 and passes; 0755 leaves 055 and is refused.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        if (error)
            *error =
                QStringLiteral("%1 is not a private folder of this user; remove it.").arg(folder);
        return QString();
    }
    return folder;
}

QString DebugScriptPath(const QString &vmName)
{
    const QString folder = DebugScriptFolder();
    return folder.isEmpty() ? QString()
                            : folder + QLatin1Char('/') + vmName + QStringLiteral(".sh");
}

QString WriteDebugScript(const QString &vmName, const QByteArray &content, QString *error)
{
    const QString folder = DebugScriptFolder(error);
    if (folder.isEmpty())
        return QString();
    const QString path = folder + QLatin1Char('/') + vmName + QStringLiteral(".sh");
    const QByteArray native = QFile::encodeName(path);
    // The folder is ours alone, so what is there is an old script of ours.
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        if (error)
            *error = systemError(QStringLiteral("Cannot replace ") + path);
        return QString();
    }
    // O_EXCL makes the call fail if something has appeared at the path since the unlink, so the
    // script always goes into a new file.
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        if (error)
            *error = systemError(QStringLiteral("Cannot create ") + path);
        return QString();
    }
    const char *p = content.constData();
    qsizetype left = content.size();
    bool ok = true;
    // One write may take only part of the data, so the loop goes on from where it stopped. An
    // interrupted call is repeated; a result of 0 counts as failure, which prevents an endless
    // loop.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    // Some write errors are reported only at close, so its result counts too. After a failure the
    // partial script is removed.
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        if (error)
            *error = systemError(QStringLiteral("Cannot write ") + path);
        ::unlink(native.constData());
        return QString();
    }
    return path;
}
