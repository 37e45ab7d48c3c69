/*
 * Lists the host's serial ports by filtering the tty entries of sysfs and sorting what is left.
 * The cheap sysfs checks come first; a device is opened only when its driver is serial8250. Names
 * are sorted before the device folder is put in front of them.
 */
#include "platform/SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// "ttyS10" after "ttyS2": the trailing number is compared as a number.
bool naturalLess(const QString &a, const QString &b)
{
    auto split = [](const QString &s) {
        int i = int(s.size());
        while (i > 0 && s.at(i - 1).isDigit())
            --i;
        return std::make_pair(s.left(i), s.mid(i));
    };
    const auto [pa, na] = split(a);
    const auto [pb, nb] = split(b);
    if (pa != pb)
        return pa < pb;
    // With equal prefixes the longer number is the larger one, so "10" follows "2" without a
    // conversion that could overflow. Equal lengths compare digit by digit.
    if (na.size() != nb.size())
        return na.size() < nb.size();
    return na < nb;
}

} // namespace

bool Serial8250Present(const QString &device)
{
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal. A port that cannot be opened counts as not present.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    serial_struct info{};
    const bool known = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return known;
}

QStringList HostSerialPorts(const QString &sysClassTty, const QString &devFolder,
                            const std::function<bool(const QString &)> &isPresent8250)
{
    QStringList names;
    const QStringList entries =
        QDir(sysClassTty).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : entries) {
        const QString entry = sysClassTty + QLatin1Char('/') + name;
        // Consoles and pseudo terminals have no device behind them.
        if (!QFileInfo::exists(entry + QLatin1String("/device")))
            continue;
        const QString driver =
            QFileInfo(QFileInfo(entry + QLatin1String("/device/driver")).symLinkTarget())
                .fileName();
        const QString device = devFolder + QLatin1Char('/') + name;
        // Ports of other drivers, such as USB adapters, are listed without being opened. An empty
        // isPresent8250 selects the real hardware query.
        if (driver == QLatin1String("serial8250") &&
            !(isPresent8250 ? isPresent8250(device) : Serial8250Present(device)))
            continue;
        names << name;
    }
    std::sort(names.begin(), names.end(), naturalLess);
    QStringList ports;
    for (const QString &name : std::as_const(names))
        ports << devFolder + QLatin1Char('/') + name;
    return ports;
}
