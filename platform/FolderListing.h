#pragma once

#include <QList>
#include <QString>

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
