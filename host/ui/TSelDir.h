#pragma once

#include "platform/ui/TDialogBase.h"

class QComboBox;
class QFileSystemModel;
class QTreeView;

// "Select Directory": a folder tree with a box of the host's drives (mounted
// file systems) below it.
class TSelDir : public TDialogBase
{
    Q_OBJECT
public:
    explicit TSelDir(QWidget *parent = nullptr);

    // Empties the choice; the tree starts at folder when it exists.
    void reset(const QString &folder = QString());
    // The folder shown in the tree when OK closed the dialog, else empty.
    QString chosenFolder() const { return m_chosen; }
    // Shows a folder in the tree.
    void showFolder(const QString &folder);

    QTreeView *Tree;
    QComboBox *Drive;

    void accept() override;

private:
    QFileSystemModel *m_model;
    QString m_chosen;
};
