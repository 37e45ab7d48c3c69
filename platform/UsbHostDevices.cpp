/*
 * Reads the host's USB devices through libudev and signals when the set may have changed. One udev
 * context serves two separate paths: enumerate() makes a fresh scan on each call, while the
 * monitor, set up once in the constructor, only raises changed() and carries no device data. A
 * listener therefore calls enumerate() again to learn what is there now. Failed set-up leaves
 * later members null, and the other methods check for that.
 */
#include "platform/UsbHostDevices.h"

#include <QSocketNotifier>

#include <libudev.h>

namespace {

QString attr(udev_device *d, const char *name)
{
    const char *v = udev_device_get_sysattr_value(d, name);
    return v ? QString::fromUtf8(v).trimmed() : QString();
}

UsbHostDevice fromUsbDevice(udev_device *usb)
{
    UsbHostDevice h;
    h.name = attr(usb, "product");
    // The ids are hexadecimal text without a prefix: "1d6b" becomes 0x1d6b. A missing attribute
    // reads as an empty string and gives 0.
    h.vendor = quint16(attr(usb, "idVendor").toUInt(nullptr, 16));
    h.product = quint16(attr(usb, "idProduct").toUInt(nullptr, 16));
    if (const char *node = udev_device_get_devnode(usb))
        h.devNode = QString::fromUtf8(node);
    return h;
}

} // namespace

UdevUsbDeviceSource::UdevUsbDeviceSource(QObject *parent)
    : UsbDeviceSource(parent)
    , m_udev(udev_new())
{
    if (!m_udev)
        return;
    // The "udev" source delivers events after the udev daemon has handled them, not straight from
    // the kernel.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        return;
    // The two filters add up: an event passes when it matches either one. They must be set before
    // receiving is enabled.
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr);
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device");
    if (udev_monitor_enable_receiving(m_monitor) < 0)
        return;
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        bool any = false;
        // Drains the queue until null, so a burst of events ends in a single changed().
        while (udev_device *d = udev_monitor_receive_device(m_monitor)) {
            const char *action = udev_device_get_action(d);
            if (action && (qstrcmp(action, "add") == 0 || qstrcmp(action, "remove") == 0))
                any = true;
            udev_device_unref(d);
        }
        if (any)
            emit changed();
    });
}

UdevUsbDeviceSource::~UdevUsbDeviceSource()
{
    // The notifier watches the monitor's descriptor, so it goes before the monitor that closes it.
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

QList<UsbHostDevice> UdevUsbDeviceSource::enumerate(bool allUsb)
{
    QList<UsbHostDevice> out;
    if (!m_udev)
        return out;
    udev_enumerate *e = udev_enumerate_new(m_udev);
    if (!e)
        return out;
    if (allUsb) {
        udev_enumerate_add_match_subsystem(e, "usb");
        // The usb subsystem also holds interfaces; the property keeps whole devices only.
        udev_enumerate_add_match_property(e, "DEVTYPE", "usb_device");
    } else {
        udev_enumerate_add_match_subsystem(e, "hidraw");
    }
    udev_enumerate_scan_devices(e);
    udev_list_entry *entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
    {
        udev_device *d = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
        if (!d)
            continue;
        if (allUsb) {
            const UsbHostDevice h = fromUsbDevice(d);
            // Root hubs belong to the host controller; they cannot be passed on.
            if (h.vendor != 0x1d6b)
                out << h;
        } else if (udev_device *usb =
                       udev_device_get_parent_with_subsystem_devtype(d, "usb", "usb_device")) {
            // The parent is borrowed from d, so it is read before d is released and gets no unref
            // of its own.
            out << fromUsbDevice(usb);
        }
        udev_device_unref(d);
    }
    udev_enumerate_unref(e);
    return out;
}
