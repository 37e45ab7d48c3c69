/*
 * Answers the private-profile calls by loading the file into a new ProfileText for each call, so
 * nothing is cached in between. Arguments are turned from code page 1252 into the file's working
 * bytes before a lookup, and results are turned back before they reach the caller's buffer. Reads
 * build a value or a NUL-separated list and finish in one of the store helpers; writes end in
 * saveWithoutLines() or setKey().
 */
#include "platform/PrivateProfile.h"

#include "platform/ProfileText.h"

#include <cstring>

namespace {

bool converts(const ProfileText &f)
{
    return f.encoding() != ProfileText::Encoding::Bytes;
}

// A 1252 argument as the file's working bytes.
QByteArray toWorking(const ProfileText &f, QByteArrayView ansi)
{
    return converts(f) ? ProfileText::fromCp1252(ansi).toUtf8() : ansi.toByteArray();
}

// The file's working bytes as a 1252 result.
QByteArray toAnsi(const ProfileText &f, QByteArrayView working)
{
    if (!converts(f))
        return working.toByteArray();
    QByteArray out;
    ProfileText::toCp1252(ProfileText::decode(working), &out);
    return out;
}

// The buffer must have room for text.size() + 1 bytes, so callers fit the text to the buffer
// first.
unsigned store(const QByteArray &text, char *buffer)
{
    std::memcpy(buffer, text.constData(), size_t(text.size()));
    buffer[text.size()] = '\0';
    return unsigned(text.size());
}

// A NUL-separated list as GetPrivateProfileString stores it: when it does not
// fit, it is cut and ends in a single NUL.
unsigned storeList(const QByteArray &list, char *buffer, unsigned size)
{
    // Sizes 0 and 1 are handled first because size - 2 is unsigned and would wrap round.
    if (size == 0)
        return 0;
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    // Each name already ends in a NUL and store() adds the second. The names a and b take 4 bytes,
    // so size 6 holds the list whole and returns 4; size 5 keeps the 3 bytes a, NUL, b, adds one
    // NUL and returns 3.
    if (unsigned(list.size()) + 2 <= size)
        return store(list, buffer);
    std::memcpy(buffer, list.constData(), size - 2);
    buffer[size - 2] = '\0';
    return size - 2;
}

// The same as GetPrivateProfileSection stores it: always ends in two NULs.
unsigned storeSection(const QByteArray &list, char *buffer, unsigned size)
{
    if (size == 0)
        return 0;
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    if (unsigned(list.size()) + 2 <= size) {
        store(list, buffer);
        // An empty list has no entry NUL before the one store() writes, so the second is added by
        // hand.
        if (list.isEmpty())
            buffer[1] = '\0';
        return unsigned(list.size());
    }
    std::memcpy(buffer, list.constData(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

QByteArray sectionNameList(const ProfileText &f)
{
    QByteArray list;
    for (int s = 1; s < int(f.sections().size()); ++s) {
        const QByteArrayView name = f.sectionName(s);
        // The lone NUL of an empty name would read as the end of the list.
        if (name.isEmpty())
            continue;
        list += toAnsi(f, name);
        list += '\0';
    }
    return list;
}

// Entries of the first section of that name (compared as given, blanks and
// all), ';' lines left out; with values "name=value", else only names that
// have a value.
QByteArray entryList(const ProfileText &f, const char *section, bool withValues)
{
    QByteArray list;
    const int s = f.findSection(ProfileText::nameFromBytes(toWorking(f, section), false));
    if (s < 0)
        return list;
    const ProfileText::Section &sec = f.sections()[s];
    for (int i = sec.firstLine; i < sec.endLine; ++i) {
        if (f.lines()[i].kind != ProfileText::Line::Entry || f.isComment(i))
            continue;
        if (!withValues && !f.hasValue(i))
            continue;
        list += toAnsi(f, f.entryName(i));
        if (withValues && f.hasValue(i)) {
            list += '=';
            list += toAnsi(f, f.entryValue(i));
        }
        list += '\0';
    }
    return list;
}

} // namespace

namespace PrivateProfile {

unsigned getString(const char *section, const char *key, const char *def, char *buffer,
                   unsigned size, const QString &path)
{
    if (!section)
        return getSectionNames(buffer, size, path);
    if (size == 0)
        return 0;
    // The default loses trailing spaces (its first character stays).
    QByteArray defValue(def ? def : "");
    // One character is kept: a default of three spaces becomes one space, and ab followed by
    // spaces becomes ab.
    qsizetype e = defValue.size();
    while (e > 1 && defValue[e - 1] == ' ')
        --e;
    defValue.truncate(e);

    ProfileText f;
    f.load(path);
    if (!key) {
        // Sizes 1 and 2 take the default, since storeList() would have no room for even one byte
        // of a non-empty list.
        const QByteArray list = entryList(f, section, false);
        // An empty listing (or one that starts empty) gives the default.
        if (!list.isEmpty() && list[0] != '\0' && size > 2)
            return storeList(list, buffer, size);
        return store(ProfileText::copyEntry(defValue, size, true), buffer);
    }
    // A missing section, a missing key and a key without a value all leave the default in place.
    QByteArray value = defValue;
    const int s = f.findSection(ProfileText::nameFromBytes(toWorking(f, section), true));
    if (s >= 0) {
        const int line = f.findEntry(s, ProfileText::nameFromBytes(toWorking(f, key), true));
        if (line >= 0 && f.hasValue(line))
            value = toAnsi(f, f.entryValue(line));
    }
    return store(ProfileText::copyEntry(value, size, true), buffer);
}

bool writeString(const char *section, const char *key, const char *value, const QString &path)
{
    if (!section)
        return false;
    ProfileText f;
    const ProfileText::State state = f.load(path);
    // Stops before anything is saved, so a file that could not be read is not replaced.
    if (state == ProfileText::State::Unreadable)
        return false;
    const QByteArray sectionBytes = toWorking(f, section);
    // Erasing matches the name with the flag false, as the listings do, while setting and deleting
    // a key pass true. A section that is not there counts as erased.
    if (!key) {
        const int s = f.findSection(ProfileText::nameFromBytes(sectionBytes, false));
        if (s < 0)
            return true;
        const ProfileText::Section &sec = f.sections()[s];
        std::vector<bool> removed(f.lines().size(), false);
        // A header below 0 means the section has no header line, so removal starts at the first
        // line of the file.
        for (int i = sec.header < 0 ? 0 : sec.header; i < sec.endLine; ++i)
            removed[i] = true;
        return f.saveWithoutLines(path, removed);
    }
    const QByteArray keyBytes = toWorking(f, key);
    if (!value) {
        const int s = f.findSection(ProfileText::nameFromBytes(sectionBytes, true));
        const int line = s < 0 ? -1 : f.findEntry(s, ProfileText::nameFromBytes(keyBytes, true));
        // Nothing to delete counts as success, and the file is not rewritten.
        if (line < 0)
            return true;
        std::vector<bool> removed(f.lines().size(), false);
        removed[line] = true;
        return f.saveWithoutLines(path, removed);
    }
    const QByteArray valueBytes = toWorking(f, value);
    if (!ProfileText::canWrite(sectionBytes, keyBytes, valueBytes))
        return false;
    return f.setKey(path, ProfileText::nameFromBytes(sectionBytes, true), sectionBytes,
                    ProfileText::nameFromBytes(keyBytes, true), keyBytes, valueBytes);
}

unsigned getSection(const char *section, char *buffer, unsigned size, const QString &path)
{
    if (!section)
        return 0;
    ProfileText f;
    f.load(path);
    // An unknown section gives an empty list, hence two NULs and a result of 0 when size is at
    // least 2.
    return storeSection(entryList(f, section, true), buffer, size);
}

unsigned getSectionNames(char *buffer, unsigned size, const QString &path)
{
    ProfileText f;
    f.load(path);
    return storeList(sectionNameList(f), buffer, size);
}

} // namespace PrivateProfile
