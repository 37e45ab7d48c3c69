/*
 * Manages the accelerator service through two helpers: ServiceControl reports its state and stops
 * it, and a separate installer program adds or removes it. Both menu actions ask first and then
 * meet in runInstaller, which runs the program, passes on its complaint and reads the state again.
 * Results reach the window only as signals, with the status text going to panel 1. Without a
 * ServiceControl the service counts as absent and the stop steps are skipped.
 */
#include "host/Accelerator.h"

#include "platform/AppContext.h"
#include "platform/Prompter.h"
#include "platform/ServiceControl.h"

#include <QFileInfo>
#include <QProcess>

namespace {
const QString kService = QLatin1String(Accelerator::ServiceName);
}

Accelerator::Accelerator(AppContext &ctx, ServiceControl *services, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_services(services)
{}

int Accelerator::GetServiceState()
{
    return m_services ? m_services->GetServiceState(kService) : int(ServiceAbsent);
}

QString Accelerator::statusTextFor(int state)
{
    return state != ServiceAbsent && state != ServiceStopped ? QLatin1String(StartedText)
                                                             : QString();
}

void Accelerator::ShowState()
{
    emit statusPanelText(1, statusTextFor(GetServiceState()));
}

void Accelerator::UpdateAccelMenus()
{
    // A stopped service is still installed, so it enables Uninstall, not Install.
    const bool absent = GetServiceState() == ServiceAbsent;
    emit menusChanged(absent, !absent);
}

QString Accelerator::installerPath() const
{
    return m_ctx.helperProgram(QStringLiteral("qemu/kqemu/inskqemu"));
}

bool Accelerator::RunVisibleAndWait(const QString &program, const QString &arguments,
                                    QString *output, bool *exitOk, int timeoutMs)
{
    // Blocks the calling thread until the program ends or the time is up. Error output is merged
    // into normal output so that the caller gets both in one text.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QFileInfo(program).absolutePath());
    // The argument text is split at spaces; a part that contains spaces needs double quotes around
    // it.
    p.start(program, QProcess::splitCommand(arguments));
    if (!p.waitForStarted())
        return false;
    const bool ended = p.waitForFinished(timeoutMs);
    // A program that overruns its time is killed and given three seconds to go away. The flag
    // stays false, so the run counts as failed even though the process has ended by then.
    if (!ended) {
        p.kill();
        p.waitForFinished(3000);
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (exitOk)
        *exitOk = ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return true;
}

void Accelerator::runInstaller(const QString &argument)
{
    // Clears the panel first, so that it does not go on announcing a started driver while the
    // installer changes it.
    emit statusPanelText(1, QString());
    QString output;
    bool ok = false;
    // The installer says what it could not do; that reaches the user here,
    // since it has no window of its own.
    if (RunVisibleAndWait(installerPath(), argument, &output, &ok) && !ok)
        m_ctx.prompter->message(MsgType::Warning,
                                output.isEmpty() ? QStringLiteral("The accelerator installer "
                                                                  "did not finish its work.")
                                                 : output,
                                MsgButtons::Ok);
    // Done after a failure too, because the installer may have finished part of its work.
    UpdateAccelMenus();
    // Loading KVM makes it usable at once: show what the host really has.
    ShowState();
}

void Accelerator::InstallWithoutQuestion()
{
    // No stop before installing: on this host stopping unloads KVM, which
    // would leave less acceleration than there was.
    runInstaller(QStringLiteral("/INSTALL"));
}

void Accelerator::ACC1Click()
{
    if (m_ctx.prompter->message(
            MsgType::Confirmation,
            QStringLiteral("Are you sure you wish to install the KQEMU accelerator driver ?"),
            MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    InstallWithoutQuestion();
}

void Accelerator::Acc2Click()
{
    if (m_ctx.prompter->message(
            MsgType::Confirmation,
            QStringLiteral("Are you sure you wish to uninstall the KQEMU accelerator driver ?"),
            MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    // Unloads what nothing uses; the installer then says what stayed.
    if (m_services)
        m_services->StopAccelService(kService);
    runInstaller(QStringLiteral("/REMOVE"));
}

void Accelerator::StopAtExit()
{
    // The checks run from left to right: the stop is tried only if the setting asks for it and a
    // ServiceControl exists, and the panel is cleared only if the stop succeeded.
    if (m_ctx.settings.stopServices && m_services && m_services->StopAccelService(kService))
        emit statusPanelText(1, QString());
}
