/*
 * Runs a program through fork and exec and follows it by pipes. start() opens an output pipe when
 * capturing, an error pipe that reports a failed exec, and a go pipe when the child is to be held;
 * then start() or, for a held child, release() waits for the exec result. Output arrives through a
 * socket notifier or drain(), both ending in readAvailable(). release() and cancel() belong after
 * a start() with hold, and m_goFd tells whether the child is still held.
 */
#include "platform/ProcessRunner.h"

#include "platform/Processes.h"

#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Kept in Processes.cpp: the children we still have to reap.
void RegisterChildForReaping(qint64 pid);
bool ReapChild(qint64 pid);

int NiceValueOf(ProcessPriority priority)
{
    switch (priority) {
    case ProcessPriority::Idle:
        return 19;
    case ProcessPriority::High:
        return -10;
    case ProcessPriority::Realtime:
        return -20;
    case ProcessPriority::Normal:
        break;
    }
    return 0;
}

namespace {

// Marks every descriptor from 3 up close-on-exec. Runs between fork and exec,
// so only async-signal-safe calls.
void closeOnExecFrom3()
{
#ifdef SYS_close_range
    // The system call covers the whole range at once; where it fails, the loop below marks
    // descriptors one by one, up to a limit of 65536 to bound the time.
    if (::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) == 0)
        return;
#endif
    long max = ::sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536)
        max = 65536;
    for (int fd = 3; fd < max; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace

ProcessRunner::ProcessRunner(QObject *parent)
    : QObject(parent)
{}

ProcessRunner::~ProcessRunner()
{
    // A child still held is ended here; for a running program cancel() does nothing, since m_goFd
    // is already -1.
    cancel();
    closePipe();
    if (m_pid > 0)
        ReapChild(m_pid);
}

bool ProcessRunner::start(const QString &program, const QStringList &arguments,
                          ProcessPriority priority, QString *error)
{
    QString path = program;
    if (!path.contains(QLatin1Char('/'))) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) {
            if (error)
                *error = QStringLiteral("%1: not found").arg(program);
            return false;
        }
    }

    // Everything the child needs is prepared before fork.
    const QByteArray file = QFile::encodeName(path);
    QList<QByteArray> argBytes;
    argBytes << file;
    for (const QString &a : arguments)
        argBytes << a.toLocal8Bit();
    // The pointers lead into argBytes, which therefore must stay alive and unchanged until execv.
    // The list ends in a null pointer, as execv requires.
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray workDir = QFile::encodeName(m_workingDir);
    const int niceValue = NiceValueOf(priority);
    const std::vector<int> inherit(m_inherit.cbegin(), m_inherit.cend());

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int goPipe[2] = {-1, -1};
    // O_CLOEXEC on the error pipe is what makes a successful exec close the child's write end.
    // When a later pipe fails, the earlier ones are closed below; those not opened are still -1.
    if ((m_capture && ::pipe2(outPipe, O_CLOEXEC) != 0) || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
        (m_hold && ::pipe2(goPipe, O_CLOEXEC) != 0)) {
        const int e = errno;
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], goPipe[0], goPipe[1]})
            if (fd >= 0)
                ::close(fd);
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(e));
        return false;
    }

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD})
            ::signal(sig, SIG_DFL);
        // Once the manager is gone nobody reads the pipe: writes must fail
        // quietly rather than end the program.
        ::signal(SIGPIPE, SIG_IGN);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0)
            ::dup2(devNull, 0);
        if (m_capture) {
            ::dup2(outPipe[1], 1);
            ::dup2(outPipe[1], 2);
        } else if (devNull >= 0) {
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        if (niceValue != ::getpriority(PRIO_PROCESS, 0))
            ::setpriority(PRIO_PROCESS, 0, niceValue); // refused: stay at the current one
        if (!workDir.isEmpty())
            (void)::chdir(workDir.constData());
        // The child drops its own copy of the write end first, or its read could not see end of
        // file when the manager goes away.
        if (goPipe[0] >= 0) {
            // Run only once the manager says so; its end without a word means no.
            ::close(goPipe[1]);
            char go = 0;
            ssize_t r;
            do {
                r = ::read(goPipe[0], &go, 1);
            } while (r < 0 && errno == EINTR);
            if (r != 1)
                ::_exit(127);
        }
        // The order matters: all descriptors from 3 up are marked first, then the inherited ones
        // have their flag cleared. Reversed, the program would lose them at exec.
        closeOnExecFrom3();
        for (int fd : inherit)
            ::fcntl(fd, F_SETFD, 0);
        ::execv(file.constData(), argv.data());
        const int e = errno;
        (void)::write(errPipe[1], &e, sizeof e);
        ::_exit(127);
    }

    ::close(errPipe[1]);
    // The parent's copies of the write ends must go, or its reads would not reach end of file
    // after the child's side has closed.
    if (m_capture)
        ::close(outPipe[1]);
    if (goPipe[0] >= 0)
        ::close(goPipe[0]);
    if (pid < 0) {
        const int e = errno;
        ::close(errPipe[0]);
        if (goPipe[1] >= 0)
            ::close(goPipe[1]);
        if (m_capture)
            ::close(outPipe[0]);
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(e));
        return false;
    }
    m_path = path;
    m_pid = pid;
    m_errFd = errPipe[0];
    m_goFd = goPipe[1];
    // Set before waitForExec(), whose failure path closes it through closePipe().
    if (m_capture)
        m_readFd = outPipe[0];
    // A held child has not reached exec yet, so waiting here would block; release() does the
    // waiting instead. On failure waitForExec() has already collected the child, so only the id is
    // cleared.
    if (!m_hold && !waitForExec(error)) {
        m_pid = 0;
        return false;
    }

    RegisterChildForReaping(pid);
    // readAvailable() reads until EAGAIN, so a blocking descriptor would stall the event loop once
    // the pipe is empty.
    if (m_capture) {
        ::fcntl(m_readFd, F_SETFL, ::fcntl(m_readFd, F_GETFL) | O_NONBLOCK);
        m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ProcessRunner::readAvailable);
    } else {
        // Nothing tells us when it ends; look now and then.
        auto *reaper = new QTimer(this);
        reaper->setInterval(1000);
        connect(reaper, &QTimer::timeout, this, [this, reaper] {
            if (ReapChild(m_pid))
                reaper->stop();
        });
        reaper->start();
    }
    return true;
}

// The error pipe closes on a successful exec; otherwise it carries errno.
bool ProcessRunner::waitForExec(QString *error)
{
    int childErrno = 0;
    ssize_t n;
    do {
        n = ::read(m_errFd, &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(m_errFd);
    m_errFd = -1;
    // Zero bytes mean that exec succeeded and closed the pipe; a whole int is the errno of a
    // failed one. The child exits right after sending it, so the wait below is short.
    if (n != sizeof childErrno)
        return true;
    int status;
    while (::waitpid(pid_t(m_pid), &status, 0) < 0 && errno == EINTR) {
    }
    closePipe();
    if (error)
        *error =
            QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(childErrno)));
    return false;
}

bool ProcessRunner::release(QString *error)
{
    // With no held child, the answer is whether start() left a process id.
    if (m_goFd < 0)
        return m_pid > 0;
    const char go = 1;
    ssize_t w;
    do {
        w = ::write(m_goFd, &go, 1);
    } while (w < 0 && errno == EINTR);
    ::close(m_goFd);
    m_goFd = -1;
    if (!waitForExec(error)) {
        // Unlike a failure inside start(), this child was already registered for reaping.
        ReapChild(m_pid);
        m_pid = 0;
        return false;
    }
    return true;
}

void ProcessRunner::cancel()
{
    if (m_goFd < 0)
        return;
    // The held child reads the end of the pipe and leaves without running anything.
    ::close(m_goFd);
    m_goFd = -1;
    if (m_errFd >= 0) {
        ::close(m_errFd);
        m_errFd = -1;
    }
    int status;
    while (::waitpid(pid_t(m_pid), &status, 0) < 0 && errno == EINTR) {
    }
    closePipe();
    m_pid = 0;
}

void ProcessRunner::readAvailable()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_readFd, buf, sizeof buf);
        if (n > 0) {
            // The decoder keeps an incomplete character between reads, so one split across two
            // blocks comes out whole.
            emit output(m_decoder.decode(QByteArrayView(buf, n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        break; // end of file or a read error
    }
    // Closed before the signal, so isReading() is already false in slots connected to
    // outputClosed().
    closePipe();
    emit outputClosed();
    // The program has closed its output, so it is most likely ending: reap it soon.
    if (!ReapChild(m_pid)) {
        auto *reaper = new QTimer(this);
        reaper->setInterval(200);
        connect(reaper, &QTimer::timeout, this, [this, reaper] {
            if (ReapChild(m_pid))
                reaper->stop();
        });
        reaper->start();
    }
}

void ProcessRunner::closePipe()
{
    // The notifier goes before its descriptor, so it does not watch a number that is closed or
    // reused. Both members are reset, which makes a second call do nothing.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_readFd >= 0) {
        ::close(m_readFd);
        m_readFd = -1;
    }
}
