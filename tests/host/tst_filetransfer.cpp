/*
 * Checks file sharing with guests over FTP, from the set-up window to the real server program. The
 * window tests drive the dialogs and the main window's menu with scripted answers, then read
 * vantrel.ini back. The server tests write such a file, start VTFTServ on it and talk to it
 * through short Python scripts whose printed lines are compared. XDG_RUNTIME_DIR is set once
 * before all tests, because the server and the code that looks for it must agree on where the
 * control socket lives.
 */
#include "ScriptedPrompter.h"
#include "ScriptedServices.h"
#include "TestProgramFolder.h"
#include "host/FileTransfer.h"
#include "host/ui/TFTPSetup.h"
#include "host/ui/TInfo.h"
#include "host/ui/TSelDir.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// Reports success without opening anything, so the main window can't start desktop programs during
// a test.
class NoShell : public Shell
{
public:
    bool open(const QString &) override { return true; }
};

// The default text tells a key that was not written from one written with an empty value, which
// would otherwise both read as "".
QString ini(TestProgramFolder &f, const QString &section, const QString &key)
{
    return IniFile::readString(f.file(QStringLiteral("vantrel.ini")), section, key,
                               QStringLiteral("<missing>"));
}

// One running server program, ended by its pid.
class Server
{
public:
    // Ends the process when a failing check leaves the test early, so no server outlives its test.
    ~Server() { end(); }
    // Starts the server on the given settings file and waits for its first line. It succeeds only
    // if that line announces a port above 0, so a server that quits with an error counts as not
    // started.
    bool start(const QString &iniFile)
    {
        p.setProgram(QStringLiteral(VT_BIN_DIR "/VTFTServ"));
        p.setArguments({iniFile});
        p.start();
        if (!p.waitForStarted())
            return false;
        // The first line names the port the system gave.
        while (!p.canReadLine() && p.state() == QProcess::Running)
            p.waitForReadyRead(10000);
        // Takes the digits after the last colon, so a line ending in ":40123" gives 40123. Without
        // a colon the whole line is converted, which gives 0 and fails the check below.
        const QByteArray line = p.readLine().trimmed();
        port = line.mid(line.lastIndexOf(':') + 1).toInt();
        return line.startsWith("Listening on") && port > 0;
    }
    // Asks with SIGTERM first and kills only after 5 seconds without an end. Calling it again does
    // nothing once the process has ended, so a test may call it before the destructor does.
    void end()
    {
        if (p.state() != QProcess::NotRunning) {
            ::kill(pid_t(p.processId()), SIGTERM);
            if (!p.waitForFinished(5000))
                p.kill();
            p.waitForFinished(2000);
        }
    }
    // Open to the tests, which read the server's remaining output after end().
    QProcess p;
    int port = 0;
};

// Runs a few lines of Python with an ftplib connection "f" already made.
QString ftp(int port, const QString &body, const QString &source = QStringLiteral("127.0.0.1"),
            bool asNobody = false)
{
    // The shared beginning: out() prints one line, and get() returns a file's text or the first
    // three characters of the server's refusal, such as "550". A failed connection prints "no
    // connection" and ends the script normally. The body is added after the placeholders are
    // filled, so percent signs in it stay as they are.
    const QString script =
        QStringLiteral("import ftplib, io, sys\n"
                       "def out(*a): print(*a, flush=True)\n"
                       "def get(p):\n"
                       "    b = io.BytesIO()\n"
                       "    try:\n"
                       "        f.retrbinary('RETR ' + p, b.write); return b.getvalue().decode()\n"
                       "    except ftplib.error_perm as e: return str(e)[:3]\n"
                       "try:\n"
                       "    f = ftplib.FTP(timeout=10, source_address=('%1', 0))\n"
                       "    f.connect('127.0.0.1', %2)\n"
                       "except (OSError, EOFError) as e:\n"
                       "    out('no connection'); sys.exit(0)\n")
            .arg(source)
            .arg(port) +
        body;
    QProcess py;
    // Changing to user and group 65534 needs root, so callers ask for it only then. The
    // supplementary groups are dropped too, or one of them could still give access to a file.
    if (asNobody)
        py.start(QStringLiteral("setpriv"),
                 {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"),
                  QStringLiteral("-c"), script});
    else
        py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    if (!py.waitForFinished(30000))
        py.kill();
    // Error output is appended, so a Python traceback shows up in the failed comparison instead of
    // being lost.
    return QString::fromUtf8(py.readAllStandardOutput() + py.readAllStandardError()).trimmed();
}

// Matches the user and password that sharedFolderOnly() writes to its settings file.
const QString kLogin = QStringLiteral("f.login('ABCD', 'WXYZ')\n");

} // namespace

class TestFileTransfer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;

private slots:
    void initTestCase()
    {
        // The server's local socket lives here, apart from other runs.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    // The rows set the two boxes and two fields, then name the four values expected in the file
    // and the messages expected on saving.
    void setupSaves_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("allow");
        QTest::addColumn<QStringList>("written"); // Share All, Enable Folder, Share Dir, Allow
        QTest::addColumn<QStringList>("told");
        // A path left in the field is not saved when the whole system is shared: "/srv/old" goes
        // in and Share Dir comes out empty.
        QTest::newRow("full") << true << false << "/srv/old"
                              << "" << QStringList{"1", "0", "", ""} << QStringList();
        QTest::newRow("folder") << false << true << "/srv/share"
                                << "10.0.0.5;10.0.0.6"
                                << QStringList{"0", "1", "/srv/share", "10.0.0.5;10.0.0.6"}
                                << QStringList();
        QTest::newRow("nothing") << false << false << ""
                                 << "" << QStringList{"0", "0", "", ""} << QStringList();
        // Folder sharing without a path saves nothing, not even the allow list, so all four keys
        // stay missing and the user is told why.
        QTest::newRow("folder without path")
            << false << true << ""
            << "10.0.0.5" << QStringList{"<missing>", "<missing>", "<missing>", "<missing>"}
            << QStringList{"Please select a path to share"};
    }
    void setupSaves()
    {
        QFETCH(bool, full);
        QFETCH(bool, folder);
        QFETCH(QString, path);
        QFETCH(QString, allow);
        QFETCH(QStringList, written);
        QFETCH(QStringList, told);
        TestProgramFolder f(false);
        ScriptedPrompter prompter;
        f.ctx().prompter = &prompter;
        TFTPSetup d(f.ctx());
        d.show();
        d.Full->setChecked(full);
        d.Justfol->setChecked(folder);
        d.SharePath->setText(path);
        d.AList->setText(allow);
        QTest::mouseClick(d.Save, Qt::LeftButton);
        // The window closes in every row, including the one where nothing was saved.
        QVERIFY(!d.isVisible());
        const QString FT = QStringLiteral("FileTransfer");
        QCOMPARE(QStringList({ini(f, FT, "Share All"), ini(f, FT, "Enable Folder"),
                              ini(f, FT, "Share Dir"), ini(f, FT, "Allow")}),
                 written);
        QCOMPARE(prompter.messageTexts(), told);
        // Only rows that saved something can be read back. Showing the window again must load the
        // values from the file.
        if (told.isEmpty()) {
            // Shown again: the saved values.
            d.show();
            QCOMPARE(d.Full->isChecked(), full);
            QCOMPARE(d.Justfol->isChecked(), folder);
            QCOMPARE(d.AList->text(), allow);
        }
    }

    void setupBoxesExcludeEachOtherAndBrowse()
    {
        TestProgramFolder f(false);
        ScriptedPrompter prompter;
        f.ctx().prompter = &prompter;
        TFTPSetup d(f.ctx());
        TSelDir sel;
        d.setFolderDialog(&sel);
        d.show();
        // The box that is ticked first wins. While Full is on, ticking Justfol has no lasting
        // effect, and the second half checks the same the other way round.
        d.Full->setChecked(true);
        d.Justfol->setChecked(true);
        QVERIFY(d.Full->isChecked());
        QVERIFY(!d.Justfol->isChecked());
        d.Full->setChecked(false);
        d.Justfol->setChecked(true);
        d.Full->setChecked(true);
        QVERIFY(!d.Full->isChecked());

        // ".." takes the folder shown in the tree on OK, nothing on Cancel.
        prompter.dialogHandler = [&](QObject *) {
            // Plays the user inside the folder dialog: picks a folder in the tree and confirms.
            // The return value is what Browse sees as the dialog's result.
            sel.showFolder(f.path());
            sel.accept();
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(d.Browse, Qt::LeftButton);
        QCOMPARE(d.SharePath->text(), f.path());
        prompter.dialogHandler = [](QObject *) { return int(QDialog::Rejected); };
        d.SharePath->setText(QStringLiteral("/kept"));
        QTest::mouseClick(d.Browse, Qt::LeftButton);
        QCOMPARE(d.SharePath->text(), QStringLiteral("/kept"));
    }

    void infoBoxShowsLoginAndCanBeSuppressed()
    {
        TestProgramFolder f(false);
        ScriptedPrompter prompter;
        f.ctx().prompter = &prompter;
        // The section and key names are in mixed case on purpose: the login must be found whatever
        // case the file uses.
        f.writeFile(QStringLiteral("vantrel.ini"),
                    "[filetransfer]\r\nuser=ABCD\r\nPASSWORD=WXYZ\r\nPort=2200\r\n");
        TInfo box(f.ctx());
        QVERIFY(box.Lines->text().contains(QLatin1String("User Name:  ABCD\nPassword:  WXYZ\n")));
        QVERIFY(box.Lines->text().contains(QLatin1String("10.0.2.2, port 2200")));
        QVERIFY(FtpInfoWanted(f.ctx()));
        // Closing the box without the tick must leave the key unwritten; only the second accept(),
        // with Disable ticked, writes "1" and turns the box off.
        box.accept();
        QCOMPARE(ini(f, "General", "No Info"), QStringLiteral("<missing>"));
        box.Disable->setChecked(true);
        box.accept();
        QCOMPARE(ini(f, "General", "No Info"), QStringLiteral("1"));
        QVERIFY(!FtpInfoWanted(f.ctx()));
        // Without keys the server's own login is shown.
        TestProgramFolder bare(false);
        // A folder without a settings file: the box falls back to USER and PASS.
        TInfo plain(bare.ctx());
        QVERIFY(plain.Lines->text().contains(QLatin1String("User Name:  USER\nPassword:  PASS")));
    }

    // The menu commands of the main window with the real server program.
    void startAndStopFromTheMenu_data()
    {
        QTest::addColumn<bool>("noInfo");
        QTest::newRow("information box") << false;
        QTest::newRow("no information box") << true;
    }
    void startAndStopFromTheMenu()
    {
        QFETCH(bool, noInfo);
        TestProgramFolder f;
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/VTFTServ"), f.file("VTFTServ")));
        // Port 0 lets the system choose, so no fixed port can be in use already. The password is
        // set because the server refuses its built-in one. An empty "No Info" value counts as the
        // box still being wanted.
        f.writeFile(QStringLiteral("vantrel.ini"),
                    QStringLiteral("[General]\r\nWizardComplete=1\r\nNo Info=%1\r\n"
                                   "[FileTransfer]\r\nPort=0\r\nPassword=Own-Secret\r\n")
                        .arg(noInfo ? "1" : "")
                        .toUtf8());
        ScriptedPrompter prompter;
        NoShell shell;
        ScriptedServices services(ServiceAbsent);
        TMain w(f.path(), &prompter, &shell, &services);
        w.fileTransfer()->setStartWatchMs(60000);
        prompter.dialogHandler = [](QObject *) { return int(QDialog::Accepted); };

        Action(w, "FTPStart")->trigger();
        // The information box is the only dialog on this path, so the count is 1 with it and 0
        // when it is turned off.
        QCOMPARE(prompter.dialogs.size(), noInfo ? 0 : 1);
        // The command returns before the server is up, so its running state is polled.
        QTRY_VERIFY_WITH_TIMEOUT(FileTransferServer::isRunning(), 20000);
        // A second start says so instead of failing on the port.
        Action(w, "FTPStart")->trigger();
        QCOMPARE(prompter.messageTexts().last(),
                 QStringLiteral("The file transfer server is already running."));
        // Cleared so that the check after stopping sees only messages from the stop itself.
        prompter.messages.clear();

        Action(w, "FTPStop")->trigger();
        QVERIFY(prompter.messages.isEmpty());
        // The server is gone once its control socket has disappeared. The second stop must come
        // after that, or it could still reach a server that is shutting down.
        QTRY_VERIFY(!QFile::exists(FileTransferServer::controlSocketPath()));
        Action(w, "FTPStop")->trigger();
        QVERIFY2(prompter.messageTexts() == QStringList{"Unable to stop the FTP Server!"},
                 qPrintable(prompter.messageTexts().join(QLatin1Char('|'))));
    }

    void startFailureIsShown()
    {
        TestProgramFolder f;
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/VTFTServ"), f.file("VTFTServ")));
        // Holds a port for the whole test, so the server, told to use the same one, can't bind it.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        f.writeFile(QStringLiteral("vantrel.ini"),
                    QStringLiteral("[FileTransfer]\r\nPort=%1\r\nPassword=Own-Secret\r\n")
                        .arg(taken.serverPort())
                        .toUtf8());
        ScriptedPrompter prompter;
        f.ctx().prompter = &prompter;
        FileTransferServer server(f.ctx());
        QSignalSpy failed(&server, &FileTransferServer::startFailed);
        server.start();
        // The failure comes from the child process after start() has returned, so it arrives as a
        // signal and is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        // value(0) gives an empty string when there was no message, which fails the check without
        // an out-of-range access.
        QVERIFY2(prompter.messageTexts().value(0).contains(QLatin1String("Cannot listen on port")),
                 qPrintable(prompter.messageTexts().join('|')));
    }

    // The real server with a real FTP client.
    void sharedFolderOnly()
    {
        QTemporaryDir dir;
        const QString share = dir.filePath(QStringLiteral("share"));
        QDir().mkpath(share);
        QDir().mkpath(dir.filePath(QStringLiteral("outside")));
        QFile a(share + QStringLiteral("/a.txt"));
        QVERIFY(a.open(QIODevice::WriteOnly));
        a.write("hello");
        a.close();
        QFile s(dir.filePath(QStringLiteral("outside/secret.txt")));
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write("secret");
        s.close();
        // A link within the shared folder that leads out of it, used below as one of three ways to
        // reach the outside file.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("outside")), share + "/out"));
        const QString iniFile = dir.filePath(QStringLiteral("vantrel.ini"));
        IniFile::writeString(iniFile, "FileTransfer", "Enable Folder", "1");
        IniFile::writeString(iniFile, "FileTransfer", "Share Dir", share);
        IniFile::writeString(iniFile, "FileTransfer", "Port", "0");
        IniFile::writeString(iniFile, "FileTransfer", "User", "ABCD");
        IniFile::writeString(iniFile, "FileTransfer", "Password", "WXYZ");
        Server srv;
        QVERIFY(srv.start(iniFile));

        // Tried with the right user name, so the refusal can only be due to the password.
        QCOMPARE(ftp(srv.port, "try:\n    f.login('ABCD', 'WRONG')\n"
                               "except ftplib.error_perm as e: out(e)\n"),
                 QStringLiteral("530 Authentication failed."));
        // Prints four lines: the listing, the text of a.txt, the three refusal codes and the reply
        // to PASV. The upload prints nothing and is checked on disk afterwards.
        const QString out =
            ftp(srv.port, kLogin +
                              "out(sorted(f.nlst()))\n"
                              "out(get('a.txt'))\n"
                              "f.storbinary('STOR up.txt', io.BytesIO(b'uploaded'))\n"
                              "out(get('../outside/secret.txt'), get('" +
                              dir.filePath("outside/secret.txt") +
                              "'), get('out/secret.txt'))\n"
                              "out(f.sendcmd('PASV'))\n");
        // Lines are read with value(), which gives an empty string for a missing one, so a script
        // that stopped early fails the comparison instead of crashing the test.
        const QStringList lines = out.split(QLatin1Char('\n'));
        // Listed before the upload, so up.txt is not in it. The link itself is visible, though
        // nothing can be fetched through it.
        QCOMPARE(lines.value(0), QStringLiteral("['a.txt', 'out']"));
        QCOMPARE(lines.value(1), QStringLiteral("hello"));
        // Outside the folder: by "..", by an absolute path, through a link.
        QCOMPARE(lines.value(2), QStringLiteral("550 550 550"));
        // Guests on user networking must be sent to the host's guest-side address.
        QVERIFY2(lines.value(3).startsWith(QLatin1String("227 Entering passive mode (10,0,2,2,")),
                 qPrintable(out));
        QFile up(share + QStringLiteral("/up.txt"));
        QVERIFY(up.open(QIODevice::ReadOnly));
        QCOMPARE(up.readAll(), QByteArray("uploaded"));

        // The server is ended first so that its output is complete. Neither the user name nor the
        // password may appear in what it printed, although one login failed and one succeeded.
        srv.end();
        const QString said = QString::fromUtf8(srv.p.readAll());
        QVERIFY2(!said.contains(QLatin1String("ABCD")) && !said.contains(QLatin1String("WXYZ")),
                 qPrintable(said));
    }

    // With the built-in password every local user could log in: nothing
    // serves until the user has set one of their own, which then only the
    // user can read. The client runs as another user where the test can.
    void builtInPasswordNeverServes_data()
    {
        // Both rows must behave alike: leaving the key out and writing the built-in password into
        // the file are the same case.
        QTest::addColumn<QString>("password"); // "Password" in vantrel.ini; "<none>": no key
        QTest::newRow("no password") << "<none>";
        QTest::newRow("the built-in one written out") << "PASS";
    }
    void builtInPasswordNeverServes()
    {
        QFETCH(QString, password);
        TestProgramFolder f;
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/VTFTServ"), f.file("VTFTServ")));
        const QString iniFile = f.file("vantrel.ini");
        f.writeFile("vantrel.ini",
                    ("[General]\r\nWizardComplete=1\r\nNo Info=1\r\n[FileTransfer]\r\nPort=0\r\n"
                     "Share All=1\r\n" +
                     (password == "<none>" ? QString() : "Password=" + password + "\r\n"))
                        .toUtf8());
        // The file starts out readable for group and others, so the permission check further down
        // shows that setting the password narrowed it.
        QFile(iniFile).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadOther | QFileDevice::ReadGroup);
        // Others may enter and list the folder, so when another user can't read the settings file,
        // it is the file's own permissions that stop them.
        QFile(f.path()).setPermissions(QFile(f.path()).permissions() | QFileDevice::ExeOther |
                                       QFileDevice::ReadOther);

        // The server program itself refuses.
        QProcess direct;
        // Started without the main window, to show that the rule is kept by the server too and not
        // just by the menu.
        direct.start(f.file("VTFTServ"), {iniFile});
        QVERIFY(direct.waitForFinished(20000));
        QCOMPARE(direct.exitCode(), 1);
        QVERIFY(direct.readAllStandardError().contains("needs a password of its own"));

        // The menu asks for one in the set-up first; without it nothing starts.
        ScriptedPrompter prompter;
        NoShell shell;
        ScriptedServices services(ServiceAbsent);
        TMain w(f.path(), &prompter, &shell, &services);
        w.fileTransfer()->setStartWatchMs(60000);
        // What the scripted user enters as password; the handler reads it by reference, so
        // changing it here changes the next answer.
        QString typed;
        prompter.dialogHandler = [&typed](QObject *d) {
            auto *setup = qobject_cast<TFTPSetup *>(d);
            if (!setup)
                return int(QDialog::Accepted);
            // Showing the window loads the saved values, so the password is typed after that or it
            // would be overwritten.
            setup->show();
            setup->Password->setText(typed);
            setup->accept();
            return int(QDialog::Accepted);
        };
        // Neither an empty password nor the built-in one gets past the set-up: each time the
        // window was opened, the message follows and no server runs.
        for (const QString &refused : {QString(), QStringLiteral("PASS")}) {
            typed = refused;
            prompter.messages.clear();
            Action(w, "FTPStart")->trigger();
            QVERIFY(qobject_cast<TFTPSetup *>(prompter.dialogs.last()));
            QCOMPARE(prompter.messageTexts().last(), MsgFtpNeedsPassword());
            QVERIFY(!FileTransferServer::isRunning());
        }
        // A port free now, so the client knows where to go.
        int port = 0;
        {
            // The probe closes at the end of this block, which frees the port for the server. With
            // Port=0 the test would have no way to learn the number, as the menu starts the server
            // out of its sight.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        QVERIFY(IniFile::writeString(iniFile, "FileTransfer", "Port", QString::number(port)));
        typed = "Own-Secret";
        Action(w, "FTPStart")->trigger();
        // The server is a separate process, so it is told to quit on every way out of the test,
        // including a failed check.
        const auto stop = qScopeGuard([] { FileTransferServer::postQuit(); });
        QTRY_VERIFY_WITH_TIMEOUT(FileTransferServer::isRunning(), 20000);
        // The mask drops Qt's owner bits and keeps user, group and others. What is left must be
        // read and write for the user, 0x0600, with nothing for group or others.
        QCOMPARE(QFileInfo(iniFile).permissions() & 0x0777,
                 QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(ini(f, "FileTransfer", "Password"), "Own-Secret");

        // Only root can start the client as another user. Otherwise it runs as the file's owner,
        // who can read the file, so the expected second line differs.
        const bool root = ::geteuid() == 0;
        // Two lines come back: the built-in login is refused even though a server now runs, and
        // the settings file with the new password is tried directly from disk.
        QCOMPARE(ftp(port,
                     "try:\n    f.login('USER', 'PASS'); out('in')\n"
                     "except ftplib.error_perm as e: out(e)\n"
                     "try:\n    open('" +
                         iniFile +
                         "').read(); out('read')\n"
                         "except OSError as e: out('unreadable')\n",
                     QStringLiteral("127.0.0.1"), root),
                 root ? QStringLiteral("530 Authentication failed.\nunreadable")
                      : QStringLiteral("530 Authentication failed.\nread"));
        // A NUL byte in a path is a bad argument, not the end of the session.
        QCOMPARE(ftp(port,
                     "f.login('USER', 'Own-Secret')\n"
                     "try:\n    f.sendcmd('RETR a\\0b')\n"
                     "except ftplib.error_perm as e: out(str(e)[:3])\n"
                     "out(f.pwd())\n",
                     QStringLiteral("127.0.0.1"), root),
                 QStringLiteral("501\n/"));
        Action(w, "FTPStop")->trigger();
        // Waits for the end, since the next row needs to begin with no server running.
        QTRY_VERIFY(!FileTransferServer::isRunning());
    }

    void nothingSharedAndAllowList_data()
    {
        // "keys" is added to the [FileTransfer] section, "source" is the address the client
        // connects from, and "result" is the one line its script prints.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("result");
        // The login is correct here; it is refused because there would be nothing to show.
        QTest::newRow("nothing shared") << "Share All=0\r\nEnable Folder=0\r\n"
                                        << "127.0.0.1"
                                        << "530 No folder is shared.";
        QTest::newRow("whole system") << "Share All=1\r\n"
                                      << "127.0.0.1"
                                      << "/";
        QTest::newRow("not allowed") << "Share All=1\r\nAllow=192.0.2.7\r\n"
                                     << "127.0.0.2"
                                     << "no connection";
        QTest::newRow("loopback always") << "Share All=1\r\nAllow=192.0.2.7\r\n"
                                         << "127.0.0.1"
                                         << "/";
        // The entries are separated by semicolons, and the blank after one must not keep the
        // second address from matching.
        QTest::newRow("listed") << "Share All=1\r\nAllow=192.0.2.7; 127.0.0.2\r\n"
                                << "127.0.0.2"
                                << "/";
    }
    void nothingSharedAndAllowList()
    {
        QFETCH(QString, keys);
        QFETCH(QString, source);
        QFETCH(QString, result);
        QTemporaryDir dir;
        const QString iniFile = dir.filePath(QStringLiteral("vantrel.ini"));
        QFile i(iniFile);
        QVERIFY(i.open(QIODevice::WriteOnly));
        i.write(("[FileTransfer]\r\nPort=0\r\nUser=ABCD\r\nPassword=WXYZ\r\n" + keys).toUtf8());
        i.close();
        Server srv;
        QVERIFY(srv.start(iniFile));
        // On success the script prints the current folder, "/". A client that is turned away may
        // notice it on connecting or only at login; both places print "no connection", so the row
        // does not depend on which one it is.
        QCOMPARE(ftp(srv.port,
                     "try:\n    f.login('ABCD', 'WXYZ'); out(f.pwd())\n"
                     "except ftplib.error_perm as e: out(e)\n"
                     "except (EOFError, OSError): out('no connection')\n",
                     source),
                 result);
    }
};

QTEST_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
