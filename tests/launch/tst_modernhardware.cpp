/*
 * Follows a machine's stored keys to the command the emulator gets, without booting a machine.
 * Keys written to a VM file go through BuildArguments(), which gives an older-style argument
 * string; RewriteArguments() adapts such strings to what ProbeEmulator() found installed. Other
 * tests cover the files kept beside a machine (UEFI store, display password), the editors' key
 * writes and the video cards offered. Each test that needs a machine makes its own program folder,
 * so what they share is the process environment, which one test changes for a moment.
 */
#include "../common/TestProgramFolder.h"

#include "editors/HardwareEditing.h"
#include "editors/NetworkPorts.h"
#include "launch/ArgumentBuilder.h"
#include "launch/EmulatorProbe.h"
#include "launch/MachineServices.h"
#include "launch/QemuCompat.h"
#include "platform/CommandLine.h"
#include "platform/IniFile.h"
#include "vmdef/VMFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using Keys = QList<QStringList>;

namespace {

// A created x86 VM with the optional parts off, as the builder's own table uses.
Keys quietKeys()
{
    // Sound and network are off and there are no rows for firmware, TPM, display, RNG or balloon,
    // so a test that adds such a key sees its effect alone. Each row is section, key, value.
    return {
        {"General", "VMID", "modernhw0000000000001"},
        {"General", "VM Store ID", "0"},
        {"General", "Arc", "x86"},
        {"Hardware", "RAM", "256"},
        {"Hardware", "CPUArc", "64 Bit"},
        {"Hardware", "CID", "Default"},
        {"Hardware", "MID", "pc"},
        {"Hardware", "VID", "cirrus"},
        {"Hardware", "Processors", "1"},
        {"Ports", "SerialCount", ""},
        {"Ports", "ParallelCount", ""},
        {"Audio", "Enable Sound", "No"},
        {"Drives", "Boot Drive ID", "3"},
        {"Hardware", "Use Local Time", "No"},
        {"Hardware", "Network", "No"},
        {"Advanced", "Start Time", "Now"},
        {"General", "Window Title", "{VM NAME}"},
    };
}

// Looks along PATH at each call and gives an empty string when the program is not there. As
// nothing is cached, a test that alters PATH has to put it back before the next one asks for the
// emulator.
QString Emulator()
{
    return QStandardPaths::findExecutable(QStringLiteral("qemu-system-x86_64"));
}

QString Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The wait has to come before readAll(), which takes only what has arrived so far. The exit
    // code is not passed on; imageFormats() judges by the files instead.
    p.waitForFinished(60000);
    return QString::fromLocal8Bit(p.readAll());
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot X_data fills a table and X
// then runs once for each row, so the names and types in addColumn() and QFETCH must agree.
class TestModernHardware : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A QSKIP in this slot skips the whole class, not one test.
        if (Emulator().isEmpty() || !QFileInfo::exists(DefaultOvmfFolder()))
            QSKIP("needs qemu-system-x86 and ovmf (scripts/setup.sh)");
    }

    // New rows and what the argument string gets; older rows are the
    // builder's own table.
    void arguments_data()
    {
        QTest::addColumn<Keys>("keys");
        // Two marks keep the rows short. $P becomes the temporary program folder, and a leading
        // @q35 says that -M "pc" in the base string turns into -M "q35". A row fills expected or
        // error, never both; a non-empty error means that building must fail.
        QTest::addColumn<QString>("expected"); // the string after the quiet base; $P folder
        QTest::addColumn<QString>("error");

        const auto row = [](const char *name, const Keys &k, const QString &tail) {
            QTest::newRow(name) << k << tail << QString();
        };
        const auto fails = [](const char *name, const Keys &k, const QString &error) {
            QTest::newRow(name) << k << QString() << error;
        };
        const QString code = DefaultOvmfFolder() + QStringLiteral("/OVMF_CODE_4M.fd");

        // What each default spelled out gives: exactly the older string.
        row("every new row at its default",
            {{"Hardware", "Firmware", "BIOS"},
             {"Hardware", "TPM", "No"},
             {"Hardware", "Display", "Window (GTK)"},
             {"Hardware", "RNG", "No"},
             {"Hardware", "Balloon", "No"},
             {"Drives", "HDABus", "IDE"}},
            QString());
        row("q35", {{"Hardware", "MID", "q35"}}, QStringLiteral("@q35"));
        // HDA moves to VirtIO and leaves the SCSI bus, yet HDB keeps unit=1 and does not move up
        // to unit 0: the unit does not depend on how many SCSI disks there are.
        row("virtio and scsi disks keep the scsi numbering",
            {{"Drives", "HDA", "a.img"},
             {"Drives", "HDABus", "VirtIO"},
             {"Drives", "HDBSCSI", "Yes"},
             {"Drives", "HDBBus", "SCSI"},
             {"Drives", "HDB", "b.img"}},
            QStringLiteral(" -drive file=\"$P/VMs/a.img\",if=virtio,cache=writeback,discard=unmap"
                           " -drive file=\"$P/VMs/b.img\",if=scsi,bus=0,unit=1"));
        // The firmware code is opened read-only as unit 0; the machine's own variables are unit 1.
        // With no stored name the store is named after the machine, so T gives T_VARS.fd.
        row("uefi", {{"Hardware", "Firmware", "UEFI"}},
            QStringLiteral(" -drive if=pflash,format=raw,unit=0,readonly=on,file=\"%1\""
                           " -drive if=pflash,format=raw,unit=1,file=\"$P/VMs/T_VARS.fd\"")
                .arg(code));
        row("uefi store kept under its stored name",
            {{"Hardware", "Firmware", "UEFI"}, {"Hardware", "UEFI Vars", "Old_VARS.fd"}},
            QStringLiteral(" -drive if=pflash,format=raw,unit=0,readonly=on,file=\"%1\""
                           " -drive if=pflash,format=raw,unit=1,file=\"$P/VMs/Old_VARS.fd\"")
                .arg(code));
        // The secure property lets only code running in SMM write to the flash, which is why
        // smm=on goes with it. The code image differs from the plain UEFI row; the store is named
        // the same way.
        row("secure boot on q35",
            {{"Hardware", "MID", "q35"}, {"Hardware", "Firmware", "UEFI with Secure Boot"}},
            QStringLiteral("@q35 -machine smm=on -global driver=cfi.pflash01,property=secure,"
                           "value=on -drive if=pflash,format=raw,unit=0,readonly=on,file=\"%1\""
                           " -drive if=pflash,format=raw,unit=1,file=\"$P/VMs/T_VARS.fd\"")
                .arg(DefaultOvmfFolder() + QStringLiteral("/OVMF_CODE_4M.secboot.fd")));
        fails("secure boot without q35", {{"Hardware", "Firmware", "UEFI with Secure Boot"}},
              QStringLiteral("needs the q35 chipset"));
        // The device names tpmdev vttpm, and that names chardev vttpmchr, which this string does
        // not define: the -chardev has to come from whatever starts the emulator.
        row("tpm", {{"Hardware", "TPM", "Yes"}},
            QStringLiteral(" -tpmdev emulator,id=vttpm,chardev=vttpmchr -device "
                           "tpm-tis,tpmdev=vttpm"));
        row("rng and balloon", {{"Hardware", "RNG", "Yes"}, {"Hardware", "Balloon", "Yes"}},
            QStringLiteral(" -device virtio-rng-pci -device virtio-balloon"));
        row("sdl window", {{"Hardware", "Display", "SDL"}}, QStringLiteral(" -display sdl"));
        row("no display", {{"Hardware", "Display", "None"}}, QStringLiteral(" -display none"));
        // Whole strings are compared, so a second -vnc made from the older VNC Server key would
        // fail this row.
        row("vnc on loopback replaces the older vnc server",
            {{"Hardware", "Display", "VNC"},
             {"Hardware", "VNC Server", "Yes"},
             {"Hardware", "VNC Number", "3"}},
            QStringLiteral(" -vnc 127.0.0.1:3"));
        // SPICE takes a port and not a display number, so 4 becomes 5900 + 4 = 5904.
        row("spice on loopback",
            {{"Hardware", "Display", "SPICE"}, {"Hardware", "VNC Number", "4"}},
            QStringLiteral(" -spice port=5904,addr=127.0.0.1,disable-ticketing=on"));
        fails("remote display without a password",
              {{"Hardware", "Display", "VNC"}, {"Hardware", "Display Remote", "Yes"}},
              QStringLiteral("needs a password"));
    }

    void arguments()
    {
        QFETCH(Keys, keys);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        TestProgramFolder pf;
        const QString base = pf.addVm(QStringLiteral("T"), quietKeys());
        pf.select(base);
        QString before;
        QString why;
        // The quiet machine, built before the row's keys are written, gives the reference string.
        // A row then states just the difference, and a change in the common part needs no edit
        // here.
        QVERIFY2(BuildArguments(pf.ctx(), pf.vm(), &before, &why, false), qPrintable(why));
        for (const QStringList &k : keys)
            IniFile::writeString(base, k.at(0), k.at(1), k.at(2));
        QString after;
        const bool ok = BuildArguments(pf.ctx(), pf.vm(), &after, &why);
        if (!error.isEmpty()) {
            QVERIFY(!ok);
            QVERIFY2(why.contains(error), qPrintable(why));
            return;
        }
        QVERIFY2(ok, qPrintable(why));
        QString want = before;
        // The mark is four characters long, so mid(4) leaves nothing of "@q35" and " -machine
        // smm=on..." of the Secure Boot row. The blank that starts a tail must stay, as it parts
        // the tail from the base string.
        if (expected.startsWith(QLatin1Char('@'))) {
            want.replace(QStringLiteral("-M \"pc\""), QStringLiteral("-M \"q35\""));
            expected = expected.mid(4);
        }
        expected.replace(QStringLiteral("$P"), pf.path());
        // Looks for file= right after -drive, so the pflash drives, which begin with if=pflash, do
        // not match and are expected at the end.
        if (expected.contains(QLatin1String(" -drive file=")))
            // Disks stand after the window name, before the network.
            want.replace(QStringLiteral("-name \"T\""), QStringLiteral("-name \"T\"") + expected);
        else
            want += expected;
        QCOMPARE(after, want);
    }

    // A missing package is named, with how to get it.
    void missingPackagesAreNamed()
    {
        QTemporaryDir empty;
        const OvmfFiles f = FindOvmf(empty.path(), false);
        QVERIFY(f.code.isEmpty());
        QVERIFY2(f.error.contains(QLatin1String("\"ovmf\"")), qPrintable(f.error));
        QVERIFY(f.error.contains(empty.path() + QStringLiteral("/OVMF_CODE_4M.fd")));

        // With PATH on an empty folder swtpm cannot be found even where it is installed. The old
        // value goes back before the next check, since a failed QVERIFY leaves the function at
        // once and later tests would no longer find the emulator or qemu-img.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(empty.path()));
        MachineServices s;
        QString error;
        const bool started = StartTpmEmulator(empty.filePath(QStringLiteral("tpm")), &s, &error);
        qputenv("PATH", path);
        QVERIFY(!started);
        QVERIFY2(error.contains(QLatin1String("\"swtpm\"")), qPrintable(error));
        QCOMPARE(s.emulatorFd, -1);
    }

    // What the installed emulator really receives for the new rows.
    void rewrites_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("audio");         // [Advanced] AOItem
        QTest::addColumn<QStringList>("hostAudio"); // what the host serves
        QTest::addColumn<QStringList>("open");      // forwards open to all
        // Compared with contains(), so a row may give just the piece it is about, with its
        // arguments in order and one blank between them.
        QTest::addColumn<QString>("expected");      // in the adapted argv, joined by blanks
        QTest::addColumn<bool>("silent");

        const QStringList pa{QStringLiteral("pa"), QStringLiteral("sdl")};
        QTest::newRow("direct sound plays through the sound server")
            << "-M pc -soundhw sb16"
            << "dsound" << pa << QStringList() << "-audiodev pa,id=snd0 -device sb16,audiodev=snd0"
            << false;
        QTest::newRow("windows wave too")
            << "-M pc -soundhw sb16"
            << "winwave" << pa << QStringList() << "-audiodev pa,id=snd0" << false;
        QTest::newRow("alsa chosen, alsa there")
            << "-M pc -soundhw ac97"
            << "alsa" << QStringList{"alsa"} << QStringList()
            << "-audiodev alsa,id=snd0 -device AC97,audiodev=snd0" << false;
        // This row and the next expect the same arguments and differ in silent: here pa was asked
        // for and the host does not serve it, there none was the choice, so nothing has to be
        // reported.
        QTest::newRow("no sound server: silent, and said")
            << "-M pc -soundhw ac97"
            << "pa" << QStringList() << QStringList() << "-audiodev none,id=snd0" << true;
        QTest::newRow("none chosen is not a surprise")
            << "-M pc -soundhw ac97"
            << "none" << QStringList() << QStringList() << "-audiodev none,id=snd0" << false;
        QTest::newRow("old vnc server on loopback")
            << "-M pc -vnc :2"
            << "" << pa << QStringList() << "-vnc 127.0.0.1:2" << false;
        QTest::newRow("remote display with its password stays")
            << "-M pc -vnc :2,password-secret=vtdisplay"
            << "" << pa << QStringList() << "-vnc :2,password-secret=vtdisplay" << false;
        QTest::newRow("forward on loopback")
            << "-M pc -net nic,vlan=0,model=e1000 -net user,vlan=0 -redir tcp:2222::22"
            << "" << pa << QStringList() << "user,id=vtnet1,hostfwd=tcp:127.0.0.1:2222-:22"
            << false;
        // Forwards are matched one by one: tcp:2222::22 is in the open list and gets an empty host
        // address, which means every address, while udp:5353::53 is not and stays on 127.0.0.1.
        QTest::newRow("forward opened to every address")
            << "-M pc -net nic,vlan=0,model=e1000 -net user,vlan=0 -redir tcp:2222::22 -redir "
               "udp:5353::53"
            << "" << pa << QStringList{"tcp:2222::22"}
            << "hostfwd=tcp::2222-:22,hostfwd=udp:127.0.0.1:5353-:53" << false;
        QTest::newRow("usb 3 on q35")
            << "-M q35 -usb -usbdevice tablet"
            << "" << pa << QStringList() << "-M q35 -device qemu-xhci,id=vtxhci -device usb-tablet"
            << false;
        // Here -usb comes last, yet the controller must stand before the tablet: the emulator
        // creates -device entries in order, and usb-tablet needs a bus to plug into.
        QTest::newRow("usb 3 on q35 when the tablet comes first")
            << "-M q35 -usbdevice tablet -vnc 127.0.0.1:1 -usb"
            << "" << pa << QStringList()
            << "-M q35 -device qemu-xhci,id=vtxhci -device usb-tablet -vnc 127.0.0.1:1" << false;
        QTest::newRow("pc keeps its usb")
            << "-M pc -usb -usbdevice tablet"
            << "" << pa << QStringList() << "-M pc -usb -usbdevice tablet" << false;
    }

    void rewrites()
    {
        QFETCH(QString, args);
        QFETCH(QString, audio);
        QFETCH(QStringList, hostAudio);
        QFETCH(QStringList, open);
        QFETCH(QString, expected);
        QFETCH(bool, silent);
        const EmulatorProbe probe = ProbeEmulator(Emulator());
        QVERIFY(probe.valid);
        RewriteInputs in;
        in.audioDriver = audio;
        in.hostAudioDrivers = hostAudio;
        in.openForwards = open;
        const AdaptedCommand c = RewriteArguments(SplitCommandLine(args), probe, in);
        const QString got = c.argv.join(QLatin1Char(' '));
        QVERIFY2(got.contains(expected),
                 qPrintable(got + QStringLiteral("\n") + c.notes.join(QLatin1Char('\n'))));
        QCOMPARE(c.silentSound, silent);
        // q35 has the USB 3 controller instead, never both.
        QCOMPARE(c.argv.contains(QStringLiteral("-usb")), expected.contains(QLatin1String("-usb")));
    }

    // Each image reaches the emulator with its own format; nothing is guessed.
    void imageFormats()
    {
        QTemporaryDir dir;
        const QString img = QStandardPaths::findExecutable(QStringLiteral("qemu-img"));
        QVERIFY(!img.isEmpty());
        // Each file is named after its format, so the loop variable is also the expected answer.
        // If qemu-img makes no file, detection gives an empty string and the comparison fails.
        for (const char *f : {"qcow2", "raw", "vmdk", "vdi", "vpc", "vhdx", "qed"}) {
            const QString path = dir.filePath(QStringLiteral("disk.") + QLatin1String(f));
            Run(img, {QStringLiteral("create"), QStringLiteral("-q"), QStringLiteral("-f"),
                      QLatin1String(f), path, QStringLiteral("1M")});
            QCOMPARE(DetectImageFormat(path), QLatin1String(f));
        }
        QCOMPARE(DetectImageFormat(dir.filePath(QStringLiteral("missing.img"))), QString());
        QCOMPARE(DetectImageFormat(dir.path()), QString());

        // The rewrite adds the format to disks without one, keeps one given.
        RewriteInputs in;
        in.imageFormat = &DetectImageFormat;
        const QString raw = dir.filePath(QStringLiteral("disk.raw"));
        const QString qcow = dir.filePath(QStringLiteral("disk.qcow2"));
        // The values stand at places 1, 3, 5 and 7. The third names the qcow2 file but says
        // format=raw, and must stay so: a given format wins over the detected one. The last is a
        // folder served as a FAT disk, and a folder has no image format to add.
        const QStringList argv{QStringLiteral("-drive"),
                               QStringLiteral("file=%1,index=0,media=disk").arg(raw),
                               QStringLiteral("-drive"),
                               QStringLiteral("file=%1,if=virtio").arg(qcow),
                               QStringLiteral("-drive"),
                               QStringLiteral("if=pflash,format=raw,unit=1,file=%1").arg(qcow),
                               QStringLiteral("-drive"),
                               QStringLiteral("file=fat:rw:%1,index=1").arg(dir.path())};
        const AdaptedCommand c = RewriteArguments(argv, ProbeEmulator(Emulator()), in);
        QCOMPARE(c.argv.at(1), QStringLiteral("file=%1,index=0,media=disk,format=raw").arg(raw));
        QCOMPARE(c.argv.at(3), QStringLiteral("file=%1,if=virtio,format=qcow2").arg(qcow));
        QCOMPARE(c.argv.at(5), argv.at(5));
        QCOMPARE(c.argv.at(7), argv.at(7));
    }

    // The variable store: copied once, the guest's changes kept, kept on a
    // rename of the machine, gone with the machine.
    void uefiStoreLifecycle()
    {
        TestProgramFolder pf;
        const QString vm =
            pf.addVm(QStringLiteral("Win11"), quietKeys() + Keys{{"Hardware", "Firmware", "UEFI"}});
        pf.select(vm);
        MachineServices s;
        QString error;
        QVERIFY2(PrepareMachineServices(pf.ctx(), pf.vm(), &s, &error), qPrintable(error));
        const QString vars = pf.file(QStringLiteral("VMs/Win11_VARS.fd"));
        QCOMPARE(QFileInfo(vars).size(),
                 QFileInfo(DefaultOvmfFolder() + QStringLiteral("/OVMF_VARS_4M.fd")).size());
        QVERIFY(QFileInfo(vars).isWritable());
        QCOMPARE(ReadVMKey(pf.vm(), QStringLiteral("Hardware"), QStringLiteral("UEFI Vars")),
                 QStringLiteral("Win11_VARS.fd"));
        {
            // ReadWrite does not truncate, so this overwrites the first 16 bytes and keeps the
            // size. The braces close the file, and so flush it, before the second start.
            QFile f(vars);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write("guest wrote this");
        }
        // Renamed: the file names its store, not the new name.
        const QString renamed = pf.file(QStringLiteral("VMs/Renamed.vm2"));
        QVERIFY(QFile::rename(vm, renamed));
        pf.select(renamed);
        // This start finds UEFI Vars = Win11_VARS.fd in the renamed VM file and must use that
        // store as it is. A fresh copy of the template would lose what the guest stored, hence the
        // checks that no Renamed_VARS.fd appears and that the 16 bytes are still there.
        QVERIFY2(PrepareMachineServices(pf.ctx(), pf.vm(), &s, &error), qPrintable(error));
        QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral("VMs/Renamed_VARS.fd"))));
        QFile f(vars);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(16) == "guest wrote this");
        QString args;
        QVERIFY(BuildArguments(pf.ctx(), pf.vm(), &args, &error, false));
        QVERIFY(args.contains(QStringLiteral("file=\"%1\"").arg(vars)));

        // Removal goes by the stored name too: the machine is now called Renamed, and the file
        // that goes is Win11_VARS.fd.
        RemoveMachineServiceFiles(pf.ctx(), pf.vm());
        QVERIFY(!QFileInfo::exists(vars));
    }

    // A remote display's password: never in the VM file or the arguments,
    // in a file only the user reads.
    void displayPasswordStaysPrivate()
    {
        TestProgramFolder pf;
        const QString vm =
            pf.addVm(QStringLiteral("T"), quietKeys() + Keys{{"Hardware", "Display", "SPICE"},
                                                             {"Hardware", "Display Remote", "Yes"},
                                                             {"Hardware", "VNC Number", "7"}});
        pf.select(vm);
        QString error;
        // Has to come before the build, which refuses a remote display that has no password.
        QVERIFY(WriteDisplayPassword(pf.ctx(), pf.vm(), QStringLiteral("s3cret pw"), &error));
        QString args;
        QVERIFY2(BuildArguments(pf.ctx(), pf.vm(), &args, &error), qPrintable(error));
        const QString secret = DisplaySecretPath(pf.ctx(), pf.vm());
        // The port is 5900 + 7 = 5907. Unlike the loopback row there is no addr=, and
        // password-secret stands in place of disable-ticketing. The secret object carries a file
        // path, so the password does not show in the process list.
        QVERIFY(args.endsWith(
            QStringLiteral(" -object secret,id=vtdisplay,file=\"%1\" -spice port=5907,"
                           "password-secret=vtdisplay")
                .arg(secret)));
        QVERIFY(!args.contains(QLatin1String("s3cret")));
        QVERIFY(!TestProgramFolder::readAll(vm).contains("s3cret"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(secret).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        // Compared whole, because the emulator takes the file's content as it is: a line end after
        // the text would become part of the password.
        QCOMPARE(TestProgramFolder::readAll(secret), QByteArray("s3cret pw"));
        RemoveMachineServiceFiles(pf.ctx(), pf.vm());
        QVERIFY(!QFileInfo::exists(secret));
    }

    // Editor rules: disk bus and SCSI flag in step, Secure Boot moving to
    // q35, cards kept between the PCI chipsets, forwards' open marks.
    void editorWrites()
    {
        const VMKeyWrites virtio = DiskBusWrites(QLatin1Char('B'), QStringLiteral("VirtIO"));
        QCOMPARE(virtio.size(), 2);
        QCOMPARE(virtio.at(1).key, QStringLiteral("HDBSCSI"));
        QCOMPARE(virtio.at(1).value, QStringLiteral("No"));
        QCOMPARE(DiskBusWrites(QLatin1Char('A'), QStringLiteral("SCSI")).at(1).value,
                 QStringLiteral("Yes"));

        // The third write moves the chipset to q35, since BuildArguments() refuses Secure Boot
        // without it.
        const VMKeyWrites secure = FirmwareWrites(QStringLiteral("UEFI with Secure Boot"), true,
                                                  QStringLiteral("x86"), QStringLiteral("64 Bit"));
        QCOMPARE(secure.size(), 3);
        QCOMPARE(secure.at(2).value, QStringLiteral("q35"));

        // isapc has ISA slots only, while pc and q35 both have PCI, so a change between the last
        // two does not count as a switch.
        QVERIFY(SwitchesPcType(QStringLiteral("isapc"), QStringLiteral("q35")));
        QVERIFY(SwitchesPcType(QStringLiteral("q35"), QStringLiteral("isapc")));
        QVERIFY(!SwitchesPcType(QStringLiteral("pc"), QStringLiteral("q35")));

        QVERIFY(OsHasVirtioDrivers(QStringLiteral("Debian GNU/Linux")));
        QVERIFY(OsHasVirtioDrivers(QStringLiteral("FreeBSD")));
        QVERIFY(!OsHasVirtioDrivers(QStringLiteral("Windows 10")));

        TestProgramFolder pf;
        const QString vm = pf.addVm(
            QStringLiteral("T"),
            quietKeys() + Keys{{"Network", "CardCount", "1"},
                               {"Network Card 1", "Redirectors", "tcp:2222::22|udp:53::53"}});
        pf.select(vm);
        PairedList nics;
        LoadVmNics(pf.ctx(), pf.vm(), &nics);
        LanCard card = ReadLanCard(pf.ctx(), pf.vm(), 1, nics);
        QVERIFY(card.openRedirectors.isEmpty()); // older forwards: loopback
        QString error;
        QVERIFY(WriteLanCard(pf.ctx(), pf.vm(), 1, nics, card, &error));
        // With nothing open the key is not written at all, so saving an older card unchanged
        // leaves no such mark in its file.
        QVERIFY(!TestProgramFolder::readAll(vm).contains("Open Redirectors"));
        card.openRedirectors = {QStringLiteral("udp:53::53")};
        QVERIFY(WriteLanCard(pf.ctx(), pf.vm(), 1, nics, card, &error));
        QCOMPARE(ReadLanCard(pf.ctx(), pf.vm(), 1, nics).openRedirectors, card.openRedirectors);
        // The stored list is what RewriteArguments() gets as openForwards, so the mark set in the
        // editor and the address the emulator listens on depend on the same text.
        QCOMPARE(InputsFor(pf.ctx(), pf.vm(), Emulator()).openForwards, card.openRedirectors);
        // A forward deleted from the list is no longer open.
        card.redirectors = {QStringLiteral("tcp:2222::22")};
        // card.openRedirectors still holds udp:53::53, which is no longer among the redirectors.
        // Writing has to drop it, or the forward would be open at once if it were added again.
        QVERIFY(WriteLanCard(pf.ctx(), pf.vm(), 1, nics, card, &error));
        QVERIFY(ReadLanCard(pf.ctx(), pf.vm(), 1, nics).openRedirectors.isEmpty());
    }

    // Video cards the installed emulator lacks are not offered.
    void videoCardsFollowTheEmulator()
    {
        PairedList cards;
        QVERIFY(LoadVideoCatalogue(QStringLiteral("x86"), &cards));
        // Copied first, because the function drops entries from the list it is given and the full
        // catalogue is needed again below.
        PairedList kept = cards;
        DropVideoCardsEmulatorLacks(ProbeEmulator(Emulator()), &kept);
        QVERIFY(kept.ids.contains(QStringLiteral("virtio")));
        QVERIFY(kept.ids.contains(QStringLiteral("qxl")));
        // Filled by hand to act as an emulator whose one listed device is VGA. virtio and qxl must
        // go, but cirrus stays although devices has no entry for it.
        EmulatorProbe bare;
        bare.valid = true;
        bare.devices.insert(QStringLiteral("VGA"), {});
        DropVideoCardsEmulatorLacks(bare, &cards);
        QVERIFY(!cards.ids.contains(QStringLiteral("virtio")));
        QVERIFY(!cards.ids.contains(QStringLiteral("qxl")));
        QVERIFY(cards.ids.contains(QStringLiteral("cirrus")));
    }
};

// The guiless main makes a QCoreApplication, so no screen is needed. The .moc include has to
// follow because a Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestModernHardware)
#include "tst_modernhardware.moc"
