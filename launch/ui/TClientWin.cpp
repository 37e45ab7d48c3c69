/*
 * Runs the window of one emulator session: toolbar clicks and menu entries become calls on
 * m_session, and the session's signals come back as label text, enabled buttons and messages.
 * startMachine() is called from outside after construction; it prepares the command, asks for
 * passphrases and starts the emulator. From then on showState() follows the reported state, and
 * results of single commands go through reportResult(). While the machine runs, a close by the
 * user only asks for a forced power-off; the window then goes through emulatorEnded(), which sets
 * m_ending so that closeEvent() accepts.
 */
#include "launch/ui/TClientWin.h"

#include "vmdef/VMFile.h"

#include "launch/ui/TClientOutput.h"
#include "launch/ui/TClientSnapshots.h"
#include "platform/AppContext.h"
#include "platform/Passphrase.h"
#include "platform/Paths.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Which of the drive's commands a media action runs.
const char *const kDriveProperty = "clientDrive";

} // namespace

TClientWin::TClientWin(AppContext &ctx, const QString &vmPath, QWidget *parent)
    : QMainWindow(parent)
    , m_ctx(ctx)
    , m_session(ctx, vmPath)
{
    setObjectName(QStringLiteral("ClientWin"));
    setWindowTitle(VMNameOfPath(vmPath) + QStringLiteral(" - Vantrel QEMU Client"));
    LoadImageList(ctx.sharedFile(QStringLiteral("vantreldll.rcc")), QStringLiteral("NI"),
                  &m_images.Mil2, 18);
    LoadImageList(ctx.sharedFile(QStringLiteral("vantreldll.rcc")), QStringLiteral("XI"),
                  &m_images.XIL, ImageLists::ExtraCount);
    setWindowIcon(ImageLists::at(m_images.Mil2, 8));

    ClientBar = new QToolBar(this);
    ClientBar->setObjectName(QStringLiteral("ClientBar"));
    ClientBar->setMovable(false);
    ClientBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ClientBar->setIconSize(QSize(24, 24));
    addToolBar(ClientBar);
    // Makes one toolbar command with its object name, icon and slot. The slot is a member pointer,
    // so a wrong signature fails at compile time.
    const auto action = [this](const char *name, const QString &text, int image,
                               void (TClientWin::*slot)()) {
        QAction *a = ClientBar->addAction(ImageLists::at(m_images.Mil2, image), text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    PauseResume = action("PauseResume", QStringLiteral("Pause"), 5, &TClientWin::PauseResumeClick);
    Reset = action("Reset", QStringLiteral("Reset"), 6, &TClientWin::ResetClick);
    PowerOff = action("PowerOff", QStringLiteral("Power Off"), 4, &TClientWin::PowerOffClick);
    CtrlAltDel =
        action("CtrlAltDel", QStringLiteral("Send Ctrl-Alt-Del"), 13, &TClientWin::CtrlAltDelClick);
    ClientBar->addSeparator();
    MediaMenu = new QMenu(QStringLiteral("Media"), this);
    MediaMenu->setObjectName(QStringLiteral("MediaMenu"));
    QAction *media =
        ClientBar->addAction(ImageLists::at(m_images.Mil2, 10), QStringLiteral("Media"));
    media->setObjectName(QStringLiteral("Media"));
    media->setMenu(MediaMenu);
    // The Media action has no slot of its own, so a plain click has to open the menu; the default
    // mode would open it only after the button is held down.
    if (auto *b = qobject_cast<QToolButton *>(ClientBar->widgetForAction(media)))
        b->setPopupMode(QToolButton::InstantPopup);
    // The drives and their media can change while the machine runs, so the entries are rebuilt at
    // each opening.
    connect(MediaMenu, &QMenu::aboutToShow, this, &TClientWin::FillMediaMenu);
    Screenshot =
        action("Screenshot", QStringLiteral("Screenshot"), 7, &TClientWin::ScreenshotClick);
    Screenshot->setIcon(ImageLists::at(m_images.XIL, ImageLists::Camera));
    ClientBar->addSeparator();
    SaveSnapshot =
        action("SaveSnapshot", QStringLiteral("Save Snapshot"), 9, &TClientWin::SaveSnapshotClick);
    RestoreSnapshot = action("RestoreSnapshot", QStringLiteral("Restore Snapshot"), 17,
                             &TClientWin::RestoreSnapshotClick);
    ClientBar->addSeparator();
    ShowOutput = action("ShowOutput", QStringLiteral("Show Emulator Output"), 12,
                        &TClientWin::ShowOutputClick);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    VMLabel = new QLabel(VMNameOfPath(vmPath), central);
    VMLabel->setObjectName(QStringLiteral("VMLabel"));
    QFont big = VMLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    VMLabel->setFont(big);
    StateLabel = new QLabel(central);
    StateLabel->setObjectName(QStringLiteral("StateLabel"));
    ActionLabel = new QLabel(central);
    ActionLabel->setObjectName(QStringLiteral("ActionLabel"));
    auto *hint = new QLabel(
        QStringLiteral("The guest's screen is shown in the emulator's own window."), central);
    hint->setWordWrap(true);
    layout->addWidget(VMLabel);
    layout->addWidget(StateLabel);
    layout->addWidget(ActionLabel);
    layout->addWidget(hint);
    layout->addStretch(1);
    setCentralWidget(central);

    ClientOutput = new TClientOutput(this);
    ClientSnapshots = new TClientSnapshots(this);

    connect(&m_session, &ClientSession::stateChanged, this, &TClientWin::showState);
    connect(&m_session, &ClientSession::emulatorEnded, this, &TClientWin::emulatorEnded);
    // Output arrives in pieces that may end in the middle of a line. insertPlainText() joins them
    // as they are, where appendPlainText() would start a new paragraph for each piece.
    connect(&m_session, &ClientSession::outputArrived, this, [this](const QString &text) {
        ClientOutput->OutputMemo->moveCursor(QTextCursor::End);
        ClientOutput->OutputMemo->insertPlainText(text);
    });
    connect(
        &m_session, &ClientSession::commandFailed, this,
        [this](const QString &what, const QString &error) { reportResult(what, false, error); });
    // The time-out is kept in milliseconds and shown in seconds, so 60000 reads as 60. If the user
    // declines, nothing is sent and the guest may go on shutting down.
    connect(&m_session, &ClientSession::powerOffTimedOut, this, [this] {
        if (m_ctx.prompter->confirm(
                QStringLiteral("The guest has not shut down after %1 seconds. Force the "
                               "virtual machine off? Work not saved in the guest is lost.")
                    .arg(m_session.powerOffTimeout() / 1000)))
            m_session.forceOff();
    });
    showState(m_session.state());
    // Wide enough for every command, snapshots included.
    SaveSnapshot->setVisible(true);
    RestoreSnapshot->setVisible(true);
    resize(qMax(760, ClientBar->sizeHint().width() + 24), 200);
    // Puts the snapshot commands back to what the state allows. They were made visible just for
    // the measurement, since a toolbar's size hint leaves hidden actions out.
    showState(m_session.state());
}

TClientWin::~TClientWin() = default;

// Success only changes the label, so routine commands do not interrupt the user; a failure opens a
// message that has to be acknowledged.
void TClientWin::reportResult(const QString &what, bool ok, const QString &error)
{
    if (ok)
        ActionLabel->setText(what + QStringLiteral(": done"));
    else
        m_ctx.prompter->tell(MsgType::Error, QStringLiteral("%1 failed: %2").arg(what, error));
}

// Goes through prepare(), the passphrases and start() in that order, and returns false at the
// first step that does not succeed. It is also the way to try again after an early end, so it
// keeps nothing from the previous attempt: the passphrases are local and asked afresh.
bool TClientWin::startMachine()
{
    QString error;
    if (!m_session.prepare(&error)) {
        // An empty error from prepare() means there is nothing to tell the user, so the start is
        // given up without a message.
        if (!error.isEmpty())
            m_ctx.prompter->tell(MsgType::Error, error);
        return false;
    }
    QHash<QString, QString> passphrases;
    for (const QString &disk : m_session.encryptedDisks()) {
        QString value;
        // Named as the Drives view names it: "HDA" -> "Hard Disk 0".
        const int number = disk.at(disk.size() - 1).unicode() - 'A';
        // Cancelling one question gives up the whole start; the emulator has not been launched at
        // this point, so there is nothing to undo.
        if (!AskPassphrase(*m_ctx.prompter, QStringLiteral("Encrypted Disk"),
                           QStringLiteral("Passphrase of Hard Disk %1 of %2:")
                               .arg(number)
                               .arg(m_session.vmName()),
                           &value))
            return false;
        passphrases.insert(disk, value);
    }
    if (!m_session.start(passphrases, &error)) {
        m_ctx.prompter->tell(
            MsgType::Error,
            QStringLiteral("Unable to launch QEMU! Please check the Qemu Path is correct under "
                           "the Advanced Settings Tab!") +
                QStringLiteral("\n\n") + error);
        return false;
    }
    return true;
}

// Ends the client with code 0 after a normal run and 1 after an early end. With encrypted disks an
// early end leads to another startMachine() instead, and the client ends only if that returns
// false.
void TClientWin::emulatorEnded(bool early)
{
    if (early) {
        m_ctx.prompter->tell(
            MsgType::Information,
            QStringLiteral("There was a problem, and qemu did not launch! See below for "
                           "details:\n\n") +
                m_session.output().trimmed());
        // A wrong passphrase is asked again; anything else ends the client.
        if (!m_session.encryptedDisks().isEmpty()) {
            // Put off to the next turn of the event loop, so that the session has finished
            // delivering its signal before it is prepared and started again.
            QTimer::singleShot(0, this, [this] {
                if (!startMachine()) {
                    // Set before close(), because closeEvent() runs inside that call and would
                    // otherwise look at the session's state and perhaps ask the user.
                    m_ending = true;
                    close();
                    emit finished(1);
                }
            });
            return;
        }
    }
    m_ending = true;
    close();
    emit finished(early ? 1 : 0);
}

// Brings the whole window in line with one state. It may be called repeatedly with the same state,
// as the constructor does, because it sets every value outright and toggles none.
void TClientWin::showState(ClientSession::State state)
{
    StateLabel->setText(QStringLiteral("State: ") + ClientSession::stateText(state));
    const bool live =
        state == ClientSession::State::Running || state == ClientSession::State::Paused;
    const bool paused = state == ClientSession::State::Paused;
    PauseResume->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    // The button shows what a click will do, not the present state: a paused machine gets the
    // Resume text and icon.
    PauseResume->setIcon(ImageLists::at(m_images.Mil2, paused ? 3 : 5));
    for (QAction *a : {PauseResume, Reset, PowerOff, CtrlAltDel, Screenshot})
        a->setEnabled(live);
    MediaMenu->menuAction()->setEnabled(live);
    // snapshotsPossible() is consulted only for a live machine; in other states both commands are
    // hidden, not just disabled.
    const bool snapshots = live && m_session.snapshotsPossible();
    SaveSnapshot->setVisible(snapshots);
    RestoreSnapshot->setVisible(snapshots);
    // Snapshots are taken from a stopped guest only by the emulator's own rules; offer them live.
    SaveSnapshot->setEnabled(snapshots);
    RestoreSnapshot->setEnabled(snapshots);
}

void TClientWin::PauseResumeClick()
{
    // Decided by the session's state and not by the button's text. A click in any state other than
    // Paused is taken as a request to pause.
    if (m_session.state() == ClientSession::State::Paused)
        m_session.resume();
    else
        m_session.pause();
}

void TClientWin::ResetClick()
{
    if (m_ctx.prompter->confirm(QStringLiteral("Reset %1? Work not saved in the guest is lost.")
                                    .arg(m_session.vmName())))
        m_session.reset();
}

void TClientWin::PowerOffClick()
{
    // No question here, unlike Reset: the guest is asked to shut down by itself, and the user is
    // asked only when powerOffTimedOut reports that it has not.
    m_session.powerOff();
}

void TClientWin::CtrlAltDelClick()
{
    m_session.sendCtrlAltDel();
}

void TClientWin::ScreenshotClick()
{
    QString file;
    if (!m_ctx.prompter->saveFile(QStringLiteral("Save Screenshot"),
                                  QStringLiteral("PNG Image|*.png"), QDir::homePath(), &file))
        return;
    // A name typed without a suffix gets one, so "shot" becomes "shot.png"; a name that has a
    // suffix is kept as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".png");
    // Made absolute, so that the target does not depend on the working directory of the process
    // that writes the file.
    m_session.screenshot(QFileInfo(file).absoluteFilePath(), [this](bool ok, const QString &e) {
        reportResult(QStringLiteral("Screenshot"), ok, e);
    });
}

// The drives come through a callback, and the menu is cleared inside it: the previous entries stay
// until the new list is there. clear() deletes the actions the menu owns, and their connections go
// with them.
void TClientWin::FillMediaMenu()
{
    m_session.listDrives([this](const QList<ClientDrive> &drives) {
        MediaMenu->clear();
        for (const ClientDrive &d : drives) {
            QAction *change = MediaMenu->addAction(QStringLiteral("Change %1...").arg(d.label));
            // Blanks and hyphens are dropped to make an object name, so a label "CD-ROM" would
            // give "ChangeCDROM".
            change->setObjectName(
                QStringLiteral("Change") +
                QString(d.label).remove(QLatin1Char(' ')).remove(QLatin1Char('-')));
            QAction *eject = MediaMenu->addAction(QStringLiteral("Eject %1").arg(d.label));
            eject->setObjectName(
                QStringLiteral("Eject") +
                QString(d.label).remove(QLatin1Char(' ')).remove(QLatin1Char('-')));
            // A drive without a medium keeps its Eject entry, greyed out, so the menu has the same
            // shape for each drive.
            eject->setEnabled(!d.medium.isEmpty());
            // The drive is captured by value, because the list belongs to the callback and is gone
            // by the time the entry is clicked.
            connect(change, &QAction::triggered, this, [this, d] {
                QString file;
                if (!m_ctx.prompter->openFile(QStringLiteral("Select Media Image"),
                                              QStringLiteral("All Files|*"),
                                              MediaFolder(m_ctx.programFolder), &file))
                    return;
                m_session.changeMedium(d, file, [this, d](bool ok, const QString &e) {
                    reportResult(QStringLiteral("Change %1").arg(d.label), ok, e);
                });
            });
            connect(eject, &QAction::triggered, this, [this, d] {
                m_session.eject(d, [this, d](bool ok, const QString &e) {
                    reportResult(QStringLiteral("Eject %1").arg(d.label), ok, e);
                });
            });
        }
        // Without this entry the menu would be empty and a click on Media would seem to do
        // nothing.
        if (drives.isEmpty())
            MediaMenu->addAction(QStringLiteral("(no removable drives)"))->setEnabled(false);
    });
}

void TClientWin::SaveSnapshotClick()
{
    QString name;
    if (!m_ctx.prompter->inputBox(QStringLiteral("Save Snapshot"),
                                  QStringLiteral("Name of the snapshot (no blanks):"), &name))
        return;
    // Blanks around the name are forgiven, blanks inside are not: " base " is saved as "base",
    // while "before update" is refused.
    name = name.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char(' '))) {
        m_ctx.prompter->tell(MsgType::Error,
                             QStringLiteral("A snapshot name is one word without blanks."));
        return;
    }
    m_session.saveSnapshot(name, [this](bool ok, const QString &e) {
        reportResult(QStringLiteral("Save Snapshot"), ok, e);
    });
}

void TClientWin::RestoreSnapshotClick()
{
    // The names are read again for each restore, so snapshots saved since the last time are in the
    // list.
    const QStringList names = m_session.snapshotNames();
    if (names.isEmpty()) {
        m_ctx.prompter->tell(MsgType::Information,
                             QStringLiteral("The first hard disk holds no snapshots."));
        return;
    }
    ClientSnapshots->setNames(names);
    if (m_ctx.prompter->execDialog(ClientSnapshots) != QDialog::Accepted)
        return;
    m_session.restoreSnapshot(ClientSnapshots->chosen(), [this](bool ok, const QString &e) {
        reportResult(QStringLiteral("Restore Snapshot"), ok, e);
    });
}

void TClientWin::ShowOutputClick()
{
    // All the output so far, the notes on what was adapted first; what comes
    // while the dialog is open is added to it.
    ClientOutput->OutputMemo->setPlainText(m_session.output());
    ClientOutput->OutputMemo->moveCursor(QTextCursor::End);
    m_ctx.prompter->execDialog(ClientOutput);
}

void TClientWin::closeEvent(QCloseEvent *event)
{
    const ClientSession::State s = m_session.state();
    // With no emulator running there is nothing to turn off, so the window closes without a
    // question.
    if (m_ending || s == ClientSession::State::Ended || s == ClientSession::State::Stopped) {
        event->accept();
        return;
    }
    // Refused before the question is asked: even after a yes the window stays until the emulator
    // has ended, and emulatorEnded() closes it with m_ending set.
    event->ignore();
    // The window goes when the emulator has gone (emulatorEnded).
    if (m_ctx.prompter->confirm(
            QStringLiteral("%1 is still running. Closing the client turns the virtual "
                           "machine off at once - continue ?")
                .arg(m_session.vmName())))
        m_session.forceOff();
}
