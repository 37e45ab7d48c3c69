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
}

void StoreWatcher::watchStores(const AppContext &ctx)
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_names.clear();
    for (const QString &stored : ctx.storePaths) {
        const QString folder = StoredPathToNative(ctx.programFolder, stored);
        if (m_names.contains(folder) || !QDir(folder).exists())
            continue;
        m_names.insert(folder, VmFileNames(folder));
        m_watcher.addPath(folder);
    }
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
