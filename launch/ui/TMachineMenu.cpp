/*
 * Offers the commands of one machine in a context menu that fill() rebuilds. The control actions
 * are made once in the constructor and belong to the menu object, so a refill takes them out and
 * puts them back. fill() also sets m_paused, which decides whether a click on the shared Pause
 * entry sends Pause or Resume, so it has to run before the menu is shown.
 */
#include "launch/ui/TMachineMenu.h"

#include "launch/MachineControl.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"

TMachineMenu::TMachineMenu(AppContext &ctx, QAction *launch, QAction *stop, QWidget *parent)
    : QMenu(parent)
    , m_ctx(ctx)
    , m_launch(launch)
    , m_stop(stop)
{
    setObjectName(QStringLiteral("MachineMenu"));
    const auto item = [this](const char *name, const QString &text, ControlAction action) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        // Not the menu as context: removing an action from a menu cuts the
        // action's connections to it.
        connect(a, &QAction::triggered, a, [this, action] {
            ControlAction act = action;
            if (act == ControlAction::Pause && m_paused)
                act = ControlAction::Resume;
            RunControlAction(m_ctx, vm(), act, m_shutDownWaitMs, false, this);
        });
        return a;
    };
    ShutDown = item("ShutDown", QStringLiteral("Shut Down"), ControlAction::ShutDown);
    PauseResume = item("PauseResume", QStringLiteral("Pause"), ControlAction::Pause);
    Reset = item("Reset", QStringLiteral("Reset"), ControlAction::Reset);
    CtrlAltDel = item("CtrlAltDel", QStringLiteral("Send Ctrl-Alt-Del"), ControlAction::CtrlAltDel);
}

void TMachineMenu::fill()
{
    // Not clear(): it would delete the menu's own actions.
    for (QAction *a : actions()) {
        removeAction(a);
        // addSeparator() makes a new one at each fill, so the old ones would pile up as children
        // of the menu.
        if (a->isSeparator())
            delete a;
    }
    addAction(m_launch);
    addAction(m_stop);
    const QString id =
        IniFile::readString(vm(), QStringLiteral("General"), QStringLiteral("StatusID"));
    // A recorded ID may outlive its process, so it is checked before the control socket is probed.
    if (id.isEmpty() || !IsProcessAlive(id.toLongLong()))
        return;
    const ControlOffer offer = ProbeControl(vm());
    if (!offer.controllable)
        return;
    m_paused = offer.paused;
    PauseResume->setText(m_paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    addSeparator();
    for (QAction *a : {ShutDown, PauseResume, Reset, CtrlAltDel})
        addAction(a);
}
