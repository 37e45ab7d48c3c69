// Damaged or hostile files in the program and store folders: bounded time and
// memory, nothing blocks, nothing is acted on by mistake.
#include "TestProgramFolder.h"

#include "editors/PropertyViews.h"
#include "launch/DebugScript.h"
#include "launch/ArgumentBuilder.h"
#include "platform/AtomicWrite.h"
#include "platform/IniFile.h"
#include "platform/ProfileText.h"
#include "shell/Startup.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The tests share no files: a slot makes its own temporary folders and damages them there, so the
// slots can run in any order. The time limits of 5000 ms are coarse on purpose. They tell bounded
// work from work that grows with a hostile number or size, and are no measure of speed.
class TestDamagedFiles : public QObject
{
    Q_OBJECT
private slots:
    void hugeCountsInViews_data();
    void hugeCountsInViews();
    void oversizedFileRefused();
    void paddedFileReadInBoundedTime();
    void readsSeeInPlaceChanges();
    void fifoInStoreIsSkipped();
    void staleTempFilesRemoved();
    void emptyStoreIdFindsNoStore();
    void unusableProgramFolder();
    void mediaFolderCreatedOnFirstStart();
    void debugScriptNeverFollowsPlantedFiles();
};

// The item prefixes end in a blank because the test appends the number directly: "Serial Port " +
// "70000" names the section "Serial Port 70000". The serial and parallel rows share the section
// Ports and differ in the count key.
void TestDamagedFiles::hugeCountsInViews_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("itemPrefix");
    QTest::newRow("cards") << "Network"
                           << "CardCount"
                           << "Network Card ";
    QTest::newRow("serial") << "Ports"
                            << "SerialCount"
                            << "Serial Port ";
    QTest::newRow("parallel") << "Ports"
                              << "ParallelCount"
                              << "Parallel Port ";
}

void TestDamagedFiles::hugeCountsInViews()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, itemPrefix);
    TestProgramFolder pf;
    const QString vm = pf.addCreatedVm("Huge");
    QVERIFY(IniFile::writeString(vm, "Hardware", "Network", "Yes"));
    // 2147483647 is the largest signed 32-bit value, so the count parses as a valid int. Code that
    // visits each number up to it would run far past the time limit, and adding 1 to it would
    // overflow.
    QVERIFY(IniFile::writeString(vm, section, key, "2147483647"));
    // Two numbered sections exist; only they are shown past the literal range.
    QVERIFY(IniFile::writeString(vm, itemPrefix + "1", "Serial", "x"));
    // The gap matters: numbers 2 to 69999 have no section and must give no row, while 70000 must
    // still be found although it is far from its neighbour.
    QVERIFY(IniFile::writeString(vm, itemPrefix + "70000", "Serial", "y"));

    QElapsedTimer t;
    t.start();
    const PropertyViewRows rows = LoadPropertyRows("Huge", vm);
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(rows.error.isEmpty());
    QStringList items;
    // The hardware rows hold other captions as well, so rows are picked by prefix. The item text
    // is the bare number, and comparing whole lists also checks the order and that nothing was
    // made up in between.
    for (const PropertyRow &r : rows.hardware)
        if (r.caption.startsWith(itemPrefix))
            items << r.item;
    QCOMPARE(items, QStringList({"1", "70000"}));
}

void TestDamagedFiles::oversizedFileRefused()
{
    TestProgramFolder pf;
    const QString vm = pf.addCreatedVm("Big");
    // 8 MiB of blank lines after a valid file.
    QFile f(vm);
    QVERIFY(f.open(QIODevice::Append));
    // 8 << 20 is 8388608 bytes. Appending leaves the valid settings at the front intact, so a
    // refusal can come from the size alone and not from broken content.
    f.write(QByteArray(8 << 20, '\n'));
    f.close();
    // Taken after close(), which flushes the padding, so the last comparison covers the whole
    // damaged file.
    const QByteArray before = TestProgramFolder::readAll(vm);
    pf.select(vm);

    QElapsedTimer t;
    t.start();
    QString args, error;
    QVERIFY(!BuildArguments(pf.ctx(), pf.vm(), &args, &error));
    QVERIFY2(error.contains(vm) && error.contains("too large"), qPrintable(error));
    const PropertyViewRows rows = LoadPropertyRows("Big", vm);
    // The property view has to report the same text as the argument builder, letter for letter, so
    // the user sees one explanation wherever the file is used.
    QCOMPARE(rows.error, error);
    QVERIFY(rows.hardware.isEmpty());
    // Reads give defaults and writes are refused: the file is never replaced.
    QCOMPARE(IniFile::readString(vm, "Hardware", "RAM", "none"), QString("none"));
    // A write has to build on the old contents. If it went ahead after a refused read, it would
    // save a file holding little more than this one key and lose the other settings.
    QVERIFY(!IniFile::writeString(vm, "General", "Status", "Stopped"));
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(TestProgramFolder::readAll(vm), before);
}

void TestDamagedFiles::paddedFileReadInBoundedTime()
{
    TestProgramFolder pf;
    const QString vm = pf.addCreatedVm("Padded");
    QByteArray bytes = TestProgramFolder::readAll(vm);
    // Blank lines inside [General] up to just under the bound: every key read
    // would otherwise walk them all again.
    const int at = bytes.indexOf("[General]") + int(strlen("[General]\r\n"));
    // The padding is sized so that the result is 16 bytes under the bound: a file of 500 bytes
    // gets MaxFileSize - 516 line feeds and ends at MaxFileSize - 16. It goes in right behind the
    // section header, so a search for a key of [General] has to cross it.
    bytes.insert(at, QByteArray(int(ProfileText::MaxFileSize) - bytes.size() - 16, '\n'));
    QVERIFY(bytes.size() <= ProfileText::MaxFileSize);
    pf.writeFile("VMs/Padded.vm2", bytes);
    // An old time stamp: the file is settled, as a damaged file on disk is.
    QFile f(vm);
    // ReadWrite keeps the contents, where WriteOnly alone would truncate the file. setFileTime
    // needs an open file.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                          QFileDevice::FileModificationTime));
    f.close();
    pf.select(vm);

    // Unbounded, this took minutes; the bound leaves room for a loaded machine.
    QElapsedTimer t;
    t.start();
    QString args, error;
    QVERIFY2(BuildArguments(pf.ctx(), pf.vm(), &args, &error, false), qPrintable(error));
    // Shows that arguments were really built, so a quick refusal cannot pass as a quick read.
    QVERIFY(args.contains(" -m 64"));
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
}

void TestDamagedFiles::readsSeeInPlaceChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    // ReadWrite does not truncate, and both texts used here are 10 bytes long, so the file keeps
    // its identity and its size while one digit changes.
    auto put = [&](const QByteArray &bytes) {
        // In place, same size: only the time stamps tell the change.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write(bytes);
        f.close();
    };
    put("[S]\r\nk=1\r\n");
    QVERIFY(QFile(path).open(QIODevice::ReadWrite));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Sets the file back by a minute, so the next put() is sure to give a different
        // modification time even where time stamps are coarse.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                              QFileDevice::FileModificationTime));
    }
    QCOMPARE(IniFile::readString(path, "S", "k"), QString("1"));
    // The repeated read gives a remembered result the chance to be used. Without it the change
    // that follows would not test whether such a result is dropped.
    QCOMPARE(IniFile::readString(path, "S", "k"), QString("1"));
    put("[S]\r\nk=2\r\n");
    QCOMPARE(IniFile::readString(path, "S", "k"), QString("2"));
    // Replaced by another file (an atomic write elsewhere).
    QVERIFY(IniFile::writeString(path, "S", "k", "3"));
    QCOMPARE(IniFile::readString(path, "S", "k"), QString("3"));
    QVERIFY(QFile::remove(path));
    // Once the file is gone the caller's default must come back, not the last value seen.
    QCOMPARE(IniFile::readString(path, "S", "k", "gone"), QString("gone"));
}

void TestDamagedFiles::fifoInStoreIsSkipped()
{
    TestProgramFolder pf;
    pf.addCreatedVm("Real");
    const QString fifo = pf.file("VMs/Trap.vm2");
    // mkfifo returns 0 on success. The name ends in .vm2 like a real machine file, so a search by
    // name finds two candidates and the total of 1 below proves that the file type is checked too.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    LoadStoreLists(pf.ctx());
    CatalogueModel model;
    // Opening a FIFO for reading would block for ever.
    QCOMPARE(BuildCatalogue(pf.ctx(), model), QString("Total Virtual Machines: 1"));
    // These calls name the FIFO directly, without the folder search, so each must notice by itself
    // that it is no regular file. An error here would show as a hang rather than as a failed
    // comparison.
    QCOMPARE(IniFile::readString(fifo, "General", "Status", "none"), QString("none"));
    QVERIFY(!VMFileProblem(fifo).isEmpty());
    QVERIFY(!IniFile::writeString(fifo, "General", "Status", "Stopped"));
}

void TestDamagedFiles::staleTempFilesRemoved()
{
    QTemporaryDir dir;
    QProcess gone;
    gone.start("true");
    QVERIFY(gone.waitForFinished());
    // QProcess reports 0 as the id once the process has ended. The number 999999 is used then.
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList stale = {".Test.vm2.p" + QString::number(deadPid) + ".k2j.tmp"};
    const QStringList kept = {".Test.vm2.p" + self + ".k2j.tmp", // a write in progress
                              ".Other.vm2.abc.tmp",              // old naming, still young
                              ".notes.abc.tmp",                  // not ours
                              "Test.vm2"};
    // These files are created just now, so age cannot be why the one in the stale list goes: the
    // process id in its name has to decide.
    for (const QString &n : stale + kept) {
        QFile f(dir.filePath(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Old naming and old enough: its writer is long gone.
    const QString oldName = dir.filePath(".Old.vm2.zz9.tmp");
    {
        QFile f(oldName);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime));
    }
    // One file goes for its dead process id and one for its age, which makes 2.
    QCOMPARE(RemoveStaleTempFiles(dir.path()), 2);
    QVERIFY(!QFile::exists(oldName));
    for (const QString &n : stale)
        QVERIFY2(!QFile::exists(dir.filePath(n)), qPrintable(n));
    for (const QString &n : kept)
        QVERIFY2(QFile::exists(dir.filePath(n)), qPrintable(n));
    // A write leaves nothing behind.
    QVERIFY(WriteFileAtomically(dir.filePath("Test.vm2"), "x"));
    // The names start with a dot, so QDir::Hidden is needed to see them. The one match is the file
    // with our own process id planted above; a second would be left over from the write.
    QCOMPARE(QDir(dir.path()).entryList({".Test.vm2.*"}, QDir::Files | QDir::Hidden).size(), 1);
}

void TestDamagedFiles::emptyStoreIdFindsNoStore()
{
    TestProgramFolder pf;
    AppContext &ctx = pf.ctx();
    // A store row whose id is blank. Comparing ids plainly would match it with a machine that has
    // no store id, since a missing key reads as empty text too. Both forms are tried: the key
    // absent, and the key present but empty.
    QVERIFY(ctx.vmStoreDb->append({"Blank", "", "/blank"}));
    DbfRow row;
    pf.select(pf.addVm("NoId"));
    QVERIFY(!FindStoreOfVM(ctx, pf.vm(), &row));
    pf.select(pf.addVm("EmptyId", {{"General", "VM Store ID", ""}}));
    QVERIFY(!FindStoreOfVM(ctx, pf.vm(), &row));
}

void TestDamagedFiles::unusableProgramFolder()
{
    TestProgramFolder pf(false);
    // Passing false leaves opening the tables to the test, so the folder can be locked first.
    // Where locking has no effect the lock is undone before the skip.
    if (!TestProgramFolder::lockFolder(pf.path(), true)) {
        TestProgramFolder::lockFolder(pf.path(), false);
        QSKIP("this system cannot make a folder refuse writes");
    }
    OpenTables(pf.ctx());
    // Unlocked before the checks, because a failing QVERIFY leaves the function at once and the
    // temporary folder could not be cleaned up.
    TestProgramFolder::lockFolder(pf.path(), false);
    QVERIFY(!pf.ctx().vmStoreDb && !pf.ctx().processDb && !pf.ctx().opsysDb);
    QVERIFY(!QFile::exists(pf.file("vmstore.dat")));
    // Three tables could not be opened, yet the user gets one message about the folder, not one
    // for each table.
    QCOMPARE(pf.ctx().tableErrors.size(), 1);
    QVERIFY(pf.ctx().tableErrors.first().contains(pf.path()));
    QVERIFY(pf.ctx().tableErrors.first().contains("cannot write"));
}

void TestDamagedFiles::mediaFolderCreatedOnFirstStart()
{
    TestProgramFolder pf;
    QVERIFY(QFileInfo(pf.file("Media")).isDir());
    QVERIFY(QFileInfo(pf.file("VMs")).isDir());
    // A folder spelled "media" is used as it is, not doubled.
    TestProgramFolder lower(false);
    QVERIFY(QDir(lower.path()).mkdir("media"));
    OpenTables(lower.ctx());
    // The pattern "*edia" matches both spellings, so a second folder named "Media" would appear as
    // an extra entry.
    QCOMPARE(QDir(lower.path()).entryList({"*edia"}, QDir::Dirs), QStringList({"media"}));
}

void TestDamagedFiles::debugScriptNeverFollowsPlantedFiles()
{
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // Runs on early returns as well, so a failed check does not leave later tests with this
    // TMPDIR. It is declared after tmp and therefore runs before that folder is deleted.
    auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });
    const QString folder = tmp.path() + "/vantrel-debug-" + QString::number(::getuid());
    const QString victim = tmp.filePath("victim");
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    QString error;

    // Another user's folder (here: a link to one) under the expected name.
    QVERIFY(QDir(tmp.path()).mkdir("elsewhere"));
    // QFile::link takes the target first and the link name second. The target is a usable, empty
    // folder, so anything written through the link would show up in it.
    QVERIFY(QFile::link(tmp.filePath("elsewhere"), folder));
    QVERIFY(WriteDebugScript("vm", "#!/bin/sh\n", &error).isEmpty());
    QVERIFY2(error.contains(folder), qPrintable(error));
    QVERIFY(QDir(tmp.filePath("elsewhere")).isEmpty());
    QVERIFY(DebugScriptPath("vm").isEmpty());
    // Removes the link, not the folder it points to, and frees the name for the next case.
    QVERIFY(QFile::remove(folder));

    // A folder others may write to.
    QVERIFY(QDir(tmp.path()).mkdir(QFileInfo(folder).fileName()));
    // chmod sets the exact mode; mkdir alone would have its mode reduced by the umask. Back at
    // 0700, the same folder serves as the acceptable one below.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    QVERIFY(WriteDebugScript("vm", "#!/bin/sh\n", &error).isEmpty());
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);

    // Our own folder with a link planted at the script's name: the link goes,
    // its target stays as it was.
    QVERIFY(QFile::link(victim, folder + "/vm.sh"));
    const QString script = WriteDebugScript("vm", "#!/bin/sh\necho hi\n", &error);
    QCOMPARE(script, folder + "/vm.sh");
    QCOMPARE(DebugScriptPath("vm"), script);
    QVERIFY(!QFileInfo(script).isSymLink());
    QCOMPARE(TestProgramFolder::readAll(script), QByteArray("#!/bin/sh\necho hi\n"));
    QCOMPARE(TestProgramFolder::readAll(victim), QByteArray("keep"));
    // The mask picks three bits and expects one: the owner may execute the script, while group and
    // others may not read it.
    QCOMPARE(QFileInfo(script).permissions() &
                 (QFile::ExeOwner | QFile::ReadGroup | QFile::ReadOther),
             QFile::ExeOwner);
}

QTEST_GUILESS_MAIN(TestDamagedFiles)
#include "tst_damagedfiles.moc"
