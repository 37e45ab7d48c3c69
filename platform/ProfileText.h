#pragma once

#include <QByteArray>
#include <sys/stat.h>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

// One INI file as the private-profile rules see it. Edits splice single lines
// into the file's bytes, so every line that is not touched keeps its bytes, its
// line end and its place. Reads may share a parsed file (loadShared) while the
// file on disk is the same one, unchanged.
//
// The text works in the file's own bytes. Files with a UTF-16 byte-order mark
// are worked on as UTF-8 and written back as UTF-16; a UTF-8 mark is kept.
class ProfileText
{
public:
    enum class Encoding { Bytes, Utf8Bom, Utf16LE, Utf16BE };
    enum class State { Missing, Loaded, Unreadable };

    // Larger files are not INI files of ours; reading one is refused so that
    // a damaged file costs bounded time and memory.
    static constexpr qint64 MaxFileSize = 1 << 20;

    struct Line
    {
        enum Kind : quint8 {
            Blank,  // nothing but blanks
            Header, // "[name]"
            Entry,  // "name=value", or a bare "name"
            Hidden  // a nameless entry right after another: the rules ignore it
        };
        int begin = 0; // content [begin, end), line end [end, next)
        int end = 0;
        int next = 0;
        int nameBegin = 0; // trimmed key or section name
        int nameEnd = 0;
        int valueBegin = -1; // trimmed value; -1 when the line has no '='
        int valueEnd = -1;
        Kind kind = Blank;
    };

    struct Section
    {
        int header = -1; // line of "[name]"; -1 for the lines before the first header
        int nameBegin = 0;
        int nameEnd = 0;
        int firstLine = 0; // the section's lines are [firstLine, endLine)
        int endLine = 0;
        int entryBegin = 0; // its Entry lines are entryLines()[entryBegin, entryEnd)
        int entryEnd = 0;
    };

    // A section or key name to look up, in the file's working bytes and as
    // text (for letter case beyond ASCII).
    struct Name
    {
        QByteArray bytes;
        QString text;
        bool ascii = true;
    };

    State load(const QString &path);
    // The file as load() gives it, parsed once and shared while its identity,
    // size and modification time stay the same (per thread). Never null.
    static std::shared_ptr<const ProfileText> loadShared(const QString &path);
    // Parses bytes as if read from a file (for callers that already hold them).
    void setContent(const QByteArray &fileBytes);

    State state() const { return m_state; }
    Encoding encoding() const { return m_encoding; }
    const QByteArray &text() const { return m_text; }
    const std::vector<Line> &lines() const { return m_lines; }
    const std::vector<Section> &sections() const { return m_sections; }
    const std::vector<int> &entryLines() const { return m_entryLines; }

    QByteArrayView view(int begin, int end) const
    {
        return QByteArrayView(m_text.constData() + begin, end - begin);
    }
    QByteArrayView sectionName(int s) const
    {
        return view(m_sections[s].nameBegin, m_sections[s].nameEnd);
    }
    QByteArrayView entryName(int line) const
    {
        return view(m_lines[line].nameBegin, m_lines[line].nameEnd);
    }
    bool hasValue(int line) const { return m_lines[line].valueBegin >= 0; }
    QByteArrayView entryValue(int line) const
    {
        const Line &l = m_lines[line];
        return l.valueBegin < 0 ? QByteArrayView() : view(l.valueBegin, l.valueEnd);
    }
    bool isComment(int line) const { return m_text.at(m_lines[line].nameBegin) == ';'; }

    // Names: from text (encoded for this file) or from working bytes.
    Name nameFromText(const QString &text, bool trim) const;
    static Name nameFromBytes(QByteArrayView bytes, bool trim);
    static bool matches(const Name &name, QByteArrayView fileName);

    // First section of that name, or -1.
    int findSection(const Name &name, int from = 0) const;
    // First entry of that name in the section (including bare names and
    // ';' lines), or -1.
    int findEntry(int section, const Name &key) const;

    // Text as this file's working bytes: UTF-8, except in a Windows-1252 file
    // where the text is written in 1252 when it can be.
    QByteArray encode(const QString &text) const;
    // Working bytes as text: UTF-8 when they are valid UTF-8, else Windows-1252.
    static QString decode(QByteArrayView bytes);

    // Writes: the set of edits the private-profile functions make. All return
    // false only when the file could not be written; the old file then stays.
    // Names and value are working bytes; their leading blanks are dropped.
    bool setKey(const QString &path, const Name &section, QByteArrayView sectionText,
                const Name &key, QByteArrayView keyText, QByteArrayView value);
    // The working text setKey would write; false when the key already holds
    // the value (nothing to write).
    bool textWithKey(const Name &section, QByteArrayView sectionText, const Name &key,
                     QByteArrayView keyText, QByteArrayView value, QByteArray *result) const;
    // Working text as the file's bytes in its encoding; false when the text
    // could not be written back unchanged.
    bool toFileBytes(const QByteArray &text, QByteArray *out) const;
    // Removes the lines for which remove(lineIndex) is true.
    bool saveWithoutLines(const QString &path, const std::vector<bool> &removed);

    // Several edits as one write: after beginBatch the edits above change the
    // text in memory only, and commit writes the result once (nothing when no
    // edit changed anything), so the file has either all of them or none.
    void beginBatch() { m_batch = true; }
    bool commit(const QString &path);

    // False for names or a value that would not read back as written: line
    // breaks or NULs anywhere, '=' in a key, a key that reads as a header.
    static bool canWrite(QByteArrayView section, QByteArrayView key, QByteArrayView value);

    // The value a read stores in a buffer of len characters (len >= 1): one
    // pair of enclosing quotes dropped, cut to len - 1 characters. A value cut
    // inside its quotes loses its last character as well, as Windows does.
    template <class S> static S copyEntry(S value, qsizetype len, bool stripQuotes)
    {
        bool quoted = false;
        if (stripQuotes && value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            quoted = true;
            value.remove(0, 1);
        }
        S out = value.left(len - 1);
        if (quoted && len >= value.size() && !out.isEmpty())
            out.chop(1);
        return out;
    }

    // Line end to use for a line added after line (-1: at the end of the file).
    QByteArray lineEndNear(int line) const;

    static bool isBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
               c == '\x1a';
    }
    static QByteArrayView trimmed(QByteArrayView v);
    static QByteArrayView leftTrimmed(QByteArrayView v);

    // Windows-1252 with the five unassigned bytes mapped to U+0081 etc., so
    // any byte string decodes and encodes back unchanged.
    static QString fromCp1252(QByteArrayView bytes);
    // False when a character has no 1252 byte (it becomes '?').
    static bool toCp1252(QStringView text, QByteArray *out);
    static bool isValidUtf8(QByteArrayView bytes);

private:
    void parse();
    bool save(const QString &path, const QByteArray &text);
    bool write(const QString &path, const QByteArray &text) const;
    bool isCp1252File() const;

    struct Identity
    {
        quint64 dev = 0, ino = 0;
        qint64 size = -1, mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Identity &o) const
        {
            return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs &&
                   ctimeNs == o.ctimeNs;
        }
    };
    static Identity identityOf(const struct stat &st);

    State m_state = State::Missing;
    Identity m_identity;
    Encoding m_encoding = Encoding::Bytes;
    bool m_writable = true; // false when the text cannot be written back unchanged
    QByteArray m_text;
    std::vector<Line> m_lines;
    std::vector<Section> m_sections;
    std::vector<int> m_entryLines;
    bool m_batch = false;
    bool m_batchChanged = false;
    mutable int m_cp1252File = -1; // lazily: does the file hold text that is not UTF-8
    // Sections by folded name, made on the first look-up in a file with many
    // sections, so a read of one section does not walk them all.
    mutable std::shared_ptr<QHash<QString, std::vector<int>>> m_sectionIndex;
};
