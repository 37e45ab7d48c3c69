/*
 * Runs the media import wizard through its real widgets with no user present. A scripted prompter
 * supplies the answers and file names, and its handler takes the place of the modal dialog: it
 * clicks the buttons, notes what it sees and returns the dialog's result. RunMediaImportWizard
 * then gives the path of the image, or an empty string when none was handed over. Answers and file
 * names must be set before the click that asks for them. The drives are regular files, so real
 * copies are made and compared byte by byte; the last test opens the wizard from the main window
 * instead.
 */
#include "ScriptedPrompter.h"
#include "ScriptedServices.h"
#include "TestProgramFolder.h"

#include "disks/ui/TMediaStoreWiz.h"
#include "disks/ui/TWait.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QtTest>

// Claims success and opens nothing, so the main window can be built in a test without starting
// other programs.
class NullShell : public Shell
{
public:
    bool open(const QString &) override { return true; }
};

// A wizard on a temporary program folder whose drives are regular files.
struct WizardFixture
{
    // The order of the members counts: wiz is built from the context of pf, so pf has to come
    // first. Destruction runs backwards, and the wizard is gone before the wait window, the
    // prompter and the folder.
    TestProgramFolder pf;
    ScriptedPrompter prompter;
    TWait wait;
    TMediaStoreWiz wiz{pf.ctx()};
    QList<DriveInfo> drives;

    WizardFixture()
    {
        pf.ctx().prompter = &prompter;
        // The template for blank floppy images is looked for in the share folder.
        // missingTemplateStaysOnP2 later points this elsewhere to take it away.
        pf.ctx().shareFolder = QStringLiteral(VT_BIN_DIR);
        wiz.setWaitWindow(&wait);
        // The functions read the member when they are called, so a test may fill "drives" after
        // the wizard is built. Both kinds of drive get the same list.
        wiz.cdDrives = [this] { return drives; };
        wiz.removableDrives = [this] { return drives; };
    }
    // Pages are told apart by object name, which the tests compare as "P1", "P2", "MI", "MI2" and
    // "Finish".
    QString page() const { return wiz.Pages->currentWidget()->objectName(); }
    QString media(const QString &name) const { return MediaFolder(pf.path()) + "/" + name; }
};

class TestMediaWizard : public QObject
{
    Q_OBJECT

private slots:
    void cdImageThroughEveryPage()
    {
        WizardFixture f;
        // Three whole blocks and a rest of 512 bytes, 49664 in all. The different first byte below
        // lets a copy that starts at the wrong place be noticed.
        QByteArray disc(3 * 16384 + 512, 'c');
        disc[0] = 'X';
        f.drives = {{f.pf.writeFile("sr0", disc), "Test drive, 50 KB"}};
        // The name is given without a suffix; the wizard has to add .iso to it.
        f.prompter.files = {{true, f.media("cd")}};
        QStringList seen;
        bool buttonsOffWhileCopying = true;
        // The signal arrives while the copy is running, the only moment when the state of the
        // buttons can be looked at. The flag stays false once any of the three was found enabled.
        QObject::connect(f.wiz.PB, &QProgressBar::valueChanged, [&] {
            buttonsOffWhileCopying &= !f.wiz.MI2Next->isEnabled() &&
                                      !f.wiz.MI2Cancel->isEnabled() && !f.wiz.MI2Back->isEnabled();
        });
        f.prompter.dialogHandler = [&](QObject *) {
            TMediaStoreWiz &w = f.wiz;
            auto on = [](QPushButton *b) { return QString::number(b->isEnabled()); };
            // Each entry joins the page name with 1 or 0 for the buttons: "P100" is page P1 with
            // both Next and Back off, as nothing is chosen yet.
            seen << f.page() + on(w.P1Next) + on(w.P1Back);
            w.CDImg->click();
            w.FlopImg->click(); // one box clears the other
            seen << QString("%1%2").arg(w.CDImg->isChecked()).arg(w.FlopImg->isChecked());
            w.CDImg->click();
            w.P1Next->click();
            seen << f.page() + on(w.MINext) + w.DestLbl->text();
            // The index is -1 although there is one drive: the user has to pick the source.
            seen << w.Source->itemText(0) + "|" + QString::number(w.Source->currentIndex());
            w.Source->setCurrentIndex(0);
            seen << on(w.MINext); // no destination yet
            w.SelectDest->click();
            seen << w.DestLbl->text() + on(w.MINext);
            w.MIBack->click();
            seen << f.page(); // P2 is skipped for a CD
            w.P1Next->click();
            // Only the source is chosen again. The destination was kept when going back, as the
            // copy below reaches cd.iso without a second file dialog.
            w.Source->setCurrentIndex(0);
            w.MINext->click();
            // Gives "MI2", "100", "1" and the path in one string: page, percentage, the visible
            // Done label and the file made.
            seen << f.page() + QString::number(w.PB->value()) +
                        QString::number(!w.Done->isHidden()) + w.FileToCreate->text();
            seen << on(w.MI2Back) + on(w.MI2Next) + on(w.MI2Cancel);
            // Cancelling after the copy still hands the image over.
            f.prompter.answers = {MsgAnswer::No, MsgAnswer::Yes};
            // The first answer is No, so the page must still be MI2. The second click gets Yes and
            // closes the wizard.
            w.MI2Cancel->click();
            seen << f.page();
            w.MI2Cancel->click();
            return w.result();
        };
        const QString result = f.wiz.RunMediaImportWizard();
        QCOMPARE(result, f.media("cd.iso"));
        QCOMPARE(TestProgramFolder::readAll(result), disc);
        QCOMPARE(seen,
                 QStringList(
                     {"P100", "01", "MI0None", f.drives[0].device + " (Test drive, 50 KB)|-1", "0",
                      f.media("cd.iso") + "1", "P1", "MI21001" + f.media("cd.iso"), "011", "MI2"}));
        QVERIFY(buttonsOffWhileCopying);
        QCOMPARE(f.prompter.fileTitles.value(0), QString("Save Image As"));
        QCOMPARE(f.prompter.messageTexts(), QStringList({"Are you sure you wish to cancel ?",
                                                         "Are you sure you wish to cancel ?"}));
    }

    void failedCopyReturnsToSourcePage()
    {
        WizardFixture f;
        // The drive is listed, but no file lies behind its path, so opening the source fails.
        f.drives = {{f.pf.file("no-medium"), "Empty drive, no medium"}};
        f.prompter.dialogHandler = [&](QObject *) {
            TMediaStoreWiz &w = f.wiz;
            w.FlopImg->click();
            w.P1Next->click();
            w.findChild<QRadioButton *>("AddHow0")->click();
            w.P2Next->click();
            w.Source->setCurrentIndex(0);
            f.prompter.files = {{true, f.media("floppy.img")}};
            w.SelectDest->click();
            w.MINext->click();
            // The handler leaves the dialog as rejected, so the result has to be empty. The page
            // is checked afterwards: it must be the source page again, where another drive could
            // be chosen.
            return 0;
        };
        QCOMPARE(f.wiz.RunMediaImportWizard(), QString());
        QCOMPARE(f.page(), QString("MI"));
        QCOMPARE(f.prompter.messages.size(), 1);
        QCOMPARE(f.prompter.messages[0].type, MsgType::Error);
        QVERIFY2(
            f.prompter.messages[0].text.startsWith("Disk Image was NOT created successfully\n\n") &&
                f.prompter.messages[0].text.contains("no-medium"),
            qPrintable(f.prompter.messages[0].text));
    }

    void blankFloppyImage()
    {
        WizardFixture f;
        QString waitShown;
        f.prompter.dialogHandler = [&](QObject *) {
            TMediaStoreWiz &w = f.wiz;
            w.FlopImg->click();
            w.P1Next->click();
            QStringList items;
            for (QRadioButton *r : w.AddHow->findChildren<QRadioButton *>())
                items << r->text();
            // The order of the choices matters, as the tests find them by number as AddHow0 and
            // AddHow1. Next must be off until one is chosen. Returning -1 leaves early, and the
            // missing image then fails the test below.
            if (items !=
                    QStringList({"Create From Floppy Disk", "Create Blank Floppy Disk Image"}) ||
                w.P2Next->isEnabled())
                return -1;
            w.findChild<QRadioButton *>("AddHow0")->click();
            w.P2Next->click();
            w.MIBack->click(); // back to P2 for a floppy
            w.findChild<QRadioButton *>("AddHow1")->click();
            f.prompter.files = {{true, f.media("blank")}};
            // For a blank image this click does all the work: it asks for the name, shows the wait
            // window and makes the file.
            w.P2Next->click();
            // The text stays in the window after use, so it can still be read. The 1 says that the
            // window is hidden again.
            waitShown = f.wait.WaitTxt->text() + QString::number(f.wait.isHidden());
            w.FinishBtn->click();
            return w.result();
        };
        const QString image = f.wiz.RunMediaImportWizard();
        QCOMPARE(image, f.media("blank.img"));
        // 2 sides * 80 tracks * 18 sectors * 512 bytes = 1474560, a 1.44 MB floppy.
        QCOMPARE(QFileInfo(image).size(), qint64(1474560));
        QCOMPARE(waitShown, QString("Creating Image - Please Wait1"));
        const QString fsck = QStandardPaths::findExecutable("fsck.fat", {"/usr/sbin", "/sbin"});
        // The skip ends the function here, but the size and name of the image have been checked by
        // then.
        if (fsck.isEmpty())
            QSKIP("needs fsck.fat (dosfstools)");
        QProcess p;
        // With -n the checker only reads, so it cannot repair the image and hide a fault.
        p.start(fsck, {"-n", image});
        QVERIFY(p.waitForFinished(20000));
        const QString out = p.readAll();
        QVERIFY2(p.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains("0 files"), qPrintable(out));
        QProcess fileType;
        fileType.start("file", {image});
        // The "file" program is an extra check: when it is missing or fails, the test goes on
        // without it.
        if (fileType.waitForFinished(20000) && fileType.exitCode() == 0)
            QVERIFY(fileType.readAll().contains("FAT (12 bit)"));
    }

    void missingTemplateStaysOnP2()
    {
        WizardFixture f;
        // This folder does not exist, so the template cannot be found and the copy has to fail.
        f.pf.ctx().shareFolder = f.pf.file("share");
        f.prompter.dialogHandler = [&](QObject *) {
            f.wiz.FlopImg->click();
            f.wiz.P1Next->click();
            f.wiz.findChild<QRadioButton *>("AddHow1")->click();
            f.prompter.files = {{true, f.media("blank.img")}};
            f.wiz.P2Next->click();
            return 0;
        };
        QCOMPARE(f.wiz.RunMediaImportWizard(), QString());
        QCOMPARE(f.page(), QString("P2"));
        // value(0) gives an empty message when none was shown, so the check fails instead of
        // reading past the list.
        QVERIFY(f.prompter.messages.value(0).text.contains("144mb.img"));
        QVERIFY(f.wait.isHidden());
    }

    void noDriveKeepsNextOff()
    {
        WizardFixture f;
        f.prompter.dialogHandler = [&](QObject *) {
            f.wiz.CDImg->click();
            // The question offers an image file in place of a drive. After No the wizard goes on
            // to the source page, with an empty list.
            f.prompter.answers = {MsgAnswer::No}; // no file instead
            f.wiz.P1Next->click();
            f.prompter.files = {{true, f.media("x.iso")}};
            f.wiz.SelectDest->click();
            return 0;
        };
        f.wiz.RunMediaImportWizard();
        QCOMPARE(f.wiz.Source->count(), 0);
        QCOMPARE(f.wiz.DestLbl->text(), f.media("x.iso"));
        // A destination alone is not enough; without a source Next has to stay off.
        QVERIFY(!f.wiz.MINext->isEnabled());
    }

    // Without a drive the wizard says so and copies an image file into the
    // media folder instead, with its progress; a file of that name there is
    // replaced only when the user says so.
    void imageFileInsteadOfADrive()
    {
        WizardFixture f;
        QByteArray iso(5 * 16384 + 100, 'i');
        iso[7] = 'Z';
        const QString source = f.pf.writeFile("Downloads/debian.iso", iso);
        f.prompter.files = {{true, source}};
        int lastPercent = -1;
        QObject::connect(f.wiz.PB, &QProgressBar::valueChanged, [&](int v) { lastPercent = v; });
        QString page;
        f.prompter.dialogHandler = [&](QObject *) {
            f.wiz.CDImg->click();
            f.wiz.P1Next->click();
            // "MI211" is page MI2, the Done label visible and Next enabled, which is the state
            // after a finished copy.
            page = f.page() + QString::number(!f.wiz.Done->isHidden()) +
                   QString::number(f.wiz.MI2Next->isEnabled());
            f.wiz.MI2Next->click();
            f.wiz.FinishBtn->click();
            return 1;
        };
        QCOMPARE(f.wiz.RunMediaImportWizard(), f.media("debian.iso"));
        QCOMPARE(page, QString("MI211"));
        QCOMPARE(lastPercent, 100);
        QCOMPARE(TestProgramFolder::readAll(f.media("debian.iso")), iso);
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList{"This computer has no CD/DVD drive. Do you wish to copy an existing "
                             "image file into the media folder instead ?"});

        // Again: the one there stays unless replacing is confirmed.
        f.pf.writeFile("Downloads/debian.iso", "newer");
        // The fixture is used again, so old messages are cleared; otherwise value(1) below would
        // not be the second question of this run.
        f.prompter.messages.clear();
        f.prompter.files = {{true, source}};
        // Yes accepts the file in place of a drive, No refuses to replace the image of the same
        // name.
        f.prompter.answers = {MsgAnswer::Yes, MsgAnswer::No};
        f.prompter.dialogHandler = [&](QObject *) {
            f.wiz.CDImg->click();
            f.wiz.P1Next->click();
            page = f.page();
            return 0;
        };
        QCOMPARE(f.wiz.RunMediaImportWizard(), QString());
        QCOMPARE(page, QString("P1"));
        QCOMPARE(f.prompter.messageTexts().value(1),
                 QString("debian.iso is already in the media folder. Replace it ?"));
        // The source now holds "newer", so finding the old bytes proves that nothing was written.
        QCOMPARE(TestProgramFolder::readAll(f.media("debian.iso")), iso);

        // A file already in the media folder is taken as it is, never copied onto itself.
        f.prompter.files = {{true, f.media("debian.iso")}};
        // A single answer is enough: no question about replacing may come for a file that is
        // already in its place.
        f.prompter.answers = {MsgAnswer::Yes};
        f.prompter.dialogHandler = [&](QObject *) {
            f.wiz.CDImg->click();
            f.wiz.P1Next->click();
            page = f.page();
            f.wiz.FinishBtn->click();
            return 1;
        };
        QCOMPARE(f.wiz.RunMediaImportWizard(), f.media("debian.iso"));
        // The copy page is passed over. Copying the file onto itself would empty it before it was
        // read.
        QCOMPARE(page, QString("Finish"));
        QCOMPARE(TestProgramFolder::readAll(f.media("debian.iso")), iso);
    }

    void toolButtonOpensTheWizard()
    {
        TestProgramFolder pf(false);
        ScriptedPrompter p;
        NullShell shell;
        ScriptedServices services(ServiceAbsent);
        TMain main(pf.path(), &p, &shell, &services);
        QString firstPage;
        // The handler is given the dialog itself. If anything but the wizard opens, the cast gives
        // null, firstPage stays empty and the comparison fails.
        p.dialogHandler = [&](QObject *d) {
            if (auto *w = qobject_cast<TMediaStoreWiz *>(d))
                firstPage = w->Pages->currentWidget()->objectName();
            return 0;
        };
        Action(main, "ToolButton8")->trigger();
        QCOMPARE(firstPage, QString("P1"));
    }
};

// Widgets need a full application object, unlike the tests without windows.
QTEST_MAIN(TestMediaWizard)
#include "tst_mediawizard.moc"
