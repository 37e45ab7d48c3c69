/*
 * Moves the blocking calls on a host's connection to one worker thread and brings their results
 * back to the owner's thread as queued calls. open() makes the connection there and hands it over;
 * run() then lends it to one job after another. The connection member belongs to the owner's
 * thread, and jobs work with their own copy of the pointer.
 */
#include "libvirt/HostSession.h"

#include <QPointer>

HostSession::HostSession(LibvirtBackend *backend, const LibvirtHost &host, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_host(host)
    , m_worker(new QObject)
{
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

HostSession::~HostSession()
{
    // Work under way ends first; closing the connection stops its events.
    m_thread.quit();
    // Blocks until the job under way returns, so a job must never wait for the owner's thread in
    // turn.
    m_thread.wait();
    m_conn.reset();
}

void HostSession::open()
{
    QPointer<HostSession> self(this);
    LibvirtBackend *backend = m_backend;
    const QString uri = m_host.uri;
    QMetaObject::invokeMethod(
        m_worker,
        [self, backend, uri] {
            QString error;
            std::shared_ptr<LibvirtConnection> conn(backend->open(uri, &error));
            QList<DomainInfo> domains;
            if (conn) {
                // Events first, so no change between the listing and them is missed.
                auto onEvent = [self](const DomainEvent &e) {
                    // Runs on the library's event thread; the queued signal can reach the owner
                    // before listed does.
                    if (self)
                        QMetaObject::invokeMethod(
                            self.data(),
                            [self, e] {
                                if (self)
                                    emit self->domainChanged(e);
                            },
                            Qt::QueuedConnection);
                };
                auto onClosed = [self](const QString &reason) {
                    if (self)
                        QMetaObject::invokeMethod(
                            self.data(),
                            [self, reason] {
                                if (self)
                                    emit self->closed(reason);
                            },
                            Qt::QueuedConnection);
                };
                // If watching fails the listing is not tried; either failure drops the connection,
                // and the owner gets failed.
                if (!conn->watch(onEvent, onClosed, &error) || !conn->listDomains(&domains, &error))
                    conn.reset();
            }
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, conn, domains, error] {
                    if (!self)
                        return;
                    if (!conn) {
                        emit self->failed(error);
                        return;
                    }
                    // Set before the signal, so that a slot on listed can already call run().
                    self->m_conn = conn;
                    emit self->listed(domains);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void HostSession::run(const std::function<bool(LibvirtConnection &, QString *)> &work,
                      const std::function<void(bool, const QString &)> &done)
{
    // The job's copy keeps the connection alive until the work is over.
    std::shared_ptr<LibvirtConnection> conn = m_conn;
    if (!conn) {
        // Here done is called before run() returns, as also happens while the first open() is
        // still under way.
        done(false, QStringLiteral("%1 is not connected.").arg(m_host.uri));
        return;
    }
    QPointer<HostSession> self(this);
    QMetaObject::invokeMethod(
        m_worker,
        [self, conn, work, done] {
            QString error;
            const bool ok = work(*conn, &error);
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, done, ok, error] {
                    // Once the session is gone done is not called, so callers cannot count on it
                    // for cleanup.
                    if (self)
                        done(ok, error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
