#include "vmdef/CatalogueModel.h"

#include <QStringBuilder>

#include <algorithm>

// Internal ids: 0 marks the root, 1 marks a VM node (its row is the row).
static constexpr quintptr kRootId = 0;
static constexpr quintptr kVmId = 1;

CatalogueModel::CatalogueModel(QObject *parent)
    : QAbstractItemModel(parent)
{}

void CatalogueModel::resetWithRoot()
{
    beginResetModel();
    m_vms.clear();
    m_unreadFrom = 0;
    m_root = Node{QStringLiteral("Virtual Machines"), QStringLiteral("TOP"), 0, 0};
    m_hasRoot = true;
    endResetModel();
}

int CatalogueModel::insertFirst(const Node &node)
{
    beginInsertRows(rootIndex(), 0, 0);
    m_vms.prepend(node);
    m_unreadFrom = 0;
    endInsertRows();
    return 0;
}

void CatalogueModel::insertEachFirst(QList<Node> nodes)
{
    if (nodes.isEmpty())
        return;
    beginInsertRows(rootIndex(), 0, int(nodes.size()) - 1);
    std::reverse(nodes.begin(), nodes.end());
    nodes.append(std::move(m_vms));
    m_vms = std::move(nodes);
    m_unreadFrom = 0;
    endInsertRows();
}

void CatalogueModel::setImage(int row, int image)
{
    if (row < 0 || row >= m_vms.size())
        return;
    m_vms[row].image = image;
    const QModelIndex i = vmIndex(row);
    emit dataChanged(i, i);
}

void CatalogueModel::setSelectedImage(int row, int image)
{
    if (row < 0 || row >= m_vms.size())
        return;
    m_vms[row].selectedImage = image;
    const QModelIndex i = vmIndex(row);
    emit dataChanged(i, i);
}

int CatalogueModel::findByText(const QString &text) const
{
    for (int i = 0; i < m_vms.size(); ++i)
        if (named(i).text == text)
            return i;
    return -1;
}

QModelIndex CatalogueModel::rootIndex() const
{
    return m_hasRoot ? createIndex(0, 0, kRootId) : QModelIndex();
}

QModelIndex CatalogueModel::vmIndex(int row) const
{
    if (row < 0 || row >= m_vms.size())
        return {};
    return createIndex(row, 0, kVmId);
}

void CatalogueModel::setDecorationProvider(std::function<QVariant(int)> provider)
{
    m_decoration = std::move(provider);
}

void CatalogueModel::setPictureSource(std::function<int(const QString &)> source)
{
    m_pictureSource = std::move(source);
}

const CatalogueModel::Node &CatalogueModel::named(int row) const
{
    Node &n = m_vms[row];
    if (!n.named) {
        // A file "NAME.vm2" of the folder in data.
        n.data = n.data % QLatin1Char('/') % n.text;
        n.text.chop(4);
        n.named = true;
    }
    return n;
}

const CatalogueModel::Node &CatalogueModel::vm(int row) const
{
    named(row);
    Node &n = m_vms[row];
    if (n.image == Unread || n.selectedImage == Unread) {
        const int picture = m_pictureSource ? m_pictureSource(n.data) : 0;
        if (n.image == Unread)
            n.image = picture;
        if (n.selectedImage == Unread)
            n.selectedImage = picture;
    }
    return n;
}

bool CatalogueModel::readSomePictures(int count)
{
    for (; m_unreadFrom < m_vms.size(); ++m_unreadFrom) {
        const Node &n = m_vms.at(m_unreadFrom);
        if (n.image != Unread && n.selectedImage != Unread)
            continue;
        if (count-- <= 0)
            return true;
        vm(m_unreadFrom);
    }
    return false;
}

QModelIndex CatalogueModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return (row == 0 && m_hasRoot) ? rootIndex() : QModelIndex();
    if (parent.internalId() == kRootId)
        return vmIndex(row);
    return {};
}

QModelIndex CatalogueModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kRootId)
        return {};
    return rootIndex();
}

int CatalogueModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_hasRoot ? 1 : 0;
    if (parent.column() == 0 && parent.internalId() == kRootId)
        return m_vms.size();
    return 0;
}

int CatalogueModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant CatalogueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const bool root = index.internalId() == kRootId;
    const Node &n = root ? m_root : named(index.row());
    // Only the pictures need their file read.
    const auto pictured = [&]() -> const Node & { return root ? m_root : vm(index.row()); };
    switch (role) {
    case Qt::DisplayRole:
        return n.text;
    case DataRole:
        return n.data;
    case ImageRole:
        return pictured().image;
    case SelectedImageRole:
        return pictured().selectedImage;
    case Qt::DecorationRole:
        return m_decoration ? m_decoration(pictured().image) : QVariant();
    default:
        return {};
    }
}
