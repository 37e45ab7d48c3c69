#pragma once

#include "vmdef/VMFile.h"
#include "platform/ui/TDialogBase.h"

#include <functional>

struct AppContext;
struct ImageLists;
class QAction;
class QToolBar;
class QTreeWidget;
class TNewUSBDev;
class TUSBPhy;

// "USB Devices": the selected VM's USB devices. Every change is written at
// once; OK and Cancel only close.
class TUSBDev : public TDialogBase
{
    Q_OBJECT
public:
    // The machine it works on.
    SelectedMachine selectedVm;
    TUSBDev(AppContext &ctx, const ImageLists &images, QWidget *parent = nullptr);
    void setDialogs(TNewUSBDev *newDevice, TUSBPhy *physical);
    // Creates a disk image for "New USB Hard Disk Image" in the start
    // folder; returns its name, or empty. Without it that choice is off.
    using CreateDisk = std::function<QString(const QString &startFolder)>;
    void setCreateDisk(CreateDisk create) { m_createDisk = std::move(create); }

    QToolBar *ToolBar;
    QAction *ToolButton1;
    QAction *ToolButton2;
    QTreeWidget *HLV;

public slots:
    void FillList();
    void ToolButton1Click();
    void ToolButton2Click();
    void HLVDblClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString vm() const { return selectedVm ? selectedVm() : QString(); }
    void add(const struct UsbDeviceKeys &device);
    void report(const QString &error);
    int selectedSection() const;

    AppContext &m_ctx;
    const ImageLists &m_images;
    TNewUSBDev *m_new = nullptr;
    TUSBPhy *m_phy = nullptr;
    CreateDisk m_createDisk;
};
