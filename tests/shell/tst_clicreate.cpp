// vantrel-cli create and delete: the same machine as the wizard, the same
// refusals, and deletion as the tool button does it.
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "creation/OsPresets.h"
#include "creation/VMCreation.h"
#include "creation/ui/TNewVMWiz.h"
#include "platform/IniFile.h"
#include "vmdef/Stores.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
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

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// A program folder holding a copy of vantrel-cli, a preset and a second store.
struct CliFolder
{
    TestProgramFolder folder;

    CliFolder()
    {
        // The program's own folder is where its executable lies; a hard link
        // spares copying it for every case.
        const QByteArray target = QFile::encodeName(folder.file("vantrel-cli"));
        if (::link(VT_BIN_DIR "/vantrel-cli", target.constData()) != 0)
            QFile::copy(VT_BIN_DIR "/vantrel-cli", folder.file("vantrel-cli"));
        QString error;
        AddOsPreset(folder.ctx(), {"Tiny OS", "512", "4000"}, &error);
        folder.ctx().vmStoreDb->append({"Other", "other-store-id", folder.file("other")}, &error);
        LoadStoreLists(folder.ctx());
    }
    Run cli(const QStringList &args, const QByteArray &input = QByteArray())
    {
        QProcess p;
        p.start(folder.file("vantrel-cli"), args);
        p.write(input);
        p.closeWriteChannel();
        Run r;
        if (!p.waitForFinished(60000))
            return r;
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};

// Every key of every section, VMID left out (random).
QMap<QString, QString> keysOf(const QString &vm)
{
    QMap<QString, QString> keys;
    for (const QString &s : IniFile::sectionNames(vm))
        for (const auto &kv : IniFile::readSection(vm, s))
            if (kv.first != QLatin1String("VMID"))
                keys.insert(s + '/' + kv.first, kv.second);
    return keys;
}

using WizardSteps = std::function<void(TNewVMWiz &, CliFolder &)>;

} // namespace

Q_DECLARE_METATYPE(WizardSteps)

class TestCliCreate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("qemu-img")).isEmpty())
            QSKIP("needs qemu-img");
    }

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
                   w.PForm->setCurrentIndex(2);
                   w.Opsys->setCurrentIndex(w.Opsys->findText("Tiny OS"));
                   w.Next->click();
                   w.DTypeButtons->button(2)->click();
                   w.Next->click();
                   w.KPath->setText("/k/zImage");
                   w.InitPath->setText("/k/initrd");
                   w.CLi->setChecked(true);
               })
            << QByteArray();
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
                   emit w.DiskIm->activated(2);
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
        for (CliFolder *f : {&byWizard, &byCli})
            f->folder.writeFile("other/base.qcow2", "image");

        ScriptedPrompter prompter;
        prompter.inputs = {{true, QString::fromUtf8(input).trimmed()}};
        byWizard.folder.ctx().prompter = &prompter;
        TNewVMWiz wiz(byWizard.folder.ctx());
        wiz.Prepare();
        wiz.VMName->setText("Test");
        steps(wiz, byWizard);
        QCOMPARE(wiz.currentPage(), 2);
        wiz.Finish->click();
        const QString expected = CreateNewVM(byWizard.folder.ctx(), wiz.choices());
        QVERIFY2(!expected.isEmpty(), qPrintable(prompter.messageTexts().join('|')));

        for (QString &a : args)
            if (a.startsWith('@'))
                a = byCli.folder.file(a.mid(1));
        const Run r = byCli.cli(QStringList{"create", "Test"} + args, input);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString created = r.out.trimmed();
        QCOMPARE(created, QString(expected).replace(byWizard.folder.path(), byCli.folder.path()));

        QMap<QString, QString> want = keysOf(expected);
        const QMap<QString, QString> got = keysOf(created);
        QCOMPARE(got.keys(), want.keys());
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            QCOMPARE(got.value(it.key()), it.value());

        // An encrypted new image really is encrypted, with the passphrase given.
        if (!input.isEmpty()) {
            QProcess info;
            info.start("qemu-img", {"info", "--output=json", byCli.folder.file("VMs/Test.qcow2")});
            QVERIFY(info.waitForFinished(30000));
            const QJsonObject o = QJsonDocument::fromJson(info.readAllStandardOutput()).object();
            QCOMPARE(o.value("encrypted").toBool(), true);
        }
    }

    void refusals_data()
    {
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
        QTest::newRow("delete unknown")
            << QStringList{"delete", "Nope", "--yes"} << 2 << "No virtual machine named Nope";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, error);
        CliFolder f;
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
        QVERIFY(!QFile::exists(f.folder.file("VTPorts.Dat")));
    }

    // Two creations of one name at once: one machine comes out whole, with
    // the image of the same run, and the other run changes nothing.
    void concurrentCreates_data()
    {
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
        const QStringList small{"create", "Race", "--ram", "128", "--size", "1"};
        const QStringList large{"create", "Race", "--ram", "256", "--size", "2"};
        for (int round = 0; round < 15; ++round) {
            QProcess a;
            QProcess b;
            a.start(f.folder.file("vantrel-cli"), smallFirst ? small : large);
            b.start(f.folder.file("vantrel-cli"), smallFirst ? large : small);
            QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
            QProcess &winner = a.exitCode() == 0 ? a : b;
            QProcess &loser = a.exitCode() == 0 ? b : a;
            QCOMPARE(winner.exitCode(), 0);
            QCOMPARE(loser.exitCode(), 1);
            QCOMPARE(QString::fromUtf8(loser.readAllStandardError()),
                     "A virtual machine named Race already exists in this store\n");
            // The image is the winner's: 1 MiB for 128 MB of RAM, 2 MiB for 256.
            const QString ram = IniFile::readString(vm, "Hardware", "RAM");
            QFile img(image);
            QVERIFY(img.open(QIODevice::ReadOnly));
            const QByteArray header = img.read(32);
            const quint64 size = qFromBigEndian<quint64>(header.constData() + 24);
            QCOMPARE(size, ram == "128" ? (1u << 20) : (2u << 20));
            QCOMPARE(TestProgramFolder::readAll(f.folder.file("VTPorts.Dat")), "60001\r\n");
            QCOMPARE(QDir(f.folder.file("VMs")).entryList(QDir::Files | QDir::Hidden),
                     QStringList({"Race.qcow2", "Race.vm2"}));
            QVERIFY(QFile::remove(vm) && QFile::remove(image) &&
                    QFile::remove(f.folder.file("VTPorts.Dat")));
        }
    }

    void emptyPassphraseRefused()
    {
        CliFolder f;
        const Run r = f.cli({"create", "Enc", "--encrypted"}, "\n");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("The passphrase must not be empty\n"), qPrintable(r.err));
        QVERIFY(!QFile::exists(f.folder.file("VMs/Enc.vm2")));
    }

    // A machine deleted without its disk leaves its image: creating one of
    // the same name offers to use it or to delete it, from the command line
    // and from the wizard; another machine's disk is never offered.
    void leftImageOfDeletedMachine()
    {
        CliFolder f;
        const QString image = f.folder.file("VMs/Keep.qcow2");
        const QString vm = f.folder.file("VMs/Keep.vm2");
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

        Run r = f.cli({"create", "Keep", "--size", "2"}, "y\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("The disk image Keep.qcow2 is still in this store"));
        QCOMPARE(IniFile::readString(vm, "Drives", "HDA"), QString("Keep.qcow2"));
        QCOMPARE(virtualSize(), 1024 * 1024); // the old one, used as it is

        QCOMPARE(f.cli({"delete", "Keep", "--yes"}).code, 0);
        r = f.cli({"create", "Keep", "--size", "2"}, "n\ny\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("Do you wish to delete the disk image Keep.qcow2"));
        QCOMPARE(IniFile::readString(vm, "Drives", "HDA"), QString("Keep.qcow2"));
        QCOMPARE(virtualSize(), 2 * 1024 * 1024); // made anew

        QCOMPARE(f.cli({"delete", "Keep", "--yes"}).code, 0);
        r = f.cli({"create", "Keep"}, "n\nn\n");
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.startsWith("A disk image named Keep.qcow2 already exists in this store"));
        QVERIFY(!QFile::exists(vm));
        QCOMPARE(virtualSize(), 2 * 1024 * 1024);

        // Another machine's disk: refused without a question.
        f.folder.writeFile("VMs/Other.vm2", "[Drives]\r\nHDA=Keep.qcow2\r\n");
        r = f.cli({"create", "Keep"}, "y\ny\n");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("is the disk of the virtual machine Other"), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QVERIFY(QFile::exists(image));
        QVERIFY(QFile::remove(f.folder.file("VMs/Other.vm2")));

        // The wizard asks the same on its way to the last page.
        ScriptedPrompter prompter;
        prompter.answers = {MsgAnswer::Yes};
        f.folder.ctx().prompter = &prompter;
        TNewVMWiz wiz(f.folder.ctx());
        wiz.Prepare();
        wiz.VMName->setText("Keep");
        wiz.Next->click();
        wiz.Next->click();
        QCOMPARE(wiz.currentPage(), 2);
        QCOMPARE(prompter.messages.size(), 1);
        QVERIFY(prompter.messages.first().text.startsWith("The disk image Keep.qcow2 is still"));
        wiz.Finish->click();
        QCOMPARE(CreateNewVM(f.folder.ctx(), wiz.choices()), vm);
        QCOMPARE(IniFile::readString(vm, "Drives", "HDA"), QString("Keep.qcow2"));
        QCOMPARE(virtualSize(), 2 * 1024 * 1024);
    }

    void deleteAsTheToolButtonDoes()
    {
        CliFolder f;
        QCOMPARE(f.cli({"create", "Keep", "--size", "1"}).code, 0);
        QCOMPARE(f.cli({"create", "Gone", "--size", "1"}).code, 0);
        const QString keep = f.folder.file("VMs/Keep.vm2");
        const QString gone = f.folder.file("VMs/Gone.vm2");

        // Asked on standard input: anything but yes keeps the machine.
        Run r = f.cli({"delete", "Gone"}, "n\n");
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains("Are you Sure you wish to delete this virtual machine ?"));
        QVERIFY(QFile::exists(gone));

        r = f.cli({"delete", "Gone", "--with-disk"}, "y\n");
        QCOMPARE(r.code, 0);
        QVERIFY(!QFile::exists(gone));
        QVERIFY(!QFile::exists(f.folder.file("VMs/Gone.qcow2")));
        // Exactly its port went back.
        QCOMPARE(TestProgramFolder::readAll(f.folder.file("VTPorts.Dat")), "60001\r\n");

        r = f.cli({"delete", "Keep", "--yes"});
        QCOMPARE(r.code, 0);
        QVERIFY(!QFile::exists(keep));
        QVERIFY(QFile::exists(f.folder.file("VMs/Keep.qcow2")));
        QCOMPARE(f.cli({"list"}).out, QString());
    }
};

QTEST_MAIN(TestCliCreate)
#include "tst_clicreate.moc"
