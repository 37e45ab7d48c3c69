#pragma once

#include "libvirt/HostList.h"
#include "libvirt/LibvirtApi.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

// One host's connection, worked off the window's thread: connecting, listing
// and every command run on a thread of the session's own, and their results
// come back as signals on the thread that owns the session. libvirt's events
// arrive the same way, so the window never waits on a slow host.
class HostSession : public QObject
{
    Q_OBJECT
public:
    HostSession(LibvirtBackend *backend, const LibvirtHost &host, QObject *parent = nullptr);
    ~HostSession() override;

    const LibvirtHost &host() const { return m_host; }
    // Connects, lists the domains and follows their events.
    void open();
    // Runs work with the open connection on the session's thread; done gets
    // its result back on the owner's thread. Does nothing when not open.
    void run(const std::function<bool(LibvirtConnection &, QString *error)> &work,
             const std::function<void(bool ok, const QString &error)> &done);

signals:
    void listed(const QList<DomainInfo> &domains);
    void failed(const QString &message);
    void domainChanged(const DomainEvent &event);
    void closed(const QString &reason);

private:
    LibvirtBackend *m_backend;
    LibvirtHost m_host;
    QThread m_thread;
    QObject *m_worker; // lives on m_thread
    std::shared_ptr<LibvirtConnection> m_conn;
};
