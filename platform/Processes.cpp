#include "platform/Processes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QMutex g_childMutex;
QSet<qint64> g_children; // started by us and not reaped yet

// State letter and start time (clock ticks after boot) from /proc/PID/stat;
// false when the process does not exist.
bool readStat(qint64 pid, char *state, unsigned long long *startTime)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[1024];
    ssize_t n;
    do {
        n = ::read(fd, buf, sizeof buf - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return false;
    buf[n] = '\0';
    // The command name may hold blanks and parentheses: the state follows the last ')'.
    const char *p = std::strrchr(buf, ')');
    if (!p || p[1] != ' ' || !p[2])
        return false;
    *state = p[2];
    if (startTime) {
        // Field 22 (starttime); the state is field 3.
        const char *q = p + 2;
        for (int field = 3; field < 22 && q; ++field) {
            q = std::strchr(q, ' ');
            if (q)
                ++q;
        }
        *startTime = q ? std::strtoull(q, nullptr, 10) : 0;
    }
    return true;
}

QString bootId()
{
    static const QString id = [] {
        QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
    }();
    return id;
}

bool aliveState(char state)
{
    return state != 'Z' && state != 'X' && state != 'x';
}

QString markOf(unsigned long long ticks)
{
    return bootId() + QLatin1Char('/') + QString::number(ticks);
}

// A descriptor that keeps naming one process even after its id is reused;
// -1 when the kernel has none to give.
int openPidFd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

bool signalProcess(qint64 pid, int pidFd, int sig)
{
#ifdef SYS_pidfd_send_signal
    if (pidFd >= 0)
        return ::syscall(SYS_pidfd_send_signal, pidFd, sig, nullptr, 0) == 0;
#endif
    Q_UNUSED(pidFd);
    return ::kill(static_cast<pid_t>(pid), sig) == 0;
}

} // namespace

void RegisterChildForReaping(qint64 pid)
{
    QMutexLocker lock(&g_childMutex);
    g_children.insert(pid);
}

// True when the child has been reaped (or is not ours to wait for).
bool ReapChild(qint64 pid)
{
    QMutexLocker lock(&g_childMutex);
    if (!g_children.contains(pid))
        return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    g_children.remove(pid);
    return true;
}

void ReapEndedChildren()
{
    QList<qint64> pids;
    {
        QMutexLocker lock(&g_childMutex);
        if (g_children.isEmpty())
            return;
        pids = g_children.values();
    }
    for (qint64 pid : pids)
        ReapChild(pid);
}

bool IsProcessAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    // One of ours that has ended would otherwise stay a zombie until reaped.
    ReapChild(pid);
    char state = 0;
    if (!readStat(pid, &state, nullptr))
        return false;
    return aliveState(state);
}

QString ProcessStartMark(qint64 pid)
{
    if (pid <= 0)
        return QString();
    ReapChild(pid);
    char state = 0;
    unsigned long long ticks = 0;
    if (!readStat(pid, &state, &ticks) || !aliveState(state))
        return QString();
    return markOf(ticks);
}

bool IsSameProcess(qint64 pid, const QString &mark)
{
    return !mark.isEmpty() && ProcessStartMark(pid) == mark;
}

qint64 ProcessStartMsecs(qint64 pid)
{
    char state = 0;
    unsigned long long ticks = 0;
    if (pid <= 0 || !readStat(pid, &state, &ticks) || !aliveState(state))
        return 0;
    static const qint64 bootMsecs = [] {
        QFile f(QStringLiteral("/proc/stat"));
        if (!f.open(QIODevice::ReadOnly))
            return qint64(0);
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("btime "))
                return line.mid(6).trimmed().toLongLong() * 1000;
        return qint64(0);
    }();
    const long hz = ::sysconf(_SC_CLK_TCK);
    return bootMsecs + qint64(ticks) * 1000 / (hz > 0 ? hz : 100);
}

QList<qint64> LiveProcessIds()
{
    QList<qint64> ids;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok)
            continue;
        char state = 0;
        if (readStat(pid, &state, nullptr) && aliveState(state))
            ids << pid;
    }
    return ids;
}

bool TerminateProcess(qint64 pid, int killAfterMs, const QString &mark)
{
    if (pid <= 0 || !IsProcessAlive(pid))
        return false;
    // Held from the check to the signal, so the id cannot change hands in between.
    const int pidFd = openPidFd(pid);
    const QString now = ProcessStartMark(pid);
    if (now.isEmpty() || (!mark.isEmpty() && now != mark) || !signalProcess(pid, pidFd, SIGTERM)) {
        if (pidFd >= 0)
            ::close(pidFd);
        return false;
    }
    QTimer::singleShot(killAfterMs, [pid, pidFd, now] {
        // Only the same process: its id may have been given to another one meanwhile.
        if (ProcessStartMark(pid) == now)
            signalProcess(pid, pidFd, SIGKILL);
        if (pidFd >= 0)
            ::close(pidFd);
        ReapEndedChildren();
    });
    return true;
}
