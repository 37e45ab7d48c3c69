/*
 * Finds or makes a folder that only the current user can enter, trying the candidates in turn
 * until MakePrivateFolder accepts one.
 */
#include "platform/RuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool MakePrivateFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    // An existing entry is no failure yet; the checks below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 07777) == 0700)
        return true;
    return ::chmod(native.constData(), 0700) == 0;
}

QString PrivateRuntimeFolder()
{
    // Read from the environment directly: Qt's own fallback warns on the
    // terminal and picks a folder of its choosing.
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty()) {
        struct stat st;
        const QByteArray native = QFile::encodeName(xdg);
        if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
            MakePrivateFolder(xdg + QStringLiteral("/vantrel")))
            return xdg + QStringLiteral("/vantrel");
    }
    const QString temp = QDir::tempPath() + QStringLiteral("/vantrel");
    if (MakePrivateFolder(temp))
        return temp;
    // Reached when the shared name is taken, for example by another user; for user id 1000 this
    // gives /tmp/vantrel-1000.
    const QString own = temp + QLatin1Char('-') + QString::number(qulonglong(::geteuid()));
    return MakePrivateFolder(own) ? own : QString();
}
