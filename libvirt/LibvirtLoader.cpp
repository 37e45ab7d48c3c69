/*
 * Finds the libvirt plugin beside the helper programs, loads it with dlopen when first asked,
 * checks its interface version and hands out one shared backend per path.
 */
#include "libvirt/LibvirtLoader.h"

#include "libvirt/LibvirtApi.h"
#include "platform/AppContext.h"

#include <QHash>
#include <QMutex>

#include <dlfcn.h>

QString LibvirtLibraryPath(const AppContext &ctx)
{
    return ctx.helperProgram(QStringLiteral("libvantrel_libvirt.so"));
}

LibvirtBackend *LoadLibvirtBackend(const QString &path, QString *error)
{
    static QMutex mutex;
    static QHash<QString, LibvirtBackend *> loaded;
    // Held through the load, so two threads asking at once get the same backend. Failures are not
    // stored, and a later call tries again.
    QMutexLocker lock(&mutex);
    if (LibvirtBackend *b = loaded.value(path))
        return b;
    // Never unloaded: libvirt keeps threads of its own.
    void *handle = ::dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = QStringLiteral("The libvirt support library could not be loaded: %1")
                     .arg(QString::fromLocal8Bit(::dlerror()));
        return nullptr;
    }
    // A missing entry symbol or a null backend is reported like a wrong version.
    auto entry = reinterpret_cast<VantrelLibvirtEntry>(::dlsym(handle, VANTREL_LIBVIRT_ENTRY));
    LibvirtBackend *backend = entry ? entry() : nullptr;
    if (!backend || backend->apiVersion() != kLibvirtApiVersion) {
        *error = QStringLiteral("%1 is not the libvirt support library of this version.").arg(path);
        ::dlclose(handle);
        return nullptr;
    }
    loaded.insert(path, backend);
    return backend;
}

LibvirtBackend *LoadLibvirtBackend(const AppContext &ctx, QString *error)
{
    return LoadLibvirtBackend(LibvirtLibraryPath(ctx), error);
}
