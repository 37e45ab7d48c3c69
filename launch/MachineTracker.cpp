#include "launch/MachineTracker.h"

#include "launch/EmulatorProgram.h"

#include "launch/ArgumentBuilder.h"
#include "launch/DebugScript.h"
#include "launch/QemuCompat.h"
#include "platform/AppContext.h"
#include "platform/CommandLine.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Prompter.h"
#include "platform/ServiceControl.h"
#include "shell/ProgramSettings.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/HardwareCatalogues.h"
#include "vmdef/VMFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kHardware = QStringLiteral("Hardware");
const QString kAdvanced = QStringLiteral("Advanced");
const QString kYes = QStringLiteral("Yes");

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

// Strict decimal text of a process id, as the process list would write it.
qint64 pidFromText(const QString &text)
{
    bool ok = false;
    const qint64 pid = text.toLongLong(&ok);
    if (!ok || pid <= 0 || QString::number(pid) != text)
        return 0;
    return pid;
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
    // Without anyone to ask, nothing goes ahead that needs a Yes.
    if (!m_ctx.prompter)
        return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    return m_ctx.prompter->message(type, text, buttons);
}

QString MachineTracker::readKey(const QString &section, const QString &key) const
{
    return ReadVMKey(m_ctx, section, key);
}

QString MachineTracker::lastRealCommandLine() const
{
    return joinForShell(m_lastRealCommand);
}

void MachineTracker::LaunchSelectedVM()
{
    bool running = false;
    int row = -1;
    if (m_model) {
        for (int i = 0; i < m_model->vmCount() && row < 0; ++i)
            if (m_model->vm(i).data == m_ctx.selectedVmPath)
                row = i;
    }
    if (row >= 0) {
        const CatalogueModel::Node &node = m_model->vm(row);
        running = node.image == 8 && node.selectedImage == 8;
    } else {
        // No tree to look at: the node would show what the file says.
        running = m_ctx.hasSelectedVm() &&
                  readKey(kGeneral, QStringLiteral("Status")) == QLatin1String("Running");
    }
    if (running) {
        ask(MsgType::Error, QStringLiteral("This virtual machine is already running!!"),
            MsgButtons::Ok);
        return;
    }
    if (!m_ctx.hasSelectedVm())
        return;
    QString arguments;
    QString error;
    if (!BuildArguments(m_ctx, &arguments, &error)) {
        if (!error.isEmpty())
            ask(MsgType::Error, error, MsgButtons::Ok);
        return;
    }
    StartEmulator(arguments);
}

bool MachineTracker::StartEmulator(const QString &arguments)
{
    auto *runner = new ProcessRunner(this);
    connect(runner, &ProcessRunner::output, this, &MachineTracker::ProcRead);

    QString programPath;
    const QString emulator = ResolveEmulatorProgram(m_ctx, &programPath);

    // Set on our own environment, so every later start inherits it too.
    if (readKey(kAdvanced, QStringLiteral("SDL")) == kYes ||
        readKey(kHardware, QStringLiteral("Full Screen Display")) == kYes)
        qputenv("SDL_VIDEODRIVER", "x11");
    const QString audio = readKey(kAdvanced, QStringLiteral("AOItem"));
    if (!audio.isEmpty())
        qputenv("QEMU_AUDIO_DRV", audio.toLocal8Bit());

    if (readKey(kHardware, QStringLiteral("Disable Accelerator")) == QLatin1String("No") &&
        m_services && m_services->GetServiceState(QStringLiteral("KQEMU")) == ServiceStopped &&
        m_services->StartAccelService(QStringLiteral("KQEMU")))
        emit statusPanelText(1, QStringLiteral("KQEMU Driver Started"));

    m_ctx.logMemo.clear();
    const ProcessPriority priority = priorityOf(readKey(kAdvanced, QStringLiteral("Process")));
    bool encrypted = false;
    for (const char *key : {"HDAEnc", "HDBEnc", "HDCEnc", "HDDEnc"})
        encrypted = encrypted || readKey(QStringLiteral("Drives"), QLatin1String(key)) == kYes;

    m_lastProgram = quoted(programPath);
    m_lastArguments = arguments;
    const AdaptedCommand adapted = AdaptForEmulator(m_ctx, emulator, arguments);
    for (const QString &note : adapted.notes)
        m_ctx.logMemo << note;
    m_lastRealCommand = QStringList{emulator} + adapted.argv;

    bool useClient = readKey(kHardware, QStringLiteral("Vantrel Client")) == kYes;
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
        argv = SplitCommandLine(quoted(m_ctx.selectedVmPath.left(255)));
    }

    bool started = false;
    if (readKey(kAdvanced, QStringLiteral("Debug")) == kYes) {
        delete runner;
        WriteDebugBatch();
        started = true;
    } else {
        QString error;
        if (!runner->start(program, argv, priority, &error)) {
            delete runner;
            ask(MsgType::Error,
                QStringLiteral("Unable to launch QEMU! Please check the Qemu Path is "
                               "correct under the Advanced Settings Tab!"),
                MsgButtons::Ok);
        } else {
            m_pending = {runner->processId(), m_ctx.selectedVmPath, m_ctx.selectedVmName};
            m_pendingRunner = runner;
            // All output has arrived once the pipe closes; the program goes on without it.
            connect(runner, &ProcessRunner::outputClosed, runner, &QObject::deleteLater);
            m_procTimer.start();
            started = true;
        }
    }
    m_sysTimer.start();
    return started;
}

void MachineTracker::WriteDebugBatch()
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
        m_ctx.selectedVmName, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), &error);
    if (script.isEmpty()) {
        ask(MsgType::Error, error, MsgButtons::Ok);
        return;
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
    if (!runner->start(terminal.first(), terminal.mid(1) << script, ProcessPriority::Normal)) {
        delete runner;
        return;
    }
    const qint64 pid = runner->processId();
    // The terminal is the recorded process: the machine runs until it closes.
    recordRunning(m_ctx.selectedVmPath, pid);
}

bool MachineTracker::recordRunning(const QString &vmPath, qint64 pid)
{
    QString error;
    const QString id = QString::number(pid);
    if (!WriteVMKey(m_ctx, vmPath, kGeneral, QStringLiteral("StatusID"), id, &error) ||
        !WriteVMKey(m_ctx, vmPath, kGeneral, QStringLiteral("Status"), QStringLiteral("Running"),
                    &error) ||
        !WriteVMKey(m_ctx, vmPath, kGeneral, QStringLiteral("Last Run"), FormatLastRun(now()),
                    &error)) {
        ask(MsgType::Error, error, MsgButtons::Ok);
        return false;
    }
    // The launched node shows it at once, also when another one is selected
    // now: a second launch of it is refused by its icon.
    if (m_model)
        for (int i = 0; i < m_model->vmCount(); ++i)
            if (m_model->vm(i).data == vmPath) {
                m_model->setImage(i, 8);
                m_model->setSelectedImage(i, 8);
            }
    emit propertyViewsChanged();
    if (m_ctx.processDb)
        m_ctx.processDb->append({id, vmPath});
    if (IniFile::readString(vmPath, kHardware, QStringLiteral("Dock Vantrel")) == kYes)
        emit dockRequested();
    return true;
}

void MachineTracker::ConfirmLaunch()
{
    m_procTimer.stop();
    const PendingLaunch launch = m_pending;
    m_pending = PendingLaunch();
    if (launch.pid <= 0)
        return;
    if (IsProcessAlive(launch.pid)) {
        if (recordRunning(launch.vmPath, launch.pid))
            emit launchConfirmed(launch.vmPath, launch.pid);
        return;
    }
    // Whatever the program said before it ended belongs in the message.
    if (m_pendingRunner)
        m_pendingRunner->drain();
    ask(MsgType::Information,
        QStringLiteral("There was a problem, and qemu did not launch! See below for "
                       "details:") +
            QStringLiteral("\n\n") + m_ctx.logMemo.join(QLatin1Char('\n')),
        MsgButtons::Ok);
    emit launchFailed(launch.vmPath);
}

bool MachineTracker::CheckRunningMachines()
{
    if (!m_ctx.processDb)
        return false;
    const QList<DbfRow> rows = m_ctx.processDb->rows();
    for (const DbfRow &row : rows) {
        const qint64 pid = pidFromText(row.value(0));
        if (pid > 0 && IsProcessAlive(pid))
            continue;
        const QString vm = row.value(1);
        // A VM file deleted meanwhile is not brought back as a two-key stub.
        if (!vm.isEmpty() && QFileInfo::exists(vm)) {
            QString error;
            if (!WriteVMKey(m_ctx, vm, kGeneral, QStringLiteral("StatusID"), QString(), &error) ||
                !WriteVMKey(m_ctx, vm, kGeneral, QStringLiteral("Status"),
                            QStringLiteral("Stopped"), &error))
                ask(MsgType::Error, error, MsgButtons::Ok);
        }
        const QString script = vm.isEmpty() ? QString() : DebugScriptPath(VMNameOfPath(vm));
        if (!script.isEmpty())
            QFile::remove(script);
        m_ctx.processDb->remove(row.recno);
        MarkNodeStopped(vm);
        emit machineStopped(vm);
        return true;
    }
    return false;
}

void MachineTracker::MarkNodeStopped(const QString &vmPath)
{
    if (!m_model)
        return;
    const QString name = VMNameOfPath(vmPath);
    for (int i = 0; i < m_model->vmCount(); ++i)
        if (m_model->vm(i).text == name)
            m_model->setImage(i, 0);
}

MachineTracker::StopResult MachineTracker::StopSelectedVM()
{
    if (!m_ctx.hasSelectedVm())
        return StopResult::NothingSelected;
    if (readKey(kHardware, QStringLiteral("Vantrel Client")) == kYes) {
        ask(MsgType::Warning,
            QStringLiteral("You CANNOT terminate a QEMU Session that has been launched "
                           "using the Vantrel QEMU Client!, Please use the client to "
                           "end the session"),
            MsgButtons::Ok);
        return StopResult::ClientRefused;
    }
    m_sysTimer.stop();
    StopResult result = StopResult::Declined;
    if (readKey(kGeneral, QStringLiteral("StatusID")).isEmpty()) {
        ask(MsgType::Warning, QStringLiteral("This Virtual Machine is not running"),
            MsgButtons::Ok);
        result = StopResult::NotRunning;
    } else if (ask(MsgType::Confirmation,
                   QStringLiteral("Terminating a Virtual Machine can cause data loss "
                                  "- continue ?"),
                   MsgButtons::YesNo) == MsgAnswer::Yes) {
        const QString text = readKey(kGeneral, QStringLiteral("StatusID"));
        int pid = 0;
        if (!StrToInt(text, &pid)) {
            ask(MsgType::Error, NotValidIntegerMessage(text), MsgButtons::Ok);
            result = StopResult::BadId;
        } else if (!TerminateProcess(pid)) {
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
