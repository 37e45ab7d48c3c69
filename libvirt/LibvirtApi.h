#pragma once

// The interface between the program and its libvirt library
// (libvantrel_libvirt.so). Only that library links libvirt; the program
// loads it when a host is used, so start-up and launching never map libvirt.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Raised whenever this interface changes; the loader refuses a library
// built for another.
constexpr int kLibvirtApiVersion = 2;

enum class DomainState { Unknown, Running, Paused, ShutOff, Crashed, Other };

struct DomainInfo
{
    QString name;
    QString uuid;
    DomainState state = DomainState::Unknown;
    int id = -1; // -1 while not running
};

enum class DomainAction { Start, Shutdown, Destroy, Suspend, Resume, Reset };

// A domain changed: the name, and its state as libvirt reports it after the
// event (Unknown for "undefined": the domain is gone).
struct DomainEvent
{
    QString name;
    QString uuid;
    DomainState state = DomainState::Unknown;
    bool defined = true;
};

// One open connection. Every call may block on the host: callers with a
// window make them off its thread.
class LibvirtConnection
{
public:
    virtual ~LibvirtConnection() = default;

    virtual QString uri() const = 0;
    virtual bool listDomains(QList<DomainInfo> *domains, QString *error) = 0;
    virtual bool domainInfo(const QString &name, DomainInfo *info, QString *error) = 0;
    virtual bool control(const QString &name, DomainAction action, QString *error) = 0;
    // The persistent definition (what an import reads).
    virtual bool domainXml(const QString &name, QString *xml, QString *error) = 0;
    // The domain as it runs now: ports the host chose, for instance.
    virtual bool liveDomainXml(const QString &name, QString *xml, QString *error) = 0;
    // Defines (or redefines) a persistent domain; *name gets its name.
    virtual bool defineXml(const QString &xml, QString *name, QString *error) = 0;
    // Removes the domain's definition (with its managed save, snapshots'
    // metadata and firmware variables); with storage, also the volumes of
    // its disks that the host's pools hold. *removed lists the volumes gone.
    virtual bool undefine(const QString &name, bool withStorage, QStringList *removed,
                          QString *error) = 0;

    // Storage: pools by name, the default pool made as libvirt's tools make it
    // (a directory pool "default" on path, started and set to autostart).
    virtual bool poolNames(QStringList *names, QString *error) = 0;
    virtual bool createDirectoryPool(const QString &name, const QString &path, QString *error) = 0;
    // Copies a local file into a new volume of pool; progress gets bytes
    // done and total and returns false to cancel. *hostPath is the volume's
    // path on the host.
    virtual bool uploadVolume(const QString &pool, const QString &volumeName, const QString &format,
                              const QString &localFile,
                              const std::function<bool(qint64, qint64)> &progress,
                              QString *hostPath, QString *error) = 0;
    // Removes the volume at hostPath (a copy that is not wanted after all).
    virtual bool deleteVolume(const QString &hostPath, QString *error) = 0;
    // Copies the volume at hostPath into localFile (created, not replaced).
    virtual bool downloadVolume(const QString &hostPath, const QString &localFile,
                                const std::function<bool(qint64, qint64)> &progress,
                                QString *error) = 0;

    // Domain lifecycle events, delivered on the library's own event thread;
    // onClosed when the host drops the connection. Once per connection.
    virtual bool watch(const std::function<void(const DomainEvent &)> &onEvent,
                       const std::function<void(const QString &reason)> &onClosed,
                       QString *error) = 0;
    virtual bool isAlive() = 0;
    // The host's capabilities (libvirt's <capabilities> XML).
    virtual bool capabilities(QString *xml, QString *error) = 0;
};

class LibvirtBackend
{
public:
    virtual ~LibvirtBackend() = default;
    virtual int apiVersion() const = 0;
    // libvirt's own authentication (SSH keys, polkit, SASL agents); the
    // program never supplies a password.
    virtual LibvirtConnection *open(const QString &uri, QString *error) = 0;
    virtual QString libraryVersion() const = 0;
};

// The library's one entry point.
extern "C" {
using VantrelLibvirtEntry = LibvirtBackend *(*)();
}
#define VANTREL_LIBVIRT_ENTRY "vantrel_libvirt_backend"
