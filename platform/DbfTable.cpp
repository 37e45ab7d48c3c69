/*
 * Reads and changes dBase tables of character fields directly on disk, keeping only the path and
 * the field list between calls. Each read or change of an open table opens the file again, takes a
 * shared or exclusive lock, parses the header and compares its fields with the remembered ones
 * before it touches a record. Reads of rows go through one scan; edits and deletions share one
 * in-place writer; appending writes behind the last record and then raises the count. Record
 * numbers are positions in the file, counted from 1 with deleted records included, so removing a
 * row does not renumber the others.
 */
#include "platform/DbfTable.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <climits>
#include <functional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fixed header and each field descriptor take 32 bytes, so a table of two fields has a header
// of 32 + 64 + 1 = 97 bytes with its end mark.
constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr char kTerminator = 0x0D;
constexpr char kEndMarker = 0x1A;
constexpr char kLive = ' ';
constexpr char kDeleted = '*';
constexpr unsigned char kDriverUtf8 = 0x00;
constexpr int kMaxFields = 255;
constexpr int kMaxWidth = 254;
constexpr qint64 kMaxHeader = 0x10000; // the header length is 16 bits

// Windows-1252 bytes 0x80..0x9F. The five undefined bytes map to the C1
// control with the same number, as Windows itself does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

enum class CodePage { Utf8, Windows1252 };

// Cannot fail: outside 0x80..0x9F a byte is its own code point, and inside that range the table
// has an entry for each byte, so 0x80 gives U+20AC.
QString decode1252(const char *p, qsizetype n)
{
    QString s(n, Qt::Uninitialized);
    QChar *out = s.data();
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return s;
}

// False when some character has no Windows-1252 byte.
bool encode1252(const QString &text, QByteArray *out)
{
    out->resize(text.size());
    char *p = out->data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // These characters have the same number as their byte; the rest are looked up, so U+2013
        // is found at index 22 and becomes 0x96.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            p[i] = static_cast<char>(c);
            continue;
        }
        int found = -1;
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == c) {
                found = k;
                break;
            }
        if (found < 0)
            return false;
        p[i] = static_cast<char>(0x80 + found);
    }
    return true;
}

QString decode(CodePage cp, const char *p, qsizetype n)
{
    if (cp == CodePage::Windows1252)
        return decode1252(p, n);
    // A table marked UTF-8 may still have been filled by a Windows tool.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(QByteArrayView(p, n));
    if (utf8.hasError())
        return decode1252(p, n);
    return s;
}

bool encode(CodePage cp, const QString &text, QByteArray *out)
{
    if (cp == CodePage::Windows1252)
        return encode1252(text, out);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    *out = utf8(text);
    // An unpaired surrogate has no UTF-8 form and is reported as a failure.
    return !utf8.hasError();
}

// The casts keep bytes above 0x7F from being sign-extended where char is signed. The low byte
// comes first, so 0x61 0x01 gives 0x0161.
quint16 u16(const char *p)
{
    return quint16(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

quint32 u32(const char *p)
{
    return quint32(static_cast<unsigned char>(p[0])) |
           quint32(static_cast<unsigned char>(p[1])) << 8 |
           quint32(static_cast<unsigned char>(p[2])) << 16 |
           quint32(static_cast<unsigned char>(p[3])) << 24;
}

void putU32(char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The year is kept in one byte as an offset from 1900 and clamped to that range: 2024 gives 124.
void putDate(char *p, const QDate &d)
{
    p[0] = static_cast<char>(qBound(0, d.year() - 1900, 255));
    p[1] = static_cast<char>(d.month());
    p[2] = static_cast<char>(d.day());
}

bool knownVersion(unsigned char v)
{
    // dBase III/IV tables, with or without a memo file.
    switch (v) {
    case 0x03:
    case 0x04:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0x8B:
    case 0xCB:
        return true;
    default:
        return false;
    }
}

// What a call learns from the file's header.
struct Layout
{
    quint32 count = 0;
    int headerLength = 0;
    int recordLength = 0;
    CodePage codePage = CodePage::Windows1252;
    QList<DbfField> fields;
};

QString fail(const QString &path, const QString &what)
{
    return QStringLiteral("%1: %2").arg(path, what);
}

// data holds the whole header: at least the first min(size, kMaxHeader) bytes
// of a file of size bytes.
bool parseLayout(const QString &path, const char *data, qint64 size, Layout *out, QString *error)
{
    if (size < kHeaderSize) {
        *error = fail(
            path, QStringLiteral("the file is too short to be a dBase table (%1 bytes)").arg(size));
        return false;
    }
    const auto version = static_cast<unsigned char>(data[0]);
    if (!knownVersion(version)) {
        *error = fail(path, QStringLiteral("not a dBase III/IV table (version byte 0x%1)")
                                .arg(version, 2, 16, QLatin1Char('0')));
        return false;
    }
    Layout l;
    l.count = u32(data + 4);
    l.headerLength = u16(data + 8);
    l.recordLength = u16(data + 10);
    const auto driver = static_cast<unsigned char>(data[29]);
    if (driver == kDriverUtf8)
        l.codePage = CodePage::Utf8;
    else if (driver == 0x03 || driver == 0x57)
        l.codePage = CodePage::Windows1252;
    else {
        *error = fail(path, QStringLiteral("unsupported language driver 0x%1")
                                .arg(driver, 2, 16, QLatin1Char('0')));
        return false;
    }
    // The field loop relies on the header lying inside the data. A 16-bit length also stays below
    // kMaxHeader, so reading that many bytes covers the longest header possible.
    if (l.headerLength > size) {
        *error = fail(path, QStringLiteral("the file is truncated: the header length is %1 bytes, "
                                           "the file has %2")
                                .arg(l.headerLength)
                                .arg(size));
        return false;
    }

    int pos = kHeaderSize;
    int sum = 1; // the deletion flag
    QSet<QString> names;
    for (;;) {
        // headerLength <= size, so pos is inside the data here.
        const bool room = pos < l.headerLength &&
                          (data[pos] == kTerminator || pos + kDescriptorSize < l.headerLength);
        // A descriptor must leave at least one byte behind it for the end mark: with a header
        // length of 65 the descriptor at 32 fits, since 32 + 32 < 65, and the mark is expected at
        // 64; a length of 64 would leave no place for it.
        if (!room) {
            *error = fail(path, QStringLiteral("bad header: the field list has no end mark (0x0D) "
                                               "within the header length %1")
                                    .arg(l.headerLength));
            return false;
        }
        if (data[pos] == kTerminator)
            break;
        const char *d = data + pos;
        // qstrnlen stops at a zero byte or after 11 bytes, so a name without a terminator does not
        // run on into the type byte.
        const QString name = QString::fromLatin1(d, qstrnlen(d, 11));
        const char type = d[11];
        const int width = static_cast<unsigned char>(d[16]);
        if (name.isEmpty() || names.contains(name.toUpper())) {
            *error = fail(path, QStringLiteral("bad header: field %1 has an empty or repeated name")
                                    .arg(l.fields.size() + 1));
            return false;
        }
        if (type != 'C') {
            *error = fail(path, QStringLiteral("field %1 has type '%2'; only character fields are "
                                               "supported")
                                    .arg(name, QString::fromLatin1(&type, 1)));
            return false;
        }
        if (width == 0) {
            *error = fail(path, QStringLiteral("bad header: field %1 has width 0").arg(name));
            return false;
        }
        names.insert(name.toUpper());
        l.fields.append({name, width});
        sum += width;
        pos += kDescriptorSize;
        if (l.fields.size() > kMaxFields) {
            *error = fail(path, QStringLiteral("bad header: more than %1 fields").arg(kMaxFields));
            return false;
        }
    }
    if (l.fields.isEmpty()) {
        *error = fail(path, QStringLiteral("bad header: the table has no fields"));
        return false;
    }
    // Readers step through a record by the field widths and from record to record by this length,
    // so the two must agree or values would be read from the wrong place.
    if (sum != l.recordLength) {
        *error = fail(path, QStringLiteral("bad header: the record length is %1 bytes, the fields "
                                           "need %2")
                                .arg(l.recordLength)
                                .arg(sum));
        return false;
    }
    const qint64 room = size - l.headerLength;
    const qint64 held = room / l.recordLength;
    // Once this holds, count times recordLength bytes are known to follow the header, so scan and
    // writeRecord can compute offsets without further bounds tests. Extra bytes behind the last
    // record, such as the end marker, are accepted.
    if (qint64(l.count) > held) {
        *error =
            fail(path, QStringLiteral("the file is truncated or its record count is wrong: the "
                                      "header promises %1 records, the file holds %2")
                           .arg(l.count)
                           .arg(held));
        return false;
    }
    *out = std::move(l);
    return true;
}

// An open descriptor with an advisory lock, so that the desktop program and
// the command-line tool never see each other's half-written record.
class LockedFile
{
public:
    // Opens and locks in one step, waiting while another holder has the lock. If the open fails,
    // m_fd stays -1 and ok() is false, so callers test ok() before they read.
    LockedFile(const QString &path, bool write)
        : m_path(path)
    {
        const QByteArray native = QFile::encodeName(path);
        // O_CLOEXEC matters for the lock too: a program started meanwhile would inherit the
        // descriptor and keep the lock after this object has closed its own.
        m_fd = ::open(native.constData(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = fail(path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        int r;
        do
            r = ::flock(m_fd, write ? LOCK_EX : LOCK_SH);
        while (r < 0 && errno == EINTR);
    }
    ~LockedFile()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    bool ok() const { return m_fd >= 0; }
    QString error() const { return m_error; }

    // Reads the file, or its first limit bytes; *fileSize is what the file
    // holds (less when it shrank while being read).
    bool read(QByteArray *out, qint64 *fileSize, qint64 limit = -1)
    {
        struct stat st;
        if (::fstat(m_fd, &st) < 0)
            return setErrno();
        // The limit lets writers and recordCount read just the header; *fileSize still reports the
        // full size, which the record count is checked against.
        const qint64 wanted = limit < 0 ? qint64(st.st_size) : qMin(qint64(st.st_size), limit);
        out->resize(qsizetype(wanted));
        qsizetype done = 0;
        while (done < out->size()) {
            const ssize_t n = ::pread(m_fd, out->data() + done, size_t(out->size() - done), done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return setErrno();
            if (n == 0)
                break;
            done += n;
        }
        out->truncate(done);
        *fileSize = done < wanted ? qint64(done) : qint64(st.st_size);
        return true;
    }

    bool readAt(qint64 offset, char *p, qsizetype n)
    {
        ssize_t r;
        do
            r = ::pread(m_fd, p, size_t(n), offset);
        while (r < 0 && errno == EINTR);
        if (r < 0)
            return setErrno();
        if (r != n) {
            m_error = fail(m_path, QStringLiteral("the file is shorter than its header says"));
            return false;
        }
        return true;
    }

    bool writeAt(qint64 offset, const char *p, qsizetype n)
    {
        while (n > 0) {
            const ssize_t w = ::pwrite(m_fd, p, size_t(n), offset);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return setErrno();
            p += w;
            n -= w;
            offset += w;
        }
        return true;
    }

    // fdatasync also flushes a changed file size, which append needs when the file has grown.
    bool sync() { return ::fdatasync(m_fd) == 0 || setErrno(); }

private:
    bool setErrno()
    {
        m_error = fail(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }

    QString m_path;
    QString m_error;
    int m_fd = -1;
};

// *error is written only on failure, so a caller that reuses a string must clear it first to tell
// success from failure by its content.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// One call's view of the file.
struct Snapshot
{
    QByteArray data; // the whole file, or only its header for writes
    qint64 fileSize = 0;
    Layout layout;
};

// Reads the file now and checks that it still has the layout the table was
// opened with (it may have been replaced or damaged meanwhile).
bool load(const QString &path, const QList<DbfField> &fields, LockedFile &file, Snapshot *s,
          bool headerOnly, QString *error)
{
    QString err;
    if (!file.ok() || !file.read(&s->data, &s->fileSize, headerOnly ? kMaxHeader : -1)) {
        setError(error, file.error());
        return false;
    }
    if (!parseLayout(path, s->data.constData(), s->fileSize, &s->layout, &err)) {
        setError(error, err);
        return false;
    }
    const QList<DbfField> &now = s->layout.fields;
    // Order and exact spelling count: value lists and field indexes are positional, so a swapped
    // pair of fields would put values into the wrong columns.
    bool same = now.size() == fields.size();
    for (int i = 0; same && i < now.size(); ++i)
        same = now.at(i).name == fields.at(i).name && now.at(i).width == fields.at(i).width;
    if (!same) {
        setError(error, fail(path, QStringLiteral("the table's fields have changed since it was "
                                                  "opened")));
        return false;
    }
    return true;
}

// Calls visit for each live row in record order until it returns false.
bool scan(const QString &path, const QList<DbfField> &fields, QString *error,
          const std::function<bool(DbfRow &&)> &visit)
{
    // The shared lock lasts until scan returns, visits included. A visit that wrote to this same
    // table would wait forever for the exclusive lock, since flock treats separately opened
    // descriptors as rivals even within one process.
    LockedFile file(path, false);
    Snapshot s;
    if (!load(path, fields, file, &s, false, error))
        return false;
    const Layout &l = s.layout;
    const char *base = s.data.constData() + l.headerLength;
    for (quint32 r = 0; r < l.count; ++r) {
        const char *rec = base + qint64(r) * l.recordLength;
        if (rec[0] == kDeleted)
            continue;
        // Any other flag suggests that the data is damaged, so the scan fails as a whole. Rows
        // already handed to visit are for the caller to discard, as rows and findFirst do.
        if (rec[0] != kLive) {
            setError(
                error,
                fail(path, QStringLiteral("record %1 has an invalid deletion flag (0x%2)")
                               .arg(r + 1)
                               .arg(static_cast<unsigned char>(rec[0]), 2, 16, QLatin1Char('0'))));
            return false;
        }
        DbfRow row;
        // Deleted records are counted too: with record 1 deleted, the first row visited has recno
        // 2, the number that edit and remove expect.
        row.recno = int(r + 1);
        row.values.reserve(l.fields.size());
        const char *p = rec + 1;
        for (const DbfField &f : l.fields) {
            // Padding is cut before decoding, so blanks at the end of a stored value are not
            // returned, and a field of blanks gives an empty string.
            qsizetype n = f.width;
            while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
                --n;
            row.values.append(decode(l.codePage, p, n));
            p += f.width;
        }
        if (!visit(std::move(row)))
            break;
    }
    return true;
}

// The bytes of a live record; refuses values the field cannot hold rather
// than cutting or mangling them.
bool encodeRecord(const QString &path, const Layout &l, const QStringList &values,
                  QByteArray *record, QString *error)
{
    // Fewer values are accepted: values.value(i) gives an empty string for each missing one, and
    // its field becomes blank, also when an existing record is edited.
    if (values.size() > l.fields.size()) {
        setError(error, fail(path, QStringLiteral("%1 values given for %2 fields")
                                       .arg(values.size())
                                       .arg(l.fields.size())));
        return false;
    }
    // Sets both the live flag in byte 0 and the blank padding behind each value.
    record->fill(' ', l.recordLength);
    char *p = record->data() + 1;
    for (int i = 0; i < l.fields.size(); ++i) {
        const DbfField &f = l.fields.at(i);
        QByteArray bytes;
        if (!encode(l.codePage, values.value(i), &bytes)) {
            setError(error, fail(path, QStringLiteral("field %1: \"%2\" has characters that the "
                                                      "table's code page (%3) cannot hold")
                                           .arg(f.name, values.value(i),
                                                l.codePage == CodePage::Utf8
                                                    ? QStringLiteral("UTF-8")
                                                    : QStringLiteral("Windows-1252"))));
            return false;
        }
        // The limit is in encoded bytes, not characters: é takes two in UTF-8 and one in
        // Windows-1252, so five of them fill a UTF-8 field of width 10.
        if (bytes.size() > f.width) {
            setError(error, fail(path, QStringLiteral("field %1: the value is %2 bytes long, the "
                                                      "field holds %3")
                                           .arg(f.name)
                                           .arg(bytes.size())
                                           .arg(f.width)));
            return false;
        }
        std::memcpy(p, bytes.constData(), size_t(bytes.size()));
        p += f.width;
    }
    return true;
}

// Rewrites one record in place: the new values, or the deletion flag when
// values is null.
bool writeRecord(const QString &path, const QList<DbfField> &fields, int recno,
                 const QStringList *values, QString *error)
{
    // The exclusive lock is held from the header check to the sync, so no other process that takes
    // the lock can change the record in between.
    LockedFile file(path, true);
    Snapshot s;
    if (!load(path, fields, file, &s, true, error))
        return false;
    const Layout &l = s.layout;
    if (recno < 1 || quint32(recno) > l.count) {
        setError(error, fail(path, QStringLiteral("there is no record %1").arg(recno)));
        return false;
    }
    // With one field of width 10 the header is 65 bytes and a record 11, so record 3 starts at 65
    // + 2 * 11 = 87.
    const qint64 at = l.headerLength + qint64(recno - 1) * l.recordLength;
    char flag = 0;
    if (!file.readAt(at, &flag, 1)) {
        setError(error, file.error());
        return false;
    }
    const bool deleted = flag == kDeleted;
    QByteArray bytes;
    if (values) {
        // An edit does not bring a deleted record back; deleting it again succeeds and writes
        // nothing, not even the date.
        if (deleted) {
            setError(error, fail(path, QStringLiteral("record %1 is deleted").arg(recno)));
            return false;
        }
        if (!encodeRecord(path, l, *values, &bytes, error))
            return false;
    } else {
        if (deleted)
            return true;
        // One byte is enough: the field contents stay on disk behind the flag, and the record
        // keeps its place and number.
        bytes = QByteArray(1, kDeleted);
    }
    char date[3];
    putDate(date, QDate::currentDate());
    if (!file.writeAt(at, bytes.constData(), bytes.size()) || !file.writeAt(1, date, 3) ||
        !file.sync()) {
        setError(error, file.error());
        return false;
    }
    return true;
}

} // namespace

// Returns null with *error set when the file cannot be read or its header fails a check. Only the
// header is read, so an invalid deletion flag further on shows up in a later scan, not here.
std::unique_ptr<DbfTable> DbfTable::open(const QString &path, QString *error)
{
    LockedFile file(path, false);
    QByteArray data;
    qint64 size = 0;
    if (!file.ok() || !file.read(&data, &size, kMaxHeader)) {
        setError(error, file.error());
        return nullptr;
    }
    Layout l;
    QString err;
    if (!parseLayout(path, data.constData(), size, &l, &err)) {
        setError(error, err);
        return nullptr;
    }
    std::unique_ptr<DbfTable> t(new DbfTable);
    t->m_path = path;
    t->m_fields = l.fields;
    return t;
}

// Writes a table with no records. The fields are checked before the file is made, so a bad name or
// width leaves nothing on disk.
bool DbfTable::create(const QString &path, const QList<DbfField> &fields, QString *error)
{
    if (fields.isEmpty() || fields.size() > kMaxFields) {
        setError(error, fail(path, QStringLiteral("a table needs 1 to %1 fields").arg(kMaxFields)));
        return false;
    }
    // Zero-filled, so the record count, the ends of short names and the unset header bytes need no
    // writes of their own; the 2 extra bytes are the field list's end mark and the end-of-file
    // marker.
    QByteArray bytes(kHeaderSize + kDescriptorSize * fields.size() + 2, '\0');
    QSet<QString> names;
    // Starts past the deletion flag and ends as the record length: widths 10 and 20 give offsets 1
    // and 11 and a length of 31.
    int offset = 1;
    for (int i = 0; i < fields.size(); ++i) {
        const QString name = fields.at(i).name.toUpper();
        // At most 10 characters leave a zero byte within the 11-byte name. Names are stored in
        // upper case and read back that way.
        bool valid =
            !name.isEmpty() && name.size() <= 10 && name.at(0).isLetter() && !names.contains(name);
        for (QChar c : name)
            valid = valid && c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
        if (!valid) {
            setError(error, fail(path, QStringLiteral("invalid or repeated field name \"%1\"")
                                           .arg(fields.at(i).name)));
            return false;
        }
        const int width = fields.at(i).width;
        if (width < 1 || width > kMaxWidth) {
            setError(error, fail(path, QStringLiteral("field %1: the width must be 1 to %2")
                                           .arg(name)
                                           .arg(kMaxWidth)));
            return false;
        }
        names.insert(name);
        char *d = bytes.data() + kHeaderSize + kDescriptorSize * i;
        const QByteArray latin = name.toLatin1();
        std::memcpy(d, latin.constData(), size_t(latin.size()));
        d[11] = 'C';
        putU32(d + 12, quint32(offset)); // reserved in dBase IV; some readers use it
        d[16] = static_cast<char>(width);
        offset += width;
    }
    const int headerLength = kHeaderSize + kDescriptorSize * int(fields.size()) + 1;
    char *h = bytes.data();
    h[0] = 0x03;
    putDate(h + 1, QDate::currentDate());
    h[8] = static_cast<char>(headerLength & 0xFF);
    h[9] = static_cast<char>(headerLength >> 8);
    h[10] = static_cast<char>(offset & 0xFF);
    h[11] = static_cast<char>(offset >> 8);
    h[29] = static_cast<char>(kDriverUtf8);
    bytes[headerLength - 1] = kTerminator;
    bytes[headerLength] = kEndMarker;

    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        setError(error, fail(path, f.exists() ? QStringLiteral("the file already exists")
                                              : f.errorString()));
        return false;
    }
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        setError(error, fail(path, f.errorString()));
        f.close();
        // A partial file is removed, or the next create at this path would be refused by NewOnly.
        f.remove();
        return false;
    }
    return true;
}

int DbfTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QList<DbfRow> DbfTable::rows(QString *error) const
{
    QList<DbfRow> out;
    const bool ok = scan(m_path, m_fields, error, [&out](DbfRow &&row) {
        out.append(std::move(row));
        return true;
    });
    // Rows gathered before a failure are dropped, so the caller gets all live rows or none; an
    // empty list alone does not tell an empty table from a failure.
    if (!ok)
        out.clear();
    return out;
}

int DbfTable::recordCount(QString *error) const
{
    LockedFile file(m_path, false);
    Snapshot s;
    if (!load(m_path, m_fields, file, &s, true, error))
        return -1;
    // Deleted records are included, so this may exceed the number of rows that rows() returns.
    return int(qMin<quint32>(s.layout.count, INT_MAX));
}

DbfRow DbfTable::findFirst(const QString &field, const QString &text, QString *error) const
{
    const int index = fieldIndex(field);
    if (index < 0) {
        setError(error, fail(m_path, QStringLiteral("the table has no field %1").arg(field)));
        return {};
    }
    DbfRow found;
    const bool ok = scan(m_path, m_fields, error, [&](DbfRow &&row) {
        // An exact, case-sensitive comparison with the trimmed value, so a text that ends in a
        // blank finds nothing.
        if (row.values.at(index) != text)
            return true;
        found = std::move(row);
        return false;
    });
    // No match and a failure both give a default row; *error is set only for the failure.
    return ok ? found : DbfRow();
}

// Returns the new record's number, counted from 1, which leaves 0 free to mean failure.
int DbfTable::append(const QStringList &values, QString *error)
{
    LockedFile file(m_path, true);
    Snapshot s;
    QByteArray record;
    if (!load(m_path, m_fields, file, &s, true, error) ||
        !encodeRecord(m_path, s.layout, values, &record, error))
        return 0;
    const Layout &l = s.layout;
    if (l.count >= quint32(INT_MAX)) {
        setError(error, fail(m_path, QStringLiteral("the table is full")));
        return 0;
    }
    // The marker travels with the record: in a table made by create, the record starts where the
    // old marker stood, and the new marker lands right behind it.
    record.append(kEndMarker);
    const qint64 at = l.headerLength + qint64(l.count) * l.recordLength;
    // Record first, count second: a crash in between leaves the row unseen
    // rather than a counted row of stale bytes.
    if (!file.writeAt(at, record.constData(), record.size()) || !file.sync()) {
        setError(error, file.error());
        return 0;
    }
    // Date and count lie side by side at offsets 1 to 3 and 4 to 7, so one write updates them.
    char head[7];
    putDate(head, QDate::currentDate());
    putU32(head + 3, l.count + 1);
    if (!file.writeAt(1, head, sizeof head) || !file.sync()) {
        setError(error, file.error());
        return 0;
    }
    return int(l.count + 1);
}

bool DbfTable::edit(int recno, const QStringList &values, QString *error)
{
    return writeRecord(m_path, m_fields, recno, &values, error);
}

// The null value list selects the deletion branch of writeRecord.
bool DbfTable::remove(int recno, QString *error)
{
    return writeRecord(m_path, m_fields, recno, nullptr, error);
}
