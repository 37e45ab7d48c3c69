/*
 * Lets the user pick one name from a list, by OK or a double click. The owner calls setNames()
 * before showing the dialog and reads chosen() after it was accepted.
 */
#include "launch/ui/TClientSnapshots.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TClientSnapshots::TClientSnapshots(QWidget *parent)
    : TDialogBase(QStringLiteral("ClientSnapshots"), QStringLiteral("Restore Snapshot"), parent)
{
    auto *label = new QLabel(QStringLiteral("The machine goes back to the snapshot chosen; what "
                                            "happened since is lost."),
                             this);
    label->setWordWrap(true);
    body()->addWidget(label);
    SnapList = new QListWidget(this);
    SnapList->setObjectName(QStringLiteral("SnapList"));
    body()->addWidget(SnapList);
    connect(SnapList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(SnapList, &QListWidget::currentRowChanged, this,
            [this](int row) { buttons()->button(QDialogButtonBox::Ok)->setEnabled(row >= 0); });
    resize(360, 280);
}

void TClientSnapshots::setNames(const QStringList &names)
{
    SnapList->clear();
    SnapList->addItems(names);
    SnapList->setCurrentRow(names.isEmpty() ? -1 : 0);
    // Set here as well, because currentRowChanged stays silent when the row does not change: an
    // empty list filled with no names keeps row -1, and OK would stay as it was.
    buttons()->button(QDialogButtonBox::Ok)->setEnabled(!names.isEmpty());
}

QString TClientSnapshots::chosen() const
{
    const QListWidgetItem *item = SnapList->currentItem();
    return item ? item->text() : QString();
}
