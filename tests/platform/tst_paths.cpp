/*
 * Checks how stored paths become native ones, how numbers and command lines are parsed, and how
 * programs and the user's runtime folder are found. Most slots come in pairs: the _data slot fills
 * a table, and Qt Test runs its partner once for each row, which fetches the columns by name. The
 * tests that need real files make a temporary folder of their own, so no row sees another's files.
 * The runtime folder test also changes environment variables of the whole process.
 */
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "platform/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestPaths : public QObject
{
    Q_OBJECT
private slots:
    void expandVT_data();
    void expandVT();
    void strToInt_data();
    void strToInt();
    void splitCommandLine_data();
    void splitCommandLine();
    void shellQuoteRoundTrips();
    void resolveProgram();
    void mediaFolderAnyCase_data();
    void mediaFolderAnyCase();
    void privateRuntimeFolder_data();
    void privateRuntimeFolder();
};

// Each row holds one stored text and the two results wanted with /prog as the program folder.
// ExpandVT only swaps the placeholder and keeps the backslashes; StoredPathToNative also turns
// them into slashes.
void TestPaths::expandVT_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expanded");
    QTest::addColumn<QString>("native");
    QTest::newRow("placeholder") << "{VT}\\media\\disk.iso"
                                 << "/prog\\media\\disk.iso"
                                 << "/prog/media/disk.iso";
    // Only the exact upper-case placeholder counts.
    QTest::newRow("lower case") << "{vt}\\qemu"
                                << "{vt}\\qemu"
                                << "{vt}/qemu";
    // The placeholder counts only as the first thing in the text, so both functions give this one
    // back unchanged.
    QTest::newRow("not at start") << "x{VT}"
                                  << "x{VT}"
                                  << "x{VT}";
    QTest::newRow("absolute") << "/srv/vms"
                              << "/srv/vms"
                              << "/srv/vms";
    // An empty text stays empty and does not turn into the program folder.
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestPaths::expandVT()
{
    QFETCH(QString, stored);
    QFETCH(QString, expanded);
    QFETCH(QString, native);
    QCOMPARE(ExpandVT("/prog", stored), expanded);
    QCOMPARE(StoredPathToNative("/prog", stored), native);
}

void TestPaths::mediaFolderAnyCase_data()
{
    QTest::addColumn<QString>("onDisk"); // the media folder's name, empty: none
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("relative"); // expected, below the program folder
    // The name found on disk wins over the stored one: "Media" is stored, "media" exists, so the
    // path must use "media" to open on a case-sensitive file system.
    QTest::newRow("lower on disk") << "media"
                                   << "{VT}\\Media\\a.iso"
                                   << "media/a.iso";
    QTest::newRow("upper on disk") << "Media"
                                   << "{VT}\\media\\a.iso"
                                   << "Media/a.iso";
    QTest::newRow("odd case") << "MEDIA"
                              << "{VT}\\media\\a.iso"
                              << "MEDIA/a.iso";
    // Without a media folder the stored spelling stays.
    QTest::newRow("none") << ""
                          << "{VT}\\media\\a.iso"
                          << "media/a.iso";
    // Only the folder directly below the program folder is meant.
    QTest::newRow("deeper") << "media"
                            << "{VT}\\x\\Media\\a.iso"
                            << "x/Media/a.iso";
    // The whole folder name has to match: "mediafiles" only begins like the media folder and keeps
    // its own name.
    QTest::newRow("prefix only") << "media"
                                 << "{VT}\\mediafiles\\a.iso"
                                 << "mediafiles/a.iso";
}

void TestPaths::mediaFolderAnyCase()
{
    QFETCH(QString, onDisk);
    QFETCH(QString, stored);
    QFETCH(QString, relative);
    QTemporaryDir dir;
    if (!onDisk.isEmpty())
        QVERIFY(QDir(dir.path()).mkdir(onDisk));
    QCOMPARE(StoredPathToNative(dir.path(), stored), dir.path() + "/" + relative);
    // MediaFolder gives the name found on disk too. With no such folder it answers "Media",
    // whatever the stored path says, while the conversion above keeps the stored "media".
    QCOMPARE(MediaFolder(dir.path()), dir.path() + "/" + (onDisk.isEmpty() ? "Media" : onDisk));
}

void TestPaths::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "42" << true << 42;
    QTest::newRow("negative") << "-3" << true << -3;
    QTest::newRow("leading blanks") << "  7" << true << 7;
    // Blanks are skipped in front of a number but make it invalid behind.
    QTest::newRow("trailing blank") << "7 " << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    // A dollar sign marks hexadecimal just as 0x does: 1F is 1 * 16 + 15 = 31.
    QTest::newRow("hex dollar") << "$1F" << true << 31;
    QTest::newRow("hex 0x") << "0x10" << true << 16;
    QTest::newRow("max") << "2147483647" << true << 2147483647;
    // Written as a sum because 2147483648 does not fit an int, so the literal after the minus sign
    // would have a wider type.
    QTest::newRow("min") << "-2147483648" << true << int(-2147483647 - 1);
    // A number beyond the int range is refused, not wrapped or cut to the limit.
    QTest::newRow("too big") << "99999999999" << false << 0;
    QTest::newRow("word") << "two" << false << 0;
    QTest::newRow("decimal point") << "1.5" << false << 0;
}

void TestPaths::strToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    int v = 0;
    QCOMPARE(StrToInt(text, &v), ok);
    // The 0 in the failing rows is only a filler; what StrToInt leaves in v on failure is not
    // checked.
    if (ok)
        QCOMPARE(v, value);
    QCOMPARE(NotValidIntegerMessage("x1"), QString("'x1' is not a valid integer value"));
    // With a key location the message gets a second line that names the key, its section and the
    // file.
    QCOMPARE(NotValidIntegerMessage("x1", KeyLocation("RAM", "Hardware", "/vms/Test.vm2")),
             QString("'x1' is not a valid integer value\nRAM in [Hardware] of /vms/Test.vm2"));
}

void TestPaths::splitCommandLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("args");
    // The two blanks before -S separate once and do not produce an empty argument.
    QTest::newRow("plain") << "-m 256  -S" << QStringList{"-m", "256", "-S"};
    QTest::newRow("quoted blank") << "-name \"Win XP\"" << QStringList{"-name", "Win XP"};
    // Quotes may open in the middle of an argument. They are dropped, the blank between them is
    // kept, and the text after the closing quote still belongs to the same argument.
    QTest::newRow("quotes inside")
        << "file=\"/a b/c.img\",index=0" << QStringList{"file=/a b/c.img,index=0"};
    QTest::newRow("empty quotes") << "-L \"\" -M \"pc\"" << QStringList{"-L", "", "-M", "pc"};
    QTest::newRow("backslash not before quote") << "C:\\x\\y" << QStringList{"C:\\x\\y"};
    QTest::newRow("escaped quote") << "a\\\"b" << QStringList{"a\"b"};
    QTest::newRow("even backslashes then quote") << "\"a\\\\\" b" << QStringList{"a\\", "b"};
    // Within quotes a doubled quote stands for one quote character and the argument goes on.
    QTest::newRow("doubled quote in quotes") << "\"a\"\"b\"" << QStringList{"a\"b"};
    QTest::newRow("shell text stays text")
        << "-name \"$(rm -rf x); `y`\"" << QStringList{"-name", "$(rm -rf x); `y`"};
    QTest::newRow("tabs") << "a\tb" << QStringList{"a", "b"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestPaths::splitCommandLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, args);
    QCOMPARE(SplitCommandLine(line), args);
}

void TestPaths::shellQuoteRoundTrips()
{
    // sh must give back each argument exactly, whatever it holds.
    const QStringList args{"plain", "a b", "it's", "$(echo no)", "x;y", "\"q\"", ""};
    QStringList quoted;
    for (const QString &a : args)
        quoted << ShellQuote(a);
    QProcess sh;
    // The loop prints each argument on a line of its own, so the output is the list joined by
    // newlines. The empty argument at the end shows up as a blank line; left unquoted, it would
    // vanish from the loop.
    sh.start("sh", {"-c", "for a in " + quoted.join(' ') + "; do printf '%s\\n' \"$a\"; done"});
    QVERIFY(sh.waitForFinished(5000));
    QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), args.join('\n') + '\n');
}

// The folder may come with or without a final slash, and the result has just one before the
// program name. The second case also shows that the name qemu.exe leads to qemu-system-i386.
void TestPaths::resolveProgram()
{
    QTemporaryDir dir;
    const QString prog = dir.path();
    QDir().mkpath(prog + "/qemu");
    QDir().mkpath(prog + "/other");
    // The file is empty and gets no execute permission, so being present is enough to be chosen.
    QFile f(prog + "/other/qemu-system-arm");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // ".exe" dropped; a program present in the folder is used from there.
    QCOMPARE(ResolveProgram(prog, prog + "/other/", "qemu-system-arm.exe"),
             prog + "/other/qemu-system-arm");
    // Another folder never falls back to PATH.
    QCOMPARE(ResolveProgram(prog, prog + "/other", "qemu.exe"), prog + "/other/qemu-system-i386");
    // The program's own default folder falls back to PATH ("sh" is always there).
    QCOMPARE(ResolveProgram(prog, prog + "/qemu/", "sh"), QStandardPaths::findExecutable("sh"));
    // Missing everywhere: the path in the folder, so the start fails there.
    QCOMPARE(ResolveProgram(prog, prog + "/qemu/", "no-such-program-xyz.exe"),
             prog + "/qemu/no-such-program-xyz");
}

void TestPaths::privateRuntimeFolder_data()
{
    QTest::addColumn<QString>("planted"); // what is at $TMPDIR/vantrel beforehand
    QTest::addColumn<bool>("taken");      // that folder is used, else $TMPDIR/vantrel-UID
    QTest::newRow("nothing") << "" << true;
    // A folder of our own that is too open is kept and narrowed to mode 0700, as the checks on the
    // result show.
    QTest::newRow("ours, open to everyone") << "wide" << true;
    QTest::newRow("another user's folder") << "foreign" << false;
    // The link is refused even though it leads to a folder that this user owns.
    QTest::newRow("a link to a folder") << "link" << false;
    QTest::newRow("a file") << "file" << false;
}

// The sockets' folder is the user's alone, whoever came first.
void TestPaths::privateRuntimeFolder()
{
    QFETCH(QString, planted);
    QFETCH(bool, taken);
    if (planted == "foreign" && ::geteuid() != 0)
        QSKIP("Only root can give a folder to another user");
    QTemporaryDir temp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Runs on every way out, also when a failed QCOMPARE returns early, so TMPDIR does not go on
    // naming a folder that is already removed.
    const auto restore = qScopeGuard([&] {
        qputenv("TMPDIR", oldTmp);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    });
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString shared = temp.path() + "/vantrel";
    const QByteArray native = QFile::encodeName(shared);
    if (planted == "wide" || planted == "foreign") {
        QCOMPARE(::mkdir(native.constData(), 0777), 0);
        // mkdir takes the umask off the mode, for example 0777 with umask 022 gives 0755, so the
        // wide mode has to be set separately.
        QCOMPARE(::chmod(native.constData(), 0777), 0);
        if (planted == "foreign")
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    } else if (planted == "link") {
        QVERIFY(QDir().mkpath(temp.path() + "/elsewhere"));
        QVERIFY(QFile::link(temp.path() + "/elsewhere", shared));
    } else if (planted == "file") {
        QFile f(shared);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString folder = PrivateRuntimeFolder();
    QCOMPARE(folder, taken ? shared : shared + "-" + QString::number(::geteuid()));
    struct stat st;
    // lstat does not follow links, so a link in the folder's place would fail the directory check
    // below.
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    // The mask keeps the set-id and sticky bits as well, so the mode must be 0700 with nothing
    // added.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    if (planted == "foreign") {
        // Left as it is: not ours to change.
        QCOMPARE(::lstat(native.constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(65534));
    }
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
