#pragma once

#include "launch/QmpClient.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

struct AppContext;

// A removable drive of the running machine, as the emulator lists it.
struct ClientDrive
{
    QString label;  // "CD-ROM", "Floppy A", "Floppy B"
    QString device; // the emulator's drive name ("ide1-cd0", "floppy0")
    QString qdev;   // the device's id or path, preferred for media commands
    QString medium; // the file in it; empty when empty
};

// The companion client's work without its window: builds the machine's
// command from its VM file, starts the emulator as its own child with a
// control socket of its own, follows the machine's state through the
// emulator's events and sends the user's commands. The emulator never
// outlives the client: it is told to end when the client's process dies.
class ClientSession : public QObject
{
    Q_OBJECT
public:
    enum class State { Stopped, Starting, Running, Paused, ShuttingDown, Ended };

    // The machine whose definition file is vmPath; ctx gives the program
    // folder with its stores.
    ClientSession(AppContext &ctx, const QString &vmPath, QObject *parent = nullptr);
    ~ClientSession() override;

    // How long Power Off waits for the guest before offering Force Off.
    void setPowerOffTimeout(int ms) { m_powerOffTimer.setInterval(ms); }
    int powerOffTimeout() const { return m_powerOffTimer.interval(); }

    // Builds the emulator command from the VM file (the described string,
    // adapted for the installed emulator, without writing "LaunchString").
    bool prepare(QString *error);
    // The hard disks marked encrypted that are set: "HDA", "HDB", ...
    QStringList encryptedDisks() const { return m_encrypted; }
    // Starts the emulator; passphrases by disk ("HDA" -> text) reach it
    // through pipes. False with *error when it could not be started.
    bool start(const QHash<QString, QString> &passphrases, QString *error);

    QString program() const { return m_program; }
    QStringList arguments() const { return m_argv; }
    QString socketPath() const { return m_socketPath; }
    qint64 emulatorPid() const;
    State state() const { return m_state; }
    static QString stateText(State state);
    QString output() const { return m_output; }
    QString vmName() const;
    QmpClient &qmp() { return m_qmp; }

    // Snapshots are offered only when the first hard disk is a qcow2 image.
    bool snapshotsPossible() const;
    QString firstDiskImage() const { return m_firstDisk; }

    // Commands; each reports failure through commandFailed.
    void pause();
    void resume();
    void reset();
    void powerOff(); // ACPI power button; powerOffTimedOut when the guest ignores it
    void forceOff(); // the emulator ends at once
    void sendCtrlAltDel();
    void screenshot(const QString &pngFile, std::function<void(bool, QString)> done);
    void changeMedium(const ClientDrive &drive, const QString &file,
                      std::function<void(bool, QString)> done);
    void eject(const ClientDrive &drive, std::function<void(bool, QString)> done);
    void listDrives(std::function<void(QList<ClientDrive>)> done);
    void saveSnapshot(const QString &name, std::function<void(bool, QString)> done);
    void restoreSnapshot(const QString &name, std::function<void(bool, QString)> done);
    // Snapshot names of the first hard disk, read from the image.
    QStringList snapshotNames() const;

signals:
    void stateChanged(ClientSession::State state);
    void outputArrived(const QString &text);
    // The emulator answered on its control socket.
    void connected();
    // The emulator ended; early: before its control socket answered (a
    // failed start, whose reason is in output()).
    void emulatorEnded(bool early);
    void powerOffTimedOut();
    void resetHappened();
    void commandFailed(const QString &what, const QString &error);

private:
    void setState(State state);
    void tryConnect();
    void onEvent(const QString &name, const QJsonObject &data);
    void onFinished();
    void simple(const QString &what, const QString &command, const QJsonObject &args = {});
    void hmp(const QString &commandLine, int timeoutMs, std::function<void(bool, QString)> done);

    AppContext &m_ctx;
    const QString m_vmPath;
    QProcess m_process;
    QmpClient m_qmp;
    QTimer m_connectTimer;
    QTimer m_powerOffTimer;
    QElapsedTimer m_started;
    QString m_program;
    QStringList m_argv;
    QStringList m_encrypted;
    QHash<QString, QString> m_diskPaths; // "HDA" -> image path
    QString m_firstDisk;
    QString m_socketPath;
    QString m_notes; // what the adaptation changed, first in the output
    QString m_output;
    State m_state = State::Stopped;
    bool m_everConnected = false;
    bool m_ownPowerOff = false; // Power Off of this window awaits the guest
};
