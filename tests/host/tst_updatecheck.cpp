/*
 * Runs UpdateCheck against a small local HTTP server and checks what it offers, tells the user,
 * writes to the ini file and opens in the shell. A fetching test sets the server's answer, builds
 * a Fixture aimed at that address, starts a check through the menu slot or the start-up call, and
 * waits for checkDone before it looks at results. The update dialog is answered by a handler in
 * the Fixture, which records what the dialog held and returns a preset button. The same outcome is
 * often tried both ways, because a check the user asked for must report trouble while one at
 * start-up must stay silent.
 */
#include "RecordingShell.h"
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "host/UpdateCheck.h"
#include "host/ui/TUpConf.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// A small HTTP server on 127.0.0.1 answering every GET with one response.
class HttpServer : public QTcpServer
{
public:
    // Status and body are read when a request comes in, so a test may set them after the server
    // has started listening. A status other than 200 is sent with the reason "Not Found".
    int status = 200;
    QByteArray body;
    // Targets of the answered requests in order of arrival; an empty list shows that nothing was
    // fetched.
    QStringList paths;

    HttpServer()
    {
        // Without a port argument the system picks a free one, so test runs don't collide on a
        // fixed number.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // emptied.
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // For "GET /version.txt HTTP/1.1" the part at index 1 is "/version.txt";
                    // value() gives an empty array if there is no such part.
                    paths << QString::fromLatin1(request.split(' ').value(1));
                    s->write("HTTP/1.1 " + QByteArray::number(status) +
                             (status == 200 ? " OK" : " Not Found") +
                             "\r\nContent-Type: text/plain\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                             body);
                    // Closes only after the buffered response has been written, so the client gets
                    // the full body.
                    s->disconnectFromHost();
                });
                // The socket is the sender of this signal, so it may not be deleted directly here;
                // deleteLater waits for the event loop.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // Ask for this while the server listens: after close() serverPort() is 0 and the address is
    // lost.
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/version.txt").arg(serverPort());
    }
};

// Member order matters: the check takes the folder's context, so the folder comes first, and the
// check is destroyed before the dialog, shell and prompter it works with. The handler captures
// this, so a Fixture must stay where it was built.
struct Fixture
{
    TestProgramFolder folder{false};
    ScriptedPrompter prompter;
    RecordingShell shell;
    TUpConf dialog;
    // Built before the constructor body fills the context, so the tests depend on the check
    // reading prompter, shell, folder and settings when it needs them.
    UpdateCheck check{folder.ctx()};
    // What the dialog showed, and the box the user leaves.
    QString shown;
    bool boxShown = false;
    bool leaveBox = false;
    // A test that sets no button cancels the offer.
    int button = QDialog::Rejected;

    // The text of enable goes into the file unchanged, but only an exact "Yes" turns updatesOn on;
    // an empty string leaves it off.
    explicit Fixture(const QString &url, const QString &enable = QStringLiteral("Yes"))
    {
        // File and in-memory settings are filled separately with the same values; change one and
        // the other must follow, or a test starts from a state that disagrees with itself.
        folder.writeFile(QStringLiteral("vantrel.ini"),
                         QStringLiteral("[Updates]\r\nEnableUpdates=%1\r\nURL=%2\r\nVersion=6\r\n")
                             .arg(enable, url)
                             .toUtf8());
        folder.ctx().prompter = &prompter;
        folder.ctx().shell = &shell;
        // The download helper of the build.
        folder.ctx().libFolder = QStringLiteral(VT_BIN_DIR);
        // The installed version for the data rows: 6.1 is newer, 6 equal and 5.9 older.
        folder.ctx().settings.version = 6;
        folder.ctx().settings.updatesOn = enable == QLatin1String("Yes");
        folder.ctx().settings.updateUrl = url;
        check.setDialog(&dialog);
        // The box is read before it is overwritten; in the other order boxShown would just repeat
        // leaveBox.
        prompter.dialogHandler = [this](QObject *) {
            shown = dialog.Ver->text();
            boxShown = dialog.NoUp->isChecked();
            dialog.NoUp->setChecked(leaveBox);
            return button;
        };
    }
    // Reads the file again, so it shows what was really stored and not what the settings in memory
    // say.
    QString enable()
    {
        return IniFile::readString(folder.file(QStringLiteral("vantrel.ini")),
                                   QStringLiteral("Updates"), QStringLiteral("EnableUpdates"));
    }
};

} // namespace

// QtTest fills a table from the slot ending in _data and runs the slot of the same name once per
// row; QFETCH finds columns by name.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void versionFile_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("shown"); // empty: no offer
        QTest::addColumn<QStringList>("told");
        const QStringList latest{"You have the latest version of Vantrel"};
        QTest::newRow("newer") << QByteArray("Version=6.1\r\n") << false << "Version 6.1"
                               << QStringList();
        // Keys in mixed letter case and two Version lines. The first must count: 7 is above 6 and
        // gives an offer, while 1 would give none. The details text replaces the "Version 7"
        // wording.
        QTest::newRow("newer with details")
            << QByteArray("url=http://example.invalid/get\nDETAILS=Vantrel 7 is out\n"
                          "Version=7\nVersion=1\n")
            << true << "Vantrel 7 is out" << QStringList();
        QTest::newRow("equal, manual") << QByteArray("Version=6\n") << true << "" << latest;
        QTest::newRow("equal, start-up")
            << QByteArray("Version=6\n") << false << "" << QStringList();
        QTest::newRow("older, manual") << QByteArray("Version=5.9\n") << true << "" << latest;
        // A missing version counts as nothing newer, unlike one that is present but not a number,
        // which is an error.
        QTest::newRow("no version") << QByteArray("Details=x\n") << true << "" << latest;
        QTest::newRow("not a number, manual")
            << QByteArray("Version=six\n") << true << ""
            << QStringList{"Unable to check for updates: the offered version is not a number."};
        QTest::newRow("not a number, start-up")
            << QByteArray("Version=six\n") << false << "" << QStringList();
        QTest::newRow("empty body, manual")
            << QByteArray() << true << ""
            << QStringList{"Unable to check for updates: the server's answer was empty."};
        QTest::newRow("empty body, start-up") << QByteArray("\r\n") << false << "" << QStringList();
    }
    void versionFile()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, manual);
        QFETCH(QString, shown);
        QFETCH(QStringList, told);
        HttpServer http;
        http.body = body;
        Fixture f(http.url());
        // The spy is in place before the check starts, so a checkDone sent within the call is
        // counted too.
        QSignalSpy done(&f.check, &UpdateCheck::checkDone);
        manual ? f.check.CheckForUpdates2Click() : f.check.startAutomatic();
        // The server lives in this thread and can answer only while events are processed, which
        // QTRY_COMPARE does as it waits.
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(http.paths, QStringList{"/version.txt"});
        QCOMPARE(f.shown, shown);
        QCOMPARE(f.prompter.messageTexts(), told);
        // The manual mark must be gone once the check ends, or a later automatic check could speak
        // up.
        QVERIFY(!f.check.manualCheck());
    }

    void failedDownload_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("manual");
        QTest::newRow("404, manual") << false << true;
        QTest::newRow("404, start-up") << false << false;
        QTest::newRow("refused, manual") << true << true;
        QTest::newRow("refused, start-up") << true << false;
    }
    void failedDownload()
    {
        QFETCH(bool, refused);
        QFETCH(bool, manual);
        HttpServer http;
        http.status = 404;
        // Version 9 would be an offer over 6, so a check that read the body of the 404 answer
        // would be caught by the empty f.shown.
        http.body = "Version=9\n";
        const QString url = http.url();
        if (refused)
            http.close(); // nothing listens there any more
        Fixture f(url);
        QSignalSpy done(&f.check, &UpdateCheck::checkDone);
        manual ? f.check.CheckForUpdates2Click() : f.check.startAutomatic();
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(f.shown.isEmpty());
        QCOMPARE(f.prompter.messages.size(), manual ? 1 : 0);
        // Only the fixed start is compared; the two kinds of failure may word the rest
        // differently.
        if (manual)
            QVERIFY(f.prompter.messageTexts().first().startsWith(
                QLatin1String("Unable to check for updates: ")));
    }

    // Without its download helper a check the user asked for says so.
    void missingHelper()
    {
        HttpServer http;
        http.body = "Version=9\n";
        Fixture f(http.url());
        // Replaces the folder set by the Fixture with a path inside the test folder that this test
        // doesn't create.
        f.folder.ctx().libFolder = f.folder.file(QStringLiteral("nothing-here"));
        QSignalSpy done(&f.check, &UpdateCheck::checkDone);
        f.check.CheckForUpdates2Click();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(f.prompter.messages.size(), 1);
        QVERIFY2(f.prompter.messageTexts().first().startsWith(
                     QLatin1String("Unable to check for updates: cannot run ")) &&
                     f.prompter.messageTexts().first().contains(QLatin1String("vtfetch")),
                 qPrintable(f.prompter.messageTexts().first()));
        // No request arrived, so the check didn't fall back on another way to download.
        QVERIFY(http.paths.isEmpty());
    }

    // The dialog's box and button decide the setting and the browser.
    void offerAnswers_data()
    {
        QTest::addColumn<QString>("enable");
        QTest::addColumn<bool>("leaveBox");
        QTest::addColumn<int>("button");
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<bool>("boxShown");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("opened");
        const QByteArray web = "http://127.0.0.1/download";
        QTest::newRow("get update") << "Yes" << false << int(QDialog::Accepted) << web << false
                                    << "Yes" << QStringList{QString::fromLatin1(web)};
        // The box counts even when the offer is cancelled: "Yes" becomes "No" and no browser
        // opens.
        QTest::newRow("cancel with box")
            << "Yes" << true << int(QDialog::Rejected) << web << false << "No" << QStringList();
        // With updates off the box starts out checked; leaving it so keeps "No", yet accepting
        // still opens the page.
        QTest::newRow("updates were off") << "No" << true << int(QDialog::Accepted) << web << true
                                          << "No" << QStringList{QString::fromLatin1(web)};
        QTest::newRow("no download page") << "Yes" << false << int(QDialog::Accepted)
                                          << QByteArray() << false << "Yes" << QStringList();
        // Accepted, but a file address from the server must not reach the shell.
        QTest::newRow("not a web address")
            << "Yes" << false << int(QDialog::Accepted) << QByteArray("file:///etc/passwd") << false
            << "Yes" << QStringList();
    }
    void offerAnswers()
    {
        QFETCH(QString, enable);
        QFETCH(bool, leaveBox);
        QFETCH(int, button);
        QFETCH(QByteArray, url);
        QFETCH(bool, boxShown);
        QFETCH(QString, written);
        QFETCH(QStringList, opened);
        HttpServer http;
        // 6.5 is above 6, so the dialog comes up in every row and only the address differs.
        http.body = "Version=6.5\nURL=" + url + "\n";
        Fixture f(http.url(), enable);
        f.leaveBox = leaveBox;
        f.button = button;
        QSignalSpy done(&f.check, &UpdateCheck::checkDone);
        f.check.CheckForUpdates2Click();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(f.boxShown, boxShown);
        QCOMPARE(f.enable(), written);
        QCOMPARE(f.folder.ctx().settings.updatesOn, written == QLatin1String("Yes"));
        QCOMPARE(f.shell.opened, opened);
    }

    void nothingFetchedWithoutAddress()
    {
        HttpServer http;
        Fixture f{QString()};
        f.check.startAutomatic();
        // Checked without running the event loop: the refusal has to happen inside the call.
        QVERIFY(!f.check.isBusy());
        QVERIFY(f.prompter.messages.isEmpty());
        // Asked for, it says why it cannot check.
        f.check.CheckForUpdates2Click();
        QVERIFY(!f.check.isBusy());
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList{QStringLiteral("Unable to check for updates: no address to check is "
                                            "set ([Updates] \"URL\" in %1).")
                                 .arg(f.folder.file(QStringLiteral("vantrel.ini")))});
        QVERIFY(!f.check.manualCheck());
        // Updates off: no automatic check even with an address.
        Fixture off(http.url(), QStringLiteral("No"));
        off.check.startAutomatic();
        QVERIFY(!off.check.isBusy());
        QVERIFY(off.prompter.messages.isEmpty());
    }

    void onlyWebAddressesAreFetched()
    {
        Fixture f(QStringLiteral("file:///etc/hostname"));
        QSignalSpy done(&f.check, &UpdateCheck::checkDone);
        f.check.CheckForUpdates2Click();
        // A plain compare, as this refusal must send checkDone before the click returns.
        QCOMPARE(done.count(), 1);
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList{"Unable to check for updates: the address is not an http or https "
                             "address."});
    }

    void startupMenuItemWrites()
    {
        Fixture f{QString(), QString()};
        QSignalSpy on(f.folder.ctx().settingsChanges.get(), &SettingsChanges::changed);
        // The argument is turned round: false writes "Yes" and true writes "No". The key starts
        // empty, so the first call already changes it.
        f.check.CheckForUpdates1Click(false);
        QCOMPARE(f.enable(), QStringLiteral("Yes"));
        QVERIFY(f.folder.ctx().settings.updatesOn);
        f.check.CheckForUpdates1Click(true);
        QCOMPARE(f.enable(), QStringLiteral("No"));
        QVERIFY(!f.folder.ctx().settings.updatesOn);
        QCOMPARE(on.count(), 2);
        QCOMPARE(on.at(1), (QList<QVariant>{"Updates", "EnableUpdates"}));
    }
};

// Supplies main() with an application object, which the dialog needs; the moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
