/*
 * Reads and changes INI files through ProfileText, which does the parsing, name matching and
 * encoding. Reads go through a shared parse, except readStringOnce, and end in readValue, so that
 * they agree on quotes and length. Changes load a parse of their own, work out the new lines and
 * save them in one step at the end; applyWrites does the same on bytes in memory. Texts are turned
 * into names by the loaded ProfileText, so loading comes before any lookup or encoding.
 */
#include "platform/IniFile.h"

#include "platform/ProfileText.h"

namespace {

// A stored value as a read gives it: blanks are already gone, one pair of
// enclosing quotes goes, and it is cut as a 2048-character buffer cuts it.
QString readValue(QByteArrayView stored)
{
    // The size passed counts a terminating NUL as a C buffer would: 2048 leaves room for 2047
    // characters.
    QString v =
        ProfileText::copyEntry(ProfileText::decode(stored), IniFile::MaxValueLength + 1, true);
    // The cut counts UTF-16 units and can fall inside a surrogate pair. The first half left at the
    // end is dropped, since alone it is no valid character.
    if (!v.isEmpty() && v.back().isHighSurrogate())
        v.chop(1);
    return v;
}

// Such a character in a section, key or value would end its line early and turn the rest into a
// line of its own, so the writers refuse it.
bool hasLineBreakOrNul(const QString &s)
{
    for (QChar c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isNull())
            return true;
    return false;
}

QString readFrom(const ProfileText &f, const QString &section, const QString &key,
                 const QString &def)
{
    if (f.state() != ProfileText::State::Loaded)
        return def;
    const int s = f.findSection(f.nameFromText(section, true));
    if (s < 0)
        return def;
    // The key is looked up in the one section found above. A key line that has no value counts as
    // missing and gives def.
    const int line = f.findEntry(s, f.nameFromText(key, true));
    if (line < 0 || !f.hasValue(line))
        return def;
    return readValue(f.entryValue(line));
}

} // namespace

QString IniFile::readString(const QString &path, const QString &section, const QString &key,
                            const QString &def)
{
    // The temporary shared pointer keeps the parse alive until the full expression ends; the
    // result is a string of its own.
    return readFrom(*ProfileText::loadShared(path), section, key, def);
}

QString IniFile::readStringOnce(const QString &path, const QString &section, const QString &key,
                                const QString &def)
{
    ProfileText f;
    f.load(path);
    return readFrom(f, section, key, def);
}

bool IniFile::writeString(const QString &path, const QString &section, const QString &key,
                          const QString &value)
{
    return writeStrings(path, {{section, key, value}});
}

bool IniFile::writeStrings(const QString &path, const QList<IniWrite> &entries)
{
    ProfileText f;
    // A missing file is no error here: the batch then starts from nothing and the commit creates
    // the file.
    if (f.load(path) == ProfileText::State::Unreadable)
        return false;
    // From here the setKey calls gather their changes in f until commit. Each early return below
    // leaves before commit, which is what makes the whole list succeed or fail together.
    f.beginBatch();
    for (const IniWrite &e : entries) {
        if (hasLineBreakOrNul(e.section) || hasLineBreakOrNul(e.key) || hasLineBreakOrNul(e.value))
            return false;
        const QByteArray sectionBytes = f.encode(e.section);
        const QByteArray keyBytes = f.encode(e.key);
        const QByteArray valueBytes = f.encode(e.value);
        if (!ProfileText::canWrite(sectionBytes, keyBytes, valueBytes) ||
            !f.setKey(path, ProfileText::nameFromBytes(sectionBytes, true), sectionBytes,
                      ProfileText::nameFromBytes(keyBytes, true), keyBytes, valueBytes))
            return false;
    }
    return f.commit(path);
}

bool IniFile::applyWrites(QByteArray *bytes, const QList<IniWrite> &writes)
{
    // Works on a copy, so that a refusal halfway leaves the caller's bytes as they were.
    QByteArray file = *bytes;
    ProfileText f;
    for (const IniWrite &w : writes) {
        if (hasLineBreakOrNul(w.section) || hasLineBreakOrNul(w.key) || hasLineBreakOrNul(w.value))
            return false;
        // Parsed anew for each write, so that a later one sees the earlier ones: two keys for the
        // same new section end up under one header.
        f.setContent(file);
        const QByteArray sectionBytes = f.encode(w.section);
        const QByteArray keyBytes = f.encode(w.key);
        const QByteArray valueBytes = f.encode(w.value);
        if (!ProfileText::canWrite(sectionBytes, keyBytes, valueBytes))
            return false;
        QByteArray text;
        // False is no refusal here: file stays as it is and the next write follows.
        if (!f.textWithKey(ProfileText::nameFromBytes(sectionBytes, true), sectionBytes,
                           ProfileText::nameFromBytes(keyBytes, true), keyBytes, valueBytes, &text))
            continue;
        if (!f.toFileBytes(text, &file))
            return false;
    }
    *bytes = file;
    return true;
}

bool IniFile::deleteKey(const QString &path, const QString &section, const QString &key)
{
    ProfileText f;
    const ProfileText::State state = f.load(path);
    // A key in a file that does not exist is already gone, so this succeeds; an unreadable file is
    // a failure. The same holds for a missing section below.
    if (state != ProfileText::State::Loaded)
        return state == ProfileText::State::Missing;
    const int s = f.findSection(f.nameFromText(section, true));
    if (s < 0)
        return true;
    const ProfileText::Name name = f.nameFromText(key, true);
    const ProfileText::Section &sec = f.sections()[s];
    // One flag per line of the file. Marking first and saving once keeps the line indexes valid
    // during the search, and repeated lines of the key go together.
    std::vector<bool> removed(f.lines().size(), false);
    for (int i = sec.firstLine; i < sec.endLine; ++i)
        if (f.lines()[i].kind == ProfileText::Line::Entry &&
            ProfileText::matches(name, f.entryName(i)))
            removed[i] = true;
    return f.saveWithoutLines(path, removed);
}

bool IniFile::eraseSection(const QString &path, const QString &section)
{
    ProfileText f;
    const ProfileText::State state = f.load(path);
    if (state != ProfileText::State::Loaded)
        return state == ProfileText::State::Missing;
    const ProfileText::Name name = f.nameFromText(section, true);
    std::vector<bool> removed(f.lines().size(), false);
    // The search resumes after the section just found, because a file may repeat a header.
    for (int s = f.findSection(name); s >= 0; s = f.findSection(name, s + 1)) {
        const ProfileText::Section &sec = f.sections()[s];
        for (int i = sec.header < 0 ? 0 : sec.header; i < sec.endLine; ++i)
            removed[i] = true;
    }
    return f.saveWithoutLines(path, removed);
}

QList<QPair<QString, QString>> IniFile::readSection(const QString &path, const QString &section)
{
    QList<QPair<QString, QString>> entries;
    // Must live as long as f, which refers into it.
    const std::shared_ptr<const ProfileText> shared = ProfileText::loadShared(path);
    const ProfileText &f = *shared;
    if (f.state() != ProfileText::State::Loaded)
        return entries;
    const int s = f.findSection(f.nameFromText(section, true));
    if (s < 0)
        return entries;
    const ProfileText::Section &sec = f.sections()[s];
    for (int i = sec.firstLine; i < sec.endLine; ++i) {
        // Skips comments and lines without a value. A key that occurs twice is listed twice.
        if (f.lines()[i].kind != ProfileText::Line::Entry || f.isComment(i) || !f.hasValue(i))
            continue;
        entries.append({ProfileText::decode(f.entryName(i)), readValue(f.entryValue(i))});
    }
    return entries;
}

QStringList IniFile::sectionNames(const QString &path)
{
    QStringList names;
    const std::shared_ptr<const ProfileText> shared = ProfileText::loadShared(path);
    const ProfileText &f = *shared;
    if (f.state() != ProfileText::State::Loaded)
        return names;
    // Starts at 1 because section 0 holds the lines before the first header and has no name. A
    // repeated header gives its name again.
    for (int s = 1; s < int(f.sections().size()); ++s)
        if (!f.sectionName(s).isEmpty())
            names.append(ProfileText::decode(f.sectionName(s)));
    return names;
}
