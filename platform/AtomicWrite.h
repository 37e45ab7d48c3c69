#pragma once

#include "platform/FolderListing.h"

#include <QByteArray>
#include <QString>

// Replaces the file at path with bytes, all or nothing: the bytes go to a new
// file in the same folder, which is synced and then renamed over the old one.
// An existing file keeps its permissions (and owner where allowed); a
// symbolic link keeps pointing at the file it names. On failure the old file
// is untouched, no temporary file is left, and *error (if given) says why.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Creates the file at path with bytes, whole or not at all, and only when
// nothing is there yet: the bytes go to a new file beside it, which is synced
// and then linked in without replacing. False with *error when path exists
// (errno EEXIST) or cannot be written; nothing is left behind.
bool WriteNewFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Renames from to to unless something already is at to (errno EEXIST).
bool RenameNoReplace(const QString &from, const QString &to);

// Removes the temporary files of interrupted atomic writes in folder: those
// whose writer has ended, and any older than ten minutes. Returns how many.
int RemoveStaleTempFiles(const QString &folder);
// The same over a listing of folder already made (ListFolder), or of its
// entries whose names begin with a dot: no others are looked at.
int RemoveStaleTempFiles(const QString &folder, const QList<FolderEntry> &entries);
