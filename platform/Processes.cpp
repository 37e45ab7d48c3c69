#include "platform/Processes.h"

#include <QDir>
#include <QMutex>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
    return state != 'Z' && state != 'X' && state != 'x';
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
        if (readStat(pid, &state, nullptr) && state != 'Z' && state != 'X' && state != 'x')
            ids << pid;
    }
    return ids;
}

bool TerminateProcess(qint64 pid, int killAfterMs)
{
    if (pid <= 0 || !IsProcessAlive(pid))
        return false;
    char state = 0;
    unsigned long long started = 0;
    if (!readStat(pid, &state, &started))
        return false;
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0)
        return false;
    QTimer::singleShot(killAfterMs, [pid, started] {
        char s = 0;
        unsigned long long again = 0;
        // Only the same process: its id may have been given to another one meanwhile.
        if (IsProcessAlive(pid) && readStat(pid, &s, &again) && again == started)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        ReapEndedChildren();
    });
    return true;
}
