// vantrel-cli create and delete: the same machine as the wizard, the same
// refusals, and deletion as the tool button does it.
#include "ScriptedPrompter.h"
#include "TestMedia.h"
#include "TestProgramFolder.h"
#include "CliRun.h"
#include "creation/OsPresets.h"
#include "creation/VMCreation.h"
#include "creation/ui/TNewVMWiz.h"
#include "platform/HostMemory.h"
#include "platform/IniFile.h"
#include "vmdef/Stores.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QtEndian>
#include <QtTest>

#include <functional>

#include <unistd.h>

namespace {

using Run = CliRun;

// A program folder holding a copy of vantrel-cli, a preset and a second store.
struct CliFolder
{
    TestProgramFolder folder;

    CliFolder()
    {
        // The program's own folder is where its executable lies; a hard link
        // spares copying it for every case.
        const QByteArray target = QFile::encodeName(folder.file("vantrel-cli"));
        // Linking fails, for instance, when the test folder is on another file system; then the
        // file is copied. A symbolic link would not do on Linux, where the path of a running
        // program resolves to the link's target.
        if (::link(VT_BIN_DIR "/vantrel-cli", target.constData()) != 0)
            QFile::copy(VT_BIN_DIR "/vantrel-cli", folder.file("vantrel-cli"));
        // The operating-system database's module lies beside the programs.
        QFile::link(VT_BIN_DIR "/vantrel-osinfo.so", folder.file("vantrel-osinfo.so"));
        QString error;
        // The arm row below chooses this preset by its name, on the command line and in the
        // wizard.
        AddOsPreset(folder.ctx(), {"Tiny OS", "512", "4000"}, &error);
        folder.ctx().vmStoreDb->append({"Other", "other-store-id", folder.file("other")}, &error);
        // Comes after the append, so that the lists in ctx() can hold the store Other, which a
        // wizard row picks at index 1.
        LoadStoreLists(folder.ctx());
    }
    // With no input given, a question from the program meets the end of standard input at once.
    Run cli(const QStringList &args, const QByteArray &input = QByteArray())
    {
        return RunProgram(folder.file("vantrel-cli"), args, input);
    }
};

// Every key of every section, VMID left out (random).
QMap<QString, QString> keysOf(const QString &vm)
{
    // Entries look like "Hardware/RAM" with the value "300". QMap sorts them, so the key lists of
    // two machines can be compared directly, whatever the order in their files.
    QMap<QString, QString> keys;
    for (const QString &s : IniFile::sectionNames(vm))
        for (const auto &kv : IniFile::readSection(vm, s))
            if (kv.first != QLatin1String("VMID"))
                keys.insert(s + '/' + kv.first, kv.second);
    return keys;
}

using WizardSteps = std::function<void(TNewVMWiz &, CliFolder &)>;

} // namespace

// Must stand at global scope, as it specialises a Qt template. It lets the functions travel
// through addColumn and QFETCH.
Q_DECLARE_METATYPE(WizardSteps)

class TestCliCreate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media; // the installation media the cases copy

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class. The tests themselves call qemu-img
        // to look at the images.
        if (QStandardPaths::findExecutable(QStringLiteral("qemu-img")).isEmpty())
            QSKIP("needs qemu-img");
        QVERIFY(m_media.isValid());
        QVERIFY(MakeDebianNetinst(m_media.filePath("netinst.iso")));
    }

    // Each row says the same thing twice: args for the command line and steps for the wizard. The
    // steps start on page 0 and must end on page 2, which takes two clicks on Next. The input
    // column holds what the program reads from standard input, and the prompter gives the wizard
    // the same text.
    void sameMachineAsWizard_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<WizardSteps>("steps");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("defaults") << QStringList{} << WizardSteps([](TNewVMWiz &w, CliFolder &) {
            w.Next->click();
            w.Next->click();
        }) << QByteArray();
        QTest::newRow("arm, preset, no disk, kernel, client")
            << QStringList{"--platform", "arm",       "--os",     "Tiny OS",   "--disk",  "none",
                           "--kernel",   "/k/zImage", "--initrd", "/k/initrd", "--client"}
            << WizardSteps([](TNewVMWiz &w, CliFolder &) {
                   // Platforms are picked by position: 2 has to match --platform arm here, and 3
                   // --platform mips further down. If the order of the list changes, the two sides
                   // describe different machines.
                   w.PForm->setCurrentIndex(2);
                   w.Opsys->setCurrentIndex(w.Opsys->findText("Tiny OS"));
                   w.Next->click();
                   // Button 2 is the counterpart of --disk none; the next row uses button 1 for an
                   // existing image.
                   w.DTypeButtons->button(2)->click();
                   w.Next->click();
                   w.KPath->setText("/k/zImage");
                   w.InitPath->setText("/k/initrd");
                   w.CLi->setChecked(true);
               })
            << QByteArray();
        // The command line gets the image's full path, the wizard its bare name. The stored values
        // are compared unchanged although the two program folders differ, so a full path into the
        // store has to be saved the same way as the bare name.
        QTest::newRow("other store, existing encrypted image, RAM")
            << QStringList{"--store",     "Other", "--image", "@other/base.qcow2",
                           "--encrypted", "--ram", "300"}
            << WizardSteps([](TNewVMWiz &w, CliFolder &) {
                   w.VMStore->setCurrentIndex(1);
                   w.Next->click();
                   w.RamSize->setText("300");
                   w.DTypeButtons->button(1)->click();
                   w.QPath->setText("base.qcow2");
                   w.IsEnc->setChecked(true);
                   w.Next->click();
               })
            << QByteArray();
        QTest::newRow("new encrypted qcow2, passphrase on standard input")
            << QStringList{"--encrypted", "--size", "32", "--os", "Free text"}
            << WizardSteps([](TNewVMWiz &w, CliFolder &) {
                   w.Opsys->setEditText("Free text");
                   w.Next->click();
                   w.DSize->setValue(32);
                   w.Enc->setChecked(true);
                   w.Next->click();
               })
            << QByteArray("secret words\n");
        QTest::newRow("mips raw with size")
            << QStringList{"--platform", "mips", "--format", "raw", "--size", "8"}
            << WizardSteps([](TNewVMWiz &w, CliFolder &) {
                   w.PForm->setCurrentIndex(3);
                   w.Next->click();
                   w.DSize->setValue(8);
                   w.DiskIm->setCurrentIndex(2);
                   // setCurrentIndex does not emit activated, which Qt keeps for choices made by
                   // the user, so the signal is sent by hand.
                   emit w.DiskIm->activated(2);
                   w.Next->click();
               })
            << QByteArray();
        // The medium's system sets the name, width, memory, disk and cards;
        // the wizard shows what it found before page 2.
        QTest::newRow("installation media")
            << QStringList{"--iso", "@Media/netinst.iso"}
            << WizardSteps([](TNewVMWiz &w, CliFolder &f) {
                   w.Media->setEditText(f.folder.file("Media/netinst.iso"));
                   w.MediaChange();
                   // The answer about the medium may come after MediaChange has returned. This
                   // macro keeps the event loop running and retries until the text matches or its
                   // time is up.
                   QTRY_COMPARE(w.Opsys->currentText(), QStringLiteral("Debian 11"));
                   QVERIFY(w.MediaHint->text().startsWith("Debian 11 (x86_64)"));
                   QCOMPARE(w.Width->currentText(), QStringLiteral("64 Bit"));
                   w.Next->click();
                   w.Next->click();
               })
            << QByteArray();
        // A system typed without media: the database's name, memory, disk,
        // processors and cards.
        QTest::newRow("typed system")
            << QStringList{"--os", "Windows 11"} << WizardSteps([](TNewVMWiz &w, CliFolder &) {
                   w.Opsys->setEditText("Windows 11");
                   w.Next->click();
                   // Once Next is clicked, the typed short name has given way to the database's
                   // full one.
                   QCOMPARE(w.Opsys->currentText(), QStringLiteral("Microsoft Windows 11"));
                   // The recommended memory is capped at half of the host's: with 16384 MB the
                   // field shows 4096, with 6000 MB it shows 3000.
                   QCOMPARE(w.RAM->value(), qMin(4096, PhysicalMemoryMb() / 2));
                   QCOMPARE(w.DSize->value(), 65536);
                   w.Next->click();
               })
            << QByteArray();
    }
    void sameMachineAsWizard()
    {
        QFETCH(QStringList, args);
        QFETCH(WizardSteps, steps);
        QFETCH(QByteArray, input);
        CliFolder byWizard;
        CliFolder byCli;
        // Both folders get the same files in every row, so a difference between the machines can
        // only come from the way they were created.
        for (CliFolder *f : {&byWizard, &byCli}) {
            f->folder.writeFile("other/base.qcow2", "image");
            QDir().mkpath(f->folder.file("Media"));
            QVERIFY(
                QFile::copy(m_media.filePath("netinst.iso"), f->folder.file("Media/netinst.iso")));
        }

        ScriptedPrompter prompter;
        // The same passphrase as on standard input, without the line end that closes it there.
        prompter.inputs = {{true, QString::fromUtf8(input).trimmed()}};
        // Set before the wizard is built, so that a question it asks goes to the script and does
        // not wait for a user.
        byWizard.folder.ctx().prompter = &prompter;
        TNewVMWiz wiz(byWizard.folder.ctx());
        wiz.Prepare();
        wiz.VMName->setText("Test");
        steps(wiz, byWizard);
        // A failed check inside steps only leaves that function and not this one. The clicks after
        // it are then missing, the page is not 2, and the test stops here.
        QCOMPARE(wiz.currentPage(), 2);
        wiz.Finish->click();
        // Returns the path of the new machine's file, or an empty string on failure; the
        // prompter's messages then tell why.
        const QString expected = CreateNewVM(byWizard.folder.ctx(), wiz.choices());
        QVERIFY2(!expected.isEmpty(), qPrintable(prompter.messageTexts().join('|')));

        // A leading @ stands for the command line's own program folder, whose path is not known
        // when the rows are written.
        for (QString &a : args)
            if (a.startsWith('@'))
                a = byCli.folder.file(a.mid(1));
        const Run r = byCli.cli(QStringList{"create", "Test"} + args, input);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString created = r.out.trimmed();
        // The two paths may differ only in the program folder, so that part is exchanged before
        // comparing.
        QCOMPARE(created, QString(expected).replace(byWizard.folder.path(), byCli.folder.path()));

        QMap<QString, QString> want = keysOf(expected);
        const QMap<QString, QString> got = keysOf(created);
        // The key lists are compared first, so an extra or missing key is noticed. The loop over
        // want alone would miss a key that only the command line wrote.
        QCOMPARE(got.keys(), want.keys());
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            QCOMPARE(got.value(it.key()), it.value());

        // An encrypted new image really is encrypted, with the passphrase given.
        if (!input.isEmpty()) {
            // Only the passphrase row has input, so the other rows skip this look at the image.
            QProcess info;
            info.start("qemu-img", {"info", "--output=json", byCli.folder.file("VMs/Test.qcow2")});
            QVERIFY(info.waitForFinished(30000));
            const QJsonObject o = QJsonDocument::fromJson(info.readAllStandardOutput()).object();
            QCOMPARE(o.value("encrypted").toBool(), true);
        }
    }

    // What an install from media gets, and what the options change.
    void installKeys_data()
    {
        // A row lists only the keys it cares about; others in the machine's file are not looked
        // at. Nothing after the second bar means that reading the key must give an empty string.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("keys"); // "Section|Key|Value"
        // Worked out at run time, because the proposal depends on the host: 1024 with 2048 MB or
        // more, but 750 on a host with 1500 MB.
        const QString ram = QString::number(qMin(1024, PhysicalMemoryMb() / 2));
        // Boot Drive ID 0 is the disk and Boot Once 2 the CD, so the installer starts first and
        // the installed system after it.
        QTest::newRow("media alone") << QStringList{"--iso", "@netinst.iso"}
                                     << QStringList{"General|Operating System|Debian 11",
                                                    "General|OS ID|debian11",
                                                    "Hardware|RAM|" + ram,
                                                    "Hardware|CPUArc|64 Bit",
                                                    "Hardware|CID|qemu64",
                                                    "General|Qemu EXE|qemu-system-x86_64.exe",
                                                    "Drives|CDROM|@netinst.iso",
                                                    "Drives|Boot Drive ID|0",
                                                    "Drives|Boot Once|2",
                                                    "Network Card 1|LID|virtio"};
        // The width decides more than its own key: with 32 the CPU model and the emulator's name
        // change as well. --boot cd makes the CD the lasting boot drive, so Boot Once stays empty.
        QTest::newRow("options win over the media")
            << QStringList{"--iso",   "@netinst.iso", "--width", "32",      "--cpus",
                           "2",       "--nic",        "e1000",   "--video", "vmware",
                           "--sound", "sb16",         "--boot",  "cd"}
            << QStringList{"Hardware|CPUArc|32 Bit",
                           "Hardware|CID|qemu32",
                           "General|Qemu EXE|qemu.exe",
                           "Hardware|Processors|2",
                           "Network Card 1|LID|e1000",
                           "Hardware|VID|vmware",
                           "Audio|SID|sb16",
                           "Drives|Boot Drive ID|2",
                           "Drives|Boot Drive|CD-ROM",
                           "Drives|Boot Once|"};
        // The short id is enough to get the full name, the width and the network card from the
        // database. No medium was given, so CDROM is empty.
        QTest::newRow("system by short id")
            << QStringList{"--os", "win10", "--disk", "none"}
            << QStringList{"General|Operating System|Microsoft Windows 10", "General|OS ID|win10",
                           "Hardware|CPUArc|64 Bit", "Network Card 1|LID|e1000", "Drives|CDROM|"};
        QTest::newRow("no options: a 64-bit PC")
            << QStringList{"--disk", "none"}
            << QStringList{"Hardware|CPUArc|64 Bit", "Hardware|MID|pc", "Hardware|RAM|256",
                           "Network Card 1|LID|rtl8139", "Drives|Boot Once|"};
    }
    void installKeys()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, keys);
        CliFolder f;
        const QString iso = f.folder.file("netinst.iso");
        QVERIFY(QFile::copy(m_media.filePath("netinst.iso"), iso));
        // Turns "@netinst.iso" into the full path in this case's folder. The expected values get
        // the same treatment below.
        for (QString &a : args)
            a.replace('@', f.folder.path() + '/');
        const Run r = f.cli(QStringList{"create", "Deb"} + args);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString vm = r.out.trimmed();
        for (const QString &k : keys) {
            // split keeps empty parts, so "Drives|Boot Once|" still gives three and p[2] is valid.
            const QStringList p = k.split('|');
            QCOMPARE(IniFile::readString(vm, p[0], p[1]),
                     QString(p[2]).replace('@', f.folder.path() + '/'));
        }
        // The first launch boots the CD once, later ones the disk.
        if (args == QStringList{"--iso", f.folder.path() + "/netinst.iso"}) {
            // By now the @ in args has been replaced, so the condition holds for the "media alone"
            // row only. Its Boot Drive ID 0 turns into order=c and its Boot Once 2 into once=d.
            const Run a = f.cli({"args", "Deb"});
            QVERIFY2(a.out.contains(" -boot order=c,once=d"), qPrintable(a.out));
        }
    }

    void refusals_data()
    {
        // Code 2 is for a command line that cannot be understood or names something unknown, 1 for
        // a well-formed request that is refused. The error column holds only the beginning of
        // standard error, so long lists of valid values may be cut short.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("bad name") << QStringList{"create", "a/b"} << 1
                                  << "A virtual machine name cannot be \".\" or \"..\", or "
                                     "contain \"/\", \"\\\" or control characters";
        QTest::newRow("blank name")
            << QStringList{"create", "  "} << 1 << "Please enter a name for the virtual machine";
        QTest::newRow("size 0") << QStringList{"create", "Zero", "--size", "0"} << 1
                                << "Please enter all the required details";
        // The test puts Old.vm2 and, for the next row, Img.qcow2 into the store before it runs the
        // program.
        QTest::newRow("machine exists") << QStringList{"create", "Old"} << 1
                                        << "A virtual machine named Old already exists in this "
                                           "store";
        QTest::newRow("image exists") << QStringList{"create", "Img"} << 1
                                      << "A disk image named Img.qcow2 already exists in this "
                                         "store";
        QTest::newRow("unknown platform")
            << QStringList{"create", "X", "--platform", "ppcemb"} << 2 << "Unknown platform ppcemb";
        QTest::newRow("unknown store")
            << QStringList{"create", "X", "--store", "Nope"} << 2 << "No VM Store named Nope";
        QTest::newRow("not a number") << QStringList{"create", "X", "--ram", "lots"} << 2
                                      << "'lots' is not a valid integer value";
        QTest::newRow("encrypted raw")
            << QStringList{"create", "X", "--format", "raw", "--encrypted"} << 2
            << "--encrypted is for a new qcow2 image or an existing image";
        QTest::newRow("kernel on x86") << QStringList{"create", "X", "--kernel", "/k"} << 2
                                       << "--kernel and --initrd are for platforms other than x86";
        QTest::newRow("unknown option")
            << QStringList{"create", "X", "--fast"} << 2 << "Usage: vantrel-cli create NAME";
        QTest::newRow("unknown network card")
            << QStringList{"create", "X", "--nic", "tulip"} << 2
            << "Unknown network card tulip (valid: rtl8139, ne2k_pci, i82551, i82557b, i82559e, "
               "e1000, pcnet, virtio)";
        QTest::newRow("unknown video card") << QStringList{"create", "X", "--video", "voodoo"} << 2
                                            << "Unknown video card voodoo (valid: cirrus, std";
        QTest::newRow("64 bit sparc")
            << QStringList{"create", "X", "--platform", "sparc", "--width", "64"} << 2
            << "--width is 32 for platform sparc";
        QTest::newRow("no such media")
            << QStringList{"create", "X", "--iso", "/no/such.iso"} << 2 << "No image file at";
        QTest::newRow("boot none")
            << QStringList{"create", "X", "--boot", "none"} << 2 << "--boot is hd, cd or floppy";
        // --yes answers the question about deleting; it does not turn an unknown name into a
        // success.
        QTest::newRow("delete unknown")
            << QStringList{"delete", "Nope", "--yes"} << 2 << "No virtual machine named Nope";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, error);
        CliFolder f;
        // Compared byte for byte at the end, so even rewriting the file with other line ends would
        // be noticed.
        const QByteArray oldVm = "[General]\r\nArc=arm\r\n";
        f.folder.writeFile("VMs/Old.vm2", oldVm);
        f.folder.writeFile("VMs/Img.qcow2", "keep me");
        const Run r = f.cli(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.startsWith(error), qPrintable(r.err));
        // Only the image no machine uses is asked about (No at the end of input).
        QCOMPARE(r.out.isEmpty(), !error.startsWith(QLatin1String("A disk image")));
        // Nothing written, nothing taken.
        QCOMPARE(QDir(f.folder.file("VMs")).entryList(QDir::Files),
                 QStringList({"Img.qcow2", "Old.vm2"}));
        QCOMPARE(TestProgramFolder::readAll(f.folder.file("VMs/Old.vm2")), oldVm);
        QCOMPARE(TestProgramFolder::readAll(f.folder.file("VMs/Img.qcow2")), "keep me");
        // A successful creation records a port in this file; a refused one must not use any up.
        QVERIFY(!QFile::exists(f.folder.file("VTPorts.Dat")));
    }

    // Two creations of one name at once: one machine comes out whole, with
    // the image of the same run, and the other run changes nothing.
    void concurrentCreates_data()
    {
        // Whichever run starts first has a small lead, so both orders are tried.
        QTest::addColumn<bool>("smallFirst");
        QTest::newRow("small one started first") << true;
        QTest::newRow("large one started first") << false;
    }
    void concurrentCreates()
    {
        QFETCH(bool, smallFirst);
        CliFolder f;
        const QString vm = f.folder.file("VMs/Race.vm2");
        const QString image = f.folder.file("VMs/Race.qcow2");
        // Memory and disk size are tied together, 128 with 1 and 256 with 2, so that a machine's
        // file and an image from different runs can be told apart.
        const QStringList small{"create", "Race", "--ram", "128", "--size", "1"};
        const QStringList large{"create", "Race", "--ram", "256", "--size", "2"};
        // Whether the two runs really overlap is a matter of timing, so a single round could miss
        // a clash.
        for (int round = 0; round < 15; ++round) {
            QProcess a;
            QProcess b;
            // start does not wait for the program to end, so both are running before the first
            // wait.
            a.start(f.folder.file("vantrel-cli"), smallFirst ? small : large);
            b.start(f.folder.file("vantrel-cli"), smallFirst ? large : small);
            QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
            // If both runs succeed, b is taken as the loser and its code 0 fails the check for 1.
            // If both fail, b is taken as the winner and fails the check for 0.
            QProcess &winner = a.exitCode() == 0 ? a : b;
            QProcess &loser = a.exitCode() == 0 ? b : a;
            QCOMPARE(winner.exitCode(), 0);
            QCOMPARE(loser.exitCode(), 1);
            // Refused at the machine's file, or, when the other run wrote it
            // between the two checks, at its image.
            const QString refusal = QString::fromUtf8(loser.readAllStandardError());
            QVERIFY2(refusal == "A virtual machine named Race already exists in this store\n" ||
                         refusal == "A disk image named Race.qcow2 already exists in this store "
                                    "and is the disk of the virtual machine Race\n",
                     qPrintable(refusal));
            // The image is the winner's: 1 MiB for 128 MB of RAM, 2 MiB for 256.
            const QString ram = IniFile::readString(vm, "Hardware", "RAM");
            QFile img(image);
            QVERIFY(img.open(QIODevice::ReadOnly));
            // A qcow2 header keeps the virtual size as a big-endian 64-bit number in bytes 24 to
            // 31, so 32 bytes are enough and no other program has to be started.
            const QByteArray header = img.read(32);
            const quint64 size = qFromBigEndian<quint64>(header.constData() + 24);
            // The size follows from the memory just read: 1048576 bytes for 128 MB, else 2097152.
            // A mixed pair fails here even though each file is complete in itself.
            QCOMPARE(size, ram == "128" ? (1u << 20) : (2u << 20));
            // One line only: the losing run must not leave a port of its own behind.
            QCOMPARE(TestProgramFolder::readAll(f.folder.file("VTPorts.Dat")), "60001\r\n");
            // Hidden files are listed too, so a leftover whose name begins with a dot is found as
            // well.
            QCOMPARE(QDir(f.folder.file("VMs")).entryList(QDir::Files | QDir::Hidden),
                     QStringList({"Race.qcow2", "Race.vm2"}));
            // Clears the ground for the next round. With the port file gone, that round starts at
            // 60001 again.
            QVERIFY(QFile::remove(vm) && QFile::remove(image) &&
                    QFile::remove(f.folder.file("VTPorts.Dat")));
        }
    }

    void emptyPassphraseRefused()
    {
        CliFolder f;
        // A lone line end is an empty passphrase that was really entered, not the end of input.
        const Run r = f.cli({"create", "Enc", "--encrypted"}, "\n");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("The passphrase must not be empty\n"), qPrintable(r.err));
        // The refusal has to come before the machine's file is written, or a machine without a
        // usable disk would remain.
        QVERIFY(!QFile::exists(f.folder.file("VMs/Enc.vm2")));
    }

    // A machine deleted without its disk leaves its image: creating one of
    // the same name offers to use it or to delete it, from the command line
    // and from the wizard; another machine's disk is never offered.
    void leftImageOfDeletedMachine()
    {
        // Sizes show which image is in place: the first is made with 1 MiB and later runs ask for
        // 2, so 1 MiB means kept and 2 MiB means made anew. The steps build on each other and
        // cannot be reordered.
        CliFolder f;
        const QString image = f.folder.file("VMs/Keep.qcow2");
        const QString vm = f.folder.file("VMs/Keep.vm2");
        // Asks qemu-img afresh on each call, since the image is replaced along the way. If the
        // call fails the result is 0, which matches none of the expected sizes.
        const auto virtualSize = [&image] {
            QProcess info;
            info.start("qemu-img", {"info", "--output=json", image});
            info.waitForFinished(30000);
            return QJsonDocument::fromJson(info.readAllStandardOutput())
                .object()
                .value("virtual-size")
                .toInteger();
        };
        QCOMPARE(f.cli({"create", "Keep", "--size", "1"}).code, 0);
        QCOMPARE(f.cli({"delete", "Keep", "--yes"}).code, 0);
        QVERIFY(QFile::exists(image));

        // The first question is whether to use the image. With yes, the --size 2 of this command
        // has no effect.
        Run r = f.cli({"create", "Keep", "--size", "2"}, "y\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("The disk image Keep.qcow2 is still in this store"));
        QCOMPARE(IniFile::readString(vm, "Drives", "HDA"), QString("Keep.qcow2"));
        QCOMPARE(virtualSize(), 1024 * 1024); // the old one, used as it is

        QCOMPARE(f.cli({"delete", "Keep", "--yes"}).code, 0);
        // No to using the image, then yes to deleting it, which clears the way for a new one.
        r = f.cli({"create", "Keep", "--size", "2"}, "n\ny\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("Do you wish to delete the disk image Keep.qcow2"));
        QCOMPARE(IniFile::readString(vm, "Drives", "HDA"), QString("Keep.qcow2"));
        QCOMPARE(virtualSize(), 2 * 1024 * 1024); // made anew

        QCOMPARE(f.cli({"delete", "Keep", "--yes"}).code, 0);
        // No to both questions leaves nothing to do but refuse.
        r = f.cli({"create", "Keep"}, "n\nn\n");
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.startsWith("A disk image named Keep.qcow2 already exists in this store"));
        QVERIFY(!QFile::exists(vm));
        // Still the 2 MiB image of the step before, so refusing has neither removed nor replaced
        // it.
        QCOMPARE(virtualSize(), 2 * 1024 * 1024);

        // Another machine's disk: refused without a question.
        f.folder.writeFile("VMs/Other.vm2", "[Drives]\r\nHDA=Keep.qcow2\r\n");
        // Both answers are yes, so if a question were asked, the image would be used or deleted.
        // The empty output checked below shows that none was.
        r = f.cli({"create", "Keep"}, "y\ny\n");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("is the disk of the virtual machine Other"), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QVERIFY(QFile::exists(image));
        // Keep.qcow2 must belong to no machine again, or the wizard would have nothing to offer.
        QVERIFY(QFile::remove(f.folder.file("VMs/Other.vm2")));

        // The wizard asks the same on its way to the last page.
        ScriptedPrompter prompter;
        // One yes is enough for the single question about using the image.
        prompter.answers = {MsgAnswer::Yes};
        f.folder.ctx().prompter = &prompter;
        TNewVMWiz wiz(f.folder.ctx());
        wiz.Prepare();
        wiz.VMName->setText("Keep");
        wiz.Next->click();
        wiz.Next->click();
        QCOMPARE(wiz.currentPage(), 2);
        // Counted before Finish, so the one message belongs to the way through the pages.
        QCOMPARE(prompter.messages.size(), 1);
        QVERIFY(prompter.messages.first().text.startsWith("The disk image Keep.qcow2 is still"));
        wiz.Finish->click();
        QCOMPARE(CreateNewVM(f.folder.ctx(), wiz.choices()), vm);
        QCOMPARE(IniFile::readString(vm, "Drives", "HDA"), QString("Keep.qcow2"));
        // The wizard's yes kept the image as well: its size is unchanged.
        QCOMPARE(virtualSize(), 2 * 1024 * 1024);
    }

    // set: the editors' checks, all keys or none; detect: the database's answer.
    void setAndDetect()
    {
        CliFolder f;
        QCOMPARE(f.cli({"create", "Deb", "--disk", "none"}).code, 0);
        const QString vm = f.folder.file("VMs/Deb.vm2");
        const QByteArray before = TestProgramFolder::readAll(vm);
        // ram=300 is valid and stands first, yet it must not be written, because nic=tulip fails.
        // A bad value gives code 1, while an unknown key or machine below gives 2.
        Run r = f.cli({"set", "Deb", "ram=300", "nic=tulip"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("nic: Unknown network card tulip"), qPrintable(r.err));
        QCOMPARE(TestProgramFolder::readAll(vm), before);
        r = f.cli({"set", "Deb", "colour=blue"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.startsWith("Unknown key colour (valid: "));
        QCOMPARE(f.cli({"set", "Nope", "ram=300"}).code, 2);

        const QString iso = f.folder.file("netinst.iso");
        QVERIFY(QFile::copy(m_media.filePath("netinst.iso"), iso));
        // Option values are turned into the stored form: cd for boot-once is saved as 2, the
        // number the create options use for the CD as well.
        r = f.cli({"set", "Deb", "ram=300", "cdrom=" + iso, "boot-once=cd", "cpus=2"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(IniFile::readString(vm, "Hardware", "RAM"), "300");
        QCOMPARE(IniFile::readString(vm, "Hardware", "Processors"), "2");
        QCOMPARE(IniFile::readString(vm, "Drives", "CDROM"), iso);
        QCOMPARE(IniFile::readString(vm, "Drives", "Boot Once"), "2");

        // The display password comes from standard input, never the arguments.
        r = f.cli({"set", "Deb", "display=vnc", "display-password=-", "display-remote=yes"},
                  "s3cret\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(IniFile::readString(vm, "Hardware", "Display Remote"), "Yes");
        // The password is kept in a file of its own. Its name is not known here, so the folder is
        // searched by ending, and exactly one match is expected.
        const QStringList secrets = QDir(f.folder.file("secrets")).entryList({"*.display"});
        QCOMPARE(secrets.size(), 1);
        const QString secret = f.folder.file("secrets/" + secrets.first());
        // The line end that closed the input is not part of the password.
        QCOMPARE(TestProgramFolder::readAll(secret), QByteArray("s3cret"));
        QVERIFY(!(QFile::permissions(secret) & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        // Here standard input ends at once, without even an empty line, and the command has to
        // fail.
        QCOMPARE(f.cli({"set", "Deb", "display-password=-"}, "").code, 1);

        r = f.cli({"detect", iso});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Name: Debian 11\nShort id: debian11\n"), qPrintable(r.out));
        QVERIFY(r.out.contains("Architecture: x86_64\n"));
        QVERIFY(r.out.contains("Recommended memory: 1024 MB\n"));
        // A machine's own file is readable but no installation medium, so the lookup runs and
        // finds nothing.
        r = f.cli({"detect", vm});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("Not recognised"), qPrintable(r.err));
    }

    void deleteAsTheToolButtonDoes()
    {
        CliFolder f;
        // The order matters for the last port check: Keep is created first and gets 60001, so that
        // is the port that must remain once Gone is deleted.
        QCOMPARE(f.cli({"create", "Keep", "--size", "1"}).code, 0);
        QCOMPARE(f.cli({"create", "Gone", "--size", "1"}).code, 0);
        const QString keep = f.folder.file("VMs/Keep.vm2");
        const QString gone = f.folder.file("VMs/Gone.vm2");

        // Asked on standard input: anything but yes keeps the machine.
        Run r = f.cli({"delete", "Gone"}, "n\n");
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("Are you Sure you wish to delete this virtual machine ?"));
        QVERIFY(QFile::exists(gone));

        // The yes covers the image too, since --with-disk was given; no second answer is supplied.
        r = f.cli({"delete", "Gone", "--with-disk"}, "y\n");
        QCOMPARE(r.code, 0);
        QVERIFY(!QFile::exists(gone));
        QVERIFY(!QFile::exists(f.folder.file("VMs/Gone.qcow2")));
        // Exactly its port went back.
        QCOMPARE(TestProgramFolder::readAll(f.folder.file("VTPorts.Dat")), "60001\r\n");

        // --yes only saves the question. Without --with-disk the image stays, as checked below.
        r = f.cli({"delete", "Keep", "--yes"});
        QCOMPARE(r.code, 0);
        QVERIFY(!QFile::exists(keep));
        QVERIFY(QFile::exists(f.folder.file("VMs/Keep.qcow2")));
        // The image left behind is not a machine, so list prints nothing at all.
        QCOMPARE(f.cli({"list"}).out, QString());
    }
};

// Creates a QApplication, which the wizard's widgets need, so this test requires a Qt platform
// plugin that can start, such as offscreen.
QTEST_MAIN(TestCliCreate)
#include "tst_clicreate.moc"
