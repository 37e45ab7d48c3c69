/*
 * Drives the USB device list of a VM and its helper dialogs, and compares the rows shown with the
 * sections stored in the VM's ini file. A Fixture builds a program folder with one selected VM and
 * links the dialogs: the list opens the kind chooser and the physical device dialog, which in turn
 * opens the host scan. Tests trigger a button or slot, while the scripted prompter plays the user
 * by filling in whichever dialog is asked. Devices live in sections numbered from 1 next to a
 * Count key, and much of the checking is that numbers, count and rows stay in step after an add or
 * a delete.
 */
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "host/UsbDevices.h"
#include "host/ui/TNewUSBDev.h"
#include "host/ui/TUSBDev.h"
#include "host/ui/TUSBList.h"
#include "host/ui/TUSBPhy.h"
#include "platform/IniFile.h"
#include "platform/UsbHostDevices.h"
#include "platform/ui/ImageLists.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Stands in for the host's USB bus: the two lists are returned as they are, so a test decides what
// is plugged in.
class ScriptedUsbSource : public UsbDeviceSource
{
public:
    QList<UsbHostDevice> hid;
    QList<UsbHostDevice> all;
    // The flag of each enumerate call in order; the last entry tells which list the dialog asked
    // for most recently.
    QList<bool> asked;
    QList<UsbHostDevice> enumerate(bool allUsb) override
    {
        asked << allUsb;
        return allUsb ? all : hid;
    }
    // Changing the lists alone tells nobody; a test edits them first and then calls this to
    // announce it.
    void change() { emit changed(); }
};

// A VM selected in a program folder, and the four USB dialogs on it.
struct Fixture
{
    // Order matters: the dialogs below take the folder's context, the images and the source in
    // their constructors, so those are declared first and destroyed last.
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ImageLists images;
    ScriptedUsbSource source;
    TUSBDev dev{folder.ctx(), images};
    TNewUSBDev newDev;
    TUSBPhy phy{folder.ctx()};
    TUSBList list{&source};
    QString vm;

    // Store ID "0" leads to the VMs folder, on which the image tests rely; a test can pass other
    // keys to get a store that doesn't exist.
    explicit Fixture(const QList<QStringList> &keys = {{"General", "VM Store ID", "0"}})
    {
        vm = folder.addVm(QStringLiteral("usbvm"), keys);
        folder.select(vm);
        // The dialog asks for the VM through this callback; the capture of this ties it to a
        // Fixture that isn't moved.
        dev.selectedVm = [this] { return vm; };
        folder.ctx().prompter = &prompter;
        dev.setDialogs(&newDev, &phy);
        phy.setScanDialog(&list);
    }
    // The "<missing>" default tells an absent key or section from one that is present but empty,
    // which reads as "".
    QString key(int n, const QString &k)
    {
        return IniFile::readString(vm, QStringLiteral("USB Device %1").arg(n), k, "<missing>");
    }
    QString count() { return IniFile::readString(vm, "USB Devices", "Count", "<missing>"); }
    // Product comes before vendor here, so the receiver reads {"HW", "C52B", "46D", "Receiver",
    // ""}.
    QStringList device(int n)
    {
        QStringList out;
        for (const char *k : {"Type", "ProdID", "VendID", "ProductName", "DrivePath"})
            out << key(n, QLatin1String(k));
        return out;
    }
    // Five devices: mouse, host, drive, keyboard, tablet.
    void addFive()
    {
        // UsbDeviceOfKind takes the vendor before the product, the reverse of device(). These go
        // straight into the file, so a test calls FillList() afterwards to see them as rows.
        const QList<UsbDeviceKeys> five = {UsbDeviceOfKind("MOUSE"),
                                           UsbDeviceOfKind("HW", {}, "46D", "C52B", "Receiver"),
                                           UsbDeviceOfKind("DRIVE", "stick.dsk"),
                                           UsbDeviceOfKind("KEYBOARD"), UsbDeviceOfKind("TABLET")};
        for (const UsbDeviceKeys &d : five)
            QVERIFY(AddUsbDevice(folder.ctx(), folder.vm(), d, nullptr));
    }
    // Rows count from 0 and sections from 1: with the five devices, row 1 is "USB Device 2".
    void selectRow(int row) { dev.HLV->setCurrentItem(dev.HLV->topLevelItem(row)); }
};

// The texts of one column from top to bottom, so that a whole list can be compared at once.
QStringList column(const QTreeWidget *lv, int col)
{
    QStringList out;
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        out << lv->topLevelItem(i)->text(col);
    return out;
}

} // namespace

class TestUsbDevices : public QObject
{
    Q_OBJECT

private slots:
    // The keys column follows the order of device(); the row column holds name, product, vendor
    // and image, with "----" where the stored value is empty. "<folder>" marks the test folder,
    // whose path isn't known until the Fixture of the row exists.
    void addEachKind_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("picked"); // file picked for an existing image
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("host device")
            << int(TNewUSBDev::HostDevice) << "" << QStringList{"HW", "C52B", "46D", "Receiver", ""}
            << QStringList{"Receiver", "C52B", "46D", "----"};
        // Emulated devices have no ids: empty in the file, dashes in the list.
        QTest::newRow("mouse") << int(TNewUSBDev::Mouse) << ""
                               << QStringList{"MOUSE", "", "", "USB Mouse", ""}
                               << QStringList{"USB Mouse", "----", "----", "----"};
        QTest::newRow("keyboard") << int(TNewUSBDev::Keyboard) << ""
                                  << QStringList{"KEYBOARD", "", "", "USB Keyboard", ""}
                                  << QStringList{"USB Keyboard", "----", "----", "----"};
        QTest::newRow("tablet") << int(TNewUSBDev::Tablet) << ""
                                << QStringList{"TABLET", "", "", "USB Tablet", ""}
                                << QStringList{"USB Tablet", "----", "----", "----"};
        // In the store folder (any letter case of the name): the bare name.
        QTest::newRow("image in store")
            << int(TNewUSBDev::ExistingImage) << "VMs/Stick.DSK"
            << QStringList{"DRIVE", "", "", "USB Disk Image Drive", "Stick.DSK"}
            << QStringList{"USB Disk Image Drive", "----", "----", "Stick.DSK"};
        QTest::newRow("image elsewhere")
            << int(TNewUSBDev::ExistingImage) << "other/stick.raw"
            << QStringList{"DRIVE", "", "", "USB Disk Image Drive", "<folder>/other/stick.raw"}
            << QStringList{"USB Disk Image Drive", "----", "----", "<folder>/other/stick.raw"};
        // A folder whose name differs only in case is another folder here.
        QTest::newRow("folder named like the store in other case")
            << int(TNewUSBDev::ExistingImage) << "vms/stick.raw"
            << QStringList{"DRIVE", "", "", "USB Disk Image Drive", "<folder>/vms/stick.raw"}
            << QStringList{"USB Disk Image Drive", "----", "----", "<folder>/vms/stick.raw"};
        // The store folder reached through a link is the store folder.
        QTest::newRow("store through a link")
            << int(TNewUSBDev::ExistingImage) << "link/stick.raw"
            << QStringList{"DRIVE", "", "", "USB Disk Image Drive", "stick.raw"}
            << QStringList{"USB Disk Image Drive", "----", "----", "stick.raw"};
    }
    void addEachKind()
    {
        QFETCH(int, item);
        QFETCH(QString, picked);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, row);
        Fixture f;
        // Makes the look-alike folder and the link that two of the rows pick from. The picked
        // files themselves are not created here, so it is the folder that decides between bare
        // name and full path.
        QVERIFY(QDir().mkpath(f.folder.file("vms")));
        QVERIFY(QFile::link(f.folder.file("VMs"), f.folder.file("link")));
        keys.replaceInStrings(QStringLiteral("<folder>"), f.folder.path());
        row.replaceInStrings(QStringLiteral("<folder>"), f.folder.path());
        // A file answer is queued only for image rows; the others must get by without a file
        // dialog.
        if (!picked.isEmpty())
            f.prompter.files << std::make_pair(true, f.folder.file(picked));
        // One handler serves each dialog in the chain and tells them apart by address. It has to
        // fill the fields before it returns Accepted, since the caller reads them afterwards.
        f.prompter.dialogHandler = [&](QObject *d) {
            if (d == &f.newDev)
                f.newDev.select(TNewUSBDev::Item(item));
            if (d == &f.phy) {
                f.phy.PName->setText(QStringLiteral("Receiver"));
                f.phy.VenID->setText(QStringLiteral("46D"));
                f.phy.ProdID->setText(QStringLiteral("C52B"));
            }
            return int(QDialog::Accepted);
        };
        f.dev.show();
        f.dev.ToolButton1->trigger();
        // Checks the stored section, the count and the visible row, as an add has to update all
        // three.
        QCOMPARE(f.device(1), keys);
        QCOMPARE(f.count(), QStringLiteral("1"));
        QCOMPARE(f.dev.HLV->topLevelItemCount(), 1);
        QStringList shown;
        for (int c = 0; c < 4; ++c)
            shown << f.dev.HLV->topLevelItem(0)->text(c);
        QCOMPARE(shown, row);
        if (!picked.isEmpty())
            QCOMPARE(f.prompter.fileTitles, QStringList{"Select Disk Image to use"});
    }

    void addNothingOnCancelOrUnknownStore()
    {
        // The store ID leads to no folder, so choosing an existing image must stop before the file
        // dialog, even though the chooser was accepted.
        Fixture f({{"General", "VM Store ID", "nosuchstore"}});
        f.prompter.dialogHandler = [&](QObject *d) {
            if (d == &f.newDev)
                f.newDev.select(TNewUSBDev::ExistingImage);
            return int(QDialog::Accepted);
        };
        f.dev.ToolButton1->trigger();
        QVERIFY(f.prompter.fileTitles.isEmpty());
        // Without disk creation the "New USB Hard Disk Image" choice is off.
        QVERIFY(!f.newDev.item(TNewUSBDev::NewImage)->isEnabled());
        // Second attempt, cancelled at the chooser. Count must still read "0" after both.
        f.prompter.dialogHandler = [](QObject *) { return int(QDialog::Rejected); };
        f.dev.ToolButton1->trigger();
        QCOMPARE(f.count(), QStringLiteral("0"));
    }

    void newImageUsesDiskCreation()
    {
        Fixture f;
        QString startFolder;
        // Once a disk creator is set, choosing a new image calls it with the store folder as the
        // start, and the name it returns is stored as DrivePath.
        f.dev.setCreateDisk([&](const QString &start) {
            startFolder = start;
            return QStringLiteral("new.qcow2");
        });
        f.prompter.dialogHandler = [&](QObject *d) {
            if (d == &f.newDev)
                f.newDev.select(TNewUSBDev::NewImage);
            return int(QDialog::Accepted);
        };
        f.dev.ToolButton1->trigger();
        QCOMPARE(startFolder, f.folder.file(QStringLiteral("VMs")));
        QCOMPARE(f.device(1), QStringList({"DRIVE", "", "", "USB Disk Image Drive", "new.qcow2"}));
    }

    void editHostDeviceOnly()
    {
        Fixture f;
        f.addFive();
        f.dev.FillList();
        QString loadedVendor;
        f.prompter.dialogHandler = [&](QObject *) {
            // Read before anything is typed, so it proves that the dialog was loaded with the
            // stored vendor.
            loadedVendor = f.phy.VenID->text();
            f.phy.PName->setText(QStringLiteral("Unifying Receiver"));
            return int(QDialog::Accepted);
        };
        // Row 1 is the host device in section 2; only its name changes and the ids must survive
        // the edit.
        f.selectRow(1);
        f.dev.HLVDblClick();
        QCOMPARE(loadedVendor, QStringLiteral("46D"));
        QCOMPARE(f.device(2), QStringList({"HW", "C52B", "46D", "Unifying Receiver", ""}));
        QCOMPARE(f.dev.HLV->topLevelItem(1)->text(0), QStringLiteral("Unifying Receiver"));
        // Mouse and image rows are not editable.
        for (int row : {0, 2}) {
            f.selectRow(row);
            f.dev.HLVDblClick();
        }
        // Still the one dialog from the first double-click: rows 0 and 2 opened none.
        QCOMPARE(f.prompter.dialogs.size(), 1);
    }

    // The first answer is for removing the device, the second for deleting its image file. Rows on
    // the host device queue one answer, since it has no image to ask about.
    void deleteDevices_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<MsgAnswer>>("answers");
        QTest::addColumn<bool>("imageKept");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("second of five") << 1 << QList<MsgAnswer>{MsgAnswer::Yes} << true
                                        << QStringList{"MOUSE", "DRIVE", "KEYBOARD", "TABLET"};
        QTest::newRow("image deleted") << 2 << QList<MsgAnswer>{MsgAnswer::Yes, MsgAnswer::Yes}
                                       << false << QStringList{"MOUSE", "HW", "KEYBOARD", "TABLET"};
        QTest::newRow("image kept") << 2 << QList<MsgAnswer>{MsgAnswer::Yes, MsgAnswer::No} << true
                                    << QStringList{"MOUSE", "HW", "KEYBOARD", "TABLET"};
        QTest::newRow("refused") << 1 << QList<MsgAnswer>{MsgAnswer::No} << true
                                 << QStringList{"MOUSE", "HW", "DRIVE", "KEYBOARD", "TABLET"};
    }
    void deleteDevices()
    {
        QFETCH(int, row);
        QFETCH(QList<MsgAnswer>, answers);
        QFETCH(bool, imageKept);
        QFETCH(QStringList, types);
        Fixture f;
        f.addFive();
        // A real file in the store under the name that the third device carries in DrivePath, so
        // that its deletion can be seen on disk.
        const QString image = f.folder.writeFile(QStringLiteral("VMs/stick.dsk"), "img");
        f.dev.FillList();
        f.prompter.answers = answers;
        f.selectRow(row);
        f.dev.ToolButton2->trigger();
        QCOMPARE(QFile::exists(image), imageKept);
        QCOMPARE(f.count(), QString::number(types.size()));
        QStringList stored;
        // After a delete the sections must run from 1 without a gap. Removing the second of five
        // moves sections 3, 4 and 5 to 2, 3 and 4.
        for (int n = 1; n <= types.size(); ++n)
            stored << f.key(n, "Type");
        QCOMPARE(stored, types);
        // The section past the end must be gone and not left as a copy: number 5 after a delete,
        // number 6 when it was refused.
        QCOMPARE(f.key(types.size() + 1, "Type"), QStringLiteral("<missing>"));
        QCOMPARE(f.dev.HLV->topLevelItemCount(), types.size());
        // The size test leaves out the "refused" row, which also uses row 1 but keeps all five.
        // The drive moved from section 3 to 2 and must bring its path along.
        if (row == 1 && types.size() == 4) // the keys moved with their device
            QCOMPARE(f.device(2),
                     QStringList({"DRIVE", "", "", "USB Disk Image Drive", "stick.dsk"}));
    }

    void deleteOnlyDeviceAndUnknownTypes()
    {
        Fixture f;
        QVERIFY(AddUsbDevice(f.folder.ctx(), f.vm, UsbDeviceOfKind("TABLET"), nullptr));
        f.dev.FillList();
        // No answers are queued in this test, so it depends on the prompter's reply to an empty
        // queue letting the deletion through.
        f.selectRow(0);
        f.dev.ToolButton2->trigger();
        QCOMPARE(f.count(), QStringLiteral("0"));
        // The section itself has to disappear; an emptied one would still be listed by name.
        QVERIFY(!IniFile::sectionNames(f.vm).contains(QStringLiteral("USB Device 1")));

        // A section of an unknown type has no row but keeps its number: the
        // row after it deletes its own device.
        QVERIFY(AddUsbDevice(f.folder.ctx(), f.vm, UsbDeviceOfKind("MOUSE"), nullptr));
        QVERIFY(AddUsbDevice(f.folder.ctx(), f.vm, {"SERIAL", "", "", "Old", ""}, nullptr));
        QVERIFY(AddUsbDevice(f.folder.ctx(), f.vm, UsbDeviceOfKind("KEYBOARD"), nullptr));
        f.dev.FillList();
        QCOMPARE(column(f.dev.HLV, 0), QStringList({"USB Mouse", "USB Keyboard"}));
        // Two rows stand for three sections, so row 1 is section 3. Taking row + 1 as the number
        // would delete section 2, the SERIAL one.
        f.selectRow(1);
        f.dev.ToolButton2->trigger();
        QCOMPARE(f.device(1).first(), QStringLiteral("MOUSE"));
        QCOMPARE(f.device(2).first(), QStringLiteral("SERIAL"));
        QCOMPARE(f.count(), QStringLiteral("2"));
    }

    void scanListsAndRescans()
    {
        Fixture f;
        // The first device has no name and must show as "Unknown Device". Ids appear as upper-case
        // hex without leading zeros: 0x046D gives "46D" and 0x00AB gives "AB".
        f.source.hid = {{QString(), 0x046D, 0xC52B, QStringLiteral("/nonexistent/bus/usb/001/004")},
                        {QStringLiteral("USB Keyboard"), 0x0001, 0x00AB, QString()}};
        f.list.show();
        QCOMPARE(f.list.scan().lines, QStringList({"Unknown Device - Device VID=46D PID=C52B",
                                                   "USB Keyboard - Device VID=1 PID=AB"}));
        // Names are kept apart from the display lines, so the bare name can be handed on without
        // the ids.
        QCOMPARE(f.list.scan().names.first(), QStringLiteral("Unknown Device"));
        // A node the user cannot open is named, since the emulator fails on it.
        f.list.LB->setCurrentRow(0);
        QVERIFY(f.list.AccessNote->text().contains(QLatin1String("/nonexistent/bus/usb/001/004")));
        f.list.LB->setCurrentRow(1);
        // This device has no node path, so the note of the row before must be cleared.
        QVERIFY(f.list.AccessNote->text().isEmpty());

        // The first device leaves while the dialog is open.
        f.source.hid.removeFirst();
        // The keyboard moves up to row 0 and the pad takes row 1, which is the row chosen further
        // down.
        f.source.hid << UsbHostDevice{QStringLiteral("Pad"), 0x2DC8, 0x3106, QString()};
        f.source.change();
        QCOMPARE(f.list.LB->count(), 2);
        // Ticking the box must query the source again at once. The full list is empty in this
        // test, so the box is cleared again to bring the two devices back.
        f.list.ShowAll->setChecked(true);
        QCOMPARE(f.source.asked.last(), true);
        f.list.ShowAll->setChecked(false);

        // The chosen line's name and ids reach the Physical Device dialog.
        f.prompter.dialogHandler = [&](QObject *d) {
            // Only the scan dialog is expected here; another one would be cancelled.
            if (d != &f.list)
                return int(QDialog::Rejected);
            f.list.show();
            f.list.LB->setCurrentRow(1);
            return int(QDialog::Accepted);
        };
        f.phy.ScanHostClick();
        // Name, vendor and product as typed fields, in the same hex form as the scan line: 0x2DC8
        // becomes "2DC8".
        QCOMPARE(QStringList({f.phy.PName->text(), f.phy.VenID->text(), f.phy.ProdID->text()}),
                 QStringList({"Pad", "2DC8", "3106"}));
    }

    void showAllListsEveryUsbDevice()
    {
        Fixture f;
        f.source.hid = {{QStringLiteral("Mouse"), 0x46D, 0xC077, QString()}};
        // The full list repeats the mouse and adds a drive, so one line grows to two and the last
        // one is new.
        f.source.all = {{QStringLiteral("Mouse"), 0x46D, 0xC077, QString()},
                        {QStringLiteral("Flash Drive"), 0x0781, 0x5567, QString()}};
        f.list.show();
        QCOMPARE(f.list.LB->count(), 1);
        f.list.ShowAll->setChecked(true);
        QCOMPARE(f.list.scan().lines.last(),
                 QStringLiteral("Flash Drive - Device VID=781 PID=5567"));
        // A double-click presses OK.
        QSignalSpy accepted(&f.list, &QDialog::accepted);
        f.list.LB->setCurrentRow(1);
        // The slot is called directly, and accepted must be sent before it returns, as no events
        // are processed before the count.
        f.list.LBDblClick();
        QCOMPARE(accepted.count(), 1);
    }
};

// Provides main() and the application object that the widgets need before a Fixture can be built.
QTEST_MAIN(TestUsbDevices)
#include "tst_usbdevices.moc"
