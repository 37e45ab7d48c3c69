/*
 * Shows the store table in a tree and hands add, delete and edit on to the store functions. The
 * tree is only a copy: each refresh clears it and reads the table again, keeping the store's id as
 * hidden data on the row. Delete and edit take that id from the selected row, and the list is
 * rebuilt only when the called function returns true.
 */
#include "shell/ui/TVMStores.h"
#include "platform/ui/DialogParts.h"

#include "platform/AppContext.h"
#include "platform/ui/ImageLists.h"
#include "vmdef/Stores.h"

#include <QAction>
#include <QHeaderView>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

TVMStores::TVMStores(AppContext &ctx, const ImageLists &images, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_images(images)
{
    setObjectName(QStringLiteral("VMStores"));
    setWindowTitle(QStringLiteral("VM Stores"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 4);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar->setIconSize(QSize(16, 16));
    // Captures images by reference, which is enough because the lambda is used only while the
    // constructor runs.
    auto addButton = [this, &images](const QString &name, const QString &text, int image) {
        QAction *a = ToolBar->addAction(ImageLists::at(images.Mil2, image), text);
        a->setObjectName(name);
        a->setToolTip(text);
        return a;
    };
    AddNew = addButton(QStringLiteral("AddNew"), QStringLiteral("Add New"), 1);
    DeleteSelected =
        addButton(QStringLiteral("DeleteSelected"), QStringLiteral("Delete Selected"), 2);
    ToolBar->addSeparator();
    EditSelected = addButton(QStringLiteral("EditSelected"), QStringLiteral("Edit Selected"), 11);
    lay->addWidget(ToolBar);

    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    // Created without a parent: addTab below puts it into the tab widget, which then owns it.
    HLV = new QTreeWidget;
    HLV->setObjectName(QStringLiteral("HLV"));
    HLV->setRootIsDecorated(false);
    HLV->setUniformRowHeights(true);
    HLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    HLV->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Path")});
    HLV->header()->setStretchLastSection(false);
    HLV->setColumnWidth(0, 250);
    HLV->setColumnWidth(1, 400);
    HLV->setIconSize(QSize(16, 16));
    PC->addTab(HLV, QStringLiteral("VM Stores"));
    lay->addWidget(PC, 1);

    connect(AddNew, &QAction::triggered, this, &TVMStores::AddNewClick);
    connect(DeleteSelected, &QAction::triggered, this, &TVMStores::DeleteSelectedClick);
    connect(EditSelected, &QAction::triggered, this, &TVMStores::EditSelectedClick);
    SetFixedSizeAtLeast(this, 700, 400);
}

void TVMStores::showEvent(QShowEvent *event)
{
    // Runs at each showing, so rows changed while the dialog was hidden appear. The rebuild also
    // drops the previous selection.
    RefreshStoreList();
    QDialog::showEvent(event);
}

void TVMStores::RefreshStoreList()
{
    // Cleared even when the table is empty, so no stale row is left to act on.
    HLV->clear();
    // With no store table the list stays empty, so delete and edit find no row and do nothing.
    if (!m_ctx.vmStoreDb)
        return;
    const QList<DbfRow> rows = m_ctx.vmStoreDb->rows();
    for (const DbfRow &r : rows) {
        auto *item = new QTreeWidgetItem(HLV, {r.value(StoreDsName), r.value(StorePath)});
        // The id travels with the row because names need not be unique and row positions change
        // with each refresh.
        item->setData(0, Qt::UserRole, r.value(StoreDsId));
        item->setIcon(0, ImageLists::at(m_images.MIL, 5));
    }
}

QString TVMStores::selectedId(bool *any) const
{
    // A current item can be unselected, for example after a Ctrl+click on it, so both are checked.
    // The separate flag keeps "no row selected" apart from a selected row whose id is empty.
    QTreeWidgetItem *item = HLV->currentItem();
    *any = item && item->isSelected();
    return *any ? item->data(0, Qt::UserRole).toString() : QString();
}

void TVMStores::AddNewClick()
{
    if (StoresAddNew(m_ctx))
        RefreshStoreList();
}

void TVMStores::DeleteSelectedClick()
{
    bool any = false;
    const QString id = selectedId(&any);
    if (any && StoresDeleteSelected(m_ctx, id))
        RefreshStoreList();
}

void TVMStores::EditSelectedClick()
{
    bool any = false;
    const QString id = selectedId(&any);
    if (any && StoresEditSelected(m_ctx, id))
        RefreshStoreList();
}
