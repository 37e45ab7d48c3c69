/*
 * Starts a copy of vantrel-cli as a child process and compares its exit code, standard output and
 * standard error with what list, args, --help and wrong commands should give. A test builds its
 * own CliFolder, puts machines into it with addVm, calls run and checks the Run it gets back, so
 * nothing carries over from one test to the next. Since the child shares only files with the test,
 * machines and stores must be written before run is called. The args tests also compare the
 * machine's file byte for byte before and after, because printing a command line must not change
 * it.
 */
#include "../common/TestProgramFolder.h"

#include "platform/IniFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    // Stays -1 when the program cannot be started, runs too long or crashes, so a comparison with
    // 0, 1 or 2 fails in each of these cases.
    int exitCode = -1;
    QString out;
    QString err;
};

// A program folder with its own copy of vantrel-cli, as an installation has.
class CliFolder : public TestProgramFolder
{
public:
    CliFolder()
    {
        m_cli = file(QStringLiteral("vantrel-cli"));
        QFile::copy(QStringLiteral(VT_BIN_DIR "/vantrel-cli"), m_cli);
    }
    // Tests ask this before run, so a failed copy is reported here and not as a puzzling exit code
    // of -1.
    bool ready() const { return QFileInfo(m_cli).isExecutable(); }

    Run run(const QStringList &args,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        // Started from elsewhere: the program folder is the executable's own.
        p.setWorkingDirectory(QDir::tempPath());
        p.start(m_cli, args);
        Run r;
        // Also false when the program could not be started. The caller then gets the default Run,
        // with -1 and two empty texts.
        if (!p.waitForFinished(30000))
            return r;
        // After a crash QProcess's exitCode has no meaning, so -1 takes its place.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private:
    QString m_cli;
};

// Triples of section, key and value; tests append their own with +. There is no Status key here,
// and list is expected to show such a machine as Stopped.
const QList<QStringList> kMachineKeys = {
    {"General", "VM Store ID", "0"}, {"General", "Arc", "x86"},      {"Hardware", "RAM", "128"},
    {"Hardware", "MID", "pc"},       {"Hardware", "CID", "Default"}, {"Hardware", "VID", "std"},
    {"Audio", "SID", "sb16"},        {"Hardware", "Network", "No"},
};

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void listShowsCatalogueOrder();
    void argsPrintsWithoutWriting();
    void argsFailures_data();
    void argsFailures();
    void help();
    void controlCharactersAreShownEscaped_data();
    void controlCharactersAreShownEscaped();
    void quietWithoutRuntimeFolder();
};

// The expected order is gamma, beta vm, alpha: the appended store comes first, and in the default
// store beta vm stands above alpha although alpha was added before it.
void TestCli::listShowsCatalogueOrder()
{
    CliFolder pf;
    QVERIFY(pf.ready());
    const QString a = pf.addVm(QStringLiteral("alpha"), kMachineKeys);
    const QString b = pf.addVm(QStringLiteral("beta vm"),
                               kMachineKeys + QList<QStringList>{{"General", "Status", "Running"}});
    // A second store: its machines stand above those of the default store.
    const QString other = pf.file(QStringLiteral("more"));
    const QString c = pf.addVm(QStringLiteral("gamma"), kMachineKeys, other);
    QVERIFY(pf.ctx().vmStoreDb);
    QVERIFY(pf.ctx().vmStoreDb->append({QStringLiteral("More"), QStringLiteral("id2"), other}));

    const Run r = pf.run({QStringLiteral("list")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QStringLiteral("gamma\tStopped\t%1\n"
                                   "beta vm\tRunning\t%2\n"
                                   "alpha\tStopped\t%3\n")
                        .arg(c, b, a));

    // Names with a tab, a line break or a backslash stay one line of three fields.
    QVERIFY(QFile::remove(a) && QFile::remove(b) && QFile::remove(c));
    // The name holds a real tab, a real line break and one backslash. Printed raw, it would split
    // the record into more fields and a second line.
    const QString odd = pf.addVm(QStringLiteral("tab\there\nnew\\line"), kMachineKeys);
    const Run o = pf.run({QStringLiteral("list")});
    QCOMPARE(o.exitCode, 0);
    // What list must print: a backslash and a t for the tab, a backslash and an n for the line
    // break, and two backslashes for the one. The same form is expected in the path field, since
    // the file is named after the machine.
    const QString escaped = QStringLiteral("tab\\there\\nnew\\\\line");
    QCOMPARE(o.out, escaped + QStringLiteral("\tStopped\t") + pf.file("VMs/") + escaped +
                        QStringLiteral(".vm2\n"));
    // The file keeps the unescaped name on disk; escaping belongs to the output alone.
    QVERIFY(QFile::exists(odd));
}

void TestCli::argsPrintsWithoutWriting()
{
    CliFolder pf;
    QVERIFY(pf.ready());
    pf.writeFile(QStringLiteral("qemu/bios.bin"), "bios");
    // The relative image name must come out as a path in the machine's store folder,
    // VMs/web.qcow2, and a ParallelCount of 0 as -parallel none.
    const QString vm = pf.addVm(QStringLiteral("Web Server"),
                                kMachineKeys + QList<QStringList>{{"Drives", "HDA", "web.qcow2"},
                                                                  {"Ports", "ParallelCount", "0"}});
    // This name is the beginning of the other one, so a lookup by prefix could pick the wrong
    // machine.
    pf.addVm(QStringLiteral("Web"), kMachineKeys);
    const QByteArray before = TestProgramFolder::readAll(vm);

    const Run r = pf.run({QStringLiteral("args"), QStringLiteral("Web Server")});
    // Compared before the exit code, so that a failing run shows the program's own message.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    const QString p = pf.path();
    QCOMPARE(r.out,
             QStringLiteral("-L \"%1/qemu\" -M \"pc\" -m 128 -vga std -serial vc -parallel none"
                            " -name \"Web Server\" -drive file=\"%1/VMs/web.qcow2\","
                            "index=0,media=disk -boot c -soundhw sb16 -net none -localtime\n")
                 .arg(p));
    QCOMPARE(TestProgramFolder::readAll(vm), before);
}

// Exit code 2 stands for a name or command the program does not know, 1 for a machine that was
// found but whose arguments cannot be built. $V marks the path of the machine's file, which is
// known only once the test has made its folder.
void TestCli::argsFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");

    QTest::newRow("unknown name") << QStringList{"args", "Nobody"} << 2
                                  << QStringLiteral("No virtual machine named Nobody\n");
    // Names compare exactly, as the tree's texts do.
    QTest::newRow("name in another case") << QStringList{"args", "broken"} << 2
                                          << QStringLiteral("No virtual machine named broken\n");
    QTest::newRow("build fails") << QStringList{"args", "Broken"} << 1
                                 << QStringLiteral("'lots' is not a valid integer value\n"
                                                   "Processors in [Hardware] of $V\n");
    QTest::newRow("unknown command") << QStringList{"start", "Broken"} << 2
                                     << QStringLiteral("Unknown command: start\n"
                                                       "Try 'vantrel-cli --help'.\n");
}

void TestCli::argsFailures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);

    CliFolder pf;
    QVERIFY(pf.ready());
    // Present for every row, so "broken" fails on its case alone and "start" fails although its
    // machine exists.
    const QString vm =
        pf.addVm(QStringLiteral("Broken"),
                 kMachineKeys + QList<QStringList>{{"Hardware", "Processors", "lots"}});
    const QByteArray before = TestProgramFolder::readAll(vm);

    const Run r = pf.run(args);
    QCOMPARE(r.exitCode, exitCode);
    // A failure must leave standard output empty, so that a script never takes half a command line
    // for a whole one.
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, err.replace(QLatin1String("$V"), vm));
    QCOMPARE(TestProgramFolder::readAll(vm), before);
}

void TestCli::help()
{
    CliFolder pf;
    QVERIFY(pf.ready());
    const Run r = pf.run({QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QLatin1String("vantrel-cli COMMAND")));
    QVERIFY(r.out.contains(QLatin1String("  list ")));
    QVERIFY(r.out.contains(QLatin1String("  args NAME ")));

    // Without a command the usage goes to standard error.
    const Run none = pf.run({});
    QCOMPARE(none.exitCode, 2);
    QCOMPARE(none.out, QString());
    QVERIFY(none.err.contains(QLatin1String("  args NAME ")));
}

// Runs on QCoreApplication, so no display is needed. Test functions may be defined below this line
// because the class above already declares them.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

void TestCli::controlCharactersAreShownEscaped_data()
{
    QTest::addColumn<QString>("name"); // of the machine in the store
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("shown"); // what stands for the control characters
    QTest::newRow("ESC in a name")
        << QStringLiteral("a\x1b[31mred") << QStringList{"list"} << QStringLiteral("a\\x1b[31mred");
    // U+009B is the one-character form of ESC [. It takes two bytes in UTF-8, but the expected
    // \x9b is its code point, not those bytes.
    QTest::newRow("bell and a C1 control in a name")
        << QStringLiteral("b\x07\u009b2J") << QStringList{"list"}
        << QStringLiteral("b\\x07\\x9b2J");
    QTest::newRow("ESC in a value") << QStringLiteral("plain") << QStringList{"args", "plain"}
                                    << QStringLiteral("\\x1b]0;t\\x07");
    QTest::newRow("ESC in a name asked for")
        << QStringLiteral("plain") << QStringList{"args", "\x1b]0;t\x07"}
        << QStringLiteral("No virtual machine named \\x1b]0;t\\x07");
}

// Names and values come from files anyone may write: nothing printed may
// steer the terminal.
void TestCli::controlCharactersAreShownEscaped()
{
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    QFETCH(QString, shown);
    CliFolder pf;
    QVERIFY(pf.ready());
    pf.addVm(name, kMachineKeys + QList<QStringList>{{"General", "Window Title", "\x1b]0;t\x07"}});
    // The exit code is not compared, since the last row asks for a machine that does not exist.
    const Run r = pf.run(args);
    // Rows print to either stream, so both are searched together.
    const QString all = r.out + r.err;
    QVERIFY2(all.contains(shown), qPrintable(all));
    // The category covers U+0000 to U+001F and U+007F to U+009F. Line break and tab are let
    // through because list separates records and fields with them.
    for (QChar c : all)
        QVERIFY2(c.category() != QChar::Other_Control || c == '\n' || c == '\t',
                 qPrintable(QStringLiteral("U+%1 in %2").arg(c.unicode(), 4, 16).arg(all)));
}

// Without XDG_RUNTIME_DIR the control sockets go to a private folder of the
// temporary one, without a word from Qt on the terminal.
void TestCli::quietWithoutRuntimeFolder()
{
    CliFolder pf;
    QVERIFY(pf.ready());
    // The installed emulator (from PATH) is probed, so the socket option is added.
    pf.addVm(QStringLiteral("quiet"),
             kMachineKeys + QList<QStringList>{{"Hardware", "CPUArc", "32 Bit"}});
    // A fresh temporary folder, so a vantrel folder found in it below was made by these runs.
    QTemporaryDir temp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    const Run list = pf.run({QStringLiteral("list")}, env);
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.err, QString());
    const Run args = pf.run(
        {QStringLiteral("args"), QStringLiteral("quiet"), QStringLiteral("--run-form")}, env);
    QCOMPARE(args.exitCode, 0);
    QVERIFY2(!args.err.contains(QLatin1String("QStandardPaths")), qPrintable(args.err));
    QVERIFY2(args.out.contains("unix:" + temp.path() + "/vantrel/"), qPrintable(args.out));
    // Qt keeps owner, user, group and other rights in one hex digit each. The mask 0x0777 drops
    // the owner digit, and the expected 0x0700 means full rights for the user and none for group
    // or others.
    QCOMPARE(QFileInfo(temp.path() + "/vantrel").permissions() & 0x0777,
             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}
