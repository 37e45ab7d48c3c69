/*
 * Exports a virtual machine's ini settings as a libvirt domain and checks that the XML means what
 * the settings say. Each machine test builds a throw-away program folder, writes section/key/value
 * triples over a created machine, selects it and calls ExportDomain. The XML is then read back
 * with XmlValues, judged by libvirt's schema through virt-xml-validate, or handed to ImportDomain
 * in a second folder to see which keys survive. What cannot be carried over has to show up as a
 * warning or as a refusal with its reason. Machine files and keys are written before the machine
 * is selected and exported.
 */
#include "libvirt/DomainExport.h"
#include "libvirt/DomainImport.h"
#include "launch/MachineServices.h"
#include "vmdef/Stores.h"
#include "platform/IniFile.h"

#include "DomainXmlQuery.h"
#include "TestProgramFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using Keys = QList<QStringList>;
// path -> expected values, "path=v1,v2"; an empty list after '=' means none.
using Expect = QStringList;

// Test data columns go through Qt's meta-type system, so the list type is declared to it; Expect
// is a plain QStringList, which Qt knows already. Each inner list must hold section, key and value
// in that order, as the tests read at(0) to at(2) without looking at the size.
Q_DECLARE_METATYPE(Keys)

class TestDomainExport : public QObject
{
    Q_OBJECT

    // What libvirt's own schema says of xml; empty when it is valid.
    static QString validate(const QString &xml)
    {
        // The directory and the XML in it are removed when this function returns, so the validator
        // has to end before that.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("d.xml"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(xml.toUtf8()) < 0)
            return QStringLiteral("cannot write");
        // Closing flushes the buffered text to disk; without it the validator, a separate process,
        // could read an empty or cut-off file.
        f.close();
        QProcess p;
        // Errors and normal output are read as one text, so that a failed test shows the
        // validator's whole answer.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the schema makes the tool check against the domain schema instead of picking one
        // from the root element.
        p.start(QStringLiteral("virt-xml-validate"), {file, QStringLiteral("domain")});
        // This is false after 30 seconds, and also when the program could not be started at all,
        // so both end in the same message.
        if (!p.waitForFinished(30000))
            return QStringLiteral("virt-xml-validate did not end");
        return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAll());
    }

private slots:
    // Qt Test runs this before the other tests and, when it fails, runs none of them. A missing
    // validator therefore fails the run here once, with a message naming the packages, instead of
    // failing in every row.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("virt-xml-validate")).isEmpty(),
                 "virt-xml-validate (libvirt-clients, libxml2-utils) is not installed");
    }

    // Each row gives the keys laid over a created machine, the values expected in the XML, and
    // pieces of text the warnings must contain. An empty warnings list is a demand of its own: the
    // export must then warn of nothing.
    void exportMeansTheLaunch_data()
    {
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<Expect>("expect");
        QTest::addColumn<QStringList>("warnings");

        // No keys are changed, so this pins what the defaults of a created machine turn into.
        // "features/acpi@*" asks only that the element is there, while "os@firmware=" and
        // "devices/audio@type=" ask that no such value exists.
        QTest::newRow("created machine") << Keys{}
                                         << Expect{"name=Box",
                                                   "memory=64",
                                                   "vcpu=1",
                                                   "os/type@arch=i686",
                                                   "os/type@machine=pc",
                                                   "os/boot@dev=hd",
                                                   "cpu/model=qemu32",
                                                   "clock@offset=localtime",
                                                   "features/acpi@*",
                                                   "devices/disk/driver@type=qcow2",
                                                   "devices/disk/target@dev=hda",
                                                   "devices/disk/target@bus=ide",
                                                   "devices/interface@type=user",
                                                   "devices/interface/model@type=rtl8139",
                                                   "devices/sound@model=es1370",
                                                   "devices/video/model@type=cirrus",
                                                   "devices/serial@type=vc",
                                                   "devices/parallel@type=vc",
                                                   "devices/controller@model=none",
                                                   "devices/graphics@autoport=yes",
                                                   "devices/memballoon@model=none",
                                                   "os@firmware=",
                                                   "devices/audio@type="}
                                         << QStringList{};
        // Two disks are expected, in document order: the raw image, then the CD. The CPU "Default"
        // must leave out cpu/model altogether, and boot drive 2 must become cdrom.
        QTest::newRow("64 bit, smp, std vga, raw, boot cd, utc")
            << Keys{{"Hardware", "CPUArc", "64 Bit"},         {"Hardware", "CID", "Default"},
                    {"Hardware", "Processors", "4"},          {"Hardware", "VID", "std"},
                    {"Hardware", "Use Local Time", "No"},     {"Drives", "HDA", "raw.img"},
                    {"Drives", "CDROM", "/srv/iso/boot.iso"}, {"Drives", "Boot Drive ID", "2"}}
            << Expect{"os/type@arch=x86_64",
                      "vcpu=4",
                      "cpu/model=",
                      "os/boot@dev=cdrom",
                      "devices/video/model@type=vga",
                      "clock@offset=utc",
                      "devices/disk@device=disk|cdrom",
                      "devices/disk/driver@type=raw|raw",
                      "devices/disk/source@file=*/VMs/raw.img|/srv/iso/boot.iso"}
            << QStringList{"CDROM"}; // the CD image does not exist: said so
        // Only HDB and HDC move to the SCSI bus, where names and units count from the start again:
        // sda and sdb, units 0 and 1, while HDA stays hda. The list of units has two entries for
        // four disks, so the IDE disk and the floppy must carry none. A path under /dev makes the
        // disk a block device. The floppy image is not created by the test, hence the warning.
        QTest::newRow("scsi disks, floppies, vmdk")
            << Keys{{"Drives", "HDBSCSI", "Yes"},   {"Drives", "HDB", "b.vmdk"},
                    {"Drives", "HDCSCSI", "Yes"},   {"Drives", "HDC", "/dev/sdz"},
                    {"Drives", "FloppyA", "a.img"}, {"Drives", "Boot Drive ID", "1"}}
            << Expect{"devices/disk/target@dev=hda|sda|sdb|fda",
                      "devices/disk/target@bus=ide|scsi|scsi|fdc",
                      "devices/disk/driver@type=qcow2|vmdk|raw|raw",
                      "devices/disk@type=file|file|block|file",
                      "devices/disk/address@unit=0|1",
                      "devices/controller@type=usb|scsi",
                      "os/boot@dev=fd"}
            << QStringList{"FloppyA"};
        // Card 1 has port redirections and so leaves the interface list for raw QEMU arguments:
        // "tcp:2222::22" becomes "hostfwd=tcp::2222-:22", and the MAC keeps its mixed case. That
        // leaves three interfaces for four cards. The other warnings come from the listener on
        // card 3, from cards 3 and 4 being on the same VLAN, and from the malformed MAC of card 4.
        QTest::newRow("every network kind")
            << Keys{{"Network", "CardCount", "4"},
                    {"Network Card 1", "LID", "e1000"},
                    {"Network Card 1", "MAC", "52:54:00:AB:cd:01"},
                    {"Network Card 1", "Redirectors", "tcp:2222::22|udp:5353::53"},
                    {"Network Card 2", "LID", "virtio"},
                    {"Network Card 2", "VLAN", "1"},
                    {"Network Card 2", "VLAN Type", "TAP Networking"},
                    {"Network Card 2", "TapID", "tap7"},
                    {"Network Card 3", "LID", "pcnet"},
                    {"Network Card 3", "VLAN", "2"},
                    {"Network Card 3", "VLAN Type", "User Networking"},
                    {"Network Card 3", "Listeners", "1234"},
                    {"Network Card 4", "LID", "ne2k_pci"},
                    {"Network Card 4", "VLAN", "2"},
                    {"Network Card 4", "VLAN Type", "User Networking"},
                    {"Network Card 4", "MAC", "not-a-mac"}}
            << Expect{"devices/interface@type=ethernet|user|user",
                      "devices/interface/model@type=virtio|pcnet|ne2k_pci",
                      "devices/interface/target@dev=tap7",
                      "commandline/arg@value=-netdev|user,id=vtnet1,hostfwd=tcp::2222-:22,"
                      "hostfwd=udp::5353-:53|-device|e1000,netdev=vtnet1,mac=52:54:00:AB:cd:01"}
            << QStringList{"Network card 1", "socket", "share VLAN 2", "not a MAC"};
        // With the network switched off, no interface element may remain, although the created
        // machine has a card.
        QTest::newRow("network off") << Keys{{"Hardware", "Network", "No"}}
                                     << Expect{"devices/interface@type="} << QStringList{};
        // The type numbers differ between the port kinds: for serial ports 1 is a device, 2 a file
        // and 3 TCP, while for the parallel port 1 is a file. The TCP port has no path, so two
        // paths are expected for three ports. "listen" becomes mode bind; "wait" has no
        // counterpart and must be warned of.
        QTest::newRow("serial and parallel ports")
            << Keys{{"Ports", "SerialCount", "3"},
                    {"Serial Port 1", "SerialTy", "2"},
                    {"Serial Port 1", "Serial", "/tmp/ser.log"},
                    {"Serial Port 2", "SerialTy", "3"},
                    {"Serial Port 2", "IP", "0.0.0.0"},
                    {"Serial Port 2", "Port", "4555"},
                    {"Serial Port 2", "listen", "1"},
                    {"Serial Port 2", "wait", "1"},
                    {"Serial Port 3", "SerialTy", "1"},
                    {"Serial Port 3", "Serial", "/dev/ttyS0"},
                    {"Parallel Port 1", "ParallelTy", "1"},
                    {"Parallel Port 1", "Parallel", "/tmp/lp.out"}}
            << Expect{"devices/serial@type=file|tcp|dev",
                      "devices/serial/source@path=/tmp/ser.log|/dev/ttyS0",
                      "devices/serial/source@mode=bind",
                      "devices/serial/source@service=4555",
                      "devices/serial/target@port=0|1|2",
                      "devices/parallel@type=file"}
            << QStringList{"waits for a connection"};
        // A count of 0 must remove the ports that a created machine has by default.
        QTest::newRow("no ports") << Keys{{"Ports", "SerialCount", "0"},
                                          {"Ports", "ParallelCount", "0"}}
                                  << Expect{"devices/serial@type=", "devices/parallel@type="}
                                  << QStringList{};
        // The vendor ID is stored without a prefix and exported with one, 46d as 0x46d. Display
        // number 3 becomes port 5900 + 3 = 5903. The tablet is expected ahead of the keyboard
        // although no USB device entry asks for it, and the USB drive follows the IDE disk.
        QTest::newRow("usb, vnc, tablet, devices")
            << Keys{{"Hardware", "Enable USB", "Yes"},
                    {"Hardware", "VNC Server", "Yes"},
                    {"Hardware", "VNC Number", "3"},
                    {"Hardware", "Keyboard", "de"},
                    {"USB Devices", "Count", "3"},
                    {"USB Device 1", "Type", "HW"},
                    {"USB Device 1", "VendID", "46d"},
                    {"USB Device 1", "ProdID", "c52b"},
                    {"USB Device 2", "Type", "KEYBOARD"},
                    {"USB Device 3", "Type", "DRIVE"},
                    {"USB Device 3", "DrivePath", "stick.img"},
                    {"Hardware", "Enable Bluetooth", "Yes"}}
            << Expect{"devices/controller@model=piix3-uhci",
                      "devices/input@type=tablet|keyboard",
                      "devices/hostdev/source/vendor@id=0x46d",
                      "devices/graphics@port=5903",
                      "devices/graphics@keymap=de",
                      "devices/disk/target@bus=ide|usb"}
            << QStringList{"Bluetooth"};
        // The start time is taken as UTC: 2009-03-01 06:00:00 is 1235887200 seconds after the
        // epoch, and the one-digit hour must be understood. With the ACPI key at Yes no acpi
        // element is expected, whereas the created machine has one. "all" yields four sound models
        // and a warning for adlib. "Do Not Apply" becomes -snapshot, placed ahead of the extra
        // options, whose quotes are gone once they are split into arguments.
        QTest::newRow("sound all, clock date, hacks, extras")
            << Keys{{"Audio", "SID", "all"},
                    {"Advanced", "Start Time", "2009-03-01T6:00:00"},
                    {"Advanced", "Enable HAL Hack", "Yes"},
                    {"Advanced", "Disable HPET", "Yes"},
                    {"Advanced", "ACPI", "Yes"},
                    {"Hardware", "Do Not Apply", "Yes"},
                    {"Hardware", "Full Screen Display", "Yes"},
                    {"Advanced", "OptionalString", "-device \"virtio-rng-pci\" -no-shutdown"}}
            << Expect{"devices/sound@model=sb16|es1370|ac97|pcspk",
                      "clock@offset=absolute",
                      "clock@start=1235887200",
                      "clock/timer@name=rtc|hpet",
                      "features/acpi=",
                      "commandline/arg@value=-snapshot|-device|virtio-rng-pci|-no-shutdown"}
            << QStringList{"adlib", "Full screen", "-snapshot", "Extra options"};
        // SCSI and SATA disks share the sd letters, so HDB is sda, HDC sdb and the CD sdc. Four
        // disks give three unit numbers: the virtio disk has none, the SCSI disk has 0, and HDC
        // and the CD have 2 and 3. HDC and the CD-ROM lay claim to one IDE place, which must be
        // warned of. Secure boot brings the two firmware features and SMM.
        QTest::newRow("q35, secure boot, every disk bus, usb 3")
            << Keys{{"Hardware", "MID", "q35"},
                    {"Hardware", "Firmware", "UEFI with Secure Boot"},
                    {"Drives", "HDABus", "VirtIO"},
                    {"Drives", "HDB", "b.vmdk"},
                    {"Drives", "HDBBus", "SCSI"},
                    {"Drives", "HDBSCSI", "Yes"},
                    {"Drives", "HDC", "raw.img"},
                    {"Drives", "CDROM", "/srv/iso/boot.iso"},
                    {"Hardware", "Enable USB", "Yes"}}
            << Expect{"os/type@machine=q35",
                      "os@firmware=efi",
                      "os/firmware/feature@name=enrolled-keys|secure-boot",
                      "os/nvram=", // the variable store goes along only as a copy
                      "features/smm@state=on",
                      "devices/disk/target@bus=virtio|scsi|sata|sata",
                      "devices/disk/target@dev=vda|sda|sdb|sdc",
                      "devices/disk/driver@cache=writeback",
                      "devices/disk/driver@discard=unmap",
                      "devices/disk/address@unit=0|2|3",
                      "devices/controller@model=qemu-xhci|lsilogic"}
            << QStringList{"CDROM", "share the same IDE place", "UEFI variables"};
        // Plain UEFI must ask for no firmware feature and no SMM, in contrast to secure boot, and
        // on the pc machine the disks keep the IDE bus and hd names. The CD is hdc although there
        // is no hdb.
        QTest::newRow("uefi on pc, ide stays ide")
            << Keys{{"Hardware", "Firmware", "UEFI"}, {"Drives", "CDROM", "/srv/iso/boot.iso"}}
            << Expect{"os@firmware=efi", "os/firmware/feature@name=", "features/smm@state=",
                      "devices/disk/target@bus=ide|ide", "devices/disk/target@dev=hda|hdc"}
            << QStringList{"CDROM", "UEFI variables"};
        // The SPICE display takes its port from the VNC number, 5900 + 2 = 5902. Its address is
        // checked both as the attribute of graphics and in the listen element. A display that is
        // not remote stays on loopback without a warning, even though the test has stored a
        // password.
        QTest::newRow("tpm, rng, balloon, qxl, spice on loopback, alsa")
            << Keys{{"Hardware", "TPM", "Yes"},       {"Hardware", "RNG", "Yes"},
                    {"Hardware", "Balloon", "Yes"},   {"Hardware", "VID", "qxl"},
                    {"Hardware", "Display", "SPICE"}, {"Hardware", "VNC Number", "2"},
                    {"Advanced", "AOItem", "alsa"}}
            << Expect{"devices/tpm@model=tpm-tis",
                      "devices/tpm/backend@type=emulator",
                      "devices/rng/backend=/dev/urandom",
                      "devices/memballoon@model=virtio",
                      "devices/video/model@type=qxl",
                      "devices/graphics@type=spice",
                      "devices/graphics@port=5902",
                      "devices/graphics@listen=127.0.0.1",
                      "devices/graphics/listen@address=127.0.0.1",
                      "devices/audio@type=alsa"}
            << QStringList{};
        // The machine asks for a remote display and has a password, but this export does not
        // include secrets. It must fall back to loopback rather than open a display without its
        // password, and must say so.
        QTest::newRow("remote vnc: no password in printed xml, loopback")
            << Keys{{"Hardware", "Display", "VNC"},
                    {"Hardware", "Display Remote", "Yes"},
                    {"Hardware", "VNC Number", "5"}}
            << Expect{"devices/graphics@type=vnc", "devices/graphics@port=5905",
                      "devices/graphics@listen=127.0.0.1", "devices/graphics@passwd="}
            << QStringList{"password is left out"};
        QTest::newRow("display none") << Keys{{"Hardware", "Display", "None"}}
                                      << Expect{"devices/graphics@type="} << QStringList{};
        // An SDL window has no graphics type of its own here: a VNC display with an automatic port
        // stands in for it, and the warning says so. The dsound output must yield no audio
        // element.
        QTest::newRow("sdl window, sound server of the desktop")
            << Keys{{"Hardware", "Display", "SDL"}, {"Advanced", "AOItem", "dsound"}}
            << Expect{"devices/graphics@type=vnc", "devices/graphics@autoport=yes",
                      "devices/audio@type="}
            << QStringList{"SDL display"};
        // The kernel path is stored with the {VT} placeholder and backslashes and must come out as
        // a real path with forward slashes. The empty HDA leaves the machine without its hard disk
        // image.
        QTest::newRow("arm board with kernel")
            << Keys{{"General", "Arc", "arm"},      {"Hardware", "MID", "versatilepb"},
                    {"Hardware", "CID", "Default"}, {"Hardware", "Kernel", "{VT}\\images\\zImage"},
                    {"Drives", "HDA", ""},          {"Hardware", "VID", "std"}}
            << Expect{"os/type@arch=armv7l", "os/type@machine=versatilepb",
                      "os/kernel=*/images/zImage", "features/acpi="}
            << QStringList{};
    }

    // Builds the row's machine, exports it, has the schema judge the XML, then compares values and
    // warnings. The schema comes first, as a wrong value in an invalid document would hide the
    // real cause.
    void exportMeansTheLaunch()
    {
        QFETCH(Keys, keys);
        QFETCH(Expect, expect);
        QFETCH(QStringList, warnings);
        TestProgramFolder tf;
        // A qcow2 and a vmdk header, as the format is read from the file.
        tf.writeFile(QStringLiteral("VMs/Box.qcow2"), QByteArray("QFI\xfb\0\0\0\3", 8));
        tf.writeFile(QStringLiteral("VMs/b.vmdk"), QByteArray("KDMV\1\0\0\0"));
        // Zeros match no image header, so this file has to be reported as raw.
        tf.writeFile(QStringLiteral("VMs/raw.img"), QByteArray(512, '\0'));
        // The rows with UEFI need this variable store next to the machine; it is written for the
        // other rows too, where no warning may mention it.
        tf.writeFile(QStringLiteral("VMs/Box_VARS.fd"), QByteArray(4096, '\0'));
        const QString vm = tf.addCreatedVm(QStringLiteral("Box"), QStringLiteral("Box.qcow2"));
        // The row's keys replace what the created machine already holds, and they are in the file
        // before the machine is selected.
        for (const QStringList &k : keys)
            QVERIFY(IniFile::writeString(vm, k.at(0), k.at(1), k.at(2)));
        tf.select(vm);
        QString error;
        // Every row gets a display password, so the search for it further down tests something in
        // each of them.
        QVERIFY(WriteDisplayPassword(tf.ctx(), tf.vm(), QStringLiteral("s3cret"), &error));

        DomainExportOptions opt;
        // "qemu" is libvirt's name for plain emulation.
        opt.domainType = QStringLiteral("qemu");
        DomainExport result;
        QVERIFY2(ExportDomain(tf.ctx(), tf.vm(), opt, &result, &error), qPrintable(error));
        const QString invalid = validate(result.xml);
        QVERIFY2(invalid.isEmpty(), qPrintable(invalid + result.xml));
        // includeSecrets is left at its default here, and with that the password may stand nowhere
        // in the XML, be it an attribute, a text or a command-line argument.
        QVERIFY(!result.xml.contains(QLatin1String("s3cret")));

        for (const QString &e : expect) {
            // Only the first '=' separates path and values. Later ones belong to the value, as in
            // "commandline/arg@value=-netdev|user,id=vtnet1,...".
            const int eq = e.indexOf(QLatin1Char('='));
            const QString path = eq < 0 ? e : e.left(eq);
            // With "@*" cut off, the path names no attribute and XmlValues returns the text of
            // each matching element. An empty element such as <acpi/> still adds one empty string,
            // which is how its presence is seen.
            const QStringList got =
                XmlValues(result.xml, path.endsWith(QLatin1String("@*")) ? path.chopped(2) : path);
            if (path.endsWith(QLatin1String("@*"))) {
                QVERIFY2(!got.isEmpty(), qPrintable(e));
                continue;
            }
            const QString want = e.mid(eq + 1);
            // Splitting an empty string gives a list of one empty string, which would ask for one
            // empty value instead of none.
            const QStringList wanted =
                want.isEmpty() ? QStringList() : want.split(QLatin1Char('|'));
            // The number must match exactly, so an extra device fails the row as well as a missing
            // one. It also ends the test before at(i) could run past the end of got. Values are
            // compared in document order.
            QCOMPARE(got.size(), wanted.size());
            for (int i = 0; i < wanted.size(); ++i) {
                if (wanted.at(i).startsWith(QLatin1Char('*')))
                    QVERIFY2(got.at(i).endsWith(wanted.at(i).mid(1)), qPrintable(got.at(i)));
                else
                    QCOMPARE(got.at(i), wanted.at(i));
            }
        }
        // The warnings are searched as one text, so an expected piece may stand in any of them and
        // their order does not matter.
        const QString said = result.warnings.join(QLatin1Char('\n'));
        for (const QString &w : warnings)
            QVERIFY2(said.contains(w), qPrintable(w + " not in: " + said));
        // Rows that name a warning tolerate further ones; rows that name none do not.
        if (warnings.isEmpty())
            QVERIFY2(result.warnings.isEmpty(), qPrintable(said));
    }

    // What cannot be a domain is refused with the reason, and nothing is made.
    void refusals_data()
    {
        // Each row holds one setting that makes the export fail and a part of the error the user
        // must then see.
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("message");
        // With OverrideAll the optional string is the machine's whole command line, so the other
        // settings no longer describe what would be started.
        QTest::newRow("full override") << Keys{{"Advanced", "OverrideAll", "Yes"},
                                               {"Advanced", "OptionalString", "-hda x.img"}}
                                       << "own complete argument string";
        QTest::newRow("processors")
            << Keys{{"Hardware", "Processors", "two"}} << "'two' is not a valid integer value";
        QTest::newRow("card count")
            << Keys{{"Network", "CardCount", "x"}} << "'x' is not a valid integer value";
        // An empty amount of memory is refused like a wrong number; the message is matched without
        // the quoted value that the two rows above include.
        QTest::newRow("memory") << Keys{{"Hardware", "RAM", ""}} << "not a valid integer value";
    }
    // Checks both halves of a refusal: false with a fitting message, and a result left as it was.
    void refusals()
    {
        QFETCH(Keys, keys);
        QFETCH(QString, message);
        TestProgramFolder tf;
        const QString vm = tf.addCreatedVm(QStringLiteral("Box"));
        for (const QStringList &k : keys)
            QVERIFY(IniFile::writeString(vm, k.at(0), k.at(1), k.at(2)));
        tf.select(vm);
        DomainExport result;
        // A marker put in beforehand shows whether a failing export writes to the result; an empty
        // string could not tell "left alone" from "cleared".
        result.xml = QStringLiteral("untouched");
        QString error;
        QVERIFY(!ExportDomain(tf.ctx(), tf.vm(), {}, &result, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(result.xml, QStringLiteral("untouched"));
    }

    // A remote display listens beyond loopback only with its password, and
    // the password goes only into a domain defined on a host directly.
    void displayPasswordOnlyForADefinition_data()
    {
        // "secrets" becomes includeSecrets, "listen" is the address expected in the XML, and an
        // empty "warning" means that none may be given.
        QTest::addColumn<bool>("secrets");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("warning");
        QTest::newRow("printed") << false << "s3cret"
                                 << "127.0.0.1"
                                 << "password is left out";
        QTest::newRow("defined") << true << "s3cret"
                                 << "0.0.0.0"
                                 << "";
        // Permission to include secrets is not enough: without a stored password the display must
        // stay on loopback, for a different reason and so with a different warning.
        QTest::newRow("defined, no password") << true << ""
                                              << "127.0.0.1"
                                              << "has no password";
    }
    // Exports one remote SPICE machine per row and checks that address, password attribute and
    // warning agree with each other.
    void displayPasswordOnlyForADefinition()
    {
        QFETCH(bool, secrets);
        QFETCH(QString, password);
        QFETCH(QString, listen);
        QFETCH(QString, warning);
        TestProgramFolder tf;
        const QString vm = tf.addCreatedVm(QStringLiteral("Box"));
        QVERIFY(IniFile::writeStrings(vm, {{"Hardware", "Display", "SPICE"},
                                           {"Hardware", "Display Remote", "Yes"},
                                           {"Hardware", "VNC Number", "1"}}));
        tf.select(vm);
        QString error;
        // For an empty password nothing is stored at all, so the row stands for a machine that
        // never had one.
        if (!password.isEmpty())
            QVERIFY(WriteDisplayPassword(tf.ctx(), tf.vm(), password, &error));
        DomainExportOptions opt;
        opt.domainType = QStringLiteral("qemu");
        opt.includeSecrets = secrets;
        DomainExport result;
        QVERIFY2(ExportDomain(tf.ctx(), tf.vm(), opt, &result, &error), qPrintable(error));
        QVERIFY2(validate(result.xml).isEmpty(), qPrintable(result.xml));
        QCOMPARE(XmlValues(result.xml, "devices/graphics/listen@address"), QStringList{listen});
        QCOMPARE(XmlValues(result.xml, "devices/graphics@passwd"),
                 listen == QLatin1String("0.0.0.0") ? QStringList{password} : QStringList{});
        const QString said = result.warnings.join(QLatin1Char('\n'));
        // Warnings are shown to the user, so they must not repeat the password either, even in the
        // row where the XML holds it.
        QVERIFY(!said.contains(QLatin1String("s3cret")));
        if (warning.isEmpty())
            QVERIFY2(said.isEmpty(), qPrintable(said));
        else
            QVERIFY2(said.contains(warning), qPrintable(said));
    }

    // The variable store is a file to copy; the domain names it only as a copy.
    void uefiVariablesGoAlongAsACopy()
    {
        // The export runs twice. The first run reports which file has to be copied and under which
        // key; the second is told where the copy lies and puts that path into the XML. The copy
        // itself is not made here, as only the names matter.
        TestProgramFolder tf;
        tf.writeFile(QStringLiteral("VMs/Box_VARS.fd"), QByteArray(4096, '\0'));
        const QString vm = tf.addCreatedVm(QStringLiteral("Box"));
        QVERIFY(IniFile::writeString(vm, "Hardware", "Firmware", "UEFI"));
        tf.select(vm);
        DomainExportOptions opt;
        opt.domainType = QStringLiteral("qemu");
        DomainExport plan;
        QString error;
        QVERIFY(ExportDomain(tf.ctx(), tf.vm(), opt, &plan, &error));
        QCOMPARE(plan.files.size(), 1);
        QCOMPARE(plan.files.first().key, QStringLiteral("UEFI Vars"));
        QCOMPARE(plan.files.first().path, tf.file("VMs/Box_VARS.fd"));
        // The key must be the one reported in plan.files, because it is what ties the new place to
        // the file. With this entry os/nvram is expected to hold the copy's path; the secure boot
        // row above, which gives no source, expects no nvram element.
        opt.sources.insert(QStringLiteral("UEFI Vars"), QStringLiteral("/pool/Box-Box_VARS.fd"));
        DomainExport copied;
        QVERIFY(ExportDomain(tf.ctx(), tf.vm(), opt, &copied, &error));
        // The path given for the copy must appear unchanged, and not the path of the original
        // store in the machine's folder.
        QCOMPARE(XmlValues(copied.xml, "os/nvram"), QStringList{"/pool/Box-Box_VARS.fd"});
        QVERIFY(validate(copied.xml).isEmpty());
    }

    // Export then import gives a machine with the same keys, or a loss that
    // was said at export.
    void roundTrip_data()
    {
        QTest::addColumn<Keys>("keys");
        // An entry has the form "key|piece of the warning", for instance "Listeners|socket". The
        // key must then really differ after the import, and the warning must have been given at
        // export.
        QTest::addColumn<QStringList>("lost"); // keys that differ, each said at export
        QTest::newRow("created machine") << Keys{} << QStringList{};
        // Each card after the first gets a VLAN of its own, which keeps shared VLANs out of this
        // test. Card 6 has redirections, which travel as raw QEMU arguments, so the importer must
        // rebuild model, MAC and redirections from those.
        QTest::newRow("every nic model")
            << Keys{{"Network", "CardCount", "8"},
                    {"Network Card 1", "LID", "rtl8139"},
                    {"Network Card 2", "LID", "ne2k_pci"},
                    {"Network Card 3", "LID", "i82551"},
                    {"Network Card 4", "LID", "i82557b"},
                    {"Network Card 5", "LID", "i82559e"},
                    {"Network Card 6", "LID", "e1000"},
                    {"Network Card 7", "LID", "pcnet"},
                    {"Network Card 8", "LID", "virtio"},
                    {"Network Card 2", "VLAN", "1"},
                    {"Network Card 3", "VLAN", "2"},
                    {"Network Card 4", "VLAN", "3"},
                    {"Network Card 5", "VLAN", "4"},
                    {"Network Card 6", "VLAN", "5"},
                    {"Network Card 7", "VLAN", "6"},
                    {"Network Card 8", "VLAN", "7"},
                    {"Network Card 2", "VLAN Type", "User Networking"},
                    {"Network Card 3", "VLAN Type", "User Networking"},
                    {"Network Card 4", "VLAN Type", "User Networking"},
                    {"Network Card 5", "VLAN Type", "User Networking"},
                    {"Network Card 7", "VLAN Type", "User Networking"},
                    {"Network Card 8", "VLAN Type", "TAP Networking"},
                    {"Network Card 8", "TapID", "tap0"},
                    {"Network Card 6", "VLAN Type", "User Networking"},
                    {"Network Card 6", "MAC", "52:54:00:12:34:56"},
                    {"Network Card 6", "Redirectors", "tcp:2222::22|udp:6000::60"}}
            << QStringList{};
        // The second machine lies in another folder, so the disk images are compared by the file
        // they lead to, while the CD and floppy paths must come back as the same text.
        QTest::newRow("disk formats and buses")
            << Keys{{"Drives", "HDBSCSI", "Yes"},         {"Drives", "HDB", "b.vmdk"},
                    {"Drives", "HDCSCSI", "Yes"},         {"Drives", "HDC", "raw.img"},
                    {"Drives", "CDROM", "/srv/boot.iso"}, {"Drives", "FloppyB", "/srv/f.img"},
                    {"Drives", "Boot Drive ID", "2"},     {"Drives", "Boot Drive", "CD-ROM"}}
            << QStringList{};
        // The start time travels as seconds, 1235887200, and must come back as the very text
        // "2009-03-01T6:00:00", with its one-digit hour.
        QTest::newRow("sound, video, clock")
            << Keys{{"Audio", "SID", "ac97"},
                    {"Hardware", "VID", "vmware"},
                    {"Hardware", "CPUArc", "64 Bit"},
                    {"Hardware", "CID", "phenom"},
                    {"Hardware", "Processors", "2"},
                    {"Advanced", "Start Time", "2009-03-01T6:00:00"},
                    {"Advanced", "Enable HAL Hack", "Yes"},
                    {"Advanced", "Disable HPET", "Yes"},
                    {"Advanced", "ACPI", "Yes"}}
            << QStringList{};
        // The domain lists single sound models, and the importer must recognise the set as "all"
        // again.
        QTest::newRow("all sound cards, std vga, utc") << Keys{{"Audio", "SID", "all"},
                                                               {"Hardware", "VID", "std"},
                                                               {"Hardware", "Use Local Time", "No"}}
                                                       << QStringList{};
        QTest::newRow("ports") << Keys{{"Ports", "SerialCount", "2"},
                                       {"Serial Port 1", "SerialTy", "2"},
                                       {"Serial Port 1", "Serial", "/tmp/s.log"},
                                       {"Serial Port 2", "SerialTy", "3"},
                                       {"Serial Port 2", "IP", "127.0.0.1"},
                                       {"Serial Port 2", "Port", "4555"},
                                       {"Serial Port 2", "listen", "1"},
                                       {"Parallel Port 1", "ParallelTy", "1"},
                                       {"Parallel Port 1", "Parallel", "/tmp/lp"}}
                               << QStringList{};
        // The IDs must lose the 0x they were given in the XML, so that 0x46d is stored as 46d
        // again.
        QTest::newRow("usb tablet, devices, vnc")
            << Keys{{"Hardware", "USB Tablet", "Yes"}, {"Hardware", "Enable USB", "Yes"},
                    {"USB Devices", "Count", "2"},     {"USB Device 1", "Type", "KEYBOARD"},
                    {"USB Device 2", "Type", "HW"},    {"USB Device 2", "VendID", "46d"},
                    {"USB Device 2", "ProdID", "c52b"}}
            << QStringList{};
        QTest::newRow("vnc") << Keys{{"Hardware", "VNC Server", "Yes"},
                                     {"Hardware", "VNC Number", "4"},
                                     {"Hardware", "Keyboard", "fr"}}
                             << QStringList{};
        // -snapshot and the extra options share the domain's command line. The importer has to
        // turn the first back into its own key and restore the rest as the same text, including
        // the quotes around "a b".
        QTest::newRow("snapshot and extras")
            << Keys{{"Hardware", "Do Not Apply", "Yes"},
                    {"Advanced", "Snapshot", "clean"},
                    {"Advanced", "OptionalString", "-device virtio-rng-pci -name \"a b\""}}
            << QStringList{};
        // Each key here is expected to change, and each must have been announced by the warning
        // text after the bar.
        QTest::newRow("losses") << Keys{{"Hardware", "Enable Bluetooth", "Yes"},
                                        {"Hardware", "Full Screen Display", "Yes"},
                                        {"Network Card 1", "Listeners", "4000"}}
                                << QStringList{"Enable Bluetooth|Bluetooth",
                                               "Full Screen Display|Full screen",
                                               "Listeners|socket"};
        // HDB names its bus in two keys, HDBBus and the older-style HDBSCSI, and both must come
        // back with their values.
        QTest::newRow("q35, uefi, every disk bus, usb 3")
            << Keys{{"Hardware", "MID", "q35"},       {"Hardware", "Firmware", "UEFI"},
                    {"Drives", "HDABus", "VirtIO"},   {"Drives", "HDB", "b.vmdk"},
                    {"Drives", "HDBBus", "SCSI"},     {"Drives", "HDBSCSI", "Yes"},
                    {"Drives", "HDC", "raw.img"},     {"Drives", "CDROM", "/srv/boot.iso"},
                    {"Hardware", "Enable USB", "Yes"}}
            << QStringList{};
        QTest::newRow("secure boot, tpm, rng, balloon, virtio gpu, sound server")
            << Keys{{"Hardware", "MID", "q35"},
                    {"Hardware", "Firmware", "UEFI with Secure Boot"},
                    {"Hardware", "TPM", "Yes"},
                    {"Hardware", "RNG", "Yes"},
                    {"Hardware", "Balloon", "Yes"},
                    {"Hardware", "VID", "virtio"},
                    {"Advanced", "Audio Output", "PipeWire/PulseAudio"},
                    {"Advanced", "AOID", "0"},
                    {"Advanced", "AOItem", "pa"}}
            << QStringList{};
        QTest::newRow("qxl, spice, sdl sound") << Keys{{"Hardware", "VID", "qxl"},
                                                       {"Hardware", "Display", "SPICE"},
                                                       {"Hardware", "VNC Number", "3"},
                                                       {"Advanced", "AOItem", "sdl"}}
                                               << QStringList{};
        // This row sets the Display key, the row "vnc" above the VNC Server key. Each must return
        // as it was stored, though both stand for a VNC display.
        QTest::newRow("vnc row, no display")
            << Keys{{"Hardware", "Display", "VNC"}, {"Hardware", "VNC Number", "4"}}
            << QStringList{};
        QTest::newRow("no display") << Keys{{"Hardware", "Display", "None"}} << QStringList{};
        QTest::newRow("remote display, window")
            << Keys{{"Hardware", "Display", "SDL"}} << QStringList{"Display|SDL display"};
        // No secrets are included, so the export narrows the display to loopback and the importer
        // cannot know that it was remote. Display and VNC Number must still survive.
        QTest::newRow("remote display loses its opening")
            << Keys{{"Hardware", "Display", "VNC"},
                    {"Hardware", "Display Remote", "Yes"},
                    {"Hardware", "VNC Number", "6"}}
            << QStringList{"Display Remote|password is left out"};
    }

    // Exports the machine from one program folder and imports it into another, then compares the
    // two ini files key by key. The expected values are read from the original file rather than
    // from the row, so defaults are compared as well.
    void roundTrip()
    {
        QFETCH(Keys, keys);
        QFETCH(QStringList, lost);
        TestProgramFolder tf;
        tf.writeFile(QStringLiteral("VMs/Box.qcow2"), QByteArray("QFI\xfb\0\0\0\3", 8));
        tf.writeFile(QStringLiteral("VMs/b.vmdk"), QByteArray("KDMV\1\0\0\0"));
        tf.writeFile(QStringLiteral("VMs/raw.img"), QByteArray(512, '\0'));
        const QString vm = tf.addCreatedVm(QStringLiteral("Box"), QStringLiteral("Box.qcow2"));
        for (const QStringList &k : keys)
            QVERIFY(IniFile::writeString(vm, k.at(0), k.at(1), k.at(2)));
        tf.select(vm);
        DomainExport exported;
        QString error;
        QVERIFY2(ExportDomain(tf.ctx(), tf.vm(), {}, &exported, &error), qPrintable(error));

        // A separate folder keeps the importer from finding the original machine by chance. The
        // first folder stays alive beside it, since the exported disk paths lead into it.
        TestProgramFolder other;
        // The importing context gets its store lists before ImportDomain is called with it.
        LoadStoreLists(other.ctx());
        DomainImport imported;
        QVERIFY2(ImportDomain(other.ctx(), exported.xml, 0, {}, &imported, &error),
                 qPrintable(error));
        // The new machine must be created in the importing folder, not beside the original.
        QVERIFY(imported.vmPath.startsWith(other.path()));
        QCOMPARE(imported.name, QStringLiteral("Box"));

        // These are compared in every row, also when the row does not set them, so that a setting
        // changed as a side effect is noticed.
        QList<QStringList> compared = {{"General", "Arc"},          {"Hardware", "CPUArc"},
                                       {"Hardware", "CID"},         {"Hardware", "MID"},
                                       {"Hardware", "RAM"},         {"Hardware", "Processors"},
                                       {"Hardware", "VID"},         {"Audio", "SID"},
                                       {"Audio", "Enable Sound"},   {"Network", "CardCount"},
                                       {"Drives", "Boot Drive ID"}, {"Hardware", "Use Local Time"},
                                       {"Advanced", "Start Time"},  {"Ports", "SerialCount"},
                                       {"Ports", "ParallelCount"},  {"Hardware", "Enable USB"},
                                       {"Hardware", "USB Tablet"},  {"General", "Window Title"},
                                       {"Drives", "HDASCSI"}};
        // The row's own keys join the list once each; mid(0, 2) drops the value and keeps section
        // and key.
        for (const QStringList &k : keys)
            if (!compared.contains(k.mid(0, 2)))
                compared << k.mid(0, 2);
        const QString said = exported.warnings.join(QLatin1Char('\n'));
        // Gives the full path behind a stored drive entry, so that a relative name and an absolute
        // path to one file count as equal. An empty entry stays empty and is not resolved.
        auto resolved = [](const QString &file, const QString &key, AppContext &ctx) {
            QString value = IniFile::readString(file, QStringLiteral("Drives"), key);
            QString path = value;
            if (!value.isEmpty())
                ResolveImagePath(ctx, file, value, &path);
            return path;
        };
        for (const QStringList &k : compared) {
            const QString before = IniFile::readString(vm, k.at(0), k.at(1));
            const QString after = IniFile::readString(imported.vmPath, k.at(0), k.at(1));
            // The pattern is anchored and ends with the bar, so "Display" finds "Display|SDL
            // display" but not "Display Remote|...". Only the key's name is compared, not its
            // section.
            const QStringList loss = lost.filter(QRegularExpression(
                QLatin1Char('^') + QRegularExpression::escape(k.at(1)) + QStringLiteral("\\|")));
            if (!loss.isEmpty()) {
                // A loss that no longer happens fails too, which keeps the rows' lists of losses
                // true.
                QVERIFY2(before != after, qPrintable(k.join('/')));
                QVERIFY2(said.contains(loss.first().section(QLatin1Char('|'), 1)),
                         qPrintable(loss.first() + " not said in: " + said));
                continue;
            }
            // Three characters starting with HD means a drive entry such as HDA or HDB. Longer
            // keys such as HDBBus and HDBSCSI are settings, not paths, and are compared as text
            // below.
            if (k.at(0) == QLatin1String("Drives") && k.at(1).startsWith(QLatin1String("HD")) &&
                k.at(1).size() == 3) {
                QCOMPARE(resolved(imported.vmPath, k.at(1), other.ctx()),
                         resolved(vm, k.at(1), tf.ctx()));
                continue;
            }
            QVERIFY2(before == after, qPrintable(k.join('/') + ": " + before + " -> " + after));
        }
        // The original stores the bare name Box.qcow2; the import must store the full path into
        // the first folder, where the image still lies.
        QCOMPARE(IniFile::readString(imported.vmPath, "Drives", "HDA"), tf.file("VMs/Box.qcow2"));
        // When the row expects no loss, the importer's own list of losses must be empty as well.
        if (lost.isEmpty())
            QVERIFY2(imported.losses.isEmpty(), qPrintable(imported.losses.join('\n')));
    }

    // The same machine is the same domain at every export; another is not.
    void uuidFollowsTheMachine()
    {
        // Two calls with one machine ID must agree, so the UUID cannot be random; otherwise each
        // new export would look like a different domain to libvirt.
        QCOMPARE(DomainUuidFor(QStringLiteral("k3Tz9qW1mB7xYc2N5pLa")),
                 DomainUuidFor(QStringLiteral("k3Tz9qW1mB7xYc2N5pLa")));
        QVERIFY(DomainUuidFor(QStringLiteral("a")) != DomainUuidFor(QStringLiteral("b")));
    }
};

// These tests open no window, so this main creates only a core application and needs no display.
// The moc file is included because the class with Q_OBJECT is defined in a .cpp.
QTEST_GUILESS_MAIN(TestDomainExport)
#include "tst_domainexport.moc"
