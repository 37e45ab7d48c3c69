/*
 * Double-clicks rows of the main window's advanced property list, "ALV", and checks the editors
 * that open, the ini keys they write and the value the list shows afterwards. EditorDriver ties
 * together the program folder, the prompter and the window, and its doubleClick takes a script for
 * the dialogs that the row brings up. compareSeen then checks what the dialogs showed and
 * compareKeys what the VM file holds. Data rows cover the plain edits, and separate tests cover
 * cancelling, unusable stored values and the launch arguments.
 */
#include "EditorDriver.h"
#include "platform/IniFile.h"
#include "platform/ProgramLayout.h"
#include "shell/Cli.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"

#include <QDate>
#include <QDir>
#include <QTextStream>
#include <QTreeWidget>
#include <QtTest>

using Keys = QList<QStringList>;

// Each test function builds its own EditorDriver, so the edits of one data row do not reach the
// next.
class TestAdvancedEditors : public QObject
{
    Q_OBJECT

private slots:
    void editsEveryRow_data()
    {
        // Section, key and value triples that the VM starts with, on top of the template.
        QTest::addColumn<Keys>("setup");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("files"); // file dialog answers; "{PF}" is the program folder
        // Script entries: "Form.Control=value" fills a control, "Form.Control!click" presses a
        // button and "Form!cancel" dismisses the dialog. Without a cancel entry the dialog ends
        // with OK.
        QTest::addColumn<QStringList>("answers");
        // What the dialogs showed on opening, before the script changed them: the BIOS case
        // expects "my.bin" here although its answer empties the field.
        QTest::addColumn<QStringList>("seen");
        // Entries of the form "section|key|value", compared with the VM file after the edit.
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("shown");

        const QStringList none;
        // The kernel and initrd rows share the SELEXE form. Its label changes with the row, while
        // its title stays on the emulator executable.
        QTest::newRow("kernel typed")
            << Keys{} << "Kernel Image" << none << QStringList{"SELEXE.ExeName=/boot/vmlinuz"}
            << QStringList{"SELEXE.title=Qemu Executable",
                           "SELEXE.Lbl=Kernel Image:", "SELEXE.GroupBox1=Image Path"}
            << QStringList{"Hardware|Kernel|/boot/vmlinuz"} << "/boot/vmlinuz";
        // Picked in the program's emulator folder: stored with "{VT}", even
        // when the field was edited afterwards.
        QTest::newRow("initrd picked in the emulator folder")
            << Keys{} << "Initial Ram Disk Image (initrd)" << QStringList{"{PF}/qemu/initrd.img"}
            << QStringList{"SELEXE.Browse!click", "SELEXE.ExeName=edited"}
            << QStringList{"SELEXE.Lbl=Initrd Image:"}
            << QStringList{"Hardware|Initrd|{VT}\\qemu\\initrd.img"} << "{VT}\\qemu\\initrd.img";
        // A file outside the emulator folder is stored exactly as picked, with its forward slashes
        // and without "{VT}".
        QTest::newRow("kernel picked elsewhere")
            << Keys{} << "Kernel Image" << QStringList{"/srv/images/vmlinuz"}
            << QStringList{"SELEXE.Browse!click"} << none
            << QStringList{"Hardware|Kernel|/srv/images/vmlinuz"} << "/srv/images/vmlinuz";
        QTest::newRow("kernel append")
            << Keys{} << "Kernel command line append" << none
            << QStringList{"InputFrm.Text=console=ttyS0"}
            << QStringList{"InputFrm.title=Data Entry", "InputFrm.GB=Kernel",
                           "InputFrm.Caption=Kernel Command Line Append"}
            << QStringList{"Hardware|Append|console=ttyS0"} << "console=ttyS0";
        // An emptied field is not stored as an empty value but as the word Default. The two extra
        // buttons are expected for this row; the window title row below has a different one.
        QTest::newRow("bios empty means Default")
            << Keys{{"Advanced", "Bios", "my.bin"}} << "BIOS Filename" << none
            << QStringList{"InputFrm.Text="}
            << QStringList{"InputFrm.GB=Bios Filename", "InputFrm.Text=my.bin",
                           "InputFrm.FBios=visible", "InputFrm.ClearBtn=visible"}
            << QStringList{"Advanced|Bios|Default"} << "Default";
        // The button alone is enough: with no text in the script, the old "my.bin" still gives way
        // to Default.
        QTest::newRow("bios clear") << Keys{{"Advanced", "Bios", "my.bin"}} << "BIOS Filename"
                                    << none << QStringList{"InputFrm.ClearBtn!click"} << none
                                    << QStringList{"Advanced|Bios|Default"} << "Default";
        // The browse button of this form follows the same rule as the initrd picker, turning a
        // path in the emulator folder into "{VT}" with backslashes.
        QTest::newRow("bios picked")
            << Keys{} << "BIOS Filename" << QStringList{"{PF}/qemu/pc-bios.bin"}
            << QStringList{"InputFrm.FBios!click"} << none
            << QStringList{"Advanced|Bios|{VT}\\qemu\\pc-bios.bin"} << "{VT}\\qemu\\pc-bios.bin";
        // The typed value has an equals sign of its own, so the script entry counts as split at
        // the first one and the text is "auto-boot?=false".
        QTest::newRow("prom env") << Keys{{"General", "Arc", "sparc"}} << "PROM Env string" << none
                                  << QStringList{"InputFrm.Text=auto-boot?=false"}
                                  << QStringList{"InputFrm.GB=PROM Env String",
                                                 "InputFrm.Caption=Enter Data"}
                                  << QStringList{"Hardware|PromEnv|auto-boot?=false"}
                                  << "auto-boot?=false";
        // An empty stored title opens as "{VM NAME}", whereas the next case shows that a stored
        // title opens as it is.
        QTest::newRow("window title")
            << Keys{{"General", "Window Title", ""}} << "QEMU Window Title" << none
            << QStringList{"InputFrm.Text=Test box"}
            << QStringList{"InputFrm.Text={VM NAME}", "InputFrm.VMName=visible",
                           "InputFrm.FBios=<not shown>"}
            << QStringList{"General|Window Title|Test box"} << "Test box";
        // The button puts in the placeholder, and the placeholder itself is stored, not the name
        // of the VM.
        QTest::newRow("window title VM button")
            << Keys{{"General", "Window Title", "Old"}} << "QEMU Window Title" << none
            << QStringList{"InputFrm.VMName!click"} << QStringList{"InputFrm.Text=Old"}
            << QStringList{"General|Window Title|{VM NAME}"} << "{VM NAME}";
        QTest::newRow("optional launch data")
            << Keys{} << "Optional Launch Data" << none
            << QStringList{"InputFrm.Text=-no-fd-bootchk"}
            << QStringList{"InputFrm.GB=Override", "InputFrm.Caption=Enter VM Override Data"}
            << QStringList{"Advanced|OptionalString|-no-fd-bootchk"} << "-no-fd-bootchk";
        // One choice writes three keys that have to agree: the name shown, its position in the
        // list and the short id. For SDL these are "SDL", 2 and "sdl".
        QTest::newRow("sound library")
            << Keys{} << "Sound Library" << none << QStringList{"SelAudioLib.SelAudio=SDL"}
            << QStringList{"SelAudioLib.title=Audio Library",
                           "SelAudioLib.SelAudio=PipeWire/PulseAudio", "SelAudioLib.Hidden=pa",
                           "SelAudioLib.Label1=Select Audio Library"}
            << QStringList{"Advanced|Audio Output|SDL", "Advanced|AOID|2", "Advanced|AOItem|sdl"}
            << "SDL";
        // The VNC server is switched on in the setup because the number row belongs to the rows
        // shown for a server.
        QTest::newRow("vnc window number")
            << Keys{{"Hardware", "VNC Server", "Yes"}, {"Hardware", "VNC Number", "2"}}
            << "VNC Window No" << none << QStringList{"SelWindow.SE=3"}
            << QStringList{"SelWindow.title=VNC Display", "SelWindow.SE=2",
                           "SelWindow.Label1=Please specify the VNC Display Number"}
            << QStringList{"Hardware|VNC Number|3"} << "3";
        // The stored position refers to the list order, blank included.
        QTest::newRow("keyboard de-ch")
            << Keys{{"Hardware", "VNC Server", "Yes"}} << "VNC Keyboard Language" << none
            << QStringList{"Keyb.CB=de-ch "}
            << QStringList{"Keyb.title=Keyboard Language", "Keyb.CB=en-us"}
            << QStringList{"Hardware|Keyboard|de-ch", "Hardware|KeyboardIndex|3"} << "de-ch";
        // With no answers this is a plain OK. Position 3 selects "de-ch " with its trailing blank,
        // and the list still shows the name without it.
        QTest::newRow("keyboard preselected by position")
            << Keys{{"Hardware", "VNC Server", "Yes"}, {"Hardware", "KeyboardIndex", "3"}}
            << "VNC Keyboard Language" << none << QStringList{} << QStringList{"Keyb.CB=de-ch "}
            << QStringList{"Hardware|KeyboardIndex|3"} << "de-ch";
        // The name and its position are stored together; "High" is at position 2.
        QTest::newRow("priority") << Keys{} << "Qemu Process Priority (CAUTION)" << none
                                  << QStringList{"Proc.CB=High"}
                                  << QStringList{"Proc.title=Priority", "Proc.CB=Normal",
                                                 "Proc.GroupBox1=Process Priority"}
                                  << QStringList{"Advanced|Process|High", "Advanced|ProcessIndex|2"}
                                  << "High";
        // The time 07:00 is stored as "T7:00:00": the hour loses its leading zero and the seconds
        // are added. With nothing set yet, the dialog offers today at 06:00.
        QTest::newRow("start time")
            << Keys{} << "Specify Start Date & Time of VM" << none
            << QStringList{"SelDate.SDate=2009-03-25", "SelDate.STime=07:00"}
            << QStringList{"SelDate.title=Select Date & Time", "SelDate.STime=06:00",
                           "SelDate.SDate=" + QDate::currentDate().toString(Qt::ISODate)}
            << QStringList{"Advanced|Start Time|2009-03-25T7:00:00"} << "2009-03-25T7:00:00";
        // Answering Yes brings up a second dialog for the display number, so the script holds the
        // answers for both.
        QTest::newRow("vnc server")
            << Keys{} << "Launch as VNC Server" << none
            << QStringList{"YesNo.CB=Yes", "SelWindow.SE=4"}
            << QStringList{"YesNo.Caption=Launch as a VNC Server ?", "YesNo.CB=No"}
            << QStringList{"Hardware|VNC Server|Yes", "Hardware|VNC Number|4"} << "Yes";

        // Rows that share the YesNo form and differ only in label, key and question. All of them
        // are expected to open at No and to store Yes, so a switch that is on in the template
        // needs a case of its own, as "Use Local Time" has below.
        const struct
        {
            const char *row, *section, *key, *question;
        } yesNo[] = {
            {"Disable ACPI Support", "Advanced", "ACPI", "Disable ACPI Support ?"},
            {"Close VM When Rebooted", "Advanced", "NoReboot", "Close VM on Reboot ?"},
            {"Enable SDL output", "Advanced", "SDL", "Enable SDL Graphics ?"},
            {"Enable USB Tablet Device", "Hardware", "USB Tablet", "Enable USB Tablet Device ?"},
            {"Do Not Start CPU on Startup", "Hardware", "Do Not Start CPU",
             "Hold the CPU stopped when the VM starts ?"},
            {"Dock Vantrel on VM Launch", "Hardware", "Dock Vantrel",
             "Dock Vantrel on VM Launch ?"},
            {"Disable ALL Accelerator Support", "Hardware", "Disable Accelerator",
             "Disable ALL Acceleration ?"},
            {"Enable FULL acceleration Support", "Hardware", "Full Acceleration",
             "Enable Full Acceleration (Caution) ?"},
            {"Enable WIN2K Hack", "Hardware", "Enable WIN2K Hack",
             "Enable Windows 2000 Installation Hack ?"},
            {"Enable ACPI HAL Time Drift Hack", "Advanced", "Enable HAL Hack",
             "Enable ACPI HAL Time Drift Hack ?"},
            // The shown texts are spelt right; the stored key keeps its old spelling.
            {"Disable Boot Signature Checking", "Advanced", "Disable Boot Signiture",
             "Disable Boot Signature Checking ?"},
            {"Disable HPET", "Advanced", "Disable HPET", "Disable HPET ?"},
            {"Do Not Apply Changes to VM Session", "Hardware", "Do Not Apply",
             "Do NOT apply session changes ?"},
            {"Override All Settings", "Advanced", "OverrideAll", "Override all VM Settings ?"},
            {"Run VM In Debug Mode", "Advanced", "Debug", "Run VM In Debug Mode ?"},
        };
        // The row label doubles as the name of the data row. For the first entry the expected key
        // comes out as "Advanced|ACPI|Yes".
        for (const auto &y : yesNo)
            QTest::newRow(y.row) << Keys{} << y.row << none << QStringList{"YesNo.CB=Yes"}
                                 << QStringList{QStringLiteral("YesNo.Caption=") + y.question,
                                                "YesNo.CB=No"}
                                 << QStringList{QStringLiteral("%1|%2|Yes").arg(y.section, y.key)}
                                 << "Yes";
        // The template has "Use Local Time" on; semihosting needs an arm machine.
        QTest::newRow("local time")
            << Keys{} << "Use Local Time" << none << QStringList{"YesNo.CB=No"}
            << QStringList{"YesNo.Caption=User Local Time ?", "YesNo.CB=Yes"}
            << QStringList{"Hardware|Use Local Time|No"} << "No";
        QTest::newRow("semihosting")
            << Keys{{"General", "Arc", "arm"}} << "Enable semihosting syscall emulation" << none
            << QStringList{"YesNo.CB=Yes"}
            << QStringList{"YesNo.Caption=Enable Semihosting syscall emulation ?"}
            << QStringList{"Hardware|semihosting|Yes"} << "Yes";
    }

    void editsEveryRow()
    {
        QFETCH(Keys, setup);
        QFETCH(QString, row);
        QFETCH(QStringList, files);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, seen);
        QFETCH(QStringList, expected);
        QFETCH(QString, shown);
        EditorDriver d(setup);
        // The data function cannot know the program folder, which exists only once the driver is
        // built, so "{PF}" is filled in here. Each f is a copy, and its path must be queued before
        // the double-click that asks for it.
        for (QString f : files) {
            f.replace(QLatin1String("{PF}"), d.folder.path());
            d.prompter.files.append({true, f});
        }
        QVERIFY(d.doubleClick(PropertyList(d.main(), "ALV"), row, answers));
        // Checked before the values, so that a script that did not work is reported as such and
        // not as a wrong value.
        QVERIFY2(d.scriptErrors.isEmpty(), qPrintable(d.scriptErrors.join(QLatin1Char(' '))));
        QCOMPARE(d.prompter.messageTexts(), QStringList());
        // A path left in the queue means that the file dialog was not opened as often as the case
        // expects.
        QVERIFY(d.prompter.files.isEmpty());
        compareSeen(d, seen);
        compareKeys(d, expected);
        // The list must show the new value right after the edit, without the VM being selected
        // again.
        QCOMPARE(EditorDriver::rowValue(PropertyList(d.main(), "ALV"), row), shown);
    }

    void cancelWritesNothing()
    {
        EditorDriver d;
        // The whole file is kept, so a write to any key would be noticed, not just one to Bios.
        const QByteArray before = TestProgramFolder::readAll(d.vmPath());
        QVERIFY(d.doubleClick(PropertyList(d.main(), "ALV"), QStringLiteral("BIOS Filename"),
                              {"InputFrm.Text=other.bin", "InputFrm!cancel"}));
        // Proves that the editor really opened; otherwise an unchanged file would say nothing
        // about cancelling.
        QCOMPARE(d.shown, QStringList({"InputFrm"}));
        QCOMPARE(TestProgramFolder::readAll(d.vmPath()), before);
        // The BIOS buttons are gone again: the title editor shows only "VM".
        QVERIFY(d.doubleClick(PropertyList(d.main(), "ALV"), QStringLiteral("QEMU Window Title"),
                              {"InputFrm!cancel"}));
        // Both rows use the InputFrm form, so buttons left over from the BIOS edit would turn up
        // here.
        compareSeen(d, {"InputFrm.VMName=visible", "InputFrm.FBios=<not shown>",
                        "InputFrm.ClearBtn=<not shown>"});
        QCOMPARE(TestProgramFolder::readAll(d.vmPath()), before);
    }

    void startTimeRoundTrip_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("date"); // what the dialog shows; empty: no dialog
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("written"); // after OK without changes, or the message
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QTest::newRow("written by the editor") << "2009-03-25T7:00:00"
                                               << "2009-03-25"
                                               << "07:00"
                                               << "2009-03-25T7:00:00";
        // "Now" names no date, so the dialog falls back to today at 06:00, and a plain OK replaces
        // the word with that fixed time.
        QTest::newRow("now") << "Now" << today << "06:00" << today + "T6:00:00";
        // A two-digit hour passes through unchanged, and so does the last day of a year.
        QTest::newRow("late hour") << "1999-12-31T23:00:00"
                                   << "1999-12-31"
                                   << "23:00"
                                   << "1999-12-31T23:00:00";
        // All the parts are numbers, but February has no day 30. The failure comes from building
        // the date, and its message names neither the key nor the file.
        QTest::newRow("impossible date") << "2009-02-30T7:00:00"
                                         << ""
                                         << ""
                                         << "Invalid argument to date encode";
        // This one fails earlier, when the month is turned into a number, so the message quotes
        // the text and says where it is stored.
        QTest::newRow("month not a number") << "2009-xx-25T7:00:00"
                                            << ""
                                            << ""
                                            << "'xx' is not a valid integer value\n"
                                               "Start Time in [Advanced] of {vm}";
        // Nothing follows the "T", so the hour is an empty text, which is refused like any other
        // text that is not a number.
        QTest::newRow("no hour") << "2009-03-25T"
                                 << ""
                                 << ""
                                 << "'' is not a valid integer value\n"
                                    "Start Time in [Advanced] of {vm}";
    }

    void startTimeRoundTrip()
    {
        QFETCH(QString, stored);
        QFETCH(QString, date);
        QFETCH(QString, hour);
        QFETCH(QString, written);
        EditorDriver d({{"Advanced", "Start Time", stored}});
        const QByteArray before = TestProgramFolder::readAll(d.vmPath());
        // The empty script presses OK on an untouched dialog, which shows whether reading and
        // writing the value agree.
        QVERIFY(d.doubleClick(PropertyList(d.main(), "ALV"),
                              QStringLiteral("Specify Start Date & Time of VM"), {}));
        // An empty date marks the cases with an unreadable value: a message appears instead of the
        // dialog, and the file keeps its bytes.
        if (date.isEmpty()) {
            QVERIFY(d.shown.isEmpty());
            // "{vm}" becomes the path of the VM file, known only now. The text for the impossible
            // date has no placeholder and stays as it is.
            QCOMPARE(d.prompter.messageTexts(),
                     QStringList({QString(written).replace("{vm}", d.vmPath())}));
            QCOMPARE(TestProgramFolder::readAll(d.vmPath()), before);
            return;
        }
        compareSeen(d, {"SelDate.SDate=" + date, "SelDate.STime=" + hour});
        compareKeys(d, {"Advanced|Start Time|" + written});
    }

    // Another value without "T" leaves the date the dialog showed last.
    void otherStartTimeKeepsTheLastDate()
    {
        // The first opening is cancelled, so its date can reach the second one only through what
        // the dialog remembers, not through the file.
        EditorDriver d({{"Advanced", "Start Time", "2001-05-06T9:00:00"}});
        QVERIFY(d.doubleClick(PropertyList(d.main(), "ALV"),
                              QStringLiteral("Specify Start Date & Time of VM"),
                              {"SelDate!cancel"}));
        // Written straight to the file while the window is open, so the next double-click has to
        // read the key afresh.
        IniFile::writeString(d.vmPath(), QStringLiteral("Advanced"), QStringLiteral("Start Time"),
                             QStringLiteral("later"));
        QVERIFY(d.doubleClick(PropertyList(d.main(), "ALV"),
                              QStringLiteral("Specify Start Date & Time of VM"), {}));
        // Only the date is carried over. The hour goes back to 06:00 instead of staying at the
        // earlier 9, and OK then stores the two together.
        compareSeen(d, {"SelDate.SDate=2001-05-06", "SelDate.STime=06:00"});
        compareKeys(d, {"Advanced|Start Time|2001-05-06T6:00:00"});
    }

    void vncNumberCancelledAfterYes()
    {
        // Starts with the client on and display number 1, so that both the side effects of Yes and
        // an unchanged number can be seen.
        EditorDriver d({{"Hardware", "Vantrel Client", "Yes"}, {"Hardware", "VNC Number", "1"}});
        QVERIFY(d.doubleClick(PropertyList(d.main(), "ALV"), QStringLiteral("Launch as VNC Server"),
                              {"YesNo.CB=Yes", "SelWindow.SE=9", "SelWindow!cancel"}));
        QCOMPARE(d.shown, QStringList({"YesNo", "SelWindow"}));
        // Cancelling the second dialog does not undo the first: the server stays on and the typed
        // 9 is dropped in favour of the old 1. Turning the server on also switches the USB tablet
        // on and the Vantrel client off.
        compareKeys(d, {"Hardware|VNC Server|Yes", "Hardware|USB Tablet|Yes",
                        "Hardware|Vantrel Client|No", "Hardware|VNC Number|1"});
        // The views show the server's rows at once.
        QCOMPARE(
            EditorDriver::rowValue(PropertyList(d.main(), "ALV"), QStringLiteral("VNC Window No")),
            QStringLiteral("1"));
    }

    void storedPositionsAreChecked_data()
    {
        QTest::addColumn<Keys>("setup");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("expected"); // after OK without changes
        // The unreadable index stops the editor before it opens, so both the language and the bad
        // text stay in the file.
        QTest::newRow("keyboard index not a number")
            << Keys{{"Hardware", "VNC Server", "Yes"}, {"Hardware", "KeyboardIndex", "five"}}
            << "VNC Keyboard Language"
            << QStringList{"'five' is not a valid integer value\nKeyboardIndex in [Hardware] of "
                           "{vm}"}
            << QStringList{"Hardware|Keyboard|en-us", "Hardware|KeyboardIndex|five"};
        // An empty number is refused just like one with letters, and the key stays empty.
        QTest::newRow("vnc number empty")
            << Keys{{"Hardware", "VNC Server", "Yes"}, {"Hardware", "VNC Number", ""}}
            << "VNC Window No"
            << QStringList{"'' is not a valid integer value\nVNC Number in [Hardware] of {vm}"}
            << QStringList{"Hardware|VNC Number|"};
        // The library is found by its stored id: one no longer offered (the
        // wave file writer) selects nothing, so OK stores no name.
        QTest::newRow("audio library no longer offered")
            << Keys{{"Advanced", "AOID", "2"}, {"Advanced", "AOItem", "wav"}} << "Sound Library"
            << QStringList{}
            << QStringList{"Advanced|Audio Output|", "Advanced|AOID|-1", "Advanced|AOItem|"};
        // Unlike the empty VNC number above, an empty priority position raises no message. The
        // list opens with nothing selected, and OK stores an empty name with position -1.
        QTest::newRow("no priority stored")
            << Keys{{"Advanced", "ProcessIndex", ""}} << "Qemu Process Priority (CAUTION)"
            << QStringList{} << QStringList{"Advanced|Process|", "Advanced|ProcessIndex|-1"};
    }

    void storedPositionsAreChecked()
    {
        QFETCH(Keys, setup);
        QFETCH(QString, row);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, expected);
        EditorDriver d(setup);
        // No script is given, so a dialog that does open is simply confirmed.
        QVERIFY(d.doubleClick(PropertyList(d.main(), "ALV"), row, {}));
        QCOMPARE(d.prompter.messageTexts(), messages.replaceInStrings("{vm}", d.vmPath()));
        // A message and a dialog exclude each other: a number that cannot be read keeps the editor
        // shut, while a choice that is missing from the list still lets it open.
        QCOMPARE(d.shown.isEmpty(), !messages.isEmpty());
        compareKeys(d, expected);
    }

    void argumentStringCarriesTheEdit()
    {
        // All the edits go into one VM, so the arguments have to reflect them together.
        EditorDriver d;
        QVERIFY(d.doubleClick(PropertyList(d.main(), "ALV"),
                              QStringLiteral("Specify Start Date & Time of VM"),
                              {"SelDate.SDate=2009-03-25", "SelDate.STime=07:00"}));
        QVERIFY(d.doubleClick(PropertyList(d.main(), "ALV"), QStringLiteral("Launch as VNC Server"),
                              {"YesNo.CB=Yes", "SelWindow.SE=6"}));
        // The server was switched on in the step before, and that order is needed because the
        // keyboard row belongs to the server's rows.
        QVERIFY(d.doubleClick(PropertyList(d.main(), "ALV"),
                              QStringLiteral("VNC Keyboard Language"), {"Keyb.CB=fr-ch"}));
        const QString out = d.launchArguments();
        // The leading blank in each searched text makes sure that the option starts a new argument
        // and is not the tail of another. The date appears just as it is stored, with the
        // one-digit hour.
        QVERIFY2(out.contains(QLatin1String(" -startdate 2009-03-25T7:00:00")), qPrintable(out));
        // The display number 6 is passed with a colon in front.
        QVERIFY2(out.contains(QLatin1String(" -vnc :6")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String(" -k fr-ch")), qPrintable(out));
    }
};

QTEST_MAIN(TestAdvancedEditors)
#include "tst_advancededitors.moc"
