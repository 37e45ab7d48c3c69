#pragma once

#include <QString>

// Service states as the service manager reports them.
enum ServiceState {
    ServiceAbsent = 0,
    ServiceStopped = 1,
    ServiceStartPending = 2,
    ServiceStopPending = 3,
    ServiceRunning = 4
};

// Query, start and stop of a host service (the accelerator driver).
class ServiceControl
{
public:
    virtual ~ServiceControl() = default;
    virtual int GetServiceState(const QString &name) = 0;
    // True when the service ends up running / stopped.
    virtual bool StartAccelService(const QString &name) = 0;
    virtual bool StopAccelService(const QString &name) = 0;
};

// The accelerator on Linux is KVM: running when /dev/kvm can be opened,
// stopped when the kvm module exists but is not loaded, absent otherwise.
// Start and stop load and unload the module (modprobe), waiting for it.
class KvmServiceControl : public ServiceControl
{
public:
    int GetServiceState(const QString &name) override;
    bool StartAccelService(const QString &name) override;
    bool StopAccelService(const QString &name) override;
};
