/*
 * Checks DbfTable both through its own calls and by looking at the bytes on disk. A table is a
 * 32-byte header, 32 bytes for each field and a 0x0D end mark, then the records, each one flag
 * byte followed by its fields at fixed width. The offsets in the tests follow from that: the
 * three-field store table has its records at 129 in steps of 601, the two-field process table at
 * 97 in steps of 355. Fixtures are opened in place for reading only; tests that write or damage a
 * table work on files in a temporary directory. The last tests exchange tables with Python's dbf
 * module.
 */
#include "platform/DbfTable.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// The fixture directory comes from the build as a string macro. The closing slash lets file names
// be appended directly.
const QString kFixtures = QStringLiteral(VT_TEST_FIXTURES "/dbf/");

using Rows = QList<QStringList>;

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Replaces the whole content. A short write counts as failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Drops the record numbers, so that texts and numbers can be compared apart and a failure shows
// which of them is wrong.
Rows valuesOf(const QList<DbfRow> &rows)
{
    Rows out;
    for (const DbfRow &r : rows)
        out << r.values;
    return out;
}

QList<int> recnosOf(const QList<DbfRow> &rows)
{
    QList<int> out;
    for (const DbfRow &r : rows)
        out << r.recno;
    return out;
}

// Puts names and widths into one text such as "DSNAME:250,DSID:100,PATH:250", which a failed
// comparison prints in readable form.
QString fieldsText(const QList<DbfField> &fields)
{
    QStringList parts;
    for (const DbfField &f : fields)
        parts << QStringLiteral("%1:%2").arg(f.name).arg(f.width);
    return parts.join(QLatin1Char(','));
}

// The record count is stored low byte first: 04 00 00 00 is 4, 00 01 00 00 is 256. The cast to
// quint8 is needed because a signed char of 0xff would widen to -1 and fill the upper bits.
quint32 headerCount(const QByteArray &b)
{
    return quint32(quint8(b[4])) | quint32(quint8(b[5])) << 8 | quint32(quint8(b[6])) << 16 |
           quint32(quint8(b[7])) << 24;
}

QString python()
{
    // Debian's module lives with the system interpreter.
    if (QFile::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    // Empty when there is no python3 on the path. runPython() turns that into a skip.
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

} // namespace

class TestDbfTable : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Makes file names unique across the test functions, which share one temporary directory.
    int m_copies = 0;

    // A writable copy of a fixture.
    QString copyOf(const QString &fixture)
    {
        // QFile::copy() does not overwrite, so each copy needs a new name: c1-vmstore-three.dat,
        // then c2- and so on.
        const QString to = m_dir.filePath(QStringLiteral("c%1-%2").arg(++m_copies).arg(fixture));
        if (!QFile::copy(kFixtures + fixture, to))
            return {};
        // The copy takes over the fixture's permissions, which may be read-only.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        return to;
    }

    // Runs a python3-dbf script; empty with a skip reason when the module is missing.
    QByteArray runPython(const QString &script, const QStringList &args, QString *skip)
    {
        // A missing interpreter or module sets skip. A script that fails leaves skip empty and
        // returns no output, so the caller can tell a test that cannot run from one that went
        // wrong.
        const QString exe = python();
        if (exe.isEmpty()) {
            *skip = QStringLiteral("python3 not found");
            return {};
        }
        // Importing the module in a process of its own separates a missing module from an error in
        // the script.
        QProcess probe;
        probe.start(exe, {QStringLiteral("-c"), QStringLiteral("import dbf")});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
            *skip = QStringLiteral("the python3 dbf module is missing");
            return {};
        }
        QProcess p;
        p.start(exe, QStringList{QStringLiteral("-c"), script} + args);
        p.waitForFinished(60000);
        // The script's own error text goes to the test log, since the return value cannot carry
        // it.
        if (p.exitCode() != 0)
            qWarning().noquote() << p.readAllStandardError();
        return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void readsValidTables_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<Rows>("rows");
        // Record numbers count from 1 by position in the file, deleted records included.
        QTest::addColumn<QList<int>>("recnos");

        const QString vmstore = QStringLiteral("DSNAME:250,DSID:100,PATH:250");
        const QString process = QStringLiteral("PROCESSID:100,VM:254");
        const QString opsys = QStringLiteral("NAME:100,DISK:20,RAM:20,INDEX:20,HARDWARE:200");
        const QStringList defaultStore{QStringLiteral("Default VM Store"), QStringLiteral("0"),
                                       QStringLiteral("{VT}\\VMs")};
        const QStringList lab{QStringLiteral("Lab"), QStringLiteral("k3Tz9qW1mB7xYc2N5pLa"),
                              QStringLiteral("/srv/vms/lab")};
        const Rows processRows{{QStringLiteral("1234"), QStringLiteral("/tmp/a/Test VM.vm2")},
                               {QStringLiteral("99999"), QStringLiteral("/tmp/b/x.vm2")}};

        QTest::newRow("vmstore-default")
            << "vmstore-default.dat" << vmstore << Rows{defaultStore} << QList<int>{1};
        QTest::newRow("vmstore-three, 1252 text")
            << "vmstore-three.dat" << vmstore
            << Rows{defaultStore,
                    lab,
                    {QStringLiteral("\u00DCn\u00EFcode store"),
                     QStringLiteral("Vd8fR4hJ0sE6gK2uZ9tQ"), QStringLiteral("/home/u/VM Store")}}
            << QList<int>{1, 2, 3};
        // The deleted record keeps its place, so the rows after it are still 3 and 4.
        QTest::newRow("vmstore-deleted skips record 2")
            << "vmstore-deleted.dat" << vmstore
            << Rows{defaultStore,
                    lab,
                    {QStringLiteral("Archive"), QStringLiteral("Pq7Rs8Tu9Vw0Xy1Za2Bc"),
                     QStringLiteral("/mnt/archive/VMs")}}
            << QList<int>{1, 3, 4};
        // No rows and no error: an empty table is valid.
        QTest::newRow("process-empty") << "process-empty.dat" << process << Rows{} << QList<int>{};
        QTest::newRow("process-two")
            << "process-two.dat" << process << processRows << QList<int>{1, 2};
        // The same rows as above are expected although the closing 0x1A byte is absent.
        QTest::newRow("no-eof-marker")
            << "no-eof-marker.dat" << process << processRows << QList<int>{1, 2};
        const char *presets[][3] = {
            {"MS-DOS 6.22", "500", "16"},          {"FreeDOS", "500", "32"},
            {"Windows 98", "2000", "64"},          {"Windows 2000", "4000", "256"},
            {"Windows XP", "10000", "256"},        {"Windows Vista", "20000", "512"},
            {"Windows 7", "25000", "1024"},        {"Windows 10", "32000", "2048"},
            {"Debian GNU/Linux", "20000", "1024"}, {"Ubuntu", "25000", "2048"},
            {"Fedora", "20000", "2048"},           {"FreeBSD", "10000", "512"},
        };
        Rows presetRows;
        // The presets fill only the first three fields. Blank fields are expected as empty
        // strings, without the padding.
        for (const auto &p : presets)
            presetRows << QStringList{QLatin1String(p[0]), QLatin1String(p[1]), QLatin1String(p[2]),
                                      QString(), QString()};
        QTest::newRow("opsys-presets") << "opsys-presets.dat" << opsys << presetRows
                                       << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        // Equal names are allowed, so a name does not identify a row.
        QTest::newRow("opsys-dupnames") << "opsys-dupnames.dat" << opsys
                                        << Rows{{QStringLiteral("Linux"), QStringLiteral("8000"),
                                                 QStringLiteral("512"), QString(), QString()},
                                                {QStringLiteral("Linux"), QStringLiteral("20000"),
                                                 QStringLiteral("2048"), QString(), QString()}}
                                        << QList<int>{1, 2};
    }

    void readsValidTables()
    {
        QFETCH(QString, file);
        QFETCH(QString, fields);
        QFETCH(Rows, rows);
        QFETCH(QList<int>, recnos);

        QString error;
        const auto t = DbfTable::open(kFixtures + file, &error);
        QVERIFY2(t, qPrintable(error));
        QCOMPARE(fieldsText(t->fields()), fields);
        // Cleared so that the check below sees only what rows() reports.
        error.clear();
        const QList<DbfRow> got = t->rows(&error);
        // An empty list is returned for an empty table and for a failure alike. Only the error
        // text tells them apart.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(valuesOf(got), rows);
        QCOMPARE(recnosOf(got), recnos);
    }

    void rejectsDamagedTables_data()
    {
        QTest::addColumn<QString>("fixture");
        // Cutting is done before patching. The untouched fixtures in the first rows are damaged
        // already.
        QTest::addColumn<int>("truncateTo"); // -1: keep the size
        QTest::addColumn<int>("patchAt");    // -1: no patch
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<QString>("mentions"); // part of the error text

        const QByteArray none;
        QTest::newRow("truncated.dat") << "truncated.dat" << -1 << -1 << none << "truncated";
        QTest::newRow("badheader.dat")
            << "badheader.dat" << -1 << -1 << none << "version byte 0x1c";
        QTest::newRow("header-count-too-high.dat")
            << "header-count-too-high.dat" << -1 << -1 << none << "record count";
        QTest::newRow("empty file") << "process-two.dat" << 0 << -1 << none << "too short";
        // 20 bytes are less than the 32-byte header.
        QTest::newRow("header cut short") << "process-two.dat" << 20 << -1 << none << "too short";
        // The header and the first descriptor end at 64, so 70 stops six bytes into the second
        // descriptor.
        QTest::newRow("cut inside the descriptors")
            << "process-two.dat" << 70 << -1 << none << "truncated";
        // 96 is 32 + 2 * 32, the place of the end mark in a table with two fields.
        QTest::newRow("no 0x0D terminator")
            << "process-two.dat" << -1 << 96 << QByteArray(1, ' ') << "end mark";
        // Bytes 8 and 9 hold the header length, low byte first. 0x0040 is 64, which would end the
        // header after the first descriptor, where no end mark stands.
        QTest::newRow("header length too small")
            << "process-two.dat" << -1 << 8 << QByteArray("\x40\x00", 2) << "end mark";
        // Bytes 10 and 11 hold the record length. 0x0162 is 354, one less than the 1 + 100 + 254 =
        // 355 that the fields need.
        QTest::newRow("record length disagrees with fields")
            << "process-two.dat" << -1 << 10 << QByteArray("\x62\x01", 2) << "record length";
        // 43 is 32 + 11, the type byte of the first field.
        QTest::newRow("numeric field")
            << "process-two.dat" << -1 << 43 << QByteArray("N") << "only character fields";
        // 48 is 32 + 16, the width byte of the first field.
        QTest::newRow("zero width field")
            << "process-two.dat" << -1 << 48 << QByteArray(1, '\0') << "width 0";
        // Read as an unsigned number this is 4294967295 records, as a signed one -1. Neither may
        // get past the check of the count.
        QTest::newRow("huge record count")
            << "process-two.dat" << -1 << 4 << QByteArray("\xff\xff\xff\xff", 4) << "record count";
        // Byte 29 of the header names the code page. An unknown value is refused rather than read
        // with a guessed one.
        QTest::newRow("unknown language driver")
            << "process-two.dat" << -1 << 29 << QByteArray("\x64") << "language driver";
    }

    void rejectsDamagedTables()
    {
        QFETCH(QString, fixture);
        QFETCH(int, truncateTo);
        QFETCH(int, patchAt);
        QFETCH(QByteArray, patch);
        QFETCH(QString, mentions);

        QString path = kFixtures + fixture;
        if (truncateTo >= 0 || patchAt >= 0) {
            QByteArray bytes = readBytes(path);
            if (truncateTo >= 0)
                bytes.truncate(truncateTo);
            // The patch replaces as many bytes as it has, so the file size stays right and only
            // the patched value is wrong.
            if (patchAt >= 0)
                bytes.replace(patchAt, patch.size(), patch);
            // The row's tag in the name gives each damaged file its own path.
            path = m_dir.filePath(QStringLiteral("damaged-%1.dat").arg(QTest::currentDataTag()));
            QVERIFY(writeBytes(path, bytes));
        }
        QString error;
        QVERIFY(!DbfTable::open(path, &error));
        // The message must name the file as well as the cause.
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY2(error.contains(mentions, Qt::CaseInsensitive), qPrintable(error));
    }

    void missingFileIsAnError()
    {
        const QString path = m_dir.filePath(QStringLiteral("absent.dat"));
        QString error;
        QVERIFY(!DbfTable::open(path, &error));
        // The message starts with the path and a colon.
        QVERIFY2(error.startsWith(path + QLatin1Char(':')), qPrintable(error));
    }

    // The file can be damaged or replaced after open: every call checks again.
    void revalidatesOnEveryCall()
    {
        const QString path = copyOf(QStringLiteral("vmstore-three.dat"));
        QString error;
        // This one object is kept to the end while the file beneath it is swapped, so each check
        // shows what a call does with the file as it is then.
        const auto t = DbfTable::open(path, &error);
        QVERIFY2(t, qPrintable(error));
        const QByteArray good = readBytes(path);

        // Record 2 covers bytes 730 to 1330, so 1030 leaves 300 of its 601 bytes.
        QVERIFY(writeBytes(path, good.left(1030))); // record 2 cut in half
        error.clear();
        QVERIFY(t->rows(&error).isEmpty());
        QVERIFY2(error.contains(path) && error.contains(QLatin1String("truncated")),
                 qPrintable(error));
        error.clear();
        // The record looked for is the first, which is still whole. The lookup must fail all the
        // same, with record number 0 and an error.
        QCOMPARE(t->findFirst(QStringLiteral("DSNAME"), QStringLiteral("Default VM Store"), &error)
                     .recno,
                 0);
        QVERIFY(!error.isEmpty());
        error.clear();
        // append() returns the new record's number, so 0 means failure. The file must stay exactly
        // as it was found.
        QCOMPARE(t->append({QStringLiteral("x")}, &error), 0);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readBytes(path), good.left(1030));

        // A bad flag byte means the records are out of step: no rows at all.
        QByteArray flagged = good;
        // 129 + 2 * 601 = 1331 is the flag byte of record 3.
        flagged[129 + 601 * 2] = 'X';
        QVERIFY(writeBytes(path, flagged));
        error.clear();
        QVERIFY(t->rows(&error).isEmpty());
        QVERIFY2(error.contains(QLatin1String("record 3")), qPrintable(error));

        // Another table put in its place: its rows would not match our fields.
        QVERIFY(writeBytes(path, readBytes(kFixtures + QStringLiteral("process-two.dat"))));
        error.clear();
        // The new file is a valid table in itself. Only the comparison with the fields read at
        // open() can reject it.
        QVERIFY(t->rows(&error).isEmpty());
        QVERIFY2(error.contains(QLatin1String("fields")), qPrintable(error));

        QVERIFY(writeBytes(path, good));
        error.clear();
        // With the good bytes back the same object works again: an earlier failure leaves no
        // lasting mark on it.
        QCOMPARE(t->rows(&error).size(), 3);
        QVERIFY(error.isEmpty());
    }

    void findFirst()
    {
        QString error;
        const auto dup = DbfTable::open(kFixtures + QStringLiteral("opsys-dupnames.dat"), &error);
        QVERIFY2(dup, qPrintable(error));
        const DbfRow firstLinux = dup->findFirst(QStringLiteral("NAME"), QStringLiteral("Linux"));
        // Both rows hold this name, and the lower record number wins.
        QCOMPARE(firstLinux.recno, 1);
        QCOMPARE(firstLinux.value(dup->fieldIndex(QStringLiteral("DISK"))), QStringLiteral("8000"));
        // Field names are found in any letter case.
        QCOMPARE(firstLinux.value(dup->fieldIndex(QStringLiteral("ram"))), QStringLiteral("512"));
        QCOMPARE(dup->findFirst(QStringLiteral("NAME"), QStringLiteral("firstLinux")).recno, 0);
        // The whole value must match; the beginning of one is not enough.
        QCOMPARE(dup->findFirst(QStringLiteral("NAME"), QStringLiteral("Linu")).recno, 0);
        error.clear();
        // An unknown field gives 0 like a value that is not found, but with an error that names
        // the field.
        QCOMPARE(dup->findFirst(QStringLiteral("NOSUCH"), QStringLiteral("Linux"), &error).recno,
                 0);
        QVERIFY(error.contains(QLatin1String("NOSUCH")));

        const auto del = DbfTable::open(kFixtures + QStringLiteral("vmstore-deleted.dat"), &error);
        QVERIFY2(del, qPrintable(error));
        QCOMPARE(del->findFirst(QStringLiteral("DSNAME"), QStringLiteral("Old store")).recno, 0);
        // The third live row is record 4, because the number is the place in the file.
        QCOMPARE(
            del->findFirst(QStringLiteral("DSID"), QStringLiteral("Pq7Rs8Tu9Vw0Xy1Za2Bc")).recno,
            4);
        // This table has no INDEX field, so looking for an empty value there finds no row either.
        QCOMPARE(del->findFirst(QStringLiteral("INDEX"), QString()).recno, 0);
    }

    void appendEditRemove()
    {
        const QString path = copyOf(QStringLiteral("vmstore-three.dat"));
        QString error;
        const auto t = DbfTable::open(path, &error);
        QVERIFY2(t, qPrintable(error));

        // Two values for three fields: the missing one is stored as blanks.
        QCOMPARE(t->append({QStringLiteral("New"), QStringLiteral("id4")}, &error), 4);
        QByteArray b = readBytes(path);
        // Header, four records and the closing 0x1A byte: 129 + 2404 + 1 = 2534. The new record
        // must replace the old closing byte and write a new one behind itself.
        QCOMPARE(b.size(), 129 + 4 * 601 + 1);
        QCOMPARE(b.back(), '\x1a');
        QCOMPARE(headerCount(b), 4u);
        const QDate today = QDate::currentDate();
        // The header keeps the date of the last change, its year as a count from 1900: 2024 is
        // stored as 124.
        QCOMPARE(int(quint8(b[1])) + 1900, today.year());
        QCOMPARE(int(b[2]), today.month());
        QCOMPARE(int(b[3]), today.day());
        // A blank flag byte marks a live record. "New" with 247 blanks fills 250, "id4" with 97
        // fills 100, and PATH is 250 blanks: with the flag 601 bytes.
        QCOMPARE(b.mid(129 + 3 * 601, 601),
                 " New" + QByteArray(247, ' ') + "id4" + QByteArray(97 + 250, ' '));

        QVERIFY2(t->edit(2, {QStringLiteral("Lab 2"), QStringLiteral("k3"), QStringLiteral("/x")},
                         &error),
                 qPrintable(error));
        QVERIFY2(t->remove(1, &error), qPrintable(error));
        b = readBytes(path);
        // Removing only sets the flag byte to '*'. Size and record count stay, so the other
        // records keep their numbers.
        QCOMPARE(b.size(), 129 + 4 * 601 + 1);
        QCOMPARE(headerCount(b), 4u);
        QCOMPARE(b.at(129), '*');
        QVERIFY(t->remove(1, &error)); // already gone: nothing to do

        const QList<DbfRow> rows = t->rows(&error);
        QCOMPARE(recnosOf(rows), (QList<int>{2, 3, 4}));
        QCOMPARE(rows.at(0).values, (QStringList{QStringLiteral("Lab 2"), QStringLiteral("k3"),
                                                 QStringLiteral("/x")}));
        QCOMPARE(rows.at(1).value(0), QStringLiteral("\u00DCn\u00EFcode store"));
        QCOMPARE(rows.at(2).values,
                 (QStringList{QStringLiteral("New"), QStringLiteral("id4"), QString()}));
        QCOMPARE(t->findFirst(QStringLiteral("DSNAME"), QStringLiteral("Default VM Store")).recno,
                 0);

        // Appends after a deleted row still go at the end.
        QCOMPARE(t->append({QStringLiteral("Fifth")}, &error), 5);
        QCOMPARE(t->rows().last().recno, 5);
    }

    void refusesBadWrites_data()
    {
        QTest::addColumn<int>("op"); // 0 append, 1 edit, 2 remove
        QTest::addColumn<int>("recno");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("mentions");

        // One character more than the 250 that DSNAME holds.
        const QString longName(251, QLatin1Char('a'));
        QTest::newRow("too long") << 0 << 0 << QStringList{longName} << "DSNAME";
        // DSNAME fits here and DSID is one over its 100, so the message must name the field at
        // fault and not the first one.
        QTest::newRow("too long in edit")
            << 1 << 3 << QStringList{QStringLiteral("a"), QString(101, QLatin1Char('b'))} << "DSID";
        QTest::newRow("not in 1252")
            << 0 << 0 << QStringList{QStringLiteral("\u65E5\u672C")} << "DSNAME";
        // U+0100 has no place in Windows-1252. Only the third field is wrong, and the message must
        // say so.
        QTest::newRow("not in 1252, later field")
            << 1 << 3 << QStringList{QStringLiteral("a"), QString(), QStringLiteral("/\u0100")}
            << "PATH";
        QTest::newRow("more values than fields")
            << 0 << 0
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                           QStringLiteral("d")}
            << "4 values";
        // Record 2 of this fixture is the deleted one. Writing to it must not bring it back.
        QTest::newRow("edit a deleted record")
            << 1 << 2 << QStringList{QStringLiteral("a")} << "deleted";
        // Record numbers start at 1; 0 is kept for "none".
        QTest::newRow("edit record 0") << 1 << 0 << QStringList{QStringLiteral("a")} << "record 0";
        // The fixture has four records, the deleted one included.
        QTest::newRow("edit past the end")
            << 1 << 5 << QStringList{QStringLiteral("a")} << "record 5";
        QTest::newRow("remove past the end") << 2 << 5 << QStringList{} << "record 5";
    }

    void refusesBadWrites()
    {
        QFETCH(int, op);
        QFETCH(int, recno);
        QFETCH(QStringList, values);
        QFETCH(QString, mentions);

        const QString path = copyOf(QStringLiteral("vmstore-deleted.dat"));
        QString error;
        const auto t = DbfTable::open(path, &error);
        QVERIFY2(t, qPrintable(error));
        const QByteArray before = readBytes(path);
        bool ok = true;
        // append() reports failure as 0, the other two as false. All three are brought to one
        // flag.
        if (op == 0)
            ok = t->append(values, &error) != 0;
        else if (op == 1)
            ok = t->edit(recno, values, &error);
        else
            ok = t->remove(recno, &error);
        QVERIFY(!ok);
        QVERIFY2(error.contains(path) && error.contains(mentions), qPrintable(error));
        // Byte for byte the same: a refused write must not touch even the date or the count in the
        // header.
        QCOMPARE(readBytes(path), before);
    }

    void codePages()
    {
        // Windows-1252 table: the euro sign and accents are one byte each.
        const QString path = copyOf(QStringLiteral("vmstore-three.dat"));
        QString error;
        const auto t = DbfTable::open(path, &error);
        QVERIFY2(t, qPrintable(error));
        const QString text = QStringLiteral("\u20AC \u00FF\u0178\u00E9");
        QCOMPARE(t->append({text}, &error), 4);
        // Skips three records and the flag byte to reach the text of the new record. The expected
        // bytes are 0x80 for the euro sign, a blank, then one byte for each accented letter.
        QCOMPARE(readBytes(path).mid(129 + 3 * 601 + 1, 5), QByteArray("\x80 \xff\x9f\xe9"));
        QCOMPARE(t->rows().last().value(0), text);
        // The same text would take 500 bytes in UTF-8, so it fits only because the table's own
        // code page is used for the measure.
        QCOMPARE(t->append({QString(250, QChar(0x00E9))}, &error), 5); // 250 bytes fit

        // Created tables hold UTF-8 and the limit is in bytes, not characters.
        const QString utf = m_dir.filePath(QStringLiteral("utf8.dat"));
        QVERIFY2(
            DbfTable::create(utf, {{QStringLiteral("NAME"), 6}, {QStringLiteral("X"), 1}}, &error),
            qPrintable(error));
        const auto u = DbfTable::open(utf, &error);
        QVERIFY2(u, qPrintable(error));
        // Two characters of three bytes each fill the width of 6 exactly.
        QCOMPARE(u->append({QStringLiteral("\u65E5\u672C")}, &error), 1);           // 6 bytes
        // 2 + 3 + 4 bytes for three characters, over the 6 bytes of NAME.
        QCOMPARE(u->append({QStringLiteral("\u00DC\u20AC\U0001F600")}, &error), 0); // 9 bytes
        QVERIFY2(error.contains(QLatin1String("NAME")) && error.contains(QLatin1String("9 bytes")),
                 qPrintable(error));
        error.clear();
        QCOMPARE(u->append({QStringLiteral("ab\U0001F600")}, &error), 2); // 6 bytes
        // Half of a surrogate pair has no UTF-8 form. The first value is fine, but the record is
        // refused as a whole and the message names X.
        QCOMPARE(u->append({QStringLiteral("a"), QString(QChar(0xD800))}, &error), 0);
        QVERIFY2(error.contains(QLatin1String("field X")), qPrintable(error));
        // Two rows from four attempts: the refused ones left nothing behind.
        QCOMPARE(valuesOf(u->rows()), (Rows{{QStringLiteral("\u65E5\u672C"), QString()},
                                            {QStringLiteral("ab\U0001F600"), QString()}}));
        QCOMPARE(readBytes(utf).mid(97 + 1, 6), QStringLiteral("\u65E5\u672C").toUtf8());
        // Byte 29 stays 0 in a created table.
        QCOMPARE(quint8(readBytes(utf).at(29)), quint8(0));

        // A table marked UTF-8 but filled by a Windows tool still reads.
        QByteArray b = readBytes(utf);
        // 0xdc opens a two-byte sequence in UTF-8, but the "n" after it cannot continue one. Text
        // that is not valid UTF-8 is read as Windows-1252 instead.
        b.replace(97 + 1, 6, QByteArray("\xdcn\xef   ", 6));
        QVERIFY(writeBytes(utf, b));
        QCOMPARE(u->rows().first().value(0), QStringLiteral("\u00DCn\u00EF"));
    }

    void createWritesAnEmptyTable()
    {
        const QString path = m_dir.filePath(QStringLiteral("created.dat"));
        QString error;
        // The lower-case name is deliberate: it is stored and reported as NAME.
        const QList<DbfField> fields{{QStringLiteral("name"), 100}, {QStringLiteral("DISK"), 20}};
        QVERIFY2(DbfTable::create(path, fields, &error), qPrintable(error));
        const QByteArray b = readBytes(path);
        // Header, two descriptors, the end mark and the closing 0x1A byte: 98.
        QCOMPARE(b.size(), 32 + 2 * 32 + 1 + 1);
        QCOMPARE(b.at(0), '\x03');
        const QDate today = QDate::currentDate();
        QCOMPARE(QDate(1900 + quint8(b[1]), b[2], b[3]), today);
        QCOMPARE(headerCount(b), 0u);
        // Both lengths are stored low byte first: 97 for the header, and 1 + 100 + 20 = 121 for a
        // record with its flag byte.
        QCOMPARE(quint8(b[8]) | quint8(b[9]) << 8, 97);
        QCOMPARE(quint8(b[10]) | quint8(b[11]) << 8, 121);
        // The name takes 11 bytes, filled up with zeros, and the type C for text follows.
        QCOMPARE(b.mid(32, 12), QByteArray("NAME\0\0\0\0\0\0\0C", 12));
        QCOMPARE(quint8(b[32 + 16]), quint8(100));
        QCOMPARE(b.at(96), '\x0d');
        QCOMPARE(b.at(97), '\x1a');

        const auto t = DbfTable::open(path, &error);
        QVERIFY2(t, qPrintable(error));
        QCOMPARE(fieldsText(t->fields()), QStringLiteral("NAME:100,DISK:20"));
        QVERIFY(t->rows(&error).isEmpty());

        // Never over an existing file.
        error.clear();
        QVERIFY(!DbfTable::create(path, {{QStringLiteral("OTHER"), 5}}, &error));
        QVERIFY2(error.contains(path) && error.contains(QLatin1String("exists")),
                 qPrintable(error));
        // The refused call must leave the existing table unchanged.
        QCOMPARE(readBytes(path), b);
    }

    void createRefusesBadFields_data()
    {
        QTest::addColumn<QList<DbfField>>("fields");
        QTest::newRow("no fields") << QList<DbfField>{};
        QTest::newRow("empty name") << QList<DbfField>{{QString(), 5}};
        // One character too many: the 11 bytes for a name include a closing zero, so 10 can be
        // used.
        QTest::newRow("name of 11") << QList<DbfField>{{QStringLiteral("ABCDEFGHIJK"), 5}};
        // Lookups ignore letter case, so these two names could not be told apart.
        QTest::newRow("same name twice")
            << QList<DbfField>{{QStringLiteral("A"), 5}, {QStringLiteral("a"), 5}};
        QTest::newRow("blank in name") << QList<DbfField>{{QStringLiteral("A B"), 5}};
        QTest::newRow("non-ASCII name") << QList<DbfField>{{QStringLiteral("\u00C4"), 5}};
        QTest::newRow("width 0") << QList<DbfField>{{QStringLiteral("A"), 0}};
        // The process fixture shows that 254 is still accepted.
        QTest::newRow("width 255") << QList<DbfField>{{QStringLiteral("A"), 255}};
    }

    void createRefusesBadFields()
    {
        QFETCH(QList<DbfField>, fields);
        // Takes its number from the counter that copyOf() uses, so each row tries a path of its
        // own.
        const QString path = m_dir.filePath(QStringLiteral("bad-%1.dat").arg(m_copies++));
        QString error;
        QVERIFY(!DbfTable::create(path, fields, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
        // The fields must be checked before the file is made, or a refusal would leave a stray
        // file.
        QVERIFY(!QFile::exists(path));
    }

    // The desktop program and the command-line tool each hold their own object.
    void twoObjectsOnOneFileAgree()
    {
        const QString path = copyOf(QStringLiteral("process-two.dat"));
        QString error;
        const auto a = DbfTable::open(path, &error);
        const auto b = DbfTable::open(path, &error);
        QVERIFY2(a && b, qPrintable(error));

        QCOMPARE(a->append({QStringLiteral("42"), QStringLiteral("/vm/c.vm2")}, &error), 3);
        // b was opened before this row existed and must find it without being opened again.
        QCOMPARE(b->findFirst(QStringLiteral("PROCESSID"), QStringLiteral("42")).recno, 3);
        // Had b relied on the two records it saw at open(), it would write record 3 again, over
        // the row from a.
        QCOMPARE(b->append({QStringLiteral("43")}, &error), 4); // not over a's row
        QVERIFY(b->remove(1, &error));
        QVERIFY(a->edit(2, {QStringLiteral("99999"), QStringLiteral("/moved")}, &error));
        QCOMPARE(valuesOf(b->rows()), valuesOf(a->rows()));
        QCOMPARE(valuesOf(a->rows()), (Rows{{QStringLiteral("99999"), QStringLiteral("/moved")},
                                            {QStringLiteral("42"), QStringLiteral("/vm/c.vm2")},
                                            {QStringLiteral("43"), QString()}}));
        QCOMPARE(recnosOf(b->rows()), (QList<int>{2, 3, 4}));
    }

    // Appends racing from two writers must neither lose nor overwrite a row.
    void concurrentAppendsKeepEveryRow()
    {
        const QString path = copyOf(QStringLiteral("process-empty.dat"));
        // Enough appends in each thread for the two to overlap.
        const int each = 20;
        std::atomic<int> failures{0};
        // Each thread opens its own object, as two programs would. Failures are only counted here
        // and checked after both threads end, because a Qt Test macro that fails would merely
        // return from this function.
        auto writer = [&](const QString &tag) {
            QString error;
            const auto t = DbfTable::open(path, &error);
            // A null table ends the loop at once and is counted as one failure below.
            for (int i = 0; t && i < each; ++i)
                if (t->append({tag + QString::number(i)}, &error) == 0)
                    ++failures;
            if (!t)
                ++failures;
        };
        std::thread a(writer, QStringLiteral("a"));
        std::thread b(writer, QStringLiteral("b"));
        a.join();
        b.join();
        QCOMPARE(failures.load(), 0);

        QString error;
        const auto t = DbfTable::open(path, &error);
        QVERIFY2(t, qPrintable(error));
        QStringList ids;
        for (const DbfRow &r : t->rows(&error))
            ids << r.value(0);
        // The ids run from a0 to a19 and b0 to b19. A lost row makes the list shorter; a row
        // written twice shows up when duplicates are removed.
        QCOMPARE(ids.size(), 2 * each);
        ids.removeDuplicates();
        QCOMPARE(ids.size(), 2 * each);
        // 97 + 40 * 355 + 1 = 14298: no gaps between the records and a single closing byte.
        QCOMPARE(readBytes(path).size(), 97 + 2 * each * 355 + 1);
    }

    // An independent dBase reader must see exactly our rows.
    void independentReaderReadsOurTable()
    {
        const QString path = m_dir.filePath(QStringLiteral("ours.dbf"));
        QString error;
        QVERIFY2(DbfTable::create(path, {{QStringLiteral("NAME"), 30}, {QStringLiteral("DISK"), 8}},
                                  &error),
                 qPrintable(error));
        const auto t = DbfTable::open(path, &error);
        QVERIFY2(t, qPrintable(error));
        QCOMPARE(t->append({QStringLiteral("Alpha"), QStringLiteral("1")}, &error), 1);
        QCOMPARE(t->append({QStringLiteral("Gone"), QStringLiteral("2")}, &error), 2);
        // Letters of one, two and three bytes in one value, to show that the other reader cuts the
        // fields at the same bytes.
        QCOMPARE(t->append({QStringLiteral("\u00DCn\u00EF \u20AC \u65E5"), QString()}, &error), 3);
        QCOMPARE(t->append({QStringLiteral("Last"), QStringLiteral("12345678")}, &error), 4);
        // The other reader must also honour the deletion flag and the edit made in place.
        QVERIFY(t->remove(2, &error));
        QVERIFY(t->edit(1, {QStringLiteral("Alpha 2"), QStringLiteral("9")}, &error));

        // Language driver 0 is plain ASCII to that module; the text is UTF-8.
        const QString script =
            QStringLiteral("import dbf, json, sys\n"
                           "t = dbf.Table(sys.argv[1], codepage='utf8')\n"
                           "t.open(dbf.READ_ONLY)\n"
                           "rows = [[dbf.recno(r) + 1] + [v.rstrip() for v in r] for r in t if not "
                           "dbf.is_deleted(r)]\n"
                           "print(json.dumps(rows))\n");
        QString skip;
        const QByteArray out = runPython(script, {path}, &skip);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        // Nothing was skipped, so empty output means that the script failed.
        QVERIFY(!out.isEmpty());

        QJsonArray expected;
        for (const DbfRow &r : t->rows()) {
            // The record number comes first, as in the script, which adds 1 because that module
            // counts from 0.
            QJsonArray row{r.recno};
            for (const QString &v : r.values)
                row.append(v);
            expected.append(row);
        }
        // Without this check two empty lists would pass as equal.
        QCOMPARE(expected.size(), 3);
        QCOMPARE(QJsonDocument::fromJson(out).array(), expected);
    }

    void readsTableWrittenByIndependentWriter()
    {
        const QString path = m_dir.filePath(QStringLiteral("theirs.dbf"));
        const QString script = QStringLiteral(
            "import dbf, sys\n"
            "t = dbf.Table(sys.argv[1], 'NAME C(20); DISK C(10)', codepage='cp1252')\n"
            "t.open(dbf.READ_WRITE)\n"
            "for r in [('\u00DCn\u00EFcode \u20AC', '8000'), ('Gone', '1'), ('Linux', '512')]:\n"
            "    t.append(r)\n"
            "dbf.delete(t[1])\n"
            "t.close()\n");
        QString skip;
        // This script prints nothing even when it succeeds, so the output is not looked at. The
        // table it leaves behind is what gets checked.
        runPython(script, {path}, &skip);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QString error;
        const auto t = DbfTable::open(path, &error);
        QVERIFY2(t, qPrintable(error));
        const QList<DbfRow> rows = t->rows(&error);
        // t[1] in the script counts from 0, so record 2 was deleted and 1 and 3 remain.
        QCOMPARE(recnosOf(rows), (QList<int>{1, 3}));
        QCOMPARE(valuesOf(rows),
                 (Rows{{QStringLiteral("\u00DCn\u00EFcode \u20AC"), QStringLiteral("8000")},
                       {QStringLiteral("Linux"), QStringLiteral("512")}}));
    }
};

// No display is needed. The moc include is required since the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestDbfTable)
#include "tst_dbftable.moc"
