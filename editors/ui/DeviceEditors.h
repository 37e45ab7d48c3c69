#pragma once

#include "editors/NetworkPorts.h"
#include "vmdef/VMFile.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;
class QWidget;
class TBootFrom;
class TSelLan;
class TSelParPort;
class TSelPort;
class TSelQPath;
struct AppContext;

// The editors of drives, network cards and ports, the emulator folder editor
// and the add and delete commands of cards and ports. Each editor pre-fills
// its dialog from the machine's file, writes on OK, nothing on Cancel,
// and then asks for the views to be filled again.
class DeviceEditors : public QObject
{
    Q_OBJECT
public:
    DeviceEditors(AppContext &ctx, QWidget *dialogOwner, QObject *parent = nullptr);

    // The dialogs, built on first use and kept.
    TSelQPath *selQPath();
    TBootFrom *bootFrom();
    TSelLan *selLan();
    TSelPort *selPort();
    TSelParPort *selParPort();

    // Whether a Drives row tag has an editor here.
    static bool hasDriveEditor(int tag);

    // What the disk part of the program offers; unset, the matching button or
    // row does nothing. createDisk: a new disk for the hard disk row tag, its
    // stored name or empty. importMedia: the imported image or empty.
    // selectSnapshot: true when a choice was stored.
    std::function<QString(int tag)> createDisk;
    std::function<QString()> importMedia;
    std::function<bool()> selectSnapshot;
    // The machine the editors work on.
    SelectedMachine selectedVm;

public slots:
    // Drives view rows by tag.
    void DLVDblClick(int tag, const QString &item);
    // Hardware rows of cards and ports (57, 72, 73); other tags are ignored.
    void HLVDblClick(int tag, const QString &item);
    // The Advanced view's "Qemu Path" (5); other tags are ignored.
    void ALVDblClick(int tag, const QString &item);

    void editHardDisk(int tag);
    void editRemovable(int tag);
    void editBootDrive();
    // The Advanced view's "Qemu Path".
    void editQemuPath();
    void editNetworkCard(const QString &item);
    void editSerialPort(const QString &item);
    void editParallelPort(const QString &item);

    void AddNewNetworkCard1Click();
    void AddNewSerialPort1Click();
    void AddNewParallelPort1Click();
    // caption and item of the selected Hardware row.
    void deleteSelected(DeviceKind kind, const QString &caption, const QString &item);

signals:
    void propertyViewsChanged();

private:
    QString vm() const { return selectedVm ? selectedVm() : QString(); }
    bool show(QDialog *dialog);
    bool itemNumber(const QString &item, int *n) const;
    void fail(const QString &message);
    void done(bool ok, const QString &error);

    AppContext &m_ctx;
    QWidget *m_owner;
    QPointer<TSelQPath> m_selQPath;
    QPointer<TBootFrom> m_bootFrom;
    QPointer<TSelLan> m_selLan;
    QPointer<TSelPort> m_selPort;
    QPointer<TSelParPort> m_selParPort;
};
