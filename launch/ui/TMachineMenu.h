#pragma once

#include "vmdef/VMFile.h"
#include <QMenu>

struct AppContext;

// The context menu of a machine node: Launch and Stop (the window's own
// actions), and while the machine runs with a control socket of its own:
// Shut Down, Pause or Resume, Reset and Send Ctrl-Alt-Del.
class TMachineMenu : public QMenu
{
    Q_OBJECT
public:
    // The machine it works on.
    SelectedMachine selectedVm;
    TMachineMenu(AppContext &ctx, QAction *launch, QAction *stop, QWidget *parent = nullptr);

    // Fills the menu for the selected machine.
    void fill();
    // How long Shut Down waits for the guest before saying it still runs.
    void setShutDownWait(int ms) { m_shutDownWaitMs = ms; }

    QAction *ShutDown, *PauseResume, *Reset, *CtrlAltDel;

private:
    QString vm() const { return selectedVm ? selectedVm() : QString(); }
    AppContext &m_ctx;
    QAction *m_launch;
    QAction *m_stop;
    bool m_paused = false;
    int m_shutDownWaitMs = 60000;
};
