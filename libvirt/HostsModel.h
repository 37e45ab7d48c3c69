#pragma once

#include "libvirt/HostList.h"
#include "libvirt/LibvirtApi.h"

#include "platform/TwoLevelModel.h"

#include <QHash>

// The libvirt hosts of the tree: one node per host, its domains below it
// with their state. Filled from a HostSession's signals; never asks a host
// anything itself.
class HostsModel : public TwoLevelModel
{
    Q_OBJECT
public:
    enum Roles { HostRole = Qt::UserRole + 1, DomainRole, StateRole };

    explicit HostsModel(QObject *parent = nullptr);

    void setHosts(const QList<LibvirtHost> &hosts);
    int hostCount() const { return m_hosts.size(); }
    LibvirtHost host(int row) const { return m_hosts.value(row).host; }

    // A short line after the host's name: "connecting…", the reason it
    // cannot be reached; empty once its domains are listed.
    void setHostMessage(int row, const QString &message);
    void setDomains(int row, const QList<DomainInfo> &domains);
    // A libvirt event: the domain's new state, a new domain, or one gone.
    void applyEvent(int row, const DomainEvent &event);

    int domainCount(int row) const;
    DomainInfo domain(int row, int index) const;
    QModelIndex hostIndex(int row) const;
    QModelIndex domainIndex(int row, int index) const;
    // Position of the named domain below host row, or -1.
    int findDomain(int row, const QString &name) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    int topCount() const override { return int(m_hosts.size()); }
    int childCount(int top) const override { return domainCount(top); }
    struct Host
    {
        LibvirtHost host;
        QString message;
        QList<DomainInfo> domains;
        QHash<QString, int> byName;
    };
    void reindex(Host &h);
    QList<Host> m_hosts;
};
