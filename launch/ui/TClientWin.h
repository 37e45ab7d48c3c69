#pragma once

#include "launch/ClientSession.h"
#include "platform/Prompter.h"
#include "platform/ui/ImageLists.h"

#include <QMainWindow>

struct AppContext;
class QAction;
class QLabel;
class QMenu;
class QToolBar;
class TClientOutput;
class TClientSnapshots;

// The companion client's window: the machine's state as the emulator
// reports it and the commands of a running machine. The guest's screen stays
// in the emulator's own window.
class TClientWin : public QMainWindow
{
    Q_OBJECT
public:
    // The client of the machine whose definition file is vmPath.
    TClientWin(AppContext &ctx, const QString &vmPath, QWidget *parent = nullptr);
    ~TClientWin() override;

    ClientSession &session() { return m_session; }
    // Builds the command, asks the passphrases of encrypted disks and starts
    // the emulator; false when there is nothing to run (the client ends).
    bool startMachine();

    QToolBar *ClientBar;
    QLabel *VMLabel;
    QLabel *StateLabel;
    QLabel *ActionLabel; // the outcome of the last command
    QAction *PauseResume, *Reset, *PowerOff, *CtrlAltDel, *Screenshot, *SaveSnapshot,
        *RestoreSnapshot, *ShowOutput;
    QMenu *MediaMenu;
    TClientOutput *ClientOutput = nullptr;
    TClientSnapshots *ClientSnapshots = nullptr;

signals:
    // The emulator has ended and the window closed: the client ends with code.
    void finished(int code);

public slots:
    void PauseResumeClick();
    void ResetClick();
    void PowerOffClick();
    void CtrlAltDelClick();
    void ScreenshotClick();
    void SaveSnapshotClick();
    void RestoreSnapshotClick();
    void ShowOutputClick();
    void FillMediaMenu();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showState(ClientSession::State state);
    void emulatorEnded(bool early);
    void reportResult(const QString &what, bool ok, const QString &error);

    AppContext &m_ctx;
    ClientSession m_session;
    ImageLists m_images;
    bool m_ending = false;
};
