#include "RecordingShell.h"
#include "ScriptedServices.h"
#include "EditorDriver.h"
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "VirtualDisplay.h"
#include "creation/ui/TDefProWiz.h"
#include "launch/MachineTracker.h"
#include "platform/IniFile.h"
#include "vmdef/VMFile.h"
#include "platform/Processes.h"
#include "platform/ServiceControl.h"
#include "platform/Shell.h"
#include "shell/ui/TLastRunFrm.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"
#include "shell/ui/TVMStores.h"
#include "vmdef/CatalogueModel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QStatusTipEvent>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>

// A program folder, its settings and a main window on it.
struct Fixture
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    RecordingShell shell;
    ScriptedServices services{ServiceAbsent};
    // Declared last so that it is destroyed first: the window holds pointers to the prompter,
    // shell and services above and works in the folder.
    std::unique_ptr<TMain> main;

    // 1 writes a settings file that says the first-run wizard is done, which keeps it out of the
    // way; 0 writes one that still asks for it; a negative value writes no file at all.
    explicit Fixture(int wizardComplete = 1)
    {
        if (wizardComplete >= 0)
            folder.writeFile(
                QStringLiteral("vantrel.ini"),
                QStringLiteral("[General]\r\nWizardComplete=%1\r\n").arg(wizardComplete).toUtf8());
    }
    // Reads the folder as it is now, so files, machines and service states must be set up before
    // the call. For a second start in one test reset main first, or the new window is built while
    // the old one still exists.
    TMain &start()
    {
        main = std::make_unique<TMain>(folder.path(), &prompter, &shell, &services);
        return *main;
    }
    // The value comes from the file, not from the settings in memory. The fallback text keeps an
    // absent key apart from an empty one.
    QString ini(const QString &section, const QString &key)
    {
        return IniFile::readString(folder.file(QStringLiteral("vantrel.ini")), section, key,
                                   QStringLiteral("<missing>"));
    }
};

// One entry for each top-level row, in display order, so last() is the lowest row; calling last()
// needs a list that has rows.
static QStringList column(const QTreeWidget *lv, int col)
{
    QStringList out;
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        out << lv->topLevelItem(i)->text(col);
    return out;
}

// Item views take their mouse events on the viewport, and visualRect() is in viewport coordinates.
// The window has to be shown first, otherwise the row may have no place on the screen to click.
static void clickNode(TMain &w, const QModelIndex &index)
{
    const QRect r = Part<QTreeView>(w, "TV")->visualRect(index);
    QTest::mouseClick(Part<QTreeView>(w, "TV")->viewport(), Qt::LeftButton, {}, r.center());
}

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startWithoutVMs()
    {
        Fixture f;
        TMain &w = f.start();
        // The tester stays attached to the model until the end of the test and turns any breach of
        // the item model rules into a test failure.
        QAbstractItemModelTester tester(w.catalogue(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The single top-level row is the root node; machines are counted separately by vmCount().
        QCOMPARE(w.catalogue()->rowCount(), 1);
        QCOMPARE(w.catalogue()->vmCount(), 0);
        QCOMPARE(Part<QTreeView>(w, "TV")->currentIndex(), w.catalogue()->rootIndex());
        QVERIFY(Part<QTabWidget>(w, "PC2")->isHidden());
        QCOMPARE(w.statusPanelText(0), QStringLiteral("Total Virtual Machines: 0"));
        QVERIFY(w.statusPanelText(1).isEmpty());
        // The system timer runs from the start, while the process timer rests as long as nothing
        // has been launched.
        QVERIFY(w.tracker()->sysTimer()->isActive());
        QVERIFY(!w.tracker()->procTimer()->isActive());
        QVERIFY(f.prompter.messages.isEmpty());
        QCOMPARE(w.windowTitle(), QStringLiteral("Vantrel 6.0"));
        // Fresh program folder: the tables were made, the default store listed.
        QCOMPARE(w.ctx().storeIds, QStringList({"0"}));
        QVERIFY(QFile::exists(f.folder.file(QStringLiteral("opsys.dat"))));
    }

    void startShowsTopmostVmAndClicksSwitchViews()
    {
        Fixture f;
        // The machines differ in status so that their pictures differ: "beta" is running and gets
        // picture 8, "alpha" is not and gets 0.
        f.folder.addVm(QStringLiteral("alpha"), {{"General", "Arc", "x86"}});
        f.folder.addVm(QStringLiteral("beta"), {{"General", "Status", "Running"}});
        TMain &w = f.start();
        QAbstractItemModelTester tester(w.catalogue(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The clicks below need a laid-out tree, which an unshown window may not have.
        w.show();
        QCOMPARE(w.statusPanelText(0), QStringLiteral("Total Virtual Machines: 2"));
        // Found in name order and inserted first: "beta" is topmost.
        QCOMPARE(Part<QTreeView>(w, "TV")->currentIndex(), w.catalogue()->vmIndex(0));
        QCOMPARE(w.selectedVmName(), QStringLiteral("beta"));
        QVERIFY(w.selectedVmPath().endsWith(QLatin1String("/VMs/beta.vm2")));
        QVERIFY(!Part<QTabWidget>(w, "PC2")->isHidden());
        QCOMPARE(Part<QTreeWidget>(w, "HLV")->topLevelItem(0)->text(1), QStringLiteral("beta"));
        QCOMPARE(w.catalogue()->vm(0).image, 8);
        QCOMPARE(column(Part<QTreeWidget>(w, "HLV"), 0).last(), QStringLiteral("Last Run"));
        // The Drives and Advanced lists do not exist until they are needed, so they are fetched
        // with PropertyList() instead of Part().
        QCOMPARE(PropertyList(w, "DLV")->topLevelItemCount(), 9);
        QVERIFY(PropertyList(w, "ALV")->topLevelItemCount() > 20);

        clickNode(w, w.catalogue()->rootIndex());
        QVERIFY(Part<QTabWidget>(w, "PC2")->isHidden());
        // The root node has the text "TOP" in place of a file path. IsVmPath() tells the two apart
        // and has to be asked before the path is used as a file.
        QCOMPARE(w.selectedVmPath(), QStringLiteral("TOP"));
        QVERIFY(!IsVmPath(w.selectedVmPath()));

        clickNode(w, w.catalogue()->vmIndex(1));
        QVERIFY(!Part<QTabWidget>(w, "PC2")->isHidden());
        QCOMPARE(Part<QTreeWidget>(w, "HLV")->topLevelItem(0)->text(1), QStringLiteral("alpha"));
        QCOMPARE(w.catalogue()->vm(1).image, 0);

        // Clicking the selected VM again shows what its file says now.
        IniFile::writeString(w.selectedVmPath(), QStringLiteral("Hardware"), QStringLiteral("RAM"),
                             QStringLiteral("640"));
        // This node is already current, so the click changes no selection; the window has to
        // reload on the click itself to show the new value.
        clickNode(w, w.catalogue()->vmIndex(1));
        // The list shows the stored "640" with its unit added.
        QCOMPARE(Part<QTreeWidget>(w, "HLV")
                     ->findItems(QStringLiteral("RAM (Memory)"), Qt::MatchExactly)
                     .value(0)
                     ->text(1),
                 QStringLiteral("640 MB"));
    }

    // The selected node's picture follows the file's status.
    void selectedIconFollowsStatus()
    {
        Fixture f;
        const QString vm = f.folder.addVm(QStringLiteral("one"));
        TMain &w = f.start();
        QCOMPARE(w.catalogue()->vm(0).image, 0);
        IniFile::writeString(vm, QStringLiteral("General"), QStringLiteral("Status"),
                             QStringLiteral("Running"));
        // Called directly to make the window read the selected machine's file again, without a
        // click or a timer.
        w.TVGetSelectedIndex();
        QCOMPARE(w.catalogue()->vm(0).image, 8);
        QCOMPARE(w.catalogue()->vm(0).selectedImage, 8);
        // The comparison minds the case: "running" is not "Running", so the picture falls back
        // from 8 to 0.
        IniFile::writeString(vm, QStringLiteral("General"), QStringLiteral("Status"),
                             QStringLiteral("running"));
        w.TVGetSelectedIndex();
        QCOMPARE(w.catalogue()->vm(0).image, 0);
    }

    // The last two columns are what the settings file must say afterwards. Only an accepted wizard
    // writes: with result Rejected the update choice is lost, WizardComplete keeps its 0, and
    // where no file existed none of the keys appear.
    void firstRunWizard_data()
    {
        QTest::addColumn<int>("wizardComplete"); // -1: no settings file
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("doUp");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("updates");
        QTest::newRow("finish, updates on") << 0 << int(QDialog::Accepted) << true << "1"
                                            << "Yes";
        QTest::newRow("finish, updates off") << -1 << int(QDialog::Accepted) << false << "1"
                                             << "No";
        QTest::newRow("closed otherwise") << 0 << int(QDialog::Rejected) << true << "0"
                                          << "<missing>";
        QTest::newRow("no settings file, closed")
            << -1 << int(QDialog::Rejected) << true << "<missing>"
            << "<missing>";
    }

    void firstRunWizard()
    {
        QFETCH(int, wizardComplete);
        QFETCH(int, result);
        QFETCH(bool, doUp);
        QFETCH(QString, written);
        QFETCH(QString, updates);
        Fixture f(wizardComplete);
        f.folder.addVm(QStringLiteral("vm"));
        int shown = 0;
        QString firstState;
        // Stands in for running the dialog: it gets the dialog object, acts on it as a user would,
        // and returns the result code.
        f.prompter.dialogHandler = [&](QObject *d) {
            auto *wiz = qobject_cast<TDefProWiz *>(d);
            if (!wiz)
                return int(QDialog::Rejected);
            // The defaults are noted on the first showing only, before the handler changes the
            // update box. The two booleans print as 0 and 1, so the expected text starts with "0
            // 1".
            if (++shown == 1)
                firstState = QStringLiteral("%1 %2 %3")
                                 .arg(wiz->Kqemu->isChecked())
                                 .arg(wiz->DoUp->isChecked())
                                 .arg(wiz->windowTitle());
            wiz->DoUp->setChecked(doUp);
            return result;
        };
        TMain &w = f.start();
        QCOMPARE(shown, 0);
        QVERIFY(!w.tracker()->sysTimer()->isActive()); // off until the wizard has been finished
        w.show();
        QCOMPARE(shown, 0); // the window paints first
        // The wizard is opened by an event that show() leaves pending, so it appears once events
        // are processed.
        QCoreApplication::processEvents();
        QCOMPARE(shown, 1);
        QCOMPARE(firstState, QStringLiteral("0 1 Vantrel First Run Wizard"));
        QCOMPARE(f.ini(QStringLiteral("General"), QStringLiteral("WizardComplete")), written);
        QCOMPARE(f.ini(QStringLiteral("Updates"), QStringLiteral("EnableUpdates")), updates);
        const bool finished = result == QDialog::Accepted;
        // Finishing the wizard starts the tracking that was held back; closing it leaves the timer
        // off.
        QCOMPARE(w.tracker()->sysTimer()->isActive(), finished);
        QCOMPARE(w.catalogue()->vmCount(), 1);
        // Shown again at the next show until finished once.
        w.hide();
        w.show();
        QCoreApplication::processEvents();
        // A finished wizard has been shown once in all; one that was closed comes back at the
        // second show() and makes it two.
        QCOMPARE(shown, finished ? 1 : 2);
    }

    // An absent resource file is accepted and leaves the window without pictures; a file that is
    // present but cannot be loaded makes the start fail.
    void resourceFile_data()
    {
        QTest::addColumn<QString>("content"); // "build": the built resource file
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("images");
        QTest::newRow("absent") << QString() << false << 0;
        QTest::newRow("built") << "build" << false << 91; // a picture for every row tag
        QTest::newRow("not a resource file") << "MZ garbage" << true << 0;
    }

    void resourceFile()
    {
        QFETCH(QString, content);
        QFETCH(bool, fails);
        QFETCH(int, images);
        Fixture f;
        f.folder.addVm(QStringLiteral("vm"), {{"Hardware", "Network", "Yes"}});
        const QString target = f.folder.file(QStringLiteral("vantreldll.rcc"));
        // The null text of the "absent" row falls through both branches, so no file is made.
        if (content == QLatin1String("build"))
            QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/vantreldll.rcc"), target));
        else if (!content.isEmpty())
            f.folder.writeFile(QStringLiteral("vantreldll.rcc"), content.toUtf8());
        TMain &w = f.start();
        QCOMPARE(w.startupFailed(), fails);
        // The message speaks of VANTRELDLL.DLL although the file on disk is vantreldll.rcc.
        QCOMPARE(f.prompter.messageTexts(),
                 fails ? QStringList({"Cannot load VANTRELDLL.DLL"}) : QStringList());
        QCOMPARE(w.images().MIL.size(), images);
        if (images) {
            QCOMPARE(w.images().Mil2.size(), 18);
            QCOMPARE(w.images().MIL3.size(), 2);
            for (const QIcon &i : w.images().MIL)
                QVERIFY(!i.isNull());
            QVERIFY(!Part<QTreeWidget>(w, "HLV")->topLevelItem(0)->icon(0).isNull());
            QVERIFY(!Action(w, "Play")->icon().isNull());
            QVERIFY(!w.catalogue()->data(w.catalogue()->vmIndex(0), Qt::DecorationRole).isNull());
            // The window's own icon once it is up.
            w.show();
            // The icon is set some time after show() returns, so the test waits for it.
            QTRY_VERIFY(!w.windowIcon().isNull());
            // QIcon has no comparison, so both icons are drawn at 16 by 16 pixels and the images
            // compared.
            QCOMPARE(w.windowIcon().pixmap(16, 16).toImage(),
                     w.images().Mil2.at(0).pixmap(16, 16).toImage());
        }
    }

    void damagedTableIsNamedAndStartGoesOn()
    {
        Fixture f;
        // The file holds just six bytes. The window must report it by name and still come up with
        // no machines.
        f.folder.writeFile(QStringLiteral("vmstore.dat"), QByteArray("\x04short", 6));
        TMain &w = f.start();
        QCOMPARE(f.prompter.messages.size(), 1);
        QCOMPARE(f.prompter.messages.first().type, MsgType::Error);
        QVERIFY2(f.prompter.messages.first().text.contains(QLatin1String("vmstore.dat")),
                 qPrintable(f.prompter.messages.first().text));
        QCOMPARE(w.statusPanelText(0), QStringLiteral("Total Virtual Machines: 0"));
        // A damaged table does not count as a failed start, in contrast to a resource file that
        // cannot be loaded.
        QVERIFY(!w.startupFailed());
    }

    // A damaged process table: named, left as it is, and no tracking passes.
    void damagedProcessTableTurnsTrackingOff()
    {
        Fixture f;
        const QByteArray garbage("\x03\x7e\x0c\x0f\xff\xff\xff\x7f garbage", 16);
        f.folder.writeFile(QStringLiteral("process.dat"), garbage);
        // The file claims a running machine with a process id, so a tracking pass would have
        // something to decide. Status must still read "Running" after two ticks.
        const QString vm =
            f.folder.addVm(QStringLiteral("vm"),
                           {{"General", "Status", "Running"}, {"General", "StatusID", "999999"}});
        TMain &w = f.start();
        QCOMPARE(f.prompter.messages.size(), 1);
        QVERIFY(f.prompter.messages.first().text.contains(QLatin1String("process.dat")));
        // The ticks are called by hand, so the test does not wait for the timer and knows that
        // exactly two were tried.
        w.tracker()->SysTimerTimer();
        w.tracker()->SysTimerTimer();
        QCOMPARE(TestProgramFolder::readAll(f.folder.file(QStringLiteral("process.dat"))), garbage);
        QCOMPARE(IniFile::readString(vm, "General", "Status"), QStringLiteral("Running"));
        // The message from the start is the only one: the ticks do not repeat it.
        QCOMPARE(f.prompter.messages.size(), 1);
    }

    void nonIntegerCardCountKeepsRowsSoFar()
    {
        Fixture f;
        const QString vm = f.folder.addVm(
            QStringLiteral("vm"), {{"Hardware", "Network", "Yes"}, {"Network", "CardCount", "x1"}});
        TMain &w = f.start();
        // The message gives the bad value, the key with its section, and the file, so the user can
        // find the entry.
        QCOMPARE(
            f.prompter.messageTexts(),
            QStringList({"'x1' is not a valid integer value\nCardCount in [Network] of " + vm}));
        // The rows added before the bad value stay, so the list ends at "Enable Networking" and
        // has no card rows. The drive list, which is filled later, stays empty.
        QCOMPARE(column(Part<QTreeWidget>(w, "HLV"), 0).last(),
                 QStringLiteral("Enable Networking"));
        QCOMPARE(PropertyList(w, "DLV")->topLevelItemCount(), 0);
        QVERIFY(!Part<QTabWidget>(w, "PC2")->isHidden());
    }

    void doubleClickDispatchesByTag()
    {
        Fixture f;
        // Two cards and one serial port give numbered rows, so the signals can be checked for the
        // number as well as the tag.
        f.folder.addVm(QStringLiteral("vm"), {{"Hardware", "Network", "Yes"},
                                              {"Network", "CardCount", "2"},
                                              {"Ports", "SerialCount", "1"}});
        TMain &w = f.start();
        QSignalSpy hw(&*f.main, &TMain::hardwareRowActivated);
        QSignalSpy dr(&*f.main, &TMain::driveRowActivated);
        QSignalSpy adv(&*f.main, &TMain::advancedRowActivated);
        // Emits the list's own signal instead of a real double-click, so no row has to be visible.
        // A failed QVERIFY2 in here leaves just the lambda; the test marks the failure and goes
        // on.
        auto activate = [](QTreeWidget *lv, const QString &caption) {
            const auto items = lv->findItems(caption, Qt::MatchExactly);
            QVERIFY2(!items.isEmpty(), qPrintable(caption));
            lv->setCurrentItem(items.first());
            emit lv->itemDoubleClicked(items.first(), 0);
        };
        activate(Part<QTreeWidget>(w, "HLV"), QStringLiteral("Network Card 2"));
        activate(Part<QTreeWidget>(w, "HLV"), QStringLiteral("Serial Port 1"));
        activate(Part<QTreeWidget>(w, "HLV"), QStringLiteral("CPU Model"));
        activate(Part<QTreeWidget>(w, "HLV"), QStringLiteral("Last Run"));             // no editor
        activate(Part<QTreeWidget>(w, "HLV"), QStringLiteral("Virtual Machine Name")); // no editor
        activate(PropertyList(w, "DLV"), QStringLiteral("CD-ROM"));
        activate(PropertyList(w, "ALV"), QStringLiteral("Qemu Executable")); // no editor
        activate(PropertyList(w, "ALV"), QStringLiteral("Sound Library"));
        // Eight activations give five signals: three of the five hardware rows, the one drive row,
        // and one of the two advanced rows. The others have no editor and must stay silent.
        QCOMPARE(hw.size(), 3);
        // The signal carries the row's tag and the number in its caption: "Network Card 2" gives
        // 57 and "2", while "CPU Model" has no number and gives an empty string.
        QCOMPARE(hw.at(0), QVariantList({57, QStringLiteral("2")}));
        QCOMPARE(hw.at(1), QVariantList({72, QStringLiteral("1")}));
        QCOMPARE(hw.at(2), QVariantList({58, QString()}));
        QCOMPARE(dr.size(), 1);
        QCOMPARE(dr.at(0).at(0).toInt(), 39);
        QCOMPARE(adv.size(), 1);
        QCOMPARE(adv.at(0).at(0).toInt(), 19);
    }

    // Every dialog is built on first use, once, as its own dialog of the
    // window: asking again gives the same one.
    void everyDialogBuildsOnce()
    {
        Fixture f;
        TMain &w = f.start();
        const QList<QDialog *> first = w.dialogs();
        // Two dialogs of the same class would mean that one was built twice, so each class may
        // turn up once.
        QSet<const QMetaObject *> classes;
        for (QDialog *d : first) {
            QVERIFY(d);
            QVERIFY2(!classes.contains(d->metaObject()), d->metaObject()->className());
            classes.insert(d->metaObject());
            // isAncestorOf() does not look across window borders, and a dialog is a window of its
            // own, so the direct parent is accepted too.
            QVERIFY(w.isAncestorOf(d) || d->parent() == &w);
        }
        // The second call must return the same pointers in the same order, not new dialogs.
        QCOMPARE(w.dialogs(), first);
    }

    void vmStoresDialog()
    {
        Fixture f;
        TMain &w = f.start();
        TVMStores *dlg = nullptr;
        QStringList listed;
        // The pointer is kept for use after the handler returns: the window owns the dialog and
        // does not delete it when it closes, so its commands can be triggered directly below.
        f.prompter.dialogHandler = [&](QObject *d) {
            if ((dlg = qobject_cast<TVMStores *>(d)))
                listed = column(dlg->HLV, 0);
            return int(QDialog::Accepted);
        };
        Action(w, "ToolButton2")->trigger(); // same command as the menu item
        QCOMPARE(f.prompter.dialogs.size(), 1);
        QVERIFY(dlg);
        dlg->RefreshStoreList();
        QCOMPARE(column(dlg->HLV, 0), QStringList({"Default VM Store"}));
        // The list shows the default store's path as it is stored, with the {VT} part left in
        // place.
        QCOMPARE(column(dlg->HLV, 1), QStringList({"{VT}\\VMs"}));

        // Nothing selected: the commands do nothing.
        dlg->DeleteSelected->trigger();
        dlg->EditSelected->trigger();
        QVERIFY(f.prompter.messages.isEmpty());

        // AddNew asks for a name first and a folder second; each question takes its reply from its
        // own queue.
        f.prompter.inputs = {{true, QStringLiteral("Second")}};
        f.prompter.folders = {{true, QStringLiteral("/srv/vms")}};
        dlg->AddNew->trigger();
        QCOMPARE(column(dlg->HLV, 0), QStringList({"Default VM Store", "Second"}));
        QCOMPARE(column(dlg->HLV, 1).last(), QStringLiteral("/srv/vms"));
        QCOMPARE(w.ctx().storeNames, QStringList({"Default VM Store", "Second"}));
        // The store's id travels in the row's user data. storeIds and storeNames are parallel
        // lists, so the new store has to be last in both.
        const QString newId = dlg->HLV->topLevelItem(1)->data(0, Qt::UserRole).toString();
        QCOMPARE(newId.size(), 20);
        QCOMPARE(w.ctx().storeIds.last(), newId);

        // Row 0 is the default store: deleting and editing it are both refused with a message, and
        // the list does not change.
        dlg->HLV->setCurrentItem(dlg->HLV->topLevelItem(0));
        dlg->DeleteSelected->trigger();
        dlg->EditSelected->trigger();
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList({"You cannot delete the default VM Store",
                              "You cannot modify the default VM Store"}));

        // Edit: a cancelled folder leaves the row as it was.
        dlg->HLV->setCurrentItem(dlg->HLV->topLevelItem(1));
        f.prompter.inputs = {{true, QStringLiteral("Renamed")}};
        dlg->EditSelected->trigger();
        // The new name had already been accepted, yet the row still says "Second": nothing is
        // stored until both questions are answered.
        QCOMPARE(column(dlg->HLV, 0).last(), QStringLiteral("Second"));
        // The row is selected anew before each command, so the test does not depend on whether the
        // last one rebuilt the list and lost the selection.
        dlg->HLV->setCurrentItem(dlg->HLV->topLevelItem(1));
        f.prompter.inputs = {{true, QStringLiteral("Renamed")}};
        f.prompter.folders = {{true, QStringLiteral("/srv/other")}};
        dlg->EditSelected->trigger();
        QCOMPARE(column(dlg->HLV, 0).last(), QStringLiteral("Renamed"));
        QCOMPARE(column(dlg->HLV, 1).last(), QStringLiteral("/srv/other"));

        dlg->HLV->setCurrentItem(dlg->HLV->topLevelItem(1));
        // Deleting asks first. No leaves both rows, Yes below removes the row and the store's id.
        f.prompter.answers = {MsgAnswer::No};
        dlg->DeleteSelected->trigger();
        QCOMPARE(dlg->HLV->topLevelItemCount(), 2);
        dlg->HLV->setCurrentItem(dlg->HLV->topLevelItem(1));
        f.prompter.answers = {MsgAnswer::Yes};
        dlg->DeleteSelected->trigger();
        QCOMPARE(column(dlg->HLV, 0), QStringList({"Default VM Store"}));
        QCOMPARE(w.ctx().storeIds, QStringList({"0"}));
    }

    void dockingAndTrayMenu()
    {
        Fixture f;
        TMain &w = f.start();
        // The probe replaces the question whether the desktop has a notification area, so the
        // outcome does not depend on where the test runs.
        w.setTrayProbe([] { return true; });
        w.show();
        w.DockToTray();
        QSystemTrayIcon *tray = Part<QSystemTrayIcon>(w, "TrayIcon");
        QVERIFY(tray);
        QVERIFY(tray->isVisible());
        QVERIFY(!w.isVisible());
        // Docking again must use the icon made the first time; a second one would show up in the
        // count two lines below.
        w.DockToTray();
        QCOMPARE(Part<QSystemTrayIcon>(w, "TrayIcon"), tray);
        QCOMPARE(w.findChildren<QSystemTrayIcon *>().size(), 1);

        // A left click brings the window back; the menu is the right button's.
        emit tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(w.isVisible());
        QVERIFY(!Part<QMenu>(w, "Dock")->isVisible());
        w.DockToTray();
        QVERIFY(!w.isVisible());
        // The tray's signals are emitted by hand, as no real icon can be clicked. The menu opens
        // with a delay, hence the wait.
        emit tray->activated(QSystemTrayIcon::Context);
        QTRY_VERIFY(Part<QMenu>(w, "Dock")->isVisible());
        Part<QMenu>(w, "Dock")->hide();

        Action(w, "RestoreVantrel1")->trigger();
        QVERIFY(w.isVisible());
        // Restoring the window does not take the icon away; it stays for the next docking.
        QVERIFY(tray->isVisible());
        // Quitting is seen through the signal, so the test program itself keeps running.
        QSignalSpy closed(&*f.main, &TMain::mainWindowClosed);
        Action(w, "QuitVantrel1")->trigger();
        QCOMPARE(closed.size(), 1);
    }

    // A desktop without a notification area: docking must not lose the window.
    void dockingWithoutTray()
    {
        Fixture f;
        TMain &w = f.start();
        w.setTrayProbe([] { return false; });
        w.show();
        w.DockToTray();
        QVERIFY(w.isVisible());
        // The window is minimized instead of hidden, because without an icon there would be
        // nothing to bring it back with.
        QVERIFY(w.isMinimized());
        QVERIFY(!Part<QSystemTrayIcon>(w, "TrayIcon"));
    }

    // Hints are tool tips: hovering must leave the status panels alone.
    void hintsLeaveStatusPanels()
    {
        Fixture f;
        TMain &w = f.start();
        w.show();
        const QString total = w.statusPanelText(0);
        // Hovering over an action sends this event up the parent chain, where a QMainWindow would
        // show its text in the status bar and cover the ordinary panels.
        QStatusTipEvent tip(QStringLiteral("Launch Selected VM"));
        // Sent to the button's widget and not to the window, so that it takes the same way up as a
        // real one.
        QCoreApplication::sendEvent(
            Part<QToolBar>(w, "ToolBar2")->widgetForAction(Action(w, "Play")), &tip);
        QVERIFY(w.statusBar()->currentMessage().isEmpty());
        QCOMPARE(w.statusPanelText(0), total);
        QVERIFY(Part<QLabel>(w, "SBPanel0")->isVisible());
        QCOMPARE(Action(w, "Play")->toolTip(), QStringLiteral("Launch Selected VM"));
    }

    // Escape in the first-run wizard asks; No keeps it open, Yes ends the
    // program without writing anything.
    void firstRunWizardCancel()
    {
        Fixture f(0);
        bool keptOpen = false;
        f.prompter.dialogHandler = [&](QObject *d) {
            auto *wiz = qobject_cast<TDefProWiz *>(d);
            if (!wiz)
                return int(QDialog::Rejected);
            // One reply for each Escape: the first is answered No and must leave the wizard open,
            // the second Yes.
            f.prompter.answers = {MsgAnswer::No, MsgAnswer::Yes};
            QTest::keyClick(wiz, Qt::Key_Escape);
            keptOpen = !wiz->cancelConfirmed();
            QTest::keyClick(wiz, Qt::Key_Escape);
            // Accepted is returned if the cancel was not confirmed; the program would then go on
            // as if the wizard had been finished, and the checks below would fail.
            return wiz->cancelConfirmed() ? int(QDialog::Rejected) : int(QDialog::Accepted);
        };
        TMain &w = f.start();
        QSignalSpy closed(&w, &TMain::mainWindowClosed);
        w.show();
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(keptOpen);
        // The question appears once for each Escape, so the same text is expected twice.
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList(2, QStringLiteral("Vantrel cannot be ran until the default settings "
                                               "have been selected are you sure you wish to "
                                               "cancel ?")));
        // Still the 0 that the fixture wrote.
        QCOMPARE(f.ini(QStringLiteral("General"), QStringLiteral("WizardComplete")),
                 QStringLiteral("0"));
        QVERIFY(!w.isVisible());
    }

    void screenCapture()
    {
        Fixture f;
        TMain &w = f.start();
        w.show();
        const QString target = f.folder.file(QStringLiteral("shot.bmp"));
        // The first pair means that the file dialog was cancelled, after which no picture may be
        // written.
        f.prompter.files = {{false, QString()}};
        Action(w, "ScreenCapture1")->trigger();
        QCOMPARE(f.prompter.fileTitles, QStringList({"Save Screen Capture As"}));
        QCOMPARE(QDir(f.folder.path()).entryList({QStringLiteral("*.bmp")}, QDir::Files).size(), 0);

        // Given without an extension: "shot" has to be saved as "shot.bmp".
        f.prompter.files = {{true, f.folder.file(QStringLiteral("shot"))}};
        Action(w, "ScreenCapture1")->trigger();
        QVERIFY(QFile::exists(target));
        // A BMP file starts with the letters BM, which shows that the format fits the name.
        QCOMPARE(TestProgramFolder::readAll(target).left(2), QByteArray("BM"));
    }

    void smallCommands()
    {
        Fixture f;
        // Written before the start so that the help command has a file to open. The recording
        // shell notes the paths and opens nothing.
        f.folder.writeFile(QStringLiteral("vantrel.pdf"), "%PDF-1.4\n");
        TMain &w = f.start();
        Action(w, "Index1")->trigger();
        Action(w, "BrowseMediaImageFolder1")->trigger();
        QCOMPARE(f.shell.opened,
                 QStringList({f.folder.path() + "/vantrel.pdf", f.folder.path() + "/Media"}));

        QVERIFY(!Action(w, "drv")->isChecked());
        // One trigger has to change three things together: the mark on the menu item, the key in
        // the settings file and the setting in memory. This switch is stored as True or False, the
        // update switch below as Yes or No.
        Action(w, "drv")->trigger();
        QVERIFY(Action(w, "drv")->isChecked());
        QCOMPARE(f.ini(QStringLiteral("General"), QStringLiteral("Stop Services")),
                 QStringLiteral("True"));
        QVERIFY(w.ctx().settings.stopServices);
        Action(w, "drv")->trigger();
        QVERIFY(!Action(w, "drv")->isChecked());
        QCOMPARE(f.ini(QStringLiteral("General"), QStringLiteral("Stop Services")),
                 QStringLiteral("False"));

        // The marks follow a setting, whoever writes it (the update dialog's box).
        QVERIFY(!Action(w, "CheckForUpdates1")->isChecked());
        QString error;
        w.ctx().settings.updatesOn = true;
        QVERIFY(WriteSetting(w.ctx(), Settings::UpdatesOn, true, &error));
        // The mark is updated by a queued notice of the change, so it is awaited here, whereas a
        // click on the item itself changes it at once.
        QTRY_VERIFY(Action(w, "CheckForUpdates1")->isChecked());
        Action(w, "CheckForUpdates1")->trigger();
        QVERIFY(!Action(w, "CheckForUpdates1")->isChecked());
        QCOMPARE(f.ini(QStringLiteral("Updates"), QStringLiteral("EnableUpdates")),
                 QStringLiteral("No"));
        QCoreApplication::sendPostedEvents(); // the queued change leaves the mark as it is
        QVERIFY(!Action(w, "CheckForUpdates1")->isChecked());

        // Last run: a single blank before the first launch.
        QString shown;
        // The copy button is clicked while the dialog counts as open, so its "Copy Complete"
        // message lands in the same prompter.
        f.prompter.dialogHandler = [&](QObject *d) {
            if (auto *lr = qobject_cast<TLastRunFrm *>(d)) {
                shown = lr->LR->toPlainText();
                lr->CopyToClipboard->click();
            }
            return int(QDialog::Accepted);
        };
        Action(w, "ShowLastLaunchCommand1")->trigger();
        QCOMPARE(shown, QStringLiteral(" "));
        QCOMPARE(QGuiApplication::clipboard()->text(), shown);
        QCOMPARE(f.prompter.messageTexts(), QStringList({"Copy Complete"}));
        // Copying must not leave the text selected in the dialog.
        QVERIFY(!w.findChild<TLastRunFrm *>()->LR->textCursor().hasSelection());

        // Hidden and disabled entries of the menu.
        QVERIFY(!Action(w, "QemuVersionControlManager1")->isVisible());
        QVERIFY(!Action(w, "ConfigureMediaImagePaths1")->isVisible());
        QVERIFY(!Action(w, "Session1")->isVisible());
        QVERIFY(!Action(w, "pp2")->isEnabled());
        // The blank at the end of the tool tip is part of the expected text.
        QCOMPARE(Action(w, "ToolButton5")->toolTip(), QStringLiteral("Add/Remove Hardware "));
    }

    // A service whose start is pending is already shown as started; an absent one and a stopped
    // one both leave the panel empty.
    void acceleratorState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("panel");
        QTest::newRow("not installed") << int(ServiceAbsent) << "";
        QTest::newRow("stopped") << int(ServiceStopped) << "";
        QTest::newRow("running") << int(ServiceRunning) << "KQEMU Driver Started";
        QTest::newRow("start pending") << int(ServiceStartPending) << "KQEMU Driver Started";
    }

    void acceleratorState()
    {
        QFETCH(int, state);
        QFETCH(QString, panel);
        Fixture f;
        // Set before the start, since the window asks for the state while it is being built.
        f.services.state = state;
        TMain &w = f.start();
        QCOMPARE(w.statusPanelText(1), panel);
        // The two commands exclude each other: the first is for a missing service, the second for
        // one that is present, running or not.
        QCOMPARE(Action(w, "ACC1")->isEnabled(), state == ServiceAbsent);
        QCOMPARE(Action(w, "Acc2")->isEnabled(), state != ServiceAbsent);
        // Once from the settings, once for the status panel.
        QCOMPARE(f.services.calls, QStringList({"state KQEMU", "state KQEMU"}));
    }

    // The accelerator is stopped at the end only when the setting asks for it.
    void stopServicesAtTheEnd()
    {
        Fixture f;
        f.services.state = ServiceRunning;
        f.start();
        // Destroying the window is the end of the program as far as the services are concerned.
        f.main.reset();
        QVERIFY(!f.services.calls.contains(QStringLiteral("stop KQEMU")));

        f.folder.writeFile(QStringLiteral("vantrel.ini"),
                           "[General]\r\nWizardComplete=1\r\nStop Services=True\r\n");
        // The list is emptied so that the counts below cover the second window only. The first one
        // is already gone and cannot add to it.
        f.services.calls.clear();
        TMain &w = f.start();
        QVERIFY(Action(w, "drv")->isChecked());
        f.main.reset();
        // The stop has to be the last call and come once, so that nothing asks for the service
        // after it.
        QCOMPARE(f.services.calls.last(), QStringLiteral("stop KQEMU"));
        QCOMPARE(f.services.calls.count(QStringLiteral("stop KQEMU")), 1);
    }

    // The wizard's accelerator choice runs the installer and never stops
    // the accelerator first (that would unload KVM).
    void wizardWithAccelerator()
    {
        Fixture f(0);
        f.services.state = ServiceStopped;
        // The installer is a small shell script that writes the arguments it was given into
        // installer.log, which shows whether and how it was run.
        const QString installer =
            f.folder.writeFile(QStringLiteral("qemu/kqemu/inskqemu"),
                               QStringLiteral("#!/bin/sh\necho \"$@\" > \"%1\"\n")
                                   .arg(f.folder.file(QStringLiteral("installer.log")))
                                   .toUtf8());
        // Without the execute bit the script could not be started.
        QFile::setPermissions(installer, QFile::permissions(installer) | QFile::ExeOwner);
        f.prompter.dialogHandler = [&f](QObject *d) {
            if (auto *wiz = qobject_cast<TDefProWiz *>(d)) {
                wiz->Kqemu->setChecked(true);
                f.services.state = ServiceRunning; // what the installer achieves
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        };
        TMain &w = f.start();
        QVERIFY(w.statusPanelText(1).isEmpty());
        w.show();
        QTRY_COMPARE(f.ini(QStringLiteral("General"), QStringLiteral("WizardComplete")),
                     QStringLiteral("1"));
        QVERIFY(!f.services.calls.contains(QStringLiteral("stop KQEMU")));
        // A single argument, with the line end that echo adds.
        QCOMPARE(TestProgramFolder::readAll(f.folder.file(QStringLiteral("installer.log"))),
                 QByteArray("/INSTALL\n"));
        // The panel was empty before the wizard, so the state is asked for again once the
        // installer has run, and the two menu items switch over with it.
        QCOMPARE(w.statusPanelText(1), QStringLiteral("KQEMU Driver Started"));
        QVERIFY(!Action(w, "ACC1")->isEnabled());
        QVERIFY(Action(w, "Acc2")->isEnabled());
    }

    // Play, confirmation, docking, the last command and Stop, against the
    // fake emulator in the program's own emulator folder.
    void launchDockAndStop()
    {
        Fixture f;
        QDir().mkpath(f.folder.file(QStringLiteral("qemu")));
        QVERIFY(QFile::link(QStringLiteral(VT_BIN_DIR "/fake_emulator"),
                            f.folder.file(QStringLiteral("qemu/qemu-system-i386"))));
        f.folder.addVm(QStringLiteral("runner"), {{"General", "Arc", "x86"},
                                                  {"Hardware", "CPUArc", "32 Bit"},
                                                  {"Hardware", "Disable Accelerator", "Yes"},
                                                  {"Hardware", "Dock Vantrel", "Yes"}});
        TMain &w = f.start();
        w.setTrayProbe([] { return true; });
        // Shorter ticks bring the confirmation and the discovery of the stop sooner.
        w.tracker()->setTimerInterval(100);
        w.show();
        QSignalSpy confirmed(w.tracker(), &MachineTracker::launchConfirmed);
        Action(w, "Play")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), 1, 15000);
        // The second argument of launchConfirmed is the emulator's pid.
        const qint64 pid = confirmed.first().at(1).toLongLong();
        // Ends the emulator if a check fails and the test leaves early. It is destroyed before the
        // fixture, so the folder is still there when the process dies.
        auto killer = qScopeGuard([pid] {
            if (pid > 0 && IsProcessAlive(pid))
                ::kill(pid, SIGKILL);
        });
        QCOMPARE(w.catalogue()->vm(0).image, 8);
        QVERIFY(!Part<QTreeWidget>(w, "HLV")
                     ->findItems(QStringLiteral("Last Run"), Qt::MatchExactly)
                     .value(0)
                     ->text(1)
                     .isEmpty());
        // The machine asks for docking, so the window is hidden and the tray icon shown once the
        // launch is confirmed.
        QVERIFY(!w.isVisible());
        QVERIFY(Part<QSystemTrayIcon>(w, "TrayIcon") &&
                Part<QSystemTrayIcon>(w, "TrayIcon")->isVisible());
        QVERIFY(w.tracker()->sysTimer()->isActive());

        QString shown;
        // Takes the text out of the dialog while it counts as open; the checks follow after it is
        // closed.
        f.prompter.dialogHandler = [&](QObject *d) {
            if (auto *lr = qobject_cast<TLastRunFrm *>(d))
                shown = lr->LR->toPlainText();
            return int(QDialog::Rejected);
        };
        Action(w, "ShowLastLaunchCommand1")->trigger();
        // The text has two parts with different quoting: first a command in double quotes that
        // names qemu.exe, then, below a heading, the one really run, in single quotes and with the
        // Linux emulator's path.
        QVERIFY2(shown.startsWith(QLatin1Char('"') + f.folder.path()), qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("/qemu/qemu.exe\" ")), qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("-name \"runner\"")), qPrintable(shown));
        // Below it, the command the emulator was really given.
        QVERIFY2(shown.contains(QLatin1String("\n\nCommand really run:\n'") + f.folder.path() +
                                QLatin1String("/qemu/qemu-system-i386' ")),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("'-name' 'runner'")), qPrintable(shown));

        Action(w, "RestoreVantrel1")->trigger();
        // Stop asks before it ends the machine; without a prepared reply the test would depend on
        // the prompter's default.
        f.prompter.answers = {MsgAnswer::Yes};
        Action(w, "Stop")->trigger();
        // Picture 0 says that the window has noticed the end of the machine, which is checked
        // apart from the end of the process itself.
        QTRY_COMPARE_WITH_TIMEOUT(w.catalogue()->vm(0).image, 0, 10000);
        QTRY_VERIFY(!IsProcessAlive(pid));
    }

    // A machine made with the creation defaults, launched from the tool button
    // under the installed QEMU (its window on a virtual X display), then stopped.
    void realEmulatorFromToolButton()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
            QSKIP("needs qemu-system-i386");
        // Declared before the fixture and the guard, so the display outlives both and the emulator
        // does not lose its screen before it is killed.
        VirtualDisplay x;
        if (x.display().isEmpty())
            QSKIP("needs Xvfb");
        const QByteArray oldDisplay = qgetenv("DISPLAY");
        // The variable belongs to the whole test process, so it is put back for the tests that
        // follow, also when a check fails.
        auto restore = qScopeGuard([&] { qputenv("DISPLAY", oldDisplay); });
        // The emulator inherits the manager's environment.
        qputenv("DISPLAY", x.display().toLatin1());
        Fixture f;
        f.folder.addCreatedVm(QStringLiteral("Created"));
        TMain &w = f.start();
        w.tracker()->setTimerInterval(1000);
        QSignalSpy confirmed(w.tracker(), &MachineTracker::launchConfirmed);
        Action(w, "Play")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), 1, 10000);
        const qint64 pid = confirmed.first().at(1).toLongLong();
        auto killer = qScopeGuard([pid] {
            if (pid > 0 && IsProcessAlive(pid))
                ::kill(pid, SIGKILL);
        });
        QVERIFY2(f.prompter.messages.isEmpty(), qPrintable(f.prompter.messageTexts().join('|')));
        // An emulator that dislikes its arguments may exit shortly after it starts. Two more
        // seconds of life, past the confirmation, show that the defaults really work; the log is
        // printed if it dies.
        QTest::qWait(2000);
        QVERIFY2(IsProcessAlive(pid), qPrintable(w.ctx().logMemo.join('\n')));
        QCOMPARE(IniFile::readString(w.selectedVmPath(), "General", "Status"),
                 QStringLiteral("Running"));
        f.prompter.answers = {MsgAnswer::Yes};
        Action(w, "Stop")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(w.catalogue()->vm(0).image, 0, 10000);
    }

    // The window and vantrel-cli on one program folder: each sees what the
    // other did, and the machine never runs twice.
    void windowAndCliAgree()
    {
        Fixture f;
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/vantrel-cli"),
                            f.folder.file(QStringLiteral("vantrel-cli"))));
        QDir().mkpath(f.folder.file(QStringLiteral("qemu")));
        QVERIFY(QFile::link(QStringLiteral(VT_BIN_DIR "/fake_emulator"),
                            f.folder.file(QStringLiteral("qemu/qemu-system-i386"))));
        const QString vm =
            f.folder.addVm(QStringLiteral("shared"), {{"General", "Arc", "x86"},
                                                      {"Hardware", "CPUArc", "32 Bit"},
                                                      {"Hardware", "Disable Accelerator", "Yes"}});
        TMain &w = f.start();
        w.tracker()->setTimerInterval(100);
        QList<qint64> pids;
        // The list is captured by reference because the pids are added later, one from the command
        // line and one from the window.
        auto killer = qScopeGuard([&pids] {
            for (qint64 pid : pids)
                if (pid > 0 && IsProcessAlive(pid))
                    ::kill(pid, SIGKILL);
        });
        const auto cli = [&f](const QStringList &args) {
            QProcess p;
            p.start(f.folder.file(QStringLiteral("vantrel-cli")), args);
            // This wait does not run the window's event loop, so the window hears of the change
            // only afterwards, in the QTRY checks.
            p.waitForFinished(20000);
            return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()));
        };

        const auto launched = cli({"launch", "shared"});
        QCOMPARE(launched.first, 0);
        pids << launched.second.trimmed().toLongLong();
        // The window did not start this machine; it has to find it through the shared folder and
        // show it as running.
        QTRY_COMPARE(w.catalogue()->vm(0).image, 8);
        Action(w, "Play")->trigger();
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList{QStringLiteral("This virtual machine is already running!!")});
        // The refused Play must not have added a second row.
        QCOMPARE(w.ctx().processDb->rows().size(), 1);

        QCOMPARE(cli({"stop", "shared", "--yes"}).first, 0);
        QTRY_COMPARE(w.catalogue()->vm(0).image, 0);
        // The refusal from the first Play is dropped, so that the check after the second can ask
        // for no messages at all.
        f.prompter.messages.clear();
        QSignalSpy confirmed(w.tracker(), &MachineTracker::launchConfirmed);
        Action(w, "Play")->trigger();
        QTRY_COMPARE(confirmed.size(), 1);
        pids << confirmed.first().at(1).toLongLong();
        QVERIFY(f.prompter.messages.isEmpty());
        QCOMPARE(IniFile::readString(vm, "General", "StatusID"), QString::number(pids.last()));

        // Machines made or removed by another program come and go, the
        // selection stays.
        const QString copy = f.folder.file(QStringLiteral("VMs/another.vm2"));
        QVERIFY(QFile::copy(vm, copy));
        // A file copied into the store folder is a second machine as soon as the window notices
        // it; no command in the window is needed.
        QTRY_COMPARE(w.catalogue()->vmCount(), 2);
        QCOMPARE(w.selectedVmPath(), vm);
        QVERIFY(QFile::remove(copy));
        QTRY_COMPARE(w.catalogue()->vmCount(), 1);
        QCOMPARE(w.selectedVmPath(), vm);
        QCOMPARE(w.statusPanelText(0), QStringLiteral("Total Virtual Machines: 1"));
    }

    // Pictures of rows not drawn yet are read while the window is idle.
    void picturesReadWhileIdle()
    {
        Fixture f;
        // Seventy machines, vm00 to vm69 with the number padded to two digits, leave rows whose
        // pictures have not been read at the start.
        for (int i = 0; i < 70; ++i)
            f.folder.addVm(QStringLiteral("vm%1").arg(i, 2, 10, QLatin1Char('0')));
        TMain &w = f.start();
        QVERIFY(w.catalogue()->readSomePictures(0));
        // The event loop runs between the tries, which is when the remaining pictures get read;
        // false means that none is left.
        QTRY_VERIFY(!w.catalogue()->readSomePictures(0));
    }

    // The Drives and Advanced lists are made when their tab is first shown,
    // with the rows of the machine shown then.
    void tabListsMadeWhenShown()
    {
        Fixture f;
        f.folder.addVm(QStringLiteral("alpha"), {{"Drives", "HDA", "alpha.img"}});
        f.folder.addVm(QStringLiteral("beta"), {{"Drives", "HDA", "beta.img"}});
        TMain &w = f.start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        clickNode(w, w.catalogue()->vmIndex(1)); // alpha, before the tab was ever shown
        Part<QTabWidget>(w, "PC2")->setCurrentWidget(Part<QWidget>(w, "DriveTS"));
        // Looked up directly, since PropertyList() would make the list itself and hide a tab that
        // failed to do so.
        auto *dlv = w.findChild<QTreeWidget *>(QStringLiteral("DLV"));
        QVERIFY(dlv);
        QVERIFY(dlv->isVisible());
        // The click on alpha came before the list existed, so the new list has to be filled for
        // the machine that is current now, not for the one shown at the start.
        QCOMPARE(EditorDriver::rowValue(dlv, QStringLiteral("Hard Disk 0")),
                 QStringLiteral("alpha.img"));
        // With the list made and visible, a click on another machine has to refill it.
        clickNode(w, w.catalogue()->vmIndex(0));
        QCOMPARE(EditorDriver::rowValue(dlv, QStringLiteral("Hard Disk 0")),
                 QStringLiteral("beta.img"));
        // A double-click on a row reaches its editor.
        QSignalSpy activated(&w, &TMain::driveRowActivated);
        // The list was made late, so its signals have to be connected when it is made and not at
        // the start.
        dlv->setCurrentItem(dlv->topLevelItem(0));
        emit dlv->itemDoubleClicked(dlv->topLevelItem(0), 0);
        QCOMPARE(activated.size(), 1);
        // Showing the Drives tab makes its own list and no other; the Advanced list is made on the
        // next line.
        QVERIFY(!w.findChild<QTreeWidget *>(QStringLiteral("ALV")));
        QVERIFY(PropertyList(w, "ALV")->topLevelItemCount() > 20);
    }

    // Made in any order, the lists keep the tabs' order for the keyboard:
    // Hardware, Drives, Advanced.
    void tabListsKeepTheTabOrder()
    {
        Fixture f;
        f.folder.addVm(QStringLiteral("alpha"));
        TMain &w = f.start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Advanced is shown before Drives, the reverse of the tab order, so lists merely appended
        // to the focus chain as they are made would fail the checks below.
        Part<QTabWidget>(w, "PC2")->setCurrentWidget(Part<QWidget>(w, "AdvTS"));
        Part<QTabWidget>(w, "PC2")->setCurrentWidget(Part<QWidget>(w, "DriveTS"));
        // The next widget that the Tab key can reach.
        const auto after = [](QWidget *from) {
            // The focus chain is a ring of all widgets, including ones the Tab key passes over, so
            // those are skipped until one accepts Tab focus.
            QWidget *next = from->nextInFocusChain();
            while (!(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            return next;
        };
        // Both links are checked, Hardware to Drives and Drives to Advanced, each with nothing in
        // between that Tab could reach.
        QCOMPARE(after(Part<QTreeWidget>(w, "HLV")), PropertyList(w, "DLV"));
        QCOMPARE(after(PropertyList(w, "DLV")), PropertyList(w, "ALV"));
    }

    void sysTimerTickRestartsTimer()
    {
        Fixture f;
        TMain &w = f.start();
        // Stopped first, so that an active timer afterwards can only come from the tick itself.
        w.tracker()->sysTimer()->stop();
        w.tracker()->SysTimerTimer();
        QVERIFY(w.tracker()->sysTimer()->isActive());
    }
};

// The tests build real widgets and therefore need a full QApplication, unlike the command-line
// tests.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
