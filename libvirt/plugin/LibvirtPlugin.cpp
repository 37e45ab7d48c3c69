// The only code that links libvirt: a thin layer from LibvirtApi.h onto
// libvirt's C API, loaded by the program when a host is used.

#include "libvirt/LibvirtApi.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QString LastError(const QString &fallback)
{
    // libvirt keeps the last error per thread, so this must run on the thread of the failed call
    // and before another libvirt call replaces it.
    const virErrorPtr e = virGetLastError();
    if (e && e->message)
        return QString::fromUtf8(e->message);
    return fallback;
}

// Callers use constData() of the returned temporary, which lives to the end of the full expression
// and so through the libvirt call.
QByteArray Utf8(const QString &s)
{
    return s.toUtf8();
}

// Folds libvirt's states into the program's fewer ones: blocked counts as running, and suspended
// by power management as paused. States without a case here, or added by libvirt later, become
// Other.
DomainState StateOf(int state)
{
    switch (state) {
    case VIR_DOMAIN_RUNNING:
    case VIR_DOMAIN_BLOCKED:
        return DomainState::Running;
    case VIR_DOMAIN_PAUSED:
    case VIR_DOMAIN_PMSUSPENDED:
        return DomainState::Paused;
    case VIR_DOMAIN_SHUTOFF:
        return DomainState::ShutOff;
    case VIR_DOMAIN_CRASHED:
        return DomainState::Crashed;
    case VIR_DOMAIN_SHUTDOWN:
        return DomainState::Running; // going down, still running
    default:
        return DomainState::Other;
    }
}

// Frees the domain handle on every way out of a method, early returns included. It must not be
// copied, as two copies would free the same handle twice; lookup takes it by pointer.
struct DomainRef
{
    virDomainPtr d = nullptr;
    ~DomainRef()
    {
        if (d)
            virDomainFree(d);
    }
};

void FillInfo(virDomainPtr d, DomainInfo *info)
{
    info->name = QString::fromUtf8(virDomainGetName(d));
    char uuid[VIR_UUID_STRING_BUFLEN] = {};
    if (virDomainGetUUIDString(d, uuid) == 0)
        info->uuid = QString::fromLatin1(uuid);
    // A failed state query gives Unknown and not an error, so one odd domain does not spoil a
    // whole listing.
    int state = 0, reason = 0;
    info->state =
        virDomainGetState(d, &state, &reason, 0) == 0 ? StateOf(state) : DomainState::Unknown;
    // An inactive domain has no id and libvirt returns -1 as unsigned, 4294967295 for 32 bits;
    // that becomes a plain -1 here.
    const unsigned id = virDomainGetID(d);
    info->id = id == static_cast<unsigned>(-1) ? -1 : static_cast<int>(id);
}

// What the event thread needs; freed by libvirt when the callback goes.
struct Watch
{
    // Guards active and is held while a handler runs, so the destructor of Connection waits for a
    // running handler. A handler must therefore not delete its own connection.
    std::mutex mutex;
    bool active = true;
    std::function<void(const DomainEvent &)> onEvent;
    std::function<void(const QString &)> onClosed;
};

// Runs on the event thread. The name, uuid and state are gathered before the lock is taken, so the
// lock covers only the handler call. The state is asked from the host at this moment and not
// derived from the event, so it may already be newer than the event.
int LifecycleEvent(virConnectPtr, virDomainPtr dom, int event, int, void *opaque)
{
    auto *w = static_cast<std::shared_ptr<Watch> *>(opaque);
    DomainEvent e;
    e.name = QString::fromUtf8(virDomainGetName(dom));
    char uuid[VIR_UUID_STRING_BUFLEN] = {};
    if (virDomainGetUUIDString(dom, uuid) == 0)
        e.uuid = QString::fromLatin1(uuid);
    if (event == VIR_DOMAIN_EVENT_UNDEFINED) {
        e.defined = false;
    } else {
        int state = 0, reason = 0;
        // A transient domain is gone once it stops, so the query can fail; the stopped event
        // itself then tells that it is off. Other failures leave e.state at its default.
        if (virDomainGetState(dom, &state, &reason, 0) == 0)
            e.state = StateOf(state);
        else if (event == VIR_DOMAIN_EVENT_STOPPED)
            e.state = DomainState::ShutOff;
    }
    std::lock_guard<std::mutex> lock((*w)->mutex);
    if ((*w)->active && (*w)->onEvent)
        (*w)->onEvent(e);
    return 0;
}

// libvirt calls this once for each registration, which has a shared_ptr of its own; the Watch goes
// with the last one, m_watch included.
void FreeWatch(void *opaque)
{
    delete static_cast<std::shared_ptr<Watch> *>(opaque);
}

void ConnectionClosed(virConnectPtr, int reason, void *opaque)
{
    auto *w = static_cast<std::shared_ptr<Watch> *>(opaque);
    // Ordered by libvirt's close reasons, from 0 for an error to 3 for the client, as reason is
    // the index. The bounds check below keeps other values from reading past the end.
    static const char *const reasons[] = {"an error", "the end of the connection",
                                          "no answer to keep-alive", "the client"};
    const QString text =
        QStringLiteral("The connection to the host was closed (%1).")
            .arg(QLatin1String(reason >= 0 && reason < 4 ? reasons[reason] : "unknown reason"));
    std::lock_guard<std::mutex> lock((*w)->mutex);
    if ((*w)->active && (*w)->onClosed)
        (*w)->onClosed(text);
}

// Owns one virConnectPtr and closes it at the end. The methods with an error parameter return
// false on failure. What libvirt hands out is released here: handles with their own free function,
// strings and arrays with free().
class Connection : public LibvirtConnection
{
public:
    Connection(virConnectPtr c, const QString &uri)
        : m_conn(c)
        , m_uri(uri)
    {}
    ~Connection() override
    {
        // The order matters: handlers are silenced first, then the callbacks are taken back, then
        // the connection is closed. The inner block releases the mutex before libvirt is called,
        // since a callback waiting for that mutex on the event thread could otherwise hold up the
        // shutdown.
        if (m_watch) {
            {
                std::lock_guard<std::mutex> lock(m_watch->mutex);
                m_watch->active = false;
            }
            if (m_callback >= 0)
                virConnectDomainEventDeregisterAny(m_conn, m_callback);
            virConnectUnregisterCloseCallback(m_conn, ConnectionClosed);
        }
        virConnectClose(m_conn);
    }

    QString uri() const override { return m_uri; }

    bool listDomains(QList<DomainInfo> *domains, QString *error) override
    {
        virDomainPtr *list = nullptr;
        // Flags of 0 list active and inactive domains alike. *domains is cleared only after the
        // call succeeds, so a failure leaves the caller's list as it was.
        const int n = virConnectListAllDomains(m_conn, &list, 0);
        if (n < 0) {
            *error = LastError(QStringLiteral("The host's domains could not be listed."));
            return false;
        }
        domains->clear();
        domains->reserve(n);
        for (int i = 0; i < n; ++i) {
            DomainInfo info;
            FillInfo(list[i], &info);
            domains->append(info);
            virDomainFree(list[i]);
        }
        free(list);
        return true;
    }

    bool lookup(const QString &name, DomainRef *ref, QString *error)
    {
        ref->d = virDomainLookupByName(m_conn, Utf8(name).constData());
        if (!ref->d)
            *error = LastError(QStringLiteral("No domain named %1").arg(name));
        return ref->d != nullptr;
    }

    bool domainInfo(const QString &name, DomainInfo *info, QString *error) override
    {
        DomainRef d;
        if (!lookup(name, &d, error))
            return false;
        FillInfo(d.d, info);
        return true;
    }

    bool control(const QString &name, DomainAction action, QString *error) override
    {
        DomainRef d;
        if (!lookup(name, &d, error))
            return false;
        int rc = -1;
        switch (action) {
        case DomainAction::Start:
            rc = virDomainCreate(d.d);
            break;
        case DomainAction::Shutdown:
            rc = virDomainShutdown(d.d);
            break;
        // Forces the domain off at once; its definition stays, and only undefine removes that.
        case DomainAction::Destroy:
            rc = virDomainDestroy(d.d);
            break;
        case DomainAction::Suspend:
            rc = virDomainSuspend(d.d);
            break;
        case DomainAction::Resume:
            rc = virDomainResume(d.d);
            break;
        case DomainAction::Reset:
            rc = virDomainReset(d.d, 0);
            break;
        }
        if (rc < 0)
            *error = LastError(QStringLiteral("The host refused the command."));
        return rc == 0;
    }

    bool domainXml(const QString &name, QString *xml, QString *error) override
    {
        // VIR_DOMAIN_XML_INACTIVE gives the definition used at the next start, without the values
        // of the running instance; liveDomainXml passes 0 and gets the current state.
        return describe(name, VIR_DOMAIN_XML_INACTIVE, xml, error);
    }

    bool liveDomainXml(const QString &name, QString *xml, QString *error) override
    {
        return describe(name, 0, xml, error);
    }

    bool describe(const QString &name, unsigned flags, QString *xml, QString *error)
    {
        DomainRef d;
        if (!lookup(name, &d, error))
            return false;
        // Neither caller passes VIR_DOMAIN_XML_SECURE, so libvirt leaves passwords out of the
        // text.
        char *text = virDomainGetXMLDesc(d.d, flags);
        if (!text) {
            *error = LastError(QStringLiteral("The domain's description could not be read."));
            return false;
        }
        *xml = QString::fromUtf8(text);
        free(text);
        return true;
    }

    bool defineXml(const QString &xml, QString *name, QString *error) override
    {
        virDomainPtr d = virDomainDefineXML(m_conn, Utf8(xml).constData());
        if (!d) {
            *error = LastError(QStringLiteral("The host refused the domain."));
            return false;
        }
        *name = QString::fromUtf8(virDomainGetName(d));
        virDomainFree(d);
        return true;
    }

    bool undefine(const QString &name, bool withStorage, QStringList *removed,
                  QString *error) override
    {
        DomainRef d;
        if (!lookup(name, &d, error))
            return false;
        QStringList disks;
        // The disk paths must be read before the domain is undefined, as its XML is gone
        // afterwards.
        if (withStorage) {
            QString xml;
            if (!domainXml(name, &xml, error))
                return false;
            disks = DiskSources(xml);
        }
        // Without these flags libvirt can refuse to undefine a domain that has a saved state,
        // snapshots, checkpoints or an NVRAM file. The plain call below is the fallback for
        // drivers that do not take the flags.
        unsigned flags = VIR_DOMAIN_UNDEFINE_MANAGED_SAVE | VIR_DOMAIN_UNDEFINE_SNAPSHOTS_METADATA |
                         VIR_DOMAIN_UNDEFINE_NVRAM | VIR_DOMAIN_UNDEFINE_CHECKPOINTS_METADATA;
        if (virDomainUndefineFlags(d.d, flags) < 0 && virDomainUndefine(d.d) < 0) {
            *error = LastError(QStringLiteral("The host did not remove the domain."));
            return false;
        }
        // Only volumes that a pool of the host holds are removed; other files
        // are not the host's to delete.
        QStringList failed;
        for (const QString &path : disks) {
            virStorageVolPtr v = virStorageVolLookupByPath(m_conn, Utf8(path).constData());
            if (!v)
                continue;
            // One volume that cannot be deleted does not stop the others; false then means that
            // the domain is gone but the paths in *error remain.
            if (virStorageVolDelete(v, 0) == 0)
                removed->append(path);
            else
                failed << path;
            virStorageVolFree(v);
        }
        if (!failed.isEmpty()) {
            *error = QStringLiteral("The domain was removed, but not its storage: %1")
                         .arg(failed.join(QStringLiteral(", ")));
            return false;
        }
        return true;
    }

    // Files of the domain's hard disks (not CD-ROMs or floppies: shared media).
    static QStringList DiskSources(const QString &xml)
    {
        QStringList out;
        QXmlStreamReader r(xml);
        bool inDisk = false;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("disk"))
                inDisk = r.attributes().value(QLatin1String("device")) == QLatin1String("disk");
            else if (r.isEndElement() && r.name() == QLatin1String("disk"))
                inDisk = false;
            else if (inDisk && r.isStartElement() && r.name() == QLatin1String("source")) {
                // Block devices and network disks have no file attribute and give an empty string
                // here, so they are not listed for deletion.
                const QString f = r.attributes().value(QLatin1String("file")).toString();
                if (!f.isEmpty())
                    out << f;
            }
        }
        return out;
    }

    bool poolNames(QStringList *names, QString *error) override
    {
        virStoragePoolPtr *pools = nullptr;
        const int n = virConnectListAllStoragePools(m_conn, &pools, 0);
        if (n < 0) {
            *error = LastError(QStringLiteral("The host's storage pools could not be listed."));
            return false;
        }
        names->clear();
        for (int i = 0; i < n; ++i) {
            names->append(QString::fromUtf8(virStoragePoolGetName(pools[i])));
            virStoragePoolFree(pools[i]);
        }
        free(pools);
        return true;
    }

    bool createDirectoryPool(const QString &name, const QString &path, QString *error) override
    {
        QString xml;
        // The writer escapes characters such as & and < in name and path, which joining strings by
        // hand would let break the XML.
        QXmlStreamWriter w(&xml);
        w.writeStartElement(QStringLiteral("pool"));
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("dir"));
        w.writeTextElement(QStringLiteral("name"), name);
        w.writeStartElement(QStringLiteral("target"));
        w.writeTextElement(QStringLiteral("path"), path);
        w.writeEndElement();
        w.writeEndElement();
        virStoragePoolPtr p = virStoragePoolDefineXML(m_conn, Utf8(xml).constData(), 0);
        if (!p) {
            *error = LastError(QStringLiteral("The storage pool could not be defined."));
            return false;
        }
        // The steps depend on each other: build makes the directory, create starts the pool in it,
        // autostart brings it back with the host. && stops at the first failure, so LastError
        // speaks of that step.
        const bool ok = virStoragePoolBuild(p, 0) == 0 && virStoragePoolCreate(p, 0) == 0 &&
                        virStoragePoolSetAutostart(p, 1) == 0;
        if (!ok)
            *error = LastError(QStringLiteral("The storage pool could not be started."));
        virStoragePoolFree(p);
        return ok;
    }

    bool uploadVolume(const QString &pool, const QString &volumeName, const QString &format,
                      const QString &localFile, const std::function<bool(qint64, qint64)> &progress,
                      QString *hostPath, QString *error) override
    {
        QFile f(localFile);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(localFile, f.errorString());
            return false;
        }
        const qint64 size = f.size();
        virStoragePoolPtr p = virStoragePoolLookupByName(m_conn, Utf8(pool).constData());
        if (!p) {
            *error = LastError(QStringLiteral("No storage pool named %1").arg(pool));
            return false;
        }
        QString xml;
        QXmlStreamWriter w(&xml);
        w.writeStartElement(QStringLiteral("volume"));
        w.writeTextElement(QStringLiteral("name"), volumeName);
        w.writeStartElement(QStringLiteral("capacity"));
        w.writeAttribute(QStringLiteral("unit"), QStringLiteral("bytes"));
        // The capacity is the file's size but at least 512: a file of 300 bytes gets 512, one of
        // 1048576 keeps its size.
        w.writeCharacters(QString::number(qMax<qint64>(size, 512)));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("target"));
        w.writeEmptyElement(QStringLiteral("format"));
        // The bytes are copied as they are; the pool reads their format again.
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("raw"));
        w.writeEndElement();
        w.writeEndElement();
        virStorageVolPtr v = virStorageVolCreateXML(p, Utf8(xml).constData(), 0);
        if (!v) {
            *error = LastError(QStringLiteral("The volume %1 could not be made.").arg(volumeName));
            virStoragePoolFree(p);
            return false;
        }
        bool ok = false;
        virStreamPtr st = virStreamNew(m_conn, 0);
        if (st && virStorageVolUpload(v, st, 0, size, 0) == 0) {
            ok = true;
            qint64 done = 0;
            QByteArray buf(1 << 20, Qt::Uninitialized);
            while (done < size) {
                const qint64 n = f.read(buf.data(), buf.size());
                // A read of 0 bytes before size is reached means the file became shorter, and is a
                // failure too, since the volume would be incomplete.
                if (n <= 0) {
                    *error = QStringLiteral("%1: %2").arg(localFile, f.errorString());
                    ok = false;
                    break;
                }
                qint64 sent = 0;
                // virStreamSend may take less than offered: if it accepts 262144 of 1048576 bytes,
                // the next call starts at that offset with the remaining 786432.
                while (sent < n) {
                    const int s = virStreamSend(st, buf.constData() + sent, size_t(n - sent));
                    if (s < 0) {
                        ok = false;
                        break;
                    }
                    sent += s;
                }
                if (!ok)
                    break;
                done += n;
                if (progress && !progress(done, size)) {
                    *error = QStringLiteral("The copy was cancelled.");
                    ok = false;
                    break;
                }
            }
            // Errors on the far side can surface only when the stream is finished, so success is
            // not known before this returns 0.
            if (ok && virStreamFinish(st) < 0)
                ok = false;
            if (!ok) {
                if (error->isEmpty())
                    *error = LastError(QStringLiteral("The copy to the host failed."));
                virStreamAbort(st);
            }
        } else {
            *error = LastError(QStringLiteral("The copy to the host could not start."));
        }
        if (st)
            virStreamFree(st);
        if (ok) {
            char *path = virStorageVolGetPath(v);
            *hostPath = QString::fromUtf8(path);
            free(path);
            // Needed after the copy: until the refresh the pool still describes the volume as it
            // was created.
            virStoragePoolRefresh(p, 0);
            Q_UNUSED(format);
        } else {
            // The partial volume is removed here, so the caller only has to undo uploads that
            // returned true.
            virStorageVolDelete(v, 0);
        }
        virStorageVolFree(v);
        virStoragePoolFree(p);
        return ok;
    }

    bool deleteVolume(const QString &hostPath, QString *error) override
    {
        virStorageVolPtr v = virStorageVolLookupByPath(m_conn, Utf8(hostPath).constData());
        const bool ok = v && virStorageVolDelete(v, 0) == 0;
        if (!ok)
            *error = LastError(QStringLiteral("%1 could not be removed.").arg(hostPath));
        if (v)
            virStorageVolFree(v);
        return ok;
    }

    bool downloadVolume(const QString &hostPath, const QString &localFile,
                        const std::function<bool(qint64, qint64)> &progress,
                        QString *error) override
    {
        virStorageVolPtr v = virStorageVolLookupByPath(m_conn, Utf8(hostPath).constData());
        if (!v) {
            *error =
                LastError(QStringLiteral("%1 is not in a storage pool of the host.").arg(hostPath));
            return false;
        }
        virStorageVolInfo info{};
        // With this flag info.allocation is the size of the file on the host, which progress is
        // given as its total.
        virStorageVolGetInfoFlags(v, &info, VIR_STORAGE_VOL_GET_PHYSICAL);
        QFile f(localFile);
        // NewOnly fails when the file exists, so nothing is overwritten, and the f.remove() below
        // can only hit a file made here.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            *error = QStringLiteral("%1: %2").arg(localFile, f.errorString());
            virStorageVolFree(v);
            return false;
        }
        bool ok = false;
        virStreamPtr st = virStreamNew(m_conn, 0);
        if (st && virStorageVolDownload(v, st, 0, 0, 0) == 0) {
            ok = true;
            qint64 done = 0;
            QByteArray buf(1 << 20, Qt::Uninitialized);
            for (;;) {
                const int n = virStreamRecv(st, buf.data(), size_t(buf.size()));
                // 0 is the end of the stream; a short write, as on a full disk, fails like a
                // receive error.
                if (n == 0)
                    break;
                if (n < 0 || f.write(buf.constData(), n) != n) {
                    ok = false;
                    break;
                }
                done += n;
                if (progress && !progress(done, qint64(info.allocation))) {
                    ok = false;
                    break;
                }
            }
            if (ok && virStreamFinish(st) < 0)
                ok = false;
            if (!ok)
                virStreamAbort(st);
        }
        if (!ok) {
            *error = LastError(QStringLiteral("The copy from the host failed."));
            f.remove();
        }
        if (st)
            virStreamFree(st);
        virStorageVolFree(v);
        return ok;
    }

    bool watch(const std::function<void(const DomainEvent &)> &onEvent,
               const std::function<void(const QString &)> &onClosed, QString *error) override
    {
        if (m_watch) {
            *error = QStringLiteral("Already watched.");
            return false;
        }
        m_watch = std::make_shared<Watch>();
        // The handlers are set before registering, as the event thread may call them at once.
        m_watch->onEvent = onEvent;
        m_watch->onClosed = onClosed;
        m_callback =
            virConnectDomainEventRegisterAny(m_conn, nullptr, VIR_DOMAIN_EVENT_ID_LIFECYCLE,
                                             VIR_DOMAIN_EVENT_CALLBACK(LifecycleEvent),
                                             new std::shared_ptr<Watch>(m_watch), FreeWatch);
        if (m_callback < 0) {
            *error = LastError(QStringLiteral("The host's events could not be followed."));
            return false;
        }
        virConnectRegisterCloseCallback(m_conn, ConnectionClosed,
                                        new std::shared_ptr<Watch>(m_watch), FreeWatch);
        return true;
    }

    bool isAlive() override { return virConnectIsAlive(m_conn) == 1; }

    bool capabilities(QString *xml, QString *error) override
    {
        char *text = virConnectGetCapabilities(m_conn);
        if (!text) {
            *error = LastError(QStringLiteral("The host's capabilities could not be read."));
            return false;
        }
        *xml = QString::fromUtf8(text);
        free(text);
        return true;
    }

private:
    virConnectPtr m_conn;
    QString m_uri;
    std::shared_ptr<Watch> m_watch;
    int m_callback = -1;
};

void IgnoreErrors(void *, virErrorPtr) {}

class Backend : public LibvirtBackend
{
public:
    Backend()
    {
        // libvirt prints every error on stderr unless told otherwise; the
        // caller shows them itself.
        virSetErrorFunc(nullptr, IgnoreErrors);
        virInitialize();
        // One event loop for the whole run: events and keep-alives.
        if (virEventRegisterDefaultImpl() == 0) {
            // Detached and endless: this thread runs the callbacks of all connections, so a
            // handler that blocks also holds up their events and keep-alives. The loop is
            // registered before open can be called, since libvirt wants it in place before a
            // connection is made.
            std::thread([] {
                for (;;)
                    virEventRunDefaultImpl();
            }).detach();
        }
    }
    int apiVersion() const override { return kLibvirtApiVersion; }

    LibvirtConnection *open(const QString &uri, QString *error) override
    {
        // virConnectAuthPtrDefault lets libvirt ask for missing credentials on the terminal.
        virConnectPtr c = virConnectOpenAuth(Utf8(uri).constData(), virConnectAuthPtrDefault, 0);
        if (!c) {
            *error = QStringLiteral("Cannot connect to %1: %2")
                         .arg(uri, LastError(QStringLiteral("no answer")));
            return nullptr;
        }
        // A host that stops answering is noticed within about 15 s.
        virConnectSetKeepAlive(c, 5, 3);
        // Ownership of c passes to the Connection, and that of the Connection to the caller.
        return new Connection(c, uri);
    }

    QString libraryVersion() const override
    {
        unsigned long v = 0;
        virGetVersion(&v, nullptr, nullptr);
        // libvirt packs the version in one number: 1002003 gives 1, 2 and 3, so 1.2.3.
        return QStringLiteral("%1.%2.%3").arg(v / 1000000).arg(v / 1000 % 1000).arg(v % 1000);
    }
};

} // namespace

// The loader finds its entry by name through dlsym: extern C keeps the name unmangled, and default
// visibility exports it.
extern "C" __attribute__((visibility("default"))) LibvirtBackend *vantrel_libvirt_backend()
{
    // Made at the first call and kept for the run, so callers must not delete it.
    static Backend backend;
    return &backend;
}
