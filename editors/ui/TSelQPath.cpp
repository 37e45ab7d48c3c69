/*
 * Builds one path dialog in which each source of a path, once it succeeds, writes its result into
 * the QPath field, so the caller reads one place whatever the user picked. The constructor creates
 * and connects all controls, then hides the optional ones; an editor brings a group back with
 * showHardDiskControls or showMediaControls. Cancelling a browser or sub-dialog leaves the field
 * as it was. Before showing the dialog, the editor has to supply what its buttons rely on: the
 * machine, the media filter, the caption and the two callbacks.
 */
#include "editors/ui/TSelQPath.h"

#include "editors/DriveEditors.h"
#include "editors/ui/TPhysical.h"
#include "editors/ui/TSelPhysical.h"
#include "platform/AppContext.h"
#include "platform/Drives.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Auto-default is switched off because a push button in a dialog could otherwise take Enter, and
// Enter in the path field has to accept the dialog instead of pressing a button.
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The context is kept by reference, so it must outlive the dialog.
TSelQPath::TSelQPath(AppContext &ctx, QWidget *parent)
    : TDialogBase(QStringLiteral("SelQPath"), QStringLiteral("Select Path"), parent)
    , m_ctx(ctx)
{
    Caption = new QLabel(QStringLiteral("Specify Qemu Path"), this);
    Caption->setObjectName(QStringLiteral("Caption"));
    QPath = new QLineEdit(this);
    QPath->setObjectName(QStringLiteral("QPath"));
    QPath->setMinimumWidth(380);
    Caption->setBuddy(QPath);
    // A typed path goes into the field; Enter then takes it.
    setInitialFocus(QPath);
    SpeedButton1 = button(QStringLiteral("SpeedButton1"), QStringLiteral(".."), this);
    ClearBtn = button(QStringLiteral("ClearBtn"), QStringLiteral("Clear"), this);
    ClearBtn->setToolTip(QStringLiteral("Use Portable Qemu Path"));
    Def = button(QStringLiteral("Def"), QStringLiteral("Default"), this);

    auto *row = new QHBoxLayout;
    row->addWidget(QPath, 1);
    row->addWidget(SpeedButton1);
    row->addWidget(ClearBtn);
    row->addWidget(Def);
    body()->addWidget(Caption);
    body()->addLayout(row);

    Scsi = new QCheckBox(QStringLiteral("Use SCSI Interface"), this);
    Scsi->setObjectName(QStringLiteral("Scsi"));
    Enc = new QCheckBox(QStringLiteral("Drive is Encrypted"), this);
    Enc->setObjectName(QStringLiteral("Enc"));
    auto *checks = new QHBoxLayout;
    checks->addWidget(Scsi);
    checks->addWidget(Enc);
    checks->addStretch(1);
    body()->addLayout(checks);

    NewBtn = button(QStringLiteral("NewBtn"), QStringLiteral("Create New Disk Image"), this);
    PDisk = button(QStringLiteral("PDisk"), QStringLiteral("Use Physical Disk"), this);
    UseDir = button(QStringLiteral("UseDir"), QStringLiteral("Use Folder on Host as Drive"), this);
    SelP = button(QStringLiteral("SelP"), QStringLiteral("Use Physical Drive"), this);
    Imp = button(QStringLiteral("Imp"), QStringLiteral("Import From CD/DVD/Floppy"), this);
    auto *actions = new QGridLayout;
    actions->addWidget(NewBtn, 0, 0);
    actions->addWidget(PDisk, 0, 1);
    actions->addWidget(UseDir, 0, 2);
    actions->addWidget(SelP, 1, 0);
    actions->addWidget(Imp, 1, 1);
    body()->addLayout(actions);
    body()->addStretch(1);

    connect(SpeedButton1, &QPushButton::clicked, this, &TSelQPath::SpeedButton1Click);
    connect(ClearBtn, &QPushButton::clicked, this, &TSelQPath::ClearBtnClick);
    connect(Def, &QPushButton::clicked, this, &TSelQPath::DefClick);
    connect(NewBtn, &QPushButton::clicked, this, &TSelQPath::NewBtnClick);
    connect(PDisk, &QPushButton::clicked, this, &TSelQPath::PDiskClick);
    connect(UseDir, &QPushButton::clicked, this, &TSelQPath::UseDirClick);
    connect(SelP, &QPushButton::clicked, this, &TSelQPath::SelPClick);
    connect(Imp, &QPushButton::clicked, this, &TSelQPath::ImpClick);
    // Has to come last: the control pointers have no value until the lines above have assigned
    // them.
    hideOptional();
}

void TSelQPath::hideOptional()
{
    // The casts give the braced list one common element type; without them the loop could not
    // deduce it from buttons and check boxes.
    for (QWidget *w : {static_cast<QWidget *>(Def), static_cast<QWidget *>(NewBtn),
                       static_cast<QWidget *>(PDisk), static_cast<QWidget *>(UseDir),
                       static_cast<QWidget *>(SelP), static_cast<QWidget *>(Imp),
                       static_cast<QWidget *>(Scsi), static_cast<QWidget *>(Enc)})
        w->setVisible(false);
    // Refits the window, since hidden widgets no longer take up room in the layout.
    adjustSize();
}

// Only adds controls. After showMediaControls both groups would be visible, so a switch between
// them needs hideOptional first. Def belongs to neither group and has to be shown by its editor.
void TSelQPath::showHardDiskControls()
{
    for (QWidget *w : {static_cast<QWidget *>(NewBtn), static_cast<QWidget *>(PDisk),
                       static_cast<QWidget *>(UseDir), static_cast<QWidget *>(Scsi),
                       static_cast<QWidget *>(Enc)})
        w->setVisible(true);
    adjustSize();
}

void TSelQPath::showMediaControls()
{
    SelP->setVisible(true);
    Imp->setVisible(true);
    adjustSize();
}

// The sub-dialog is a child of this one, so Qt deletes it along with its parent. Because it is
// reused, PDiskClick fills it again before each showing.
TPhysical *TSelQPath::physical()
{
    if (!m_physical)
        m_physical = new TPhysical(m_ctx, this);
    return m_physical;
}

TSelPhysical *TSelQPath::selPhysical()
{
    if (!m_selPhysical)
        m_selPhysical = new TSelPhysical(this);
    return m_selPhysical;
}

void TSelQPath::SpeedButton1Click()
{
    Prompter *p = m_ctx.prompter;
    QString chosen;
    switch (m_ctx.pathDialogMode) {
    case PathMode::HardDisk: {
        // The browser opens in the store folder of the machine given to setMachine. If that folder
        // cannot be found, no browser opens and the path stays.
        QString store;
        if (!StoreFolderOfVM(m_ctx, m_vmPath, &store))
            return;
        // The field receives what StoredDiskImage makes of the store and the pick, not the raw
        // file name.
        if (p->openFile(QStringLiteral("Specify Disk Image"), DiskImageFilter(), store, &chosen))
            QPath->setText(StoredDiskImage(store, chosen));
        return;
    }
    case PathMode::Media:
        if (p->openFile(QStringLiteral("Specify Media"), ODMediaFilter,
                        MediaFolder(m_ctx.programFolder), &chosen))
            QPath->setText(StoredMediaImage(m_ctx.programFolder, chosen));
        return;
    // Each mode other than the two above picks a folder, which is what the emulator path needs.
    default:
        if (p->browseForFolder(QStringLiteral("Select Folder"), &chosen))
            QPath->setText(StoredEmulatorFolder(m_ctx.programFolder, chosen));
        return;
    }
}

// The two flags describe the drive behind the path, so they go with it, even while their boxes are
// hidden.
void TSelQPath::ClearBtnClick()
{
    QPath->clear();
    Enc->setChecked(false);
    Scsi->setChecked(false);
}

void TSelQPath::DefClick()
{
    // The braces and the single backslash go into the field literally; nothing is expanded here.
    QPath->setText(QStringLiteral("{VT}\\qemu"));
}

void TSelQPath::NewBtnClick()
{
    // Calling an empty std::function throws, hence the check before use.
    if (!createDisk)
        return;
    QString path;
    // Starts as false, so a callback that does not set it leaves the new disk marked as not
    // encrypted.
    bool encrypted = false;
    if (createDisk(&path, &encrypted)) {
        QPath->setText(path);
        Enc->setChecked(encrypted);
    }
}

void TSelQPath::PDiskClick()
{
    TPhysical *dlg = physical();
    // The disks are listed anew on each click, so one plugged in since the last time can appear.
    dlg->fill(ListWholeDisks(devices));
    if (m_ctx.prompter->execDialog(dlg) != QDialog::Accepted)
        return;
    // OK without a disk keeps the path as it was.
    const QString device = dlg->chosenDevice();
    if (!device.isEmpty())
        QPath->setText(device);
}

void TSelQPath::UseDirClick()
{
    QString folder;
    if (!m_ctx.prompter->browseForFolder(QStringLiteral("Select Folder"), &folder))
        return;
    // Asked only once a folder is chosen. An answer other than Yes passes false to
    // HostFolderDrive.
    const bool writable =
        m_ctx.prompter->message(
            MsgType::Confirmation,
            QStringLiteral("Do you wish to make this folder writable (Caution) ?"),
            MsgButtons::YesNo) == MsgAnswer::Yes;
    QPath->setText(HostFolderDrive(folder, writable));
}

void TSelQPath::SelPClick()
{
    // The caption decides which drives are listed: the floppy editor must have set exactly this
    // text, and a different wording, such as the constructor's, lists CD drives.
    const bool floppy = Caption->text() == QLatin1String("Specify Floppy Disk Image");
    QStringList drives;
    for (const DriveInfo &d : floppy ? RemovableDrives(devices.sysBlock, devices.devFolder)
                                     : CdDrives(devices.sysBlock, devices.devFolder))
        drives << d.device;
    // Stops before the sub-dialog is built, so the user never faces an empty list.
    if (drives.isEmpty()) {
        m_ctx.prompter->message(
            MsgType::Error, QStringLiteral("There are NO physical Drives to use!"), MsgButtons::Ok);
        return;
    }
    TSelPhysical *dlg = selPhysical();
    // The sub-dialog is kept between clicks; without clearing, two drives would show up as four
    // the second time.
    dlg->Drive->clear();
    dlg->Drive->addItems(drives);
    dlg->Drive->setCurrentIndex(0);
    // An index of -1 means nothing is selected, and then the current path stays.
    if (m_ctx.prompter->execDialog(dlg) == QDialog::Accepted && dlg->Drive->currentIndex() >= 0)
        QPath->setText(dlg->Drive->currentText());
}

void TSelQPath::ImpClick()
{
    if (!importMedia)
        return;
    // An empty result means that no image was made, so the path is left alone.
    const QString created = importMedia();
    if (!created.isEmpty())
        QPath->setText(StoredMediaImage(m_ctx.programFolder, created));
}
