#include "launch/MachineTracker.h"

#include "launch/MachineServices.h"
#include "launch/LaunchHints.h"

#include "launch/EmulatorProgram.h"

#include "launch/ArgumentBuilder.h"
#include "launch/EmulatorProbe.h"
#include "launch/ProcessTable.h"
#include "launch/DebugScript.h"
#include "launch/QemuCompat.h"
#include "platform/AppContext.h"
#include "platform/CommandLine.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Prompter.h"
#include "platform/ServiceControl.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/HardwareCatalogues.h"
#include "vmdef/VMFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kHardware = QStringLiteral("Hardware");
const QString kAdvanced = QStringLiteral("Advanced");
const QString kYes = QStringLiteral("Yes");
// Deleted rows that make a pass pack the table when no other program uses it.
constexpr int kPackAfterDeleted = 64;
// An emulator that ends this soon after its confirmed start met a dead end.
constexpr qint64 kQuickEndMs = 15000;

ProcessPriority priorityOf(const QString &value)
{
    if (value == QLatin1String("Idle"))
        return ProcessPriority::Idle;
    if (value == QLatin1String("High"))
        return ProcessPriority::High;
    if (value == QLatin1String("Realtime"))
        return ProcessPriority::Realtime;
    return ProcessPriority::Normal;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString joinForShell(const QStringList &words)
{
    QStringList q;
    for (const QString &w : words)
        q << ShellQuote(w);
    return q.join(QLatin1Char(' '));
}

} // namespace

QString FormatLastRun(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    // The long time format may name the time zone; the stored time never did.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b\\s*")));
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(" - ") +
           locale.toString(when.time(), timeFormat.trimmed());
}

MachineTracker::MachineTracker(AppContext &ctx, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
{
    m_procTimer.setSingleShot(true);
    m_procTimer.setInterval(1000);
    m_sysTimer.setInterval(1000);
    connect(&m_procTimer, &QTimer::timeout, this, &MachineTracker::ConfirmLaunch);
    connect(&m_sysTimer, &QTimer::timeout, this, &MachineTracker::SysTimerTimer);
}

// Runners are children: they go with the tracker, their programs do not.
MachineTracker::~MachineTracker() = default;

void MachineTracker::setTimerInterval(int ms)
{
    m_procTimer.setInterval(ms);
    m_sysTimer.setInterval(ms);
}

MsgAnswer MachineTracker::ask(MsgType type, const QString &text, MsgButtons buttons) const
{
    return m_ctx.prompter->message(type, text, buttons);
}

QString MachineTracker::lastRealCommandLine() const
{
    return joinForShell(m_lastRealCommand);
}

bool MachineTracker::isRunning(const QString &vmPath, QString *tableError) const
{
    if (m_pending.pid > 0 && SameVmFile(m_pending.vmPath, vmPath))
        return true;
    return MachineIsRunning(m_ctx, vmPath, tableError);
}

void MachineTracker::LaunchVM(const QString &vmPath)
{
    if (!IsVmPath(vmPath))
        return;
    // The files decide, not the tree's picture: another program may have
    // started or stopped the machine since it was drawn.
    QString tableError;
    if (isRunning(vmPath, &tableError)) {
        ask(MsgType::Error, QStringLiteral("This virtual machine is already running!!"),
            MsgButtons::Ok);
        return;
    }
    if (!tableError.isEmpty()) {
        // A launch nobody could record would run untracked.
        ask(MsgType::Error,
            UnableToWriteMessage(m_ctx.programFile(QStringLiteral("process.dat"))) +
                QLatin1Char('\n') + tableError,
            MsgButtons::Ok);
        return;
    }
    QString arguments;
    QString error;
    if (!BuildArguments(m_ctx, vmPath, &arguments, &error)) {
        if (!error.isEmpty())
            ask(MsgType::Error, error, MsgButtons::Ok);
        return;
    }
    StartEmulator(vmPath, arguments);
}

bool MachineTracker::StartEmulator(const QString &vmPath, const QString &arguments)
{
    auto *runner = new ProcessRunner(this);
    connect(runner, &ProcessRunner::output, this, &MachineTracker::ProcRead);

    QString programPath;
    const QString emulator = ResolveEmulatorProgram(m_ctx, vmPath, &programPath);

    // Set on our own environment, so every later start inherits it too.
    if (ReadVMKey(vmPath, kAdvanced, QStringLiteral("SDL")) == kYes ||
        ReadVMKey(vmPath, kHardware, QStringLiteral("Full Screen Display")) == kYes)
        qputenv("SDL_VIDEODRIVER", "x11");
    const QString audio = ReadVMKey(vmPath, kAdvanced, QStringLiteral("AOItem"));
    if (!audio.isEmpty())
        qputenv("QEMU_AUDIO_DRV", audio.toLocal8Bit());

    if (ReadVMKey(vmPath, kHardware, QStringLiteral("Disable Accelerator")) ==
            QLatin1String("No") &&
        m_services && m_services->GetServiceState(QStringLiteral("KQEMU")) == ServiceStopped &&
        m_services->StartAccelService(QStringLiteral("KQEMU")))
        emit statusPanelText(1, QStringLiteral("KQEMU Driver Started"));

    m_ctx.logMemo.clear();
    const ProcessPriority priority =
        priorityOf(ReadVMKey(vmPath, kAdvanced, QStringLiteral("Process")));
    bool encrypted = false;
    for (const char *key : {"HDAEnc", "HDBEnc", "HDCEnc", "HDDEnc"})
        encrypted =
            encrypted || ReadVMKey(vmPath, QStringLiteral("Drives"), QLatin1String(key)) == kYes;

    m_lastProgram = quoted(programPath);
    m_lastArguments = arguments;
    waitForProbe(emulator);
    const AdaptedCommand adapted = AdaptForEmulator(m_ctx, vmPath, emulator, arguments);
    if (!adapted.refusal.isEmpty()) {
        delete runner;
        ask(MsgType::Error, adapted.refusal, MsgButtons::Ok);
        m_sysTimer.start();
        return false;
    }
    // What the emulator says comes first; these follow it at the confirmation.
    m_notes = adapted.notes;
    m_lastRealCommand = QStringList{emulator} + adapted.argv;

    bool useClient = ReadVMKey(vmPath, kHardware, QStringLiteral("Vantrel Client")) == kYes;
    if (!useClient && encrypted)
        useClient = ask(MsgType::Confirmation,
                        QStringLiteral(
                            "One or more or your virtual machine disks is encrypted - do you wish "
                            "to launch this VM using the Vantrel Client ?"),
                        MsgButtons::YesNo) == MsgAnswer::Yes;
    QString program = emulator;
    QStringList argv = adapted.argv;
    if (useClient) {
        program = m_ctx.helperProgram(QStringLiteral("vtclient"));
        argv = SplitCommandLine(quoted(vmPath.left(255)));
    }
    // Firmware store and TPM: the client prepares its own.
    MachineServices services;
    if (!useClient) {
        QString serviceError;
        if (!PrepareMachineServices(m_ctx, vmPath, &services, &serviceError)) {
            delete runner;
            ask(MsgType::Error, serviceError, MsgButtons::Ok);
            m_sysTimer.start();
            return false;
        }
        argv = services.extraArgs + argv;
        m_lastRealCommand = QStringList{emulator} + argv;
        runner->setInheritedFds(services.inheritedFds());
    }
    if (adapted.silentSound && !useClient)
        emit statusPanelText(0, QStringLiteral("%1 starts without sound: this computer has no "
                                               "sound server or sound device")
                                    .arg(VMNameOfPath(vmPath)));

    // Both records are checked before anything starts: a run that cannot be
    // recorded could not be stopped from here.
    QString why;
    if (!RecordsWritable(m_ctx, vmPath, &why)) {
        services.closeFds();
        delete runner;
        ask(MsgType::Error, why, MsgButtons::Ok);
        m_sysTimer.start();
        return false;
    }

    bool started = false;
    if (ReadVMKey(vmPath, kAdvanced, QStringLiteral("Debug")) == kYes) {
        delete runner;
        started = WriteDebugBatch(vmPath);
    } else {
        QString error;
        const StartOutcome outcome = startRecorded(runner, program, argv, priority, vmPath, &error);
        if (outcome == StartOutcome::Started) {
            m_pendingLaunches << PendingLaunch{runner->processId(), vmPath, VMNameOfPath(vmPath)};
            m_pending = m_pendingLaunches.last();
            m_pendingRunner = runner;
            // All output has arrived once the pipe closes; the program goes on without it.
            connect(runner, &ProcessRunner::outputClosed, runner, &QObject::deleteLater);
            m_procTimer.start();
            started = true;
        } else {
            delete runner;
            if (outcome == StartOutcome::Failed)
                ask(MsgType::Error,
                    QStringLiteral("Unable to launch QEMU! Please check the Qemu Path is "
                                   "correct under the Advanced Settings Tab!") +
                        QStringLiteral("\n\nCould not start ") + error,
                    MsgButtons::Ok);
        }
    }
    // The emulator holds its end of the TPM connection now; without an
    // emulator the TPM sees the connection close and ends.
    services.closeFds();
    m_sysTimer.start();
    return started;
}

MachineTracker::StartOutcome MachineTracker::startRecorded(ProcessRunner *runner,
                                                           const QString &program,
                                                           const QStringList &argv,
                                                           ProcessPriority priority,
                                                           const QString &vmPath, QString *error)
{
    // From the running-state check to the recorded row no other launch, of
    // this program or another, can come in between.
    LaunchLock lock(m_ctx);
    if (!lock.isLocked()) {
        ask(MsgType::Error, lock.error(), MsgButtons::Ok);
        return StartOutcome::Refused;
    }
    if (MachineIsRunning(m_ctx, vmPath)) {
        ask(MsgType::Error, QStringLiteral("This virtual machine is already running!!"),
            MsgButtons::Ok);
        return StartOutcome::Refused;
    }
    // The process is recorded before its program runs: a launch killed at any
    // point leaves either nothing running or a row that finds it again.
    runner->setHoldUntilRelease(true);
    if (!runner->start(program, argv, priority, error))
        return StartOutcome::Failed;
    ProcessRow row;
    row.pid = runner->processId();
    row.vmPath = vmPath;
    row.started = ProcessStartMark(row.pid);
    row.launcher = QString::number(QCoreApplication::applicationPid()) + QLatin1Char(' ') +
                   ProcessStartMark(QCoreApplication::applicationPid());
    QString tableError;
    const int recno =
        m_ctx.processDb
            ? m_ctx.processDb->append(ProcessRowValues(*m_ctx.processDb, row), &tableError)
            : 0;
    if (recno <= 0) {
        runner->cancel();
        ask(MsgType::Error,
            UnableToWriteMessage(m_ctx.programFile(QStringLiteral("process.dat"))) +
                QLatin1Char('\n') + tableError,
            MsgButtons::Ok);
        return StartOutcome::Refused;
    }
    if (!runner->release(error)) {
        m_ctx.processDb->remove(recno);
        return StartOutcome::Failed;
    }
    return StartOutcome::Started;
}

bool MachineTracker::WriteDebugBatch(const QString &vmPath)
{
    const QString command = joinForShell(m_lastRealCommand);
    const QStringList lines = {
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("clear"),
        QStringLiteral("echo 'Vantrel - Debug Mode'"),
        QStringLiteral("echo '-------------------------'"),
        QStringLiteral("echo"),
        QStringLiteral("echo 'Qemu Launch Command:'"),
        QStringLiteral("echo"),
        QStringLiteral("printf '%s\\n' ") + ShellQuote(command),
        command,
        QStringLiteral("echo"),
        QStringLiteral("printf 'Press Enter to continue . . . '; read reply"),
        QStringLiteral("clear"),
    };
    QString error;
    const QString script = WriteDebugScript(
        VMNameOfPath(vmPath), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), &error);
    if (script.isEmpty()) {
        ask(MsgType::Error, error, MsgButtons::Ok);
        return false;
    }

    QStringList terminal = m_terminal;
    if (terminal.isEmpty()) {
        if (!QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator")).isEmpty())
            terminal = {QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")};
        else
            terminal = {QStringLiteral("xterm"), QStringLiteral("-e")};
    }
    auto *runner = new ProcessRunner(this);
    runner->setCaptureOutput(false);
    const QString media = MediaFolder(m_ctx.programFolder);
    runner->setWorkingDirectory(QFileInfo(media).isDir() ? media : m_ctx.programFolder);
    error.clear();
    if (startRecorded(runner, terminal.first(), terminal.mid(1) << script, ProcessPriority::Normal,
                      vmPath, &error) != StartOutcome::Started) {
        delete runner;
        return false;
    }
    const qint64 pid = runner->processId();
    // The terminal is the recorded process: the machine runs until it closes.
    recordRunning(vmPath, pid);
    return true;
}

bool MachineTracker::recordRunning(const QString &vmPath, qint64 pid)
{
    ProcessRow row;
    for (const ProcessRow &r : ReadProcessRows(m_ctx))
        if (r.pid == pid && SameVmFile(r.vmPath, vmPath))
            row = r;
    QString error;
    const QString id = QString::number(pid);
    if (!WriteVMKey(vmPath, kGeneral, QStringLiteral("StatusID"), id, &error) ||
        !WriteVMKey(vmPath, kGeneral, QStringLiteral("Status"), QStringLiteral("Running"),
                    &error) ||
        !WriteVMKey(vmPath, kGeneral, QStringLiteral("Last Run"), FormatLastRun(now()), &error)) {
        // A run that cannot be recorded cannot be stopped from here either.
        TerminateProcess(pid, 3000, row.started);
        if (row.recno > 0 && m_ctx.processDb)
            m_ctx.processDb->remove(row.recno);
        ask(MsgType::Error,
            error + QStringLiteral("\nThe emulator was ended because its run could not be "
                                   "recorded in this file; make the file and its folder "
                                   "writable, then launch again."),
            MsgButtons::Ok);
        return false;
    }
    // A boot-once is spent by the first launch that runs; later launches boot
    // the boot drive. Failing to clear it only boots that drive once more.
    const QString bootOnce = QStringLiteral("Boot Once");
    if (!IniFile::readString(vmPath, QStringLiteral("Drives"), bootOnce).isEmpty())
        WriteVMKey(vmPath, QStringLiteral("Drives"), bootOnce, QString(), &error);
    // Confirmed: the row no longer waits for its launcher.
    if (row.recno > 0 && m_ctx.processDb && !row.launcher.isEmpty()) {
        row.launcher.clear();
        m_ctx.processDb->edit(row.recno, ProcessRowValues(*m_ctx.processDb, row));
    }
    // The launched node shows it at once, also when another one is selected now.
    setNodeRunning(vmPath, true);
    emit propertyViewsChanged();
    if (IniFile::readString(vmPath, kHardware, QStringLiteral("Dock Vantrel")) == kYes)
        emit dockRequested();
    return true;
}

void MachineTracker::setNodeRunning(const QString &vmPath, bool running)
{
    if (m_model)
        m_model->setRunning(vmPath, running);
}

void MachineTracker::waitForProbe(const QString &program)
{
    if (ProbeIsReady(program))
        return;
    // The window keeps painting while the emulator is asked (within the probe's bound).
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ProbeIsReady(program))
            loop.quit();
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void MachineTracker::ConfirmLaunch()
{
    m_procTimer.stop();
    const QList<PendingLaunch> launches = m_pendingLaunches;
    m_pendingLaunches.clear();
    m_pending = PendingLaunch();
    // Everything the emulator said so far arrives before the notes.
    if (m_pendingRunner)
        m_pendingRunner->drain();
    m_ctx.logMemo << m_notes;
    m_notes.clear();
    for (const PendingLaunch &launch : launches)
        confirmOne(launch);
}

void MachineTracker::confirmOne(const PendingLaunch &launch)
{
    if (launch.pid <= 0)
        return;
    const QStringList hints = LaunchHints(m_ctx.programFolder, launch.vmPath);
    if (IsProcessAlive(launch.pid)) {
        if (recordRunning(launch.vmPath, launch.pid)) {
            OpenSpiceViewer(launch.vmPath);
            m_started[launch.vmPath].start();
            emit launchConfirmed(launch.vmPath, launch.pid);
            if (!hints.isEmpty())
                hintOnce(launch.vmPath, hints.join(QLatin1Char('\n')));
        } else {
            emit launchFailed(launch.vmPath);
        }
        return;
    }
    // Nothing runs: its row goes, and whatever the program said before it
    // ended belongs in the message.
    for (const ProcessRow &r : ReadProcessRows(m_ctx))
        if (r.pid == launch.pid && SameVmFile(r.vmPath, launch.vmPath) && m_ctx.processDb)
            m_ctx.processDb->remove(r.recno);
    ask(MsgType::Information,
        QStringLiteral("There was a problem, and qemu did not launch! See below for "
                       "details:") +
            QStringLiteral("\n\n") + m_ctx.logMemo.join(QLatin1Char('\n')) +
            (hints.isEmpty()
                 ? QString()
                 : QStringLiteral("\n\nWhat to change:\n") + hints.join(QLatin1Char('\n'))),
        MsgButtons::Ok);
    emit launchFailed(launch.vmPath);
}

bool MachineTracker::CheckRunningMachines()
{
    if (!m_ctx.processDb)
        return false;
    if (!m_tableUse) {
        // From now on other programs know this one uses the table; the first
        // pass packs it when nobody else does.
        m_tableUse = std::make_unique<ProcessTableUse>(m_ctx);
        m_tableUse->packIfAlone(m_ctx);
    }
    QString tableError;
    QList<ProcessRow> rows = ReadProcessRows(m_ctx, &tableError);
    if (!tableError.isEmpty())
        return false;
    if (m_tableUse->packIfAlone(m_ctx, kPackAfterDeleted))
        rows = ReadProcessRows(m_ctx);
    QList<ProcessRow> live;
    QList<ProcessRow> ended;
    for (const ProcessRow &row : rows) {
        // A row may name any file; only a VM file is ever written to.
        if (!IsVmFile(row.vmPath))
            m_ctx.processDb->remove(row.recno);
        else if (RowProcessIsLive(row))
            live << row;
        else if (!LaunchIsPending(row)) // its launcher reports the failed start itself
            ended << row;
    }
    for (const ProcessRow &row : live)
        findAgain(row);
    markStaleRunningStopped(rows);
    emit passFinished();
    if (ended.isEmpty())
        return false;

    const ProcessRow &row = ended.first();
    const QString vm = row.vmPath;
    bool stillRunning = false; // a second emulator of the machine lives on
    for (const ProcessRow &other : live)
        stillRunning = stillRunning || SameVmFile(other.vmPath, vm);
    if (!stillRunning) {
        QString error;
        if (!WriteVMKey(vm, kGeneral, QStringLiteral("StatusID"), QString(), &error) ||
            !WriteVMKey(vm, kGeneral, QStringLiteral("Status"), QStringLiteral("Stopped"), &error))
            ask(MsgType::Error, error, MsgButtons::Ok);
        const QString script = DebugScriptPath(VMNameOfPath(vm));
        if (!script.isEmpty())
            QFile::remove(script);
    }
    m_ctx.processDb->remove(row.recno);
    if (!stillRunning) {
        MarkNodeStopped(vm);
        setNodeRunning(vm, false);
        emit machineStopped(vm);
        // An emulator that ends within seconds of its start met a dead end.
        const auto started = m_started.constFind(vm);
        if (started != m_started.constEnd() && started->elapsed() < kQuickEndMs) {
            const int seconds = int(started->elapsed() / 1000);
            hintOnce(vm, QuickEndNotice(VMNameOfPath(vm), seconds,
                                        LaunchHints(m_ctx.programFolder, vm)));
        }
        m_started.remove(vm);
    }
    return true;
}

void MachineTracker::hintOnce(const QString &vmPath, const QString &text)
{
    const QString key = vmPath + QLatin1Char('\n') + text;
    if (text.isEmpty() || m_hintsShown.contains(key))
        return;
    m_hintsShown.insert(key);
    emit launchHint(vmPath, text);
}

void MachineTracker::findAgain(ProcessRow row)
{
    if (LaunchIsPending(row))
        return;
    const bool unconfirmed = !row.launcher.isEmpty();
    const bool marked = IniFile::readString(row.vmPath, kGeneral, QStringLiteral("Status")) ==
                        QLatin1String("Running");
    if (!unconfirmed && marked) {
        setNodeRunning(row.vmPath, true);
        return;
    }
    // Its launch was cut short before the confirmation: the emulator is found again.
    if (!WriteVMKey(row.vmPath, kGeneral, QStringLiteral("StatusID"), QString::number(row.pid),
                    nullptr) ||
        !WriteVMKey(row.vmPath, kGeneral, QStringLiteral("Status"), QStringLiteral("Running"),
                    nullptr))
        return;
    if (unconfirmed) {
        row.launcher.clear();
        m_ctx.processDb->edit(row.recno, ProcessRowValues(*m_ctx.processDb, row));
    }
    setNodeRunning(row.vmPath, true);
    emit propertyViewsChanged();
}

void MachineTracker::markStaleRunningStopped(const QList<ProcessRow> &rows)
{
    if (!m_model)
        return;
    // Only machines shown running need a look: a launch cut short after the
    // file said "Running" but before its row, or a row removed by hand.
    QStringList stale;
    for (const QString &shown : m_model->shownRunning()) {
        bool hasRow = false;
        for (const ProcessRow &row : rows)
            hasRow = hasRow || SameVmFile(row.vmPath, shown);
        if (!hasRow && IsVmFile(shown))
            stale << shown;
    }
    for (const QString &vm : stale) {
        if (IniFile::readString(vm, kGeneral, QStringLiteral("Status")) ==
                QLatin1String("Running") &&
            WriteVMKey(vm, kGeneral, QStringLiteral("StatusID"), QString(), nullptr) &&
            WriteVMKey(vm, kGeneral, QStringLiteral("Status"), QStringLiteral("Stopped"), nullptr))
            emit machineStopped(vm);
        setNodeRunning(vm, false);
    }
}

void MachineTracker::MarkNodeStopped(const QString &vmPath)
{
    if (!m_model)
        return;
    for (int i : m_model->rowsWithText(VMNameOfPath(vmPath)))
        m_model->setImage(i, 0);
}

bool MachineTracker::liveRowOf(const QString &vmPath, qint64 pid, ProcessRow *out) const
{
    // Only the process recorded for this machine: the id may belong to
    // another program by now.
    const QList<ProcessRow> rows = ReadProcessRows(m_ctx);
    for (ProcessRow row : rows) {
        if (row.pid != pid || !SameVmFile(row.vmPath, vmPath))
            continue;
        // An older program's row proves itself by its command line; the mark
        // taken before that look keeps the signals on the process looked at.
        const bool unmarked = row.started.isEmpty();
        if (unmarked)
            row.started = ProcessStartMark(pid);
        if (!row.started.isEmpty() && RowProcessIsLive(row) &&
            (!unmarked || ProcessRunsMachine(pid, vmPath))) {
            *out = row;
            return true;
        }
    }
    return false;
}

MachineTracker::StopResult MachineTracker::StopVM(const QString &vmPath)
{
    if (!IsVmPath(vmPath))
        return StopResult::NothingSelected;
    if (ReadVMKey(vmPath, kHardware, QStringLiteral("Vantrel Client")) == kYes) {
        ask(MsgType::Warning,
            QStringLiteral("You CANNOT terminate a QEMU Session that has been launched "
                           "using the Vantrel QEMU Client!, Please use the client to "
                           "end the session"),
            MsgButtons::Ok);
        return StopResult::ClientRefused;
    }
    if (QFileInfo(vmPath).isSymLink()) {
        // Its process row may name anything; nothing is signalled or written.
        ask(MsgType::Error, UnableToWriteMessage(vmPath) + QLatin1Char('\n') + VMFileIsLinkReason(),
            MsgButtons::Ok);
        return StopResult::NotSignalled;
    }
    m_sysTimer.stop();
    StopResult result = StopResult::Declined;
    if (ReadVMKey(vmPath, kGeneral, QStringLiteral("StatusID")).isEmpty()) {
        ask(MsgType::Warning, QStringLiteral("This Virtual Machine is not running"),
            MsgButtons::Ok);
        result = StopResult::NotRunning;
    } else if (ask(MsgType::Confirmation,
                   QStringLiteral("Terminating a Virtual Machine can cause data loss "
                                  "- continue ?"),
                   MsgButtons::YesNo) == MsgAnswer::Yes) {
        const QString text = ReadVMKey(vmPath, kGeneral, QStringLiteral("StatusID"));
        int pid = 0;
        ProcessRow recorded;
        if (!StrToInt(text, &pid)) {
            ask(MsgType::Error,
                NotValidVMInteger(vmPath, kGeneral, QStringLiteral("StatusID"), text),
                MsgButtons::Ok);
            result = StopResult::BadId;
        } else if (!liveRowOf(vmPath, pid, &recorded) ||
                   !TerminateProcess(pid, 3000, recorded.started)) {
            ask(MsgType::Information, QStringLiteral("The selected Virtual Machine Is Not Running"),
                MsgButtons::Ok);
            result = StopResult::NotSignalled;
        } else {
            result = StopResult::Terminated;
        }
    }
    m_sysTimer.start();
    return result;
}

void MachineTracker::SysTimerTimer()
{
    m_sysTimer.stop();
    CheckRunningMachines();
    m_sysTimer.start();
}

void MachineTracker::ProcRead(const QString &text)
{
    QString line = text;
    if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    m_ctx.logMemo << line;
}
