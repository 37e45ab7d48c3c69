/*
 * Checks that double-clicking a property row of the main window opens the right dialog with the
 * stored values, and that accepting it writes the right keys to the VM file. An EditorDriver takes
 * section, key and value triples as the VM's setup, plays scripted answers into the dialogs and
 * records what was shown, seen and reported. Two data-driven tests cover single rows and the rules
 * that link settings; the others cover preselection, cancelling, bad numbers, a failing write, the
 * store folder and the launch arguments. Each test builds its own driver, so edits don't carry
 * over.
 */
#include "EditorDriver.h"
#include "platform/IniFile.h"
#include "platform/ProgramLayout.h"
#include "shell/Cli.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QTextStream>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using Keys = QList<QStringList>;

namespace {

// Any name other than ALV gives the HLV tree, so a misspelt view in a data row would run against
// HLV.
QTreeWidget *viewNamed(TMain &w, const QString &name)
{
    return name == QLatin1String("ALV") ? PropertyList(w, "ALV") : Part<QTreeWidget>(w, "HLV");
}

} // namespace

class TestHardwareEditors : public QObject
{
    Q_OBJECT

private slots:
    // A setup entry is section, key, value. An answer is Dialog.Control=value, while seen lists
    // what the dialog held before the answers went in: the memory row sees 64 and answers 256. An
    // expected entry is section|key|value, compared after the dialog closes.
    void editsEveryRow_data()
    {
        QTest::addColumn<Keys>("setup");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("shown"); // the row's value afterwards

        // The VM starts as VM creation writes an x86 PC with 64 MB.
        QTest::newRow("memory") << Keys{} << "RAM (Memory)" << QStringList{"SelMemory.SE=256"}
                                << QStringList{"SelMemory.title=Memory", "SelMemory.SE=64",
                                               "SelMemory.Label1=Specify amount of RAM required "
                                               "for the VM."}
                                << QStringList{"Hardware|RAM|256"} << "256 MB";
        QTest::newRow("processors")
            << Keys{{"Hardware", "Processors", "2"}} << "No of CPUs" << QStringList{"SelProc.SE=4"}
            << QStringList{"SelProc.title=Processors", "SelProc.SE=2", "SelProc.Label2=Processors."}
            << QStringList{"Hardware|Processors|4"} << "4";
        QTest::newRow("operating system, typed")
            << Keys{} << "Operating System" << QStringList{"SelOPSys.Opsys=Plan 9 Fourth"}
            << QStringList{"SelOPSys.title=Operating system"}
            << QStringList{"General|Operating System|Plan 9 Fourth"} << "Plan 9 Fourth";
        // One accept settles the whole CPU group. The model name gives the id phenom and the 64
        // bit choice selects qemu-system-x86_64.exe, where the 32 bit case below has qemu.exe. The
        // untouched machine type must still read as the PC.
        QTest::newRow("cpu model, 64 bit")
            << Keys{} << "CPU Model" << QStringList{"SelCPU.Bit=64 Bit", "SelCPU.CPUType=Phenom"}
            << QStringList{"SelCPU.title=CPU Type", "SelCPU.Bit=32 Bit",
                           "SelCPU.CPUType=Qemu 32 Bit", "SelCPU.GroupBox1=CPU Type"}
            << QStringList{"Hardware|CPUArc|64 Bit",
                           "Hardware|CPUType|Phenom",
                           "Hardware|MachineType|Standard PCI Based PC",
                           "Hardware|CID|phenom",
                           "Hardware|MID|pc",
                           "General|Qemu EXE|qemu-system-x86_64.exe"}
            << "Phenom";
        // This row opens the same dialog as CPU Model but displays the width, so choosing Pentium
        // 3 leaves 32 Bit on show. The empty seen list means the initial values are not compared.
        QTest::newRow("cpu type row")
            << Keys{} << "CPU Type" << QStringList{"SelCPU.CPUType=Pentium 3"} << QStringList{}
            << QStringList{"Hardware|CPUArc|32 Bit", "Hardware|CPUType|Pentium 3",
                           "Hardware|CID|pentium3", "General|Qemu EXE|qemu.exe"}
            << "32 Bit";
        // Changing the machine must leave the CPU choice as it was: Qemu 32 Bit with id qemu32.
        QTest::newRow("machine type")
            << Keys{} << "Machine Type" << QStringList{"SelCPU.MType=Standard ISA Based PC"}
            << QStringList{"SelCPU.MType=Standard ACPI PCI Based PC"}
            << QStringList{"Hardware|MachineType|Standard ISA Based PC", "Hardware|MID|isapc",
                           "Hardware|CPUType|Qemu 32 Bit", "Hardware|CID|qemu32"}
            << "Standard ISA Based PC";
        // YesNo is one dialog shared by the switch rows; the caption tells which question was
        // asked.
        QTest::newRow("usb") << Keys{} << "USB Support" << QStringList{"YesNo.CB=Yes"}
                             << QStringList{"YesNo.title=Select", "YesNo.CB=No",
                                            "YesNo.Caption=Enable USB Support ?"}
                             << QStringList{"Hardware|Enable USB|Yes"} << "Yes";
        QTest::newRow("client") << Keys{} << "Use Vantrel QEMU Client"
                                << QStringList{"YesNo.CB=Yes"}
                                << QStringList{"YesNo.Caption=Enable Vantrel QEMU Client ?"}
                                << QStringList{"Hardware|Vantrel Client|Yes"} << "Yes";
        QTest::newRow("full screen")
            << Keys{} << "Full Screen Display" << QStringList{"YesNo.CB=Yes"}
            << QStringList{"YesNo.Caption=Full Screen Display ?"}
            << QStringList{"Hardware|Full Screen Display|Yes"} << "Yes";
        QTest::newRow("bluetooth") << Keys{} << "Enable Bluetooth" << QStringList{"YesNo.CB=Yes"}
                                   << QStringList{"YesNo.Caption=Enable Bluetooth ?"}
                                   << QStringList{"Hardware|Enable Bluetooth|Yes"} << "Yes";
        // The stored value is pre-selected.
        QTest::newRow("bluetooth keyboard")
            << Keys{{"Hardware", "Enable Bluetooth", "Yes"}, {"Hardware", "BTKeyboard", "Yes"}}
            << "Enable Bluetooth Keyboard" << QStringList{"YesNo.CB=No"}
            << QStringList{"YesNo.Caption=Enable Bluetooth Keyboard ?", "YesNo.CB=Yes"}
            << QStringList{"Hardware|BTKeyboard|No"} << "No";
        // Anything but "Yes" exactly counts as "No".
        QTest::newRow("networking")
            << Keys{{"Hardware", "Network", "yes"}} << "Enable Networking"
            << QStringList{"YesNo.CB=Yes"}
            << QStringList{"YesNo.Caption=Enable Networking ?", "YesNo.CB=No"}
            << QStringList{"Hardware|Network|Yes"} << "Yes";
        // Switching sound off empties the card name and sets its number to -1, but SID still reads
        // es1370, so SID alone does not tell whether a card is chosen.
        QTest::newRow("sound off")
            << Keys{} << "Enable Sound Card" << QStringList{"YesNo.CB=No"}
            << QStringList{"YesNo.Caption=Enable Sound Devices ?", "YesNo.CB=Yes"}
            << QStringList{"Audio|SoundCard|", "Audio|SoundID|-1", "Audio|Enable Sound|No",
                           "Audio|SID|es1370"}
            << "No";
        // Name, number and id describe the same card and must change together: Adlib goes with 4
        // and adlib.
        QTest::newRow("sound card")
            << Keys{} << "Sound Card" << QStringList{"SelSound.AudType=Adlib"}
            << QStringList{"SelSound.title=Sound Devices",
                           "SelSound.AudType=ENSONIQ AudioPCI ES1370",
                           "SelSound.Label1=Select a sound card"}
            << QStringList{"Audio|SoundCard|Adlib", "Audio|SoundID|4", "Audio|SID|adlib"}
            << "Adlib";
        QTest::newRow("video card")
            << Keys{{"Hardware", "Video Card", "Standard VGA Card"}, {"Hardware", "VideoID", "1"}}
            << "Video Card" << QStringList{"VidCard.VidType=VMWare SVGA-II"}
            << QStringList{"VidCard.title=Video Adapter", "VidCard.VidType=Standard VGA Card",
                           "VidCard.Label1=Select a video adapter"}
            << QStringList{"Hardware|Video Card|VMWare SVGA-II", "Hardware|VideoID|2",
                           "Hardware|VID|vmware"}
            << "VMWare SVGA-II";
    }

    // Script errors are checked first, so a wrong control name in a data row is reported as such
    // and not as a wrong value.
    void editsEveryRow()
    {
        QFETCH(Keys, setup);
        QFETCH(QString, row);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, seen);
        QFETCH(QStringList, expected);
        QFETCH(QString, shown);
        EditorDriver d(setup);
        QVERIFY(d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), row, answers));
        QVERIFY2(d.scriptErrors.isEmpty(), qPrintable(d.scriptErrors.join(QLatin1Char(' '))));
        QCOMPARE(d.prompter.messageTexts(), QStringList());
        compareSeen(d, seen);
        compareKeys(d, expected);
        // Read from the tree, not the file, so an edit that is stored but leaves the row stale
        // fails here.
        QCOMPARE(EditorDriver::rowValue(Part<QTreeWidget>(d.main(), "HLV"), row), shown);
    }

    void cancelWritesNothing()
    {
        EditorDriver d;
        const QByteArray before = TestProgramFolder::readAll(d.vmPath());
        QVERIFY(d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), QStringLiteral("CPU Model"),
                              {"SelCPU.Bit=64 Bit", "SelCPU.CPUType=Phenom", "SelCPU!cancel"}));
        QCOMPARE(d.shown, QStringList({"SelCPU"}));
        QCOMPARE(TestProgramFolder::readAll(d.vmPath()), before);
        // The dialog is kept; the next use starts again from the file.
        QVERIFY(d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), QStringLiteral("CPU Model"),
                              {"SelCPU!cancel"}));
        // The cancelled use left 64 Bit and Phenom in the boxes; reading the old values shows they
        // were filled again on opening.
        QCOMPARE(d.seen.value(QStringLiteral("SelCPU.Bit")), QStringLiteral("32 Bit"));
        QCOMPARE(d.seen.value(QStringLiteral("SelCPU.CPUType")), QStringLiteral("Qemu 32 Bit"));
    }

    // The rules between settings, whichever editor applies them.
    void crossRules_data()
    {
        // Same entry formats as above, with a view column because some rules start from a row in
        // ALV. Expected lists the edited key along with keys that must follow it or must stay put.
        QTest::addColumn<Keys>("setup");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("expected");

        const Keys clientOn = {{"Hardware", "Vantrel Client", "Yes"}};
        // The client excludes debug mode, full screen and the VNC server, so turning it on sets
        // those three to No.
        QTest::newRow("client on: debug and full screen off")
            << Keys{{"Advanced", "Debug", "Yes"}, {"Hardware", "Full Screen Display", "Yes"}}
            << "HLV"
            << "Use Vantrel QEMU Client" << QStringList{"YesNo.CB=Yes"}
            << QStringList{"Hardware|Vantrel Client|Yes", "Advanced|Debug|No",
                           "Hardware|Full Screen Display|No", "Hardware|VNC Server|No"};
        // The rule works one way: switching the client off doesn't touch debug or full screen,
        // even in a file where they were Yes beside it.
        QTest::newRow("client off: nothing else")
            << Keys{{"Advanced", "Debug", "Yes"},
                    {"Hardware", "Full Screen Display", "Yes"},
                    {"Hardware", "Vantrel Client", "Yes"}}
            << "HLV"
            << "Use Vantrel QEMU Client" << QStringList{"YesNo.CB=No"}
            << QStringList{"Hardware|Vantrel Client|No", "Advanced|Debug|Yes",
                           "Hardware|Full Screen Display|Yes"};
        // The same exclusion from the other side. The answer Yes triggers it and No does not, as
        // the next case shows.
        QTest::newRow("full screen on: client off")
            << clientOn << "HLV"
            << "Full Screen Display" << QStringList{"YesNo.CB=Yes"}
            << QStringList{"Hardware|Full Screen Display|Yes", "Hardware|Vantrel Client|No"};
        QTest::newRow("full screen off: client stays")
            << clientOn << "HLV"
            << "Full Screen Display" << QStringList{"YesNo.CB=No"}
            << QStringList{"Hardware|Full Screen Display|No", "Hardware|Vantrel Client|Yes"};
        QTest::newRow("debug on: client off")
            << clientOn << "ALV"
            << "Run VM In Debug Mode" << QStringList{"YesNo.CB=Yes"}
            << QStringList{"Advanced|Debug|Yes", "Hardware|Vantrel Client|No"};
        // Yes leads to a second dialog, SelWindow, whose number 5 is stored as VNC Number. The
        // tablet is turned on together with the server.
        QTest::newRow("vnc on: client off, tablet on")
            << clientOn << "ALV"
            << "Launch as VNC Server" << QStringList{"YesNo.CB=Yes", "SelWindow.SE=5"}
            << QStringList{"Hardware|VNC Server|Yes", "Hardware|Vantrel Client|No",
                           "Hardware|USB Tablet|Yes", "Hardware|VNC Number|5"};
        // The tablet goes off with the server, whereas the client is left alone.
        QTest::newRow("vnc off: tablet off")
            << Keys{{"Hardware", "VNC Server", "Yes"},
                    {"Hardware", "USB Tablet", "Yes"},
                    {"Hardware", "Vantrel Client", "Yes"}}
            << "ALV"
            << "Launch as VNC Server" << QStringList{"YesNo.CB=No"}
            << QStringList{"Hardware|VNC Server|No", "Hardware|USB Tablet|No",
                           "Hardware|Vantrel Client|Yes"};
        // A stored card does not survive switching sound on: AC97 with number 1 is replaced by the
        // first card, ES1370 with number 0.
        QTest::newRow("sound on again: first card")
            << Keys{{"Audio", "SoundCard", "Intel AC97 Audio"},
                    {"Audio", "SoundID", "1"},
                    {"Audio", "SID", "ac97"}}
            << "HLV"
            << "Enable Sound Card" << QStringList{"YesNo.CB=Yes"}
            << QStringList{"Audio|SoundCard|ENSONIQ AudioPCI ES1370", "Audio|SoundID|0",
                           "Audio|SID|es1370", "Audio|Enable Sound|Yes"};
        // Card 1 isn't set here, so it has the Realtek 8139 a new VM starts with. Card 2 differs
        // from it, which makes a replacement visible, and its VLAN shows whether other keys of the
        // section survive.
        const Keys twoCards = {{"Network", "CardCount", "2"},
                               {"Network Card 2", "Lan Card", "Intel E1000"},
                               {"Network Card 2", "Lan Card ID", "5"},
                               {"Network Card 2", "LID", "e1000"},
                               {"Network Card 2", "VLAN", "1"}};
        // A PCI card doesn't fit an ISA-only machine, so both cards become NE2000 ISA. Only the
        // card's identity changes; the VLAN of card 2 stays 1.
        QTest::newRow("pc to isapc: ISA cards")
            << twoCards << "HLV"
            << "Machine Type" << QStringList{"SelCPU.MType=Standard ISA Based PC"}
            << QStringList{"Hardware|MID|isapc",
                           "Network Card 1|Lan Card|NE2000 ISA",
                           "Network Card 1|Lan Card ID|0",
                           "Network Card 1|LID|ne2k_isa",
                           "Network Card 2|Lan Card|NE2000 ISA",
                           "Network Card 2|LID|ne2k_isa",
                           "Network Card 2|VLAN|1"};
        // The cards stay as in twoCards although the machine is ISA. On the way to pc, the E1000
        // turning into Realtek 8139 is the telling check, since card 1 had that name already.
        Keys isa = twoCards;
        isa << QStringList{"Hardware", "MID", "isapc"}
            << QStringList{"Hardware", "MachineType", "Standard ISA Based PC"};
        QTest::newRow("isapc to pc: first PCI card")
            << isa << "HLV"
            << "Machine Type" << QStringList{"SelCPU.MType=Standard ACPI PCI Based PC"}
            << QStringList{"Hardware|MID|pc",
                           "Network Card 1|Lan Card|Realtek 8139",
                           "Network Card 1|LID|rtl8139",
                           "Network Card 2|Lan Card|Realtek 8139",
                           "Network Card 2|Lan Card ID|0",
                           "Network Card 2|LID|rtl8139"};
        // Neither g3beige nor mac99 is isapc, so the card rule does not apply and card 2 keeps its
        // E1000.
        Keys ppc = twoCards;
        ppc << QStringList{"General", "Arc", "ppc"} << QStringList{"Hardware", "MID", "g3beige"}
            << QStringList{"Hardware", "MachineType", "Heathrow based PowerMAC (default)"};
        QTest::newRow("other machine switch: cards stay")
            << ppc << "HLV"
            << "Machine Type" << QStringList{"SelCPU.MType=Mac99 based PowerMAC"}
            << QStringList{"Hardware|MID|mac99", "Network Card 1|Lan Card|Realtek 8139",
                           "Network Card 2|Lan Card|Intel E1000", "Network Card 2|LID|e1000",
                           "General|Qemu EXE|qemu-system-ppc.exe"};
    }

    void crossRules()
    {
        QFETCH(Keys, setup);
        QFETCH(QString, view);
        QFETCH(QString, row);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, expected);
        EditorDriver d(setup);
        QVERIFY(d.doubleClick(viewNamed(d.main(), view), row, answers));
        QVERIFY2(d.scriptErrors.isEmpty(), qPrintable(d.scriptErrors.join(QLatin1Char(' '))));
        QCOMPARE(d.prompter.messageTexts(), QStringList());
        compareKeys(d, expected);
    }

    // The dialog finds the CPU by its stored name and works out the id from it, so the wrong CID
    // in the setup is replaced by phenom on OK.
    void cpuDialogPreselectsStoredChoice()
    {
        // OK without changes keeps Phenom, with its own id.
        EditorDriver d({{"Hardware", "CPUArc", "64 Bit"},
                        {"Hardware", "CPUType", "Phenom"},
                        {"Hardware", "CID", "wrong"},
                        {"Hardware", "MachineType", "Standard ISA Based PC"},
                        {"Hardware", "MID", "isapc"}});
        QVERIFY(d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), QStringLiteral("CPU Model"), {}));
        QCOMPARE(d.seen.value(QStringLiteral("SelCPU.Bit")), QStringLiteral("64 Bit"));
        QCOMPARE(d.seen.value(QStringLiteral("SelCPU.CPUType")), QStringLiteral("Phenom"));
        QCOMPARE(d.seen.value(QStringLiteral("SelCPU.Hidden")), QStringLiteral("phenom"));
        QCOMPARE(d.seen.value(QStringLiteral("SelCPU.MType")),
                 QStringLiteral("Standard ISA Based PC"));
        // The card is still a Realtek although the machine is ISA: cards are replaced when the
        // machine changes, not whenever the dialog is accepted.
        compareKeys(d, {"Hardware|CPUType|Phenom", "Hardware|CID|phenom", "Hardware|MID|isapc",
                        "Network Card 1|Lan Card|Realtek 8139"});

        // A sparc machine offers one width; its CPU names are matched exactly.
        EditorDriver s({{"General", "Arc", "sparc"},
                        {"Hardware", "CPUType", "Sparc TI SuperSparc 60"},
                        {"Hardware", "MachineType", "Sun4m platform, SPARCstation 20"}});
        QVERIFY(s.doubleClick(Part<QTreeWidget>(s.main(), "HLV"), QStringLiteral("CPU Model"),
                              {"SelCPU!cancel"}));
        // Found by object name in the closed dialog, which the main window keeps.
        auto *bit = s.main().findChild<QComboBox *>(QStringLiteral("Bit"));
        QVERIFY(bit);
        QCOMPARE(bit->count(), 1);
        QCOMPARE(s.seen.value(QStringLiteral("SelCPU.CPUType")),
                 QStringLiteral("Sparc TI SuperSparc 60"));
        // The setup names the machine but gives no id, so SS-20 has to come from the name.
        QCOMPARE(s.seen.value(QStringLiteral("SelCPU.Hidden2")), QStringLiteral("SS-20"));
    }

    void operatingSystemPreselectsLastMatch()
    {
        EditorDriver d({{"General", "Operating System", "Twin"}});
        QVERIFY(d.folder.ctx().opsysDb);
        // Two presets of the same name: the later one is selected.
        for (const QString &name :
             {QStringLiteral("Twin"), QStringLiteral("Other"), QStringLiteral("Twin")})
            QVERIFY(d.main().ctx().opsysDb->append(
                {name, QStringLiteral("1"), QStringLiteral("64"), QString(), QString()}));
        QComboBox *box = nullptr;
        // QComboBox reports -1 when nothing is selected, so -2 stands for a handler that never ran
        // or found no box.
        int index = -2;
        // The index is read while the dialog is open; returning Rejected then closes it without
        // accepting. The handler holds references to box and index, so they must outlive the
        // click.
        d.prompter.dialogHandler = [&](QObject *dlg) {
            box = dlg->findChild<QComboBox *>(QStringLiteral("Opsys"));
            index = box ? box->currentIndex() : -2;
            return int(QDialog::Rejected);
        };
        QVERIFY(d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"),
                              QStringLiteral("Operating System"), {}));
        QVERIFY(box);
        // The presets were appended last, so the second Twin is the final entry; a search that
        // stopped at the first match would select an earlier one.
        QCOMPARE(index, box->count() - 1);
        QCOMPARE(box->itemText(index), QStringLiteral("Twin"));
    }

    void notANumberStopsBeforeTheDialog_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("row");
        QTest::newRow("ram") << "RAM"
                             << "lots"
                             << "RAM (Memory)";
        QTest::newRow("processors empty") << "Processors"
                                          << ""
                                          << "No of CPUs";
    }

    // The value is converted before the dialog is shown, so a bad one ends the edit with a message
    // and leaves the file for the user to correct.
    void notANumberStopsBeforeTheDialog()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, row);
        EditorDriver d({{"Hardware", key, value}});
        const QByteArray before = TestProgramFolder::readAll(d.vmPath());
        QVERIFY(d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), row, {}));
        QVERIFY(d.shown.isEmpty());
        // For the empty value the text starts with '' and goes on with Processors in [Hardware].
        // The three-argument form of arg fills the places in one pass, so a percent sign in the
        // path is not taken as a further place.
        QCOMPARE(
            d.prompter.messageTexts(),
            QStringList({QStringLiteral("'%1' is not a valid integer value\n%2 in [Hardware] of %3")
                             .arg(value, key, d.vmPath())}));
        QCOMPARE(TestProgramFolder::readAll(d.vmPath()), before);
    }

    // A stored value outside the spin box's bounds is shown and kept.
    void outOfBoundsValueKept()
    {
        // QSpinBox by itself clamps a value to its range, and OK would then store the clamped
        // number. Accepting unchanged must leave 300 both in the box and in the file.
        EditorDriver d({{"Hardware", "Processors", "300"}});
        QVERIFY(
            d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), QStringLiteral("No of CPUs"), {}));
        QCOMPARE(d.seen.value(QStringLiteral("SelProc.SE")), QStringLiteral("300"));
        QCOMPARE(d.key(QStringLiteral("Hardware"), QStringLiteral("Processors")),
                 QStringLiteral("300"));
    }

    // The machine change touches several settings, yet it has to succeed or fail as a whole: a
    // half-changed file could pair the ISA machine with PCI cards.
    void failedWriteLeavesTheFileAsItWas()
    {
        EditorDriver d({{"Network", "CardCount", "2"}});
        const QByteArray before = TestProgramFolder::readAll(d.vmPath());
        // The file system refuses to grow any file: the write cannot happen.
        struct rlimit old;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Going over the limit raises SIGXFSZ, whose default action ends the process. Ignored, it
        // lets the write fail with an error the program can report, so this must come before the
        // limit is lowered.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = old;
        // Only the soft limit is lowered, because an unprivileged process can raise that again up
        // to the untouched hard limit.
        tiny.rlim_cur = 16;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        // The result is kept and checked later: a failing QVERIFY returns at once and would leave
        // the tiny limit in force for the rest of the process.
        const bool clicked =
            d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), QStringLiteral("Machine Type"),
                          {"SelCPU.MType=Standard ISA Based PC"});
        // Limit first, handler second, so the signal is not live again while writes are still
        // restricted.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(clicked);
        QCOMPARE(d.prompter.messageTexts(),
                 QStringList({QStringLiteral("Unable to write to %1").arg(d.vmPath())}));
        QCOMPARE(TestProgramFolder::readAll(d.vmPath()), before);
        // Hidden files are listed too, so a temporary file left beside the VM file after the
        // failure would be caught.
        QCOMPARE(QDir(QFileInfo(d.vmPath()).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("vm.vm2")}));
    }

    // This row has no dialog; it passes the store's path to the shell, and the driver's record of
    // that call is what gets checked.
    void vmStoreOpensTheStoreFolder()
    {
        EditorDriver d;
        QVERIFY(d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), QStringLiteral("VM Store"), {}));
        QCOMPARE(d.shell.opened, QStringList({d.folder.path() + QStringLiteral("/VMs")}));
        // A store id that is not in the table: nothing happens.
        IniFile::writeString(d.vmPath(), QStringLiteral("General"), QStringLiteral("VM Store ID"),
                             QStringLiteral("gone"));
        QVERIFY(d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), QStringLiteral("VM Store"), {}));
        // The count covers both clicks, so 1 means the second added nothing. The id was changed
        // directly in the file, so it must be looked up at the time of the click.
        QCOMPARE(d.shell.opened.size(), 1);
        QVERIFY(d.shown.isEmpty());
        QVERIFY(d.prompter.messages.isEmpty());
    }

    // What the next launch would run carries the edited values.
    void argumentStringCarriesTheEdit()
    {
        // Three edits go in one after another, so the later ones must also keep what the earlier
        // ones stored.
        EditorDriver d;
        QVERIFY(d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), QStringLiteral("RAM (Memory)"),
                              {"SelMemory.SE=512"}));
        QVERIFY(d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), QStringLiteral("CPU Model"),
                              {"SelCPU.Bit=64 Bit", "SelCPU.CPUType=Core 2 Duo"}));
        QVERIFY(d.doubleClick(Part<QTreeWidget>(d.main(), "HLV"), QStringLiteral("Video Card"),
                              {"VidCard.VidType=Standard VGA Card"}));
        const QString out = d.launchArguments();
        // The arguments carry the ids, not the display names: Core 2 Duo becomes core2duo and
        // Standard VGA Card becomes std. The leading space keeps a switch from matching in the
        // middle of another word.
        QVERIFY2(out.contains(QLatin1String(" -m 512")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String(" -cpu \"core2duo\"")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String(" -vga std")), qPrintable(out));
    }
};

QTEST_MAIN(TestHardwareEditors)
#include "tst_hardwareeditors.moc"
