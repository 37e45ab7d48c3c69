/*
 * Runs the editors behind the drive, card, port and emulator path rows. A double-click slot picks
 * an editor by row tag; the editor reads the stored settings, fills a dialog, runs it through the
 * prompter and hands the result of the write to done(), which reports an error and asks for the
 * views to be refilled. A cancelled dialog or a failed read ends the edit before anything is
 * written. Dialogs are kept between calls, and the hard disk, removable media and emulator path
 * editors share a single one, so each sets up its own controls and calls hideOptional() when
 * finished.
 */
#include "editors/ui/DeviceEditors.h"

#include "editors/DriveEditors.h"
#include "editors/KeyWrites.h"
#include "editors/PropertyViews.h"
#include "editors/ui/TBootFrom.h"
#include "editors/ui/TSelLan.h"
#include "editors/ui/TSelParPort.h"
#include "editors/ui/TSelPort.h"
#include "editors/ui/TSelQPath.h"
#include "platform/AppContext.h"
#include "platform/Prompter.h"
#include "vmdef/HardwareCatalogues.h"
#include "vmdef/VMFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

DeviceEditors::DeviceEditors(AppContext &ctx, QWidget *dialogOwner, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_owner(dialogOwner)
{}

// The machine is set on every call, not just on creation, because the kept dialog outlives a
// change of the selected machine.
TSelQPath *DeviceEditors::selQPath()
{
    // A QPointer turns null when its object is destroyed, so this test also rebuilds a dialog that
    // was deleted elsewhere.
    if (!m_selQPath)
        m_selQPath = new TSelQPath(m_ctx, m_owner);
    m_selQPath->setMachine(vm());
    return m_selQPath;
}

TBootFrom *DeviceEditors::bootFrom()
{
    if (!m_bootFrom)
        m_bootFrom = new TBootFrom(m_owner);
    return m_bootFrom;
}

TSelLan *DeviceEditors::selLan()
{
    if (!m_selLan)
        m_selLan = new TSelLan(m_ctx.prompter, m_owner);
    return m_selLan;
}

TSelPort *DeviceEditors::selPort()
{
    if (!m_selPort)
        m_selPort = new TSelPort(m_ctx.prompter, m_owner);
    return m_selPort;
}

TSelParPort *DeviceEditors::selParPort()
{
    if (!m_selParPort)
        m_selParPort = new TSelParPort(m_ctx.prompter, m_owner);
    return m_selParPort;
}

// Keep this in step with the branches of DLVDblClick(): the boot drive and snapshot rows are
// tested apart from the drive row table in both places.
bool DeviceEditors::hasDriveEditor(int tag)
{
    return FindDriveRow(tag) || tag == DriveTag::BootDrive || tag == DriveTag::Snapshot;
}

bool DeviceEditors::show(QDialog *dialog)
{
    return m_ctx.prompter->execDialog(dialog) == QDialog::Accepted;
}

void DeviceEditors::fail(const QString &message)
{
    m_ctx.prompter->message(MsgType::Error, message, MsgButtons::Ok);
}

// The refill is asked for after a failed write too, so the views show what the file really holds.
// A failure with an empty message is passed over silently.
void DeviceEditors::done(bool ok, const QString &error)
{
    if (!ok && !error.isEmpty())
        fail(error);
    emit propertyViewsChanged();
}

// *n is written even when the text is no number: "2" gives 2 and true, "abc" gives 0 and false.
// Callers must test the result before using *n.
bool DeviceEditors::itemNumber(const QString &item, int *n) const
{
    bool ok = false;
    *n = item.toInt(&ok);
    return ok && !item.isEmpty();
}

void DeviceEditors::DLVDblClick(int tag, const QString &)
{
    if (!IsVmPath(vm()))
        return;
    if (const DriveRow *row = FindDriveRow(tag)) {
        if (row->hardDisk)
            editHardDisk(tag);
        else
            editRemovable(tag);
    } else if (tag == DriveTag::BootDrive) {
        editBootDrive();
    } else if (tag == DriveTag::Snapshot && selectSnapshot && selectSnapshot()) {
        // The callback has stored the choice itself, so only the refill remains. The tests before
        // it keep an unset callback from being called, which would throw.
        emit propertyViewsChanged();
    }
}

void DeviceEditors::HLVDblClick(int tag, const QString &item)
{
    if (!IsVmPath(vm()))
        return;
    if (tag == RowTag::NetworkCard)
        editNetworkCard(item);
    else if (tag == RowTag::SerialPort)
        editSerialPort(item);
    else if (tag == RowTag::ParallelPort)
        editParallelPort(item);
}

// No machine check is needed here, since editQemuPath() is a slot of its own and makes that check
// itself.
void DeviceEditors::ALVDblClick(int tag, const QString &)
{
    if (tag == RowTag::QemuPath)
        editQemuPath();
}

void DeviceEditors::editHardDisk(int tag)
{
    const DriveRow *row = FindDriveRow(tag);
    // As a public slot this can be called with any tag, so rows that are not hard disks are turned
    // away here as well as in DLVDblClick().
    if (!row || !row->hardDisk)
        return;
    TSelQPath *d = selQPath();
    HardDiskChoice choice;
    bool accepted = false;
    {
        // The enclosing block sets how long the mode lives: it covers filling, running and reading
        // the dialog, and ends before the warning and the write.
        PathModeScope mode(m_ctx, PathMode::HardDisk);
        d->showHardDiskControls();
        const HardDiskChoice stored = ReadHardDisk(m_ctx, vm(), *row);
        d->Enc->setChecked(stored.encrypted);
        d->Scsi->setChecked(stored.scsi);
        d->Caption->setText(QLatin1String(row->label));
        d->QPath->setText(stored.path);
        if (createDisk)
            d->createDisk = [this, row](QString *path, bool *encrypted) {
                const QString made = createDisk(row->tag);
                if (made.isEmpty())
                    return false;
                *path = made;
                // The new-disk procedure has just written the flag.
                *encrypted = ReadHardDisk(m_ctx, vm(), *row).encrypted;
                return true;
            };
        accepted = show(d);
        // The dialog is shared, so the callback is taken out again; otherwise a later use for
        // another row would still create a disk for this one.
        d->createDisk = nullptr;
        choice = {d->QPath->text(), d->Enc->isChecked(), d->Scsi->isChecked()};
        d->hideOptional();
    }
    if (!accepted)
        return;
    // An empty warning means there is nothing to ask. With a warning, any answer but Yes leaves
    // the file as it was, although the dialog was accepted.
    const QString warning = PhysicalDiskWarning(m_ctx, vm(), *row, choice.path);
    if (!warning.isEmpty() &&
        m_ctx.prompter->message(MsgType::Warning, warning, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    QString error;
    // done() takes error by reference, so it sees the text the write puts there whichever argument
    // is evaluated first.
    done(WriteHardDisk(m_ctx, vm(), *row, choice, &error), error);
}

void DeviceEditors::editRemovable(int tag)
{
    const DriveRow *row = FindDriveRow(tag);
    if (!row || row->hardDisk)
        return;
    TSelQPath *d = selQPath();
    bool accepted = false;
    QString path;
    {
        d->showMediaControls();
        PathModeScope mode(m_ctx, PathMode::Media);
        d->ODMediaFilter = MediaFilter(*row);
        d->Caption->setText(QLatin1String(row->label));
        d->QPath->setText(ReadVMKey(vm(), QStringLiteral("Drives"), QLatin1String(row->imageKey)));
        // Copied even when unset, unlike createDisk above, which is wrapped in a lambda and
        // therefore needs a test first.
        d->importMedia = importMedia;
        accepted = show(d);
        d->importMedia = nullptr;
        path = d->QPath->text();
        d->hideOptional();
    }
    if (!accepted)
        return;
    QString error;
    done(WriteRemovable(m_ctx, vm(), *row, path, &error), error);
}

void DeviceEditors::editBootDrive()
{
    int index = 0;
    QString error;
    // Stopping on a failed read keeps the initial 0 from being offered, and then stored, as if it
    // were the machine's boot drive.
    if (!ReadBootDrive(m_ctx, vm(), &index, &error)) {
        fail(error);
        return;
    }
    TBootFrom *d = bootFrom();
    d->SelFrom->setCurrentIndex(index);
    if (!show(d))
        return;
    done(WriteBootDrive(m_ctx, vm(), d->SelFrom->currentIndex(), &error), error);
}

void DeviceEditors::editQemuPath()
{
    if (!IsVmPath(vm()))
        return;
    TSelQPath *d = selQPath();
    d->Def->setVisible(true);
    d->Caption->setText(QStringLiteral("Specify QEMU Path"));
    d->QPath->setText(ReadVMKey(vm(), QStringLiteral("General"), QStringLiteral("Qemu Path")));
    const bool accepted = show(d);
    // The path is read from the dialog after this call, so hideOptional() must leave the text of
    // QPath alone.
    d->hideOptional();
    if (!accepted)
        return;
    QString error;
    done(WriteVMKey(vm(), QStringLiteral("General"), QStringLiteral("Qemu Path"), d->QPath->text(),
                    &error),
         error);
}

void DeviceEditors::editNetworkCard(const QString &item)
{
    int n = 0;
    if (!itemNumber(item, &n))
        return;
    // One list serves the read, the dialog and the write, so the chosen card model refers to the
    // same entries throughout.
    PairedList nics;
    LoadVmNics(m_ctx, vm(), &nics);
    TSelLan *d = selLan();
    d->load(nics, ReadLanCard(m_ctx, vm(), n, nics));
    if (!show(d))
        return;
    const LanCard card = d->card();
    // The dialog refuses such an address itself; this guards every way in.
    const QString problem = CheckMacAddress(card.mac);
    if (!problem.isEmpty()) {
        fail(problem);
        return;
    }
    QString error;
    done(WriteLanCard(m_ctx, vm(), n, nics, card, &error), error);
}

void DeviceEditors::editSerialPort(const QString &item)
{
    int n = 0;
    if (!itemNumber(item, &n))
        return;
    SerialPortSettings port;
    QString error;
    if (!ReadSerialPort(m_ctx, vm(), n, &port, &error)) {
        fail(error);
        return;
    }
    // The host's ports are looked up at each opening rather than kept with the dialog, so the list
    // can follow changes on the host.
    QStringList hostPorts;
    LoadHostSerialPorts(&hostPorts);
    TSelPort *d = selPort();
    d->load(hostPorts, port);
    if (!show(d))
        return;
    done(WriteSerialPort(m_ctx, vm(), n, d->port(), &error), error);
}

void DeviceEditors::editParallelPort(const QString &item)
{
    int n = 0;
    if (!itemNumber(item, &n))
        return;
    ParallelPortSettings port;
    QString error;
    if (!ReadParallelPort(m_ctx, vm(), n, &port, &error)) {
        fail(error);
        return;
    }
    TSelParPort *d = selParPort();
    d->load(port);
    if (!show(d))
        return;
    done(WriteParallelPort(m_ctx, vm(), n, d->port(), &error), error);
}

// The add commands signal only after a device was really added; a false result leaves the views
// untouched.
void DeviceEditors::AddNewNetworkCard1Click()
{
    if (IsVmPath(vm()) && AddNewNetworkCard(m_ctx, vm()))
        emit propertyViewsChanged();
}

void DeviceEditors::AddNewSerialPort1Click()
{
    if (IsVmPath(vm()) && AddNewSerialPort(m_ctx, vm()))
        emit propertyViewsChanged();
}

void DeviceEditors::AddNewParallelPort1Click()
{
    if (IsVmPath(vm()) && AddNewParallelPort(m_ctx, vm()))
        emit propertyViewsChanged();
}

void DeviceEditors::deleteSelected(DeviceKind kind, const QString &caption, const QString &item)
{
    if (IsVmPath(vm()) && DeleteSelectedDevice(m_ctx, vm(), kind, caption, item))
        emit propertyViewsChanged();
}
