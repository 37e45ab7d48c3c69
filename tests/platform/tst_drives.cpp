// Host disks and drives read from a made-up /sys/block.
#include "platform/Drives.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestDrives : public QObject
{
    Q_OBJECT

    QTemporaryDir m_sys;

    // Builds one fake entry of the block device tree. The model text gets two blanks and a line
    // end added, so the names expected in wholeDisks, which have none, show that the reader trims
    // them.
    void device(const QString &name, const QString &size, const QString &removable,
                const QString &model = QString())
    {
        QDir().mkpath(m_sys.filePath(name + "/device"));
        const QList<std::pair<QString, QString>> files{
            {"size", size}, {"removable", removable}, {"device/model", model + "  \n"}};
        for (const auto &f : files) {
            QFile out(m_sys.filePath(name + "/" + f.first));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(f.second.toUtf8());
        }
    }

    // The disks come from m_sys, while opening and the system disk are answered by lambdas, so no
    // real device is touched. Paths in closed are refused and others accepted; nvme0n1 is reported
    // as holding the system.
    BlockDevices where(const QStringList &closed) const
    {
        BlockDevices b;
        b.sysBlock = m_sys.path();
        b.canOpenReadWrite = [closed](const QString &dev) { return !closed.contains(dev); };
        b.systemDisks = [] { return QStringList{"nvme0n1"}; };
        return b;
    }

private slots:
    void initTestCase()
    {
        device("loop0", "2048", "0");
        device("nvme0n1", "1000215216", "0", "Samsung SSD 970");
        device("sda", "0", "1"); // a card reader without a card
        device("sdb", "62521344", "1", "Cruzer");
        device("sdc", "3907029168", "0", "WDC WD20EZRZ");
        device("sr0", "2097151", "1", "DVD-RW");
        device("zram0", "8388608", "0");
    }

    // Numbers follow /sys/block order over every whole disk, so a disk that
    // cannot be opened leaves a gap; the disk holding "/" is marked.
    void wholeDisks()
    {
        // The sizes written are counts of 512-byte sectors and the text shows decimal gigabytes:
        // 3907029168 * 512 is 2000398934016 bytes, shown as 2000.4 GB. sdb is refused here, so it
        // gets no line and the list begins at number 1.
        const QList<WholeDisk> disks = ListWholeDisks(where({"/dev/sdb"}));
        QStringList texts;
        for (const WholeDisk &d : disks)
            texts << WholeDiskText(d);
        QCOMPARE(texts, (QStringList{"Disk 1 - WDC WD20EZRZ, 2000.4 GB, /dev/sdc",
                                     "Disk 2 (System Drive (CAUTION)) - Samsung SSD 970, "
                                     "512.1 GB, /dev/nvme0n1"}));
        QCOMPARE(disks.value(0).device, QString("/dev/sdc"));
    }
};

QTEST_GUILESS_MAIN(TestDrives)
#include "tst_drives.moc"
