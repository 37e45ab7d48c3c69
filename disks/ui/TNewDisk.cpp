/*
 * Asks for the size, type and options of a new virtual disk, then for its file name, and hands all
 * of it to CreateDiskFromSaveChoice. The same dialog object can be used repeatedly:
 * CreateDiskWithDialog resets the fields each time, while m_lastFolder carries over between calls.
 */
#include "disks/ui/TNewDisk.h"

#include "platform/AppContext.h"
#include "platform/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <climits>

TNewDisk::TNewDisk(AppContext &ctx, QWidget *parent)
    : TDialogBase(QStringLiteral("NewDisk"), QStringLiteral("New Disk Image"), parent)
    , m_ctx(ctx)
{
    auto *grid = new QGridLayout;
    body()->addLayout(grid);

    SE = new QSpinBox(this);
    SE->setObjectName(QStringLiteral("SE"));
    // QSpinBox stops at 99 by default, which would cut the starting value of 10000. INT_MAX is
    // 2147483647, and a thousandth of it gives the 2147483 in the widest hint below.
    SE->setRange(INT_MIN, INT_MAX);
    SE->setSingleStep(100);
    SE->setMinimumWidth(110);
    auto *sizeLabel = new QLabel(QStringLiteral("Drive Size:"), this);
    sizeLabel->setBuddy(SE);
    GB = new QLabel(QStringLiteral("MB."), this);
    GB->setObjectName(QStringLiteral("GB"));
    // Room for the widest hint, so the dialog does not change size.
    GB->setMinimumWidth(GB->fontMetrics().horizontalAdvance(QStringLiteral("MB. (2147483 GB)")));
    grid->addWidget(sizeLabel, 0, 0);
    grid->addWidget(SE, 0, 1);
    grid->addWidget(GB, 0, 2);

    DType = new QComboBox(this);
    DType->setObjectName(QStringLiteral("DType"));
    DType->addItems(DiskTypeTexts());
    auto *typeLabel = new QLabel(QStringLiteral("Drive Type:"), this);
    typeLabel->setBuddy(DType);
    grid->addWidget(typeLabel, 1, 0);
    grid->addWidget(DType, 1, 1, 1, 2);

    Enc = new QCheckBox(QStringLiteral("Encrypt Disk"), this);
    Enc->setObjectName(QStringLiteral("Enc"));
    Comp = new QCheckBox(QStringLiteral("Compress Disk"), this);
    Comp->setObjectName(QStringLiteral("Comp"));
    grid->addWidget(Enc, 2, 1, 1, 2);
    grid->addWidget(Comp, 3, 1, 1, 2);

    connect(SE, &QSpinBox::valueChanged, this, &TNewDisk::SEChange);
    connect(DType, &QComboBox::currentIndexChanged, this, &TNewDisk::DTypeChange);
    buttons()->button(QDialogButtonBox::Ok)->setDefault(true);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Connecting sends no signal, so the first hint is set by hand.
    SEChange();
}

void TNewDisk::SEChange()
{
    GB->setText(NewDiskSizeHint(SE->value()));
}

// Encryption and compression are offered for entry 1 only, which ties this test to the order of
// DiskTypeTexts(). Other types also clear the boxes, so a tick made earlier does not reach the
// disk creation.
void TNewDisk::DTypeChange()
{
    const bool qcow2 = DType->currentIndex() == 1;
    if (!qcow2) {
        Enc->setChecked(false);
        Comp->setChecked(false);
    }
    Enc->setEnabled(qcow2);
    Comp->setEnabled(qcow2);
}

// Returns an empty string when either dialog is cancelled or no file name is given; no disk is
// created then.
QString TNewDisk::CreateDiskWithDialog(DiskSlot slot, bool imagesFolder)
{
    SE->setValue(10000);
    SEChange();
    Enc->setChecked(false);
    Comp->setChecked(false);
    DType->setCurrentIndex(1);
    // setCurrentIndex sends no signal when the index is already 1, as after an earlier qcow2 run,
    // so the boxes are brought in line directly.
    DTypeChange();
    SE->setFocus();
    if (m_ctx.prompter->execDialog(this) != QDialog::Accepted)
        return QString();

    // The last folder goes in and the new start folder comes out, so the next call can build on
    // it.
    m_lastFolder = DiskSaveStartFolder(m_ctx, vm(), imagesFolder, m_lastFolder);
    if (imagesFolder)
        QDir().mkpath(m_lastFolder);
    QString file;
    if (!m_ctx.prompter->saveFile(QStringLiteral("Save Virtual Disk as"),
                                  QStringLiteral("Disk Images|*.qcow;*.qcow2;*.vmdk;*.dsk;*.raw"),
                                  m_lastFolder, &file) ||
        file.isEmpty())
        return QString();
    return CreateDiskFromSaveChoice(m_ctx, vm(), slot, m_lastFolder, file, DType->currentIndex(),
                                    SE->value(), Enc->isChecked(), Comp->isChecked());
}
