/*
 * Checks the command line that BuildArguments makes from a VM's INI file, the copy it stores there
 * under LaunchString, and the error text it gives for a value it cannot use. Each test sets up a
 * program folder, writes a VM file into it and selects that VM before building, because the build
 * works on the selected one. The results are compared as whole strings, so the order of the
 * options and even doubled blanks count. Most tests start from a quiet VM whose bytes are made
 * once and shared, then write just the keys they are about. The data tables hold placeholders for
 * paths, which the test body fills in once the folder is known.
 */
#include "../common/TestProgramFolder.h"

#include "launch/ArgumentBuilder.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

using Keys = QList<QStringList>;

namespace {

// A VM as creation leaves it: the template plus the machine-specific keys.
Keys creationKeys()
{
    // Each entry is section, key, value, the order in which addQuietVm() and the tests hand them
    // to IniFile::writeString.
    return {
        {"General", "VMID", "a1b2c3d4e5f6g7h8i9j0"},
        {"General", "VM Store", "Default VM Store"},
        {"General", "VM Store ID", "0"},
        {"General", "Arc", "x86"},
        {"General", "Qemu EXE", "qemu.exe"},
        {"General", "PortID", "1"},
        {"Hardware", "RAM", "256"},
        {"Hardware", "CPUArc", "32 Bit"},
        {"Hardware", "CPUType", "Default"},
        {"Hardware", "CID", "Default"},
        {"Hardware", "MachineType", "Standard PC"},
        {"Hardware", "MID", "pc"},
        {"Hardware", "Video Card", "Cirrus Logic GD5446"},
        {"Hardware", "VideoID", "0"},
        {"Hardware", "VID", "cirrus"},
        {"Hardware", "Kernel", ""},
        {"Hardware", "Initrd", ""},
        {"Audio", "SoundCard", "Sound Blaster 16"},
        {"Audio", "SoundID", "0"},
        {"Audio", "SID", "sb16"},
        {"Network", "CardCount", "1"},
        {"Network Card 1", "Lan Card", "NE2000 PCI"},
        {"Network Card 1", "Lan Card ID", "0"},
        {"Network Card 1", "LID", "ne2k_pci"},
        {"Network Card 1", "VLAN", "0"},
        {"Network Card 1", "VLAN Type", "User Networking"},
        {"Network Card 1", "MAC", "Auto"},
        {"Network Card 1", "Redirectors", ""},
        {"Network Card 1", "Listeners", ""},
        {"Network Card 1", "Connectors", ""},
    };
}

// The table's starting point: a created VM with the optional parts switched
// off, so that each row shows only what it changes.
Keys quietKeys()
{
    // The way a part is switched off differs by key. An empty port count yields no option at all,
    // whereas "0" yields "-serial none"; drive ID 3 matches no boot drive, so no -boot appears;
    // Network "No" yields "-net none".
    return creationKeys() +
           Keys{{"Ports", "SerialCount", ""},         {"Ports", "ParallelCount", ""},
                {"Audio", "Enable Sound", "No"},      {"Drives", "Boot Drive ID", "3"},
                {"Hardware", "Use Local Time", "No"}, {"Hardware", "Network", "No"}};
}

// The bytes of a VM file with quietKeys(), written once: every key write
// replaces the file, so building it anew for each case costs many syncs.
QByteArray quietVmBytes()
{
    // The static is filled on the first call and kept for the whole run. The folder object lives
    // just inside the lambda, so the bytes are read out before it goes away, and later calls never
    // touch that first VM file.
    static const QByteArray bytes = [] {
        TestProgramFolder pf(false);
        return TestProgramFolder::readAll(pf.addVm(QStringLiteral("T"), quietKeys()));
    }();
    return bytes;
}

// A quiet VM named T in the default store with keys written over it.
QString addQuietVm(TestProgramFolder &pf, const Keys &keys)
{
    // The name and place matter to the tables: the file name gives the expected -name "T", and the
    // VMs folder is where a disk stored without a folder is looked up.
    const QString vm = pf.writeFile(QStringLiteral("VMs/T.vm2"), quietVmBytes());
    // Keys are written in list order, so when a row repeats a key of the quiet VM, or names one
    // twice, the last value stands.
    for (const QStringList &k : keys)
        IniFile::writeString(vm, k.at(0), k.at(1), k.at(2));
    return vm;
}

// Outcome of one build. The arguments are worth comparing when ok is true, the error text when it
// is false.
struct Built
{
    bool ok = false;
    QString arguments;
    QString error;
};

// Needs pf.select() beforehand, since pf.vm() supplies the VM to build. With write set to false
// the text is returned without being stored in the file.
Built build(TestProgramFolder &pf, bool write = true)
{
    Built b;
    b.ok = BuildArguments(pf.ctx(), pf.vm(), &b.arguments, &b.error, write);
    return b;
}

// Reads the stored text back from the file, so a test can tell what was saved from what was merely
// returned.
QString launchString(const QString &vm)
{
    return IniFile::readString(vm, QStringLiteral("General"), QStringLiteral("LaunchString"));
}

} // namespace

// The class holds no state: every test function makes its own program folder, so the tests can run
// alone or in any order.
class TestArgumentBuilder : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test
    // itself but fills the table for the slot named by the rest, so the two must be renamed
    // together.
    void workedExample();
    void cases_data();
    void cases();
    void hugeAndMissingCounts_data();
    void hugeAndMissingCounts();
    void failedWriteKeepsFileAndReports();
    void withoutWriteLeavesFileAlone();
};

// Builds a complete VM as creation leaves it, without the switches of quietKeys(), to show the
// defaults working together.
void TestArgumentBuilder::workedExample()
{
    // The presence of qemu/bios.bin is what makes -L name the qemu folder; the quiet rows have no
    // such file and expect -L "".
    TestProgramFolder pf;
    pf.writeFile(QStringLiteral("qemu/bios.bin"), "bios");
    pf.writeFile(QStringLiteral("qemu/vgabios-cirrus.bin"), "vga");
    const QString vm =
        pf.addVm(QStringLiteral("WinXP"), creationKeys() + Keys{{"Drives", "HDA", "winxp.qcow2"}});
    pf.select(vm);

    const Built b = build(pf);
    QVERIFY2(b.ok, qPrintable(b.error));
    const QString p = pf.path();
    // creationKeys() sets no port counts, boot drive, sound switch or local time key, yet console
    // ports, -boot c, -soundhw and -localtime are expected. The MAC value "Auto" adds no macaddr,
    // and the bare disk name gets the folder of the VM store.
    const QString expected =
        QStringLiteral("-L \"") + p +
        QStringLiteral("/qemu\" -M \"pc\" -m 256"
                       " -vga cirrus -serial vc -parallel vc -name \"WinXP\" -drive file=\"") +
        p +
        QStringLiteral("/VMs/winxp.qcow2\",index=0,media=disk -boot c"
                       " -soundhw sb16 -net nic,vlan=0,model=ne2k_pci"
                       " -net user,vlan=0 -localtime");
    QCOMPARE(b.arguments, expected);
    // The stored text must equal the returned one, character for character.
    QCOMPARE(launchString(vm), expected);

    // A second build starts from scratch: same text, no leftovers of the first.
    const Built again = build(pf);
    // By now the file holds the LaunchString of the first build, which must not find its way into
    // the new text.
    QCOMPARE(again.arguments, expected);
}

// Fills the table for cases(). Every row starts from the quiet VM, so the difference between its
// expected text and B is the effect of its own keys.
void TestArgumentBuilder::cases_data()
{
    // The column names and types must match the QFETCH lines in cases(), and each row must stream
    // its values in this order.
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QStringList>("files"); // created under the program folder
    QTest::addColumn<QString>("expected");  // "$P" is the program folder
    QTest::addColumn<QString>("error");     // when the build must fail; "$V" is the VM file
    QTest::addColumn<bool>("stored");       // "LaunchString" written

    // The three texts are cut where options get inserted. Port options go between head and -name,
    // drive and boot options between noNet and the network part, and B is the full quiet line,
    // equal to noNet plus " -net none".
    const QString B = QStringLiteral("-L \"\" -M \"pc\" -m 256 -vga cirrus -name \"T\" -net none");
    const QString head = QStringLiteral("-L \"\" -M \"pc\" -m 256 -vga cirrus");
    const QString noNet = head + QStringLiteral(" -name \"T\"");
    // Adds a row for a build that succeeds and stores its text. Rows that succeed without storing
    // have to be written out by hand.
    const auto row = [](const char *name, const Keys &keys, const QString &expected,
                        const QStringList &files = {}) {
        QTest::newRow(name) << keys << files << expected << QString() << true;
    };
    // Adds a row for a build that must fail. A non-empty error is what sends cases() down its
    // failure branch, so the expected text stays empty there.
    const auto fails = [](const char *name, const Keys &keys, const QString &error) {
        QTest::newRow(name) << keys << QStringList() << QString() << error << false;
    };

    row("quiet base", {}, B);
    // The override text replaces the entire command line and is not saved, so the old LaunchString
    // must survive. That is why this row sets the last column to false itself.
    QTest::newRow("override") << Keys{{"Advanced", "OverrideAll", "Yes"},
                                      {"Advanced", "OptionalString", "-hda x.img"}}
                              << QStringList() << QStringLiteral("-hda x.img") << QString()
                              << false;
    // An override with nothing to put in its place is ignored, and the normal text is built and
    // stored.
    row("override without text builds everything", {{"Advanced", "OverrideAll", "Yes"}}, B);
    // Only "Yes" switches the override on; the text is then an extra option.
    row("override in lower case",
        {{"Advanced", "OverrideAll", "yes"}, {"Advanced", "OptionalString", "-hda x.img"}},
        B + QStringLiteral(" -hda x.img"));

    // A CPU and sound are both asked for here, and the result is still B: for this architecture
    // neither option is written.
    row("cris drops cpu and sound",
        {{"General", "Arc", "cris"},
         {"Hardware", "CID", "crisv32"},
         {"Audio", "Enable Sound", "Yes"}},
        B);
    row("cf drops cpu and sound",
        {{"General", "Arc", "cf"}, {"Hardware", "CID", "m5206"}, {"Audio", "Enable Sound", "Yes"}},
        B);
    // Only the sound is dropped this time. The CPU name holds blanks, which is why the value is
    // quoted.
    row("sparc keeps cpu, drops sound",
        {{"General", "Arc", "sparc"},
         {"Hardware", "CID", "TI MicroSparc I"},
         {"Audio", "Enable Sound", "Yes"}},
        QStringLiteral("-L \"\" -M \"pc\" -m 256 -cpu \"TI MicroSparc I\" -vga cirrus -name \"T\""
                       " -net none"));
    // The counterpart of the rows above: on x86 both options appear, -cpu after the memory and
    // -soundhw after the name. The quiet VM has no -cpu because its CID is "Default".
    row("x86 with cpu and sound",
        {{"Hardware", "CID", "qemu32"},
         {"Audio", "Enable Sound", "Yes"},
         {"Audio", "SID", "es1370"}},
        QStringLiteral("-L \"\" -M \"pc\" -m 256 -cpu \"qemu32\" -vga cirrus -name \"T\""
                       " -soundhw es1370 -net none"));
    // Only the word "Default" suppresses -cpu; an empty value is passed on as an empty name.
    row("empty cpu id", {{"Hardware", "CID", ""}},
        QStringLiteral("-L \"\" -M \"pc\" -m 256 -cpu \"\" -vga cirrus -name \"T\" -net none"));
    // Empty values do not drop their options. "-m " is followed by the blank that opens the next
    // option, hence the two blanks before -vga.
    row("empty memory and machine", {{"Hardware", "RAM", ""}, {"Hardware", "MID", ""}},
        QStringLiteral("-L \"\" -M \"\" -m  -vga cirrus -name \"T\" -net none"));

    row("two processors", {{"Hardware", "Processors", "2"}},
        QStringLiteral("-L \"\" -M \"pc\" -m 256 -smp 2 -vga cirrus -name \"T\" -net none"));
    // Zero is a valid number but adds no -smp, unlike 2 in the row before.
    row("zero processors", {{"Hardware", "Processors", "0"}}, B);
    // An empty value is an error for this key, while an empty port count, card count or USB device
    // count passes as nothing to add.
    fails("processors empty", {{"Hardware", "Processors", ""}},
          QStringLiteral("'' is not a valid integer value\nProcessors in [Hardware] of $V"));
    fails("processors not a number", {{"Hardware", "Processors", "two"}},
          QStringLiteral("'two' is not a valid integer value\nProcessors in [Hardware] of $V"));
    // The value is all digits but larger than 2147483647, the top of a signed 32-bit integer, so
    // it is refused like text instead of being cut down.
    fails("processors beyond 32 bits", {{"Hardware", "Processors", "99999999999"}},
          QStringLiteral(
              "'99999999999' is not a valid integer value\nProcessors in [Hardware] of $V"));

    // Zero and negative counts both write an explicit "none", which differs from the empty count
    // of the quiet VM, where the option is left out.
    row("serial count zero", {{"Ports", "SerialCount", "0"}},
        head + QStringLiteral(" -serial none -name \"T\" -net none"));
    row("serial count negative", {{"Ports", "SerialCount", "-3"}},
        head + QStringLiteral(" -serial none -name \"T\" -net none"));
    row("serial tcp server then console",
        {{"Ports", "SerialCount", "2"},
         {"Serial Port 1", "SerialTy", "3"},
         {"Serial Port 1", "listen", "1"},
         {"Serial Port 1", "wait", "0"},
         {"Serial Port 2", "SerialTy", "0"}},
        head + QStringLiteral(" -serial tcp:0.0.0.0:4444,server,nowait -serial vc -name \"T\""
                              " -net none"));
    // Type 1 passes the device name unquoted, type 2 quotes the file name. Port 3 has wait set to
    // 1, but with listen 0 it is a client and gets neither server nor nowait. Type 7 is unknown
    // and adds nothing, so four ports give three options.
    row("serial host, file, waiting client, unknown type",
        {{"Ports", "SerialCount", "4"},
         {"Serial Port 1", "SerialTy", "1"},
         {"Serial Port 1", "Serial", "/dev/ttyS0"},
         {"Serial Port 2", "SerialTy", "2"},
         {"Serial Port 2", "Serial", "/tmp/my log.txt"},
         {"Serial Port 3", "SerialTy", "3"},
         {"Serial Port 3", "IP", "10.0.0.1"},
         {"Serial Port 3", "Port", "23"},
         {"Serial Port 3", "listen", "0"},
         {"Serial Port 3", "wait", "1"},
         {"Serial Port 4", "SerialTy", "7"}},
        head + QStringLiteral(" -serial /dev/ttyS0 -serial file:\"/tmp/my log.txt\""
                              " -serial tcp:10.0.0.1:23 -name \"T\" -net none"));
    fails("serial count not a number", {{"Ports", "SerialCount", "x1"}},
          QStringLiteral("'x1' is not a valid integer value\nSerialCount in [Ports] of $V"));

    row("parallel count zero", {{"Ports", "ParallelCount", "0"}},
        head + QStringLiteral(" -parallel none -name \"T\" -net none"));
    // The numbers do not mean the same as for serial ports: here 1 is a file, where a serial port
    // of type 1 is a host device. Type 2 is unknown for a parallel port and is skipped.
    row("parallel file, console, unknown type",
        {{"Ports", "ParallelCount", "3"},
         {"Parallel Port 1", "ParallelTy", "1"},
         {"Parallel Port 1", "Parallel", "/tmp/lp.txt"},
         {"Parallel Port 2", "ParallelTy", "0"},
         {"Parallel Port 3", "ParallelTy", "2"}},
        head +
            QStringLiteral(" -parallel file:\"/tmp/lp.txt\" -parallel vc -name \"T\" -net none"));
    fails("parallel count not a number", {{"Ports", "ParallelCount", "one"}},
          QStringLiteral("'one' is not a valid integer value\nParallelCount in [Ports] of $V"));

    // HDA is not SCSI and takes index=0 from its letter. HDB, the first SCSI disk, gets unit=1 and
    // HDC gets unit=2, so the units are counted from 1 and do not follow the letter.
    row("scsi disks count their units",
        {{"Drives", "HDA", "a.img"},
         {"Drives", "HDB", "b.img"},
         {"Drives", "HDC", "c.img"},
         {"Drives", "HDASCSI", "No"},
         {"Drives", "HDBSCSI", "Yes"},
         {"Drives", "HDCSCSI", "Yes"}},
        noNet + QStringLiteral(" -drive file=\"$P/VMs/a.img\",index=0,media=disk"
                               " -drive file=\"$P/VMs/b.img\",if=scsi,bus=0,unit=1"
                               " -drive file=\"$P/VMs/c.img\",if=scsi,bus=0,unit=2 -net none"));
    // The counter steps for a SCSI letter even when its disk is not set.
    row("scsi unit taken by an empty disk",
        {{"Drives", "HDASCSI", "Yes"},
         {"Drives", "HDBSCSI", "Yes"},
         {"Drives", "HDB", "/data/b.img"}},
        noNet + QStringLiteral(" -drive file=\"/data/b.img\",if=scsi,bus=0,unit=2 -net none"));
    // A slash or backslash marks a path that is not looked up in the VM store. The index follows
    // the drive letter: HDC gets 2 and HDD gets 3, although no HDA or HDB is set.
    row("disks with a folder part are kept as stored",
        {{"Drives", "HDC", "C:\\x\\c.img"}, {"Drives", "HDD", "fat::rw:\"/srv/share\""}},
        noNet +
            QStringLiteral(" -drive file=\"C:\\x\\c.img\",index=2,media=disk"
                           " -drive file=\"fat::rw:\"/srv/share\"\",index=3,media=disk -net none"));
    // A store ID that matches no store leaves the file name empty, but the build still succeeds
    // and the drive is still listed.
    row("bare disk of a VM whose store is gone",
        {{"General", "VM Store ID", "gone"}, {"Drives", "HDA", "a.img"}},
        noNet + QStringLiteral(" -drive file=\"\",index=0,media=disk -net none"));
    // {VT} becomes the program folder and backslashes become slashes, while /dev/fd0 stays as it
    // is. The CD-ROM always has index=2, and the floppies are numbered 0 and 1 on their own
    // interface.
    row("cd-rom and floppies",
        {{"Drives", "CDROM", "{VT}\\media\\x.iso"},
         {"Drives", "FloppyA", "/dev/fd0"},
         {"Drives", "FloppyB", "{VT}\\media\\b.img"}},
        // The program's media folder is "Media" on disk, whatever a stored path spells.
        noNet + QStringLiteral(" -drive file=\"$P/Media/x.iso\",index=2,media=cdrom"
                               " -drive file=\"/dev/fd0\",index=0,if=floppy"
                               " -drive file=\"$P/Media/b.img\",index=1,if=floppy -net none"));
    // Together the boot rows map drive ID 0 to c, 1 to a and 2 to d. An empty ID or 3 writes no
    // -boot.
    row("boot from floppy", {{"Drives", "Boot Drive ID", "1"}},
        noNet + QStringLiteral(" -boot a -net none"));
    row("boot from cd-rom", {{"Drives", "Boot Drive ID", "2"}},
        noNet + QStringLiteral(" -boot d -net none"));
    row("boot drive empty", {{"Drives", "Boot Drive ID", ""}}, B);
    // A pending boot-once boots that drive first, then the emulator falls back
    // to the boot drive at the guest's first reboot.
    row("boot once from cd-rom, then hard disk",
        {{"Drives", "Boot Drive ID", "0"}, {"Drives", "Boot Once", "2"}},
        noNet + QStringLiteral(" -boot order=c,once=d -net none"));
    row("boot once without a boot drive",
        {{"Drives", "Boot Drive ID", ""}, {"Drives", "Boot Once", "2"}},
        noNet + QStringLiteral(" -boot once=d -net none"));
    // ID 3 is ignored as a one-time drive too, and the option then keeps its short form "-boot c"
    // without order=.
    row("boot once that is no drive",
        {{"Drives", "Boot Drive ID", "0"}, {"Drives", "Boot Once", "3"}},
        noNet + QStringLiteral(" -boot c -net none"));
    // Both paths are placed after the memory and before -vga; the {VT} path is expanded, the
    // absolute one is kept.
    row("kernel and initrd", // "initrd" is the same key in any letter case
        {{"Hardware", "Kernel", "{VT}\\qemu\\vmlinuz"}, {"Hardware", "INITRD", "/boot/initrd.img"}},
        QStringLiteral("-L \"\" -M \"pc\" -m 256 -kernel \"$P/qemu/vmlinuz\""
                       " -initrd \"/boot/initrd.img\" -vga cirrus -name \"T\" -net none"));

    // With the network off, the cards are not even read: the VLAN "x" would otherwise fail the
    // build, as "two" does in a later row.
    row("network off ignores the cards",
        {{"Network", "CardCount", "3"}, {"Network Card 1", "VLAN", "x"}}, B);
    // Switched on but without cards, the network part is missing altogether, so the expected text
    // is noNet and not B. An empty or negative count gives the same.
    row("network on, no cards", {{"Hardware", "Network", "Yes"}, {"Network", "CardCount", "0"}},
        noNet);
    row("network on, card count empty",
        {{"Hardware", "Network", "Yes"}, {"Network", "CardCount", ""}}, noNet);
    row("network on, card count negative",
        {{"Hardware", "Network", "Yes"}, {"Network", "CardCount", "-2"}}, noNet);
    fails("card count not a number",
          {{"Hardware", "Network", "Yes"}, {"Network", "CardCount", "1x"}},
          QStringLiteral("'1x' is not a valid integer value\nCardCount in [Network] of $V"));
    fails(
        "card count beyond 32 bits",
        {{"Hardware", "Network", "Yes"}, {"Network", "CardCount", "99999999999"}},
        QStringLiteral("'99999999999' is not a valid integer value\nCardCount in [Network] of $V"));
    fails("vlan not a number", {{"Hardware", "Network", "Yes"}, {"Network Card 1", "VLAN", "two"}},
          QStringLiteral("'two' is not a valid integer value\nVLAN in [Network Card 1] of $V"));
    // The redirections are split at "|" and each becomes its own -redir after the user network of
    // that card.
    row("user networking with redirections",
        {{"Hardware", "Network", "Yes"},
         {"Network Card 1", "VLAN", "2"},
         {"Network Card 1", "LID", "rtl8139"},
         {"Network Card 1", "Redirectors", "tcp:8080::80|udp:53::53"}},
        noNet + QStringLiteral(" -net nic,vlan=2,model=rtl8139 -net user,vlan=2"
                               " -redir tcp:8080::80 -redir udp:53::53"));
    // Sockets come whatever the type; a trailing "|" leaves an empty last item.
    row("tap, mac and sockets on two cards",
        {{"Hardware", "Network", "Yes"},
         {"Network", "CardCount", "2"},
         {"Network Card 1", "VLAN", ""},
         {"Network Card 1", "MAC", "52:54:00:12:34:56"},
         {"Network Card 1", "LID", "e1000"},
         {"Network Card 1", "VLAN Type", "TAP Networking"},
         {"Network Card 1", "TapID", "tap0"},
         {"Network Card 1", "Listeners", "5000|5001"},
         {"Network Card 2", "VLAN", "1"},
         {"Network Card 2", "MAC", ""},
         {"Network Card 2", "LID", "ne2k_pci"},
         {"Network Card 2", "VLAN Type", "Bridged"},
         {"Network Card 2", "Redirectors", "tcp:1::1"},
         {"Network Card 2", "Connectors", "10.0.0.2:5000|"}},
        noNet + QStringLiteral(
                    " -net nic,vlan=0,macaddr=52:54:00:12:34:56,model=e1000"
                    " -net tap,vlan=0,ifname=\"tap0\" -net socket,vlan=0,listen=:5000"
                    " -net socket,vlan=0,listen=:5001 -net nic,vlan=1,macaddr=,model=ne2k_pci"
                    " -net socket,vlan=1,connect=10.0.0.2:5000 -net socket,vlan=1,connect="));
    // A second card is counted but has no section. It is still written, with VLAN 0 and an empty
    // address and model, because a missing MAC is not "Auto"; without a VLAN type it gets no user
    // network.
    row("missing card section", {{"Hardware", "Network", "Yes"}, {"Network", "CardCount", "2"}},
        noNet + QStringLiteral(" -net nic,vlan=0,model=ne2k_pci -net user,vlan=0"
                               " -net nic,vlan=0,macaddr=,model="));

    // The keys are listed in a different order from the options, to show that the file's order has
    // no influence. Some switches come before the network part and the rest after it, with
    // -loadvm, -snapshot and the optional text leading that second group.
    row("snapshot, extra options and switches in order",
        {{"Hardware", "Full Acceleration", "Yes"},
         {"Hardware", "Full Screen Display", "Yes"},
         {"Hardware", "Do Not Start CPU", "Yes"},
         {"Advanced", "Snapshot", "1"},
         {"Hardware", "Do Not Apply", "Yes"},
         {"Advanced", "OptionalString", "-monitor stdio"},
         {"Hardware", "Disable Accelerator", "Yes"},
         {"Hardware", "Enable WIN2K Hack", "Yes"},
         {"Advanced", "ACPI", "Yes"},
         {"Advanced", "Enable HAL Hack", "Yes"},
         {"Advanced", "Disable Boot Signiture", "Yes"},
         {"Advanced", "Disable HPET", "Yes"}},
        noNet + QStringLiteral(" -kernel-kqemu -full-screen -S -net none -loadvm \"1\" -snapshot"
                               " -monitor stdio -no-kqemu -win2k-hack -no-acpi -rtc-td-hack"
                               " -no-fd-bootchk -no-hpet"));

    // The VNC part opens with a blank of its own, hence the two blanks. It brings a tablet without
    // any -usb.
    row("vnc adds its tablet and layout",
        {{"Hardware", "VNC Server", "Yes"}, {"Hardware", "Keyboard", "de"}},
        B + QStringLiteral("  -usbdevice tablet -vnc :1 -k de"));
    // When the tablet is asked for as well, it is written once, after the VNC options and not
    // before them. An empty keyboard value falls back to en-us.
    row("vnc with the tablet option",
        {{"Hardware", "VNC Server", "Yes"},
         {"Hardware", "USB Tablet", "Yes"},
         {"Hardware", "Keyboard", ""}},
        B + QStringLiteral("  -vnc :1 -k en-us -usbdevice tablet"));
    // Without a display number the VNC part vanishes completely, including the tablet it would
    // have brought.
    row("vnc without a display number",
        {{"Hardware", "VNC Server", "Yes"}, {"Hardware", "VNC Number", ""}}, B);
    // The VNC switch still counts here although it writes no option: the tablet appears without
    // -usb, unlike in the next row, where VNC is off.
    row("vnc without a display number, tablet",
        {{"Hardware", "VNC Server", "Yes"},
         {"Hardware", "VNC Number", ""},
         {"Hardware", "USB Tablet", "Yes"}},
        B + QStringLiteral(" -usbdevice tablet"));
    row("tablet alone brings the bus", {{"Hardware", "USB Tablet", "Yes"}},
        B + QStringLiteral(" -usb -usbdevice tablet"));

    // The bare name stick.img is looked up in the VM's store like a disk. Device 6 has an unknown
    // type and is skipped, so six devices give five options after -usb.
    row("usb device types",
        {{"Hardware", "Enable USB", "Yes"},
         {"USB Devices", "Count", "6"},
         {"USB Device 1", "Type", "HW"},
         {"USB Device 1", "VendID", "46d"},
         {"USB Device 1", "ProdID", "c52b"},
         {"USB Device 2", "Type", "DRIVE"},
         {"USB Device 2", "DrivePath", "stick.img"},
         {"USB Device 3", "Type", "MOUSE"},
         {"USB Device 4", "Type", "KEYBOARD"},
         {"USB Device 5", "Type", "TABLET"},
         {"USB Device 6", "Type", "PRINTER"}},
        B + QStringLiteral(" -usb -usbdevice host:46d:c52b -usbdevice disk::\"$P/VMs/stick.img\""
                           " -usbdevice mouse -usbdevice keyboard -usbdevice tablet"));
    // No devices are listed, but the bus itself stays on.
    row("usb with empty device count",
        {{"Hardware", "Enable USB", "Yes"}, {"USB Devices", "Count", ""}},
        B + QStringLiteral(" -usb"));
    fails("usb device count not a number",
          {{"Hardware", "Enable USB", "Yes"}, {"USB Devices", "Count", "z"}},
          QStringLiteral("'z' is not a valid integer value\nCount in [USB Devices] of $V"));
    // Bluetooth and the tablet each need the bus when USB is off, and -usb must still appear a
    // single time, ahead of both.
    row("bluetooth brings the bus once, tablet follows",
        {{"Hardware", "Enable Bluetooth", "Yes"}, {"Hardware", "USB Tablet", "Yes"}},
        B + QStringLiteral(" -usb -usbdevice bt:hci,vlan=0 -usbdevice tablet"));
    row("bluetooth on the usb bus with keyboard",
        {{"Hardware", "Enable USB", "Yes"},
         {"Hardware", "Enable Bluetooth", "Yes"},
         {"Hardware", "BTKeyboard", "Yes"}},
        B + QStringLiteral(" -usb -usbdevice bt:hci,vlan=0 -bt device:keyboard,vlan=0"));

    // A start time wins over the local time switch, so -localtime does not appear beside
    // -startdate.
    row("start date whatever local time says",
        {{"Advanced", "Start Time", "2009-03-01T6:00:00"}, {"Hardware", "Use Local Time", "Yes"}},
        B + QStringLiteral(" -startdate 2009-03-01T6:00:00"));
    row("local time now", {{"Hardware", "Use Local Time", "Yes"}},
        B + QStringLiteral(" -localtime"));
    row("empty start time counts as now",
        {{"Advanced", "Start Time", ""}, {"Hardware", "Use Local Time", "Yes"}},
        B + QStringLiteral(" -localtime"));

    row("window title as stored", {{"General", "Window Title", "My \"big\" VM $(rm -rf ~) `id`"}},
        head + QStringLiteral(" -name \"My \"big\" VM $(rm -rf ~) `id`\" -net none"));
    // The placeholder is matched by exact case, so this spelling is kept as plain text and not
    // replaced with T.
    row("window title placeholder in lower case", {{"General", "Window Title", "{vm name}"}},
        head + QStringLiteral(" -name \"{vm name}\" -net none"));
    // An empty title is kept as an empty name; it does not fall back to the VM's name.
    row("window title empty", {{"General", "Window Title", ""}},
        head + QStringLiteral(" -name \"\" -net none"));

    // B.mid(5) cuts off the five characters of -L "" and keeps the blank after them, so a
    // different -L can be put in front.
    row("bios folder found below the emulator folder", {},
        B.mid(5).prepend("-L \"$P/qemu/pc-bios\""),
        {QStringLiteral("qemu/pc-bios/bios.bin"), QStringLiteral("qemu/keymaps/de")});
    // A BIOS path is split: its folder goes to -L and its file name to -bios. Nothing is created
    // on disk in this row, so the split does not depend on the file being there.
    row("bios file under the program folder", {{"Advanced", "Bios", "{VT}\\bios\\my.bin"}},
        B.mid(5).prepend("-L \"$P/bios\" -bios \"my.bin\""));
    row("bios file without a folder", {{"Advanced", "Bios", "bios.bin"}},
        B.mid(5).prepend("-L \"\" -bios \"bios.bin\""));
    // The folder of a file in the root keeps its slash, since cutting it off would leave an empty
    // folder. The drive row below keeps "C:/" likewise.
    row("bios file in the root folder", {{"Advanced", "Bios", "/bios.bin"}},
        B.mid(5).prepend("-L \"/\" -bios \"bios.bin\""));
    row("bios file after a drive", {{"Advanced", "Bios", "C:\\bios.bin"}},
        B.mid(5).prepend("-L \"C:/\" -bios \"bios.bin\""));
    row("bios file with blanks and quotes", {{"Advanced", "Bios", "/opt/my bios/x\"y.bin"}},
        B.mid(5).prepend("-L \"/opt/my bios\" -bios \"x\"y.bin\""));
    // An empty value leads to the same search as no value: qemu/bios.bin is found, and no -bios is
    // written.
    row("empty bios counts as default", {{"Advanced", "Bios", ""}},
        B.mid(5).prepend("-L \"$P/qemu\""), {QStringLiteral("qemu/bios.bin")});
}

// Runs one row: sets up the folder and VM, builds, then checks either the failure or the returned
// and stored text.
void TestArgumentBuilder::cases()
{
    QFETCH(Keys, keys);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QFETCH(QString, error);
    QFETCH(bool, stored);

    TestProgramFolder pf;
    // The files must exist before the build, because -L depends on which BIOS files are found.
    // Their content does not matter to the rows.
    for (const QString &f : files)
        pf.writeFile(f, "x");
    // "old" marks a LaunchString that no build has written, so the checks below can tell a stored
    // result from an untouched file.
    const QString vm = addQuietVm(pf, keys + Keys{{"General", "LaunchString", "old"}});
    pf.select(vm);
    // Taken after the last key is written, so any later difference comes from the build.
    const QByteArray before = TestProgramFolder::readAll(vm);

    const Built b = build(pf);
    if (!error.isEmpty()) {
        QVERIFY(!b.ok);
        // The message names the VM file by its full path, which is known only now, so the
        // placeholder is filled in here.
        QCOMPARE(b.error, error.replace(QLatin1String("$V"), vm));
        // A failed build must leave every byte as it was, including the "old" LaunchString.
        QCOMPARE(TestProgramFolder::readAll(vm), before);
        return;
    }
    QVERIFY2(b.ok, qPrintable(b.error));
    expected.replace(QLatin1String("$P"), pf.path());
    QCOMPARE(b.arguments, expected);
    QCOMPARE(launchString(vm), stored ? expected : QStringLiteral("old"));
}

// Fills the table for hugeAndMissingCounts() with counts that do not match the sections present in
// the file.
void TestArgumentBuilder::hugeAndMissingCounts_data()
{
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("expected");

    // This text stops before -name, unlike the one of the same name in cases_data(), because the
    // rows insert port options there.
    const QString noNet = QStringLiteral("-L \"\" -M \"pc\" -m 256 -vga cirrus");
    // The largest signed 32-bit value. Ports and USB devices add nothing for missing sections, but
    // each missing card does, so the next row fixes their limit: the quiet VM's one card plus 1023
    // empty ones makes 1024.
    const QString maxInt = QStringLiteral("2147483647");
    // Only existing sections add anything; card sections that are missing
    // still add a card each, up to the last card considered.
    QTest::newRow("largest counts")
        << Keys{{"Ports", "SerialCount", maxInt},   {"Serial Port 1", "SerialTy", "0"},
                {"Ports", "ParallelCount", maxInt}, {"Parallel Port 1", "ParallelTy", "0"},
                {"Hardware", "Network", "Yes"},     {"Network", "CardCount", maxInt},
                {"Hardware", "Enable USB", "Yes"},  {"USB Devices", "Count", maxInt},
                {"USB Device 1", "Type", "MOUSE"}}
        << noNet +
               QStringLiteral(" -serial vc -parallel vc -name \"T\" -net nic,vlan=0,model=ne2k_pci"
                              " -net user,vlan=0") +
               QStringLiteral(" -net nic,vlan=0,macaddr=,model=").repeated(1023) +
               QStringLiteral(" -usb -usbdevice mouse");
    // Sections are found across gaps: port 70 follows port 1 directly, and USB device 3 is used
    // without 1 and 2. Port 101 lies beyond the count of 100 and is left out.
    QTest::newRow("sections far apart")
        << Keys{{"Ports", "SerialCount", "100"},      {"Serial Port 1", "SerialTy", "0"},
                {"Serial Port 70", "SerialTy", "1"},  {"Serial Port 70", "Serial", "/dev/ttyS1"},
                {"Serial Port 101", "SerialTy", "0"}, {"Hardware", "Enable USB", "Yes"},
                {"USB Devices", "Count", "3"},        {"USB Device 3", "Type", "KEYBOARD"}}
        << noNet + QStringLiteral(" -serial vc -serial /dev/ttyS1 -name \"T\" -net none -usb"
                                  " -usbdevice keyboard");
    // The first count is the smallest signed 32-bit value. Negative counts act like zero: "none"
    // for the ports, no network option for the cards, and a bare -usb.
    QTest::newRow("negative counts")
        << Keys{{"Ports", "SerialCount", "-2147483648"}, {"Ports", "ParallelCount", "-1"},
                {"Hardware", "Network", "Yes"},          {"Network", "CardCount", "-5"},
                {"Hardware", "Enable USB", "Yes"},       {"USB Devices", "Count", "-7"}}
        << noNet + QStringLiteral(" -serial none -parallel none -name \"T\" -usb");
    // A positive count whose sections are all missing writes no port option, not even "-serial
    // none", which is kept for counts of zero or less.
    QTest::newRow("counts without any sections")
        << Keys{{"Ports", "SerialCount", "3"},
                {"Ports", "ParallelCount", "2"},
                {"Hardware", "Enable USB", "Yes"},
                {"USB Devices", "Count", "4"}}
        << noNet + QStringLiteral(" -name \"T\" -net none -usb");
}

// Checks the text and also the time, since a build that tried every number up to the count would
// take far too long.
void TestArgumentBuilder::hugeAndMissingCounts()
{
    QFETCH(Keys, keys);
    QFETCH(QString, expected);

    TestProgramFolder pf;
    const QString vm = addQuietVm(pf, {});
    // Only the row's port sections exist.
    QVERIFY(IniFile::eraseSection(vm, QStringLiteral("Serial Port 1")));
    // Erasing has to come before the row's keys are written, or it would remove the row's own
    // sections for port 1.
    QVERIFY(IniFile::eraseSection(vm, QStringLiteral("Parallel Port 1")));
    for (const QStringList &k : keys)
        QVERIFY(IniFile::writeString(vm, k.at(0), k.at(1), k.at(2)));
    pf.select(vm);

    // Started after the file has been prepared, so the slow key writes are not counted against the
    // build.
    QElapsedTimer timer;
    timer.start();
    const Built b = build(pf);
    const qint64 ms = timer.elapsed();
    QVERIFY2(b.ok, qPrintable(b.error));
    QCOMPARE(b.arguments, expected);
    // A generous limit for work that depends on the sections present, yet out of reach for a loop
    // over two thousand million section names.
    QVERIFY2(ms < 500, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

// Checks a build whose text is fine but cannot be saved: it must fail, name the file and change
// neither the file nor the caller's string.
void TestArgumentBuilder::failedWriteKeepsFileAndReports()
{
    TestProgramFolder pf;
    const QString vm = addQuietVm(pf, {});
    pf.select(vm);
    const QString folder = QFileInfo(vm).absolutePath();
    const QByteArray before = TestProgramFolder::readAll(vm);
    // The folder is locked, not the file, because a key write replaces the file and so needs to
    // write in its folder.
    if (!TestProgramFolder::lockFolder(folder, true)) {
        // Undoes whatever part of the lock took effect before the test is skipped.
        TestProgramFolder::lockFolder(folder, false);
        QSKIP("this system cannot make a folder refuse writes");
    }
    // Calls BuildArguments directly, since build() starts with an empty string and could not show
    // that the caller's text is left alone.
    QString arguments = QStringLiteral("untouched");
    QString error;
    const bool ok = BuildArguments(pf.ctx(), pf.vm(), &arguments, &error);
    // Unlocked before any check, because a failing QVERIFY or QCOMPARE returns at once and would
    // leave the folder locked.
    TestProgramFolder::lockFolder(folder, false);

    QVERIFY(!ok);
    QCOMPARE(error, QStringLiteral("Unable to write to ") + vm);
    QCOMPARE(arguments, QStringLiteral("untouched"));
    QCOMPARE(TestProgramFolder::readAll(vm), before);
}

// Builds with writing turned off: the text must be the usual quiet one, and the file must stay the
// same byte for byte.
void TestArgumentBuilder::withoutWriteLeavesFileAlone()
{
    TestProgramFolder pf;
    const QString vm = addQuietVm(pf, {});
    pf.select(vm);
    const QByteArray before = TestProgramFolder::readAll(vm);
    const Built b = build(pf, false);
    QVERIFY2(b.ok, qPrintable(b.error));
    QCOMPARE(b.arguments,
             QStringLiteral("-L \"\" -M \"pc\" -m 256 -vga cirrus -name \"T\" -net none"));
    QCOMPARE(TestProgramFolder::readAll(vm), before);
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestArgumentBuilder)
#include "tst_argumentbuilder.moc"
