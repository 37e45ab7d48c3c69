#pragma once

#include <QMultiMap>
#include <QString>
#include <QStringList>

// The small Linux guest the tests boot (tests/guest): its files, and what its
// init reported on the serial port ("VTGUEST key=value" lines).
namespace TestGuest {

// The folder made by tests/guest/make-guest.sh: vmlinuz, initrd.gz,
// guest.iso (BIOS and UEFI), guest-sb.iso (UEFI with Secure Boot).
QString dir();
QString file(const QString &name);

struct Report
{
    bool begun = false;
    bool complete = false; // END seen: the guest ran its init to the end
    QMultiMap<QString, QString> values;

    QString value(const QString &key) const { return values.value(key); }
    QStringList all(const QString &key) const;
};

// Parses a serial log; the values of repeated keys keep their order.
Report parse(const QByteArray &serialLog);
// Waits (the event loop running) until the log at path holds a complete
// report or timeoutMs passed; returns what was read.
Report waitForReport(const QString &serialLogPath, int timeoutMs);

} // namespace TestGuest
