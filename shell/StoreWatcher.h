#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

struct AppContext;

// Tells when a VM file appears in or vanishes from a store folder while the
// program runs (another program made or deleted a machine). Changes inside
// the files, and the temporary files of their writes, are not reported.
class StoreWatcher : public QObject
{
    Q_OBJECT
public:
    explicit StoreWatcher(QObject *parent = nullptr);

    // Watches the store folders of ctx's store lists, instead of any before.
    // A folder in listed starts from those names instead of a listing of its
    // own and is watched once the event loop is idle; what changed since it
    // was listed is reported after the settle interval.
    void watchStores(const AppContext &ctx, const QHash<QString, QStringList> &listed = {});
    // How long a burst of changes settles before it is looked at.
    void setSettleInterval(int ms) { m_settle.setInterval(ms); }

signals:
    void vmFilesChanged();

private:
    void lookAgain();

    QFileSystemWatcher m_watcher;
    QHash<QString, QStringList> m_names; // folder -> its *.vm2 names
    QTimer m_settle;
    QStringList m_watchLater;
    QTimer m_later;
};
