/*
 * Writes small VM files, loads them with LoadPropertyRows or CountCardEntries, and compares the
 * rows, counts and error texts that come back. The tables behind conditions() look for single rows
 * by flattening the three views with shown(), while hardwareRowsInOrder() pins the whole hardware
 * sequence with captions(). Files come from writeVm() and live in one temporary directory owned by
 * the test object, so a path stays valid for as long as a test reads it. Unreadable counts have
 * their own table, since there the rows filled before the failure matter as much as the message.
 */
#include "editors/PropertyViews.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each case writes a VM file from INI lines, so "missing" and "empty" keys
// are exactly what the file says.
class TestPropertyViews : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Each call makes a new file, so no case can see keys left behind by an earlier one.
    QString writeVm(const QStringList &lines)
    {
        // Static, so the number keeps rising across all tests of the run: the first file is
        // vm1.vm2, the next vm2.vm2.
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("vm%1.vm2").arg(++n));
        QFile f(path);
        // QVERIFY expands to a bare return and would not compile in a function that returns a
        // QString, so a failed open ends the whole program instead.
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        // The file is not opened in text mode, so the CR LF pairs reach the disk as written on any
        // platform. The last line gets its own line end too, because join() only puts one between
        // lines.
        f.write((lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8());
        // The QFile closes as it leaves scope, which flushes the text before the caller hands the
        // path to the loader.
        return path;
    }

    // Keeps order and duplicates, so comparing the result with a list also catches a repeated,
    // extra or misplaced row.
    static QStringList captions(const QList<PropertyRow> &rows)
    {
        QStringList out;
        for (const PropertyRow &r : rows)
            out << r.caption;
        return out;
    }

    // "caption=value" for every row of all three views.
    static QStringList shown(const PropertyViewRows &rows)
    {
        QStringList out;
        // Pointers keep the three lists from being copied. The result does not tell which view a
        // row came from, so a row in the wrong view would still be found here.
        for (const QList<PropertyRow> *list : {&rows.hardware, &rows.drives, &rows.advanced})
            for (const PropertyRow &r : *list)
                out << r.caption + QLatin1Char('=') + r.value;
        return out;
    }

private slots:
    // "present" entries must match a row's caption and value exactly, so "Use Vantrel QEMU
    // Client=" demands that row with an empty value. "absent" entries name a caption alone and
    // fail whatever value the row has.
    void conditions_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("present"); // "caption=value"
        QTest::addColumn<QStringList>("absent");  // captions

        // The architecture outweighs the file: Enable Sound=Yes is set, yet no sound row may
        // appear. The PromEnv value holds an equals sign of its own, so the line has to be split
        // at the first one only.
        QTest::newRow("sparc: no sound, PROM, client")
            << QStringList{"[General]",        "Arc=sparc",  "[Audio]",
                           "Enable Sound=Yes", "[Hardware]", "PromEnv=auto-boot?=false"}
            << QStringList{"PROM Env string=auto-boot?=false", "Use Vantrel QEMU Client="}
            << QStringList{"Enable Sound Card", "Sound Card",
                           "Enable semihosting syscall emulation"};
        QTest::newRow("cf: no sound, semihosting")
            << QStringList{"[General]", "Arc=cf", "[Hardware]", "semihosting=Yes"}
            << QStringList{"Enable semihosting syscall emulation=Yes"}
            << QStringList{"Enable Sound Card", "PROM Env string"};
        QTest::newRow("mipsel: sound, no client")
            << QStringList{"[General]", "Arc=mipsel", "[Audio]", "Enable Sound=Yes",
                           "SoundCard=es1370"}
            << QStringList{"Enable Sound Card=Yes", "Sound Card=es1370"}
            << QStringList{"Use Vantrel QEMU Client"};
        // The value is shown as the file spells it, but lower-case "yes" does not count as on, so
        // sb16 stays hidden.
        QTest::newRow("sound off hides the card")
            << QStringList{"[General]", "Arc=x86", "[Audio]", "Enable Sound=yes", "SoundCard=sb16"}
            << QStringList{"Enable Sound Card=yes"} << QStringList{"Sound Card"};
        // Only the exact text "Yes" turns the card rows on.
        QTest::newRow("Network lower-case yes")
            << QStringList{"[Hardware]",       "Network=yes",       "[Network]", "CardCount=2",
                           "[Network Card 1]", "Lan Card=ne2k_pci", "VLAN=0"}
            << QStringList{"Enable Networking=yes"} << QStringList{"Network Card 1"};
        // An empty count means zero cards and no error, unlike a count with unreadable text, which
        // stops the fill.
        QTest::newRow("CardCount empty")
            << QStringList{"[Hardware]", "Network=Yes", "[Network]", "CardCount="}
            << QStringList{"Enable Networking=Yes"} << QStringList{"Network Card 1"};
        // "6000|6001|" splits into "6000", "6001" and an empty last piece, and all three are
        // counted.
        QTest::newRow("trailing bar counts one more listener")
            << QStringList{"[Hardware]",  "Network=Yes",         "[Network]",
                           "CardCount=1", "[Network Card 1]",    "Lan Card=Realtek 8139",
                           "VLAN=0",      "Listeners=6000|6001|"}
            << QStringList{"Network Card 1=Realtek 8139 on VLAN 0 - 3 listener(s)"}
            << QStringList{};
        // Card 1 has no section, so its name and VLAN are empty and the value is just " on VLAN ",
        // trailing space included. For card 2 the text goes connectors, listeners, redirectors,
        // whatever order the keys have in the file, and the one bar in Redirectors makes two.
        QTest::newRow("all three entry kinds in order")
            << QStringList{"[Hardware]",
                           "Network=Yes",
                           "[Network]",
                           "CardCount=2",
                           "[Network Card 2]",
                           "Lan Card=e1000",
                           "VLAN=1",
                           "Redirectors=tcp:1::2|udp:3::4",
                           "Connectors=10.0.0.1:80",
                           "Listeners=90"}
            << QStringList{"Network Card 1= on VLAN ",
                           "Network Card 2=e1000 on VLAN 1 - 1 connector(s) - 1 listener(s) - 2 "
                           "redirector(s)"}
            << QStringList{"Network Card 3"};
        // The count decides, not the sections: [Serial Port 1] exists but stays hidden at 0. The
        // empty ParallelCount reads as zero.
        QTest::newRow("SerialCount 0")
            << QStringList{"[Ports]", "SerialCount=0", "ParallelCount=", "[Serial Port 1]",
                           "Serial=COM1"}
            << QStringList{} << QStringList{"Serial Port 1", "Parallel Port 1"};
        // The reverse case: the count asks for two ports, so port 2 gets a row with an empty value
        // although it has no section.
        QTest::newRow("SerialCount 2, second section missing")
            << QStringList{"[Ports]",
                           "SerialCount=2",
                           "ParallelCount=1",
                           "[Serial Port 1]",
                           "Serial=/dev/ttyS0",
                           "[Parallel Port 1]",
                           "Parallel=/dev/parport0"}
            << QStringList{"Serial Port 1=/dev/ttyS0",
                           "Serial Port 2=", "Parallel Port 1=/dev/parport0"}
            << QStringList{"Serial Port 3"};
        QTest::newRow("USB count missing")
            << QStringList{"[Hardware]", "Enable USB=Yes"} << QStringList{"USB Devices=0 Device(s)"}
            << QStringList{};
        // Unlike CardCount, a USB count that is no number falls back to 0, and conditions() also
        // checks that no error is reported.
        QTest::newRow("USB count not a number")
            << QStringList{"[Hardware]", "Enable USB=Yes", "[USB Devices]", "Count=two"}
            << QStringList{"USB Devices=0 Device(s)"} << QStringList{};
        QTest::newRow("USB off") << QStringList{"[Hardware]", "Enable USB=No", "[USB Devices]",
                                                "Count=3"}
                                 << QStringList{"USB Support=No"} << QStringList{"USB Devices"};
        // A key that is there but empty stays empty; the default bios.bin, seen in the next case,
        // is for a missing key only.
        QTest::newRow("Bios present but empty")
            << QStringList{"[Advanced]", "Bios="} << QStringList{"BIOS Filename="} << QStringList{};
        // RAM has no default, so only its " MB" suffix is left, and {VM NAME} is shown unexpanded.
        QTest::newRow("defaults of missing keys")
            << QStringList{"[General]"}
            << QStringList{"BIOS Filename=bios.bin", "QEMU Window Title={VM NAME}",
                           "Run VM In Debug Mode=No", "RAM (Memory)= MB"}
            << QStringList{"VNC Window No", "VNC Keyboard Language"};
        QTest::newRow("VNC rows and keyboard default")
            << QStringList{"[Hardware]", "VNC Server=Yes", "VNC Number=3"}
            << QStringList{"VNC Window No=3", "VNC Keyboard Language=en-us"} << QStringList{};
        // Only HDASCSI=Yes changes its caption; "yes" leaves disk 1 a plain hard disk. "Hard Disk
        // 0" counts as absent because the search is tied to the start of the row, although "SCSI
        // Hard Disk 0=a.img" contains it.
        QTest::newRow("SCSI captions")
            << QStringList{"[Drives]", "HDA=a.img", "HDASCSI=Yes", "HDBSCSI=yes", "HDB=b.img"}
            << QStringList{"SCSI Hard Disk 0=a.img", "Hard Disk 1=b.img"}
            << QStringList{"Hard Disk 0", "SCSI Hard Disk 1"};
        QTest::newRow("Bluetooth keyboard")
            << QStringList{"[Hardware]", "Enable Bluetooth=Yes", "BTKeyboard=No"}
            << QStringList{"Enable Bluetooth Keyboard=No"} << QStringList{};
    }

    void conditions()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const PropertyViewRows rows = LoadPropertyRows(QStringLiteral("vm"), writeVm(lines));
        // Checked first, because a fill that stopped early leaves rows out and the "absent" checks
        // could then pass for the wrong reason.
        QCOMPARE(rows.error, QString());
        const QStringList all = shown(rows);
        for (const QString &p : present)
            QVERIFY2(all.contains(p),
                     qPrintable(p + QStringLiteral(" not in ") + all.join(QLatin1Char(';'))));
        for (const QString &a : absent) {
            // The leading ^ keeps "Sound Card" from matching "Enable Sound Card=yes", and the
            // closing equals sign would keep "Network Card 1" from matching a card 10. escape()
            // makes characters such as the brackets in "RAM (Memory)" literal.
            const QStringList hits = all.filter(QRegularExpression(
                QLatin1Char('^') + QRegularExpression::escape(a) + QLatin1Char('=')));
            QVERIFY2(hits.isEmpty(), qPrintable(a + QStringLiteral(" shown")));
        }
    }

    // Row order, tags and item numbers of a VM with every optional row.
    void hardwareRowsInOrder()
    {
        // Cards and ports have counts but no sections of their own, which is enough to give them
        // rows.
        const QString vm = writeVm(
            {"[General]", "Arc=x86", "Last Run=yesterday", "VM Store=Store A", "[Hardware]",
             "Network=Yes", "Enable USB=Yes", "Enable Bluetooth=Yes", "[Audio]", "Enable Sound=Yes",
             "[Network]", "CardCount=2", "[Ports]", "SerialCount=1", "ParallelCount=2"});
        const PropertyViewRows rows = LoadPropertyRows(QStringLiteral("Alpha"), vm);
        QCOMPARE(captions(rows.hardware), QStringList({"Virtual Machine Name",
                                                       "Machine Type",
                                                       "CPU Type",
                                                       "CPU Model",
                                                       "No of CPUs",
                                                       "Operating System",
                                                       "RAM (Memory)",
                                                       "Enable Sound Card",
                                                       "Sound Card",
                                                       "Enable Networking",
                                                       "Network Card 1",
                                                       "Network Card 2",
                                                       "Video Card",
                                                       "Full Screen Display",
                                                       "USB Support",
                                                       "USB Devices",
                                                       "Use Vantrel QEMU Client",
                                                       "Serial Port 1",
                                                       "Parallel Port 1",
                                                       "Parallel Port 2",
                                                       "Enable Bluetooth",
                                                       "Enable Bluetooth Keyboard",
                                                       "VM Store",
                                                       "Firmware",
                                                       "TPM 2.0",
                                                       "Display",
                                                       "VirtIO Random Number Generator",
                                                       "VirtIO Memory Balloon",
                                                       "Last Run"}));
        QList<int> tags;
        QStringList items;
        for (const PropertyRow &r : rows.hardware) {
            tags << r.tag;
            items << r.item;
        }
        // Tags are not unique: both network cards have 57 and both parallel ports 73, so a row of
        // these kinds is identified by its tag and item together.
        QCOMPARE(tags, QList<int>({51, 71, 58, 58, 3,  0,  2,  19, 59, 45, 57, 57, 60, 6, 4,
                                   63, 56, 72, 73, 73, 75, 76, 5,  80, 81, 82, 85, 86, 1}));
        // Positions 10 and 11 are the two network cards, and 17 to 19 the serial port and the two
        // parallel ports. Numbering starts at 1 again for each kind, hence "1", "1", "2". A row
        // added further up shifts these positions.
        QCOMPARE(items.mid(10, 2), QStringList({"1", "2"}));
        QCOMPARE(items.mid(17, 3), QStringList({"1", "1", "2"}));
        QVERIFY(items.first().isEmpty());
        // The name is the one passed in, not one taken from the file name, while the last row's
        // value is read from the file.
        QCOMPARE(rows.hardware.first().value, QStringLiteral("Alpha"));
        QCOMPARE(rows.hardware.last().value, QStringLiteral("yesterday"));
        // All nine drive rows are expected even though the file has no [Drives] section.
        QCOMPARE(
            captions(rows.drives),
            QStringList({"Hard Disk 0", "Hard Disk 1", "Hard Disk 2", "Hard Disk 3",
                         "Floppy Drive 0", "Floppy Drive 1", "CD-ROM", "Boot Drive", "Snapshot"}));
        QCOMPARE(rows.advanced.size(), 28); // x86: no PROM and no semihosting row
        QCOMPARE(rows.advanced.last().caption, QStringLiteral("Optional Launch Data"));
    }

    // A path that was never created gives no error: its counts read as empty, so the numbered rows
    // drop out and the fixed ones remain.
    void missingFileShowsEmptyRows()
    {
        const PropertyViewRows rows =
            LoadPropertyRows(QStringLiteral("gone"), m_dir.filePath("gone.vm2"));
        QCOMPARE(rows.error, QString());
        // Every unconditional row, sound and the display included.
        QCOMPARE(rows.hardware.size(), 17);
        QCOMPARE(rows.drives.size(), 9);
        // Row 6 is RAM here as in the full list, since no optional row comes before it.
        QCOMPARE(rows.hardware.at(6).value, QStringLiteral(" MB"));
    }

    // {vm} stands for the file's path, which is known only once the test has written the file.
    // lastRow is the row added just before the bad count was read.
    void badCountStopsTheFill_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("lastRow");
        QTest::newRow("CardCount")
            << QStringList{"[Hardware]", "Network=Yes", "[Network]", "CardCount=two"}
            << "'two' is not a valid integer value\nCardCount in [Network] of {vm}"
            << "Enable Networking";
        // The whole text has to be a number: "1x" is refused rather than read as 1.
        QTest::newRow("SerialCount")
            << QStringList{"[Ports]", "SerialCount=1x"}
            << "'1x' is not a valid integer value\nSerialCount in [Ports] of {vm}"
            << "Use Vantrel QEMU Client";
        // SerialCount is valid and its row already added when ParallelCount fails, so the fill
        // ends after Serial Port 1.
        QTest::newRow("ParallelCount")
            << QStringList{"[Ports]", "SerialCount=1", "ParallelCount=?"}
            << "'?' is not a valid integer value\nParallelCount in [Ports] of {vm}"
            << "Serial Port 1";
    }

    void badCountStopsTheFill()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, message);
        QFETCH(QString, lastRow);
        const QString vm = writeVm(lines);
        const PropertyViewRows rows = LoadPropertyRows(QStringLiteral("vm"), vm);
        // replace() changes the string it is called on, so it works on a copy of the message.
        QCOMPARE(rows.error, QString(message).replace("{vm}", vm));
        QCOMPARE(rows.hardware.last().caption, lastRow);
        // Both views are filled after the hardware rows, so an error there leaves them empty.
        QVERIFY(rows.drives.isEmpty());
        QVERIFY(rows.advanced.isEmpty());
    }

    // The count is the number of bars plus one, except that an empty value gives 0. A lone "|"
    // therefore counts as two empty entries.
    void countCardEntries_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("one") << "6000" << 1;
        QTest::newRow("two") << "6000|6001" << 2;
        QTest::newRow("trailing bar") << "6000|" << 2;
        QTest::newRow("bar only") << "|" << 2;
    }

    void countCardEntries()
    {
        QFETCH(QString, value);
        QFETCH(int, count);
        const QString vm = writeVm({"[Network Card 3]", "Listeners=" + value});
        QCOMPARE(CountCardEntries(vm, 3, QStringLiteral("Listeners")), count);
        // Only card 3 has a section in this file, so asking for card 1 shows that the number picks
        // the section and that a missing one counts as 0.
        QCOMPARE(CountCardEntries(vm, 1, QStringLiteral("Listeners")), 0);
    }
};

// Starts the tests with a QCoreApplication, so they need no display. The moc file has to be
// included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestPropertyViews)
#include "tst_propertyviews.moc"
