/*
 * Talks to the emulator over a local socket in JSON messages, one per line. connectToServer()
 * opens the socket and waits for the greeting; handleMessage() answers it with qmp_capabilities,
 * and the reply to that sets m_ready, before which execute() turns commands away. Sent commands
 * wait in m_pending under their id until finish() or failAll() takes them out and calls back. The
 * two ...AndWait methods wrap these signals and callbacks in a nested event loop, so other
 * handlers run while they block.
 */
#include "launch/QmpClient.h"

#include "platform/LocalSocket.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>

QmpClient::QmpClient(QObject *parent)
    : QObject(parent)
{}

QmpClient::~QmpClient()
{
    // Nobody is left to tell; callers waiting on a reply get none.
    for (Pending &p : m_pending)
        delete p.timer;
    m_pending.clear();
    // The socket is a child object and is destroyed later; its signals are cut here, before the
    // members its handlers use are gone.
    if (m_socket)
        m_socket->disconnect(this);
}

void QmpClient::connectToServer(const QString &socketPath)
{
    disconnectFromServer();
    m_socket = new LocalSocket(this);
    m_greetingTimer = new QTimer(this);
    m_greetingTimer->setSingleShot(true);
    // The failure is reported before the disconnect: disconnectFromServer() also fails a pending
    // qmp_capabilities, and that text would otherwise be reported in place of the time-out.
    connect(m_greetingTimer, &QTimer::timeout, this, [this] {
        reportFailure(QStringLiteral("the emulator did not answer in time"));
        disconnectFromServer();
    });
    connect(m_socket, &LocalSocket::readyRead, this, &QmpClient::readLines);
    connect(m_socket, &LocalSocket::disconnected, this, [this] {
        const bool wasReady = m_ready;
        failAll(QStringLiteral("the connection to the emulator closed"));
        m_ready = false;
        if (m_greetingTimer)
            m_greetingTimer->stop();
        if (!wasReady)
            reportFailure(QStringLiteral("the connection to the emulator closed"));
        emit closed();
    });
    // Only a connect that fails reports an error; a peer that closes is
    // handled by disconnected().
    connect(m_socket, &LocalSocket::errorOccurred, this, [this](const QString &error) {
        m_greetingTimer->stop();
        reportFailure(error);
    });
    // Cleared after disconnectFromServer(), so that a failure reported while the previous attempt
    // is torn down does not count against this one.
    m_failureReported = false;
    m_greetingTimer->start(m_timeoutMs);
    m_socket->connectToServer(socketPath);
}

bool QmpClient::connectAndWait(const QString &socketPath)
{
    QEventLoop loop;
    bool ok = false;
    bool done = false;
    QMetaObject::Connection c1 = connect(this, &QmpClient::ready, &loop, [&] {
        ok = done = true;
        loop.quit();
    });
    QMetaObject::Connection c2 = connect(this, &QmpClient::failed, &loop, [&] {
        done = true;
        loop.quit();
    });
    connectToServer(socketPath);
    // The connect may fail inside connectToServer(); quit() has no effect on a loop not yet
    // started, so exec() would then wait for a signal already gone.
    if (!done)
        loop.exec();
    disconnect(c1);
    disconnect(c2);
    return ok;
}

qint64 QmpClient::peerProcessId() const
{
    if (!m_socket || !m_socket->isConnected())
        return 0;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return 0;
    return cred.pid;
}

void QmpClient::disconnectFromServer()
{
    if (m_greetingTimer) {
        // deleteLater(), because this method also runs from the timer's own timeout handler.
        m_greetingTimer->deleteLater();
        m_greetingTimer = nullptr;
    }
    if (m_socket) {
        LocalSocket *s = m_socket;
        // Cleared before failAll() below runs the callbacks, so a command sent from one of them is
        // refused by execute().
        m_socket = nullptr;
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    failAll(QStringLiteral("the connection to the emulator closed"));
    m_buffer.clear();
    m_ready = false;
    m_greeted = false;
}

void QmpClient::execute(const QString &command, const QJsonObject &arguments, Callback done)
{
    if (!m_ready || !m_socket) {
        if (done)
            done({false, false, {}, QStringLiteral("not connected to the emulator")});
        return;
    }
    sendCommand(m_nextId++, command, arguments, std::move(done));
}

void QmpClient::sendCommand(qint64 id, const QString &command, const QJsonObject &arguments,
                            Callback done)
{
    QJsonObject message{{QStringLiteral("execute"), command}, {QStringLiteral("id"), id}};
    if (!arguments.isEmpty())
        message.insert(QStringLiteral("arguments"), arguments);
    // The entry is in the table before the write, so that whatever ends the command finds it
    // there.
    Pending &p = m_pending[id];
    p.done = std::move(done);
    p.timer = new QTimer(this);
    p.timer->setSingleShot(true);
    connect(p.timer, &QTimer::timeout, this, [this, id, command] {
        finish(id, {false,
                    true,
                    {},
                    QStringLiteral("the emulator did not answer %1 in time").arg(command)});
    });
    p.timer->start(m_timeoutMs);
    m_socket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

QmpReply QmpClient::executeAndWait(const QString &command, const QJsonObject &arguments)
{
    QmpReply result;
    bool done = false;
    QEventLoop loop;
    execute(command, arguments, [&](const QmpReply &r) {
        result = r;
        done = true;
        loop.quit();
    });
    // Without a connection execute() has already called back, and no later quit() would end the
    // loop.
    if (!done)
        loop.exec();
    return result;
}

void QmpClient::readLines()
{
    if (!m_socket)
        return;
    m_buffer += m_socket->readAll();
    // A slot or callback reached from handleMessage() may delete this client; the loop then stops
    // without touching m_buffer.
    QPointer<QmpClient> self(this);
    int end;
    while (self && (end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end).trimmed();
        // Taken out before it is handled, since a handler may call executeAndWait(), whose loop
        // can re-enter this method. An incomplete tail stays in m_buffer until its newline
        // arrives.
        m_buffer.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            handleMessage(doc.object());
    }
}

void QmpClient::handleMessage(const QJsonObject &message)
{
    if (!m_greeted) {
        if (!message.contains(QStringLiteral("QMP")))
            return;
        m_greeted = true;
        const qint64 id = m_nextId++;
        m_capabilitiesId = id;
        // Sent directly, as execute() refuses commands until this very reply has set m_ready.
        sendCommand(id, QStringLiteral("qmp_capabilities"), {}, [this](const QmpReply &r) {
            if (m_greetingTimer)
                m_greetingTimer->stop();
            if (r.ok) {
                m_ready = true;
                emit ready();
            } else {
                reportFailure(r.error);
            }
        });
        return;
    }
    if (message.contains(QStringLiteral("event"))) {
        emit event(message.value(QStringLiteral("event")).toString(),
                   message.value(QStringLiteral("data")).toObject());
        return;
    }
    const QJsonValue id = message.value(QStringLiteral("id"));
    if (!id.isDouble())
        return;
    QmpReply reply;
    if (message.contains(QStringLiteral("return"))) {
        reply.ok = true;
        reply.value = message.value(QStringLiteral("return"));
    } else {
        const QJsonObject error = message.value(QStringLiteral("error")).toObject();
        reply.error = error.value(QStringLiteral("desc")).toString();
        if (reply.error.isEmpty())
            reply.error = QStringLiteral("the emulator refused the command");
    }
    finish(id.toInteger(), reply);
}

void QmpClient::finish(qint64 id, const QmpReply &reply)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return; // answered after its time-out
    // Copied and erased before the callback, which may send a command and so change the hash under
    // the iterator.
    Pending p = it.value();
    m_pending.erase(it);
    if (p.timer)
        p.timer->deleteLater();
    if (p.done)
        p.done(reply);
}

void QmpClient::reportFailure(const QString &error)
{
    // One attempt fails once, however many ways it noticed.
    if (m_failureReported)
        return;
    // Set before the signal: a slot may call connectToServer() at once, which clears the flag for
    // the new attempt.
    m_failureReported = true;
    emit failed(error);
}

void QmpClient::failAll(const QString &error)
{
    // Swapped out first, so that callbacks can add commands without disturbing this loop.
    const QHash<qint64, Pending> pending = std::exchange(m_pending, {});
    for (const Pending &p : pending) {
        if (p.timer)
            p.timer->deleteLater();
        if (p.done)
            p.done({false, false, {}, error});
    }
}
