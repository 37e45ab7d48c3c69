/*
 * Checks which folders the program uses for its data, its shared files and its helper programs,
 * depending on where it is started from. The table-driven test builds small folder trees, hands
 * them to DetectProgramLayout and compares both the layout and the paths AppContext makes from it.
 * Other tests create the data folder, start the main window on an installed tree and run the
 * command-line program from one. Each test builds its own temporary tree, so their order does not
 * matter. The emulator started by the last test is noted in m_started, which cleanup() works off.
 */
#include "FakeEmulatorRecord.h"
#include "ScriptedPrompter.h"
#include "ScriptedServices.h"
#include "TestProgramFolder.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "platform/ProgramLayout.h"
#include "platform/Shell.h"
#include "shell/ui/TMain.h"
#include "vmdef/CatalogueModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Takes the place of QEMU: linked under QEMU's name, it leaves a record of the arguments it was
// started with, which the launch test reads back.
const QString kFake = QStringLiteral(VT_BIN_DIR "/fake_emulator");

// Copies a folder tree; symbolic links stay links.
bool copyTree(const QString &from, const QString &to)
{
    // Links to folders are not followed, so a linked folder arrives as one link and its contents
    // are not copied. Hidden and System bring in dot files and links whose target is gone.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    if (!QDir().mkpath(to))
        return false;
    while (it.hasNext()) {
        // The part of the path after from is appended to to. With from "/tmp/a" and to "/tmp/b",
        // "/tmp/a/VMs/disk.img" leaves "/VMs/disk.img" and becomes "/tmp/b/VMs/disk.img". So from
        // must be absolute and must not end in a slash, or the separator is lost.
        const QFileInfo fi(it.next());
        const QString target = to + fi.absoluteFilePath().mid(from.size());
        // Links are tested first because isDir() looks through a link: a linked folder would
        // otherwise become an empty real one. symLinkTarget() gives an absolute path, so the new
        // link points at the original target, not at a copy of it.
        if (fi.isSymLink()) {
            if (!QFile::link(fi.symLinkTarget(), target))
                return false;
        } else if (fi.isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(fi.absoluteFilePath(), target)) {
            // QFile::copy does not overwrite, so a file already in the target ends the copy with
            // false, while folders already there are accepted.
            return false;
        }
    }
    return true;
}

// Reports success for whatever is to be opened and starts nothing, so the window test cannot bring
// up an outside program.
class NoShell : public Shell
{
public:
    bool open(const QString &) override { return true; }
};

} // namespace

class TestProgramLayout : public QObject
{
    Q_OBJECT

    QList<qint64> m_started;

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // an emulator does not outlive a check that returned early. Clearing the list keeps a later
    // call from signalling a number the system may have reused.
    void cleanup()
    {
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                ::kill(pid, SIGKILL);
        m_started.clear();
    }

    // "@" stands for a temporary root. Folders listed in dirs exist.
    void detect_data()
    {
        // exe is the folder the program lies in, not the program file; xdg is the value passed on
        // for XDG_DATA_HOME. The last three columns are the folders expected back.
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("lib");

        // Nothing installed lies beside the folder, so the three results are the program's own
        // folder and the XDG value has no effect.
        QTest::newRow("portable folder") << QStringList{"@/vt"} << "@/vt"
                                         << "@/xdg"
                                         << "@/vt"
                                         << "@/vt"
                                         << "@/vt";
        // The build folder is called bin, but has no share/vantrel beside it.
        QTest::newRow("build folder bin") << QStringList{"@/build/bin"} << "@/build/bin"
                                          << "@/xdg"
                                          << "@/build/bin"
                                          << "@/build/bin"
                                          << "@/build/bin";
        // A portable folder copied to a stick that happens to have a share folder.
        QTest::newRow("copied portable folder")
            << QStringList{"@/stick/bin", "@/stick/share/doc"} << "@/stick/bin/"
            << "@/xdg"
            << "@/stick/bin"
            << "@/stick/bin"
            << "@/stick/bin";
        // An existing share/vantrel next to bin marks the installed layout. The lib folder is
        // expected although this row does not create it, so its path has to be derived and not
        // looked up.
        QTest::newRow("installed, XDG_DATA_HOME set")
            << QStringList{"@/usr/bin", "@/usr/share/vantrel"} << "@/usr/bin"
            << "@/xdg"
            << "@/xdg/vantrel"
            << "@/usr/share/vantrel"
            << "@/usr/lib/vantrel";
        // An empty value counts as unset and leads to .local/share/vantrel under the home folder,
        // which the test places at "@/home".
        QTest::newRow("installed, XDG_DATA_HOME unset")
            << QStringList{"@/usr/bin", "@/usr/share/vantrel"} << "@/usr/bin"
            << ""
            << "@/home/.local/share/vantrel"
            << "@/usr/share/vantrel"
            << "@/usr/lib/vantrel";
        // A relative value is invalid by the base-directory rules: ignored.
        QTest::newRow("installed, XDG_DATA_HOME relative")
            << QStringList{"@/usr/bin", "@/usr/share/vantrel"} << "@/usr/bin"
            << "xdg"
            << "@/home/.local/share/vantrel"
            << "@/usr/share/vantrel"
            << "@/usr/lib/vantrel";
        // A helper lies one level deeper than usr/bin, yet must arrive at the same three folders
        // as the main program.
        QTest::newRow("installed helper program")
            << QStringList{"@/usr/lib/vantrel", "@/usr/share/vantrel"} << "@/usr/lib/vantrel"
            << "@/xdg"
            << "@/xdg/vantrel"
            << "@/usr/share/vantrel"
            << "@/usr/lib/vantrel";
    }

    void detect()
    {
        QFETCH(QStringList, dirs);
        QFETCH(QString, exe);
        QFETCH(QString, xdg);
        QTemporaryDir tmp;
        // Takes its argument by value because replace() changes the string in place. With the root
        // "/tmp/x", "@/usr/bin" becomes "/tmp/x/usr/bin"; "xdg" and the empty string have no "@"
        // and pass through unchanged.
        const auto at = [&](QString s) { return s.replace(QLatin1Char('@'), tmp.path()); };
        // The folders have to exist before detection, since its result depends on what is on the
        // disk.
        for (const QString &d : dirs)
            QVERIFY(QDir().mkpath(at(d)));
        const ProgramLayout l = DetectProgramLayout(at(exe), at(xdg), at("@/home"));
        QFETCH(QString, data);
        QFETCH(QString, share);
        QFETCH(QString, lib);
        // In the row of the copied portable folder exe ends in a slash and the expected folder
        // does not, so the comparison also demands a path without the trailing slash.
        QCOMPARE(l.dataFolder, at(data));
        QCOMPARE(l.shareFolder, at(share));
        QCOMPARE(l.libFolder, at(lib));

        AppContext ctx;
        // The same three folders must come out of the context: programFile() answers from the data
        // folder, sharedFile() from the share folder and helperProgram() from the lib folder, with
        // subfolders in the name kept.
        UseProgramLayout(ctx, l);
        QCOMPARE(ctx.programFile("vantrel.ini"), at(data) + "/vantrel.ini");
        QCOMPARE(ctx.sharedFile("vantrel.pdf"), at(share) + "/vantrel.pdf");
        QCOMPARE(ctx.helperProgram("qemu/kqemu/inskqemu"), at(lib) + "/qemu/kqemu/inskqemu");
    }

    void createDataFolder()
    {
        QTemporaryDir tmp;
        // None of the parent folders exists yet, so the whole chain has to be made, not just the
        // last folder.
        ProgramLayout l = PortableLayout(tmp.filePath("home/.local/share/vantrel"));
        QString error;
        QVERIFY(CreateDataFolder(l, &error));
        // In the mask used below, 0x0070 holds Qt's read, write and execute bits for the group and
        // 0x0007 those for others; none of them may be set.
        QVERIFY(QFileInfo(l.dataFolder).isDir());
        // Only its owner may look into a user's machines.
        QCOMPARE(QFileInfo(l.dataFolder).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(CreateDataFolder(l, &error)); // already there
        QVERIFY(error.isEmpty());

        // A plain file in the middle of the path makes the creation fail for any user, even for
        // root, whom missing permissions would not stop.
        QFile blocker(tmp.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        l = PortableLayout(tmp.filePath("file/vantrel"));
        QVERIFY(!CreateDataFolder(l, &error));
        QVERIFY2(error.startsWith("Vantrel cannot create its data folder " + l.dataFolder + ".\n"),
                 qPrintable(error));
    }

    // The window of an installed program: the data folder is made on first
    // start and holds the tables; the pictures come from the share folder.
    void installedWindowFirstStart()
    {
        QTemporaryDir tmp;
        QVERIFY(QDir().mkpath(tmp.filePath("usr/bin")));
        QVERIFY(QDir().mkpath(tmp.filePath("usr/share/vantrel")));
        // The picture file is put in the share folder and nowhere else, so pictures that load must
        // have come from there.
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/vantreldll.rcc"),
                            tmp.filePath("usr/share/vantrel/vantreldll.rcc")));
        const ProgramLayout l =
            DetectProgramLayout(tmp.filePath("usr/bin"), tmp.filePath("xdg"), tmp.path());
        ScriptedPrompter prompter;
        NoShell shell;
        ScriptedServices services{ServiceAbsent};
        TMain w(l, &prompter, &shell, &services);
        QVERIFY(!w.startupFailed());
        QCOMPARE(prompter.messageTexts(), QStringList());
        // In an installed layout the context's programFolder is the data folder, not the folder of
        // the executable.
        QCOMPARE(w.ctx().programFolder, tmp.filePath("xdg/vantrel"));
        for (const char *table : {"vmstore.dat", "process.dat", "opsys.dat"})
            QVERIFY2(QFile::exists(tmp.filePath("xdg/vantrel/") + table), table);
        QVERIFY(QFileInfo(tmp.filePath("xdg/vantrel/VMs")).isDir());
        QCOMPARE(w.images().MIL.size(), 91);
        // The picture file is still the one file in the share folder: starting the window wrote no
        // file beside it.
        QVERIFY(QDir(tmp.filePath("usr/share/vantrel")).entryList(QDir::Files).size() == 1);
    }

    // A machine made in a portable folder, copied with that folder's files
    // into the data folder, lists and launches from the installed vantrel-cli
    // with its paths in the data folder.
    void portableMachineLaunchesInstalled()
    {
        TestProgramFolder portable;
        QVERIFY(QDir().mkpath(portable.file("qemu")));
        // copyTree() keeps this a link, so the copied folder also starts the fake emulator from
        // the build folder.
        QVERIFY(QFile::link(kFake, portable.file("qemu/qemu-system-i386")));
        portable.writeFile("VMs/disk.img", QByteArray(512, '\0'));
        // The disk is given by its bare name, which is what lets the machine move: the launch has
        // to complete it with the folder the machine is in now.
        portable.addVm(QStringLiteral("Moved"), {{"General", "Arc", "x86"},
                                                 {"General", "VM Store ID", "0"},
                                                 {"Hardware", "CPUArc", "32 Bit"},
                                                 {"Hardware", "Disable Accelerator", "Yes"},
                                                 {"Hardware", "Vantrel Client", "No"},
                                                 {"Hardware", "RAM", "64"},
                                                 {"Drives", "HDA", "disk.img"}});

        QTemporaryDir tmp;
        const QString data = tmp.filePath("xdg/vantrel");
        QVERIFY(copyTree(portable.path(), data));
        QVERIFY(QDir().mkpath(tmp.filePath("usr/bin")));
        QVERIFY(QDir().mkpath(tmp.filePath("usr/share/vantrel")));
        const QString cli = tmp.filePath("usr/bin/vantrel-cli");
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/vantrel-cli"), cli));
        QTemporaryDir records;

        // Runs the installed program and returns its exit code and its output, standard error
        // appended to standard output. The XDG variables keep it away from the data of the user
        // who runs the tests, and FAKE_EMU_MODE is removed so that a value set outside cannot
        // change how the emulator behaves.
        const auto run = [&](const QStringList &args) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_DATA_HOME", tmp.filePath("xdg"));
            env.insert("XDG_CACHE_HOME", tmp.filePath("cache"));
            env.insert("FAKE_EMU_RECORD_DIR", records.path());
            env.remove("FAKE_EMU_MODE");
            p.setProcessEnvironment(env);
            p.start(cli, args);
            p.waitForFinished(20000);
            return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()) +
                                                    QString::fromUtf8(p.readAllStandardError()));
        };
        const QString vm = data + "/VMs/Moved.vm2";
        const auto listed = run({"list"});
        QCOMPARE(listed.first, 0);
        // An exact comparison: as both output channels are joined, a warning on standard error
        // would fail it too.
        QCOMPARE(listed.second, "Moved\tStopped\t" + vm + "\n");

        const auto launched = run({"launch", "Moved"});
        QVERIFY2(launched.first == 0, qPrintable(launched.second));
        const qint64 pid = launched.second.trimmed().toLongLong();
        m_started << pid;
        // The emulator writes its record on its own time, possibly after the launch command has
        // returned, so the test waits for it.
        QTRY_VERIFY(recordExists(records.path(), pid));
        const QStringList args = readRecord(records.path(), pid).args;
        QVERIFY2(args.contains("file=" + data + "/VMs/disk.img,index=0,media=disk"),
                 qPrintable(args.join(" ")));
        QCOMPARE(IniFile::readString(vm, "General", "Status"), QStringLiteral("Running"));
        // The portable folder it came from is untouched.
        QCOMPARE(IniFile::readString(portable.file("VMs/Moved.vm2"), "General", "Status"),
                 QStringLiteral("Stopped"));
    }
};

// Creates a QApplication, which the main window's widgets need. The moc file is included because
// the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestProgramLayout)
#include "tst_programlayout.moc"
