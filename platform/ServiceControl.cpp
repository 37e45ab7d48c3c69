/*
 * Presents the KVM kernel module as a service that can be queried, started and stopped. Start and
 * stop run modprobe and then query the state again, so their result reflects what the system shows
 * and not modprobe's exit code. The service name does not affect any of this.
 */
#include "platform/ServiceControl.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

bool kvmUsable()
{
    const int fd = ::open("/dev/kvm", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool kvmLoaded()
{
    return QFileInfo::exists(QStringLiteral("/sys/module/kvm"));
}

// The module is on disk for the running kernel (plain or compressed).
bool kvmModuleExists()
{
    utsname u;
    if (::uname(&u) != 0)
        return false;
    const QString dir = QStringLiteral("/lib/modules/%1/kernel/arch/x86/kvm")
                            .arg(QString::fromLocal8Bit(u.release));
    // The pattern matches kvm.ko and kvm.ko.xz but not kvm-intel.ko.
    return !QDir(dir).entryList({QStringLiteral("kvm.ko*")}, QDir::Files).isEmpty();
}

bool runModprobe(const QStringList &args)
{
    QString modprobe = QStandardPaths::findExecutable(QStringLiteral("modprobe"));
    // The sbin folders are often missing from an ordinary user's PATH, so they are searched
    // separately.
    if (modprobe.isEmpty())
        modprobe = QStandardPaths::findExecutable(
            QStringLiteral("modprobe"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (modprobe.isEmpty())
        return false;
    QProcess p;
    p.start(modprobe, args);
    // The described service calls wait for the state change; modprobe is quick.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int KvmServiceControl::GetServiceState(const QString &)
{
    if (kvmUsable())
        return ServiceRunning;
    // A module that is loaded while /dev/kvm cannot be opened is reported as absent, not stopped.
    if (!kvmLoaded() && kvmModuleExists())
        return ServiceStopped;
    return ServiceAbsent;
}

bool KvmServiceControl::StartAccelService(const QString &name)
{
    // The AMD module is tried only when the Intel one does not load.
    if (!runModprobe({QStringLiteral("kvm_intel")}))
        runModprobe({QStringLiteral("kvm_amd")});
    return GetServiceState(name) == ServiceRunning;
}

bool KvmServiceControl::StopAccelService(const QString &name)
{
    // The vendor modules come before kvm because they use it, and a module in use cannot be
    // unloaded.
    runModprobe({QStringLiteral("-r"), QStringLiteral("-a"), QStringLiteral("kvm_intel"),
                 QStringLiteral("kvm_amd"), QStringLiteral("kvm")});
    return GetServiceState(name) == ServiceStopped;
}
