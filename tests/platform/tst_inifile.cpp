/*
 * Checks INI reading and writing at two levels: PrivateProfile, which works on raw bytes, and
 * IniFile, which adds text encodings and batches of writes. A JSON fixture supplies recorded
 * operations with the results of a reference; they are replayed in order on one file per case,
 * since later steps depend on earlier writes. The other tests build small files by hand and
 * compare the bytes afterwards, because a write must leave the rest of a file as it was. Failure
 * tests make a write stop short and expect the old file whole.
 */
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/PrivateProfile.h"
#include "vmdef/VMFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The fixture stores raw bytes as text, one character per byte, so the character U+00E9 becomes
// the single byte E9. UTF-8 conversion would turn it into two bytes and spoil the comparisons. A
// value that is not a string gives an empty array.
QByteArray bytesOf(const QJsonValue &v)
{
    return v.toString().toLatin1();
}

// A file that cannot be opened and an empty file both give zero bytes here, so tests that must
// tell them apart also ask whether the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes straight to the file and not through the code under test, so that test input does not
// depend on what is being tested.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A JSON argument: null stays a NULL pointer.
struct Arg
{
    // Only a JSON null sets the flag. A name absent from the operation gives an undefined value,
    // which is not null, and so becomes an empty string.
    explicit Arg(const QJsonValue &v)
        : null(v.isNull())
        , bytes(bytesOf(v))
    {}
    // The pointer leads into bytes and is good only while this object lives, which is why callers
    // keep each Arg in a local variable. An empty string gives a pointer to a terminating zero,
    // not nullptr.
    const char *get() const { return null ? nullptr : bytes.constData(); }
    bool null;
    QByteArray bytes;
};

// Makes bytes readable in a failure message: printable ASCII stays, and the rest becomes an
// escape, so byte E9 is shown as \xe9. The message stays short even for the large files used
// below, as only the first 400 bytes are converted.
QString display(const QByteArray &b)
{
    QString s;
    for (char c : b.left(400)) {
        const uchar u = uchar(c);
        if (u == 0)
            s += QLatin1String("\\0");
        else if (u == '\r')
            s += QLatin1String("\\r");
        else if (u == '\n')
            s += QLatin1String("\\n");
        else if (u < 0x20 || u >= 0x7F)
            s += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            s += QLatin1Char(c);
    }
    if (b.size() > 400)
        s += QStringLiteral("...(%1 bytes)").arg(b.size());
    return s;
}

// Lines with their line ends.
QList<QByteArray> splitLines(const QByteArray &b)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b[i] != '\r' && b[i] != '\n')
            continue;
        // CR LF counts as one line end, while a lone CR or LF ends a line by itself: "a\r\nb\rc"
        // gives "a\r\n", "b\r" and "c".
        if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n')
            ++i;
        lines.append(b.mid(start, i + 1 - start));
        start = i + 1;
    }
    // A last line without a line end is kept as it is, so joining the pieces gives the input back.
    // Input that ends in a line end adds no empty piece.
    if (start < b.size())
        lines.append(b.mid(start));
    return lines;
}

QByteArray trimmedLine(QByteArray b)
{
    while (b.endsWith('\n') || b.endsWith('\r'))
        b.chop(1);
    return b.trimmed();
}

// The form the program itself writes: CR LF after every line, no blank lines,
// "[name]" headers, key=value with no blanks around names and values, and
// comment lines. A write to such a file must give the reference's bytes.
bool isProgramForm(const QByteArray &b)
{
    // An empty or missing file counts as program form, so the first write to it is held to the
    // reference's exact bytes.
    if (b.isEmpty())
        return true;
    if (!b.endsWith("\r\n"))
        return false;
    for (const QByteArray &withEnd : splitLines(b)) {
        // Finds a lone CR or LF in the middle of the file, which the check of the last two bytes
        // cannot see.
        if (!withEnd.endsWith("\r\n"))
            return false;
        const QByteArray line = withEnd.chopped(2);
        if (line.isEmpty() || line != line.trimmed() || line.contains('\x1a'))
            return false;
        if (line.startsWith('[')) {
            // For "[ab]" the size is 4 and two characters from position 1 are taken, "ab". "[]"
            // gives an empty name and is not program form.
            const QByteArray inner = line.mid(1, line.size() - 2);
            if (!line.endsWith(']') || inner.isEmpty() || inner != inner.trimmed())
                return false;
        } else if (!line.startsWith("//") && !line.startsWith(';')) {
            // The first '=' separates name and value. Position -1 means there is none and 0 means
            // an empty name; both are refused, while "k=a=b" passes with the name "k".
            const qsizetype eq = line.indexOf('=');
            if (eq <= 0 || line.left(eq) != line.left(eq).trimmed() ||
                line.mid(eq + 1) != line.mid(eq + 1).trimmed())
                return false;
        }
    }
    return true;
}

// Everything a reader can see in a file: section names, every section's
// entries, every key listing and every key's value.
QByteArray readSignature(const QString &path)
{
    // One buffer serves each of the calls below, so a result has to be copied into sig or split
    // into separate arrays before the next call overwrites it.
    QByteArray buf(1 << 16, '\0');
    const unsigned n = PrivateProfile::getSectionNames(buf.data(), unsigned(buf.size()), path);
    QByteArray sig = "names:" + buf.left(n) + '\n';
    QList<QByteArray> names = buf.left(n).split('\0');
    // The empty name is asked for too, so that files differing only in what a reader gets for it
    // do not compare as equal. The seen set drops it if the split already gave one.
    names.append(QByteArray());
    QSet<QByteArray> seen;
    for (const QByteArray &name : names) {
        if (seen.contains(name.toLower()))
            continue;
        // Names are remembered in lower case because lookups ignore letter case: "A" and "a" would
        // give the same answers twice.
        seen.insert(name.toLower());
        const unsigned s =
            PrivateProfile::getSection(name.constData(), buf.data(), unsigned(buf.size()), path);
        sig += "[" + name + "]" + buf.left(s) + '\n';
        // A null key asks for the list of key names, separated by zero bytes, instead of a value.
        const unsigned k = PrivateProfile::getString(name.constData(), nullptr, "", buf.data(),
                                                     unsigned(buf.size()), path);
        const QList<QByteArray> keys = buf.left(k).split('\0');
        for (const QByteArray &key : keys) {
            // The default is a byte unlikely to be a value, so a key that is listed but not found
            // leaves a different mark from a key with an empty value.
            const unsigned v = PrivateProfile::getString(name.constData(), key.constData(), "\x01",
                                                         buf.data(), unsigned(buf.size()), path);
            sig += key + "=" + buf.left(v) + '\n';
        }
    }
    return sig;
}

// Cases where the reference does something unsafe: from that operation on,
// the replay stops and a focused test below asserts the safe behaviour.
const QHash<QString, int> &safeDeviations()
{
    // Maps a case name to the index of the first operation that is not replayed. With 0 the whole
    // case is left out; with 10 operations 0 to 9 are still checked.
    static const QHash<QString, int> d = {
        // A value with a line break would write a second key; a key with '='
        // would not read back. Both writes are refused.
        {QStringLiteral("write_value_with_line_break_and_key_with_equals"), 0},
        // The reference's rewrite drops the "[]" header and so moves "e=5"
        // into the section before it; the header is kept here.
        {QStringLiteral("section_header_oddities"), 10},
    };
    return d;
}

// While alive, files cannot grow past a few hundred bytes: a write then
// stops short, as on a full disk.
class FileSizeLimit
{
public:
    // The limit holds for the whole process, so tests keep this object in a block of its own
    // around the write. The signal is ignored before the limit is set, because writing past the
    // limit raises SIGXFSZ, which ends the process by default; once ignored, the write fails with
    // an error instead.
    FileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_saved;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without special rights.
        small.rlim_cur = 512;
        m_ok = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    // Undoes the constructor in reverse: the old limit comes back first, and only then can the
    // signal have its former effect again.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    // Tests check this first; without the limit in force the write would succeed and the test
    // would blame the wrong thing.
    bool ok() const { return m_ok; }

private:
    struct rlimit m_saved;
    void (*m_handler)(int);
    bool m_ok = false;
};

// Each argument is evaluated once, although it is used for both the comparison and the message.
// QVERIFY2 returns from the function it stands in, so the macro fits only functions without a
// return value.
#define COMPARE_BYTES(actual, expected)                                                            \
    do {                                                                                           \
        const QByteArray a_ = (actual), e_ = (expected);                                           \
        QVERIFY2(a_ == e_, qPrintable(display(a_) + QLatin1String("\n   != ") + display(e_)));     \
    } while (false)

const char *const kTemplatePath = VT_TEST_FIXTURES "/ini-oracle/cases.json";

// Reads and parses the fixture on each call. A file that cannot be opened or parsed gives an empty
// array rather than an error, so callers have to notice missing cases themselves.
QJsonArray oracleCases()
{
    QFile f(QString::fromUtf8(kTemplatePath));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("cases")).toArray();
}

// The expected template is the starting file of the first case whose name begins with "template_".
// Without such a case the result is empty, which vmTemplate notices by counting line ends.
QByteArray oracleTemplate()
{
    for (const QJsonValue &c : oracleCases())
        if (c.toObject()
                .value(QLatin1String("name"))
                .toString()
                .startsWith(QLatin1String("template_")))
            return bytesOf(c.toObject().value(QLatin1String("initial")));
    return {};
}

} // namespace

// Qt Test runs the private slots in the order of declaration and calls a slot once for each row of
// its "_data" partner. Each test has its own temporary folder, so none relies on files left by
// another.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void oracle_data();
    void oracle();
    void unsafeWritesRefused();
    void headerWithoutNameKept();
    void readText_data();
    void readText();
    void writeEncoding_data();
    void writeEncoding();
    void writeKeepsOtherBytes_data();
    void writeKeepsOtherBytes();
    void deleteAndErase();
    void listings();
    void failedWriteKeepsOldFile();
    void severalKeysInOneWrite_data();
    void severalKeysInOneWrite();
    void attributesKept();
    void badInput_data();
    void badInput();
    void vmTemplate();
};

void TestIniFile::oracle_data()
{
    QTest::addColumn<QJsonObject>("testCase");
    const QJsonArray cases = oracleCases();
    // Without this lower bound a missing or cut fixture would give few rows or none, and the
    // comparison with the reference would seem to pass.
    QVERIFY2(cases.size() > 60, "oracle cases not found");
    for (const QJsonValue &c : cases) {
        const QJsonObject o = c.toObject();
        QTest::newRow(o.value(QLatin1String("name")).toString().toUtf8().constData()) << o;
    }
}

// Replays one case step by step on a single file and compares return value, buffer and file with
// the record. Writes are compared byte for byte where the layout allows it, otherwise by what a
// reader sees and by which lines changed.
void TestIniFile::oracle()
{
    QFETCH(QJsonObject, testCase);
    const QString name = testCase.value(QLatin1String("name")).toString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("case.ini"));
    // The reference's file before the current operation. It can drift from the file on disk, since
    // a write here keeps layout that the reference may rewrite.
    QByteArray oracleBefore;
    if (testCase.value(QLatin1String("initial_exists")).toBool()) {
        oracleBefore = bytesOf(testCase.value(QLatin1String("initial")));
        QVERIFY(writeAll(path, oracleBefore));
    }
    // Cases not listed get -1, which no index equals, so they run to the end.
    const int stopAt = safeDeviations().value(name, -1);
    const QJsonArray ops = testCase.value(QLatin1String("operations")).toArray();
    for (int i = 0; i < ops.size(); ++i) {
        if (i == stopAt)
            break;
        const QJsonObject op = ops[i].toObject();
        const QJsonObject expect = op.value(QLatin1String("expect")).toObject();
        const QString kind = op.value(QLatin1String("op")).toString();
        const QString where = QStringLiteral("op %1 (%2)").arg(i).arg(kind);
        const Arg section(op.value(QLatin1String("section")));
        const Arg key(op.value(QLatin1String("key")));

        if (kind == QLatin1String("write_string")) {
            const Arg value(op.value(QLatin1String("value")));
            const QByteArray before = readAll(path);
            const bool existed = QFileInfo::exists(path);
            const bool ok =
                PrivateProfile::writeString(section.get(), key.get(), value.get(), path);
            QVERIFY2(int(ok) == expect.value(QLatin1String("return")).toInt(), qPrintable(where));
            QVERIFY2(QFileInfo::exists(path) == expect.value(QLatin1String("file_exists")).toBool(),
                     qPrintable(where));
            // No file after the write agrees with the record at this point, so there are no bytes
            // to compare.
            if (!QFileInfo::exists(path))
                continue;
            const QByteArray after = readAll(path);
            const QByteArray expected = bytesOf(expect.value(QLatin1String("file_after")));
            // Exact bytes can be asked for only if both sides started from the same file and that
            // file has nothing to normalise. After a difference in layout, later writes take the
            // other branch.
            if (before == oracleBefore && isProgramForm(before)) {
                QVERIFY2(after == expected,
                         qPrintable(where + QLatin1String(": ") + display(after) +
                                    QLatin1String(" != ") + display(expected)));
            } else {
                // Same content for every reader as the reference's file ...
                const QString expectedPath = dir.filePath(QStringLiteral("expected.ini"));
                QVERIFY(writeAll(expectedPath, expected));
                QCOMPARE(readSignature(path), readSignature(expectedPath));
                // ... and only the written line differs from the old file.
                const QList<QByteArray> a = splitLines(existed ? before : QByteArray());
                const QList<QByteArray> b = splitLines(after);
                // Counts the equal lines at the start and then at the end; what lies between is
                // the change. The second loop leaves out the lines already counted: for two equal
                // lines becoming three, pre is 2, post stays 0 and one line was added. Without
                // that bound post would reach 2 and the lengths would be negative.
                qsizetype pre = 0, post = 0;
                while (pre < a.size() && pre < b.size() && a[pre] == b[pre])
                    ++pre;
                while (post < a.size() - pre && post < b.size() - pre &&
                       a[a.size() - 1 - post] == b[b.size() - 1 - post])
                    ++post;
                const QList<QByteArray> removed = a.mid(pre, a.size() - pre - post);
                const QList<QByteArray> added = b.mid(pre, b.size() - pre - post);
                // A line belongs to the key if the text before its first '=' matches, without
                // regard to blanks or letter case.
                const auto isKeyLine = [&](const QByteArray &line) {
                    const QByteArray name = trimmedLine(line).split('=').first().trimmed();
                    return name.toLower() == key.bytes.trimmed().toLower();
                };
                if (!key.null && !value.null) {
                    // One line set or added (a new section adds two); a last
                    // line without a line end may gain one.
                    QVERIFY2(removed.size() <= 1 && added.size() <= 3, qPrintable(where));
                    // Two things may happen to a removed line: it held the key and was replaced,
                    // or it was an unfinished last line such as "b = 1", which returns as "b =
                    // 1\r\n" in front of the new lines.
                    if (removed.size() == 1)
                        QVERIFY2(isKeyLine(removed[0]) || added.value(0).startsWith(removed[0]),
                                 qPrintable(where));
                } else if (!key.null) {
                    // A null value deletes the key, so nothing may be added and at most the key's
                    // own line may go.
                    QVERIFY2(added.isEmpty() && removed.size() <= 1, qPrintable(where));
                    if (removed.size() == 1)
                        QVERIFY2(isKeyLine(removed[0]), qPrintable(where));
                } else {
                    // A null key erases a section, so lines may only disappear. If other lines
                    // stand before the removed block, the block has to begin with a header.
                    QVERIFY2(added.isEmpty(), qPrintable(where));
                    if (!removed.isEmpty() && pre > 0)
                        QVERIFY2(trimmedLine(removed[0]).startsWith('['), qPrintable(where));
                }
            }
            // The next operation starts from the reference's bytes, not from those on disk, which
            // lets the check above see whether the two still agree.
            oracleBefore = expected;
            continue;
        }

        // Reads: the buffer is followed by guard bytes that must stay 0xFF.
        const unsigned size = unsigned(op.value(QLatin1String("buffer_size")).toInt());
        // The extra 16 bytes lie behind the size told to the call. They are compared at the end of
        // the loop, so a terminating zero written one place too far is found.
        QByteArray buf(qsizetype(size) + 16, '\xff');
        unsigned ret = 0;
        if (kind == QLatin1String("get_string")) {
            const Arg def(op.value(QLatin1String("default")));
            ret = PrivateProfile::getString(section.get(), key.get(), def.get(), buf.data(), size,
                                            path);
        } else if (kind == QLatin1String("get_section")) {
            ret = PrivateProfile::getSection(section.get(), buf.data(), size, path);
        } else if (kind == QLatin1String("get_section_names")) {
            ret = PrivateProfile::getSectionNames(buf.data(), size, path);
        } else {
            QFAIL(qPrintable(QLatin1String("unknown operation ") + kind));
        }
        const QByteArray expected = bytesOf(expect.value(QLatin1String("buffer")));
        QVERIFY2(ret == unsigned(expect.value(QLatin1String("return")).toInt()),
                 qPrintable(where + QStringLiteral(": returned %1").arg(ret)));
        // Only as many bytes as the record holds are compared; the rest of the buffer may contain
        // anything.
        QVERIFY2(buf.left(expected.size()) == expected,
                 qPrintable(where + QLatin1String(": ") + display(buf.left(expected.size())) +
                            QLatin1String(" != ") + display(expected)));
        QVERIFY2(buf.mid(size) == QByteArray(16, '\xff'),
                 qPrintable(where + QLatin1String(": wrote past the buffer")));
        // Reading must not create a missing file, so its existence is compared after reads as
        // well.
        QCOMPARE(QFileInfo::exists(path), expect.value(QLatin1String("file_exists")).toBool());
    }
}

// A line end in a name or value, or a '=' or a header form in a key, would be read back as
// something else. Each such write has to return false and leave the file's bytes alone.
void TestIniFile::unsafeWritesRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vm.vm2"));
    const QByteArray initial = "[S]\r\nk=v\r\n";
    QVERIFY(writeAll(path, initial));

    // Byte level: the reference writes these and gets other keys on reading.
    QVERIFY(!PrivateProfile::writeString("S", "multi", "line1\r\nline2=x", path));
    QVERIFY(!PrivateProfile::writeString("S", "a=b", "c", path));
    QVERIFY(!PrivateProfile::writeString("S", "[T]", "c", path));
    QVERIFY(!PrivateProfile::writeString("S\r\n[X]", "k", "c", path));
    QCOMPARE(readAll(path), initial);

    // The first three rows put LF, CR and a zero byte into the value; the others spoil the key or
    // the section name. " [T] " shows that blanks around a header form do not hide it.
    const struct
    {
        QString section, key, value;
    } rows[] = {
        {"S", "k", "one\ntwo"}, {"S", "k", "one\rtwo"}, {"S", "k", QString(QChar(0)) + "x"},
        {"S", "a=b", "c"},      {"S", " [T] ", "c"},    {"S\n", "k", "c"},
        {"S", "k\r\nj", "c"},
    };
    for (const auto &r : rows) {
        QVERIFY2(!IniFile::writeString(path, r.section, r.key, r.value), qPrintable(r.value));
        QCOMPARE(readAll(path), initial);
    }
    // Neither a section name with ']' nor '=' in a value is a problem.
    QVERIFY(IniFile::writeString(path, "A]x", "k", "a=b"));
    // Section and key are found in another letter case, and the line is split at its first '=', so
    // "k=a=b" gives the value "a=b".
    QCOMPARE(IniFile::readString(path, "a]X", "K"), QStringLiteral("a=b"));
}

void TestIniFile::headerWithoutNameKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.ini"));
    // The name runs up to the last bracket, so "[Two]]" is the section "Two]". The header "[]"
    // still ends that section, although it has no name.
    const QByteArray initial = "[Two]]\r\nd=4\r\n[]\r\ne=5\r\n";
    QVERIFY(writeAll(path, initial));
    QVERIFY(PrivateProfile::writeString("Two]", "x", "1", path));
    QCOMPARE(readAll(path), QByteArray("[Two]]\r\nd=4\r\nx=1\r\n[]\r\ne=5\r\n"));
    // "e" stays where it was: out of reach of "Two]", as before the write.
    QCOMPARE(IniFile::readString(path, "Two]", "e", "none"), QStringLiteral("none"));
    QCOMPARE(IniFile::readString(path, "Two]", "x"), QStringLiteral("1"));
}

void TestIniFile::readText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // RAM stands only under [hardware]. The rows below ask for it there and under General, so a
    // search that ran on past the end of a section would return 512 instead of the default.
    const QByteArray plain =
        "//c\r\n[General]\r\nWindow Title = \"My VM\" \r\n[hardware]\r\nRAM=512\r\n";
    QTest::newRow("letter case and blanks") << plain << " GENERAL "
                                            << "window title"
                                            << "My VM";
    QTest::newRow("other section") << plain << "Hardware"
                                   << "ram"
                                   << "512";
    QTest::newRow("missing key") << plain << "General"
                                 << "RAM"
                                 << "def";
    QTest::newRow("missing section") << plain << "Drives"
                                     << "HDA"
                                     << "def";
    QTest::newRow("comment is no key") << plain << ""
                                       << "//c"
                                       << "def";
    QTest::newRow("utf-8") << QByteArray("[S]\r\nk=caf\xc3\xa9\r\n") << "S"
                           << "k" << QString::fromUtf8("café");
    QTest::newRow("utf-8 with mark") << QByteArray("\xef\xbb\xbf[S]\r\nk=\xe6\x97\xa5\r\n") << "S"
                                     << "k" << QString::fromUtf8("日");
    // A file from a Windows installation: not UTF-8, so Windows-1252.
    QTest::newRow("windows-1252") << QByteArray("[S]\r\nk=caf\xe9 \x80\x93\r\n") << "S"
                                  << "k" << QString::fromUtf8("café €“");
    // The length is given because the text contains zero bytes, at which the constructor would
    // otherwise stop: 2 bytes of mark and 10 characters of 2 bytes make 22.
    QTest::newRow("utf-16") << QByteArray("\xff\xfe[\0S\0]\0\r\0\n\0k\0=\0\xe9\0\r\0\n\0", 22)
                            << "s"
                            << "K" << QString::fromUtf8("é");
    QTest::newRow("non-ascii names") << QByteArray("[\xc3\x84rger]\r\n\xc3\xa4=1\r\n") << "ärger"
                                     << "Ä"
                                     << "1";
    // The bytes C4 and E4 are not valid UTF-8 here, so the names are taken as Windows-1252. Letter
    // case must be ignored for letters outside ASCII as well, on top of that decoding.
    QTest::newRow("non-ascii names 1252") << QByteArray("[\xc4rger]\r\n\xe4=1\r\n") << "ÄRGER"
                                          << "ä"
                                          << "1";
    // A value of 3000 characters comes back as its first 2047, without an error.
    QTest::newRow("cut at 2047") << "[S]\r\nk=" + QByteArray(3000, 'x') + "\r\n"
                                 << "S"
                                 << "k" << QString(2047, QLatin1Char('x'));
    QTest::newRow("quoted long value cut")
        << "[S]\r\nk=\"" + QByteArray(3000, 'y') + "\"\r\n"
        << "S"
        << "k" << QString(2047, QLatin1Char('y')); // the opening quote goes, the cut one stays
}

void TestIniFile::readText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    QVERIFY(writeAll(path, file));
    // Rows for missing names expect "def", the default passed here, so one comparison covers both
    // found and absent keys.
    QCOMPARE(IniFile::readString(path, section, key, QStringLiteral("def")), expected);
    QCOMPARE(IniFile::readString(dir.filePath(QStringLiteral("missing.ini")), section, key,
                                 QStringLiteral("def")),
             QStringLiteral("def"));
    // A read that keeps no parse gives the same answer.
    QCOMPARE(IniFile::readStringOnce(path, section, key, QStringLiteral("def")), expected);
    QCOMPARE(IniFile::readStringOnce(dir.filePath(QStringLiteral("missing.ini")), section, key,
                                     QStringLiteral("def")),
             QStringLiteral("def"));
}

void TestIniFile::writeEncoding_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    // A lone E9 is not valid UTF-8 and marks the file as Windows-1252; the same letter as C3 A9 in
    // the next constant marks it as UTF-8. The rows differ in which of these the new value has to
    // follow.
    const QByteArray ansi = "[S]\r\nk=caf\xe9\r\n";
    const QByteArray utf8 = "[S]\r\nk=caf\xc3\xa9\r\n";
    QTest::newRow("1252 file keeps 1252")
        << ansi << "Ärger" << QByteArray("[S]\r\nk=caf\xe9\r\nn=\xc4rger\r\n");
    // Windows-1252 has no form for this character, so the new value is written as UTF-8 while the
    // old line keeps its byte E9. The file then holds both encodings.
    QTest::newRow("1252 file, no 1252 form")
        << ansi << "日" << QByteArray("[S]\r\nk=caf\xe9\r\nn=\xe6\x97\xa5\r\n");
    // "Ã©" in 1252 would read back as "é": written as UTF-8 instead.
    QTest::newRow("1252 file, ambiguous")
        << ansi << "Ã©" << QByteArray("[S]\r\nk=caf\xe9\r\nn=\xc3\x83\xc2\xa9\r\n");
    QTest::newRow("utf-8 file") << utf8 << "Ärger"
                                << QByteArray("[S]\r\nk=caf\xc3\xa9\r\nn=\xc3\x84rger\r\n");
    // Plain ASCII gives no hint of an encoding, and UTF-8 is chosen for the first letter outside
    // it.
    QTest::newRow("ascii file") << QByteArray("[S]\r\n") << "é"
                                << QByteArray("[S]\r\nn=\xc3\xa9\r\n");
    QTest::newRow("utf-8 mark kept") << QByteArray("\xef\xbb\xbf[S]\r\n") << "é"
                                     << QByteArray("\xef\xbb\xbf[S]\r\nn=\xc3\xa9\r\n");
    // The file grows from 10 to 18 bytes: "n", "=", the letter and LF take two bytes each. The
    // line end follows the file's own LF and is not turned into CR LF.
    QTest::newRow("utf-16 stays utf-16") << QByteArray("\xff\xfe[\0S\0]\0\n\0", 10) << "é"
                                         << QByteArray("\xff\xfe[\0S\0]\0\n\0n\0=\0\xe9\0\n\0", 18);
}

void TestIniFile::writeEncoding()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    QVERIFY(writeAll(path, file));
    QVERIFY(IniFile::writeString(path, QStringLiteral("S"), QStringLiteral("n"), value));
    COMPARE_BYTES(readAll(path), expected);
    // The value must also read back as it was given, which covers files whose lines now have
    // different encodings.
    QCOMPARE(IniFile::readString(path, QStringLiteral("S"), QStringLiteral("n")), value);
}

void TestIniFile::writeKeepsOtherBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    // Gathers what a rewrite could lose: text behind a header, blanks around a key, comments,
    // empty lines, and a last line without a line end.
    const QByteArray messy = "; head\r\n\r\n[A] trailing text\r\n  k  =  old  \r\n;note\r\n\r\n"
                             "\r\n[B]\r\nb = 1";
    // The changed line is written without its blanks and keeps the file's spelling of the name:
    // asked for "K", the line becomes "k=new". The lines around it stay as they are.
    QTest::newRow("change in place")
        << messy << "a"
        << "K"
        << "new"
        << QByteArray("; head\r\n\r\n[A] trailing text\r\nk=new\r\n;note\r\n\r\n\r\n[B]\r\nb = 1");
    // The value read is already "old", so the line keeps even its blanks; a rewrite would have
    // made it "k=old".
    QTest::newRow("same value: untouched") << messy << "A"
                                           << "k"
                                           << "old" << messy;
    // The new key goes behind ";note", the last line of [A] with text, and so before the two empty
    // lines that separate it from [B].
    QTest::newRow("new key after last line, before blanks")
        << messy << "A"
        << "n"
        << "1"
        << QByteArray("; head\r\n\r\n[A] trailing text\r\n  k  =  old  \r\n;note\r\nn=1\r\n\r\n"
                      "\r\n[B]\r\nb = 1");
    // The unfinished line "b = 1" gets a line end first, or the new key would become part of its
    // value.
    QTest::newRow("new key, last line without line end") << messy << "B"
                                                         << "n"
                                                         << "1" << messy + "\r\nn=1\r\n";
    QTest::newRow("new section") << messy << "C"
                                 << "n"
                                 << "" << messy + "\r\n[C]\r\nn=\r\n";
    QTest::newRow("LF file") << QByteArray("[A]\nk=v\n\n[B]\n") << "A"
                             << "n"
                             << "1" << QByteArray("[A]\nk=v\nn=1\n\n[B]\n");
    // New lines take the line end the file already uses, here a lone CR, for the added header as
    // well as for the key.
    QTest::newRow("CR file, new section") << QByteArray("[A]\rk=v\r") << "B"
                                          << "n"
                                          << "1" << QByteArray("[A]\rk=v\r[B]\rn=1\r");
    QTest::newRow("new file") << QByteArray() << "General"
                              << "Status"
                              << "Running" << QByteArray("[General]\r\nStatus=Running\r\n");
    // Writing an empty value keeps the key with nothing after '='; removing the line is the task
    // of deleteKey.
    QTest::newRow("empty value kept") << QByteArray("[S]\r\nSnapshot=1\r\n") << "S"
                                      << "Snapshot"
                                      << "" << QByteArray("[S]\r\nSnapshot=\r\n");
}

void TestIniFile::writeKeepsOtherBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // A null array means that no file exists before the write, so the write has to create it. An
    // empty but non-null array would make an empty file instead.
    if (!file.isNull())
        QVERIFY(writeAll(path, file));
    QVERIFY(IniFile::writeString(path, section, key, value));
    COMPARE_BYTES(readAll(path), expected);
    QCOMPARE(IniFile::readString(path, section, key, QStringLiteral("def")), value);
}

void TestIniFile::deleteAndErase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // The key stands twice in [A], as "k" and "K", and once more in each of two other sections,
    // one of them a second section of the same name. This separates the reach of deleteKey from
    // that of eraseSection.
    QVERIFY(writeAll(path, "//c\r\n[A]\r\nk=1\r\nK=2\r\nj=3\r\n\r\n[B]\r\nk=4\r\n[a]\r\nk=5\r\n"));
    // Every line of the key in the first section goes, nothing else.
    QVERIFY(IniFile::deleteKey(path, QStringLiteral("a"), QStringLiteral("k")));
    QCOMPARE(readAll(path), QByteArray("//c\r\n[A]\r\nj=3\r\n\r\n[B]\r\nk=4\r\n[a]\r\nk=5\r\n"));
    // Deleting a key that is not there counts as success, since the file already is as wanted.
    QVERIFY(IniFile::deleteKey(path, QStringLiteral("A"), QStringLiteral("missing")));
    // Every section of the name goes.
    QVERIFY(IniFile::eraseSection(path, QStringLiteral("A")));
    // Both [A] and [a] are gone, along with the empty line that ended the first one.
    QCOMPARE(readAll(path), QByteArray("//c\r\n[B]\r\nk=4\r\n"));
    QVERIFY(IniFile::eraseSection(path, QStringLiteral("missing")));
    QCOMPARE(readAll(path), QByteArray("//c\r\n[B]\r\nk=4\r\n"));

    const QString none = dir.filePath(QStringLiteral("none.ini"));
    // With no file there is nothing to delete: both calls succeed and must not create an empty
    // file.
    QVERIFY(IniFile::deleteKey(none, QStringLiteral("A"), QStringLiteral("k")));
    QVERIFY(IniFile::eraseSection(none, QStringLiteral("A")));
    QVERIFY(!QFileInfo::exists(none));
}

void TestIniFile::listings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.vm2"));
    // The added section mixes a comment that looks like an entry, a name without '=', a quoted
    // value and a key given twice.
    QVERIFY(writeAll(path, oracleTemplate() + "[Extra]\r\n;c=1\r\nbare\r\nq= \"x y\" \r\nq=2\r\n"));
    QCOMPARE(IniFile::sectionNames(path),
             QStringList({"General", "Hardware", "Drives", "Audio", "Network", "Advanced",
                          "USB Devices", "Ports", "Serial Port 1", "Parallel Port 1", "Extra"}));
    const auto hardware = IniFile::readSection(path, QStringLiteral("hardware"));
    QCOMPARE(hardware.size(), 24);
    // Entries are listed in file order and repeated keys are not merged: "Enable USB" appears at
    // both index 1 and index 11.
    QCOMPARE(hardware.at(1), qMakePair(QStringLiteral("Enable USB"), QStringLiteral("No")));
    QCOMPARE(hardware.at(11), qMakePair(QStringLiteral("Enable USB"), QStringLiteral("No")));
    QCOMPARE(hardware.at(23), qMakePair(QStringLiteral("Network"), QStringLiteral("Yes")));
    QVERIFY(IniFile::readSection(path, QStringLiteral("Network")).isEmpty());
    // Comments and bare names are no entries; values read as a read gives them.
    QCOMPARE(IniFile::readSection(path, QStringLiteral("Extra")),
             (QList<QPair<QString, QString>>{{"q", "x y"}, {"q", "2"}}));
    QVERIFY(IniFile::sectionNames(dir.filePath(QStringLiteral("none"))).isEmpty());
}

void TestIniFile::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    // A folder that cannot exist: its parent is a regular file.
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QVERIFY(writeAll(blocker, "x"));
    // The parent of the target is a regular file, so the path can neither be opened nor be
    // created.
    QVERIFY(!IniFile::writeString(blocker + QStringLiteral("/a.ini"), "S", "k", "v"));
    QString error;
    AppContext ctx;
    QVERIFY(!WriteVMKey(blocker + QStringLiteral("/a.vm2"), "S", "k", "v", &error));
    QCOMPARE(error, QStringLiteral("Unable to write to %1/a.vm2").arg(blocker));
    // A folder where the file should be.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    QVERIFY(!IniFile::writeString(dir.filePath(QStringLiteral("folder.ini")), "S", "k", "v"));
    // The failed write must not have replaced the folder by a file.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder.ini"))).isDir());

    // The disk "fills up" while the new file is written: the old file stays
    // whole and no temporary file is left behind.
    const QString path = dir.filePath(QStringLiteral("vm.vm2"));
    // The write fails only if the new text is longer than the 512 bytes allowed by FileSizeLimit,
    // hence the full template and not a file of a few lines.
    const QByteArray old = oracleTemplate();
    QVERIFY(writeAll(path, old));
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    // Declared outside the block so that the result outlives the limit; the checks that follow run
    // with the normal file size restored.
    bool ok;
    {
        FileSizeLimit limit;
        QVERIFY(limit.ok());
        ok = IniFile::writeString(path, "General", "Status", "Running");
    }
    QVERIFY(!ok);
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);

    // A UTF-16 file that would not come back byte for byte is not rewritten.
    const QByteArray odd("\xff\xfe[\0S\0]\0\n\0k\0=\0v\0\n\0\x00\xd8\n\0", 22);
    QVERIFY(writeAll(path, odd));
    QCOMPARE(IniFile::readString(path, "S", "k"), QStringLiteral("v"));
    QVERIFY(!IniFile::writeString(path, "S", "k", "w"));
    QCOMPARE(readAll(path), odd);
}

void TestIniFile::severalKeysInOneWrite_data()
{
    QTest::addColumn<QByteArray>("initial"); // empty: no file
    QTest::newRow("template") << oracleTemplate();
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("LF, blank lines, no final line end") << QByteArray("[B]\n\nk=1\n\n[C]\nx=y");
    QTest::newRow("UTF-16") << QByteArray("\xff\xfe[\0B\0]\0\r\0\n\0k\0=\0\xe9\0", 16);
}

// Makes the same changes to two copies of a file, one write at a time and all in one batch, and
// requires equal bytes. The single writes thereby serve as the standard for the batch.
void TestIniFile::severalKeysInOneWrite()
{
    QFETCH(QByteArray, initial);
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one.vm2"));
    const QString batch = dir.filePath(QStringLiteral("batch.vm2"));
    if (!initial.isEmpty()) {
        QVERIFY(writeAll(one, initial));
        QVERIFY(writeAll(batch, initial));
    }
    // Changed, unchanged, added to a section, a new section and a key added
    // to it, and the same key set twice: later writes see earlier ones.
    const QList<IniWrite> entries = {{"B", "k", "2"},        {"General", "Status", "Stopped"},
                                     {"b", "new", "\u00e9"}, {"Fresh", "a", "1"},
                                     {"fresh", "b", "2"},    {"B", "K", "3"}};
    for (const IniWrite &e : entries)
        QVERIFY(IniFile::writeString(one, e.section, e.key, e.value));
    QVERIFY(IniFile::writeStrings(batch, entries));
    QCOMPARE(readAll(batch), readAll(one));

    // One entry that cannot be written: none is, and a missing file stays missing.
    QList<IniWrite> bad = entries;
    // The bad entry comes after two good ones, so a batch that wrote entries as it went would
    // leave traces in the file.
    bad.insert(2, {"B", "k", "two\nlines"});
    const QString untouched = dir.filePath(QStringLiteral("untouched.vm2"));
    if (!initial.isEmpty())
        QVERIFY(writeAll(untouched, initial));
    QVERIFY(!IniFile::writeStrings(untouched, bad));
    // For the row without a file, the refused batch must not leave one behind, not even an empty
    // one.
    QCOMPARE(QFile::exists(untouched), !initial.isEmpty());
    if (!initial.isEmpty())
        QCOMPARE(readAll(untouched), initial);
}

void TestIniFile::attributesKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vm.vm2"));
    QVERIFY(writeAll(path, "[S]\r\nk=v\r\n"));
    // An unusual mode is chosen, readable by others but not by the group, so a replacement file
    // with ordinary default rights would be noticed.
    QCOMPARE(chmod(QFile::encodeName(path).constData(), 0604), 0);
    QVERIFY(IniFile::writeString(path, "S", "k", "w"));
    struct stat st;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
    // st_mode also holds the file type; the mask leaves only the permission bits for the
    // comparison.
    QCOMPARE(st.st_mode & 07777, mode_t(0604));
    QCOMPARE(readAll(path), QByteArray("[S]\r\nk=w\r\n"));

    // A link stays a link; the file it names is replaced.
    const QString link = dir.filePath(QStringLiteral("link.vm2"));
    QVERIFY(QFile::link(path, link));
    // Writes through the link and reads the file it names, so a write that put a regular file in
    // place of the link would fail both checks below.
    QVERIFY(IniFile::writeString(link, "S", "k", "x"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(path), QByteArray("[S]\r\nk=x\r\n"));
}

void TestIniFile::badInput_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expectedRead");
    QTest::addColumn<QByteArray>("expectedAfter"); // null: the old bytes + an appended section

    QByteArray garbage(64 * 1024, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator rng(1234);
    for (char &c : garbage)
        c = char(rng.bounded(256));
    // Old and new text have the same length, so the garbage keeps its 64 * 1024 bytes.
    garbage.replace("[General", "[Xeneral"); // sure to be absent
    QTest::newRow("binary garbage") << garbage << "General"
                                    << "Status"
                                    << "" << QByteArray();

    // The long line stands before the key that is written. Reading it gives only 2047 characters,
    // but the write must carry over all 100000.
    const QByteArray longLine =
        "[General]\r\nLong=" + QByteArray(100000, 'z') + "\r\nStatus=Stopped\r\n";
    QTest::newRow("100000-character line")
        << longLine << "General"
        << "Long" << QString(2047, QLatin1Char('z'))
        << "[General]\r\nLong=" + QByteArray(100000, 'z') + "\r\nStatus=Running\r\n";
    // "Status=Stopped" stands before any header and so does not belong to General: the read finds
    // nothing, and the write adds a new section instead of changing that line.
    QTest::newRow("no sections") << QByteArray("Status=Stopped\r\nsome text\r\n") << "General"
                                 << "Status"
                                 << "" << QByteArray();
    // The first section and the first key in it win, for reading and writing alike: only
    // "Status=Stopped" changes, while "status=Other" and the second section stay.
    const QByteArray dups =
        "[General]\r\nStatus=Stopped\r\nstatus=Other\r\n[GENERAL]\r\nStatus=X\r\n";
    QTest::newRow("duplicate sections and keys")
        << dups << "general"
        << "STATUS"
        << "Stopped"
        << QByteArray("[General]\r\nStatus=Running\r\nstatus=Other\r\n[GENERAL]\r\nStatus=X\r\n");
}

void TestIniFile::badInput()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expectedRead);
    QFETCH(QByteArray, expectedAfter);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.vm2"));
    QVERIFY(writeAll(path, file));
    QCOMPARE(IniFile::readString(path, section, key), expectedRead);
    // The results of these two calls are not looked at; on such input they only have to come back
    // without a crash or an endless loop.
    IniFile::sectionNames(path);
    IniFile::readSection(path, section);

    QVERIFY(IniFile::writeString(path, "General", "Status", "Running"));
    const QByteArray after = readAll(path);
    // A null expectation stands for rows where the old bytes have to remain as a prefix and a new
    // section follows.
    if (expectedAfter.isNull()) {
        QVERIFY(after.startsWith(file));
        const QByteArray tail = after.mid(file.size());
        QVERIFY2(tail.contains("[General]") && tail.contains("Status=Running"),
                 qPrintable(display(tail)));
        // Nothing but the header, the key line and line ends may have been added: the two texts
        // have 9 + 14 = 23 characters, so with one CR LF after each the tail is 27 bytes long.
        QCOMPARE(tail.size(), qsizetype(QByteArray("[General]Status=Running").size() +
                                        tail.count('\r') + tail.count('\n')));
    } else {
        QVERIFY(after == expectedAfter);
    }
    QCOMPARE(IniFile::readString(path, "General", "Status"), QStringLiteral("Running"));
}

void TestIniFile::vmTemplate()
{
    const QByteArray reference = oracleTemplate();
    // Guards the fixture itself: an empty or shortened template would otherwise be blamed on the
    // code that writes it.
    QCOMPARE(reference.count("\r\n"), 85);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Test VM.vm2"));
    QVERIFY(writeAll(path, "old content that must go"));
    QVERIFY(WriteVMTemplate(path, true));
    COMPARE_BYTES(readAll(path), reference);
    QVERIFY(WriteVMTemplate(path, false));
    // The flag may change one line only, so the expected text is made from the reference by
    // replacing that line.
    QByteArray disabled = reference;
    disabled.replace("Vantrel Client=Yes\r\n", "Vantrel Client=Disabled\r\n");
    COMPARE_BYTES(readAll(path), disabled);
    // Missing folders are not created on the way; the call fails.
    QVERIFY(!WriteVMTemplate(dir.filePath(QStringLiteral("no/such/folder/x.vm2")), true));
    // A write that stops short fails and leaves the old file.
    {
        FileSizeLimit limit;
        QVERIFY(limit.ok());
        QVERIFY(!WriteVMTemplate(path, true));
    }
    // The file still holds the text written with false. The failed call asked for true, so even a
    // fully written template would show up here.
    COMPARE_BYTES(readAll(path), disabled);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
