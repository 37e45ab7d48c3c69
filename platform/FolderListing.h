#pragma once

#include <QList>
#include <QString>

#include <cstddef>
#include <functional>

// One entry of a folder.
struct FolderEntry
{
    QString name;
    bool regularFile = false; // a regular file, or a symbolic link to one
    bool symLink = false;     // the entry itself is a symbolic link
};

// The entries of folder except "." and "..", in the order the system lists
// them; empty when it cannot be read. One pass over the folder, with a stat
// only for entries whose type the listing does not give: a thousand VM files
// cost no thousand stats.
QList<FolderEntry> ListFolder(const QString &folder);

// The same pass without making a FolderEntry of each: fn gets each entry's
// name as the system gives it (UTF-8, NUL-terminated, length bytes). For
// folders of thousands of files, where one string per entry is most of the
// cost. False when the folder cannot be read.
bool ForEachFolderEntry(const QString &folder,
                        const std::function<void(const char *name, std::size_t length,
                                                 bool regularFile, bool symLink)> &fn);
