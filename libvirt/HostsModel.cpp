/*
 * Holds the hosts and their domains as a two-level tree for a view. setHosts lays down the host
 * rows, setDomains fills one of them from a full listing, and applyEvent then changes single
 * domains. Domains stay sorted by name without regard to case, and a hash from name to position
 * has to follow each insertion or removal. Row changes happen between the begin and end calls, so
 * views stay in step.
 */
#include "libvirt/HostsModel.h"

#include "libvirt/HostControl.h"

HostsModel::HostsModel(QObject *parent)
    : TwoLevelModel(parent)
{}

void HostsModel::setHosts(const QList<LibvirtHost> &hosts)
{
    beginResetModel();
    m_hosts.clear();
    for (const LibvirtHost &h : hosts)
        m_hosts.append(Host{h, QStringLiteral("connecting…"), {}, {}});
    endResetModel();
}

// Rebuilt whole because one change shifts the positions after it: with a, b and c, removing a
// moves b from 1 to 0.
void HostsModel::reindex(Host &h)
{
    h.byName.clear();
    for (int i = 0; i < h.domains.size(); ++i)
        h.byName.insert(h.domains.at(i).name, i);
}

void HostsModel::setHostMessage(int row, const QString &message)
{
    if (row < 0 || row >= m_hosts.size())
        return;
    m_hosts[row].message = message;
    const QModelIndex i = hostIndex(row);
    emit dataChanged(i, i);
}

void HostsModel::setDomains(int row, const QList<DomainInfo> &domains)
{
    if (row < 0 || row >= m_hosts.size())
        return;
    Host &h = m_hosts[row];
    const QModelIndex parent = hostIndex(row);
    // An empty list has no rows to announce: the range would run from 0 to -1.
    if (!h.domains.isEmpty()) {
        beginRemoveRows(parent, 0, h.domains.size() - 1);
        h.domains.clear();
        h.byName.clear();
        endRemoveRows();
    }
    QList<DomainInfo> sorted = domains;
    // The same comparison as in applyEvent, whose search for a place relies on this order.
    std::sort(sorted.begin(), sorted.end(), [](const DomainInfo &a, const DomainInfo &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    if (!sorted.isEmpty()) {
        beginInsertRows(parent, 0, sorted.size() - 1);
        h.domains = sorted;
        reindex(h);
        endInsertRows();
    }
    setHostMessage(row, QString());
}

void HostsModel::applyEvent(int row, const DomainEvent &e)
{
    if (row < 0 || row >= m_hosts.size())
        return;
    Host &h = m_hosts[row];
    const int at = h.byName.value(e.name, -1);
    const QModelIndex parent = hostIndex(row);
    if (!e.defined) {
        // A domain that is not listed, or already removed, needs no change.
        if (at < 0)
            return;
        beginRemoveRows(parent, at, at);
        h.domains.removeAt(at);
        reindex(h);
        endRemoveRows();
        return;
    }
    if (at >= 0) {
        DomainInfo &d = h.domains[at];
        d.state = e.state;
        // Only a running or paused domain has an id.
        if (e.state != DomainState::Running && e.state != DomainState::Paused)
            d.id = -1;
        const QModelIndex i = domainIndex(row, at);
        emit dataChanged(i, i);
        return;
    }
    DomainInfo d;
    d.name = e.name;
    d.uuid = e.uuid;
    d.state = e.state;
    // Finds the first name that does not sort before the new one: Beta goes between alpha and
    // gamma, at 1, and into an empty list at 0.
    int pos = 0;
    while (pos < h.domains.size() &&
           h.domains.at(pos).name.compare(e.name, Qt::CaseInsensitive) < 0)
        ++pos;
    beginInsertRows(parent, pos, pos);
    h.domains.insert(pos, d);
    reindex(h);
    endInsertRows();
}

int HostsModel::domainCount(int row) const
{
    return row >= 0 && row < m_hosts.size() ? m_hosts.at(row).domains.size() : 0;
}

DomainInfo HostsModel::domain(int row, int index) const
{
    // An index outside the list also gives a default DomainInfo, with an empty name and id -1.
    return row >= 0 && row < m_hosts.size() ? m_hosts.at(row).domains.value(index) : DomainInfo();
}

int HostsModel::findDomain(int row, const QString &name) const
{
    return row >= 0 && row < m_hosts.size() ? m_hosts.at(row).byName.value(name, -1) : -1;
}

QModelIndex HostsModel::hostIndex(int row) const
{
    return topIndex(row);
}

QModelIndex HostsModel::domainIndex(int row, int index) const
{
    return childIndex(row, index);
}

QVariant HostsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const bool isHost = isTop(index);
    const int hostRow = topOf(index);
    if (hostRow >= m_hosts.size())
        return {};
    const Host &h = m_hosts.at(hostRow);
    // Answered for both levels, so a domain's index also tells which host it belongs to.
    if (role == HostRole)
        return hostRow;
    if (isHost) {
        if (role == Qt::DisplayRole) {
            // A host without a name is shown by its URI.
            const QString name = h.host.name.isEmpty() ? h.host.uri : h.host.name;
            return h.message.isEmpty() ? name : name + QStringLiteral(" — ") + h.message;
        }
        if (role == Qt::ToolTipRole)
            return h.host.uri;
        return {};
    }
    if (index.row() >= h.domains.size())
        return {};
    const DomainInfo &d = h.domains.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // For instance "web (running)"; DomainRole below gives the bare name, the one findDomain
        // looks up.
        return QStringLiteral("%1 (%2)").arg(d.name, DomainStateText(d.state));
    case DomainRole:
        return d.name;
    case StateRole:
        return int(d.state);
    default:
        return {};
    }
}
