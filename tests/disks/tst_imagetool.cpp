/*
 * Checks the code that drives qemu-img on two levels. Tables of fixed cases compare the argument
 * list built for a request, and the rows cut from a snapshot listing, with what is expected; they
 * need no installed tool. The other tests run the real program on images in one temporary folder,
 * with direct calls of the tool to prepare an image or to check it from outside. They rely on the
 * path looked up before the first test and skip when it is empty. Their image names differ, so
 * none of them depends on a file left by another.
 */
#include "disks/ImageTool.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The test tables store their cells by meta type. Declaring the element type is enough for Qt to
// handle QList<SnapshotRow> as a column too.
Q_DECLARE_METATYPE(SnapshotRow)

namespace {

// Runs qemu-img by name through the search path, apart from the code under test, and waits up to
// 30 seconds for it to end. The exit code is written only when the caller passes a pointer.
QString ToolOutput(const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    // Error messages go to standard error. Merging the channels puts them into the returned text,
    // where listsAnImageInUse looks for the word "lock".
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("qemu-img"), args);
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAll());
}

// Splitting "a\nb\n" gives "a", "b" and an empty string; the loop drops such empty ends. Blank
// lines in the middle stay, since they belong to the listing.
QStringList Lines(const QString &text)
{
    QStringList l = text.split('\n');
    while (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

} // namespace

class TestImageTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void createArguments_data();
    void createArguments();
    void createsImagesOfTheGivenSize();
    void encryptedImageTakesThePassphraseFromAPipe();
    void encryptionWithoutPassphraseFails();
    void parsesListings_data();
    void parsesListings();
    void listsSnapshotsOfARealImage();
    void listsAnImageInUse();

private:
    QString m_tool;
    QTemporaryDir m_dir;
};

// The lookup gives an empty string when the program is not in the search path. That does not fail
// here: each test that needs the tool checks for it and skips, while the table tests still run.
void TestImageTool::initTestCase()
{
    m_tool = QStandardPaths::findExecutable("qemu-img");
}

// Each row holds the complete argument list in order, so a missing, extra or moved argument fails.
// "notes" is only the number of remarks expected, not their text. The path ends in .qcow2 even in
// the raw rows, so the format has to come from the request and not from the file name.
void TestImageTool::createArguments_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("compress");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<int>("notes");

    // The old tool takes kilobytes as a bare number and its own -c/-e.
    QTest::newRow("old tool, encrypted qcow2")
        << "qcow2" << true << true << true
        << QStringList{"create", "-c", "-e", "-f", "qcow2", "/d/disk.qcow2", "10240000"} << 0;
    QTest::newRow("old tool, raw") << "raw" << false << false << true
                                   << QStringList{"create", "/d/disk.qcow2", "10240000"} << 0;
    // Today a bare number is bytes: the K keeps 10000 MB from becoming 10 MB.
    QTest::newRow("today, qcow2") << "qcow2" << false << false << false
                                  << QStringList{"create", "-f", "qcow2", "/d/disk.qcow2",
                                                 "10240000K"}
                                  << 0;
    QTest::newRow("today, raw has no format option")
        << "raw" << false << false << false << QStringList{"create", "/d/disk.qcow2", "10240000K"}
        << 0;
    // The request asks for compression, but no -c may appear in the list; the one expected note
    // stands for the dropped wish.
    QTest::newRow("today, compress is dropped")
        << "qcow2" << true << false << false
        << QStringList{"create", "-f", "qcow2", "/d/disk.qcow2", "10240000K"} << 1;
    // The passphrase itself is not among the arguments, only the descriptor path it is to be read
    // from. encrypt.key-secret must repeat the id given to the secret object, here sec0, or the
    // tool could not join the two.
    QTest::newRow("today, encrypted") << "qcow2" << false << true << false
                                      << QStringList{"create",
                                                     "--object",
                                                     "secret,id=sec0,file=/dev/fd/9",
                                                     "-f",
                                                     "qcow2",
                                                     "-o",
                                                     "encrypt.format=luks,encrypt.key-secret=sec0",
                                                     "/d/disk.qcow2",
                                                     "10240000K"}
                                      << 1;
}

void TestImageTool::createArguments()
{
    QFETCH(QString, format);
    QFETCH(bool, compress);
    QFETCH(bool, encrypt);
    QFETCH(bool, legacy);
    QFETCH(QStringList, argv);
    QFETCH(int, notes);
    // The size is in kilobytes: 10000 * 1024 = 10240000, which is 10000 MB and the number seen in
    // every row.
    ImageCreateRequest req{format, "/d/disk.qcow2", 10000 * 1024, compress, encrypt};
    const ImageToolCommand cmd = BuildImageCreateArguments(req, legacy, "/dev/fd/9");
    QVERIFY(cmd.error.isEmpty());
    QCOMPARE(cmd.argv, argv);
    QCOMPARE(cmd.notes.size(), notes);
}

void TestImageTool::createsImagesOfTheGivenSize()
{
    if (m_tool.isEmpty())
        QSKIP("qemu-img is not installed");
    QVERIFY(ProbeImageTool(m_tool).valid);
    // Taking today's tool for the old one would drop the K suffix, and the images below would come
    // out 1024 times too small.
    QVERIFY(!ProbeImageTool(m_tool).legacy);
    for (const QString &format : {QString("qcow2"), QString("raw")}) {
        const QString path = m_dir.filePath("big." + format);
        const ImageCreateResult r =
            RunImageCreate(m_tool, {format, path, 10000 * 1024, false, false});
        QVERIFY2(r.toolSucceeded && r.fileUsable, qPrintable(r.error));
        const QJsonObject info =
            QJsonDocument::fromJson(ToolOutput({"info", "--output=json", path}).toUtf8()).object();
        // 10240000 KB * 1024 = 10485760000 bytes. That is more than 32 bits hold, but a double
        // still represents it exactly.
        QCOMPARE(info.value("virtual-size").toDouble(), 10485760000.0);
        QCOMPARE(info.value("format").toString(), format);
    }
}

void TestImageTool::encryptedImageTakesThePassphraseFromAPipe()
{
    if (m_tool.isEmpty())
        QSKIP("qemu-img is not installed");
    const QString path = m_dir.filePath("secret.qcow2");
    // The comma and the blanks are there on purpose: a comma separates options on the tool's
    // command line, so careless quoting would change the passphrase.
    const QString pass = "correct horse, battery";
    const ImageCreateResult r = RunImageCreate(m_tool, {"qcow2", path, 1024, true, true}, pass);
    QVERIFY2(r.toolSucceeded && r.fileUsable, qPrintable(r.error + r.output));
    // Notes and tool output are texts meant for display, so the passphrase must not turn up in
    // either.
    QVERIFY(!r.notes.join('\n').contains(pass));
    QVERIFY(!r.output.contains(pass));
    QVERIFY(ToolOutput({"info", path}).contains("encrypt"));

    // Only the right passphrase opens it.
    auto opens = [&](const QString &secret) {
        int code = -1;
        // Within an option a comma is written twice, so the passphrase is passed as "correct
        // horse,, battery". The file has to be named through --image-opts because the key is an
        // option of the image.
        ToolOutput({"check", "--object", "secret,id=s,data=" + QString(secret).replace(",", ",,"),
                    "--image-opts", "driver=qcow2,file.filename=" + path + ",encrypt.key-secret=s"},
                   &code);
        return code == 0;
    };
    QVERIFY(opens(pass));
    QVERIFY(!opens("wrong"));
}

void TestImageTool::encryptionWithoutPassphraseFails()
{
    if (m_tool.isEmpty())
        QSKIP("qemu-img is not installed");
    const QString path = m_dir.filePath("nopass.qcow2");
    const ImageCreateResult r = RunImageCreate(m_tool, {"qcow2", path, 1024, false, true});
    // An encrypted request with no passphrase has to fail with a reason, and must not leave an
    // image behind that looks usable.
    QVERIFY(!r.toolSucceeded);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!QFile::exists(path));
}

void TestImageTool::parsesListings_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<SnapshotRow>>("rows");

    QFile old(QString(VT_TEST_FIXTURES) + "/snapshots-old-layout.txt");
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The last row's 20-character tag touches its size: no three blanks to cut at.
    QTest::newRow("old layout")
        << Lines(QString::fromUtf8(old.readAll()))
        << QList<SnapshotRow>{
               {"1", "boot", "45M", "2009-03-01 12:00:00", "00:00:12.345"},
               {"2", "after install", "1.5G", "2009-03-02 08:30:05", "01:02:03.004"},
               {"10", "a-twenty-char-tag-xx", "1023M", "2009-03-03 23:59:59", "10:00:00.000"}};
    // Here the tag "my snap" and the size "0 B" contain blanks themselves, so cutting at single
    // blanks would shift the columns. The ICOUNT value must not end up in the clock, and the empty
    // last line must not become a row.
    QTest::newRow("today's layout")
        << QStringList{"Snapshot list:",
                       "ID        TAG               VM SIZE                DATE     VM CLOCK     "
                       "ICOUNT",
                       "1         my snap               0 B 2026-12-15 04:25:12 00:00:00.000       "
                       "   0",
                       "2         b                11.4 MiB 2026-12-15 04:25:13 00:01:02.500       "
                       " --",
                       ""}
        << QList<SnapshotRow>{{"1", "my snap", "0 B", "2026-12-15 04:25:12", "00:00:00.000"},
                              {"2", "b", "11.4 MiB", "2026-12-15 04:25:13", "00:01:02.500"}};
    QTest::newRow("a message only")
        << QStringList{"qemu-img: Could not open 'x': No such file", "second line"}
        << QList<SnapshotRow>{};
    // A line of neither layout is still cut as before.
    QTest::newRow("odd line") << QStringList{"Snapshot list:", "ID TAG",
                                             "7 odd   12M 2009-01-02 03:04:05x y"}
                              << QList<SnapshotRow>{
                                     {"7", "odd", "12M", "2009-01-02 03:04:05", "x y"}};
}

void TestImageTool::parsesListings()
{
    QFETCH(QStringList, lines);
    QFETCH(QList<SnapshotRow>, rows);
    const QList<SnapshotRow> got = ParseSnapshotListing(lines);
    // The sizes are compared first because a failed QCOMPARE leaves the function, so the loop
    // cannot index past the end of a shorter result.
    QCOMPARE(got.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(got[i].id, rows[i].id);
        QCOMPARE(got[i].tag, rows[i].tag);
        QCOMPARE(got[i].vmSize, rows[i].vmSize);
        QCOMPARE(got[i].date, rows[i].date);
        QCOMPARE(got[i].vmClock, rows[i].vmClock);
    }
}

void TestImageTool::listsSnapshotsOfARealImage()
{
    if (m_tool.isEmpty())
        QSKIP("qemu-img is not installed");
    const QString path = m_dir.filePath("snaps.qcow2");
    QVERIFY(RunImageCreate(m_tool, {"qcow2", path, 1024, false, false}).toolSucceeded);
    QVERIFY(ListSnapshots(m_tool, path).rows.isEmpty());
    int code = -1;
    ToolOutput({"snapshot", "-c", "fresh install", path}, &code);
    QCOMPARE(code, 0);
    ToolOutput({"snapshot", "-c", "boot", path}, &code);
    const SnapshotListResult r = ListSnapshots(m_tool, path);
    QVERIFY(r.started);
    QCOMPARE(r.rows.size(), 2);
    QCOMPARE(r.rows[0].id, QString("1"));
    QCOMPARE(r.rows[0].tag, QString("fresh install"));
    QCOMPARE(r.rows[1].tag, QString("boot"));
    // The date comes from the clock at the time of the run, so only the year is compared.
    QVERIFY(r.rows[1].date.startsWith(QDate::currentDate().toString("yyyy-")));
    QVERIFY(r.notes.isEmpty());

    // For a missing image the rows are empty but the lines are not: the tool's message must stay
    // available to the caller.
    const SnapshotListResult missing = ListSnapshots(m_tool, m_dir.filePath("none.qcow2"));
    QVERIFY(missing.rows.isEmpty());
    QVERIFY(!missing.lines.isEmpty());
}

void TestImageTool::listsAnImageInUse()
{
    const QString emulator = QStandardPaths::findExecutable("qemu-system-x86_64");
    if (m_tool.isEmpty() || emulator.isEmpty())
        QSKIP("qemu-img or qemu-system-x86_64 is not installed");
    const QString path = m_dir.filePath("busy.qcow2");
    QVERIFY(RunImageCreate(m_tool, {"qcow2", path, 1024, false, false}).toolSucceeded);
    int code = -1;
    ToolOutput({"snapshot", "-c", "before", path}, &code);
    QCOMPARE(code, 0);

    QProcess vm;
    // With -S the virtual processor does not start. The machine is needed only to hold the image
    // open, so it gets little memory and no display.
    vm.start(emulator,
             {"-display", "none", "-m", "32", "-S", "-drive", "file=" + path + ",format=qcow2"});
    QVERIFY(vm.waitForStarted());
    // A failing check returns from the function at once. The guard still ends the machine then,
    // and as it is declared after vm it runs before the process object is destroyed.
    const auto stop = qScopeGuard([&] {
        vm.kill();
        vm.waitForFinished(5000);
    });
    // Wait until the machine holds the image's lock.
    QTRY_VERIFY_WITH_TIMEOUT(ToolOutput({"snapshot", "-l", path}).contains("lock"), 30000);
    const SnapshotListResult r = ListSnapshots(m_tool, path);
    QCOMPARE(r.rows.size(), 1);
    QCOMPARE(r.rows[0].tag, QString("before"));
    // The plain listing is refused at this point, yet the row has to arrive, together with one
    // note to the user.
    QCOMPARE(r.notes.size(), 1);
}

QTEST_GUILESS_MAIN(TestImageTool)
#include "tst_imagetool.moc"
