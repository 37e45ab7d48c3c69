/*
 * Exercises the main window and its dialogs as a user does, by keys, clicks and menu actions, and
 * checks the outcome in signals, prompts and the machine's settings file. Most tests build an
 * EditorDriver, which supplies the window, a machine and a scripted prompter, and find controls by
 * their object names. The test for paused machines instead builds its own folder and window around
 * a real QEMU. The last test opens the dialogs at two font sizes and collects texts that do not
 * fit. Tests that start a process kill it through a scope guard.
 */
#include "EditorDriver.h"
#include "RecordingShell.h"
#include "ScriptedServices.h"
#include "TestProgramFolder.h"
#include "editors/RunningEditNotice.h"
#include "launch/MachineControl.h"
#include "launch/MachineTracker.h"
#include "launch/PauseWatcher.h"
#include "launch/ProcessTable.h"
#include "platform/ui/ImageLists.h"
#include "platform/DbfTable.h"
#include "platform/Processes.h"
#include "editors/ui/DeviceEditors.h"
#include "editors/ui/TBootFrom.h"
#include "editors/ui/TPhysical.h"
#include "editors/ui/TSelLan.h"
#include "editors/ui/TSelParPort.h"
#include "editors/ui/TSelPhysical.h"
#include "editors/ui/TSelPort.h"
#include "editors/ui/TSelQPath.h"
#include "launch/ui/TMachineMenu.h"
#include "platform/IniFile.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"
#include "vmdef/CatalogueModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>

namespace {

// Compares the first column of the top-level rows with the exact caption. If two rows have it the
// first one is returned, and null if none has.
QTreeWidgetItem *rowOf(QTreeWidget *view, const QString &caption)
{
    const auto items = view->findItems(caption, Qt::MatchExactly);
    return items.isEmpty() ? nullptr : items.first();
}

// Texts of the controls of w that are shown and cut short: a label, check
// box, radio button or group box narrower or lower than its text needs.
QStringList cutTexts(QWidget *w)
{
    // Collects findings and does not stop at the first, so one run names each text that does not
    // fit.
    QStringList cut;
    const auto check = [&](QWidget *c, const QString &text, QSize need) {
        // isVisibleTo(w) leaves out controls on panels that are hidden at the moment; a caller who
        // switches panels has to call this function again.
        if (text.isEmpty() || !c->isVisibleTo(w))
            return;
        // One dimension that is too small is enough. A label of 40x13 that needs 52x13 is listed
        // with "40x13 < 52x13".
        if (c->width() < need.width() || c->height() < need.height())
            cut << QStringLiteral("%1 \"%2\": %3x%4 < %5x%6")
                       .arg(c->objectName(), text)
                       .arg(c->width())
                       .arg(c->height())
                       .arg(need.width())
                       .arg(need.height());
    };
    for (QLabel *l : w->findChildren<QLabel *>()) {
        // Labels that show a picture have no text to cut and are passed over.
        if (l->pixmap().isNull() && !l->text().isEmpty()) {
            // A wrapped label may be narrower than its one-line text.
            QSize need = l->minimumSizeHint();
            // For a wrapped label the height is what counts: heightForWidth() tells how tall its
            // lines are at the width it really has.
            if (l->wordWrap())
                need.setHeight(l->heightForWidth(l->width()));
            check(l, l->text(), need);
        }
    }
    // Push buttons and other kinds are left out; of the buttons, check boxes and radio buttons are
    // measured.
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b))
            check(b, b->text(), b->minimumSizeHint());
    for (QGroupBox *g : w->findChildren<QGroupBox *>())
        check(g, g->title(), g->minimumSizeHint());
    return cut;
}

} // namespace

class TestWindowUse : public QObject
{
    Q_OBJECT

private slots:
    // Enter and F2 open a row's editor as a double-click does, on all three
    // views; rows without an editor stay without one.
    void keysOpenEditors_data()
    {
        // tag is the number that the view's row signal must carry as its first argument.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("tag"); // -1: nothing opens
        QTest::newRow("hardware, Enter") << "HLV"
                                         << "CPU Model" << int(Qt::Key_Return) << 58;
        QTest::newRow("hardware, keypad Enter") << "HLV"
                                                << "CPU Model" << int(Qt::Key_Enter) << 58;
        QTest::newRow("hardware, F2") << "HLV"
                                      << "Network Card 1" << int(Qt::Key_F2) << 57;
        QTest::newRow("drives, Enter") << "DLV"
                                       << "CD-ROM" << int(Qt::Key_Return) << 39;
        QTest::newRow("drives, F2") << "DLV"
                                    << "CD-ROM" << int(Qt::Key_F2) << 39;
        QTest::newRow("advanced, Enter") << "ALV"
                                         << "Sound Library" << int(Qt::Key_Return) << 19;
        QTest::newRow("no editor") << "HLV"
                                   << "Last Run" << int(Qt::Key_Return) << -1;
        QTest::newRow("other key") << "HLV"
                                   << "CPU Model" << int(Qt::Key_Space) << -1;
    }
    void keysOpenEditors()
    {
        QFETCH(QString, view);
        QFETCH(QString, caption);
        QFETCH(int, key);
        QFETCH(int, tag);
        // The hardware view lists a card row when networking is on and the count is at least one,
        // which the "Network Card 1" row relies on.
        EditorDriver d({{"Hardware", "Network", "Yes"}, {"Network", "CardCount", "1"}});
        TMain &w = d.main();
        QTreeWidget *lv = view == QLatin1String("HLV")   ? Part<QTreeWidget>(w, "HLV")
                          : view == QLatin1String("DLV") ? PropertyList(w, "DLV")
                                                         : PropertyList(w, "ALV");
        QTreeWidgetItem *row = rowOf(lv, caption);
        QVERIFY2(row, qPrintable(caption));
        lv->setCurrentItem(row);
        // The three signals are watched together so that one coming from the wrong view is
        // noticed. The spies are made after the row is selected, so they record what the key does
        // and not the selection.
        QSignalSpy hw(&w, &TMain::hardwareRowActivated);
        QSignalSpy dr(&w, &TMain::driveRowActivated);
        QSignalSpy adv(&w, &TMain::advancedRowActivated);
        QTest::keyClick(lv, Qt::Key(key));
        QSignalSpy &spy = view == QLatin1String("HLV")   ? hw
                          : view == QLatin1String("DLV") ? dr
                                                         : adv;
        if (tag < 0) {
            QCOMPARE(hw.size() + dr.size() + adv.size(), 0);
            return;
        }
        // A total of one followed by one on the expected spy means that the other two views stayed
        // silent.
        QCOMPARE(hw.size() + dr.size() + adv.size(), 1);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), tag);
    }

    // Delete on a card or port row asks, and removes it only on Yes; on any
    // other row it does nothing.
    void deleteKeyRemovesCardsAndPorts_data()
    {
        // count is the value the settings file must hold after the key, whether or not something
        // was deleted.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("countSection");
        QTest::addColumn<QString>("countKey");
        QTest::addColumn<QString>("count"); // afterwards
        QTest::addColumn<bool>("asked");
        QTest::newRow("card, yes") << "Network Card 1" << int(MsgAnswer::Yes) << "Network"
                                   << "CardCount"
                                   << "1" << true;
        QTest::newRow("card, no") << "Network Card 1" << int(MsgAnswer::No) << "Network"
                                  << "CardCount"
                                  << "2" << true;
        QTest::newRow("serial port") << "Serial Port 1" << int(MsgAnswer::Yes) << "Ports"
                                     << "SerialCount"
                                     << "0" << true;
        QTest::newRow("parallel port") << "Parallel Port 1" << int(MsgAnswer::Yes) << "Ports"
                                       << "ParallelCount"
                                       << "0" << true;
        QTest::newRow("not a card") << "CPU Model" << int(MsgAnswer::Yes) << "Network"
                                    << "CardCount"
                                    << "2" << false;
    }
    void deleteKeyRemovesCardsAndPorts()
    {
        QFETCH(QString, caption);
        QFETCH(int, answer);
        QFETCH(QString, countSection);
        QFETCH(QString, countKey);
        QFETCH(QString, count);
        QFETCH(bool, asked);
        // The two cards have different models so that a card moving up can be recognised. With one
        // serial and one parallel port, deleting either brings its count to 0.
        EditorDriver d({{"Hardware", "Network", "Yes"},
                        {"Network", "CardCount", "2"},
                        {"Network Card 1", "Model", "rtl8139"},
                        {"Network Card 2", "Model", "e1000"},
                        {"Ports", "SerialCount", "1"},
                        {"Ports", "ParallelCount", "1"}});
        TMain &w = d.main();
        w.show();
        QTreeWidgetItem *row = rowOf(Part<QTreeWidget>(w, "HLV"), caption);
        QVERIFY(row);
        Part<QTreeWidget>(w, "HLV")->setCurrentItem(row);
        Part<QTreeWidget>(w, "HLV")->setFocus();
        // The answer is laid ready in the "not a card" row as well; there it has to stay unused,
        // which the number of messages shows.
        d.prompter.answers = {MsgAnswer(answer)};
        QTest::keyClick(Part<QTreeWidget>(w, "HLV"), Qt::Key_Delete);
        QCOMPARE(d.prompter.messages.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(d.prompter.messages.first().text,
                     QStringLiteral("Do you wish to delete %1 ?").arg(caption));
        // After "No" the count must still be 2: the question comes before anything is changed.
        QCOMPARE(d.key(countSection, countKey), count);
        // True for the "card, yes" row alone, since "No" leaves the count at 2. Deleting card 1 of
        // rtl8139 and e1000 has to leave e1000 in the section "Network Card 1", so the remaining
        // cards are numbered without a gap.
        if (caption == QLatin1String("Network Card 1") && count == QLatin1String("1")) {
            // The second card moved up, its settings with it; the view shows it.
            QCOMPARE(d.key(QStringLiteral("Network Card 1"), QStringLiteral("Model")),
                     QStringLiteral("e1000"));
            QVERIFY(!rowOf(Part<QTreeWidget>(w, "HLV"), QStringLiteral("Network Card 2")));
        }
    }

    // The Menu key and Shift+F10 open the tree's menu for the selected
    // machine, wherever the mouse pointer is; the menu's Launch and Stop show
    // their keys, which the window's menu bar also offers.
    void menuKeysAndLaunchKeys()
    {
        EditorDriver d;
        TMain &w = d.main();
        w.show();
        // Focus and menu visibility mean little until the window is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Part<QTreeView>(w, "TV")->setFocus();
        // The test selects no machine itself and relies on the tree starting with "vm" as its
        // current row.
        QCOMPARE(Part<QTreeView>(w, "TV")->currentIndex().data().toString(), QStringLiteral("vm"));
        // Reports whether the key press showed the menu. It is hidden again each time, or a menu
        // left open by one press would count as opened by the next. This works because the menu
        // comes up without blocking: press() returns while it is still visible.
        const auto opens = [&](const std::function<void()> &press) {
            press();
            const bool shown = Part<TMachineMenu>(w, "MachineMenu")->isVisible();
            Part<TMachineMenu>(w, "MachineMenu")->hide();
            return shown;
        };
        QVERIFY(opens([&] { QTest::keyClick(Part<QTreeView>(w, "TV"), Qt::Key_Menu); }));
        QVERIFY(opens(
            [&] { QTest::keyClick(Part<QTreeView>(w, "TV"), Qt::Key_F10, Qt::ShiftModifier); }));
        // The system's menu event from the keyboard carries the pointer's
        // place, far from any row.
        QVERIFY(opens([&] {
            // Sent by hand because the position is the point of the check: the menu has to go by
            // the current row, as no row lies at 5000, 5000.
            QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(5000, 5000));
            QApplication::sendEvent(Part<QTreeView>(w, "TV"), &e);
        }));
        // The counter-check: F10 without Shift must not open the menu.
        QVERIFY(!opens([&] { QTest::keyClick(Part<QTreeView>(w, "TV"), Qt::Key_F10); }));
        // The tree's menu and the menu bar hold the same action objects, so a key or a state set
        // on one shows in both.
        QVERIFY(Part<TMachineMenu>(w, "MachineMenu")->actions().contains(Action(w, "Play")));
        QVERIFY(Part<TMachineMenu>(w, "MachineMenu")->actions().contains(Action(w, "Stop")));

        // Launch and Stop in the menu bar, with their keys.
        QMenu *machine = w.menuBar()->findChild<QMenu *>(QStringLiteral("Machine1"));
        QVERIFY(machine);
        QCOMPARE(machine->actions(), QList<QAction *>({Action(w, "Play"), Action(w, "Stop")}));
        QVERIFY(!Action(w, "Play")->shortcut().isEmpty());
        QVERIFY(!Action(w, "Stop")->shortcut().isEmpty());
        // With equal keys Qt would treat the shortcut as ambiguous and trigger neither action.
        QVERIFY(Action(w, "Play")->shortcut() != Action(w, "Stop")->shortcut());
        QSignalSpy launched(Action(w, "Play"), &QAction::triggered);
        QSignalSpy stopped(Action(w, "Stop"), &QAction::triggered);
        // An answer for a question that Stop may ask. What is checked is which action the key
        // triggers, not what becomes of the machine.
        d.prompter.answers = {MsgAnswer::No};
        // The key goes to the window and not to the tree, so it has to work as a shortcut of the
        // window.
        QTest::keySequence(&w, Action(w, "Stop")->shortcut());
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(launched.size(), 0);
    }

    // The path dialogs open with the focus in the path field: a typed path
    // and Enter store that path (before, the focus was on OK and Enter
    // stored an empty CD-ROM). A second opening starts there again.
    void pathDialogsTakeTypedPath_data()
    {
        // The first two columns name the row whose dialog is opened, the last two the entry in the
        // machine's file that must receive the path.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("CD-ROM") << "DLV"
                                << "CD-ROM"
                                << "Drives"
                                << "CDROM";
        QTest::newRow("floppy") << "DLV"
                                << "Floppy Drive 0"
                                << "Drives"
                                << "FloppyA";
        QTest::newRow("hard disk") << "DLV"
                                   << "Hard Disk 0"
                                   << "Drives"
                                   << "HDA";
        QTest::newRow("kernel") << "ALV"
                                << "Kernel Image"
                                << "Hardware"
                                << "Kernel";
    }
    void pathDialogsTakeTypedPath()
    {
        QFETCH(QString, view);
        QFETCH(QString, caption);
        QFETCH(QString, section);
        QFETCH(QString, key);
        EditorDriver d;
        TMain &w = d.main();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTreeWidget *lv =
            view == QLatin1String("DLV") ? PropertyList(w, "DLV") : PropertyList(w, "ALV");
        QStringList focused;
        // Opens the row's dialog with Enter and has the prompter's handler act in it as the user.
        // The handler stays installed after this call, so text is captured by value. Checks that
        // fail in here leave just this lambda; the size of focused tells the test itself whether a
        // dialog came up.
        const auto typeAndEnter = [&](const QString &text) {
            d.prompter.dialogHandler = [&, text](QObject *o) {
                auto *dlg = qobject_cast<QDialog *>(o);
                dlg->show();
                // Qt has a focus widget only in the active window. If the dialog does not become
                // active, the note in focused makes the later comparison fail with a readable
                // reason, and 0 ends the dialog as rejected.
                if (!QTest::qWaitFor([dlg] { return QApplication::activeWindow() == dlg; })) {
                    focused << QStringLiteral("<not active>");
                    return 0;
                }
                QWidget *f = QApplication::focusWidget();
                focused << (f ? f->objectName() : QString());
                // On the second opening the field may already show the stored path; the typed one
                // has to replace it and not be added to it.
                if (auto *edit = qobject_cast<QLineEdit *>(f))
                    edit->selectAll(); // what the focus from Tab does
                QTest::keyClicks(f, text);
                QTest::keyClick(f, Qt::Key_Return);
                dlg->hide();
                // The dialog's own result goes back to the caller, so the path is stored because
                // Enter accepted the dialog and not because the test says so.
                return dlg->result();
            };
            // Looked up on each call, so no row pointer is kept while a new path is stored.
            QTreeWidgetItem *row = rowOf(lv, caption);
            QVERIFY(row);
            lv->setCurrentItem(row);
            QTest::keyClick(lv, Qt::Key_Return);
        };
        // Brings the tab page that holds the view to the front before keys are sent to the view.
        Part<QTabWidget>(w, "PC2")->setCurrentWidget(lv->parentWidget());
        typeAndEnter(QStringLiteral("/media/first.img"));
        QCOMPARE(focused.size(), 1);
        QVERIFY2(focused.at(0) == QLatin1String("QPath") ||
                     focused.at(0) == QLatin1String("ExeName"),
                 qPrintable(focused.at(0)));
        QCOMPARE(IniFile::readString(d.vmPath(), section, key), QStringLiteral("/media/first.img"));
        // The second round starts with a path already stored: it must be overwritten, and the
        // focus must begin in the same field as before.
        typeAndEnter(QStringLiteral("/media/second.img"));
        QCOMPARE(IniFile::readString(d.vmPath(), section, key),
                 QStringLiteral("/media/second.img"));
        QCOMPARE(focused.size(), 2);
        QCOMPARE(focused.at(0), focused.at(1));
        QVERIFY(focused.at(0) == QLatin1String("QPath") ||
                focused.at(0) == QLatin1String("ExeName"));
    }

    // An edit to a running machine says once per run that it applies at its
    // next start; a cancelled editor and a stopped machine say nothing.
    void editingRunningMachineTellsOnce()
    {
        EditorDriver d;
        TMain &w = d.main();
        // The script picks Yes in the list CB of the dialog YesNo. This first edit meets a stopped
        // machine: it must be stored and must not bring a message.
        QVERIFY(d.doubleClick(PropertyList(w, "ALV"), QStringLiteral("Disable HPET"),
                              {"YesNo.CB=Yes"}));
        QCOMPARE(d.key(QStringLiteral("Advanced"), QStringLiteral("Disable HPET")),
                 QStringLiteral("Yes"));
        QVERIFY(d.prompter.messages.isEmpty());

        // The machine runs: a live process of its own in the process table.
        qint64 pid = 0;
        QVERIFY(QProcess::startDetached(QStringLiteral(VT_BIN_DIR "/fake_emulator"),
                                        {QStringLiteral("--fake-mode=run")}, QString(), &pid));
        // Ends the process on each way out of the function, also when a check fails and returns
        // early.
        const auto end = qScopeGuard([pid] { ::kill(pid_t(pid), SIGKILL); });
        // The row ties the process id and the start mark of that very process to the machine's
        // file. Together with the two status entries written below, it gives the machine the marks
        // of a running one without a real launch.
        const ProcessRow row{0, pid, d.vmPath(), ProcessStartMark(pid), QString()};
        w.ctx().processDb->append(ProcessRowValues(*w.ctx().processDb, row));
        QVERIFY(IniFile::writeString(d.vmPath(), "General", "Status", "Running"));
        QVERIFY(IniFile::writeString(d.vmPath(), "General", "StatusID", QString::number(pid)));
        w.LoadPropertyViews(); // as the launch's confirmation does

        // The cancelled edit has to come before the accepted one. The notice appears once per run,
        // so silence after it had been shown would prove nothing about cancelling.
        QVERIFY(d.doubleClick(PropertyList(w, "ALV"), QStringLiteral("Disable HPET"),
                              {"YesNo!cancel"}));
        QVERIFY(d.prompter.messages.isEmpty());
        QVERIFY(
            d.doubleClick(PropertyList(w, "ALV"), QStringLiteral("Disable HPET"), {"YesNo.CB=No"}));
        QCOMPARE(d.prompter.messageTexts(), QStringList{RunningEditNotice::text()});
        QCOMPARE(d.prompter.messages.first().type, MsgType::Information);
        // Once: a second edit, of another kind, says nothing more.
        QVERIFY(d.doubleClick(PropertyList(w, "ALV"), QStringLiteral("Disable HPET"),
                              {"YesNo.CB=Yes"}));
        // This edit comes from a menu action and not from a dialog. The count going from 1 to 2
        // shows that the edit took effect, so the missing message is not due to a missing change.
        Action(w, "AddNewSerialPort1")->trigger();
        QCOMPARE(d.key(QStringLiteral("Ports"), QStringLiteral("SerialCount")),
                 QStringLiteral("2"));
        QCOMPARE(d.prompter.messages.size(), 1);
    }

    // A paused machine looks paused in the tree and status panel 2, from its
    // event socket, and in `vantrel-cli list`; resumed, it looks running.
    void pausedMachineLooksPaused()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
            QSKIP("needs qemu-system-i386");
        TestProgramFolder folder;
        // Written before the window is built, as the window reads its folder when it starts.
        folder.writeFile(QStringLiteral("vantrel.ini"), "[General]\r\nWizardComplete=1\r\n");
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/vantrel-cli"),
                            folder.file(QStringLiteral("vantrel-cli"))));
        const QString vm = folder.addCreatedVm(QStringLiteral("Sleeper"));
        // Lets the emulator run without a window of its own, so the test needs no room for one on
        // the screen.
        QVERIFY(IniFile::writeString(vm, "Advanced", "OptionalString", "-display none"));
        // The window's pictures, to tell them apart.
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/vantreldll.rcc"),
                            folder.file(QStringLiteral("vantreldll.rcc"))));
        ScriptedPrompter prompter;
        RecordingShell shell;
        ScriptedServices services{ServiceAbsent};
        TMain w(folder.path(), &prompter, &shell, &services);
        // Starts the panel empty, so a text found in it later comes from the pause.
        w.setStatusPanelText(2, QString());
        // Has to watch before Play is triggered, or a quick confirmation would be missed.
        QSignalSpy confirmed(w.tracker(), &MachineTracker::launchConfirmed);
        Action(w, "Play")->trigger();
        // A real QEMU is starting here, hence the long limit of 20 seconds. The signal's second
        // argument is the process id.
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), 1, 20000);
        const qint64 pid = confirmed.first().at(1).toLongLong();
        // The test for a positive number matters: kill() with 0 or a negative number signals a
        // whole group of processes.
        const auto end = qScopeGuard([pid] {
            if (pid > 0 && IsProcessAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        });
        QVERIFY2(prompter.messages.isEmpty(), qPrintable(prompter.messageTexts().join('|')));
        // Asks a separate process, which knows nothing of the window and has to find the state by
        // itself. From a line "Sleeper", tab, "Running", tab and so on it returns "Running";
        // without such a line it returns an empty string.
        const auto listed = [&folder] {
            QProcess p;
            p.start(folder.file(QStringLiteral("vantrel-cli")), {QStringLiteral("list")});
            p.waitForFinished(20000);
            for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
                if (line.startsWith(QLatin1String("Sleeper\t")))
                    return line.split(QLatin1Char('\t')).value(1);
            return QString();
        };
        const QModelIndex node = w.catalogue()->vmIndex(0);
        // QIcon has no comparison operator, but copies of one icon share their cache key, so equal
        // keys mean the same picture.
        const auto picture = [&] {
            return w.catalogue()->data(node, Qt::DecorationRole).value<QIcon>().cacheKey();
        };
        const qint64 running = ImageLists::at(w.images().Mil2, 8).cacheKey();
        const qint64 paused = ImageLists::at(w.images().XIL, ImageLists::PausedVm).cacheKey();
        // If both pictures were the same, the comparisons below could not tell the two states
        // apart.
        QVERIFY(running != paused);
        QCOMPARE(listed(), QStringLiteral("Running"));

        // Sends the command over a control connection of its own. The window is not told by this
        // code and has to learn of the change from the emulator.
        const auto order = [&vm](ControlAction action) {
            MachineControl control(vm);
            QString error;
            return control.open(&error) && control.send(action, &error);
        };
        QVERIFY(order(ControlAction::Pause)); // as vantrel-cli pause or the client would
        // The news arrives through the event loop, so the flag is waited for. The picture and the
        // panel are then read without waiting: they must have changed together with the flag.
        QTRY_VERIFY_WITH_TIMEOUT(w.catalogue()->vm(0).paused, 10000);
        QCOMPARE(picture(), paused);
        QCOMPARE(w.statusPanelText(2), QStringLiteral("Paused"));
        QCOMPARE(listed(), QStringLiteral("Paused"));
        // Rebuilt when another machine comes, the tree still shows it paused.
        folder.addVm(QStringLiteral("Another"));
        // The second machine is just a new file in the folder; the window has to notice it without
        // being asked.
        QTRY_COMPARE_WITH_TIMEOUT(w.catalogue()->vmCount(), 2, 10000);
        // Found by name again because the new machine may have taken the first place. With two
        // machines, 1 - row is the other one: 0 for 1 and 1 for 0.
        const int row = w.catalogue()->findByText(QStringLiteral("Sleeper"));
        QVERIFY(w.catalogue()->vm(row).paused);
        QVERIFY(!w.catalogue()->vm(1 - row).paused);

        QVERIFY(order(ControlAction::Resume));
        QTRY_VERIFY_WITH_TIMEOUT(!w.catalogue()->vm(row).paused, 10000);
        // Uses a fresh index and not picture(), which still holds the index from before the tree
        // was rebuilt.
        QCOMPARE(w.catalogue()
                     ->data(w.catalogue()->vmIndex(row), Qt::DecorationRole)
                     .value<QIcon>()
                     .cacheKey(),
                 running);
        QCOMPARE(w.statusPanelText(2), QString());
        QCOMPARE(listed(), QStringLiteral("Running"));
    }

    // Every label, check box, radio button and group title of every dialog
    // shows its whole text, at the default font and at 150 %.
    void everyLabelVisible_data()
    {
        // Factor on the default font's point size: 9 points become 13.5 at 1.5.
        QTest::addColumn<qreal>("scale");
        QTest::newRow("default font") << 1.0;
        QTest::newRow("150 %") << 1.5;
    }
    void everyLabelVisible()
    {
        QFETCH(qreal, scale);
        const QFont before = QApplication::font();
        QFont big = before;
        big.setPointSizeF(before.pointSizeF() * scale);
        // Set before the window is created, so that its dialogs are built and laid out with this
        // font.
        QApplication::setFont(big);
        EditorDriver d;
        TMain &w = d.main();
        QStringList cut;
        // The main window's own list is extended by the dialogs that belong to the device editors,
        // some of which are reached through another dialog. An entry may be null and is skipped in
        // the loop.
        QList<QDialog *> dialogs = w.dialogs();
        DeviceEditors *dev = w.devices();
        dialogs << dev->selQPath() << dev->selQPath()->physical() << dev->selQPath()->selPhysical()
                << dev->bootFrom() << dev->selLan() << dev->selPort() << dev->selParPort();
        for (QDialog *dlg : std::as_const(dialogs)) {
            if (!dlg)
                continue;
            const QString name = dlg->objectName();
            // Measures the dialog as it stands now. It waits until the dialog is on the screen
            // because its layout has not settled before that. Findings get the dialog's name and
            // the state, so that a text cut off on one panel alone can be traced.
            const auto checkShown = [&](const QString &state) {
                dlg->show();
                QVERIFY(QTest::qWaitForWindowExposed(dlg));
                for (const QString &c : cutTexts(dlg))
                    cut << name + state + QLatin1String(": ") + c;
            };
            // First the dialog as it opens, before a radio button changes it.
            checkShown(QString());
            // Radio buttons show and hide parts (the port dialogs' panels).
            for (QRadioButton *r : dlg->findChildren<QRadioButton *>()) {
                // Tested when the button's turn comes, not when the list is made, since an earlier
                // click may have hidden, shown or disabled it.
                if (!r->isVisibleTo(dlg) || !r->isEnabled())
                    continue;
                // The click switches the panels, and the dialog is then measured again in the new
                // state.
                r->click();
                checkShown(QLatin1String(" (") + r->text() + QLatin1Char(')'));
            }
            dlg->hide();
        }
        // Put back before the verdict, because a failing QVERIFY2 returns at once and would leave
        // the large font to whatever runs next.
        QApplication::setFont(before);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestWindowUse)
#include "tst_windowuse.moc"
