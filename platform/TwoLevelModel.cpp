/*
 * Maps Qt's item-model calls onto a tree of two levels and one column, in which only top rows have
 * children.
 */
#include "platform/TwoLevelModel.h"

QModelIndex TwoLevelModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < topCount() ? topIndex(row) : QModelIndex();
    // A child cannot be a parent itself, and a row past the parent's last child gives an invalid
    // index.
    if (!isTop(parent) || row >= childCount(parent.row()))
        return {};
    return childIndex(parent.row(), row);
}

QModelIndex TwoLevelModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || isTop(child))
        return {};
    return topIndex(topOf(child));
}

int TwoLevelModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return topCount();
    if (parent.column() != 0 || !isTop(parent))
        return 0;
    return childCount(parent.row());
}

int TwoLevelModel::columnCount(const QModelIndex &) const
{
    return 1;
}
