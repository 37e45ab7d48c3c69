#pragma once

#include <QAbstractItemModel>

// A one-column tree of top rows with one level of children: the catalogue
// (its root and the machines), the libvirt hosts (hosts and their domains).
// A top row's internal id is 0, a child's is its top row + 1.
class TwoLevelModel : public QAbstractItemModel
{
public:
    using QAbstractItemModel::QAbstractItemModel;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;

protected:
    virtual int topCount() const = 0;
    virtual int childCount(int top) const = 0;

    QModelIndex topIndex(int top) const { return createIndex(top, 0, quintptr(0)); }
    QModelIndex childIndex(int top, int row) const
    {
        return createIndex(row, 0, quintptr(top) + 1);
    }
    static bool isTop(const QModelIndex &index) { return index.internalId() == 0; }
    // The top row of index: its own row, or its parent's.
    static int topOf(const QModelIndex &index)
    {
        return isTop(index) ? index.row() : int(index.internalId() - 1);
    }
};
