// Host serial ports read from a made-up /sys/class/tty.
#include "platform/SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSerialPorts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tree;

    QString sys() const { return m_tree.filePath("sys/class/tty"); }

    // A tty entry; with a driver it has a device behind it, as sysfs links it.
    void tty(const QString &name, const QString &driver = QString())
    {
        QVERIFY(QDir().mkpath(sys() + "/" + name));
        if (driver.isEmpty())
            return;
        const QString drivers = m_tree.filePath("sys/bus/drivers/" + driver);
        const QString dev = m_tree.filePath("sys/devices/" + name);
        QVERIFY(QDir().mkpath(drivers));
        QVERIFY(QDir().mkpath(dev));
        QVERIFY(QFile::link(drivers, dev + "/driver"));
        QVERIFY(QFile::link(dev, sys() + "/" + name + "/device"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        tty("console");
        tty("ptmx");
        tty("tty0");
        for (int i = 0; i < 12; ++i)
            tty(QString("ttyS%1").arg(i), "serial8250");
        tty("ttyUSB0", "ftdi_sio");
        tty("ttyACM0", "cdc_acm");
        tty("ttyAMA0", "uart-pl011");
    }

    // Virtual terminals are left out; of the legacy ports only those that
    // answer as hardware; numbers sort as numbers.
    void listsPortsWithHardware()
    {
        const QString dev = m_tree.filePath("dev");
        const QStringList present{dev + "/ttyS1", dev + "/ttyS10"};
        const QStringList ports = HostSerialPorts(
            sys(), dev, [&present](const QString &d) { return present.contains(d); });
        QCOMPARE(ports, (QStringList{dev + "/ttyACM0", dev + "/ttyAMA0", dev + "/ttyS1",
                                     dev + "/ttyS10", dev + "/ttyUSB0"}));
    }

    // Without a node that answers, a legacy port is not offered.
    void legacyPortWithoutNode()
    {
        QVERIFY(!Serial8250Present(m_tree.filePath("dev/ttyS0")));
        const QStringList ports = HostSerialPorts(sys(), m_tree.filePath("dev"));
        for (const QString &p : ports)
            QVERIFY2(!p.contains("ttyS"), qPrintable(p));
        QCOMPARE(ports.size(), 3);
    }

    void missingFolder() { QCOMPARE(HostSerialPorts(m_tree.filePath("nowhere")), QStringList()); }
};

QTEST_GUILESS_MAIN(TestSerialPorts)
#include "tst_serialports.moc"
