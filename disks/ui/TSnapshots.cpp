/*
 * Lets the user pick the saved state a machine starts from. SelectSnapshot reads the listing,
 * rebuilds the tree from it, runs the dialog modally and hands the picked row to
 * StoreSnapshotChoice. The tree and the local row list are filled in the same order, so a tree
 * position doubles as an index into the list, and position 0 means no snapshot.
 */
#include "disks/ui/TSnapshots.h"
#include "platform/ui/DialogParts.h"

#include "disks/Snapshots.h"
#include "platform/AppContext.h"
#include "platform/Prompter.h"
#include "platform/ui/ImageLists.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kSnapshotIcon = 31;

} // namespace

TSnapshots::TSnapshots(AppContext &ctx, const ImageLists &images, QWidget *parent)
    : TDialogBase(QStringLiteral("Snapshots"), QStringLiteral("Snapshots"), parent)
    , m_ctx(ctx)
    , m_images(images)
{
    NLV = new QTreeWidget(this);
    NLV->setObjectName(QStringLiteral("NLV"));
    NLV->setRootIsDecorated(false);
    NLV->setUniformRowHeights(true);
    NLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    NLV->setSelectionMode(QAbstractItemView::SingleSelection);
    NLV->setIconSize(QSize(16, 16));
    NLV->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Tag"), QStringLiteral("VM Size"),
                          QStringLiteral("Date"), QStringLiteral("VM Clock")});
    NLV->header()->setStretchLastSection(false);
    // The widths add up to 800, within the 840 passed to SetFixedSizeAtLeast below.
    const int widths[] = {100, 300, 100, 150, 150};
    for (int i = 0; i < 5; ++i)
        NLV->setColumnWidth(i, widths[i]);
    body()->addWidget(NLV);
    buttons()->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(NLV, &QTreeWidget::itemDoubleClicked, this, &TSnapshots::NLVDblClick);
    SetFixedSizeAtLeast(this, 840, 320);
}

void TSnapshots::NLVDblClick()
{
    accept();
}

bool TSnapshots::SelectSnapshot()
{
    // Read before the tree is touched, so a failure never opens the dialog. A listing that started
    // but has no rows is no error: the dialog then offers just None.
    const VmSnapshotListing listing = ListVmSnapshots(m_ctx, vm());
    if (!listing.started) {
        m_ctx.prompter->message(MsgType::Error,
                                QStringLiteral("Cannot retrieve VM snapshots at present"),
                                MsgButtons::Ok);
        return false;
    }
    NLV->clear();
    QList<SnapshotRow> rows{{QStringLiteral("-"), QStringLiteral("None"), QStringLiteral("-"),
                             QStringLiteral("-"), QStringLiteral("-")}};
    rows << listing.rows;
    for (const SnapshotRow &r : std::as_const(rows)) {
        auto *item = new QTreeWidgetItem(NLV, {r.id, r.tag, r.vmSize, r.date, r.vmClock});
        // A line that could not be cut whole gets no picture.
        if (!r.vmClock.isEmpty())
            item->setIcon(0, ImageLists::at(m_images.MIL, kSnapshotIcon));
    }
    NLV->setFocus();
    if (m_ctx.prompter->execDialog(this) != QDialog::Accepted)
        return false;
    QTreeWidgetItem *current = NLV->currentItem();
    // Focus can make an item current without selecting it, so both are checked; with nothing
    // selected the index is 0. Selecting the second line gives 1, and rows.at(1) is the first
    // listed snapshot.
    const int index = current && current->isSelected() ? NLV->indexOfTopLevelItem(current) : 0;
    QString error;
    // Index 0 is passed on as a null row, not as the "-" placeholders of the None line.
    if (!StoreSnapshotChoice(m_ctx, vm(), index > 0 ? &rows.at(index) : nullptr, &error)) {
        m_ctx.prompter->message(MsgType::Error, error, MsgButtons::Ok);
        return false;
    }
    return true;
}
