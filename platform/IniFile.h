#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// INI files with the Windows private-profile rules: names compare without
// letter case, blanks around values and one pair of enclosing quotes are
// dropped on reading, reads are cut at 2047 characters. Writes change only the
// one line they set (or add one line) and replace the file atomically.
// Nothing is cached: every call opens, works and releases the file.

// One key to set, for IniFile::applyWrites and IniFile::writeStrings.
struct IniWrite
{
    QString section;
    QString key;
    QString value;
};

class IniFile
{
public:
    static constexpr int MaxValueLength = 2047;

    // Value of section/key, or def when the file, section or key is missing.
    static QString readString(const QString &path, const QString &section, const QString &key,
                              const QString &def = QString());
    // The same for a file read once (each machine's picture in the
    // catalogue): the parse is not kept, so it neither costs keeping nor pushes
    // the files read over and over out of the cache.
    static QString readStringOnce(const QString &path, const QString &section, const QString &key,
                                  const QString &def = QString());

    // Sets one key; creates a missing file or section. Returns false when the
    // file cannot be written (the old file stays whole).
    static bool writeString(const QString &path, const QString &section, const QString &key,
                            const QString &value);

    // The bytes a file holding *bytes has after writeString of each write in
    // order; for writing many keys of a new file with one replace. False (and
    // *bytes unchanged) when one of the writes would be refused.
    static bool applyWrites(QByteArray *bytes, const QList<IniWrite> &writes);

    // Sets several keys in the given order as one write: the file ends as
    // the same writeString calls would leave it, or, when any of them cannot
    // be written, stays as it was.
    static bool writeStrings(const QString &path, const QList<IniWrite> &entries);

    // Removes one key (all lines of it in the first matching section).
    static bool deleteKey(const QString &path, const QString &section, const QString &key);

    // Removes every section of that name with its lines.
    static bool eraseSection(const QString &path, const QString &section);

    // The section's entries in file order as (key, value) pairs, value as a
    // read would give it.
    static QList<QPair<QString, QString>> readSection(const QString &path, const QString &section);

    // Section names in file order.
    static QStringList sectionNames(const QString &path);
};
