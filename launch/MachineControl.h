#pragma once

#include "launch/QmpClient.h"

#include <QString>

// Orders the manager gives a running machine through its control socket.
enum class ControlAction { ShutDown, Pause, Resume, Reset, CtrlAltDel };

// The QMP command of an action and the keys of Ctrl-Alt-Del.
QString ControlCommand(ControlAction action);
QJsonObject ControlArguments(ControlAction action);

// The control socket of one machine, reached from its VM file alone. Only
// the emulator recorded for the machine (its "StatusID", or a child of it when
// the companion client runs it) is accepted at the other end.
class MachineControl
{
public:
    explicit MachineControl(const QString &vmPath, int timeoutMs = 3000);

    // Connects and checks the peer; false with *error when the machine has no
    // socket of its own (started without one, or not running).
    bool open(QString *error = nullptr);
    // "running", "paused", "shutdown", ... as the emulator reports it; empty
    // when it did not answer.
    QString status(QString *error = nullptr);
    // Sends the action; true when the emulator took it.
    bool send(ControlAction action, QString *error = nullptr);
    // Waits up to ms for the emulator to end (after a shut-down); true when it did.
    bool waitForEnd(int ms);

    QmpClient &client() { return m_client; }

private:
    QString m_vmPath;
    QmpClient m_client;
};

// The process that owns pid (0 when unknown).
qint64 ParentProcessIdOf(qint64 pid);

// The reply to a shut-down the guest did not follow.
QString StillRunningMessage(const QString &vmName, int seconds);

struct AppContext;

enum class ControlOutcome { Done, Declined, NoControl, Failed, StillRunning };

// What a running machine's menu offers besides Launch and Stop: nothing when
// it has no socket of its own (started before sockets, or by hand).
struct ControlOffer
{
    bool controllable = false;
    bool paused = false;
};
ControlOffer ProbeControl(const QString &vmPath);

// Gives a running machine an order, asking (Reset) and telling through
// ctx.prompter. Shut Down waits up to waitMs for the guest to end: blocking
// when block is set, else in the background (parented to owner); a guest that
// is still running then is reported with StillRunningMessage.
ControlOutcome RunControlAction(AppContext &ctx, const QString &vmPath, ControlAction action,
                                int waitMs, bool block, QObject *owner = nullptr);
