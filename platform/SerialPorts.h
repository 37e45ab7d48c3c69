#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The host's serial ports as device paths ("/dev/ttyS0", "/dev/ttyUSB0"), in
// name order with numbers compared as numbers. A tty counts when sysfs gives
// it a device; a legacy 8250 port only when it answers as real hardware
// (the kernel makes a node for every possible one). sysClassTty, devFolder
// and the hardware question are replaceable for tests.
QStringList
HostSerialPorts(const QString &sysClassTty = QStringLiteral("/sys/class/tty"),
                const QString &devFolder = QStringLiteral("/dev"),
                const std::function<bool(const QString &device)> &isPresent8250 = nullptr);

// True when the legacy port behind device reports a known UART type.
bool Serial8250Present(const QString &device);
