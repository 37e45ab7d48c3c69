/*
 * Sends orders to a running emulator over its QMP socket and reports the outcome to the user.
 * RunControlAction drives the sequence: confirm a reset, open() the socket and check who answers,
 * send() the command, and for a shut-down wait for the connection to close. ProbeControl uses the
 * same class for a short look at the state. open() must succeed before status() or send() is used.
 */
#include "launch/MachineControl.h"

#include "launch/QemuCompat.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Prompter.h"
#include "vmdef/VMFile.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>

#include <memory>

QString ControlCommand(ControlAction action)
{
    switch (action) {
    case ControlAction::ShutDown:
        return QStringLiteral("system_powerdown");
    case ControlAction::Pause:
        return QStringLiteral("stop");
    case ControlAction::Resume:
        return QStringLiteral("cont");
    case ControlAction::Reset:
        return QStringLiteral("system_reset");
    case ControlAction::CtrlAltDel:
        return QStringLiteral("send-key");
    }
    return {};
}

QJsonObject ControlArguments(ControlAction action)
{
    if (action != ControlAction::CtrlAltDel)
        return {};
    QJsonArray keys;
    // send-key takes a list of key objects, here {"type": "qcode", "data": "ctrl"} and the same
    // for "alt" and "delete", pressed together.
    for (const char *k : {"ctrl", "alt", "delete"})
        keys.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("qcode")},
                                {QStringLiteral("data"), QLatin1String(k)}});
    return {{QStringLiteral("keys"), keys}};
}

qint64 ParentProcessIdOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The name may hold blanks and parentheses: state and parent follow the last ')'.
    const int close = stat.lastIndexOf(')');
    // Skips ")" and the blank after it: "42 (a) b) S 17 42" leaves "S 17 42", so field 0 is the
    // state and field 1 the parent, 17.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

QString StillRunningMessage(const QString &vmName, int seconds)
{
    return QStringLiteral("%1 did not shut down within %2 seconds: the guest ignored the request "
                          "and is still running. Use Stop to end it.")
        .arg(vmName)
        .arg(seconds);
}

MachineControl::MachineControl(const QString &vmPath, int timeoutMs)
    : m_vmPath(vmPath)
{
    m_client.setTimeout(timeoutMs);
}

bool MachineControl::open(QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString socket = QmpSocketPath(m_vmPath);
    const QString id =
        IniFile::readString(m_vmPath, QStringLiteral("General"), QStringLiteral("StatusID"));
    // The checks go from cheap to costly, and each has its own message: no recorded process, no
    // socket file, no answer, wrong process.
    if (id.isEmpty())
        return fail(QStringLiteral("This Virtual Machine is not running"));
    if (!QFileInfo::exists(socket))
        return fail(QStringLiteral("This virtual machine was started without a control socket: "
                                   "only Stop can end it"));
    if (!m_client.connectAndWait(socket))
        return fail(QStringLiteral("The virtual machine's control socket does not answer"));
    // Another emulator may have taken the name (a copied VM file keeps its VMID).
    const qint64 peer = m_client.peerProcessId();
    const qint64 recorded = id.toLongLong();
    // With 500 recorded, process 500 is accepted, and so is process 512 if its parent is 500. A
    // peer whose process is unknown is refused.
    if (peer <= 0 || (peer != recorded && ParentProcessIdOf(peer) != recorded)) {
        // Closed before returning, so that no later command can reach the other emulator.
        m_client.disconnectFromServer();
        return fail(QStringLiteral("The control socket belongs to another emulator than the "
                                   "one recorded for this virtual machine"));
    }
    return true;
}

QString MachineControl::status(QString *error)
{
    const QmpReply r = m_client.executeAndWait(QStringLiteral("query-status"));
    if (!r.ok && error)
        *error = r.error;
    return r.ok ? r.value.toObject().value(QStringLiteral("status")).toString() : QString();
}

bool MachineControl::send(ControlAction action, QString *error)
{
    const QmpReply r = m_client.executeAndWait(ControlCommand(action), ControlArguments(action));
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

bool MachineControl::waitForEnd(int ms)
{
    // A connection that is already closed counts as an ended emulator; its closed signal has
    // passed, and the loop would only run into the time-out.
    if (!m_client.isReady())
        return true;
    // A local event loop lets the client receive data and the timer fire while the caller waits;
    // other events of this thread are handled meanwhile too.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&m_client, &QmpClient::closed, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
    // The connection decides, not what ended the loop, so a close that coincides with the time-out
    // still counts as an end.
    return !m_client.isReady();
}

ControlOffer ProbeControl(const QString &vmPath)
{
    ControlOffer offer;
    MachineControl control(vmPath, 2000);
    // On failure the offer goes back with both flags false, and the error text is not wanted here.
    if (!control.open())
        return offer;
    const QString status = control.status();
    offer.controllable = !status.isEmpty();
    offer.paused = status == QLatin1String("paused");
    return offer;
}

ControlOutcome RunControlAction(AppContext &ctx, const QString &vmPath, ControlAction action,
                                int waitMs, bool block, QObject *owner)
{
    const QString name = VMNameOfPath(vmPath);
    // Asked before the socket is opened, so a declined reset has no contact with the emulator.
    if (action == ControlAction::Reset &&
        !ctx.prompter->confirm(
            QStringLiteral("Reset %1? Work not saved in the guest is lost.").arg(name)))
        return ControlOutcome::Declined;

    auto control = std::make_unique<MachineControl>(vmPath);
    QString error;
    if (!control->open(&error)) {
        ctx.prompter->tell(MsgType::Warning, error);
        return ControlOutcome::NoControl;
    }
    if (!control->send(action, &error)) {
        ctx.prompter->tell(MsgType::Error, error);
        return ControlOutcome::Failed;
    }
    if (action != ControlAction::ShutDown)
        return ControlOutcome::Done;
    // Rounded up to whole seconds for the message: 1500 ms is shown as 2.
    const int seconds = (waitMs + 999) / 1000;
    if (block) {
        if (control->waitForEnd(waitMs))
            return ControlOutcome::Done;
        ctx.prompter->tell(MsgType::Warning, StillRunningMessage(name, seconds));
        return ControlOutcome::StillRunning;
    }
    // The window goes on; the answer comes when the guest ends or the time is up.
    MachineControl *watch = control.release();
    auto *timer = new QTimer(owner);
    timer->setSingleShot(true);
    const auto done = [watch, timer] {
        // Stopped first, so a guest that ended in time cannot be reported as still running.
        timer->stop();
        timer->deleteLater();
        // Not inside the signal of the client it owns.
        QTimer::singleShot(0, [watch] { delete watch; });
    };
    QObject::connect(&watch->client(), &QmpClient::closed, timer, done);
    // ctx is held by reference and used after this function has returned, so it must outlive the
    // wait.
    QObject::connect(timer, &QTimer::timeout, timer, [&ctx, name, seconds, done] {
        ctx.prompter->tell(MsgType::Warning, StillRunningMessage(name, seconds));
        done();
    });
    timer->start(waitMs);
    // In the background case Done means only that the emulator took the order; the guest may still
    // be running.
    return ControlOutcome::Done;
}
