#pragma once

#include "host/UsbDevices.h"
#include "platform/ui/TDialogBase.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class UsbDeviceSource;

// "Detected USB Devices": the host's HID devices (or, with "Show all USB
// devices", every USB device), refreshed while open as devices come and go.
class TUSBList : public TDialogBase
{
    Q_OBJECT
public:
    TUSBList(UsbDeviceSource *source, QWidget *parent = nullptr);

    QListWidget *LB;
    QCheckBox *ShowAll;
    QLabel *AccessNote;
    QPushButton *OkBtn;

    // The scan lists of the last enumeration.
    const UsbScanList &scan() const { return m_scan; }

public slots:
    void HIDEnumerate();
    void HIDDeviceChange();
    void LBDblClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showAccess();

    UsbDeviceSource *m_source;
    UsbScanList m_scan;
};
