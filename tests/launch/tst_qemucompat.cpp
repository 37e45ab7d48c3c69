/*
 * Checks how a stored legacy command line is turned into arguments that a given QEMU accepts. The
 * line is split, then RewriteArguments weighs it against an EmulatorProbe, which says what the
 * program offers, and RewriteInputs, which describe the host and the machine; it returns the
 * argument list with notes, or a refusal. Fixed probes let the table tests work without QEMU. The
 * tests that need qemu-system-x86_64 skip when it is not installed, and the last one starts it
 * with the rewritten arguments and questions it over a QMP socket.
 */
#include "launch/EmulatorProbe.h"
#include "launch/QemuCompat.h"
#include "platform/CommandLine.h"

#include "../common/TestProgramFolder.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An emulator of the 0.10 days: every legacy form is still there.
EmulatorProbe OldProbe()
{
    EmulatorProbe p;
    p.valid = true;
    p.version = QVersionNumber(0, 10, 0);
    // The list has no -netdev, -device, -audiodev, -rtc, -accel or -qmp, so a rewrite has nothing
    // newer to move to and must leave the legacy forms as they are.
    for (const char *o : {"-L",
                          "-M",
                          "-m",
                          "-cpu",
                          "-smp",
                          "-vga",
                          "-serial",
                          "-parallel",
                          "-name",
                          "-drive",
                          "-boot",
                          "-soundhw",
                          "-kernel-kqemu",
                          "-no-kqemu",
                          "-net",
                          "-redir",
                          "-usb",
                          "-usbdevice",
                          "-bt",
                          "-localtime",
                          "-startdate",
                          "-rtc-td-hack",
                          "-no-acpi",
                          "-no-hpet",
                          "-win2k-hack",
                          "-no-fd-bootchk",
                          "-vnc",
                          "-k"})
        p.options.insert(QString::fromLatin1(o));
    p.machines = {"pc", "isapc"};
    return p;
}

// Shaped like QEMU 7.2 for x86.
EmulatorProbe ModernProbe()
{
    EmulatorProbe p;
    p.valid = true;
    p.version = QVersionNumber(7, 2, 0);
    // Missing here are -soundhw, -redir, -localtime, -startdate, -rtc-td-hack, -bt and the two
    // kqemu switches, so the rewrite has to replace or drop them. -usbdevice, -no-acpi, -no-hpet
    // and -win2k-hack are still present and may stay.
    for (const char *o : {"-L",          "-M",
                          "-machine",    "-m",
                          "-cpu",        "-smp",
                          "-vga",        "-serial",
                          "-parallel",   "-name",
                          "-drive",      "-boot",
                          "-net",        "-netdev",
                          "-nic",        "-device",
                          "-audiodev",   "-usb",
                          "-usbdevice",  "-rtc",
                          "-accel",      "-enable-kvm",
                          "-no-acpi",    "-no-hpet",
                          "-win2k-hack", "-no-fd-bootchk",
                          "-vnc",        "-k"})
        p.options.insert(QString::fromLatin1(o));
    // The devices go through the real parser instead of being filled in by hand. Names, buses and
    // aliases matter to the rewrite: the alias leads from a stored es1370 to the device ES1370,
    // and the bus decides whether a card fits an ISA machine.
    ParseDeviceHelp(
        QStringLiteral(
            "name \"ES1370\", bus PCI, alias \"es1370\"\n"
            "name \"AC97\", bus PCI, alias \"ac97\"\n"
            "name \"sb16\", bus ISA\nname \"adlib\", bus ISA\n"
            "name \"usb-host\", bus usb-bus\nname \"usb-storage\", bus usb-bus\n"
            "name \"usb-tablet\", bus usb-bus\nname \"usb-mouse\", bus usb-bus\n"
            "name \"usb-kbd\", bus usb-bus\nname \"lsi53c895a\", bus PCI, alias \"lsi\"\n"
            "name \"e1000\", bus PCI\nname \"rtl8139\", bus PCI\n"
            "name \"ne2k_pci\", bus PCI\nname \"ne2k_isa\", bus ISA\n"
            "name \"virtio-net-pci\", bus PCI, alias \"virtio-net\"\n"
            "name \"i82559er\", bus PCI\n"),
        &p);
    p.machines = {"pc", "isapc", "q35"};
    p.audioDrivers = {"none", "alsa", "pa", "sdl", "wav"};
    return p;
}

// Where -no-acpi and -no-hpet are gone but the machine has the properties.
EmulatorProbe NewestProbe()
{
    // Built from ModernProbe, so the two differ only in the version, the options removed here and
    // the properties of the pc machine.
    EmulatorProbe p = ModernProbe();
    p.version = QVersionNumber(9, 1, 0);
    p.options.remove("-no-acpi");
    p.options.remove("-no-hpet");
    p.options.remove("-win2k-hack");
    p.options.remove("-usbdevice");
    p.machineProperties.insert("pc", {"acpi", "hpet", "usb"});
    return p;
}

// Shared by several tests. The real run replaces "-m 256" and the disk path in it by text search,
// so these pieces have to keep their spelling.
const QString kWorkedExample = QStringLiteral(
    "-L \"/opt/qemu\" -M \"pc\" -m 256 -vga cirrus -serial vc -parallel vc -name \"WinXP\" "
    "-drive file=\"/vms/winxp.qcow2\",index=0,media=disk -boot c -soundhw sb16 "
    "-net nic,vlan=0,model=ne2k_pci -net user,vlan=0 -localtime");

// Expected texts are split too, so quotes in them only group words and play no part in the
// comparison.
QStringList Args(const QString &s)
{
    return SplitCommandLine(s);
}

} // namespace

class TestQemuCompat : public QObject
{
    Q_OBJECT

private slots:
    void rewrite_data();
    void rewrite();
    void savedStateByName_data();
    void savedStateByName();
    void sdlWithoutHostSoundIsSilent();
    void oldEmulatorKeepsEverything();
    void unprobedProgramIsSplitOnly();
    void inputsComeFromTheSelectedVm();
    void controlSocket();
    void parsesRealHelpTexts();
    void probeIsCachedPerProgram();
    void realEmulatorRuns_data();
    void realEmulatorRuns();

private:
    // Empty when the search path has no such program; the tests that need it skip on that.
    QString emulator() const
    {
        return QStandardPaths::findExecutable(QStringLiteral("qemu-system-x86_64"));
    }
};

// A row holds the probe, the sound driver, whether KVM is usable, the stored line, the expected
// arguments and the number of notes. The count is compared as well, so a lost or additional note
// shows even when the arguments are right.
void TestQemuCompat::rewrite_data()
{
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<bool>("kvm");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("notes");

    // dsound is no driver of this emulator or host, so pa takes its place, the first in the host's
    // list. Card and user network each get a port on the hub whose hubid is the old VLAN number,
    // which keeps them connected. The number in an id counts the -net options and not the VLANs:
    // the card is vthub0, the user network vtnet1 with vthub1.
    QTest::newRow("worked example")
        << "modern"
        << "dsound" << false << kWorkedExample
        << "-L /opt/qemu -M pc -m 256 -vga cirrus -serial vc -parallel vc -name WinXP "
           "-drive file=/vms/winxp.qcow2,index=0,media=disk -boot c "
           "-audiodev pa,id=snd0 -device sb16,audiodev=snd0 "
           "-netdev hubport,id=vthub0,hubid=0 -device ne2k_pci,netdev=vthub0 "
           "-netdev user,id=vtnet1 -netdev hubport,id=vthub1,hubid=0,netdev=vtnet1 "
           "-rtc base=localtime"
        << 4;
    // "all" is every catalogue card the machine can hold; ISA machines take no PCI cards.
    QTest::newRow("all cards, pc")
        << "modern"
        << "none" << false << "-M pc -soundhw all"
        << "-M pc,pcspk-audiodev=snd0 -audiodev none,id=snd0 -device ES1370,audiodev=snd0 "
           "-device AC97,audiodev=snd0 -device sb16,audiodev=snd0 -device adlib,audiodev=snd0"
        << 1;
    // The probe puts ES1370 and AC97 on the PCI bus, so only sb16 and adlib remain. The PC speaker
    // is not a device of its own and is tied to the sound output by a property added to the -M
    // value.
    QTest::newRow("all cards, isapc")
        << "modern"
        << "sdl" << false << "-M isapc -soundhw all"
        << "-M isapc,pcspk-audiodev=snd0 -audiodev sdl,id=snd0 -device sb16,audiodev=snd0 "
           "-device adlib,audiodev=snd0"
        << 1;
    // The probe does not know gus, so that card is dropped while the others stay. fmod gives way
    // to pa as dsound does, and without pcspk in the list the -M value remains plain.
    QTest::newRow("card list, fmod, unknown card")
        << "modern"
        << "fmod" << false << "-M pc -soundhw es1370,ac97,gus"
        << "-M pc -audiodev pa,id=snd0 -device ES1370,audiodev=snd0 -device AC97,audiodev=snd0"
        << 2;
    // There is no -M to extend here, so the speaker's property comes in a -machine option of its
    // own. The path is the wavPath of the inputs.
    QTest::newRow("wav writes to a file")
        << "modern"
        << "wav" << false << "-soundhw pcspk"
        << "-audiodev wav,id=snd0,path=/tmp/vm.wav -machine pcspk-audiodev=snd0" << 1;
    QTest::newRow("vlan 2 with forwards and a MAC")
        << "modern"
        << "none" << false
        << "-net nic,vlan=2,macaddr=52:54:00:12:34:56,model=rtl8139 -net user,vlan=2 "
           "-redir tcp:8080::80 -redir udp:5353::53"
        << "-netdev hubport,id=vthub0,hubid=2 -device rtl8139,netdev=vthub0,mac=52:54:00:12:34:56 "
           "-netdev user,id=vtnet1,hostfwd=tcp:127.0.0.1:8080-:80,hostfwd=udp:127.0.0.1:5353-:53 "
           "-netdev hubport,id=vthub1,hubid=2,netdev=vtnet1"
        << 2;
    // Two cards on one VLAN share the hub; renamed and non-PCI models keep their card.
    QTest::newRow("cards, tap and sockets on one vlan")
        << "modern"
        << "none" << false
        << "-net nic,vlan=1,model=virtio -net nic,vlan=1,macaddr=,model=ne2k_isa "
           "-net tap,vlan=1,ifname=\"tap0\" -net socket,vlan=1,listen=:4000 "
           "-net socket,vlan=1,connect=127.0.0.1:4001"
        << "-netdev hubport,id=vthub0,hubid=1 -device virtio-net-pci,netdev=vthub0 "
           "-netdev hubport,id=vthub1,hubid=1 -net nic,netdev=vthub1,model=ne2k_isa "
           "-netdev tap,id=vtnet2,ifname=tap0 -netdev hubport,id=vthub2,hubid=1,netdev=vtnet2 "
           "-netdev socket,id=vtnet3,listen=:4000 -netdev hubport,id=vthub3,hubid=1,netdev=vtnet3 "
           "-netdev socket,id=vtnet4,connect=127.0.0.1:4001 "
           "-netdev hubport,id=vthub4,hubid=1,netdev=vtnet4"
        << 6;
    // Without a user network nothing can carry the forward, so -redir is dropped and leaves just a
    // note.
    QTest::newRow("forward without a user network")
        << "modern"
        << "none" << false << "-net nic,vlan=0,model=e1000 -redir tcp:2222::22"
        << "-netdev hubport,id=vthub0,hubid=0 -device e1000,netdev=vthub0" << 2;
    // "none" names no VLAN and no card, so there is nothing to translate and nothing to note.
    QTest::newRow("network off stays") << "modern"
                                       << "none" << false << "-net none"
                                       << "-net none" << 0;
    // Both time options are folded into a single -rtc in their place. -snapshot passes through
    // although the probe does not list it.
    QTest::newRow("start date and HAL hack")
        << "modern"
        << "none" << false << "-m 64 -startdate 2009-03-01T6:00:00 -rtc-td-hack -snapshot"
        << "-m 64 -rtc base=2009-03-01T6:00:00,driftfix=slew -snapshot" << 1;
    // "now" adds no date, so the earlier -localtime decides the base.
    QTest::newRow("start date now is the host clock")
        << "modern"
        << "none" << false << "-localtime -startdate now"
        << "-rtc base=localtime" << 1;
    // The option stands last with no value behind it; it is dropped instead of reading past the
    // end of the list.
    QTest::newRow("start date without a date") << "modern"
                                               << "none" << false << "-m 64 -startdate"
                                               << "-m 64" << 1;
    // The hexadecimal ids gain a 0x prefix. A comma ends a value in QEMU's option syntax, so the
    // one in the path is doubled: /img/a,b.img becomes /img/a,,b.img. The tablet keeps its old
    // form because this emulator still has -usbdevice, and both Bluetooth options go. The four
    // notes belong to the host device, the disk and the two Bluetooth options.
    QTest::newRow("usb forms")
        << "modern"
        << "none" << false
        << "-usb -usbdevice host:046d:c52b -usbdevice disk::\"/img/a,b.img\" -usbdevice tablet "
           "-usbdevice bt:hci,vlan=0 -bt device:keyboard,vlan=0"
        << "-usb -device usb-host,vendorid=0x046d,productid=0xc52b "
           "-drive if=none,id=vtusbdisk0,file=/img/a,,b.img -device usb-storage,drive=vtusbdisk0 "
           "-usbdevice tablet"
        << 4;
    // Devices given by -device need the USB controller, so -usb is put in once, ahead of the first
    // of them. A VNC display without a host is bound to the loopback address.
    QTest::newRow("usb devices without -usbdevice")
        << "newest"
        << "none" << false
        << "-m 64  -usbdevice tablet -vnc :1 -usbdevice mouse -usbdevice keyboard"
        << "-m 64 -usb -device usb-tablet -vnc 127.0.0.1:1 -device usb-mouse -device usb-kbd" << 5;
    // This row and the next show that an explicit request for kqemu always yields an -accel
    // option: kvm when it is usable and tcg when it is not.
    QTest::newRow("kqemu with kvm") << "modern"
                                    << "none" << true << "-m 64 -kernel-kqemu"
                                    << "-m 64 -accel kvm" << 1;
    QTest::newRow("kqemu without kvm") << "modern"
                                       << "none" << false << "-m 64 -kernel-kqemu"
                                       << "-m 64 -accel tcg" << 1;
    // The request to go without acceleration outranks a usable KVM.
    QTest::newRow("accelerator disabled") << "modern"
                                          << "none" << true << "-m 64 -no-kqemu"
                                          << "-m 64 -accel tcg" << 1;
    // A line that says nothing about acceleration gets kvm where that works. Where it does not, as
    // in the next row, nothing is added, unlike the kqemu row, which spells out tcg.
    QTest::newRow("template VM gets kvm") << "modern"
                                          << "none" << true << "-m 64"
                                          << "-m 64 -accel kvm" << 1;
    QTest::newRow("template VM without kvm") << "modern"
                                             << "none" << false << "-m 64"
                                             << "-m 64" << 0;
    // An -accel already in the line suppresses the automatic one, so KVM is not added beside it.
    QTest::newRow("own accelerator wins") << "modern"
                                          << "none" << true << "-m 64 -accel tcg"
                                          << "-m 64 -accel tcg" << 0;
    QTest::newRow("switches kept where they exist")
        << "modern"
        << "none" << false << "-M \"pc\" -win2k-hack -no-acpi -no-fd-bootchk -no-hpet"
        << "-M pc -win2k-hack -no-acpi -no-fd-bootchk -no-hpet" << 0;
    // pc has acpi and hpet as properties, so these two switches are appended to the -M value.
    // There is no property for -win2k-hack, and it is dropped. Each of the three switches accounts
    // for one note.
    QTest::newRow("switches become machine properties")
        << "newest"
        << "none" << false << "-M \"pc\" -win2k-hack -no-acpi -no-hpet"
        << "-M pc,acpi=off,hpet=off" << 3;
    // The option goes together with its empty value; leaving either behind would shift the meaning
    // of the arguments that follow.
    QTest::newRow("empty BIOS folder") << "modern"
                                       << "none" << false << "-L \"\" -M \"pc\""
                                       << "-M pc" << 1;
    // One controller serves both disks and has to stand before the first of them, since they refer
    // to its bus. Bus and unit form the drive's id: bus 0, unit 1 gives vtscsi0-1 with scsi-id=1.
    // The disk without if=scsi keeps its form.
    QTest::newRow("scsi disks get a controller")
        << "modern"
        << "none" << false
        << "-drive file=\"/d/b.img\",if=scsi,bus=0,unit=1 -drive "
           "file=\"/d/c.img\",if=scsi,bus=0,unit=2 "
           "-drive file=\"/d/a.img\",index=0,media=disk"
        << "-device lsi53c895a,id=vtscsi0 -drive file=/d/b.img,if=none,id=vtscsi0-1 "
           "-device scsi-hd,drive=vtscsi0-1,bus=vtscsi0.0,scsi-id=1 "
           "-drive file=/d/c.img,if=none,id=vtscsi0-2 -device "
           "scsi-hd,drive=vtscsi0-2,bus=vtscsi0.0,scsi-id=2 "
           "-drive file=/d/a.img,index=0,media=disk"
        << 2;
    // A folder shared read-only: an IDE disk cannot be read-only, so the
    // folder stays read-only below a throw-away layer; other drives are.
    QTest::newRow("read-only folder, IDE disk")
        << "modern"
        << "none" << false << "-drive file=\"fat:\"/srv/ro\"\",index=1,media=disk"
        << "-drive file=fat:/srv/ro,index=1,media=disk,snapshot=on" << 1;
    // A SCSI disk may be read-only, so the folder gets readonly=on here and not the snapshot=on of
    // the IDE case.
    QTest::newRow("read-only folder, SCSI disk")
        << "modern"
        << "none" << false << "-drive file=\"fat:\"/srv/ro\"\",if=scsi,bus=0,unit=1"
        << "-device lsi53c895a,id=vtscsi0 -drive file=fat:/srv/ro,readonly=on,if=none,"
           "id=vtscsi0-1 -device scsi-hd,drive=vtscsi0-1,bus=vtscsi0.0,scsi-id=1"
        << 2;
    // The mark is not added twice, so a line that has been rewritten before comes through
    // unchanged.
    QTest::newRow("read-only folder, already marked")
        << "modern"
        << "none" << false << "-drive file=fat:/srv/ro,index=1,media=disk,snapshot=on"
        << "-drive file=fat:/srv/ro,index=1,media=disk,snapshot=on" << 0;
    // Blanks and commas in the folder's path: one argument, commas doubled.
    QTest::newRow("read-only folder, blank and comma in its path")
        << "modern"
        << "none" << false
        << "-drive file=\"fat:\"/srv/my share, old\"\",index=1,media=disk -boot c"
        << "\"-drive\" \"file=fat:/srv/my share,, old,index=1,media=disk,snapshot=on\" -boot c"
        << 1;
    // The "rw" in the prefix makes the folder writable, so neither readonly=on nor snapshot=on is
    // added and only the quotes disappear.
    QTest::newRow("writable folder")
        << "modern"
        << "none" << false << "-drive file=\"fat::rw:\"/srv/rw\"\",index=3,media=disk"
        << "-drive file=fat::rw:/srv/rw,index=3,media=disk" << 0;
}

void TestQemuCompat::rewrite()
{
    QFETCH(QString, probe);
    QFETCH(QString, audio);
    QFETCH(bool, kvm);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(int, notes);

    RewriteInputs in;
    in.audioDriver = audio;
    // Substitutes for drivers the host lacks are taken from this list. With its order changed, the
    // rows that expect pa would get another driver.
    in.hostAudioDrivers = {"pa", "alsa", "sdl"};
    in.wavPath = "/tmp/vm.wav";
    in.kvmUsable = kvm;
    // InputsFor takes this flag from the machine's "Disable Accelerator" key; here the stored line
    // itself decides it.
    in.disableAccel = input.contains("-no-kqemu");
    const EmulatorProbe p = probe == "newest" ? NewestProbe() : ModernProbe();
    // The input takes SplitLaunchArguments while the expected text takes SplitCommandLine. The
    // folder rows have quotes inside quotes, and a path with a blank, as in "fat:"/srv/my share,
    // old"", still has to come out as one argument.
    const AdaptedCommand out = RewriteArguments(SplitLaunchArguments(input), p, in);
    QCOMPARE(out.argv, Args(expected));
    QCOMPARE(out.notes.size(), notes);
}

// The stored ID becomes the saved state's name; one that is gone refuses the
// start; an image that could not be listed passes the option as stored.
void TestQemuCompat::savedStateByName_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("passed"); // empty: refused
    QTest::newRow("ID to name") << true << "1"
                                << "boot";
    QTest::newRow("a name already") << true << "clean"
                                    << "clean";
    // The stored "2" fits the second state's ID and also the third state's name. IDs are looked up
    // first, so the second state's name, clean, is passed.
    QTest::newRow("ID wins over a name that looks like it") << true << "2"
                                                            << "clean";
    QTest::newRow("gone") << true << "7"
                          << "";
    QTest::newRow("not listed") << false << "7"
                                << "7";
}

void TestQemuCompat::savedStateByName()
{
    QFETCH(bool, listed);
    QFETCH(QString, stored);
    QFETCH(QString, passed);
    RewriteInputs in;
    in.savedStates.listed = listed;
    // The two lists run in parallel: the ID at one position belongs to the name at the same
    // position, so 1 is boot, 2 is clean and 3 is the state called 2.
    in.savedStates.ids = QStringList{"1", "2", "3"};
    in.savedStates.tags = QStringList{"boot", "clean", "2"};
    in.savedStates.image = "/vms/a.qcow2";
    // This is the text a refusal quotes: a stored 7 is shown as "7 - old".
    in.savedStates.shown = stored + " - old";
    const AdaptedCommand out =
        RewriteArguments(Args("-M pc -loadvm \"" + stored + "\" -snapshot"), ModernProbe(), in);
    if (passed.isEmpty()) {
        QCOMPARE(out.refusal, QString("The saved state \"7 - old\" chosen in the Snapshot row of "
                                      "the Drives tab no longer exists in /vms/a.qcow2, so the "
                                      "machine was not started.\n\nChoose another saved state, "
                                      "or None, in that row."));
        return;
    }
    QCOMPARE(out.refusal, QString());
    QCOMPARE(out.argv, Args("-M pc -loadvm " + passed + " -snapshot"));
    // A note is due only if the value was altered: 1 turned into boot counts one, clean left as
    // clean counts none.
    QCOMPARE(out.notes.size(), passed == stored ? 0 : 1);
}

void TestQemuCompat::sdlWithoutHostSoundIsSilent()
{
    // Without a host output the adlib voice fails and with it the emulator.
    RewriteInputs in;
    // hostAudioDrivers stays empty. The probe does know sdl, but without an output on the host the
    // sound goes to the none driver, and the card itself is kept.
    in.audioDriver = "sdl";
    const AdaptedCommand out = RewriteArguments(Args("-M pc -soundhw adlib"), ModernProbe(), in);
    QCOMPARE(out.argv, Args("-M pc -audiodev none,id=snd0 -device adlib,audiodev=snd0"));
    QCOMPARE(out.notes.size(), 1);
}

void TestQemuCompat::oldEmulatorKeepsEverything()
{
    // The empty -L stands at the very end so that the check can cut it off: the last two
    // arguments, the option and its empty value, are the only ones allowed to be missing from the
    // result.
    const QString all =
        kWorkedExample +
        " -kernel-kqemu -no-kqemu -win2k-hack -no-acpi -rtc-td-hack -no-fd-bootchk "
        "-no-hpet -net nic,vlan=2,model=rtl8139 -net user,vlan=2 -redir tcp:8080::80 "
        "-drive file=\"b.img\",if=scsi,bus=0,unit=1 -usb -usbdevice host:1:2 "
        "-usbdevice disk::\"x.img\" -usbdevice bt:hci,vlan=0 -bt device:keyboard,vlan=0 "
        "-startdate 2009-03-01 -soundhw all -L \"\"";
    RewriteInputs in;
    // Usable KVM must not add anything either, since OldProbe lists neither -accel nor
    // -enable-kvm.
    in.kvmUsable = true;
    const AdaptedCommand out = RewriteArguments(Args(all), OldProbe(), in);
    // The empty BIOS folder is the one thing that is always dropped.
    QCOMPARE(out.argv, Args(all).mid(0, Args(all).size() - 2));
    QCOMPARE(out.notes.size(), 1);
}

void TestQemuCompat::unprobedProgramIsSplitOnly()
{
    TestProgramFolder folder;
    // This program can be started but exits with 1, and the second path in the loop leads to no
    // file at all. Neither gives a probe to rewrite by, so the line is only split and one note
    // says so.
    const QString program = folder.writeFile("qemu/not-an-emulator", "#!/bin/sh\nexit 1\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString &p : {program, folder.file("qemu/missing")}) {
        const AdaptedCommand out = AdaptForEmulator(folder.ctx(), folder.vm(), p, kWorkedExample);
        QCOMPARE(out.argv, Args(kWorkedExample));
        QCOMPARE(out.notes.size(), 1);
    }
}

void TestQemuCompat::inputsComeFromTheSelectedVm()
{
    TestProgramFolder folder;
    // The machine has to be selected before InputsFor is called, because folder.vm() hands over
    // the selected one.
    folder.select(folder.addVm(
        "WinXP", {{"Advanced", "AOItem", "wav"}, {"Hardware", "Disable Accelerator", "Yes"}}));
    const RewriteInputs in = InputsFor(folder.ctx(), folder.vm(), "/usr/bin/qemu-system-x86_64");
    QCOMPARE(in.audioDriver, QString("wav"));
    QVERIFY(in.disableAccel);
    // The recording is named after the machine and goes to the temporary folder.
    QCOMPARE(in.wavPath, QDir(QDir::tempPath()).filePath("WinXP.wav"));
    // KVM never serves another architecture's guest.
    QVERIFY(!KvmUsableFor("/usr/bin/qemu-system-arm"));

    folder.select(folder.addVm("Plain"));
    const RewriteInputs plain = InputsFor(folder.ctx(), folder.vm(), "/usr/bin/qemu-system-x86_64");
    // With neither key given, the driver is dsound and acceleration stays allowed.
    // RewriteArguments later replaces dsound by a driver the host has.
    QCOMPARE(plain.audioDriver, QString("dsound"));
    QVERIFY(!plain.disableAccel);
}

void TestQemuCompat::controlSocket()
{
    QTemporaryDir runtime;
    // The variable holds for the whole test program, so the guard takes it away again even when a
    // check returns early; otherwise later tests would use a folder that is already deleted.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const auto restore = qScopeGuard([] { qunsetenv("XDG_RUNTIME_DIR"); });
    TestProgramFolder folder;
    // Named by the VMID; a VM without a usable one by a hash of its path.
    const QString a = folder.addVm("A", {{"General", "VMID", "k3Tz9qW1mB7xYc2N5pLa"}});
    const QString b = folder.addVm("B", {{"General", "VMID", ""}});
    const QString c = folder.addVm("C", {{"General", "VMID", "../../etc/x"}});
    const QString folderOfSockets = runtime.path() + "/vantrel";
    QCOMPARE(QmpSocketPath(a), folderOfSockets + "/k3Tz9qW1mB7xYc2N5pLa.qmp");
    QVERIFY(QmpSocketPath(b).startsWith(folderOfSockets + "/"));
    // The path is computed anew at each call, so the hash must give one machine the same path each
    // time and two machines different ones.
    QCOMPARE(QmpSocketPath(b), QmpSocketPath(b));
    QVERIFY(QmpSocketPath(b) != QmpSocketPath(c));
    QVERIFY(!QmpSocketPath(c).contains(".."));
    // In Qt's permission flags the two low hex digits are the rights of the group and of others;
    // the socket folder must grant them none.
    QCOMPARE(QFileInfo(folderOfSockets).permissions() & 0x0077, QFileDevice::Permissions());

    // Every launch of today's emulator gets it, the old one nothing it lacks.
    RewriteInputs in;
    // The comma in this path has to arrive doubled in the -qmp value, where a single one would end
    // the path.
    in.qmpSocket = "/run/u,1/vm.qmp";
    EmulatorProbe modern = ModernProbe();
    // ModernProbe does not list -qmp, and the socket is passed only to an emulator that has the
    // option. With OldProbe the same inputs therefore leave the line as it was.
    modern.options.insert("-qmp");
    AdaptedCommand out = RewriteArguments(Args("-M pc -m 32"), modern, in);
    QCOMPARE(out.argv, Args("-M pc -m 32 -qmp unix:/run/u,,1/vm.qmp,server=on,wait=off"));
    QCOMPARE(out.notes.size(), 1);
    out = RewriteArguments(Args("-M pc -m 32"), OldProbe(), in);
    QCOMPARE(out.argv, Args("-M pc -m 32"));
    // The window's socket for events comes second.
    in.qmpEventSocket = "/run/u,1/vm.events.qmp";
    out = RewriteArguments(Args("-M pc"), modern, in);
    QCOMPARE(out.argv, Args("-M pc -qmp unix:/run/u,,1/vm.qmp,server=on,wait=off "
                            "-qmp unix:/run/u,,1/vm.events.qmp,server=on,wait=off"));
    QCOMPARE(out.notes.size(), 2);

    folder.select(a);
    const RewriteInputs forA = InputsFor(folder.ctx(), folder.vm(), "/usr/bin/qemu-system-i386");
    QCOMPARE(forA.qmpSocket, QmpSocketPath(a));
    QCOMPARE(forA.qmpEventSocket, folderOfSockets + "/k3Tz9qW1mB7xYc2N5pLa.events.qmp");
}

void TestQemuCompat::parsesRealHelpTexts()
{
    if (emulator().isEmpty())
        QSKIP("qemu-system-x86_64 is not installed");
    const EmulatorProbe p = ProbeEmulatorNow(emulator());
    QVERIFY(p.valid);
    QVERIFY(!p.version.isNull());
    QVERIFY(p.hasOption("-rtc"));
    QVERIFY(p.hasOption("-netdev"));
    // QEMU 7.1 removed -soundhw, so the option list and the parsed version have to agree. This
    // ties together two answers that are read from different help texts.
    QCOMPARE(p.hasOption("-soundhw"), p.version < QVersionNumber(7, 1));
    QCOMPARE(p.deviceName("es1370"), QString("ES1370"));
    QCOMPARE(p.deviceBus("sb16"), QString("ISA"));
    QCOMPARE(p.deviceBus("e1000"), QString("PCI"));
    QVERIFY(p.machines.contains("pc"));
    QVERIFY(p.machines.contains("isapc"));
    QVERIFY(p.hasAudioDriver("none"));
    QVERIFY(p.hasAudioDriver("wav"));
    // Words of the help text around the driver names must not end up in the list as drivers.
    QVERIFY(!p.audioDrivers.join(' ').contains("module"));
    QVERIFY(ProbeMachineProperties(emulator(), "pc").contains("hpet"));
}

void TestQemuCompat::probeIsCachedPerProgram()
{
    if (emulator().isEmpty())
        QSKIP("qemu-system-x86_64 is not installed");
    // A copy of its own: a fresh cache entry, and a changed file is asked again.
    QTemporaryDir dir;
    const QString copy = dir.filePath("qemu-system-x86_64");
    QVERIFY(QFile::copy(emulator(), copy));
    // The answers are stored in this test's own folder. The guard below is declared after that
    // folder and therefore runs before the folder is deleted.
    SetProbeCacheFile(dir.filePath("probes.json"));
    const auto noFile = qScopeGuard([] { SetProbeCacheFile(QString()); });
    WarmUpProbe(copy);
    QElapsedTimer t;
    t.start();
    // This first call is not timed: it may have to wait for the probe that WarmUpProbe has set
    // going.
    const EmulatorProbe first = ProbeEmulator(copy);
    QVERIFY(first.valid);
    t.restart();
    const EmulatorProbe again = ProbeEmulator(copy);
    // The limit of 50 ms is how the test tells a remembered answer from a program that is started
    // and asked again.
    QVERIFY(t.elapsed() < 50);
    QCOMPARE(again.options, first.options);

    // A later run takes the answers from the file.
    ClearProbeCache();
    SetProbeCacheFile(dir.filePath("probes.json"));
    t.restart();
    const EmulatorProbe stored = ProbeEmulator(copy);
    QVERIFY(t.elapsed() < 50);
    // The parts are compared one by one, so a field left out in saving or loading shows. The
    // lookup by es1370 checks that aliases survive as well.
    QCOMPARE(stored.options, first.options);
    QCOMPARE(stored.devices, first.devices);
    QCOMPARE(stored.deviceName("es1370"), QString("ES1370"));
    QCOMPARE(stored.machines, first.machines);
    QCOMPARE(stored.audioDrivers, first.audioDrivers);
    QCOMPARE(stored.version, first.version);

    QFile::remove(copy);
    QFile script(copy);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 1\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Sets the time a minute ahead, so the replaced file differs in age from the probed copy
    // however quickly the swap took place.
    QFile(copy).setFileTime(QDateTime::currentDateTime().addSecs(60),
                            QFileDevice::FileModificationTime);
    // The script just exits with 1, so an invalid probe shows that the stored answer for this path
    // was not used again.
    QVERIFY(!ProbeEmulator(copy).valid);
}

// ---- real runs

namespace {

// A small blocking client for QEMU's JSON control protocol. open() connects and negotiates,
// command() sends a request and waits for its reply, and hmp() wraps a line for the human monitor.
// open() has to succeed first, since QEMU takes no ordinary command before qmp_capabilities.
class Qmp
{
public:
    bool open(const QString &path)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            m_socket.connectToServer(path);
            if (m_socket.waitForConnected(200))
                break;
            QTest::qWait(20); // the emulator creates the socket a moment after it starts
        }
        // The loop ends on success as well as after ten seconds, so the socket's state decides
        // which it was.
        if (m_socket.state() != QLocalSocket::ConnectedState)
            return false;
        readReply(); // greeting
        return !command("qmp_capabilities").contains("error");
    }
    QJsonObject command(const QString &name, const QJsonObject &args = {})
    {
        QJsonObject o{{"execute", name}};
        if (!args.isEmpty())
            o.insert("arguments", args);
        // Compact form keeps the request on one line, and the newline closes it.
        m_socket.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n");
        m_socket.flush();
        for (;;) {
            const QJsonObject r = readReply();
            // QEMU may send events between a request and its reply. They have neither a "return"
            // nor an "error" key and are skipped. An empty object means that nothing usable
            // arrived, and it ends the wait too.
            if (r.isEmpty() || r.contains("return") || r.contains("error"))
                return r;
        }
    }
    // The monitor's text comes back as the string under "return". An error or a timeout gives an
    // empty string, in which none of the expected texts can be found.
    QString hmp(const QString &line)
    {
        return command("human-monitor-command", {{"command-line", line}})
            .value("return")
            .toString();
    }

private:
    QJsonObject readReply()
    {
        // A reply can arrive in pieces, so reading waits for a full line. The five seconds apply
        // to each wait for more data, not to the whole reply.
        while (!m_socket.canReadLine())
            if (!m_socket.waitForReadyRead(5000))
                return {};
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }
    QLocalSocket m_socket;
};

// Binding to port 0 lets the system choose a free number. The server closes on return, so the
// emulator can then listen there itself.
quint16 FreePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

void TestQemuCompat::realEmulatorRuns_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("audio");
    // monitor command -> texts its answer must hold
    QTest::addColumn<QList<QStringList>>("checks");

    // Each row but the first builds on this line. Its empty -L yields a note by itself, so the
    // later check that something was rewritten holds for these rows.
    const QString base = "-L \"\" -M \"pc\" -m 32 -vga std -serial vc -parallel vc -name \"T\" ";
    // Names such as %DISK1 and %P1 are placeholders that realEmulatorRuns() fills in, in the line
    // and in the expected texts alike.
    QTest::newRow("worked example")
        << QString(kWorkedExample).replace("-m 256", "-m 32").replace("/vms/winxp.qcow2", "%DISK1")
        << "none"
        << QList<QStringList>{{"info network", "hub 0", "model=ne2k_pci", "type=user"},
                              {"info qtree", "dev: sb16", "audiodev = \"snd0\""}};
    // The stored card names are in lower case, while "info qtree" prints the device names; only
    // es1370 and ac97 differ between the two.
    for (const char *card : {"es1370", "ac97", "sb16", "adlib"})
        QTest::newRow(card)
            << base + "-soundhw " + card << "none"
            << QList<QStringList>{
                   {"info qtree",
                    QString("dev: ") +
                        QString(card).replace("es1370", "ES1370").replace("ac97", "AC97")}};
    QTest::newRow("pcspk to a wav file")
        << base + "-soundhw pcspk"
        << "wav" << QList<QStringList>{{"qom-get /machine pcspk-audiodev", "snd0"}};
    QTest::newRow("all cards") << base + "-soundhw all"
                               << "dsound"
                               << QList<QStringList>{{"info qtree", "dev: ES1370", "dev: AC97",
                                                      "dev: sb16", "dev: adlib", "dev: isa-pcspk"}};
    // An ISA machine: no PCI cards, and its NIC goes through -net nic.
    QTest::newRow("isapc") << QString(base).replace("\"pc\"", "\"isapc\"") +
                                  "-soundhw all -net nic,vlan=0,model=ne2k_isa -net user,vlan=0"
                           << "none"
                           << QList<QStringList>{
                                  {"info qtree", "dev: sb16", "dev: adlib", "dev: isa-pcspk",
                                   "dev: ne2k_isa"},
                                  {"info network", "hub 0", "model=ne2k_isa", "type=user"}};
    // %P3 is a port the emulator is to listen on, and %P4 one where the test itself listens.
    // "@connect" is not a monitor command: it tells the test to open a connection to that port.
    QTest::newRow("vlans 0 and 2")
        << base + "-net nic,vlan=0,model=e1000 -net user,vlan=0 -redir tcp:%P1::80 "
                  "-net nic,vlan=2,macaddr=52:54:00:aa:bb:02,model=rtl8139 -net user,vlan=2 "
                  "-redir udp:%P2::53 -net socket,vlan=2,listen=127.0.0.1:%P3 "
                  "-net socket,vlan=2,connect=127.0.0.1:%P4 -net nic,vlan=2,model=virtio"
        << "none"
        << QList<QStringList>{
               {"info network", "hub 0", "hub 2", "model=e1000", "model=rtl8139",
                "52:54:00:aa:bb:02", "model=virtio-net-pci", "connect to 127.0.0.1:%P4"},
               {"@connect", "%P3"},
               {"info usernet", "%P1", "%P2", "TCP[HOST_FORWARD]", "UDP[HOST_FORWARD]"}};
    QTest::newRow("usb devices") << base + "-usb -usbdevice mouse -usbdevice keyboard -usbdevice "
                                           "disk::\"%DISK1\" -usbdevice tablet "
                                           "-usbdevice bt:hci,vlan=0"
                                 << "none"
                                 << QList<QStringList>{
                                        {"info usb", "Mouse", "Keyboard", "Tablet", "MSD"}};
    // The clock is read back in C's struct tm terms, where years count from 1900 and months from
    // 0, so March 2009 shows as 109 and 2.
    QTest::newRow("time, acpi, hpet, hacks, kqemu")
        << base +
               "-kernel-kqemu -no-kqemu -win2k-hack -no-acpi -rtc-td-hack -no-fd-bootchk -no-hpet "
               "-startdate 2009-03-01T6:00:00"
        << "none"
        << QList<QStringList>{{"qom-get /machine rtc-time", "\"tm_year\": 109", "\"tm_mon\": 2"},
                              {"qom-get /machine acpi", "off"},
                              {"qom-get /machine hpet", "false"}};
    // "scsi-id = 2" belongs to the third disk and shows that the unit number reached the device.
    QTest::newRow("scsi disks") << base + "-drive file=\"%DISK1\",index=0,media=disk -drive "
                                          "file=\"%DISK2\",if=scsi,bus=0,unit=1 "
                                          "-drive file=\"%DISK3\",if=scsi,bus=0,unit=2"
                                << "none"
                                << QList<QStringList>{{"info qtree", "dev: lsi53c895a",
                                                       "dev: scsi-hd", "scsi-id = 2"}};
}

void TestQemuCompat::realEmulatorRuns()
{
    QFETCH(QString, args);
    QFETCH(QString, audio);
    QFETCH(QList<QStringList>, checks);
    if (emulator().isEmpty())
        QSKIP("qemu-system-x86_64 is not installed");

    QTemporaryDir tmp;
    QHash<QString, QString> vars;
    for (const char *p : {"%P1", "%P2", "%P3"})
        vars.insert(p, QString::number(FreePort()));
    QTcpServer peer; // the far end of the connecting socket
    QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
    vars.insert("%P4", QString::number(peer.serverPort()));
    for (const char *img : {"%DISK1", "%DISK2", "%DISK3"}) {
        // mid(1) takes off the percent sign, so %DISK1 becomes DISK1.qcow2 in the temporary
        // folder.
        const QString path = tmp.filePath(QString(img).mid(1) + ".qcow2");
        QCOMPARE(QProcess::execute("qemu-img", {"create", "-q", "-f", "qcow2", path, "1M"}), 0);
        vars.insert(img, path);
    }
    // The checks are filled in together with the line, so they look for the ports really used. No
    // placeholder is the beginning of another one, so the order in which the hash yields them does
    // not matter.
    for (auto it = vars.begin(); it != vars.end(); ++it) {
        args.replace(it.key(), it.value());
        for (QStringList &c : checks)
            c.replaceInStrings(it.key(), it.value());
    }

    RewriteInputs in;
    in.audioDriver = audio;
    // Sound drivers and KVM are those of the host at hand, so the arguments can vary between
    // computers. The checks therefore name neither a driver nor an accelerator.
    in.hostAudioDrivers = HostAudioDrivers();
    in.wavPath = tmp.filePath("T.wav");
    in.kvmUsable = KvmUsableFor(emulator());
    const AdaptedCommand cmd = AdaptWithInputs(emulator(), args, in);
    QVERIFY2(!cmd.notes.isEmpty(), "the legacy string must have been rewritten");

    const QString sock = tmp.filePath("q.sock");
    QProcess qemu;
    // Error output is merged in so that readAll() can put the emulator's own complaint into a
    // failure message.
    qemu.setProcessChannelMode(QProcess::MergedChannels);
    // The inputs name no control socket, so the test adds one of its own, and -display none keeps
    // any window away.
    qemu.start(emulator(), cmd.argv + QStringList{"-display", "none", "-qmp",
                                                  "unix:" + sock + ",server=on,wait=off"});
    QVERIFY(qemu.waitForStarted());
    QElapsedTimer running;
    running.start();
    // Declared after the process, so it runs before that object is destroyed, also when a failed
    // check leaves the function early.
    const auto stop = qScopeGuard([&] {
        qemu.kill(); // by its own pid
        qemu.waitForFinished(5000);
    });

    Qmp qmp;
    // The result is taken beforehand because QVERIFY2 may evaluate its message before its
    // condition; this way readAll() holds what was printed during the attempt.
    const bool opened = qmp.open(sock);
    QVERIFY2(opened, qPrintable(cmd.argv.join(' ') + "\n" + qemu.readAll()));
    for (const QStringList &c : checks) {
        if (c.first() == "@connect") { // the listening socket takes a connection
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, c.value(1).toUShort());
            QVERIFY2(client.waitForConnected(5000), qPrintable("nothing listens on " + c.value(1)));
            continue;
        }
        const QString answer = qmp.hmp(c.first());
        // The first entry is the monitor command, and each further one has to occur somewhere in
        // its answer.
        for (const QString &want : c.mid(1))
            QVERIFY2(answer.contains(want),
                     qPrintable(c.first() + " lacks " + want + ":\n" + answer + "\n" +
                                cmd.argv.join(' ') + "\n" + qemu.readAll()));
    }
    // The emulator has to last at least two seconds from its start, counting the time the checks
    // took, so one that gives up shortly after opening its socket is caught by the state check.
    QTRY_VERIFY_WITH_TIMEOUT(running.elapsed() >= 2000, 5000);
    QVERIFY2(qemu.state() == QProcess::Running, qPrintable(qemu.readAll()));
}

QTEST_GUILESS_MAIN(TestQemuCompat)
#include "tst_qemucompat.moc"
