/*
 * Turns the bytes of an INI file into one working text plus tables of line, section and entry
 * offsets, and builds edits by copying that text around the changed line. load and setContent take
 * off a byte-order mark, turn UTF-16 into UTF-8 and hand over to parse; look-ups then compare
 * names with slices of the text. An edit yields a whole new text for save, which writes it through
 * toFileBytes or, in a batch, parses it as the new working text until commit. Offsets, line
 * numbers and section numbers hold only until the next parse.
 */
#include "platform/ProfileText.h"

#include "platform/AtomicWrite.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// 0x80..0x9F of Windows-1252; the unassigned bytes keep their C1 code points.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isAscii(QByteArrayView v)
{
    for (char c : v)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// Bytes from 0x80 up must be equal as they stand, since asciiLower leaves them alone. Letter case
// beyond ASCII is left to matches().
bool asciiEqualNoCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

} // namespace

// One byte gives exactly one character, so the result is sized up front and filled by index.
// Outside 0x80..0x9F the byte value is already the code point.
QString ProfileText::fromCp1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = static_cast<uchar>(bytes[i]);
        d[i] = (c >= 0x80 && c < 0xA0) ? QChar(kCp1252High[c - 0x80]) : QChar(c);
    }
    return out;
}

// The output is filled to its full length even when the result is false, with '?' for each UTF-16
// unit that has no byte. U+2019 sits at index 18 of the table and becomes 0x80 + 18 = 0x92.
bool ProfileText::toCp1252(QStringView text, QByteArray *out)
{
    bool exact = true;
    out->resize(text.size());
    char *d = out->data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            d[i] = char(u);
            continue;
        }
        char b = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == u) {
                b = char(0x80 + k);
                break;
            }
        // A real '?' in the text took the ASCII branch above, so here it can only mean that the
        // table had no match.
        if (b == '?')
            exact = false;
        d[i] = b;
    }
    return exact;
}

bool ProfileText::isValidUtf8(QByteArrayView bytes)
{
    const uchar *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *e = p + bytes.size();
    while (p < e) {
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // n is the number of continuation bytes and cp starts with the payload bits of the lead
        // byte. C0 and C1 are left out because they could only start overlong forms.
        int n;
        uint cp;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its n followers need n + 1 bytes; a sequence cut off by the end of the
        // input is invalid, and the loop below must not read past e.
        if (e - p <= n)
            return false;
        for (int k = 1; k <= n; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and
            // ends as 0x20AC.
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

// The choice is made for each piece passed in, not for the whole file, so two names of one file
// may be decoded by different rules. A lone byte E9 is not valid UTF-8 and is read as U+00E9.
QString ProfileText::decode(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return fromCp1252(bytes);
}

// The result is a view into the caller's bytes and lives no longer than they do. Input that is all
// blanks gives an empty view.
QByteArrayView ProfileText::trimmed(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

QByteArrayView ProfileText::leftTrimmed(QByteArrayView v)
{
    qsizetype b = 0;
    while (b < v.size() && isBlank(v[b]))
        ++b;
    return v.sliced(b);
}

ProfileText::State ProfileText::load(const QString &path)
{
    // Plain system calls: this runs for every key read, and QFile costs twice
    // as much for a file of this size.
    QByteArray raw;
    State state = State::Loaded;
    // Reset first, so a file that cannot be opened or is refused keeps size -1 and does not carry
    // the identity of an earlier load.
    m_identity = Identity();
    // O_NONBLOCK: a FIFO or device under an INI file's name must not block
    // the open; only regular files are read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        state = (errno == ENOENT || errno == ENOTDIR) ? State::Missing : State::Unreadable;
    } else {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxFileSize) {
            state = State::Unreadable;
        } else {
            // Taken before the bytes are read: if the file is changed during the read, its later
            // time stamps differ from the ones stored here and loadShared reads it again.
            m_identity = identityOf(st);
            // The spare byte lets a full read still be a short one: for 100 bytes the buffer has
            // 101, read returns 100 and the loop can stop at once. If the file has grown and fills
            // the buffer, the buffer is doubled and reading goes on.
            raw.resize(qsizetype(st.st_size) + 1);
            qsizetype got = 0;
            for (;;) {
                if (got == raw.size())
                    raw.resize(raw.size() * 2);
                const ssize_t n = ::read(fd, raw.data() + got, size_t(raw.size() - got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    state = State::Unreadable;
                if (n <= 0)
                    break;
                got += n;
                // A short read at the size the file had is its end; this saves
                // a second system call on every key read.
                if (got >= qsizetype(st.st_size) && got < raw.size())
                    break;
            }
            raw.truncate(got);
        }
        ::close(fd);
    }
    // A missing or unreadable file is parsed as empty, so the tables are valid in any state.
    // setContent sets the state to Loaded, which is why the real state is stored after it.
    setContent(state == State::Loaded ? raw : QByteArray());
    m_state = state;
    return m_state;
}

// The change time is included because it moves on even when a program sets the modification time
// back. Seconds and nanoseconds are joined in one number: 5 s and 7 ns give 5000000007.
ProfileText::Identity ProfileText::identityOf(const struct stat &st)
{
    Identity id;
    id.dev = quint64(st.st_dev);
    id.ino = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

// The cache is ordered by use, newest first. A hit costs one stat and no parsing; otherwise the
// file is loaded anew, and the caller gets that copy whether or not it is kept.
std::shared_ptr<const ProfileText> ProfileText::loadShared(const QString &path)
{
    struct Cached
    {
        QString path;
        std::shared_ptr<const ProfileText> text;
    };
    // A few files are read over and over (the selected VM, the settings);
    // per thread, so a parsed file is never shared across threads.
    thread_local std::vector<Cached> cache;
    constexpr size_t kCacheSize = 8;

    // Only a file in the cache needs its identity checked: a file read once
    // (each machine while the catalogue is built) costs no extra system call.
    for (size_t i = 0; i < cache.size(); ++i) {
        if (cache[i].path != path)
            continue;
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size <= MaxFileSize && cache[i].text->m_identity == identityOf(st)) {
            // Moves the hit to the front and the ones before it back by one: with A, B, C and i =
            // 2 the order becomes C, A, B.
            if (i != 0)
                std::rotate(cache.begin(), cache.begin() + qsizetype(i),
                            cache.begin() + qsizetype(i) + 1);
            return cache.front().text;
        }
        break;
    }
    auto fresh = std::make_shared<ProfileText>();
    fresh->load(path);
    // The old copy goes even when the new one will not be kept, so a path is in the cache at most
    // once and the search above may stop at its first match.
    for (size_t i = 0; i < cache.size(); ++i)
        if (cache[i].path == path) {
            cache.erase(cache.begin() + qsizetype(i));
            break;
        }
    // A file changed within the file system's time granularity could change
    // again without a new time stamp; it is kept only once its time has settled.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    // Both stamps must be more than 50 ms old. A stamp in the future gives a negative age and also
    // keeps the file out of the cache.
    const bool settled = nowNs - fresh->m_identity.mtimeNs > 50000000 &&
                         nowNs - fresh->m_identity.ctimeNs > 50000000;
    // Missing and unreadable results are not kept, so a file that appears later is seen by the
    // next call.
    if (fresh->m_state == State::Loaded && fresh->m_identity.size >= 0 && settled) {
        fresh->isCp1252File(); // computed now: shared copies are const
        cache.insert(cache.begin(), Cached{path, fresh});
        // The last element is the one whose use lies furthest back.
        if (cache.size() > kCacheSize)
            cache.pop_back();
    }
    return fresh;
}

void ProfileText::setContent(const QByteArray &raw)
{
    m_state = State::Loaded;
    m_writable = true;
    m_cp1252File = -1;
    const auto *u = reinterpret_cast<const uchar *>(raw.constData());
    if (raw.size() >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))) {
        const bool le = u[0] == 0xFF;
        m_encoding = le ? Encoding::Utf16LE : Encoding::Utf16BE;
        // The two bytes of the mark are not counted, and an odd byte at the end is dropped here;
        // m_writable below then refuses to write such a file.
        const qsizetype units = (raw.size() - 2) / 2;
        QString s(units, Qt::Uninitialized);
        bool lone = false;
        for (qsizetype i = 0; i < units; ++i) {
            const uchar a = u[2 + 2 * i], b = u[3 + 2 * i];
            s[i] = QChar(le ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
        }
        // A high surrogate followed by a low one is a valid pair and is skipped as a whole. Any
        // other surrogate has no UTF-8 form and would be replaced in toUtf8.
        for (qsizetype i = 0; i < units; ++i) {
            if (s[i].isHighSurrogate() && i + 1 < units && s[i + 1].isLowSurrogate())
                ++i;
            else if (s[i].isSurrogate())
                lone = true;
        }
        // A text that would not come back byte for byte is read, never written.
        m_writable = !lone && (raw.size() % 2 == 0);
        m_text = s.toUtf8();
    } else if (raw.size() >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        m_encoding = Encoding::Utf8Bom;
        m_text = raw.mid(3);
    } else {
        m_encoding = Encoding::Bytes;
        m_text = raw;
    }
    parse();
}

// Makes a single pass over m_text and rebuilds all tables from nothing. For " a = 1 " followed by
// CR LF, the line has begin 0, end 7 and next 9, the name is [1, 2) and the value [5, 6).
void ProfileText::parse()
{
    m_lines.clear();
    m_sections.clear();
    m_entryLines.clear();
    // The index holds section numbers of the old table, so it must go with it; findSection makes a
    // new one when needed.
    m_sectionIndex.reset();
    m_lines.reserve(size_t(m_text.size() / 16 + 8));
    // Section 0 is always there and has an empty name, so looking up an empty section name finds
    // the lines before the first header.
    m_sections.push_back(Section{});
    const char *d = m_text.constData();
    const int n = int(m_text.size());
    bool havePrev = false, prevNameless = false;
    int pos = 0;
    while (pos < n) {
        Line line;
        line.begin = pos;
        int e = pos;
        while (e < n && d[e] != '\r' && d[e] != '\n')
            ++e;
        line.end = e;
        line.next = e;
        // CR LF counts as one line end, a single CR or LF as one each. At the end of the text next
        // stays equal to end, which is how the edits see that the last line has no line end.
        if (e < n)
            line.next = (d[e] == '\r' && e + 1 < n && d[e + 1] == '\n') ? e + 2 : e + 1;
        pos = line.next;

        int b = line.begin, t = line.end;
        while (b < t && isBlank(d[b]))
            ++b;
        while (t > b && isBlank(d[t - 1]))
            --t;
        const int index = int(m_lines.size());
        if (b == t) {
            m_lines.push_back(line);
            continue;
        }
        if (d[b] == '[') {
            // The name runs to the last ']' of the line; text after it is ignored.
            int r = t - 1;
            while (r > b && d[r] != ']')
                --r;
            // Without a ']' the line is no header and falls through to be read as an entry:
            // "[abc=1" has the key "[abc".
            if (r > b) {
                int nb = b + 1, ne = r;
                while (nb < ne && isBlank(d[nb]))
                    ++nb;
                while (ne > nb && isBlank(d[ne - 1]))
                    --ne;
                line.kind = Line::Header;
                line.nameBegin = nb;
                line.nameEnd = ne;
                m_lines.push_back(line);
                // A header closes the section before it, both in lines and in entries; the last
                // section is closed after the loop.
                m_sections.back().endLine = index;
                m_sections.back().entryEnd = int(m_entryLines.size());
                Section s;
                s.header = index;
                s.nameBegin = nb;
                s.nameEnd = ne;
                s.firstLine = index + 1;
                s.entryBegin = s.entryEnd = int(m_entryLines.size());
                m_sections.push_back(s);
                havePrev = false;
                continue;
            }
        }
        line.nameBegin = b;
        // The first '=' divides the line, so a value may contain more of them but a key cannot.
        const char *eq = static_cast<const char *>(std::memchr(d + b, '=', size_t(t - b)));
        if (eq) {
            const int q = int(eq - d);
            int ne = q;
            while (ne > b && isBlank(d[ne - 1]))
                --ne;
            line.nameEnd = ne;
            int vb = q + 1;
            while (vb < t && isBlank(d[vb]))
                ++vb;
            line.valueBegin = vb;
            line.valueEnd = t;
        } else {
            line.nameEnd = t;
        }
        const bool nameless = line.nameEnd == line.nameBegin;
        // In a run of nameless entries such as "=x" only the first is kept. Blank lines do not
        // break the run, while a header does, as it clears havePrev. Hidden lines stay out of
        // m_entryLines, so findEntry cannot return them.
        if (nameless && havePrev && prevNameless) {
            line.kind = Line::Hidden;
        } else {
            line.kind = Line::Entry;
            havePrev = true;
            prevNameless = nameless;
            m_entryLines.push_back(index);
        }
        m_lines.push_back(line);
    }
    m_sections.back().endLine = int(m_lines.size());
    m_sections.back().entryEnd = int(m_entryLines.size());
}

// Encoded by this file's rules, so the bytes can be compared with the file directly; a name made
// for one file may have other bytes than the same name made for another.
ProfileText::Name ProfileText::nameFromText(const QString &text, bool trim) const
{
    QByteArray bytes = encode(text);
    if (trim) {
        const QByteArrayView t = trimmed(bytes);
        if (t.size() != bytes.size())
            bytes = t.toByteArray();
    }
    return nameFromBytes(bytes, false);
}

ProfileText::Name ProfileText::nameFromBytes(QByteArrayView bytes, bool trim)
{
    Name name;
    name.bytes = (trim ? trimmed(bytes) : bytes).toByteArray();
    name.ascii = isAscii(name.bytes);
    if (!name.ascii)
        name.text = decode(name.bytes);
    return name;
}

// An ASCII name is settled on bytes alone and its text is left empty. Other names try equal bytes
// first and are decoded only when those differ, so a name in UTF-8 still matches the same name
// stored in 1252.
bool ProfileText::matches(const Name &name, QByteArrayView fileName)
{
    if (name.ascii)
        return asciiEqualNoCase(name.bytes, fileName);
    if (fileName == QByteArrayView(name.bytes))
        return true;
    return decode(fileName).compare(name.text, Qt::CaseInsensitive) == 0;
}

int ProfileText::findSection(const Name &name, int from) const
{
    const int count = int(m_sections.size());
    // With few sections left to check, a plain walk is done without building the index.
    if (count - from < 64) {
        for (int s = from; s < count; ++s)
            if (matches(name, sectionName(s)))
                return s;
        return -1;
    }
    if (!m_sectionIndex) {
        m_sectionIndex = std::make_shared<QHash<QString, std::vector<int>>>();
        m_sectionIndex->reserve(count);
        for (int s = 0; s < count; ++s)
            (*m_sectionIndex)[decode(sectionName(s)).toCaseFolded()].push_back(s);
    }
    // Equal names fold alike; matches() still decides, as the walk would.
    const auto it = m_sectionIndex->constFind(decode(name.bytes).toCaseFolded());
    if (it == m_sectionIndex->constEnd())
        return -1;
    // Numbers were added in file order, so the first one that passes is the first such section at
    // or after from.
    for (int s : *it)
        if (s >= from && matches(name, sectionName(s)))
            return s;
    return -1;
}

int ProfileText::findEntry(int section, const Name &key) const
{
    // Only Entry lines: a section padded with blank lines costs nothing here.
    const Section &s = m_sections[section];
    for (int k = s.entryBegin; k < s.entryEnd; ++k)
        if (matches(key, entryName(m_entryLines[k])))
            return m_entryLines[k];
    return -1;
}

bool ProfileText::isCp1252File() const
{
    // -1 stands for not yet known. Files with a byte-order mark never count, since their working
    // text is UTF-8.
    if (m_cp1252File < 0)
        m_cp1252File = (m_encoding == Encoding::Bytes && !isValidUtf8(m_text)) ? 1 : 0;
    return m_cp1252File == 1;
}

QByteArray ProfileText::encode(const QString &text) const
{
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return text.toLatin1();
    if (isCp1252File()) {
        // Only where the bytes cannot be taken for UTF-8 on reading back.
        QByteArray b;
        // In a 1252 file U+00E9 becomes the single byte E9. The text U+00C3 U+00A9 would become C3
        // A9, which decode would read as U+00E9, so it is stored as UTF-8 instead.
        if (toCp1252(text, &b) && !isValidUtf8(b))
            return b;
    }
    return text.toUtf8();
}

// Prefers the line end of the given line, then the first one found in the file, so an added line
// follows the file's own style. CR LF is used only when the text has no line end at all.
QByteArray ProfileText::lineEndNear(int line) const
{
    if (line < 0 && !m_lines.empty())
        line = int(m_lines.size()) - 1;
    if (line >= 0) {
        const Line &l = m_lines[line];
        if (l.next > l.end)
            return m_text.mid(l.end, l.next - l.end);
    }
    for (const Line &l : m_lines)
        if (l.next > l.end)
            return m_text.mid(l.end, l.next - l.end);
    return QByteArrayLiteral("\r\n");
}

bool ProfileText::setKey(const QString &path, const Name &section, QByteArrayView sectionText,
                         const Name &key, QByteArrayView keyText, QByteArrayView value)
{
    QByteArray out;
    if (!textWithKey(section, sectionText, key, keyText, value, &out))
        return true; // nothing changes, so the file is not touched
    return save(path, out);
}

// Builds the new text without changing this object, and sets result only when it returns true.
// There are four cases: a new section at the end, a changed value in place, a new key in a
// section, and a new key at the very top.
bool ProfileText::textWithKey(const Name &section, QByteArrayView sectionText, const Name &key,
                              QByteArrayView keyText, QByteArrayView value,
                              QByteArray *result) const
{
    const QByteArrayView newKey = leftTrimmed(keyText);
    const QByteArrayView newValue = leftTrimmed(value);
    const int s = findSection(section);
    if (s < 0) {
        const QByteArray eol = lineEndNear(-1);
        QByteArray out = m_text;
        // Without this the new header would be joined to an unfinished last line.
        if (!m_lines.empty() && m_lines.back().next == m_lines.back().end)
            out += eol;
        out += '[';
        out += leftTrimmed(sectionText);
        out += ']';
        out += eol;
        out += newKey;
        out += '=';
        out += newValue;
        out += eol;
        *result = out;
        return true;
    }
    const int found = findEntry(s, key);
    if (found >= 0) {
        // A bare "key" also gives an empty value, so hasValue is needed: setting it to an empty
        // value must still turn it into "key=".
        if (hasValue(found) && entryValue(found) == newValue)
            return false;
        const Line &l = m_lines[found];
        QByteArray out;
        out.reserve(m_text.size() + newValue.size() + 8);
        // The name keeps the file's spelling, but blanks around the name and the value go: " Key =
        // 1 " set to 2 becomes "Key=2". The copy resumes at l.end, so the line end is kept.
        out += view(0, l.begin);
        out += entryName(found);
        out += '=';
        out += newValue;
        out += view(l.end, int(m_text.size()));
        *result = out;
        return true;
    }
    // A new key goes after the section's last line that is not blank.
    const Section &sec = m_sections[s];
    // Starting from the header puts the first key of an empty section right below it. Blank lines
    // that part this section from the next stay below the new key.
    int after = sec.header;
    for (int i = sec.firstLine; i < sec.endLine; ++i)
        if (m_lines[i].kind != Line::Blank)
            after = i;
    QByteArray entry = newKey.toByteArray();
    entry += '=';
    entry += newValue;
    QByteArray out;
    out.reserve(m_text.size() + entry.size() + 4);
    // Only section 0 has no header, so this means that nothing but blank lines comes before the
    // first header; the key then goes to the top of the text.
    if (after < 0) {
        out += entry;
        out += lineEndNear(m_lines.empty() ? -1 : 0);
        out += m_text;
        *result = out;
        return true;
    }
    const Line &a = m_lines[after];
    const QByteArray eol = lineEndNear(after);
    out += view(0, a.next);
    if (a.next == a.end)
        out += eol;
    out += entry;
    out += eol;
    out += view(a.next, int(m_text.size()));
    *result = out;
    return true;
}

// A check for callers to make before an edit, as textWithKey inserts names and values as given. A
// ']' in a section name is allowed because parse takes the last one of the line: "[a]b]" reads
// back as "a]b".
bool ProfileText::canWrite(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    for (QByteArrayView v : {section, key, value})
        for (char c : v)
            if (c == '\r' || c == '\n' || c == '\0')
                return false;
    const QByteArrayView k = trimmed(key);
    return !k.contains('=') && !k.startsWith('[');
}

// removed is indexed by the current line numbers, so it must be made after the last parse. Lines
// beyond its end are kept, and a removed line takes its line end with it.
bool ProfileText::saveWithoutLines(const QString &path, const std::vector<bool> &removed)
{
    bool any = false;
    QByteArray out;
    out.reserve(m_text.size());
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (i < removed.size() && removed[i]) {
            any = true;
            continue;
        }
        out += view(m_lines[i].begin, m_lines[i].next);
    }
    return any ? save(path, out) : true;
}

bool ProfileText::save(const QString &path, const QByteArray &text)
{
    if (!m_writable)
        return false;
    // Outside a batch only the file changes: the text and tables here stay as loaded, so a further
    // edit needs a new load or it would start from the old text.
    if (!m_batch)
        return write(path, text);
    m_text = text;
    // The edit may have added or removed the bytes that decided this, so it is worked out again on
    // next use.
    m_cp1252File = -1;
    parse();
    m_batchChanged = true;
    return true;
}

bool ProfileText::commit(const QString &path)
{
    // The flags are cleared whatever the write returns, so the next batch starts with nothing
    // pending. The edited text stays in memory.
    m_batch = false;
    const bool changed = m_batchChanged;
    m_batchChanged = false;
    return !changed || write(path, m_text);
}

bool ProfileText::write(const QString &path, const QByteArray &text) const
{
    QByteArray bytes;
    return toFileBytes(text, &bytes) && WriteFileAtomically(path, bytes);
}

// The reverse of setContent: the mark it took off is put back, as without it the next load would
// take the file for plain bytes.
bool ProfileText::toFileBytes(const QByteArray &text, QByteArray *out) const
{
    if (!m_writable)
        return false;
    QByteArray &bytes = *out;
    switch (m_encoding) {
    case Encoding::Bytes:
        bytes = text;
        break;
    case Encoding::Utf8Bom:
        bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text;
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool le = m_encoding == Encoding::Utf16LE;
        const QString s = QString::fromUtf8(text);
        bytes.resize(2 + 2 * s.size());
        char *d = bytes.data();
        d[0] = le ? char(0xFF) : char(0xFE);
        d[1] = le ? char(0xFE) : char(0xFF);
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t c = s[i].unicode();
            // 'A' (U+0041) is written as 41 00 in little-endian and as 00 41 in big-endian order.
            d[2 + 2 * i] = char(le ? (c & 0xFF) : (c >> 8));
            d[3 + 2 * i] = char(le ? (c >> 8) : (c & 0xFF));
        }
        break;
    }
    }
    return true;
}
