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

void StoreWatcher::watchStores(const AppContext &ctx, const QHash<QString, QStringList> &listed)
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_names.clear();
    bool listedBefore = false;
    for (const QString &stored : ctx.storePaths) {
        const QString folder = StoredPathToNative(ctx.programFolder, stored);
        if (m_names.contains(folder) || !QDir(folder).exists())
            continue;
        // Watched before it is listed, so no change falls between the two.
        m_watcher.addPath(folder);
        const auto known = listed.constFind(folder);
        listedBefore = listedBefore || known != listed.constEnd();
        m_names.insert(folder, known != listed.constEnd() ? *known : VmFileNames(folder));
    }
    if (listedBefore)
        m_settle.start();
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
