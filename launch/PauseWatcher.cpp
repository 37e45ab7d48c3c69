/*
 * Keeps a paused flag per machine by matching the live rows of process.dat with open socket
 * clients. A timer drives scan(), which opens a client for a new row, replaces one whose pid
 * changed and drops those without a live row. What the clients report goes through setPaused(),
 * which flips the flag and signals the change. Removing a paused watch signals false, so listeners
 * are not left with a stale pause.
 */
#include "launch/PauseWatcher.h"

#include "launch/MachineControl.h"
#include "launch/ProcessTable.h"
#include "launch/QemuCompat.h"
#include "launch/QmpClient.h"
#include "platform/AppContext.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>

// An empty status, as from a reply without a "status" string, counts as not paused, so a missing
// answer shows no pause.
bool IsPausedStatus(const QString &qmpStatus)
{
    return !qmpStatus.isEmpty() && qmpStatus != QLatin1String("running");
}

PauseWatcher::PauseWatcher(const AppContext &ctx, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
{}

PauseWatcher::~PauseWatcher()
{
    // The clients go with this object; a client closing then must not
    // reach back into it.
    for (const Watch &w : std::as_const(m_watches))
        w.client->disconnect(this);
}

void PauseWatcher::start(int intervalMs)
{
    // A second call reuses the timer with the new interval, so timeout stays connected once.
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &PauseWatcher::scan);
    }
    // The first look comes with the first tick, not during the window's start.
    m_timer->start(intervalMs);
}

bool PauseWatcher::isPaused(const QString &vmPath) const
{
    // The keys keep the table's spelling of a path and the caller's may differ, so entries are
    // compared through SameVmFile instead of looked up by hash.
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it)
        if (it->paused && SameVmFile(it.key(), vmPath))
            return true;
    return false;
}

QStringList PauseWatcher::pausedMachines() const
{
    QStringList out;
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it)
        if (it->paused)
            out << it.key();
    return out;
}

void PauseWatcher::scan()
{
    // The table is read again only when it changed, or while a machine's
    // socket is awaited: idle, this is one look at the file's time stamp.
    const QFileInfo table(m_ctx.programFile(QStringLiteral("process.dat")));
    const QString stamp = QString::number(table.size()) + QLatin1Char('/') +
                          QString::number(table.lastModified().toMSecsSinceEpoch());
    if (stamp == m_tableStamp && m_waiting.isEmpty())
        return;
    // Stored before the rows are read: a write that lands during the read changes the stamp for
    // the next tick and so brings another scan.
    m_tableStamp = stamp;
    m_waiting.clear();
    QSet<QString> live;
    for (const ProcessRow &row : ReadProcessRows(m_ctx)) {
        if (row.vmPath.isEmpty() || row.pid <= 0 || !RowProcessIsLive(row))
            continue;
        live.insert(row.vmPath);
        const auto it = m_watches.constFind(row.vmPath);
        if (it != m_watches.constEnd() && it->pid == row.pid)
            continue;
        // Same path, other pid (4100 watched, 4200 in the row): the old client belongs to the
        // earlier process. drop() erases the entry, so the iterator must not be used after it.
        if (it != m_watches.constEnd())
            drop(row.vmPath);
        if (QFileInfo::exists(QmpEventSocketPath(row.vmPath)))
            watch(row.vmPath, row.pid);
        else
            m_waiting.insert(row.vmPath + QLatin1Char(' ') + QString::number(row.pid));
    }
    // keys() returns a copy, so drop() may erase from the hash during the loop.
    for (const QString &path : m_watches.keys())
        if (!live.contains(path))
            drop(path);
}

void PauseWatcher::watch(const QString &vmPath, qint64 pid)
{
    auto *client = new QmpClient(this);
    // Inserted before connecting, since the handlers act on a path they find in m_watches.
    m_watches.insert(vmPath, Watch{client, pid, false});
    connect(client, &QmpClient::ready, this, [this, client, vmPath, pid] {
        // Only the emulator recorded for the machine (or the client's child)
        // may say how it is.
        const qint64 peer = client->peerProcessId();
        // For a row with pid 500, peer 500 passes and so does peer 730 whose parent is 500; an id
        // of 0 or less is refused.
        if (peer <= 0 || (peer != pid && ParentProcessIdOf(peer) != pid)) {
            client->disconnectFromServer();
            return;
        }
        // Events tell of changes alone, so a machine paused before this connection must be asked
        // for its state.
        client->execute(QStringLiteral("query-status"), {}, [this, vmPath](const QmpReply &r) {
            if (r.ok)
                setPaused(
                    vmPath,
                    IsPausedStatus(r.value.toObject().value(QStringLiteral("status")).toString()));
        });
    });
    connect(client, &QmpClient::event, this,
            [this, vmPath](const QString &name, const QJsonObject &) {
                if (name == QLatin1String("STOP"))
                    setPaused(vmPath, true);
                else if (name == QLatin1String("RESUME"))
                    setPaused(vmPath, false);
            });
    // A closed socket is tried again when the table changes; one that did
    // not answer, at the next scan.
    const auto gone = [this, vmPath, client] {
        // The path may have a newer watch by now; a late signal from the old client must not erase
        // its successor.
        const auto it = m_watches.find(vmPath);
        if (it == m_watches.end() || it->client != client)
            return;
        const bool wasPaused = it->paused;
        m_watches.erase(it);
        // Deleted later because this runs inside a signal of that same client.
        client->deleteLater();
        if (wasPaused)
            emit pausedChanged(vmPath, false);
    };
    connect(client, &QmpClient::failed, this, [this, gone, vmPath, pid] {
        gone();
        m_waiting.insert(vmPath + QLatin1Char(' ') + QString::number(pid));
    });
    connect(client, &QmpClient::closed, this, gone);
    client->connectToServer(QmpEventSocketPath(vmPath));
}

void PauseWatcher::setPaused(const QString &vmPath, bool paused)
{
    const auto it = m_watches.find(vmPath);
    // A state already known is not signalled twice, as when the status reply follows a STOP event;
    // a path no longer watched is ignored.
    if (it == m_watches.end() || it->paused == paused)
        return;
    it->paused = paused;
    emit pausedChanged(vmPath, paused);
}

void PauseWatcher::drop(const QString &vmPath)
{
    const auto it = m_watches.find(vmPath);
    if (it == m_watches.end())
        return;
    QmpClient *client = it->client;
    const bool wasPaused = it->paused;
    m_watches.erase(it);
    // Disconnected before closing, so that a signal raised by it reaches no handler here; the one
    // for failed would put the machine back into m_waiting.
    client->disconnect(this);
    client->disconnectFromServer();
    client->deleteLater();
    if (wasPaused)
        emit pausedChanged(vmPath, false);
}
