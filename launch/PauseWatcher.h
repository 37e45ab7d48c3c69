#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QmpClient;
class QTimer;
struct AppContext;

// The control socket's word for a machine that is not running its guest
// ("paused", "prelaunch", "io-error", ...): everything but "running".
bool IsPausedStatus(const QString &qmpStatus);

// Follows whether the running machines are paused, from the events on each
// one's event socket (QmpEventSocketPath), which only the window keeps open.
// The machines are the live rows of process.dat, looked at again when the
// table changes; machines started without the socket are never paused here.
class PauseWatcher : public QObject
{
    Q_OBJECT
public:
    explicit PauseWatcher(const AppContext &ctx, QObject *parent = nullptr);
    ~PauseWatcher() override;

    // Scans every intervalMs.
    void start(int intervalMs = 1000);
    // Connects to machines that came, lets go of those that went.
    void scan();
    bool isPaused(const QString &vmPath) const;
    QStringList pausedMachines() const;

signals:
    void pausedChanged(const QString &vmPath, bool paused);

private:
    struct Watch
    {
        QmpClient *client = nullptr;
        qint64 pid = 0;
        bool paused = false;
    };
    void watch(const QString &vmPath, qint64 pid);
    void setPaused(const QString &vmPath, bool paused);
    void drop(const QString &vmPath);

    const AppContext &m_ctx;
    QTimer *m_timer = nullptr;
    QString m_tableStamp;
    QHash<QString, Watch> m_watches;
    // Live rows whose socket is not (yet) there, by "path pid".
    QSet<QString> m_waiting;
};
