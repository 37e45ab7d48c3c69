#pragma once

#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

class QSocketNotifier;

// Scheduling classes a program can be started with.
enum class ProcessPriority { Idle, Normal, High, Realtime };

// The nice value of a class: Idle 19, Normal 0, High -10, Realtime -20.
int NiceValueOf(ProcessPriority priority);

// Starts one program from an argument list (never through a shell) in a
// session of its own, so it outlives the manager. With output capture on, its
// standard output and error share one pipe whose text is delivered piece by
// piece through output() on the thread that owns the runner. Destroying the
// runner never ends the program; a program that has ended is reaped.
class ProcessRunner : public QObject
{
    Q_OBJECT
public:
    explicit ProcessRunner(QObject *parent = nullptr);
    ~ProcessRunner() override;

    void setCaptureOutput(bool capture) { m_capture = capture; }
    // Folder the program starts in; empty: the manager's current folder.
    void setWorkingDirectory(const QString &dir) { m_workingDir = dir; }
    // With a hold, start() returns as soon as the new process exists (its id
    // and start time are known) and the program runs only at release(); when
    // the manager ends before that, the process ends without running it. So a
    // launch can record the process before it can outlive the launch.
    void setHoldUntilRelease(bool hold) { m_hold = hold; }
    // Descriptors the program keeps (a connection handed to it); every other
    // one of the manager's is closed for it.
    void setInheritedFds(const QList<int> &fds) { m_inherit = fds; }

    // A program without '/' is looked up in PATH. A priority the user may not
    // raise to is skipped and the program starts anyway. The environment is
    // the manager's own at this moment. False with *error when the program
    // could not be started (missing, not executable, a folder).
    bool start(const QString &program, const QStringList &arguments, ProcessPriority priority,
               QString *error = nullptr);

    // Lets a held process run its program; false with *error when it could
    // not (missing, not executable). Without a hold this does nothing.
    bool release(QString *error = nullptr);
    // Ends a held process without running its program.
    void cancel();

    qint64 processId() const { return m_pid; }
    // Delivers whatever is waiting in the pipe now, without the event loop.
    void drain()
    {
        if (m_readFd >= 0)
            readAvailable();
    }
    // True while the pipe is open (output may still arrive).
    bool isReading() const { return m_readFd >= 0; }

signals:
    void output(const QString &text);
    // The pipe closed: every piece of output has been delivered.
    void outputClosed();

private:
    void readAvailable();
    void closePipe();

    bool waitForExec(QString *error);

    bool m_capture = true;
    bool m_hold = false;
    QList<int> m_inherit;
    int m_goFd = -1;  // write end the held child waits on
    int m_errFd = -1; // carries errno when exec fails; closes when it succeeds
    QString m_path;
    QString m_workingDir;
    qint64 m_pid = 0;
    int m_readFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QStringDecoder m_decoder{QStringDecoder::System};
};
