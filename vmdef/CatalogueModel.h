#pragma once

#include "platform/TwoLevelModel.h"

#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>

#include <functional>

// The VM catalogue: one root ("Virtual Machines", data "TOP") and one child
// per VM definition file. Each node has a text, a data text (the file path)
// and an image index (0 stopped, 8 running). A node may come unnamed and
// with its pictures unread: its text and data are made, and its pictures
// read from the picture source, when first asked for, so a large catalogue
// shows without reading every file first.
class CatalogueModel : public TwoLevelModel
{
    Q_OBJECT
public:
    enum Roles { DataRole = Qt::UserRole + 1, ImageRole, SelectedImageRole };

    struct Node
    {
        QString text;
        QString data;
        int image = 0;
        int selectedImage = 0;
        // False while text is still the file's name and data its folder.
        bool named = true;
        // A running machine whose emulator is paused: drawn with the
        // PausedImage picture instead of the running one.
        bool paused = false;
    };

    // A picture to be read from the picture source when first asked for.
    static constexpr int Unread = -1;
    // The running picture (8) of a paused machine; beyond the tree's list.
    static constexpr int PausedImage = 1000;

    explicit CatalogueModel(QObject *parent = nullptr);

    // Removes everything and adds the root.
    void resetWithRoot();
    // Inserts a VM node as the first child of the root; returns its row.
    int insertFirst(const Node &node);
    // Inserts each node first in turn (the last one ends up on top), as one
    // change for the views.
    void insertEachFirst(QList<Node> nodes);
    void setImage(int row, int image);
    void setSelectedImage(int row, int image);
    void setPaused(int row, bool paused);
    // The one place a machine's nodes get their running or stopped picture:
    // every node showing the file at vmPath (also through a link).
    void setRunning(const QString &vmPath, bool running);

    int vmCount() const { return m_vms.size(); }
    // The node, named and with its pictures read.
    const Node &vm(int row) const;
    // Its text and data, without reading its pictures.
    const Node &named(int row) const;
    // Reads the pictures of up to count nodes not read yet, top rows first;
    // whether some are left. For reading a large catalogue in small steps
    // while the program is idle.
    bool readSomePictures(int count);
    const Node &root() const { return m_root; }
    bool hasRoot() const { return m_hasRoot; }
    // Row of the first VM node with that text, or -1.
    int findByText(const QString &text) const;
    // Rows of the VM nodes with that text (the file's name without ".vm2"),
    // top first; found through an index, so the cost does not grow with the
    // catalogue.
    QList<int> rowsWithText(const QString &text) const;
    // The files of the nodes whose picture shows them running (image 8).
    QStringList shownRunning() const { return m_shownRunning.values(); }
    QModelIndex rootIndex() const;
    QModelIndex vmIndex(int row) const;

    // The GUI supplies the pictures; the model only knows image indexes.
    void setDecorationProvider(std::function<QVariant(int image)> provider);
    // The image index of an Unread picture, from the node's data text.
    void setPictureSource(std::function<int(const QString &data)> source);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    int topCount() const override { return m_hasRoot ? 1 : 0; }
    int childCount(int) const override { return int(m_vms.size()); }
    Node m_root;
    bool m_hasRoot = false;
    void pictureChanged(const Node &node) const;
    static QStringView textOf(const Node &node);
    void forgetRowsByText();
    static QString dataOf(const Node &node);

    mutable QList<Node> m_vms; // names and pictures filled in when first asked for
    // Rows by text, made when first needed after a change of the rows.
    mutable QMultiHash<QString, int> m_rowsByText;
    mutable bool m_rowsByTextMade = false;
    mutable bool m_lookedWithoutIndex = false;
    // Files of the nodes shown running: a pass over the machines shown
    // running looks at these alone.
    mutable QSet<QString> m_shownRunning;
    int m_unreadFrom = 0; // no unread picture above this row
    std::function<QVariant(int)> m_decoration;
    std::function<int(const QString &)> m_pictureSource;
};
