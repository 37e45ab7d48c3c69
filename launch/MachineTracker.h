#pragma once

#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

#include <QDateTime>
#include <QList>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

struct AppContext;
struct ProcessRow;
class CatalogueModel;
class ProcessTableUse;
class ServiceControl;

// "Date - time" as the Last Run key keeps it: the user's short date and long
// time formats.
QString FormatLastRun(const QDateTime &when);

// Launching, confirming, tracking and stopping machines. Owned by the main
// window (or the command-line program); talks to the user only through
// ctx.prompter and tells the window what to redraw through signals.
class MachineTracker : public QObject
{
    Q_OBJECT
public:
    enum class StopResult {
        NothingSelected, // the root or nothing
        ClientRefused,   // launched through the companion client
        NotRunning,      // empty StatusID
        Declined,        // the user answered No
        BadId,           // StatusID is not an integer
        NotSignalled,    // the process could not be ended
        Terminated
    };

    struct PendingLaunch
    {
        qint64 pid = 0;
        QString vmPath;
        QString vmName;
    };

    explicit MachineTracker(AppContext &ctx, QObject *parent = nullptr);
    ~MachineTracker() override;

    void setCatalogue(CatalogueModel *model) { m_model = model; }
    void setServiceControl(ServiceControl *services) { m_services = services; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // Both timers; 1000 ms unless a test wants it shorter.
    void setTimerInterval(int ms);
    // The terminal that runs debug scripts, as program and the arguments put
    // before the script path; empty: x-terminal-emulator -e, else xterm -e.
    void setTerminalCommand(const QStringList &command) { m_terminal = command; }

    // Each works on the machine whose definition file is vmPath.
    void LaunchVM(const QString &vmPath);
    // True when a process (emulator, client or debug terminal) was started.
    bool StartEmulator(const QString &vmPath, const QString &arguments);
    // True when the terminal was started (and recorded).
    bool WriteDebugBatch(const QString &vmPath);
    void ConfirmLaunch();
    // One pass; true when it marked a machine stopped.
    bool CheckRunningMachines();
    void MarkNodeStopped(const QString &vmPath);
    StopResult StopVM(const QString &vmPath);
    void SysTimerTimer();
    void ProcRead(const QString &text);

    QTimer *procTimer() { return &m_procTimer; }
    QTimer *sysTimer() { return &m_sysTimer; }
    bool hasPendingLaunch() const { return m_pending.pid > 0; }
    PendingLaunch pendingLaunch() const { return m_pending; }

    // The described last command: quoted program path and argument string.
    QString lastProgram() const { return m_lastProgram; }
    QString lastArguments() const { return m_lastArguments; }
    // What was really started for the emulator: program then arguments.
    QStringList lastRealCommand() const { return m_lastRealCommand; }
    // The real command as one line, every word quoted for sh.
    QString lastRealCommandLine() const;

signals:
    // Refill the property views of the machine shown.
    void propertyViewsChanged();
    // Hide the main window into the notification area.
    void dockRequested();
    void statusPanelText(int panel, const QString &text);
    void launchConfirmed(const QString &vmPath, qint64 pid);
    void launchFailed(const QString &vmPath);
    void machineStopped(const QString &vmPath);
    // A pass over the running machines ended: pictures of nodes that other
    // programs may have changed can be read again.
    void passFinished();
    // What to change so that the machine's system starts (the width, the
    // memory) or why it ended at once; shown without blocking, once per
    // machine and text in a run.
    void launchHint(const QString &vmPath, const QString &text);

private:
    enum class StartOutcome { Started, Refused, Failed };
    // Starts program held, records its row (pending) under the launch lock,
    // then lets it run. Refused: already running or not recordable (the user
    // was told); Failed: *error says why it could not start.
    StartOutcome startRecorded(ProcessRunner *runner, const QString &program,
                               const QStringList &argv, ProcessPriority priority,
                               const QString &vmPath, QString *error);
    void confirmOne(const PendingLaunch &launch);
    void waitForProbe(const QString &program);
    void setNodeRunning(const QString &vmPath, bool running);
    // Reconciles a live row with its VM file (a launch cut short).
    void findAgain(ProcessRow row);
    // Machines shown running with no row at all.
    void markStaleRunningStopped(const QList<ProcessRow> &rows);
    // The machine runs (or this tracker is launching it); a table that
    // cannot be read is named in *tableError.
    bool isRunning(const QString &vmPath, QString *tableError) const;
    // The live row that recorded pid for vmPath.
    bool liveRowOf(const QString &vmPath, qint64 pid, ProcessRow *out) const;
    MsgAnswer ask(MsgType type, const QString &text, MsgButtons buttons) const;
    bool recordRunning(const QString &vmPath, qint64 pid);
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }

    AppContext &m_ctx;
    CatalogueModel *m_model = nullptr;
    ServiceControl *m_services = nullptr;
    std::function<QDateTime()> m_now;
    QStringList m_terminal;

    QTimer m_procTimer;
    QTimer m_sysTimer;
    PendingLaunch m_pending; // the latest of m_pendingLaunches
    QList<PendingLaunch> m_pendingLaunches;
    std::unique_ptr<ProcessTableUse> m_tableUse;
    // Confirmed launches of this run, to tell an emulator that ends at once.
    QHash<QString, QElapsedTimer> m_started;
    QSet<QString> m_hintsShown;
    void hintOnce(const QString &vmPath, const QString &text);
    QPointer<ProcessRunner> m_pendingRunner;

    QString m_lastProgram;
    QString m_lastArguments;
    QStringList m_lastRealCommand;
    QStringList m_notes; // the compatibility layer's, for the hidden output buffer
};
