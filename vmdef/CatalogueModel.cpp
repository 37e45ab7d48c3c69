/*
 * Keeps the rows of a two-level tree, one root above a list of machine nodes, and completes a
 * node's text, path and pictures only when they are asked for. Inserting rows drops the text
 * lookup, winds back the picture scan and updates the set of files shown running. setRunning finds
 * its rows by text, then confirms each by its file. resetWithRoot has to run before rows are
 * inserted, as they hang under the root index.
 */
#include "vmdef/CatalogueModel.h"

#include "vmdef/VMFile.h"

#include <QFileInfo>

#include <QStringBuilder>

#include <algorithm>

CatalogueModel::CatalogueModel(QObject *parent)
    : TwoLevelModel(parent)
{}

void CatalogueModel::resetWithRoot()
{
    beginResetModel();
    m_vms.clear();
    m_rowsByText.clear();
    forgetRowsByText();
    m_shownRunning.clear();
    m_unreadFrom = 0;
    m_root = Node{QStringLiteral("Virtual Machines"), QStringLiteral("TOP"), 0, 0};
    m_hasRoot = true;
    endResetModel();
}

int CatalogueModel::insertFirst(const Node &node)
{
    beginInsertRows(rootIndex(), 0, 0);
    m_vms.prepend(node);
    forgetRowsByText();
    pictureChanged(node);
    // The new top row may be unread, so the scan in readSomePictures starts over.
    m_unreadFrom = 0;
    endInsertRows();
    return 0;
}

void CatalogueModel::insertEachFirst(QList<Node> nodes)
{
    if (nodes.isEmpty())
        return;
    beginInsertRows(rootIndex(), 0, int(nodes.size()) - 1);
    // Nodes A, B, C end up as C, B, A above the old rows, the order three calls of insertFirst
    // would give.
    std::reverse(nodes.begin(), nodes.end());
    for (const Node &n : nodes)
        pictureChanged(n);
    forgetRowsByText();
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
    pictureChanged(m_vms.at(row));
    const QModelIndex i = vmIndex(row);
    emit dataChanged(i, i);
}

void CatalogueModel::setSelectedImage(int row, int image)
{
    if (row < 0 || row >= m_vms.size())
        return;
    m_vms[row].selectedImage = image;
    pictureChanged(m_vms.at(row));
    const QModelIndex i = vmIndex(row);
    emit dataChanged(i, i);
}

void CatalogueModel::setPaused(int row, bool paused)
{
    if (row < 0 || row >= m_vms.size() || m_vms[row].paused == paused)
        return;
    m_vms[row].paused = paused;
    const QModelIndex i = vmIndex(row);
    // Only the drawn picture depends on the pause; image stays 8 and shownRunning keeps the file.
    emit dataChanged(i, i, {Qt::DecorationRole});
}

int CatalogueModel::findByText(const QString &text) const
{
    return rowsWithText(text).value(0, -1);
}

void CatalogueModel::forgetRowsByText()
{
    // Row numbers in the hash are stale once rows move. With both flags down, the next lookup
    // scans and the one after it builds the index.
    m_rowsByTextMade = false;
    m_lookedWithoutIndex = false;
}

QList<int> CatalogueModel::rowsWithText(const QString &text) const
{
    if (!m_rowsByTextMade && !m_lookedWithoutIndex) {
        // The first look after a change (the machine selected at start) scans
        // the rows: making the index costs more than one scan of them.
        m_lookedWithoutIndex = true;
        QList<int> rows;
        for (int i = 0; i < int(m_vms.size()); ++i) {
            if (textOf(m_vms.at(i)) == text)
                rows << i;
        }
        return rows;
    }
    if (!m_rowsByTextMade) {
        m_rowsByText.clear();
        m_rowsByText.reserve(m_vms.size());
        // Bottom first: values() of one key then lists the top row first.
        for (int i = int(m_vms.size()) - 1; i >= 0; --i)
            m_rowsByText.insert(textOf(m_vms.at(i)).toString(), i);
        m_rowsByTextMade = true;
    }
    return m_rowsByText.values(text);
}

// A node not named yet holds the file's name as text and its folder as data.
QStringView CatalogueModel::textOf(const Node &node)
{
    // The view points into the node's own string and must not outlive it. "Test.vm2" gives "Test";
    // an unnamed text needs at least these four characters.
    const QStringView text(node.text);
    return node.named ? text : text.chopped(4);
}

QString CatalogueModel::dataOf(const Node &node)
{
    return node.named ? node.data : node.data % QLatin1Char('/') % node.text;
}

void CatalogueModel::pictureChanged(const Node &node) const
{
    // Either picture at 8 keeps the file in the set, so a stopped machine leaves it only after
    // both were changed. The empty check saves building the path when nothing runs.
    if (node.image == 8 || node.selectedImage == 8)
        m_shownRunning.insert(dataOf(node));
    else if (!m_shownRunning.isEmpty())
        m_shownRunning.remove(dataOf(node));
}

QModelIndex CatalogueModel::rootIndex() const
{
    return m_hasRoot ? topIndex(0) : QModelIndex();
}

QModelIndex CatalogueModel::vmIndex(int row) const
{
    if (row < 0 || row >= m_vms.size())
        return {};
    return childIndex(0, row);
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
    // The path needs the full file name, so data is joined before the ending is cut: "/vms" and
    // "Test.vm2" become "/vms/Test.vm2" and "Test". textOf gives the same text before and after,
    // so the lookup index stays valid.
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
    // One read serves both pictures, and a picture already set is kept. Without a source an unread
    // picture becomes 0.
    if (n.image == Unread || n.selectedImage == Unread) {
        const int picture = m_pictureSource ? m_pictureSource(n.data) : 0;
        if (n.image == Unread)
            n.image = picture;
        if (n.selectedImage == Unread)
            n.selectedImage = picture;
        pictureChanged(n);
    }
    return n;
}

bool CatalogueModel::readSomePictures(int count)
{
    for (; m_unreadFrom < m_vms.size(); ++m_unreadFrom) {
        const Node &n = m_vms.at(m_unreadFrom);
        if (n.image != Unread && n.selectedImage != Unread)
            continue;
        // The count is tested only at an unread row, so true means at least one is left. With
        // count 2 and five unread rows, rows 0 and 1 are read and the scan stops at row 2, where
        // the next call goes on.
        if (count-- <= 0)
            return true;
        vm(m_unreadFrom);
    }
    return false;
}

QVariant CatalogueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const bool root = isTop(index);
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
    case Qt::DecorationRole: {
        const Node &n = pictured();
        if (!m_decoration)
            return QVariant();
        // A paused flag left on a stopped node changes nothing: only image 8 turns into 1000.
        return m_decoration(n.paused && n.image == 8 ? PausedImage : n.image);
    }
    default:
        return {};
    }
}

void CatalogueModel::setRunning(const QString &vmPath, bool running)
{
    const int image = running ? 8 : 0;
    // Only nodes of the same name can show the file: a pass costs the same
    // with ten machines or ten thousand.
    QList<int> rows = rowsWithText(VMNameOfPath(vmPath));
    if (rows.isEmpty()) {
        // A link to the file under another name.
        const QString real = QFileInfo(vmPath).canonicalFilePath();
        if (!real.isEmpty())
            rows = rowsWithText(VMNameOfPath(real));
    }
    // Equal names in different folders share a text, so the file itself decides. Setting pictures
    // moves no rows, hence the list stays good through the loop.
    for (int i : std::as_const(rows))
        if (SameVmFile(named(i).data, vmPath)) {
            // An unread picture is set, not read first.
            if (named(i).image != image)
                setImage(i, image);
            if (named(i).selectedImage != image)
                setSelectedImage(i, image);
        }
}
