#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// One device of the host as the USB scan lists it.
struct UsbHostDevice
{
    QString name; // product name; empty when the device gives none
    quint16 vendor = 0;
    quint16 product = 0;
    QString devNode; // /dev/bus/usb/BBB/DDD of the USB device, when known
};

// The host's HID devices (with their USB parent's ids and name), or every
// USB device; reports arrival and removal through changed().
class UsbDeviceSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QList<UsbHostDevice> enumerate(bool allUsb) = 0;

signals:
    void changed();
};

// The source on libudev: hidraw devices, or usb_device devices (root hubs
// left out); a udev monitor on the event loop reports changes.
class UdevUsbDeviceSource : public UsbDeviceSource
{
    Q_OBJECT
public:
    explicit UdevUsbDeviceSource(QObject *parent = nullptr);
    ~UdevUsbDeviceSource() override;
    QList<UsbHostDevice> enumerate(bool allUsb) override;

private:
    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};
