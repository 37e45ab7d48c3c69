/*
 * Offers the whole disks it is given and hands back the device path of the chosen one. fill loads
 * the list and chosenDevice reads the path stored with the current entry, so fill has to run
 * first. A separate button starts a disk tool of the host and does not touch the list.
 */
#include "editors/ui/TPhysical.h"

#include "editors/HostTools.h"
#include "platform/AppContext.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

TPhysical::TPhysical(AppContext &ctx, QWidget *parent)
    : TDialogBase(QStringLiteral("Physical"), QStringLiteral("Use Physical Drive"), parent)
    , m_ctx(ctx)
{
    auto *group = new QGroupBox(QStringLiteral("Physical Drive"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *gl = new QVBoxLayout(group);
    auto *label = new QLabel(QStringLiteral("Select Drive"), group);
    label->setObjectName(QStringLiteral("Label1"));
    Drives = new QComboBox(group);
    Drives->setObjectName(QStringLiteral("Drives"));
    Drives->setMinimumContentsLength(40);
    Drives->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    label->setBuddy(Drives);
    NoDisks = new QLabel(QStringLiteral("No whole disk of this computer can be opened for reading "
                                        "and writing by you."),
                         group);
    NoDisks->setObjectName(QStringLiteral("NoDisks"));
    NoDisks->setWordWrap(true);
    DiskMgmt = new QPushButton(QStringLiteral("Open Disk Management"), group);
    DiskMgmt->setObjectName(QStringLiteral("DiskMgmt"));
    DiskMgmt->setAutoDefault(false);
    gl->addWidget(label);
    gl->addWidget(Drives);
    gl->addWidget(NoDisks);
    gl->addWidget(DiskMgmt, 0, Qt::AlignLeft);
    body()->addWidget(group);
    connect(DiskMgmt, &QPushButton::clicked, this, &TPhysical::DiskMgmtClick);
}

void TPhysical::fill(const QList<WholeDisk> &disks)
{
    Drives->clear();
    for (const WholeDisk &d : disks)
        Drives->addItem(WholeDiskText(d), d.device);
    // With no disks the index is -1 and the notice appears; with two, the first is chosen and the
    // notice is hidden.
    Drives->setCurrentIndex(disks.isEmpty() ? -1 : 0);
    NoDisks->setVisible(disks.isEmpty());
    // Showing or hiding the notice changes the height needed.
    adjustSize();
}

QString TPhysical::chosenDevice() const
{
    // Without a current entry the data is an invalid QVariant, which converts to an empty string.
    return Drives->currentData().toString();
}

void TPhysical::DiskMgmtClick()
{
    const QString program = FindDiskUtility();
    // startDetached does not wait for the tool to end. One message covers both no tool found and a
    // tool that failed to start.
    if (program.isEmpty() || !QProcess::startDetached(program, {}))
        m_ctx.prompter->message(MsgType::Information, NoDiskUtilityMessage(), MsgButtons::Ok);
}
