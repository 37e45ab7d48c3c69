/*
 * Runs one emulator process for a virtual machine and steers it over a QMP control socket. The
 * calls come in order: prepare() works out the program, the arguments, the socket path and the
 * disks, start() launches from those stored results, and the commands need the connection that
 * tryConnect() makes afterwards. State flows back from the emulator: its events and query-status
 * replies go through setState(), so a command such as pause() doesn't touch the state itself. The
 * end of the process arrives in onFinished(), which cleans up and reports whether a connection had
 * ever been made.
 */
#include "launch/ClientSession.h"

#include "disks/ImageTool.h"
#include "launch/ArgumentBuilder.h"
#include "launch/EmulatorProgram.h"
#include "launch/MachineControl.h"
#include "launch/MachineServices.h"
#include "launch/QemuCompat.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/SecretPipe.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// These names serve as keys in the [Drives] section, as stems of the "Enc" keys (HDAEnc), as keys
// of m_diskPaths and of the passphrases given to start(), and as the tail of the secret ids.
const char *const kDiskKeys[] = {"HDA", "HDB", "HDC", "HDD"};

// Tells whether a -drive value is for the image at path. The path must end the value or be
// followed by a comma: for /vm/a.img, "file=/vm/a.img,if=ide" matches but "file=/vm/a.img2" does
// not.
bool startsWithDrive(const QString &value, const QString &path)
{
    const QString prefix = QStringLiteral("file=") + path;
    return value == prefix || value.startsWith(prefix + QLatin1Char(','));
}

} // namespace

// Wires up the process, the QMP client and both timers; nothing runs until start(). The two timers
// are single-shot, so a further round happens only where the code starts them again.
ClientSession::ClientSession(AppContext &ctx, const QString &vmPath, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_vmPath(vmPath)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    // Standard error is merged into standard output, so this one handler collects both, and
    // m_output keeps the whole text for those who ask later.
    connect(&m_process, &QProcess::readyRead, this, [this] {
        const QString text = QString::fromLocal8Bit(m_process.readAll());
        m_output += text;
        emit outputArrived(text);
    });
    connect(&m_process, &QProcess::finished, this, &ClientSession::onFinished);

    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(20);
    connect(&m_connectTimer, &QTimer::timeout, this, &ClientSession::tryConnect);
    // The socket file can exist before the emulator accepts connections, so a failed attempt is
    // tried again after 20 ms. Once a connection has been made, or when the process is gone, there
    // is no retry.
    connect(&m_qmp, &QmpClient::failed, this, [this] {
        if (m_process.state() != QProcess::NotRunning && !m_everConnected)
            m_connectTimer.start();
    });
    connect(&m_qmp, &QmpClient::ready, this, [this] {
        m_everConnected = true;
        emit connected();
        // Events sent before the connection was ready were not seen, so the current state is asked
        // for once. A successful answer other than "running" or "shutdown", such as "prelaunch",
        // counts as Paused; a failed one leaves the state unless it carries a known status.
        m_qmp.execute(QStringLiteral("query-status"), {}, [this](const QmpReply &r) {
            const QString s = r.value.toObject().value(QStringLiteral("status")).toString();
            if (s == QLatin1String("running"))
                setState(State::Running);
            else if (s == QLatin1String("shutdown"))
                setState(State::ShuttingDown);
            else if (r.ok)
                setState(State::Paused);
        });
    });
    connect(&m_qmp, &QmpClient::event, this, &ClientSession::onEvent);

    m_powerOffTimer.setSingleShot(true);
    m_powerOffTimer.setInterval(30000);
    // Runs when the interval after a POWERDOWN event has passed and the emulator is still there.
    // The state has been ShuttingDown since that event, so it has to be asked for again.
    connect(&m_powerOffTimer, &QTimer::timeout, this, [this] {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // The guest ignored the power button: show what it does instead.
        m_qmp.execute(QStringLiteral("query-status"), {}, [this](const QmpReply &r) {
            const QString s = r.value.toObject().value(QStringLiteral("status")).toString();
            if (s == QLatin1String("running"))
                setState(State::Running);
            else if (s == QLatin1String("paused"))
                setState(State::Paused);
        });
        // Reads and clears the flag in one step. powerOffTimedOut goes out only if powerOff() of
        // this session set it; after a button press from elsewhere just the state is refreshed.
        if (std::exchange(m_ownPowerOff, false))
            emit powerOffTimedOut();
    });
}

ClientSession::~ClientSession()
{
    // Never leave an emulator behind.
    if (m_process.state() != QProcess::NotRunning) {
        // Disconnecting comes first because waitForFinished() can emit finished, which would run
        // onFinished() and signal to listeners while this object is being destroyed.
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    if (!m_socketPath.isEmpty())
        QFile::remove(m_socketPath);
}

QString ClientSession::vmName() const
{
    return VMNameOfPath(m_vmPath);
}

// Zero while no process is running.
qint64 ClientSession::emulatorPid() const
{
    return m_process.processId();
}

QString ClientSession::stateText(State state)
{
    switch (state) {
    case State::Stopped:
        return QStringLiteral("Stopped");
    case State::Starting:
        return QStringLiteral("Starting");
    case State::Running:
        return QStringLiteral("Running");
    case State::Paused:
        return QStringLiteral("Paused");
    case State::ShuttingDown:
        return QStringLiteral("Shutting down");
    case State::Ended:
        return QStringLiteral("Ended");
    }
    return {};
}

// Must succeed before start(), which launches with the m_program and m_argv stored here. On a
// failure m_argv keeps its former value, since it is assigned only after the adaptation was
// accepted.
bool ClientSession::prepare(QString *error)
{
    QString arguments;
    if (!BuildArguments(m_ctx, m_vmPath, &arguments, error, false))
        return false;
    m_program = ResolveEmulatorProgram(m_ctx, m_vmPath);
    const AdaptedCommand adapted = AdaptForEmulator(m_ctx, m_vmPath, m_program, arguments);
    if (!adapted.refusal.isEmpty()) {
        *error = adapted.refusal;
        return false;
    }
    m_argv = adapted.argv;
    m_notes.clear();
    for (const QString &note : adapted.notes)
        m_notes += note + QLatin1Char('\n');
    // A control socket of the client's own: the manager's stays free for it.
    const QString folder = QmpSocketFolder();
    // The client's own process id in the name keeps several clients apart in the shared folder.
    m_socketPath =
        folder + QStringLiteral("/client-%1.qmp").arg(QCoreApplication::applicationPid());
    // Sockets of clients that were killed stay behind; clear them.
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("client-*.qmp")}, QDir::System | QDir::Files)) {
        // Cuts the process id out of the name: 7 characters of "client-" in front and 4 of ".qmp"
        // behind make 11. "client-1234.qmp" has 15, so 4 characters from position 7 give 1234.
        // Text that is no number gives 0 and the file is left alone.
        const qint64 pid = name.mid(7, name.size() - 11).toLongLong();
        if (pid > 0 && !IsProcessAlive(pid))
            QFile::remove(folder + QLatin1Char('/') + name);
    }
    m_argv << QmpSocketOption(m_socketPath);

    m_encrypted.clear();
    m_diskPaths.clear();
    for (const char *key : kDiskKeys) {
        const QString value = ReadVMKey(m_vmPath, QStringLiteral("Drives"), QLatin1String(key));
        if (value.isEmpty())
            continue;
        QString path;
        ResolveImagePath(m_ctx, m_vmPath, value, &path);
        path = StoredPathToNative(m_ctx.programFolder, path);
        m_diskPaths.insert(QLatin1String(key), path);
        // Only HDA counts as the first disk. A machine with just HDB leaves m_firstDisk unset
        // here, and an empty m_firstDisk makes snapshotsPossible() return false.
        if (m_firstDisk.isEmpty() && QLatin1String(key) == QLatin1String("HDA"))
            m_firstDisk = path;
        if (ReadVMKey(m_vmPath, QStringLiteral("Drives"),
                      QLatin1String(key) + QStringLiteral("Enc")) == QLatin1String("Yes"))
            m_encrypted << QLatin1String(key);
    }
    return true;
}

// Works on a copy of m_argv, so arguments() doesn't show the secret objects and a later start
// doesn't add them twice. Each failure return after a pipe was made closes the descriptors
// gathered so far.
bool ClientSession::start(const QHash<QString, QString> &passphrases, QString *error)
{
    QStringList argv = m_argv;
    QList<int> fds;
    const auto closeFds = [&fds] {
        for (int fd : fds)
            ::close(fd);
    };
    for (const QString &disk : m_encrypted) {
        const int fd = MakeSecretPipe(passphrases.value(disk).toUtf8());
        if (fd < 0) {
            closeFds();
            if (error)
                *error = QStringLiteral("The passphrase cannot be handed to the emulator");
            return false;
        }
        fds << fd;
        const QString id = QStringLiteral("vtsec") + disk;
        // Ties the drive to its secret: with HDA at /vm/a.img, "file=/vm/a.img,if=ide" becomes
        // "file=/vm/a.img,if=ide,encrypt.key-secret=vtsecHDA". The loop stops one short of the end
        // because the value follows its "-drive".
        for (int i = 0; i + 1 < argv.size(); ++i)
            if (argv[i] == QLatin1String("-drive") &&
                startsWithDrive(argv[i + 1], m_diskPaths.value(disk)))
                argv[i + 1] += QStringLiteral(",encrypt.key-secret=") + id;
        // The value is prepended before its option, so the list ends up as "-object" followed by
        // "secret,id=vtsecHDA,file=...". The passphrase itself never stands on the command line,
        // only the name of the pipe to read it from.
        argv.prepend(QStringLiteral("secret,id=%1,file=%2")
                         .arg(id, QString::fromLatin1(SecretPipeFile(fd))));
        argv.prepend(QStringLiteral("-object"));
    }

    MachineServices services;
    QString serviceError;
    if (!PrepareMachineServices(m_ctx, m_vmPath, &services, &serviceError)) {
        closeFds();
        if (error)
            *error = serviceError;
        return false;
    }
    argv = services.extraArgs + argv;
    // From here on closeFds() covers the descriptors of the services as well as the passphrase
    // pipes.
    fds << services.inheritedFds();
    services.emulatorFd = -1; // closed with the others

    m_everConnected = false;
    m_output = m_notes;
    // tryConnect() takes the existence of this file as the sign that the emulator has opened its
    // socket, so a leftover must go before the launch.
    QFile::remove(m_socketPath);
    // Runs in the child between fork and exec, with its own copy of the descriptor list. The death
    // signal is bound to the thread that created the child, so start() has to be called from a
    // thread that lives as long as the emulator should.
    m_process.setChildProcessModifier([fds] {
        // The emulator ends with the client, however the client ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        for (int fd : fds)
            InheritFd(fd);
    });
    // Set before the launch because onFinished() ignores an ending process while the state is
    // Stopped or Ended; an emulator that quits at once would otherwise go unreported.
    setState(State::Starting);
    m_started.start();
    m_process.start(m_program, argv);
    const bool started = m_process.waitForStarted(5000);
    // The child got its own copies of the descriptors at the fork, so the client's can be closed
    // whether or not the launch worked.
    closeFds();
    if (!started) {
        if (error)
            *error = m_process.errorString();
        // QProcess emits no finished signal for a program that failed to start, so onFinished()
        // won't set the state and it is done here.
        setState(State::Stopped);
        return false;
    }
    m_connectTimer.start();
    return true;
}

// One step of the polling that start() sets off. While the socket file is missing it rearms the
// timer itself; once it tries to connect, the failed handler in the constructor takes over the
// rearming.
void ClientSession::tryConnect()
{
    if (m_process.state() == QProcess::NotRunning || m_everConnected)
        return;
    if (!QFileInfo::exists(m_socketPath)) {
        m_connectTimer.start();
        return;
    }
    m_qmp.connectToServer(m_socketPath);
}

// The single place where m_state changes. Repeated reports of the same state, say from an event
// and a query-status reply, give one stateChanged.
void ClientSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void ClientSession::onEvent(const QString &name, const QJsonObject &)
{
    if (name == QLatin1String("STOP"))
        setState(State::Paused);
    else if (name == QLatin1String("RESUME"))
        setState(State::Running);
    else if (name == QLatin1String("POWERDOWN")) {
        // Whoever pressed the button (this window or the manager), the guest has a while.
        setState(State::ShuttingDown);
        // Starting a running timer begins its interval anew, so a second press of the button gives
        // the guest the full time again.
        m_powerOffTimer.start();
    } else if (name == QLatin1String("SHUTDOWN"))
        setState(State::ShuttingDown);
    else if (name == QLatin1String("RESET"))
        emit resetHappened();
}

// Handles the end of the process whatever caused it: the guest's shutdown, forceOff() or a failed
// launch after the program had started. The state guard makes it report once per start.
void ClientSession::onFinished()
{
    if (m_state == State::Ended || m_state == State::Stopped)
        return;
    m_connectTimer.stop();
    m_powerOffTimer.stop();
    // Takes what the emulator wrote last, so m_output is complete, with the reason for an early
    // end, before emulatorEnded is emitted.
    const QString rest = QString::fromLocal8Bit(m_process.readAll());
    if (!rest.isEmpty()) {
        m_output += rest;
        emit outputArrived(rest);
    }
    m_qmp.disconnectFromServer();
    QFile::remove(m_socketPath);
    setState(State::Ended);
    emit emulatorEnded(!m_everConnected);
}

// Sends a command and reports only its failure, with what as the name shown for it. Success shows
// up through the emulator's events, for example STOP after a pause, which onEvent() turns into a
// state.
void ClientSession::simple(const QString &what, const QString &command, const QJsonObject &args)
{
    m_qmp.execute(command, args, [this, what](const QmpReply &r) {
        if (!r.ok)
            emit commandFailed(what, r.error);
    });
}

void ClientSession::pause()
{
    simple(QStringLiteral("Pause"), ControlCommand(ControlAction::Pause));
}

void ClientSession::resume()
{
    simple(QStringLiteral("Resume"), ControlCommand(ControlAction::Resume));
}

void ClientSession::reset()
{
    simple(QStringLiteral("Reset"), ControlCommand(ControlAction::Reset));
}

void ClientSession::sendCtrlAltDel()
{
    simple(QStringLiteral("Send Ctrl-Alt-Del"), ControlCommand(ControlAction::CtrlAltDel),
           ControlArguments(ControlAction::CtrlAltDel));
}

// An accepted command means only that the button was pressed. The POWERDOWN event then starts the
// timer, and the flag set here lets its timeout emit powerOffTimedOut. A refused command clears
// the flag again.
void ClientSession::powerOff()
{
    m_ownPowerOff = true;
    m_qmp.execute(ControlCommand(ControlAction::ShutDown), {}, [this](const QmpReply &r) {
        if (r.ok)
            return;
        m_ownPowerOff = false;
        emit commandFailed(QStringLiteral("Power Off"), r.error);
    });
}

void ClientSession::forceOff()
{
    // The user has given up waiting for the guest, so the pending timeout must not report anything
    // any more.
    m_powerOffTimer.stop();
    m_ownPowerOff = false;
    if (!m_qmp.isReady()) {
        // Still starting: nothing to ask yet.
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
        return;
    }
    m_qmp.execute(QStringLiteral("quit"), {}, [this](const QmpReply &r) {
        // A closed connection is the emulator ending, as asked.
        if (!r.ok && !r.timedOut)
            return;
        // Reached with a successful reply, which needs nothing more, or with a timeout, where the
        // monitor doesn't respond and the process is killed instead.
        if (!r.ok && m_process.state() != QProcess::NotRunning)
            m_process.kill();
    });
}

// The emulator writes the PNG itself, so pngFile must be a path its process can write to. done is
// called with the reply, not when this method returns.
void ClientSession::screenshot(const QString &pngFile, std::function<void(bool, QString)> done)
{
    m_qmp.execute(QStringLiteral("screendump"),
                  {{QStringLiteral("filename"), pngFile}, {QStringLiteral("format"), "png"}},
                  [done](const QmpReply &r) { done(r.ok, r.error); });
}

// Lists the removable drives whose device name marks them as CD-ROM or floppy: "ide1-cd0" contains
// "cd", while a removable "sd0" is left out. A reply without an array gives done an empty list.
void ClientSession::listDrives(std::function<void(QList<ClientDrive>)> done)
{
    m_qmp.execute(QStringLiteral("query-block"), {}, [done](const QmpReply &r) {
        QList<ClientDrive> drives;
        for (const QJsonValue &v : r.value.toArray()) {
            const QJsonObject o = v.toObject();
            if (!o.value(QStringLiteral("removable")).toBool())
                continue;
            ClientDrive d;
            d.device = o.value(QStringLiteral("device")).toString();
            d.qdev = o.value(QStringLiteral("qdev")).toString();
            // An empty drive has no "inserted" object; the chain then yields an empty string,
            // which is how ClientDrive marks an empty drive.
            d.medium = o.value(QStringLiteral("inserted"))
                           .toObject()
                           .value(QStringLiteral("file"))
                           .toString();
            if (d.device.contains(QLatin1String("cd")))
                d.label = QStringLiteral("CD-ROM");
            else if (d.device == QLatin1String("floppy0"))
                d.label = QStringLiteral("Floppy A");
            else if (d.device == QLatin1String("floppy1"))
                d.label = QStringLiteral("Floppy B");
            else
                continue;
            drives << d;
        }
        done(drives);
    });
}

namespace {

// Names the drive for the media commands: by "id" when the emulator gave a qdev, else by the drive
// name in "device". Just one of the two is sent.
QJsonObject driveArguments(const ClientDrive &drive)
{
    if (!drive.qdev.isEmpty())
        return {{QStringLiteral("id"), drive.qdev}};
    return {{QStringLiteral("device"), drive.device}};
}

} // namespace

// The format is left out for .qcow2 and .qcow names in any case, so the emulator detects it:
// "Disk.QCOW2" goes without one, "setup.iso" is sent as raw.
void ClientSession::changeMedium(const ClientDrive &drive, const QString &file,
                                 std::function<void(bool, QString)> done)
{
    QJsonObject args = driveArguments(drive);
    args.insert(QStringLiteral("filename"), file);
    // Media are files of any kind; raw unless the image says otherwise.
    if (!file.endsWith(QLatin1String(".qcow2"), Qt::CaseInsensitive) &&
        !file.endsWith(QLatin1String(".qcow"), Qt::CaseInsensitive))
        args.insert(QStringLiteral("format"), QStringLiteral("raw"));
    m_qmp.execute(QStringLiteral("blockdev-change-medium"), args,
                  [done](const QmpReply &r) { done(r.ok, r.error); });
}

void ClientSession::eject(const ClientDrive &drive, std::function<void(bool, QString)> done)
{
    QJsonObject args = driveArguments(drive);
    // Force ejects the medium even if the guest has locked the drive.
    args.insert(QStringLiteral("force"), true);
    m_qmp.execute(QStringLiteral("eject"), args,
                  [done](const QmpReply &r) { done(r.ok, r.error); });
}

// Runs a text command of the human monitor through QMP. The longer timeout is set just around
// execute() and put back before the reply arrives, so commands sent later keep the usual one.
void ClientSession::hmp(const QString &commandLine, int timeoutMs,
                        std::function<void(bool, QString)> done)
{
    const int before = m_qmp.timeout();
    m_qmp.setTimeout(timeoutMs);
    m_qmp.execute(QStringLiteral("human-monitor-command"),
                  {{QStringLiteral("command-line"), commandLine}}, [done](const QmpReply &r) {
                      // The monitor answers with text; anything it says is a complaint.
                      const QString text = r.value.toString().trimmed();
                      // A failed QMP call and a complaint in the answer both end as done(false,
                      // text); an answer that is empty after trimming is success.
                      if (!r.ok)
                          done(false, r.error);
                      else
                          done(text.isEmpty(), text);
                  });
    m_qmp.setTimeout(before);
}

// Looks at the file header instead of the file name. The version is a big-endian 32-bit number in
// bytes 4 to 7, so byte 7 holds a small version: 3 passes, 1 does not. The size is tested before
// that byte is read, which covers files shorter than 8 bytes.
bool ClientSession::snapshotsPossible() const
{
    QFile f(m_firstDisk);
    if (m_firstDisk.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray magic = f.read(8);
    // "QFI\xfb" and version 2 or later.
    return magic.startsWith("QFI\xfb") && magic.size() == 8 && quint8(magic[7]) >= 2;
}

void ClientSession::saveSnapshot(const QString &name, std::function<void(bool, QString)> done)
{
    // Saving writes the guest's memory into the image and the answer comes when that is done,
    // hence two minutes.
    hmp(QStringLiteral("savevm ") + name, 120000, std::move(done));
}

void ClientSession::restoreSnapshot(const QString &name, std::function<void(bool, QString)> done)
{
    hmp(QStringLiteral("loadvm ") + name, 120000, std::move(done));
}

// Asks qemu-img rather than the running emulator, so no connection is needed, but m_firstDisk must
// have been set by prepare(). The tags returned are the names that restoreSnapshot() takes.
QStringList ClientSession::snapshotNames() const
{
    const QString tool = ResolveProgram(m_ctx.programFolder, ResolveEmulatorFolder(m_ctx, m_vmPath),
                                        QStringLiteral("qemu-img.exe"));
    QStringList names;
    for (const SnapshotRow &row : ListSnapshots(tool, m_firstDisk).rows)
        names << row.tag;
    return names;
}
