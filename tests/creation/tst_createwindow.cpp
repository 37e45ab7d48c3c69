// Creating and deleting machines from the main window's tool buttons; the
// example machine started under the installed QEMU.
#include "ScriptedPrompter.h"
#include "ScriptedServices.h"
#include "TestProgramFolder.h"
#include "VirtualDisplay.h"
#include "creation/ui/TNewVMWiz.h"
#include "launch/MachineTracker.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "platform/Shell.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"
#include "vmdef/CatalogueModel.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>

namespace {

// Answers every open with success and starts nothing, so no outside program comes up during a
// test.
class NoShell : public Shell
{
public:
    bool open(const QString &) override { return true; }
};

// A window on a fresh program folder. Members are destroyed from the last to the first, so the
// window goes before the prompter, shell and services it was given pointers to, and before the
// folder it works in.
struct Fixture
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    NoShell shell;
    ScriptedServices services{ServiceAbsent};
    std::unique_ptr<TMain> main;

    Fixture()
    {
        // Has to be in the folder before TMain is built on it.
        folder.writeFile("vantrel.ini", "[General]\r\nWizardComplete=1\r\n");
        main = std::make_unique<TMain>(folder.path(), &prompter, &shell, &services);
    }
    // The wizard answers like a user: name, 1 MB (or size) image, Finish.
    void answerWizard(const QString &name, int sizeMb = 1, bool finish = true)
    {
        // The handler runs later, when a tool button opens the wizard, so [=] copies name, size
        // and finish instead of referring to arguments that are gone by then.
        prompter.dialogHandler = [=](QObject *d) {
            auto *wiz = qobject_cast<TNewVMWiz *>(d);
            if (!wiz)
                return int(QDialog::Rejected);
            wiz->VMName->setText(name);
            wiz->Next->click();
            wiz->DSize->setValue(sizeMb);
            wiz->Next->click();
            // Cancelled on the last page with everything filled in, so a machine that appears
            // anyway was written before Finish.
            if (!finish) {
                wiz->Cancel->click();
                return wiz->result();
            }
            wiz->Finish->click();
            return wiz->result();
        };
    }
    QString selectedText() const
    {
        return Part<QTreeView>(*main, "TV")->currentIndex().data().toString();
    }
};

} // namespace

class TestCreateWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all test functions of the class.
        if (QStandardPaths::findExecutable(QStringLiteral("qemu-img")).isEmpty())
            QSKIP("needs qemu-img");
    }

    void createSelectsNewNodeAndDeleteSelectsRoot()
    {
        Fixture f;
        TMain &w = *f.main;
        f.answerWizard("alpha");
        Action(w, "ToolButton1")->trigger();
        f.answerWizard("beta");
        Action(w, "ToolButton1")->trigger();
        QVERIFY2(f.prompter.messages.isEmpty(), qPrintable(f.prompter.messageTexts().join('|')));
        QCOMPARE(w.catalogue()->vmCount(), 2);
        QCOMPARE(f.selectedText(), "beta");
        QCOMPARE(w.selectedVmPath(), f.folder.file("VMs/beta.vm2"));
        QVERIFY(!Part<QTabWidget>(w, "PC2")->isHidden());
        QVERIFY(!Part<QTreeWidget>(w, "HLV")->findItems("beta", Qt::MatchExactly, 1).isEmpty());
        QCOMPARE(w.statusPanelText(0), "Total Virtual Machines: 2");

        // Cancel writes nothing.
        f.answerWizard("gamma", 1, false);
        Action(w, "ToolButton1")->trigger();
        QVERIFY(!QFile::exists(f.folder.file("VMs/gamma.vm2")));
        QCOMPARE(w.catalogue()->vmCount(), 2);

        // ToolButton6 acts on the selected machine, and the last one created was beta, so alpha is
        // picked first.
        Part<QTreeView>(w, "TV")->setCurrentIndex(
            w.catalogue()->vmIndex(w.catalogue()->findByText("alpha")));
        // The first Yes confirms deleting the machine, the second its disk image; both files are
        // then checked to be gone.
        f.prompter.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
        Action(w, "ToolButton6")->trigger();
        QVERIFY(!QFile::exists(f.folder.file("VMs/alpha.vm2")));
        QVERIFY(!QFile::exists(f.folder.file("VMs/alpha.qcow2")));
        QCOMPARE(w.catalogue()->vmCount(), 1);
        QCOMPARE(Part<QTreeView>(w, "TV")->currentIndex(), w.catalogue()->rootIndex());
        QVERIFY(Part<QTabWidget>(w, "PC2")->isHidden());
        QCOMPARE(w.statusPanelText(0), "Total Virtual Machines: 1");

        // The deletion's own questions are dropped so the list holds just what follows. The root
        // is selected now, which is no machine, so the button gives one message and deletes
        // nothing.
        f.prompter.messages.clear();
        Action(w, "ToolButton6")->trigger();
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList{"Please select a virtual machine to delete"});
    }

    // The example machine: Test in {VT}\VMs with a new 10000 MB Qcow2, then
    // started from the tool button under the installed QEMU.
    void exampleMachineStarts()
    {
        Fixture f;
        TMain &w = *f.main;
        f.answerWizard("Test", 10000);
        Action(w, "ToolButton1")->trigger();
        QVERIFY2(f.prompter.messages.isEmpty(), qPrintable(f.prompter.messageTexts().join('|')));
        const QString vm = f.folder.file("VMs/Test.vm2");
        QCOMPARE(w.selectedVmPath(), vm);
        // Section, key and value. The last row reads back the default "<missing>": HDAEnc is not
        // written at all for an unencrypted disk, which an empty value would not show.
        const QList<QStringList> expected = {
            {"Drives", "HDA", "Test.qcow2"},
            {"General", "Arc", "x86"},
            // A new PC on a 64-bit host is 64-bit (its emulator runs 32-bit systems too).
            {"Hardware", "CPUArc", "64 Bit"},
            {"Hardware", "MID", "pc"},
            {"Hardware", "CID", "qemu64"},
            {"General", "Qemu EXE", "qemu-system-x86_64.exe"},
            {"Audio", "SID", "es1370"},
            {"Network Card 1", "LID", "rtl8139"},
            {"Hardware", "VID", "cirrus"},
            {"Network", "CardCount", "1"},
            {"General", "PortID", "60001"},
            {"General", "VM Store", "Default VM Store"},
            {"General", "VM Store ID", "0"},
            {"Hardware", "Vantrel Client", "No"},
            {"Network Card 1", "MAC", "Auto"},
            {"Network Card 1", "VLAN Type", "User Networking"},
            {"General", "Status", "Stopped"},
            {"Drives", "HDAEnc", "<missing>"},
        };
        for (const QStringList &k : expected)
            QCOMPARE(IniFile::readString(vm, k[0], k[1], "<missing>"), k[2]);
        const QString vmid = IniFile::readString(vm, "General", "VMID");
        // Just the length is checked; the value is then put in place of @VMID@ so the rest of the
        // file can be compared byte for byte.
        QCOMPARE(vmid.size(), 20);
        // The whole file: the template, then each key where the described order
        // of single writes puts it.
        QByteArray golden = TestProgramFolder::readAll(VT_TEST_FIXTURES "/created-Test.vm2");
        golden.replace("@VMID@", vmid.toLatin1());
        QCOMPARE(TestProgramFolder::readAll(vm), golden);

        QProcess info;
        info.start("qemu-img", {"info", "--output=json", f.folder.file("VMs/Test.qcow2")});
        QVERIFY(info.waitForFinished(30000));
        const QJsonObject o = QJsonDocument::fromJson(info.readAllStandardOutput()).object();
        QCOMPARE(o.value("format").toString(), "qcow2");
        // 10000 MB of 1024 * 1024 bytes each: 10000 * 1048576 = 10485760000.
        QCOMPARE(qint64(o.value("virtual-size").toDouble()), Q_INT64_C(10485760000));

        if (QStandardPaths::findExecutable(QStringLiteral("qemu-system-i386")).isEmpty())
            QSKIP("needs qemu-system-i386");
        // Declared before the guards below, and so destroyed after them: the emulator is killed
        // first, then DISPLAY is put back, then the server ends.
        VirtualDisplay x;
        if (x.display().isEmpty())
            QSKIP("needs Xvfb");
        const QByteArray oldDisplay = qgetenv("DISPLAY");
        auto restore = qScopeGuard([&] { qputenv("DISPLAY", oldDisplay); });
        qputenv("DISPLAY", x.display().toLatin1());
        // Connected before Play is pressed, so a confirmation that comes at once is not missed.
        QSignalSpy confirmed(w.tracker(), &MachineTracker::launchConfirmed);
        Action(w, "Play")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), 1, 10000);
        // The signal's second argument is the emulator's process id. The guard kills that process
        // when a check below fails and returns early, so no emulator outlives the test.
        const qint64 pid = confirmed.first().at(1).toLongLong();
        auto killer = qScopeGuard([pid] {
            if (pid > 0 && IsProcessAlive(pid))
                ::kill(pid, SIGKILL);
        });
        // A confirmed launch can still end soon after, for instance on an option the emulator
        // refuses, so it must be alive two seconds later; the log is shown if not.
        QTest::qWait(2000);
        QVERIFY2(IsProcessAlive(pid), qPrintable(w.ctx().logMemo.join('\n')));

        // A running machine is not deleted.
        f.prompter.messages.clear();
        Action(w, "ToolButton6")->trigger();
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList{"This virtual machine is running. Stop it before deleting it."});
        QVERIFY(QFile::exists(vm));

        f.prompter.answers = {MsgAnswer::Yes};
        Action(w, "Stop")->trigger();
        // The process may end some time after the button returns, so its id is polled for up to 10
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 10000);
    }
};

QTEST_MAIN(TestCreateWindow)
#include "tst_createwindow.moc"
