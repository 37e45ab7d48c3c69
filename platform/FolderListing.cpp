/*
 * Lists a folder in one pass over the system's directory stream. ForEachFolderEntry does the work
 * and hands each entry to a callback; ListFolder is that pass with a callback that collects
 * FolderEntry values.
 */
#include "platform/FolderListing.h"

#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ForEachFolderEntry(const QString &folder,
                        const std::function<void(const char *name, std::size_t length,
                                                 bool regularFile, bool symLink)> &fn)
{
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // The name passed to fn lies in the stream's own buffer, so fn must copy what it wants to keep
    // after it returns.
    while (const dirent *d = ::readdir(dir)) {
        const char *n = d->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        unsigned char type = d->d_type;
        struct stat st;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the listing
            // Some file systems leave the type unknown. Folders, sockets and the like stay
            // DT_UNKNOWN here, which below means just "not a regular file".
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        // This stat follows the link, so a link to a regular file counts as regular, while a
        // dangling link is still reported, with regularFile false.
        if (type == DT_LNK)
            fn(n, std::strlen(n), ::fstatat(fd, n, &st, 0) == 0 && S_ISREG(st.st_mode), true);
        else
            fn(n, std::strlen(n), type == DT_REG, false);
    }
    ::closedir(dir); // closes fd
    return true;
}

QList<FolderEntry> ListFolder(const QString &folder)
{
    QList<FolderEntry> entries;
    ForEachFolderEntry(folder, [&](const char *name, std::size_t length, bool regular, bool link) {
        // As QFile::decodeName, without its copy of the bytes (file names
        // are UTF-8 on this system).
        entries.append({QString::fromUtf8(name, qsizetype(length)), regular, link});
    });
    return entries;
}
