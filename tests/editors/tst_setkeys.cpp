// `vantrel-cli set`'s keys: each writes what its editor writes, with the
// editor's checks; a command line is planned whole before anything is written.
#include "TestProgramFolder.h"
#include "editors/SetKeys.h"
#include "platform/HostMemory.h"
#include "platform/IniFile.h"

#include <QtTest>

using Writes = QStringList; // "Section|Key|Value"

// Checks only the planned writes and messages of PlanSetKeys; apart from the one key the media
// test sets up, nothing is written to the VM through these tests.
class TestSetKeys : public QObject
{
    Q_OBJECT

private slots:
    // A row fills in either the writes or the error, never both. Writes are listed in the order
    // they are planned, which follows the command line.
    void plans_data()
    {
        QTest::addColumn<QStringList>("assignments");
        QTest::addColumn<Writes>("expected"); // empty: refused
        QTest::addColumn<QString>("error");   // a part of the message

        QTest::newRow("memory and processors")
            << QStringList{"ram=512", "cpus=2"}
            << Writes{"Hardware|RAM|512", "Hardware|Processors|2"} << "";
        QTest::newRow("memory not a number")
            << QStringList{"ram=lots"} << Writes{} << "'lots' is not a valid integer value";
        // The limit is the memory of the machine running the test, so the value is worked out
        // here: with 16384 MB it would be 16385. The expected text stops before the upper bound
        // for the same reason.
        QTest::newRow("memory beyond the host")
            << QStringList{"ram=" + QString::number(PhysicalMemoryMb() + 1)} << Writes{}
            << "RAM (MB) must be between 1 and";
        QTest::newRow("no processors")
            << QStringList{"cpus=0"} << Writes{} << "Processors must be between 1 and 255";
        // The CPU dialog's writes: the width's first processor, the machine
        // type kept, the 64-bit emulator.
        QTest::newRow("width 64") << QStringList{"width=64"}
                                  << Writes{"Hardware|CPUArc|64 Bit",
                                            "Hardware|CPUType|Qemu 64 Bit",
                                            "Hardware|MachineType|Standard PCI Based PC",
                                            "Hardware|CID|qemu64",
                                            "Hardware|MID|pc",
                                            "General|Qemu EXE|qemu-system-x86_64.exe"}
                                  << "";
        // A later key sees the earlier one: qemu64 is a 64-bit processor.
        QTest::newRow("width then processor")
            << QStringList{"width=64", "cpu=phenom"}
            << Writes{"Hardware|CPUArc|64 Bit",
                      "Hardware|CPUType|Qemu 64 Bit",
                      "Hardware|MachineType|Standard PCI Based PC",
                      "Hardware|CID|qemu64",
                      "Hardware|MID|pc",
                      "General|Qemu EXE|qemu-system-x86_64.exe",
                      "Hardware|CPUArc|64 Bit",
                      "Hardware|CPUType|Phenom",
                      "Hardware|MachineType|Standard PCI Based PC",
                      "Hardware|CID|phenom",
                      "Hardware|MID|pc",
                      "General|Qemu EXE|qemu-system-x86_64.exe"}
            << "";
        // The same processor passes after width=64 above. Alone it is checked against the VM's
        // current width and is refused.
        QTest::newRow("processor of the other width")
            << QStringList{"cpu=phenom"} << Writes{} << "Unknown processor phenom (valid: ";
        QTest::newRow("width 48") << QStringList{"width=48"} << Writes{} << "32 or 64";
        // The short id typed by the user becomes three keys: the card's display name, its number 5
        // and the id itself.
        QTest::newRow("network card by id")
            << QStringList{"nic=e1000"}
            << Writes{"Network Card 1|Lan Card|Intel E1000", "Network Card 1|Lan Card ID|5",
                      "Network Card 1|LID|e1000"}
            << "";
        QTest::newRow("unknown network card")
            << QStringList{"nic=tulip"} << Writes{}
            << "Unknown network card tulip (valid: rtl8139, ne2k_pci, i82551";
        QTest::newRow("video and sound") << QStringList{"video=std", "sound=ac97"}
                                         << Writes{"Hardware|Video Card|Standard VGA Card",
                                                   "Hardware|VideoID|1",
                                                   "Hardware|VID|std",
                                                   "Audio|SoundCard|Intel AC97 Audio",
                                                   "Audio|SoundID|1",
                                                   "Audio|SID|ac97"}
                                         << "";
        // Choosing a lasting boot drive also empties Boot Once, so an earlier one-time choice
        // cannot override it.
        QTest::newRow("boot drive cancels boot-once")
            << QStringList{"boot=cd"}
            << Writes{"Drives|Boot Drive|CD-ROM", "Drives|Boot Drive ID|2", "Drives|Boot Once|"}
            << "";
        // Stores just the drive's number, 2 for the CD as above, and leaves the lasting Boot Drive
        // keys alone.
        QTest::newRow("boot-once")
            << QStringList{"boot-once=cd"} << Writes{"Drives|Boot Once|2"} << "";
        QTest::newRow("unknown boot drive")
            << QStringList{"boot=usb"} << Writes{}
            << "Unknown boot drive usb (valid: hd, floppy, cd, none)";
        QTest::newRow("missing CD image")
            << QStringList{"cdrom=/no/such.iso"} << Writes{} << "No image file at /no/such.iso";
        // An empty value is allowed and skips the check for an existing image, which would
        // otherwise refuse it as in the case above.
        QTest::newRow("eject") << QStringList{"cdrom="} << Writes{"Drives|CDROM|"} << "";
        // The valid ram=512 in front does not help: one bad key refuses the whole command line.
        QTest::newRow("unknown key")
            << QStringList{"ram=512", "colour=blue"} << Writes{}
            << "Unknown key colour (valid: os, ram, cpus, width, cpu, machine, nic";
        // Today's hardware rows.
        QTest::newRow("UEFI, TPM, VirtIO")
            << QStringList{"firmware=uefi", "tpm=yes", "disk-bus=virtio", "rng=yes", "balloon=no"}
            << Writes{"Hardware|Firmware|UEFI", "Hardware|TPM|Yes", "Drives|HDABus|VirtIO",
                      "Drives|HDASCSI|No",      "Hardware|RNG|Yes", "Hardware|Balloon|No"}
            << "";
        QTest::newRow("Secure Boot needs q35")
            << QStringList{"firmware=uefi-secure"} << Writes{} << "needs the q35 chipset";
        // The chipset check sees machine=q35 although it is only planned, not yet in the file, so
        // the order of the two keys matters. Changing the machine also writes the processor keys
        // and the emulator again, here with their 32-bit values.
        QTest::newRow("Secure Boot after q35")
            << QStringList{"machine=q35", "firmware=uefi-secure"}
            << Writes{"Hardware|CPUArc|32 Bit",
                      "Hardware|CPUType|Qemu 32 Bit",
                      "Hardware|MachineType|Standard PC (Q35 + ICH9, PCI Express)",
                      "Hardware|CID|qemu32",
                      "Hardware|MID|q35",
                      "General|Qemu EXE|qemu.exe",
                      "Hardware|Firmware|UEFI with Secure Boot"}
            << "";
        QTest::newRow("unknown firmware")
            << QStringList{"firmware=coreboot"} << Writes{}
            << "Unknown firmware coreboot (valid: bios, uefi, uefi-secure)";
        // Switches take the words yes or no; 1 is refused rather than read as yes.
        QTest::newRow("yes or no") << QStringList{"tpm=1"} << Writes{} << "yes or no, not 1";
        QTest::newRow("open display without a password")
            << QStringList{"display=vnc", "display-remote=yes"} << Writes{} << "needs a password";
        // A password given on the command line itself is refused, and the message points to the
        // "-" form instead.
        QTest::newRow("display password, typed")
            << QStringList{"display-password=secret"} << Writes{} << "display-password=-";
        // The password has to come before display-remote=yes, which looks for one among the keys
        // planned so far. The plan records only that there is a password, as "Yes", and holds no
        // password text.
        QTest::newRow("display reachable with a password")
            << QStringList{"display=spice", "display-password=-", "display-remote=yes"}
            << Writes{"Hardware|Display|SPICE", "Hardware|Display Password|Yes",
                      "Hardware|Display Remote|Yes"}
            << "";
        QTest::newRow("sound library")
            << QStringList{"audio=alsa"}
            << Writes{"Advanced|Audio Output|ALSA", "Advanced|AOID|1", "Advanced|AOItem|alsa"}
            << "";
        QTest::newRow("unknown sound library")
            << QStringList{"audio=dsound"} << Writes{} << "(valid: pa, alsa, sdl, none)";
        // Without an equals sign this is no assignment at all, which differs from "cdrom=", where
        // the value is present but empty.
        QTest::newRow("no value") << QStringList{"ram"} << Writes{} << "Expected KEY=VALUE";
    }

    void plans()
    {
        QFETCH(QStringList, assignments);
        QFETCH(Writes, expected);
        QFETCH(QString, error);
        // Built anew for each row, so a case starts from a newly created VM and not from what
        // another case left.
        TestProgramFolder tf;
        tf.select(tf.addCreatedVm("Test"));
        VMKeyWrites writes;
        QString problem;
        const bool ok = PlanSetKeys(tf.ctx(), tf.vm(), assignments, &writes, &problem);
        // An empty error column means the plan must succeed, so a wrong refusal and a wrong
        // acceptance both fail here.
        QCOMPARE(ok, error.isEmpty());
        if (!ok) {
            // Only a part is compared, since messages may go on with a long list of valid names or
            // a limit that depends on the host.
            QVERIFY2(problem.contains(error), qPrintable(problem));
            return;
        }
        // Flattened to text so that one comparison covers count, order and repeats. "width then
        // processor" relies on this, as it expects the same six keys twice.
        Writes got;
        for (const auto &w : writes)
            got << w.section + '|' + w.key + '|' + w.value;
        QCOMPARE(got, expected);
    }

    // A CD image in the media folder is stored as the CD-ROM editor stores
    // it, and takes the place of the host's drive.
    void mediaImageStoredAsTheEditorDoes()
    {
        TestProgramFolder tf;
        // The image must really exist, because cdrom= refuses a path with no file.
        const QString iso = tf.writeFile("Media/install.iso", "x");
        tf.select(tf.addCreatedVm("Test", "Test.qcow2"));
        // With the host's drive in use, the plan has to switch it off as well. Without this line
        // the extra write would have no reason, as "eject" shows with its single CDROM write.
        QVERIFY(IniFile::writeString(tf.vm(), "Drives", "Use System CD", "Yes"));
        VMKeyWrites writes;
        QString problem;
        QVERIFY2(PlanSetKeys(tf.ctx(), tf.vm(), {"cdrom=" + iso}, &writes, &problem),
                 qPrintable(problem));
        // Checked before the at() calls below, which must not be given an index beyond the end.
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes.at(0).key, QStringLiteral("Use System CD"));
        QCOMPARE(writes.at(0).value, QStringLiteral("No"));
        // The full path is replaced by one relative to {VT}, with backslashes and a lower-case
        // "media", although the file was created under "Media/".
        QCOMPARE(writes.at(1).value, QStringLiteral("{VT}\\media\\install.iso"));
    }
};

// The planning needs no window, so a QCoreApplication is enough to run it.
QTEST_GUILESS_MAIN(TestSetKeys)
#include "tst_setkeys.moc"
