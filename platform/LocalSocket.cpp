/*
 * A stream client for Unix domain sockets, driven by the Qt event loop. write() queues bytes in
 * m_out and sendQueued() passes on what the kernel takes; the write notifier resumes when there is
 * room again. The read notifier leads to onReadable(), which collects bytes in m_in for readAll()
 * and readLine(). The two wait functions run the same steps without an event loop. A failed
 * transfer or the peer's end goes through closeWithSignal(), whereas abort() closes silently.
 */
#include "platform/LocalSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

LocalSocket::LocalSocket(QObject *parent)
    : QObject(parent)
{}

LocalSocket::~LocalSocket()
{
    abort();
}

bool LocalSocket::connectToServer(const QString &path)
{
    abort();
    m_error.clear();
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating NUL, which the zeroed address supplies: with a
    // 108-byte sun_path, 107 bytes are the longest.
    if (native.isEmpty() || size_t(native.size()) >= sizeof address.sun_path) {
        m_error = QStringLiteral("%1: the socket path is empty or too long").arg(path);
        emit errorOccurred(m_error);
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // The socket is still blocking here, so connect has its final result when it returns.
    // Non-blocking mode is set afterwards, for the send and receive loops that stop at EAGAIN.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int rc = fd < 0 ? -1 : 0;
    if (fd >= 0) {
        do
            rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        while (rc != 0 && errno == EINTR);
    }
    if (rc != 0) {
        // Saved first, because close may overwrite errno.
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        m_error = QStringLiteral("cannot connect to %1: %2").arg(path, systemError(code));
        emit errorOccurred(m_error);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_fd = fd;
    m_readNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &LocalSocket::onReadable);
    m_writeNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
    // An idle socket is nearly always writable, so an enabled notifier would fire without pause.
    // sendQueued turns it on while bytes are waiting.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &LocalSocket::onWritable);
    return true;
}

// True means sent or queued, not received by the peer. False means not connected, or that sending
// failed and disconnected has already been emitted.
bool LocalSocket::write(const QByteArray &data)
{
    if (m_fd < 0)
        return false;
    m_out += data;
    return sendQueued();
}

bool LocalSocket::sendQueued()
{
    while (!m_out.isEmpty()) {
        // No SIGPIPE when the peer has gone; the error is reported instead.
        const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0) {
            closeWithSignal(systemError(errno));
            return false;
        }
        // The kernel may take just a part: of 100000 bytes it may accept 60000, and the loop goes
        // on with the other 40000.
        m_out.remove(0, int(n));
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_out.isEmpty());
    return true;
}

void LocalSocket::onWritable()
{
    sendQueued();
}

// Reads until the kernel has no more. False means the connection ended, with the reason in
// m_error; closing is left to onReadable, which first delivers what arrived.
bool LocalSocket::readAvailable()
{
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_in.append(buffer, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        m_error = n == 0 ? QStringLiteral("the peer closed the connection") : systemError(errno);
        return false;
    }
}

void LocalSocket::onReadable()
{
    if (m_fd < 0)
        return;
    const int before = int(m_in.size());
    const bool open = readAvailable();
    // Data that came with the end is delivered before the end is.
    QPointer<LocalSocket> self(this);
    if (m_in.size() > before)
        emit readyRead();
    // A slot on readyRead may have deleted this object or closed the socket, so both are checked
    // before the members are used again.
    if (self && !open && m_fd >= 0)
        closeWithSignal(m_error);
}

// True once the queue is empty and the socket still open. The time limit covers the whole wait,
// since each poll gets what remains of it; -1 waits without limit.
bool LocalSocket::waitForBytesWritten(int ms)
{
    QDeadlineTimer deadline(ms);
    while (m_fd >= 0 && !m_out.isEmpty()) {
        pollfd p{m_fd, POLLOUT, 0};
        const int rc = ::poll(&p, 1, int(deadline.remainingTime()));
        if (rc == 0)
            return false;
        if (rc < 0 && errno != EINTR)
            return false;
        if (!sendQueued())
            return false;
    }
    return m_fd >= 0;
}

// Waits for something new; bytes already in m_in do not count. The end of the connection also
// wakes poll, so true can mean that onReadable has just closed the socket.
bool LocalSocket::waitForReadyRead(int ms)
{
    if (m_fd < 0)
        return false;
    QDeadlineTimer deadline(ms);
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, int(deadline.remainingTime()));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return false;
        break;
    }
    onReadable();
    return true;
}

QByteArray LocalSocket::readAll()
{
    return std::exchange(m_in, {});
}

// The newline stays in the result. Without one, everything buffered is returned: "ab\ncd" gives
// "ab\n", then "cd". A caller that needs whole lines must check the last character.
QByteArray LocalSocket::readLine()
{
    const int end = int(m_in.indexOf('\n'));
    const int take = end < 0 ? int(m_in.size()) : end + 1;
    const QByteArray line = m_in.left(take);
    m_in.remove(0, take);
    return line;
}

// Drops unsent bytes but keeps m_in, so data already received can still be read. Calling it on a
// closed socket does no harm.
void LocalSocket::abort()
{
    // Later: this may run inside a notifier's own signal.
    for (QSocketNotifier *n : {m_readNotifier, m_writeNotifier}) {
        if (n) {
            // Disabled before the descriptor is closed below, because the system can give the same
            // number to another file at once.
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_out.clear();
}

void LocalSocket::closeWithSignal(const QString &error)
{
    m_error = error;
    // Closes before the signal, so that a slot finds the socket closed and may connect again. The
    // signal comes last, and callers touch no member after it, as a slot may delete the object.
    abort();
    emit disconnected();
}
