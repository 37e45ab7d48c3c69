/*
 * Shows the stored OS presets as rows of a tree and lets the user add, edit and delete them. A
 * toolbar action or a double-click leads to a slot that asks through ctx.prompter, calls a preset
 * function from OsPresets and then rebuilds the rows with RefreshOsList. The rows are only copies:
 * a preset is found again by the name in column 0. Adding and editing share one definition dialog,
 * which must be set before either runs.
 */
#include "creation/ui/TOpsys.h"

#include "creation/OsPresets.h"
#include "creation/ui/TNewOpsys.h"
#include "platform/AppContext.h"
#include "platform/Prompter.h"
#include "platform/ui/ImageLists.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

TOpsys::TOpsys(AppContext &ctx, const ImageLists &images, TNewOpsys *definition, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_images(images)
    , m_definition(definition)
{
    setObjectName(QStringLiteral("Opsys"));
    setWindowTitle(QStringLiteral("Operating Systems"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(645, 408);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar->setIconSize(QSize(16, 16));
    AddNew = ToolBar->addAction(ImageLists::at(images.Mil2, 1), QStringLiteral("Add New"));
    AddNew->setObjectName(QStringLiteral("AddNew"));
    DeleteSelected =
        ToolBar->addAction(ImageLists::at(images.Mil2, 2), QStringLiteral("Delete Selected"));
    DeleteSelected->setObjectName(QStringLiteral("DeleteSelected"));
    ToolBar->addSeparator();
    lay->addWidget(ToolBar);

    HLV = new QTreeWidget(this);
    HLV->setObjectName(QStringLiteral("HLV"));
    HLV->setRootIsDecorated(false);
    HLV->setUniformRowHeights(true);
    HLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    HLV->setHeaderLabels({QStringLiteral("Operating System"), QStringLiteral("RAM Size (MB)"),
                          QStringLiteral("Hard Disk Size (MB)")});
    HLV->header()->setStretchLastSection(false);
    HLV->setColumnWidth(0, 350);
    HLV->setColumnWidth(1, 130);
    HLV->setColumnWidth(2, 130);
    HLV->setIconSize(QSize(16, 16));
    lay->addWidget(HLV, 1);

    connect(AddNew, &QAction::triggered, this, &TOpsys::AddNewClick);
    connect(DeleteSelected, &QAction::triggered, this, &TOpsys::DeleteSelectedClick);
    connect(HLV, &QTreeWidget::itemDoubleClicked, this, &TOpsys::HLVDblClick);
}

void TOpsys::showEvent(QShowEvent *event)
{
    // Reloads on each show event, so presets changed elsewhere while the dialog was hidden appear.
    RefreshOsList();
    QDialog::showEvent(event);
}

void TOpsys::RefreshOsList()
{
    // clear() deletes the row items, so an item pointer taken before this call must not be used
    // after it.
    HLV->clear();
    QString error;
    const QList<OsPreset> presets = ListOsPresets(m_ctx, &error);
    for (const OsPreset &p : presets) {
        // The tree passed to the constructor takes the item as a top-level row and owns it. The
        // values follow the header labels: name, RAM, disk.
        auto *item = new QTreeWidgetItem(HLV, {p.name, p.ram, p.disk});
        item->setIcon(0, ImageLists::at(m_images.MIL, 0));
    }
}

void TOpsys::reportError(const QString &error)
{
    if (!error.isEmpty())
        m_ctx.prompter->message(MsgType::Error, error, MsgButtons::Ok);
}

void TOpsys::AddNewClick()
{
    // The dialog also serves editing, so its fields are set before it opens; otherwise they would
    // show what the last use left. A new preset starts with no name, 256 MB of RAM and a 10000 MB
    // disk.
    m_definition->setValues(QString(), QStringLiteral("256"), QStringLiteral("10000"));
    if (m_ctx.prompter->execDialog(m_definition) == QDialog::Accepted) {
        QString error;
        if (!AddOsPreset(
                m_ctx,
                {m_definition->Name->text(), m_definition->ramText(), m_definition->driveText()},
                &error))
            reportError(error);
    }
    RefreshOsList();
}

void TOpsys::DeleteSelectedClick()
{
    QTreeWidgetItem *item = HLV->currentItem();
    // A tree can have a current row that is not selected. Both are required, so that a row without
    // highlight is not deleted.
    if (!item || !item->isSelected())
        return;
    if (m_ctx.prompter->message(
            MsgType::Confirmation,
            QStringLiteral("Are you sure you wish to delete this operating system "
                           "definition ?"),
            MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    QString error;
    if (!DeleteOsPreset(m_ctx, item->text(0), &error))
        reportError(error);
    RefreshOsList();
}

void TOpsys::HLVDblClick()
{
    QTreeWidgetItem *item = HLV->currentItem();
    if (!item)
        return;
    OsPreset preset;
    // Rows are found by name: a duplicate name always reaches the first row.
    if (!FindOsPreset(m_ctx, item->text(0), &preset))
        return;
    // EditOsPreset finds the stored preset by its name before the edit, as the dialog may hand
    // back a different one.
    const QString oldName = preset.name;
    m_definition->setValues(QString(), QStringLiteral("256"), QStringLiteral("10000"));
    m_definition->setValues(preset.name, preset.ram, preset.disk);
    if (m_ctx.prompter->execDialog(m_definition) == QDialog::Accepted) {
        QString error;
        if (!EditOsPreset(
                m_ctx, oldName,
                {m_definition->Name->text(), m_definition->ramText(), m_definition->driveText()},
                &error))
            reportError(error);
    }
    RefreshOsList();
}
