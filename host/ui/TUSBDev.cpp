/*
 * Lists the USB devices of the machine given by vm() and adds, edits or deletes them directly in
 * its file, without waiting for the dialog to close. Each row carries its section number, which
 * selectedSection() hands to the edit and delete handlers. Changes go through the functions of
 * host/UsbDevices, and FillList() then rebuilds the list from the file. The dialogs for a new
 * device and for a host device are supplied by setDialogs() and used again for each action, so
 * their fields are set before every showing.
 */
#include "host/ui/TUSBDev.h"

#include "host/UsbDevices.h"
#include "host/ui/TNewUSBDev.h"
#include "host/ui/TUSBPhy.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/ui/ImageLists.h"
#include "vmdef/Stores.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Item data role that holds a row's section number, apart from the roles Qt uses for display.
constexpr int SectionRole = Qt::UserRole + 1;
constexpr int UsbRowImage = 63;
} // namespace

TUSBDev::TUSBDev(AppContext &ctx, const ImageLists &images, QWidget *parent)
    : TDialogBase(QStringLiteral("USBDev"), QStringLiteral("USB Devices"), parent)
    , m_ctx(ctx)
    , m_images(images)
{
    auto *group = new QGroupBox(QStringLiteral("USB Devices"), this);
    auto *v = new QVBoxLayout(group);
    ToolBar = new QToolBar(group);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolButton1 = ToolBar->addAction(QStringLiteral("+"));
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton1->setToolTip(QStringLiteral("Add Manual Device"));
    ToolButton2 = ToolBar->addAction(QStringLiteral("-"));
    ToolButton2->setObjectName(QStringLiteral("ToolButton2"));
    ToolButton2->setToolTip(QStringLiteral("Delete Manual Device"));
    v->addWidget(ToolBar);
    HLV = new QTreeWidget(group);
    HLV->setObjectName(QStringLiteral("HLV"));
    HLV->setRootIsDecorated(false);
    HLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    HLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HLV->setHeaderLabels({QStringLiteral("USB Device"), QStringLiteral("Product ID"),
                          QStringLiteral("Vendor ID"), QStringLiteral("Path")});
    // One width for each of the four header labels above.
    const int widths[] = {200, 100, 100, 260};
    for (int c = 0; c < 4; ++c)
        HLV->setColumnWidth(c, widths[c]);
    HLV->setMinimumSize(670, 220);
    v->addWidget(HLV);
    body()->addWidget(group);

    connect(ToolButton1, &QAction::triggered, this, &TUSBDev::ToolButton1Click);
    connect(ToolButton2, &QAction::triggered, this, &TUSBDev::ToolButton2Click);
    connect(HLV, &QTreeWidget::itemDoubleClicked, this, &TUSBDev::HLVDblClick);
    setFixedSize(sizeHint());
}

void TUSBDev::setDialogs(TNewUSBDev *newDevice, TUSBPhy *physical)
{
    // Either may be null; the handlers that need a missing dialog return without doing anything.
    m_new = newDevice;
    m_phy = physical;
}

void TUSBDev::showEvent(QShowEvent *event)
{
    ToolButton1->setIcon(ImageLists::at(m_images.Mil2, 1));
    ToolButton2->setIcon(ImageLists::at(m_images.Mil2, 2));
    // Filled at each showing, so the rows match the file at that moment.
    FillList();
    TDialogBase::showEvent(event);
}

void TUSBDev::FillList()
{
    // The rows are made anew because a delete renumbers sections: after section 1 of three is
    // removed, the old 2 and 3 are 1 and 2, and numbers kept in old rows would point to the wrong
    // device.
    HLV->clear();
    for (const UsbDeviceRow &r : UsbDeviceRows(m_ctx, vm())) {
        auto *item = new QTreeWidgetItem(HLV, r.columns);
        item->setIcon(0, ImageLists::at(m_images.MIL, UsbRowImage));
        // The row's position cannot replace this number, since sections of unknown type have no
        // row.
        item->setData(0, SectionRole, r.section);
    }
}

void TUSBDev::report(const QString &error)
{
    m_ctx.prompter->message(MsgType::Error, error, MsgButtons::Ok);
}

void TUSBDev::add(const UsbDeviceKeys &device)
{
    QString error;
    if (!AddUsbDevice(m_ctx, vm(), device, &error))
        report(error);
    // Runs after a failure as well, so the list shows what the file really holds.
    FillList();
}

void TUSBDev::ToolButton1Click()
{
    if (!m_new)
        return;
    // Puts back the first choice, since the dialog still has the one from its last use.
    m_new->select(TNewUSBDev::HostDevice);
    // A new image can be made only when m_createDisk is set, so the choice is greyed out
    // otherwise.
    m_new->item(TNewUSBDev::NewImage)->setEnabled(bool(m_createDisk));
    if (m_ctx.prompter->execDialog(m_new) != QDialog::Accepted)
        return;
    switch (m_new->selected()) {
    case TNewUSBDev::HostDevice:
        if (!m_phy)
            return;
        // HLVDblClick() fills these same fields with a stored device, so they are emptied for a
        // new one.
        m_phy->VenID->clear();
        m_phy->ProdID->clear();
        m_phy->PName->clear();
        if (m_ctx.prompter->execDialog(m_phy) == QDialog::Accepted)
            add(UsbDeviceOfKind(QStringLiteral("HW"), QString(), m_phy->VenID->text(),
                                m_phy->ProdID->text(), m_phy->PName->text()));
        break;
    case TNewUSBDev::NewImage: {
        DbfRow store;
        // A machine without a known store still goes on here, with an empty start folder.
        const QString start = FindStoreOfVM(m_ctx, vm(), &store)
                                  ? StoredPathToNative(m_ctx.programFolder, store.value(StorePath))
                                  : QString();
        const QString name = m_createDisk ? m_createDisk(start) : QString();
        // An empty name means that no image was made, and no device is added.
        if (!name.isEmpty())
            add(UsbDeviceOfKind(QStringLiteral("DRIVE"), name));
        break;
    }
    case TNewUSBDev::ExistingImage: {
        DbfRow store;
        // Unlike a new image, an existing one needs the store, because its folder also decides how
        // the path is stored.
        if (!FindStoreOfVM(m_ctx, vm(), &store))
            return;
        const QString folder = StoredPathToNative(m_ctx.programFolder, store.value(StorePath));
        QString file;
        if (m_ctx.prompter->openFile(
                QStringLiteral("Select Disk Image to use"),
                QStringLiteral("Disk Images|*.qcow;*.qcow2;*.vmdk;*.dsk;*.raw"), folder, &file) &&
            !file.isEmpty())
            add(UsbDeviceOfKind(QStringLiteral("DRIVE"), StoredUsbImagePath(folder, file)));
        break;
    }
    case TNewUSBDev::Mouse:
        add(UsbDeviceOfKind(QStringLiteral("MOUSE")));
        break;
    case TNewUSBDev::Keyboard:
        add(UsbDeviceOfKind(QStringLiteral("KEYBOARD")));
        break;
    case TNewUSBDev::Tablet:
        add(UsbDeviceOfKind(QStringLiteral("TABLET")));
        break;
    }
}

int TUSBDev::selectedSection() const
{
    const QTreeWidgetItem *item = HLV->currentItem();
    // 0 stands for no row, which is free for this because sections are numbered from 1.
    return item ? item->data(0, SectionRole).toInt() : 0;
}

void TUSBDev::ToolButton2Click()
{
    const int section = selectedSection();
    if (section <= 0)
        return;
    int count = 0;
    QString error;
    // Count is read from the file again instead of being taken from the rows, and a Count that is
    // no number stops the delete before any question is asked.
    if (!UsbDeviceCount(m_ctx, vm(), &count, &error)) {
        report(error);
        return;
    }
    if (count <= 0) {
        report(QStringLiteral("There are NO devices to delete"));
        return;
    }
    if (m_ctx.prompter->message(MsgType::Confirmation,
                                QStringLiteral("Are you sure you wish to delete this device ?"),
                                MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    // Must be read before DeleteUsbDevice(), after which this number belongs to the next device or
    // to none.
    const UsbDeviceKeys d = ReadUsbDevice(m_ctx, vm(), section);
    // Only a DRIVE device has an image to ask about. Answering No keeps the image file, but the
    // device is still removed below.
    if (d.type == QLatin1String("DRIVE") &&
        m_ctx.prompter->message(MsgType::Confirmation,
                                QStringLiteral("Do you wish to delete the main disk image also ?"),
                                MsgButtons::YesNo) == MsgAnswer::Yes) {
        QString path;
        // The stored path may be a bare name, so it is resolved for this machine first; if that
        // fails, no file is removed.
        if (!d.drivePath.isEmpty() && ResolveImagePath(m_ctx, vm(), d.drivePath, &path))
            QFile::remove(StoredPathToNative(m_ctx.programFolder, path)); // failure not reported
    }
    if (!DeleteUsbDevice(m_ctx, vm(), section, &error))
        report(error);
    FillList();
}

void TUSBDev::HLVDblClick()
{
    const int section = selectedSection();
    if (section <= 0 || !m_phy)
        return;
    UsbDeviceKeys d = ReadUsbDevice(m_ctx, vm(), section);
    // Only host devices have ids to edit, so a double click on another type does nothing.
    if (d.type != QLatin1String("HW"))
        return;
    // The dialog starts with the stored values, so a field left alone is written back unchanged.
    m_phy->VenID->setText(d.vendId);
    m_phy->ProdID->setText(d.prodId);
    m_phy->PName->setText(d.productName);
    if (m_ctx.prompter->execDialog(m_phy) != QDialog::Accepted)
        return;
    QString error;
    // The same section is written again, so the device keeps its number and Count stays as it is.
    // UsbDeviceOfKind() takes the vendor id before the product id.
    if (!WriteUsbDevice(m_ctx, vm(), section,
                        UsbDeviceOfKind(QStringLiteral("HW"), QString(), m_phy->VenID->text(),
                                        m_phy->ProdID->text(), m_phy->PName->text()),
                        &error))
        report(error);
    FillList();
}
