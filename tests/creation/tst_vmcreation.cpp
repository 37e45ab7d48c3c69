// The new VM wizard, creating machines from it (real image tool) and deleting
// them.
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "creation/NewVMWizard.h"
#include "creation/OsPresets.h"
#include "creation/VMCreation.h"
#include "creation/ui/TNewVMWiz.h"
#include "launch/ProcessTable.h"
#include "platform/HostMemory.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A program folder with its tables, a scripted prompter and the wizard.
struct Fixture
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    // Declared last so it is destroyed first: the wizard works on the folder's context, which
    // points to the prompter.
    std::unique_ptr<TNewVMWiz> wiz;

    Fixture()
    {
        folder.ctx().prompter = &prompter;
        // The stores have to be in the context before Prepare, which offers them in VMStore.
        LoadStoreLists(folder.ctx());
        wiz = std::make_unique<TNewVMWiz>(folder.ctx());
        wiz->Prepare();
    }
    AppContext &ctx() { return folder.ctx(); }
    QString vms(const QString &file = QString()) const
    {
        return folder.file(QStringLiteral("VMs")) + (file.isEmpty() ? QString() : "/" + file);
    }
    // Page 1 filled and Next pressed; true when the wizard moved on.
    bool page1(const QString &name, int platform = 0)
    {
        wiz->VMName->setText(name);
        wiz->PForm->setCurrentIndex(platform);
        wiz->Next->click();
        return wiz->currentPage() == 1;
    }
    // A format picked as a user does it (the enabling rule runs).
    void pickFormat(int index)
    {
        // setCurrentIndex alone does not emit activated, which Qt sends for a user's choice only,
        // so the signal is sent by hand.
        wiz->DiskIm->setCurrentIndex(index);
        emit wiz->DiskIm->activated(index);
    }
    // The buttons' ids are the DiskChoice values, so the cast finds the button; a click runs the
    // code that shows and hides the disk groups.
    void pickDisk(DiskChoice choice) { wiz->DTypeButtons->button(int(choice))->click(); }
    // Through to Finish, then creation as the tool button does it.
    QString finishAndCreate()
    {
        wiz->Next->click();
        // An empty result means that page 2 was refused or that CreateNewVM was; the prompter's
        // messages tell which.
        if (wiz->currentPage() != 2)
            return QString();
        return CreateNewVM(ctx(), wiz->choices());
    }
    // "<missing>" tells a key that is absent from one that is there with an empty value.
    QString key(const QString &vm, const char *section, const char *key)
    {
        return IniFile::readString(vm, QLatin1String(section), QLatin1String(key),
                                   QStringLiteral("<missing>"));
    }
};

// What qemu-img reports about an image. A file it cannot read gives no JSON, and so an empty
// format and a size of -1.
struct ImageInfo
{
    QString format;
    qint64 virtualSize = -1;
};

ImageInfo imageInfo(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("qemu-img"), {"info", "--output=json", path});
    p.waitForFinished(30000);
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    return {o.value("format").toString(), qint64(o.value("virtual-size").toDouble(-1))};
}

} // namespace

class TestVMCreation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("qemu-img")).isEmpty())
            QSKIP("needs qemu-img");
    }

    // Names are limited in bytes, not characters. Names that pass are also used to create a
    // machine, so "-x" or "a.b..c" must survive as file names too.
    void nameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks only") << "   " << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("escape") << "a\x1b" << false;
        QTest::newRow("spaces inside") << "My Test VM" << true;
        QTest::newRow("non-ASCII letters") << QStringLiteral("Übung Ärger") << true;
        QTest::newRow("dots inside") << "a.b..c" << true;
        QTest::newRow("leading dash") << "-x" << true;
        // Every file named after the machine still fits the file system's limit.
        QTest::newRow("longest name") << QString(229, 'n') << true;
        // With n as a one-byte letter, 229 bytes is the last length accepted and 230 the first
        // refused. The usual limit for a file name is 255 bytes, so 26 are left for what is put
        // around the name.
        QTest::newRow("a byte too long") << QString(230, 'n') << false;
        // The letter takes two bytes in UTF-8: 115 of them make 230 bytes, over the limit though
        // well under it in characters.
        QTest::newRow("too long in UTF-8 bytes") << QString(115, QChar(0xe9)) << false;
    }
    void nameRules()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        Fixture f;
        QCOMPARE(f.page1(name), accepted);
        // The limit is asked for the store's folder, so the branch follows MaxVMNameBytes and not
        // a fixed number. The other refused names get one of the two texts below.
        if (!accepted && name.toUtf8().size() > MaxVMNameBytes(f.vms())) {
            QCOMPARE(f.prompter.messageTexts().size(), 1);
            QVERIFY2(f.prompter.messageTexts().value(0).startsWith(
                         "The name is too long for this store's file system"),
                     qPrintable(f.prompter.messageTexts().value(0)));
            // Creation itself refuses it too, before any file is made.
            NewVMChoices c = f.wiz->choices();
            // Page 1 did not let the name through, so it is put into the choices by hand to reach
            // the check inside CreateNewVM.
            c.name = name;
            QVERIFY(CreateNewVM(f.ctx(), c).isEmpty());
            // Hidden files count too, since creation uses names with a leading dot for its lock
            // and its unfinished image.
            QCOMPARE(QDir(f.vms()).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        if (!accepted) {
            // Trimming decides the text: three blanks count as no name, while a tab between two
            // letters is a forbidden character.
            const QString expected =
                name.trimmed().isEmpty()
                    ? "Please enter a name for the virtual machine"
                    : "A virtual machine name cannot be \".\" or \"..\", or contain \"/\", "
                      "\"\\\" or control characters";
            QCOMPARE(f.prompter.messageTexts(), QStringList{expected});
            return;
        }
        // Such a name makes its files in the store.
        const QString vm = f.finishAndCreate();
        QCOMPARE(vm, f.vms(name + ".vm2"));
        QVERIFY(QFile::exists(f.vms(name + ".qcow2")));
    }

    // Every platform, every format: the first catalogue entries of the
    // architecture and an image the tool recognises.
    void formatsAndPlatforms_data()
    {
        // platform and format are the indexes of PForm and DiskIm. The eight rows use each
        // platform once and each format twice, not every pair. toolFormat is the name qemu-img
        // gives the format.
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("expected"); // Arc, exe, MID, CID, SID, LID, VID
        QTest::addColumn<QString>("toolFormat");
        // A new PC is 64-bit on a 64-bit host.
        QTest::newRow("x86 qcow") << 0 << 0 << QStringList{"x86",    "qemu-system-x86_64.exe",
                                                           "pc",     "qemu64",
                                                           "es1370", "rtl8139",
                                                           "cirrus"}
                                  << "qcow";
        QTest::newRow("ppc qcow2")
            << 1 << 1
            << QStringList{"ppc", "qemu-system-ppc.exe", "g3beige", "Default", "ac97", "ne2k_pci",
                           "std"}
            << "qcow2";
        QTest::newRow("arm raw") << 2 << 2 << QStringList{"arm",          "qemu-system-arm.exe",
                                                          "integratorcp", "Default",
                                                          "all",          "smc91c111",
                                                          "std"}
                                 << "raw";
        QTest::newRow("mips vmdk")
            << 3 << 3
            << QStringList{"mips", "qemu-system-mips.exe", "malta", "4KEc", "ac97", "pcnet", "std"}
            << "vmdk";
        QTest::newRow("mipsel qcow")
            << 4 << 0
            << QStringList{"mipsel", "qemu-system-mipsel.exe", "malta", "Default", "ac97", "pcnet",
                           "std"}
            << "qcow";
        // No sound list for sparc, cf and cris: the keys stay empty.
        QTest::newRow("sparc qcow2")
            << 5 << 1
            << QStringList{"sparc", "qemu-system-sparc.exe", "SS-5", "Default", "", "lance", "std"}
            << "qcow2";
        QTest::newRow("cf raw") << 6 << 2 << QStringList{"cf",         "qemu-system-m68k.exe",
                                                         "mcf5208evb", "default",
                                                         "",           "mcf_fec",
                                                         "std"}
                                << "raw";
        QTest::newRow("cris vmdk")
            << 7 << 3
            << QStringList{"cris", "qemu-system-cris.exe", "bareetraxfs", "default", "", "fseth",
                           "std"}
            << "vmdk";
    }
    void formatsAndPlatforms()
    {
        QFETCH(int, platform);
        QFETCH(int, format);
        QFETCH(QStringList, expected);
        QFETCH(QString, toolFormat);
        Fixture f;
        QVERIFY(f.page1("Test", platform));
        // Set after page1 because moving to page 2 fills in memory, disk size and format; values
        // set earlier would be lost.
        f.wiz->DSize->setValue(16);
        f.pickFormat(format);
        f.wiz->RamSize->setText("128");
        f.wiz->Next->click();
        QCOMPARE(f.wiz->currentPage(), 2);
        const bool x86 = platform == 0;
        // The wizard is not shown in this test, so isVisible would be false whatever the platform.
        // isVisibleTo tells whether the group would show once the wizard does.
        QCOMPARE(f.wiz->KernelGroup->isVisibleTo(f.wiz.get()), !x86);
        QCOMPARE(f.wiz->CLi->isEnabled(), x86);
        // Filled in for x86 as well, where the group is hidden: the checks below then prove that
        // hidden fields do not reach the machine's file.
        f.wiz->KPath->setText("/boot/vmlinuz-test");
        f.wiz->InitPath->setText("/boot/initrd-test");
        f.wiz->Finish->click();
        QCOMPARE(f.wiz->result(), int(QDialog::Accepted));
        const QString vm = CreateNewVM(f.ctx(), f.wiz->choices());
        QVERIFY2(!vm.isEmpty(), qPrintable(f.prompter.messageTexts().join('|')));

        const QString ext = QStringList{".qcow", ".qcow2", ".raw", ".vmdk"}.at(format);
        QCOMPARE(f.key(vm, "Drives", "HDA"), "Test" + ext);
        const ImageInfo info = imageInfo(f.vms("Test" + ext));
        QCOMPARE(info.format, toolFormat);
        QCOMPARE(info.virtualSize, qint64(16) << 20);

        const QStringList got = {f.key(vm, "General", "Arc"),  f.key(vm, "General", "Qemu EXE"),
                                 f.key(vm, "Hardware", "MID"), f.key(vm, "Hardware", "CID"),
                                 f.key(vm, "Audio", "SID"),    f.key(vm, "Network Card 1", "LID"),
                                 f.key(vm, "Hardware", "VID")};
        QCOMPARE(got, expected);
        QCOMPARE(f.key(vm, "Hardware", "RAM"), "128");
        QCOMPARE(f.key(vm, "Hardware", "CPUArc"), x86 ? "64 Bit" : "32 Bit");
        QCOMPARE(f.key(vm, "Hardware", "Kernel"), x86 ? "" : "/boot/vmlinuz-test");
        QCOMPARE(f.key(vm, "Hardware", "Initrd"), x86 ? "" : "/boot/initrd-test");
        QCOMPARE(f.key(vm, "Hardware", "Vantrel Client"), "No");
        QCOMPARE(f.key(vm, "General", "VM Store"), "Default VM Store");
        QCOMPARE(f.key(vm, "General", "VM Store ID"), "0");
        // The file also keeps the display names that belong to the ids: smc91c111 is SMC 91C111
        // and std is Standard VGA Card.
        if (platform == 2) {
            QCOMPARE(f.key(vm, "Network Card 1", "Lan Card"), "SMC 91C111");
            QCOMPARE(f.key(vm, "Hardware", "Video Card"), "Standard VGA Card");
        }
    }

    // One replace of the new file gives the bytes of the template followed by
    // every key written on its own.
    void oneWriteEqualsSingleWrites_data()
    {
        // disk is a DiskChoice number: 0 a new image, 1 an existing one, 2 none. The second row's
        // name has quotes and a non-ASCII letter, which both ways of writing must put down alike.
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("disk");
        QTest::addColumn<QString>("os");
        QTest::newRow("x86 new encrypted") << 0 << 0 << "Windows XP";
        QTest::newRow("arm existing") << 2 << 1 << QStringLiteral("Débian \"sid\"");
        QTest::newRow("cris none") << 7 << 2 << "";
    }
    void oneWriteEqualsSingleWrites()
    {
        QFETCH(int, platform);
        QFETCH(int, disk);
        QFETCH(QString, os);
        NewVMChoices c;
        c.name = "Same";
        c.platform = RefreshPlatform(platform, 0);
        c.operatingSystem = os;
        c.ram = "256";
        c.disk = DiskChoice(disk);
        c.encrypt = c.existingEncrypted = true;
        c.existingImage = "/srv/images/a b.qcow2";
        c.kernelGroupShown = platform != 0;
        c.kernel = "/k";
        c.client = true;
        // Id, port and store are fixed, and one list serves both ways, so a difference can come
        // from the writing alone. A new image is given by its bare name, the other rows pass the
        // path set above.
        const QList<IniWrite> writes =
            NewVMKeyWrites(c, "Store", "s1", "abcdefghij0123456789", 60001,
                           disk == 0 ? "Same.qcow2" : c.existingImage);
        QTemporaryDir dir;
        const QString single = dir.filePath("single.vm2");
        QVERIFY(WriteVMTemplate(single, true));
        // Keys are written in list order in both ways; the order decides where a key that the
        // template lacks ends up.
        for (const IniWrite &w : writes) {
            QString error;
            QVERIFY(WriteVMKey(single, w.section, w.key, w.value, &error));
        }
        // Same template, same argument as for the single file, but changed in memory and in one
        // go.
        QByteArray batch = VMTemplateBytes(true);
        QVERIFY(IniFile::applyWrites(&batch, writes));
        QCOMPARE(batch, TestProgramFolder::readAll(single));
    }

    void wizardDefaultsAndPresets()
    {
        Fixture f;
        QString error;
        QVERIFY(AddOsPreset(f.ctx(), {"Tiny OS", "512", "4000"}, &error));
        QVERIFY(AddOsPreset(f.ctx(), {"Odd OS", "lots", "1500"}, &error));
        // The fixture's Prepare ran before these presets were added, so the list is filled again.
        f.wiz->Prepare();
        // Every preset offered, none chosen, the first store selected.
        QCOMPARE(f.wiz->Opsys->currentText(), QString());
        QVERIFY(f.wiz->Opsys->findText("Tiny OS") >= 0);
        QCOMPARE(f.wiz->VMStore->currentText(), "Default VM Store");
        // Memory values depend on the computer running the test, so the expected ones are worked
        // out from it: the default 256 becomes 128 on a host with 128 MB.
        const int host = PhysicalMemoryMb();
        QVERIFY(host > 0);

        QVERIFY(f.page1("a"));
        QCOMPARE(f.wiz->RamSize->text(), QString::number(qMin(256, host)));
        QCOMPARE(f.wiz->DSize->value(), 10000);
        // The label counts 1000 MB to a GB: 10000 gives 10 and 1500 gives 1.5, where 1024 would
        // give about 9.8 for the first.
        QCOMPARE(f.wiz->GB->text(), "MB. (10 GB)");
        QCOMPARE(f.wiz->MaxRAM->text(), QString::number(host) + " MB.");
        QCOMPARE(f.wiz->DiskIm->currentIndex(), 1);
        QVERIFY(f.wiz->NewDiskGroup->isVisibleTo(f.wiz.get()));
        QVERIFY(!f.wiz->ExistingGroup->isVisibleTo(f.wiz.get()));

        f.wiz->Back->click();
        f.wiz->Opsys->setCurrentIndex(f.wiz->Opsys->findText("Tiny OS"));
        QVERIFY(f.page1("a"));
        QCOMPARE(f.wiz->RamSize->text(), QString::number(qMin(512, host)));
        QCOMPARE(f.wiz->DSize->value(), 4000);
        QCOMPARE(f.wiz->GB->text(), "MB. (4 GB)");
        f.wiz->DSize->setValue(1500);
        QCOMPARE(f.wiz->GB->text(), "MB. (1.5 GB)");

        // A RAM that is not a whole number leaves the default, the disk size applies.
        f.wiz->Back->click();
        // Typed, not picked from the list, and still matched to the preset by its name.
        f.wiz->Opsys->setEditText("Odd OS");
        QVERIFY(f.page1("a"));
        QCOMPARE(f.wiz->RamSize->text(), QString::number(qMin(256, host)));
        QCOMPARE(f.wiz->DSize->value(), 1500);

        // More than the host has goes back to the host's memory.
        f.wiz->RamSize->setText("99999999");
        // The text is corrected as it is set, without waiting for Next, and the RAM control
        // follows it. The other way round, moving RAM to 300 below changes the text.
        QCOMPARE(f.wiz->RamSize->text(), QString::number(host));
        QCOMPARE(f.wiz->RAM->value(), host);
        f.wiz->RAM->setValue(300);
        QCOMPARE(f.wiz->RamSize->text(), "300");
        QVERIFY(f.prompter.messages.isEmpty());
    }

    void encryptionFollowsFormat()
    {
        Fixture f;
        QVERIFY(f.page1("a"));
        f.wiz->Enc->setChecked(true);
        f.wiz->Comp->setChecked(true);
        f.pickFormat(2);
        // Format 2 is raw, for which both options are cleared as well as disabled, so a tick set
        // earlier does not stay on unseen.
        QVERIFY(!f.wiz->Enc->isChecked() && !f.wiz->Enc->isEnabled());
        QVERIFY(!f.wiz->Comp->isChecked() && !f.wiz->Comp->isEnabled());
        f.pickFormat(1);
        QVERIFY(f.wiz->Enc->isEnabled() && f.wiz->Comp->isEnabled());
        // Back and Next show Qcow2 again, and it can be encrypted again.
        f.pickFormat(3);
        f.wiz->Back->click();
        QVERIFY(f.page1("a"));
        // Going to page 2 puts the format back to Qcow2 from code. Since that sends no activated
        // signal, the wizard has to apply the enabling rule itself, or Enc would stay disabled
        // from format 3.
        QCOMPARE(f.wiz->DiskIm->currentIndex(), 1);
        QVERIFY(f.wiz->Enc->isEnabled());
    }

    // An empty passphrase is refused where it is typed and asked for again.
    void emptyPassphraseRefused()
    {
        Fixture f;
        QVERIFY(f.page1("Enc"));
        f.wiz->Enc->setChecked(true);
        // Two accepted empty passphrases, then a cancelled prompt. The first two are refused with
        // a message and asked for again; the third ends the creation, so CreateNewVM returns an
        // empty path.
        f.prompter.inputs = {{true, ""}, {true, ""}, {false, ""}};
        QVERIFY(f.finishAndCreate().isEmpty());
        QCOMPARE(f.prompter.inputPrompts.size(), 3);
        QCOMPARE(f.prompter.messageTexts().mid(0, 2),
                 QStringList(2, "The passphrase must not be empty"));
        QCOMPARE(QDir(f.vms()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void incompleteDetailsStayOnPage2_data()
    {
        QTest::addColumn<int>("disk");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("ram");
        // Each row has one thing wrong: a new disk of size 0, an existing one without a path, or
        // no memory where no disk is wanted. The values that matter otherwise are valid, so the
        // refusal comes from that one alone.
        QTest::newRow("size 0") << 0 << 0 << "256";
        QTest::newRow("existing without path") << 1 << 100 << "256";
        QTest::newRow("no memory") << 2 << 100 << "0";
    }
    void incompleteDetailsStayOnPage2()
    {
        QFETCH(int, disk);
        QFETCH(int, size);
        QFETCH(QString, ram);
        Fixture f;
        QVERIFY(f.page1("a"));
        f.pickDisk(DiskChoice(disk));
        f.wiz->DSize->setValue(size);
        f.wiz->RamSize->setText(ram);
        f.wiz->Next->click();
        QCOMPARE(f.wiz->currentPage(), 1);
        QCOMPARE(f.prompter.messageTexts(), QStringList{"Please enter all the required details"});
        // Creation refuses the same choices with the same text, writing nothing.
        f.prompter.messages.clear();
        // choices() can be read from a page that was not passed, so creation does not rely on the
        // wizard having checked.
        QVERIFY(CreateNewVM(f.ctx(), f.wiz->choices()).isEmpty());
        QCOMPARE(f.prompter.messageTexts(), QStringList{"Please enter all the required details"});
        QCOMPARE(QDir(f.vms()).entryList(QDir::Files), QStringList());
    }

    void noDiskWritesNoImage()
    {
        Fixture f;
        QVERIFY(f.page1("Diskless"));
        f.pickDisk(DiskChoice::None);
        QVERIFY(!f.wiz->NewDiskGroup->isVisibleTo(f.wiz.get()));
        QVERIFY(!f.wiz->ExistingGroup->isVisibleTo(f.wiz.get()));
        const QString vm = f.finishAndCreate();
        QVERIFY(!vm.isEmpty());
        // HDA is written empty, but HDAEnc is not written at all.
        QCOMPARE(f.key(vm, "Drives", "HDA"), "");
        QCOMPARE(f.key(vm, "Drives", "HDAEnc"), "<missing>");
        QCOMPARE(QDir(f.vms()).entryList(QDir::Files), QStringList{"Diskless.vm2"});
    }

    // The ".." button: a bare name for an image in the store folder (however
    // the path is spelled), the full path for one elsewhere.
    void existingImageChoice()
    {
        Fixture f;
        const QString inside = f.folder.writeFile("VMs/base.qcow2", "x");
        const QString outside = f.folder.writeFile("elsewhere/other.img", "y");
        QVERIFY(f.page1("Reuse"));
        f.pickDisk(DiskChoice::Existing);
        // Read as text this path lies in elsewhere; cleaned up, it leads to VMs/base.qcow2, so the
        // bare name is what must appear.
        f.prompter.files = {{true, f.folder.path() + "/elsewhere/../VMs/base.qcow2"}};
        f.wiz->QPathButton->click();
        QCOMPARE(f.wiz->QPath->text(), "base.qcow2");
        QCOMPARE(f.prompter.fileTitles, QStringList{"Specify Disk Image"});
        f.prompter.files = {{true, outside}};
        f.wiz->QPathButton->click();
        QCOMPARE(f.wiz->QPath->text(), outside);
        f.prompter.files = {{false, QString()}};
        f.wiz->QPathButton->click();
        QCOMPARE(f.wiz->QPath->text(), outside);

        f.wiz->QPath->setText("base.qcow2");
        f.wiz->IsEnc->setChecked(true);
        const QString vm = f.finishAndCreate();
        QCOMPARE(f.key(vm, "Drives", "HDA"), "base.qcow2");
        QCOMPARE(f.key(vm, "Drives", "HDAEnc"), "Yes");
        // The existing image is used where it is: still the one byte x, with no new image under
        // the machine's name.
        QCOMPARE(TestProgramFolder::readAll(inside), QByteArray("x"));
        QVERIFY(!QFile::exists(f.vms("Reuse.qcow2")));
    }

    // Nothing that exists is overwritten: a machine of that name, or a file at
    // the new image's path.
    void existingFilesRefused()
    {
        Fixture f;
        const QString vm = f.folder.writeFile("VMs/Old.vm2", "[General]\r\nArc=arm\r\n");
        QVERIFY(!f.page1("Old"));
        const QString vmMessage = "A virtual machine named Old already exists in this store";
        QCOMPARE(f.prompter.messageTexts(), QStringList{vmMessage});

        const QString image = f.folder.writeFile("VMs/Img.qcow2", "keep me");
        // Page 1 passes, as there is no Img.vm2. The image's name depends on the format chosen on
        // page 2, so the clash with Img.qcow2 comes up at the following Next.
        QVERIFY(f.page1("Img"));
        // No machine uses it: offered for use, then for deletion; both declined.
        f.prompter.answers = {MsgAnswer::No, MsgAnswer::No};
        f.wiz->Next->click();
        QCOMPARE(f.wiz->currentPage(), 1);
        const QString imageMessage = "A disk image named Img.qcow2 already exists in this store";
        QCOMPARE(f.prompter.messageTexts().last(), imageMessage);
        // Another format is free.
        f.pickFormat(2);
        f.wiz->Next->click();
        QCOMPARE(f.wiz->currentPage(), 2);

        // Creation itself refuses too (the files may come between Next and Finish).
        f.prompter.messages.clear();
        NewVMChoices c = f.wiz->choices();
        // Back to Qcow2, so the image path is Img.qcow2 again and is taken.
        c.formatIndex = 1;
        QVERIFY(CreateNewVM(f.ctx(), c).isEmpty());
        c.name = "Old";
        // With no image to make, the existing definition is what stops this one; the two messages
        // come in the order of the two calls.
        c.disk = DiskChoice::None;
        QVERIFY(CreateNewVM(f.ctx(), c).isEmpty());
        QCOMPARE(f.prompter.messageTexts(), QStringList({imageMessage, vmMessage}));
        QCOMPARE(TestProgramFolder::readAll(image), QByteArray("keep me"));
        QCOMPARE(TestProgramFolder::readAll(vm), QByteArray("[General]\r\nArc=arm\r\n"));
        QVERIFY(!QFile::exists(f.vms("Img.vm2")));
        // A refused creation must not take a port: the file of ports in use is not even made.
        QVERIFY(!QFile::exists(f.folder.file("VTPorts.Dat")));
    }

    void noStoreOffersStoresDialog()
    {
        Fixture f;
        // The three lists belong together by index, one entry per store, so they are cleared
        // together and filled together below.
        f.ctx().storeNames.clear();
        f.ctx().storePaths.clear();
        f.ctx().storeIds.clear();
        f.wiz->Prepare();
        int opened = 0;
        f.wiz->setStoresDialog([&] {
            ++opened;
            f.ctx().storeNames << "New";
            f.ctx().storePaths << f.folder.file("new");
            f.ctx().storeIds << "n1";
        });
        // The No goes to the first press of Next, which opens no dialog. The second press opens
        // it, and the new store is then selected, but the wizard stays where it is until Next is
        // pressed again.
        f.prompter.answers = {MsgAnswer::No};
        QVERIFY(!f.page1("a"));
        QCOMPARE(opened, 0);
        QVERIFY(!f.page1("a"));
        QCOMPARE(opened, 1);
        QCOMPARE(f.prompter.messages.last().buttons, MsgButtons::YesNo);
        QVERIFY(f.prompter.messages.last().text.startsWith(
            "There is no VM Store to keep the virtual machine in."));
        QCOMPARE(f.wiz->VMStore->currentText(), "New");
        // The store folder is made when the first machine goes into it.
        QVERIFY(f.page1("a"));
        QCOMPARE(f.finishAndCreate(), f.folder.file("new/a.vm2"));
    }

    void createNewStoreFromWizard()
    {
        Fixture f;
        // The store's name is asked for as text, its folder in a folder dialog; both replies are
        // queued before the click.
        f.prompter.inputs = {{true, "Fast disks"}};
        f.prompter.folders = {{true, f.folder.file("fast")}};
        f.wiz->Button3->click();
        QCOMPARE(f.wiz->VMStore->count(), 2);
        QCOMPARE(f.wiz->VMStore->currentText(), "Fast disks");
        QVERIFY(f.page1("a"));
        const QString vm = f.finishAndCreate();
        QCOMPARE(vm, f.folder.file("fast/a.vm2"));
        QCOMPARE(f.key(vm, "General", "VM Store"), "Fast disks");
        QCOMPARE(f.key(vm, "General", "VM Store ID"), f.ctx().storeIds.last());
        QCOMPARE(f.key(vm, "General", "VM Store ID").size(), 20);
        // Cancelled: nothing changes.
        f.wiz->Button3->click();
        QCOMPARE(f.wiz->VMStore->count(), 2);
    }

    void kernelButtonsTakeFullPath()
    {
        Fixture f;
        QVERIFY(f.page1("a", 2));
        f.wiz->Next->click();
        // Neither file has been made, so the buttons take the chosen path without needing the
        // file. The replies are used in order, kernel first.
        f.prompter.files = {{true, f.folder.file("k/zImage")}, {true, f.folder.file("k/initrd")}};
        f.wiz->KPathButton->click();
        f.wiz->InitPathButton->click();
        QCOMPARE(f.wiz->KPath->text(), f.folder.file("k/zImage"));
        QCOMPARE(f.wiz->InitPath->text(), f.folder.file("k/initrd"));
        QCOMPARE(f.prompter.fileTitles, QStringList({"Specify Image", "Specify Image"}));
    }

    void deletion()
    {
        Fixture f;
        AppContext &ctx = f.ctx();
        QVERIFY(f.page1("First"));
        f.wiz->DSize->setValue(1);
        const QString first = f.finishAndCreate();
        // Puts the wizard back on its first page for the second machine.
        f.wiz->Prepare();
        QVERIFY(f.page1("Second"));
        f.wiz->DSize->setValue(1);
        const QString second = f.finishAndCreate();
        // 60001 goes to the first machine and 60002 to the next. VTPorts.Dat holds the ports in
        // use, one to a line, while a machine has them.
        QCOMPARE(f.key(first, "General", "PortID"), "60001");
        QCOMPARE(f.key(second, "General", "PortID"), "60002");

        // Without the disk: the image stays, exactly the machine's port goes back.
        f.folder.select(first);
        f.prompter.answers = {MsgAnswer::Yes, MsgAnswer::No};
        QCOMPARE(DeleteVM(ctx, f.folder.vm()), DeleteOutcome::Deleted);
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList({"Are you Sure you wish to delete this virtual machine ?",
                              "Do you wish to delete the main virtual disk image also ?\n\n" +
                                  f.vms("First.qcow2")}));
        QVERIFY(!QFile::exists(first));
        QVERIFY(QFile::exists(f.vms("First.qcow2")));
        // Before the deletion the file held 60001 and 60002. Just the first machine's line goes,
        // so the second keeps its port reserved.
        QCOMPARE(TestProgramFolder::readAll(f.folder.file("VTPorts.Dat")), QByteArray("60002\r\n"));

        // With the disk.
        f.folder.select(second);
        f.prompter.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
        QCOMPARE(DeleteVM(ctx, f.folder.vm()), DeleteOutcome::Deleted);
        QVERIFY(!QFile::exists(second));
        QVERIFY(!QFile::exists(f.vms("Second.qcow2")));
        QCOMPARE(TestProgramFolder::readAll(f.folder.file("VTPorts.Dat")), QByteArray());

        // No: nothing goes.
        const QString kept = f.folder.addVm("Kept", {{"General", "PortID", "60005"}});
        f.folder.select(kept);
        f.prompter.answers = {MsgAnswer::No};
        QCOMPARE(DeleteVM(ctx, f.folder.vm()), DeleteOutcome::Declined);
        QVERIFY(QFile::exists(kept));

        // The root: nothing to delete.
        f.folder.select("TOP");
        f.prompter.messages.clear();
        // TOP stands for the tree's root in the selection; it is no machine file, so nothing is
        // asked and the message is the only text.
        QCOMPARE(DeleteVM(ctx, f.folder.vm()), DeleteOutcome::NotSelected);
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList{"Please select a virtual machine to delete"});
    }

    void deletionEdgeCases_data()
    {
        QTest::addColumn<QString>("portId");
        QTest::addColumn<QString>("hda"); // "@fifo": a named pipe, "@dir": a folder
        QTest::addColumn<bool>("imageGoes");
        // Outside the store folder: kept (see deletionKeepsWhatIsNotItsOwn).
        QTest::newRow("no port, image elsewhere") << "<none>"
                                                  << "@outside" << false;
        QTest::newRow("port not a number") << "abc"
                                           << "@outside" << false;
        QTest::newRow("a named pipe is no image") << "60001"
                                                  << "@fifo" << false;
        QTest::newRow("a folder is no image") << "60001"
                                              << "@dir" << false;
    }
    void deletionEdgeCases()
    {
        QFETCH(QString, portId);
        QFETCH(QString, hda);
        QFETCH(bool, imageGoes);
        Fixture f;
        // 60001 is the port of the deleted machine in the last two rows, and its line goes; 60003
        // stands for another machine's. With no port, or with "abc", both lines must stay.
        f.folder.writeFile("VTPorts.Dat", "60001\r\n60003\r\n");
        QString target = f.folder.file("other/disk.img");
        if (hda == "@outside") {
            f.folder.writeFile("other/disk.img", "d");
        } else if (hda == "@fifo") {
            QDir().mkpath(f.folder.file("other"));
            // Opening a named pipe for reading waits until something writes to it, so a deletion
            // that read the header before looking at the file's type would hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else {
            QVERIFY(QDir().mkpath(target));
        }
        QList<QStringList> keys = {{"Drives", "HDA", target}};
        if (portId != "<none>")
            keys.append({"General", "PortID", portId});
        const QString vm = f.folder.addVm("Gone", keys);
        f.folder.select(vm);
        // The image question gets a Yes too, so what keeps the target is the check on the file and
        // not the answer.
        f.prompter.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
        QCOMPARE(DeleteVM(f.ctx(), f.folder.vm()), DeleteOutcome::Deleted);
        QVERIFY(!QFile::exists(vm));
        QCOMPARE(QFileInfo::exists(target), !imageGoes);
        const QByteArray pool = portId == "60001" ? "60003\r\n" : "60001\r\n60003\r\n";
        QCOMPARE(TestProgramFolder::readAll(f.folder.file("VTPorts.Dat")), pool);
    }

    // The disk question removes only a disk image of this machine alone; each
    // row but the first two names a file some fault-injection run saw deleted.
    void deletionKeepsWhatIsNotItsOwn_data()
    {
        QTest::addColumn<QString>("hda");    // "@x": the full path of file x of the program folder
        QTest::addColumn<QString>("reason"); // why it stays; empty: it goes
        QTest::newRow("its own image") << "Gone.qcow2"
                                       << "";
        // Without a file ending, the name "disk" says nothing; the file's first bytes show that it
        // is an image.
        QTest::newRow("an image known by its header") << "disk"
                                                      << "";
        QTest::newRow("another machine's definition") << "Other.vm2"
                                                      << "it is one of the program's own files";
        QTest::newRow("an image another machine uses") << "Shared.qcow2"
                                                       << "the virtual machine Other uses it too";
        // The same file is named in two ways: Other has it by its bare name, the deleted machine
        // by its full path. Comparing the texts alone would find no second user.
        QTest::newRow("the same image by its full path") << "@VMs/Shared.qcow2"
                                                         << "the virtual machine Other uses it too";
        QTest::newRow("the process table") << "@process.dat"
                                           << "it is not in the machine's store folder";
        QTest::newRow("a file outside every store") << "@outside/disk.qcow2"
                                                    << "it is not in the machine's store folder";
        QTest::newRow("a link to an image elsewhere") << "Link.qcow2"
                                                      << "it is a symbolic link";
        QTest::newRow("not a disk image") << "notes.txt"
                                          << "it is not a disk image";
    }
    void deletionKeepsWhatIsNotItsOwn()
    {
        QFETCH(QString, hda);
        QFETCH(QString, reason);
        Fixture f;
        f.folder.writeFile("VMs/Gone.qcow2", "QFI\xfb"
                                             " own");
        // The length 8 is given because the text contains zero bytes, at the first of which it
        // would otherwise end.
        f.folder.writeFile("VMs/disk", QByteArray("QFI\xfb\0\0\0\3", 8));
        f.folder.writeFile("VMs/Shared.qcow2", "QFI\xfb"
                                               " shared");
        f.folder.writeFile("VMs/notes.txt", "notes");
        const QString outside = f.folder.writeFile("outside/disk.qcow2", "QFI\xfb"
                                                                         " elsewhere");
        // The link lies in the store but leads out of it. Neither the link nor the image behind it
        // may go.
        QVERIFY(QFile::link(outside, f.vms("Link.qcow2")));
        const QString other = f.folder.addVm(
            "Other", {{"Drives", "HDA", "Shared.qcow2"}, {"General", "VM Store ID", "0"}});
        if (hda.startsWith('@'))
            hda = f.folder.file(hda.mid(1));
        // A bare name means a file in the store folder; a name with a slash is a full path
        // already.
        const QString target = hda.contains('/') ? hda : f.vms(hda);
        const QByteArray before = TestProgramFolder::readAll(target);
        const QString vm =
            f.folder.addVm("Gone", {{"Drives", "HDA", hda}, {"General", "VM Store ID", "0"}});
        f.folder.select(vm);
        f.prompter.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
        QCOMPARE(DeleteVM(f.ctx(), f.folder.vm()), DeleteOutcome::Deleted);
        QVERIFY(!QFile::exists(vm));
        // Entry 0 is the question about the machine, entry 1 the one about the image, and entry 2,
        // if present, tells why the image was kept.
        const QStringList told = f.prompter.messageTexts();
        QVERIFY(QFile::exists(other));
        if (reason.isEmpty()) {
            QVERIFY(!QFileInfo::exists(target));
            // The question names the file it deletes.
            QCOMPARE(told.value(1),
                     "Do you wish to delete the main virtual disk image also ?\n\n" + target);
            QCOMPARE(told.size(), 2);
        } else {
            QCOMPARE(TestProgramFolder::readAll(target), before);
            // A kept image is not named in the question; its path and the reason follow in a
            // message of their own, even though the answer was Yes.
            QCOMPARE(told.value(1), "Do you wish to delete the main virtual disk image also ?");
            QVERIFY2(told.value(2).startsWith("The disk image " + target + " was kept: " + reason),
                     qPrintable(told.join('|')));
        }
        QVERIFY(QFile::exists(outside));
        // Nothing of the deletion is left beside the machines.
        QCOMPARE(QDir(f.vms()).entryList({".Gone*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // What a creation or deletion killed at each of its file-changing steps
    // leaves behind; the next deletion and creation of the name still work
    // and leave nothing of it.
    void killedStepsLeaveNoBlock_data()
    {
        // Creation, as the rows show it, claims the name with .K.vm2.lck, makes the image as
        // .K.new.qcow2, writes K.vm2 and then gives the image its real name. Deletion sets K.vm2
        // aside as .K.vm2.deleting before it removes the image, so the definition can still tell
        // which image belongs to it.
        QTest::addColumn<QStringList>("left"); // files in the store folder, "name=content"
        const QString vm = "[General]\r\nVM Store ID=0\r\n[Drives]\r\nHDA=K.qcow2\r\n";
        const QString image = "QFI\xfb";
        QTest::newRow("create: name claimed") << QStringList{".K.vm2.lck="};
        QTest::newRow("create: image made") << QStringList{".K.vm2.lck=", ".K.new.qcow2=" + image};
        QTest::newRow("create: definition written")
            << QStringList{".K.vm2.lck=", ".K.new.qcow2=" + image, "K.vm2=" + vm};
        QTest::newRow("delete: definition set aside")
            << QStringList{".K.vm2.lck=", ".K.vm2.deleting=" + vm, "K.qcow2=" + image};
        QTest::newRow("delete: image removed") << QStringList{".K.vm2.deleting=" + vm};
        QTest::newRow("delete without disk: definition removed") << QStringList{".K.vm2.lck="};
    }
    void killedStepsLeaveNoBlock()
    {
        QFETCH(QStringList, left);
        Fixture f;
        // Split at the first "=" alone: the definition's own text has more of them, as in
        // HDA=K.qcow2, and stays whole. ".K.vm2.lck=" gives an empty file.
        for (const QString &file : left)
            f.folder.writeFile("VMs/" + file.section('=', 0, 0), file.section('=', 1).toLatin1());
        // One row leaves a K.vm2 behind, and it has to go first, as page 1 refuses a name that is
        // in use. The other rows go straight to creation.
        if (QFile::exists(f.vms("K.vm2"))) {
            f.folder.select(f.vms("K.vm2"));
            f.prompter.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
            QCOMPARE(DeleteVM(f.ctx(), f.folder.vm()), DeleteOutcome::Deleted);
            // The image the definition names was put in place, then deleted with it.
            QCOMPARE(f.prompter.messageTexts().value(1),
                     "Do you wish to delete the main virtual disk image also ?\n\n" +
                         f.vms("K.qcow2"));
        }
        QVERIFY(f.page1("K"));
        f.wiz->DSize->setValue(1);
        const QString vm = f.finishAndCreate();
        QCOMPARE(vm, f.vms("K.vm2"));
        // The left-over image is 4 bytes long, so a larger one proves that a new image was made
        // and the old one not taken over.
        QVERIFY(QFileInfo(f.vms("K.qcow2")).size() > 4);
        f.folder.select(vm);
        f.prompter.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
        QCOMPARE(DeleteVM(f.ctx(), f.folder.vm()), DeleteOutcome::Deleted);
        // Hidden names are listed too, so a lock, a set-aside definition or an unfinished image
        // left over from the earlier run would show.
        QCOMPARE(QDir(f.vms()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Running is what the launch decides from process.dat, not the file's
    // "Status": a launch waiting for its confirmation counts, a stale
    // "Running" without a row does not.
    void runningMachineIsNotDeleted_data()
    {
        // Pending and confirmed rows differ in the launcher field; none adds no row. status is
        // what the machine's own file says, and it disagrees with the row twice: Stopped with a
        // pending launch, Running with no row.
        QTest::addColumn<QString>("row"); // none, pending, confirmed
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("refused");
        QTest::newRow("launch pending, file says stopped") << "pending"
                                                           << "Stopped" << true;
        QTest::newRow("confirmed") << "confirmed"
                                   << "Running" << true;
        QTest::newRow("file says running, no row") << "none"
                                                   << "Running" << false;
    }
    void runningMachineIsNotDeleted()
    {
        QFETCH(QString, row);
        QFETCH(QString, status);
        QFETCH(bool, refused);
        Fixture f;
        QProcess sleeper;
        // A real process that does nothing stands in for the emulator, so there is a live id to
        // find.
        sleeper.start("sleep", {"60"});
        QVERIFY(sleeper.waitForStarted());
        // A failed check returns from the function at once; the guard ends the process on that way
        // out too.
        auto end = qScopeGuard([&] {
            sleeper.kill();
            sleeper.waitForFinished();
        });
        const qint64 pid = sleeper.processId();
        const QString image = f.folder.writeFile("VMs/Busy.qcow2", "in use");
        // StatusID names a live process in each row of data, so in the last case file and process
        // both suggest a running machine, and the missing row in the process table still lets it
        // go.
        const QString vm = f.folder.addVm("Busy", {{"General", "Status", status},
                                                   {"General", "StatusID", QString::number(pid)},
                                                   {"Drives", "HDA", "Busy.qcow2"},
                                                   {"General", "VM Store ID", "0"}});
        f.folder.select(vm);
        if (row != "none") {
            ProcessRow r;
            r.pid = pid;
            r.vmPath = vm;
            // The start mark is kept beside the id, as the system can give a number to another
            // process once the first has ended.
            r.started = ProcessStartMark(pid);
            // A pending launch names its launcher, by id and start mark. This test program is
            // given as the launcher, so it is alive when the deletion looks. A confirmed row
            // leaves the field empty.
            if (row == "pending")
                r.launcher = QString::number(QCoreApplication::applicationPid()) + ' ' +
                             ProcessStartMark(QCoreApplication::applicationPid());
            QVERIFY(f.ctx().processDb->append(ProcessRowValues(*f.ctx().processDb, r)) > 0);
        }
        f.prompter.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
        if (!refused) {
            QCOMPARE(DeleteVM(f.ctx(), f.folder.vm()), DeleteOutcome::Deleted);
            QVERIFY(!QFile::exists(image));
            return;
        }
        // Refused before the first question, so the two queued Yes answers do not help and the
        // message is the only text.
        QCOMPARE(DeleteVM(f.ctx(), f.folder.vm()), DeleteOutcome::Running);
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList{"This virtual machine is running. Stop it before deleting it."});
        QVERIFY(QFile::exists(vm));
        QVERIFY(QFile::exists(image));
        // Once it has ended the machine can go.
        sleeper.kill();
        // Waiting also collects the ended child; until then its id would still exist.
        sleeper.waitForFinished();
        QCOMPARE(DeleteVM(f.ctx(), f.folder.vm()), DeleteOutcome::Deleted);
        QVERIFY(!QFile::exists(image));
    }
};

QTEST_MAIN(TestVMCreation)
#include "tst_vmcreation.moc"
