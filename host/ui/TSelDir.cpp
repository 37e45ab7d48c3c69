/*
 * Lets the user pick a folder from a tree of directories, with a box of starting points that moves
 * the tree. reset() prepares a showing, and accept() copies the current tree entry to m_chosen, so
 * a cancelled dialog leaves the choice empty.
 */
#include "host/ui/TSelDir.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

TSelDir::TSelDir(QWidget *parent)
    : TDialogBase(QStringLiteral("SelDir"), QStringLiteral("Select Directory"), parent)
{
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setRootPath(QStringLiteral("/"));
    Tree = new QTreeView(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setModel(m_model);
    // Only the name column stays visible.
    for (int c = 1; c < m_model->columnCount(); ++c)
        Tree->hideColumn(c);
    Tree->header()->hide();
    Tree->setMinimumSize(320, 300);
    body()->addWidget(Tree);

    Drive = new QComboBox(this);
    Drive->setObjectName(QStringLiteral("Drive"));
    QStringList roots{QDir::homePath(), QStringLiteral("/")};
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        // Real file systems the user put there, not the system's own.
        if (v.isValid() && v.isReady() && !roots.contains(root) &&
            (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/mnt/")) ||
             root.startsWith(QLatin1String("/run/media/"))))
            roots << root;
    }
    Drive->addItems(roots);
    body()->addWidget(Drive);
    // textActivated() comes from the user's choice alone, and also when the same entry is picked
    // again, which brings the tree back to it.
    connect(Drive, &QComboBox::textActivated, this, &TSelDir::showFolder);
    setFixedSize(sizeHint());
}

void TSelDir::showFolder(const QString &folder)
{
    const QModelIndex i = m_model->index(folder);
    // A folder the model cannot find leaves the tree where it is.
    if (!i.isValid())
        return;
    Tree->setCurrentIndex(i);
    Tree->scrollTo(i);
    Tree->expand(i);
}

void TSelDir::reset(const QString &folder)
{
    m_chosen.clear();
    // An empty, missing or non-folder path falls back to the home folder.
    showFolder(!folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath());
}

void TSelDir::accept()
{
    // Without a current entry the index is invalid and the path empty.
    m_chosen = m_model->filePath(Tree->currentIndex());
    TDialogBase::accept();
}
