#include "shell/StoreWatcher.h"

#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "vmdef/Stores.h"

#include <QDir>

StoreWatcher::StoreWatcher(QObject *parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(200);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
    connect(&m_settle, &QTimer::timeout, this, &StoreWatcher::lookAgain);
    m_later.setSingleShot(true);
    m_later.setInterval(0);
    connect(&m_later, &QTimer::timeout, this, [this] {
        m_watcher.addPaths(m_watchLater);
        m_watchLater.clear();
        // What changed since the folders were listed.
        m_settle.start();
    });
}

void StoreWatcher::watchStores(const AppContext &ctx, const QHash<QString, QStringList> &listed)
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_names.clear();
    m_watchLater.clear();
    for (const QString &stored : ctx.storePaths) {
        const QString folder = StoredPathToNative(ctx.programFolder, stored);
        if (m_names.contains(folder) || !QDir(folder).exists())
            continue;
        const auto known = listed.constFind(folder);
        if (known != listed.constEnd()) {
            // Listed already: watched once the program is idle, as a watch
            // costs the system a pass over the folder's entries (0.3 ms for
            // a thousand machines at every start).
            m_names.insert(folder, *known);
            m_watchLater << folder;
        } else {
            // Watched before it is listed, so no change falls between the two.
            m_watcher.addPath(folder);
            m_names.insert(folder, VmFileNames(folder));
        }
    }
    if (!m_watchLater.isEmpty())
        m_later.start();
    else
        m_later.stop();
}

void StoreWatcher::lookAgain()
{
    bool changed = false;
    for (auto it = m_names.begin(); it != m_names.end(); ++it) {
        const QStringList now = VmFileNames(it.key());
        if (now != it.value()) {
            it.value() = now;
            changed = true;
        }
    }
    if (changed)
        emit vmFilesChanged();
}
