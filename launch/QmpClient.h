#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>

class LocalSocket;
class QTimer;

// The answer to one command: its "return" value, or why there is none (the
// emulator's error text, a time-out, a closed connection).
struct QmpReply
{
    bool ok = false;
    bool timedOut = false;
    QJsonValue value;
    QString error;
};

// A client of the emulator's control socket (QMP): reads the greeting,
// negotiates capabilities, sends commands with ids and delivers their replies
// and the events in between. Every command has a time-out, so a silent peer
// never hangs the caller.
class QmpClient : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(const QmpReply &)>;

    explicit QmpClient(QObject *parent = nullptr);
    ~QmpClient() override;

    // How long a command (and the greeting) may take; 5000 ms unless set.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }

    // Connects and negotiates; ready() or failed() follows.
    void connectToServer(const QString &socketPath);
    // Runs the event loop until ready or failed; true when ready.
    bool connectAndWait(const QString &socketPath);
    bool isReady() const { return m_ready; }
    // The process at the other end of the socket, as the system tells it
    // (0 when not connected).
    qint64 peerProcessId() const;
    void disconnectFromServer();

    // Sends a command; done is called exactly once, also on time-out or a
    // closed connection. Without a connection it is called at once.
    void execute(const QString &command, const QJsonObject &arguments = {}, Callback done = {});
    // The same, waiting in a local event loop for the answer.
    QmpReply executeAndWait(const QString &command, const QJsonObject &arguments = {});

signals:
    void ready();
    void failed(const QString &error);
    void event(const QString &name, const QJsonObject &data);
    // The connection ended (after ready or not).
    void closed();

private:
    struct Pending
    {
        Callback done;
        QTimer *timer = nullptr;
    };

    void readLines();
    void handleMessage(const QJsonObject &message);
    void finish(qint64 id, const QmpReply &reply);
    void failAll(const QString &error);
    void sendCommand(qint64 id, const QString &command, const QJsonObject &arguments,
                     Callback done);
    void reportFailure(const QString &error);

    LocalSocket *m_socket = nullptr;
    QTimer *m_greetingTimer = nullptr;
    QByteArray m_buffer;
    QHash<qint64, Pending> m_pending;
    qint64 m_nextId = 1;
    qint64 m_capabilitiesId = 0;
    int m_timeoutMs = 5000;
    bool m_ready = false;
    bool m_greeted = false;
    bool m_failureReported = false;
};
