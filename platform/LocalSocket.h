#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// A client of a Unix domain socket (the emulator's control socket, the file
// transfer server's), on the event loop through socket notifiers. Qt Network
// has one too; this one keeps that library, and the libraries it brings, out
// of every program that only talks to local sockets.
class LocalSocket : public QObject
{
    Q_OBJECT
public:
    explicit LocalSocket(QObject *parent = nullptr);
    ~LocalSocket() override;

    // Connects at once (a local connect does not wait for the peer); on
    // failure errorOccurred() is emitted before this returns.
    bool connectToServer(const QString &path);
    bool isConnected() const { return m_fd >= 0; }
    int socketDescriptor() const { return m_fd; }
    QString errorString() const { return m_error; }

    // Queues data and sends what the socket takes now; the rest follows as
    // the peer reads. False when not connected.
    bool write(const QByteArray &data);
    // Sends what is queued, waiting up to ms for the peer to take it.
    bool waitForBytesWritten(int ms);
    // Waits up to ms for data (or the end of the connection).
    bool waitForReadyRead(int ms);

    QByteArray readAll();
    bool canReadLine() const { return m_in.contains('\n'); }
    QByteArray readLine();

    // Closes without a signal.
    void abort();

signals:
    void readyRead();
    // The peer closed the connection or it broke.
    void disconnected();
    void errorOccurred(const QString &error);

private:
    void onReadable();
    void onWritable();
    bool sendQueued();
    // Reads what is there; false when the connection ended.
    bool readAvailable();
    void closeWithSignal(const QString &error);

    int m_fd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_in;
    QByteArray m_out;
    QString m_error;
};
