#include "platform/FolderListing.h"

#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QList<FolderEntry> ListFolder(const QString &folder)
{
    QList<FolderEntry> entries;
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return entries;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    while (const dirent *d = ::readdir(dir)) {
        const char *n = d->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        FolderEntry e;
        // As QFile::decodeName, without its copy of the bytes (file names are
        // UTF-8 on this system).
        e.name = QString::fromUtf8(n, qsizetype(std::strlen(n)));
        unsigned char type = d->d_type;
        struct stat st;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the listing
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_LNK) {
            e.symLink = true;
            e.regularFile = ::fstatat(fd, n, &st, 0) == 0 && S_ISREG(st.st_mode);
        } else {
            e.regularFile = type == DT_REG;
        }
        entries.append(std::move(e));
    }
    ::closedir(dir); // closes fd
    return entries;
}
