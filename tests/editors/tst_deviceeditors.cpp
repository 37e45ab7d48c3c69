// The drive, network card and port editors: what each dialog shows, what it
// writes on OK and that Cancel writes nothing; the add and delete commands
// with the renumbering of the sections behind them.
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "editors/DriveEditors.h"
#include "editors/NetworkPorts.h"
#include "editors/ui/DeviceEditors.h"
#include "editors/ui/TBootFrom.h"
#include "editors/ui/TSelLan.h"
#include "editors/ui/TSelParPort.h"
#include "editors/ui/TSelPort.h"
#include "editors/ui/TSelQPath.h"
#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"

#include <QAction>
#include <QButtonGroup>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Ends the last line with a CRLF too, so the result is a whole file: "[General]" and "Arc=x86"
// give "[General]\r\nArc=x86\r\n". The renumbering rows compare file bytes, so a missing final
// line end would count as a difference.
QByteArray crlf(const QStringList &lines)
{
    return (lines.join("\r\n") + "\r\n").toUtf8();
}

// The names of the optional path dialog controls that are shown.
QStringList shownOptional(TSelQPath *d)
{
    // Asks isHidden() and not isVisible(): children of a dialog that is not on screen are all
    // invisible, while isHidden() still tells which ones were hidden explicitly. That lets the
    // tests ask after the dialog has closed as well.
    QStringList out;
    // The order of this list is the order of the result, so expected lists must follow it: NewBtn,
    // PDisk, UseDir, Scsi, Enc for a disk. The casts give the pointers one common type for the
    // initializer list.
    for (QWidget *w :
         {(QWidget *)d->Def, (QWidget *)d->NewBtn, (QWidget *)d->PDisk, (QWidget *)d->UseDir,
          (QWidget *)d->Scsi, (QWidget *)d->Enc, (QWidget *)d->SelP, (QWidget *)d->Imp})
        if (!w->isHidden())
            out << w->objectName();
    return out;
}

// Returns the row texts from top to bottom and keeps blank rows, so a stored "5555||" is seen as
// three entries, two of them empty.
QStringList entries(const QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

} // namespace

// QtTest runs init() before each test function and each data row, so a test starts with a new
// program folder, one selected machine and new editors. A test scripts the prompter, calls an
// editor command by its tag and then reads the machine file back. Dialogs are filled in by
// prompter.dialogHandler, whose return value stands for the button that closed the dialog.
class TestDeviceEditors : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> tf;
    // Held by value because init() puts its address into the context; the object stays in place
    // while its contents are replaced between tests.
    ScriptedPrompter prompter;
    // Declared after tf and prompter, so it is destroyed before them when the test object goes.
    std::unique_ptr<DeviceEditors> editors;
    // Path of the machine file that key() reads. The renumbering test sets it anew after writing
    // its own file.
    QString vm;

    // Reads the file on each call, so it sees what was really stored and not what a dialog holds.
    // The fallback "<missing>" keeps an absent key apart from one that is present but empty;
    // several checks below expect exactly "".
    QString key(const QString &section, const QString &name)
    {
        return IniFile::readString(vm, section, name, "<missing>");
    }

private slots:
    void init()
    {
        tf = std::make_unique<TestProgramFolder>();
        tf->ctx().prompter = &prompter;
        // Drops the answers, messages and handler of the previous test. Handlers capture locals of
        // their test by reference, so one left over would refer to variables that are gone.
        prompter = ScriptedPrompter();
        vm = tf->addCreatedVm("Box", "Box.qcow2");
        // The editors work on the selected machine, so this has to come before any command is run.
        tf->select(vm);
        editors = std::make_unique<DeviceEditors>(tf->ctx(), nullptr);
        // Asks the folder for the machine at the time of the call, not once here, so the editors
        // get the current one.
        editors->selectedVm = [this] { return tf->vm(); };
    }

    // Per drive row: the controls shown, the keys written on OK, nothing on
    // Cancel, and the dialog back at rest afterwards.
    void driveRows_data()
    {
        // The tag is the number handed to DLVDblClick to say which row was double-clicked. QFETCH
        // finds columns by name and type, so both must match in driveRows().
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("label");
        // In the order shownOptional() uses, since the lists are compared element by element.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("imageKey");
        // An empty list also marks a row as removable media, which driveRows() uses to expect mode
        // 2 instead of 1.
        QTest::addColumn<QStringList>("flagKeys"); // ticked on OK, Yes afterwards

        const QStringList disk{"NewBtn", "PDisk", "UseDir", "Scsi", "Enc"};
        const QStringList media{"SelP", "Imp"};
        // For this row, Cancel must leave the file as it was, and OK must give HDA=/images/new.img
        // with HDAEnc=Yes and HDASCSI=Yes.
        QTest::newRow("hd0") << 16 << "Specify Hard Disk 0 Path" << disk << "HDA"
                             << QStringList{"HDAEnc", "HDASCSI"};
        QTest::newRow("hd1") << 33 << "Specify Hard Disk 1 Path" << disk << "HDB"
                             << QStringList{"HDBEnc", "HDBSCSI"};
        QTest::newRow("hd2") << 34 << "Specify Hard Disk 2 Image" << disk << "HDC"
                             << QStringList{"HDCEnc", "HDCSCSI"};
        QTest::newRow("hd3") << 35 << "Specify Hard Disk 3 Image" << disk << "HDD"
                             << QStringList{"HDDEnc", "HDDSCSI"};
        // Both floppy rows have the same caption, so the tag and the image key are what tell them
        // apart.
        QTest::newRow("fd0") << 18 << "Specify Floppy Disk Image" << media << "FloppyA"
                             << QStringList{};
        QTest::newRow("fd1") << 36 << "Specify Floppy Disk Image" << media << "FloppyB"
                             << QStringList{};
        QTest::newRow("cd") << 39 << "Specify CD/DVD Image" << media << "CDROM" << QStringList{};
    }

    void driveRows()
    {
        QFETCH(int, tag);
        QFETCH(QString, label);
        QFETCH(QStringList, shown);
        QFETCH(QString, imageKey);
        QFETCH(QStringList, flagKeys);

        // The whole file is kept as bytes, so a Cancel that rewrote even an unrelated key or a
        // line end would be noticed.
        const QByteArray before = TestProgramFolder::readAll(vm);
        // No real mode is expected to be -1, so the check after the call also fails if the path
        // dialog did not open.
        int mode = -1;
        // Captured by reference: the same handler answers Cancel on the first run and OK on the
        // second.
        bool accept = false;
        prompter.dialogHandler = [&](QObject *o) {
            auto *d = qobject_cast<TSelQPath *>(o);
            if (!d)
                return 0;
            // Copied while the dialog is open, because the mode is expected to be back at 0 once
            // the command returns.
            mode = tf->ctx().pathDialogMode;
            // QCOMPARE leaves the function with a plain return when it fails, which does not
            // compile in a lambda that returns int. The inner void lambda takes that return; the
            // failure is still recorded and the handler goes on.
            [&] {
                QCOMPARE(d->Caption->text(), label);
                QCOMPARE(shownOptional(d), shown);
                QCOMPARE(d->QPath->text(), IniFile::readString(vm, "Drives", imageKey));
            }();
            // The fields are changed on the Cancel run as well. Otherwise an unchanged file would
            // prove nothing about edits being dropped.
            d->QPath->setText("/images/new.img");
            if (!flagKeys.isEmpty()) {
                d->Enc->setChecked(true);
                d->Scsi->setChecked(true);
            }
            // The result code the editor sees, as if the user had pressed OK or Cancel.
            return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        editors->DLVDblClick(tag, QString());
        QCOMPARE(mode, flagKeys.isEmpty() ? 2 : 1);
        QCOMPARE(TestProgramFolder::readAll(vm), before);
        QCOMPARE(tf->ctx().pathDialogMode, 0);
        // The dialog object is shared by the drive rows and the emulator path, so controls left
        // showing here would turn up in the next use.
        QCOMPARE(shownOptional(editors->selQPath()), QStringList{});

        accept = true;
        editors->DLVDblClick(tag, QString());
        QCOMPARE(key("Drives", imageKey), QString("/images/new.img"));
        for (const QString &k : flagKeys)
            QCOMPARE(key("Drives", k), QString("Yes"));
        QCOMPARE(tf->ctx().pathDialogMode, 0);
        QCOMPARE(shownOptional(editors->selQPath()), QStringList{});
    }

    // The browse button by mode, and the host folder and Clear buttons.
    void pathDialogButtons()
    {
        // The buttons are clicked without opening the dialog through a command, so the test has to
        // set pathDialogMode itself before each click.
        TSelQPath *d = editors->selQPath();
        const QString store = tf->file("VMs");
        const QString elsewhere = tf->file("elsewhere");
        // A folder outside both the store and the program folder, for the paths that must stay
        // complete.
        QDir().mkpath(elsewhere);
        // The media folder in another letter case.
        QDir().rename(MediaFolder(tf->path()), tf->file("MEDIA"));
        // Makes sure the upper-case folder exists even if the rename had nothing to move.
        QDir().mkpath(tf->file("MEDIA"));
        QDir().mkpath(tf->file("qemu"));

        struct Step
        {
            // Mode 1 is a hard disk image, 2 a removable media image and 0 a folder.
            int mode;
            QString chosen;
            QString expected;
        };
        // A file in the store shrinks to its bare name, also when the chosen path goes through
        // "..": "VMs/../VMs/d2.qcow2" gives "d2.qcow2". Media files and folders below the program
        // folder get the {VT} prefix with backslashes, and "MEDIA" is recognised and written as
        // "media". Anything elsewhere keeps its full path.
        const QList<Step> steps{
            {1, store + "/disk.qcow2", "disk.qcow2"},
            {1, store + "/../VMs/d2.qcow2", "d2.qcow2"},
            {1, elsewhere + "/disk.qcow2", elsewhere + "/disk.qcow2"},
            {2, tf->file("MEDIA") + "/boot.iso", "{VT}\\media\\boot.iso"},
            {2, elsewhere + "/boot.iso", elsewhere + "/boot.iso"},
            {0, tf->file("qemu"), "{VT}\\qemu"},
            {0, elsewhere, elsewhere},
        };
        for (const Step &s : steps) {
            tf->ctx().pathDialogMode = s.mode;
            // The file and the folder answers get the same path, so a step works whichever prompt
            // its mode opens. Assigning both lists also discards an answer that the step before
            // did not use.
            prompter.files = {{true, s.chosen}};
            prompter.folders = {{true, s.chosen}};
            // A text that no step expects, so a click without effect cannot pass for a result of
            // the previous step.
            d->QPath->setText("unchanged");
            d->SpeedButton1->click();
            QCOMPARE(d->QPath->text(), s.expected);
        }
        // Mode 1 does nothing when the machine's store is not in the table.
        IniFile::writeString(vm, "General", "VM Store ID", "gone");
        tf->ctx().pathDialogMode = 1;
        // Cleared so that an empty list after the click shows that no file prompt was opened this
        // time.
        prompter.fileTitles.clear();
        d->QPath->setText("unchanged");
        d->SpeedButton1->click();
        QCOMPARE(d->QPath->text(), QString("unchanged"));
        QVERIFY(prompter.fileTitles.isEmpty());
        // Back to the value the context has at rest, before the buttons that do not depend on
        // these steps are tried.
        tf->ctx().pathDialogMode = 0;

        // A host folder as a drive, writable or not.
        prompter.folders = {{true, "/srv/share"}, {true, "/srv/ro"}};
        // Used up in step with the folders above: Yes goes with /srv/share and gives the
        // "fat::rw:" prefix, No goes with /srv/ro and gives "fat:".
        prompter.answers = {MsgAnswer::Yes, MsgAnswer::No};
        d->UseDir->click();
        QCOMPARE(d->QPath->text(), QString("fat::rw:\"/srv/share\""));
        d->UseDir->click();
        QCOMPARE(d->QPath->text(), QString("fat:\"/srv/ro\""));
        QCOMPARE(prompter.messages.last().text,
                 QString("Do you wish to make this folder writable (Caution) ?"));

        // Both boxes are ticked first, so the check that Clear unticks them has something to show.
        d->Enc->setChecked(true);
        d->Scsi->setChecked(true);
        d->ClearBtn->click();
        QVERIFY(d->QPath->text().isEmpty());
        QVERIFY(!d->Enc->isChecked() && !d->Scsi->isChecked());
    }

    // Physical drives: none gives the message; a listed drive is stored by
    // its device path. Physical disks are listed from the block devices.
    void physicalDrivesAndDisks()
    {
        // Stands in for the system's block device folder, so the listing does not depend on the
        // disks of the machine that runs the test.
        QTemporaryDir sys;
        // Makes one device: a folder with a "device" entry and the files "removable" and "size".
        // The QFile objects close at the end of the lambda, so the contents are on disk before a
        // button is clicked.
        auto dev = [&](const QString &name, const QString &removable, const QString &size) {
            // Creating the "device" subfolder also creates the device's own folder, which the two
            // files below need.
            QDir().mkpath(sys.filePath(name + "/device"));
            QFile r(sys.filePath(name + "/removable"));
            QVERIFY(r.open(QIODevice::WriteOnly));
            r.write(removable.toUtf8());
            QFile s(sys.filePath(name + "/size"));
            QVERIFY(s.open(QIODevice::WriteOnly));
            s.write(size.toUtf8());
        };
        TSelQPath *d = editors->selQPath();
        d->devices.sysBlock = sys.path();
        // No disk counts as a system disk here, whatever the host really runs from.
        d->devices.systemDisks = [] { return QStringList{}; };
        // Replaces the access check, so the result does not depend on the rights of the user
        // running the test or on /dev/sdb existing.
        d->devices.canOpenReadWrite = [](const QString &) { return true; };
        // The caption is more than a label here: with the CD/DVD text SelP offers the optical
        // drive, and with the floppy text it offers sdb, as the two clicks below show.
        d->Caption->setText("Specify CD/DVD Image");
        d->QPath->setText("kept");
        d->SelP->click();
        QCOMPARE(prompter.messageTexts(), QStringList{"There are NO physical Drives to use!"});
        QCOMPARE(d->QPath->text(), QString("kept"));

        dev("sr0", "1", "0");
        // The size is counted in 512-byte sectors: 4096 * 512 = 2097152 bytes, which the disk
        // entry further down shows as 2.1 MB.
        dev("sdb", "1", "4096");
        prompter.dialogHandler = [](QObject *o) {
            // Accepts the drive selection dialog by its object name and cancels anything else, so
            // an unexpected dialog cannot supply a path.
            return qobject_cast<QDialog *>(o)->objectName() == "SelPhysical" ? 1 : 0;
        };
        d->SelP->click();
        QCOMPARE(d->QPath->text(), QString("/dev/sr0"));
        d->Caption->setText("Specify Floppy Disk Image");
        d->SelP->click();
        QCOMPARE(d->QPath->text(), QString("/dev/sdb"));

        // "Use Physical Disk": the entry tells the disks apart; OK stores the
        // device; OK with no disk keeps the path.
        prompter.dialogHandler = [](QObject *o) {
            auto *p = qobject_cast<QDialog *>(o);
            auto *drives = p->findChild<QComboBox *>("Drives");
            // The same handler also serves the last click, when the list is empty and has no first
            // entry to compare.
            if (drives->count() > 0) {
                [&] {
                    QCOMPARE(drives->itemText(0), QString("Disk 0 - Disk, 2.1 MB, /dev/sdb"));
                }();
            }
            return 1;
        };
        d->PDisk->click();
        QCOMPARE(d->QPath->text(), QString("/dev/sdb"));
        // Without its size file the disk is no longer offered, which produces the case of OK with
        // nothing to choose.
        QFile::remove(sys.filePath("sdb/size"));
        d->QPath->setText("kept");
        d->PDisk->click();
        QCOMPARE(d->QPath->text(), QString("kept"));
    }

    // A block device chosen for a hard disk is written only after the user
    // agreed that the guest will write to it.
    void physicalDiskWarning()
    {
        // A real device is needed because IsBlockDevice looks at the host. QDir lists device nodes
        // only when the System filter is given.
        QString device;
        for (const QString &n : QDir("/dev").entryList(QDir::System))
            if (IsBlockDevice("/dev/" + n)) {
                device = "/dev/" + n;
                break;
            }
        // Containers and some build hosts have no block device, and the warning cannot be provoked
        // there.
        if (device.isEmpty())
            QSKIP("no block device on this host");
        prompter.dialogHandler = [&](QObject *o) {
            qobject_cast<TSelQPath *>(o)->QPath->setText(device);
            return 1;
        };
        // The dialog itself is accepted; it is the question afterwards that is answered No, and
        // the path must then not be stored.
        prompter.answers = {MsgAnswer::No};
        editors->DLVDblClick(33, QString());
        // An empty text and not "<missing>": the key is there, and refusing left its value alone.
        QCOMPARE(key("Drives", "HDB"), QString(""));
        QVERIFY(prompter.messages.last().text.contains(device));
        QCOMPARE(prompter.messages.last().buttons, MsgButtons::YesNo);
        prompter.answers = {MsgAnswer::Yes};
        editors->DLVDblClick(33, QString());
        QCOMPARE(key("Drives", "HDB"), device);
        // Asked once: an unchanged path is not asked about again.
        const int asked = prompter.messages.size();
        // The handler enters the same device again, so the new path equals the stored one. The
        // number of messages must stay the same.
        editors->DLVDblClick(33, QString());
        QCOMPARE(prompter.messages.size(), asked);
    }

    // Floppy 0 and the CD-ROM turn the host drive off when given an image;
    // emptying the path leaves the flag.
    void removableFlags()
    {
        // Both host drive flags start as Yes, so a change to No can only come from the commands
        // below.
        IniFile::writeString(vm, "Drives", "USePCFloppy", "Yes");
        IniFile::writeString(vm, "Drives", "Use System CD", "Yes");
        // Empty at first and captured by reference, so the first OK stores no image and the later
        // ones store the one set below.
        QString path;
        prompter.dialogHandler = [&](QObject *o) {
            qobject_cast<TSelQPath *>(o)->QPath->setText(path);
            return 1;
        };
        editors->DLVDblClick(18, QString());
        QCOMPARE(key("Drives", "USePCFloppy"), QString("Yes"));
        path = "{VT}\\media\\dos.img";
        editors->DLVDblClick(36, QString()); // floppy 1 has no host flag
        QCOMPARE(key("Drives", "USePCFloppy"), QString("Yes"));
        // The same tag as the first call but now with an image, and this time the flag must go to
        // No.
        editors->DLVDblClick(18, QString());
        QCOMPARE(key("Drives", "USePCFloppy"), QString("No"));
        QCOMPARE(key("Drives", "FloppyA"), path);
        editors->DLVDblClick(39, QString());
        QCOMPARE(key("Drives", "Use System CD"), QString("No"));
        QCOMPARE(key("Drives", "CDROM"), path);
    }

    void emulatorFolder()
    {
        // Copied out while the dialog is open, because its optional controls are hidden again once
        // the command returns.
        QStringList shown;
        prompter.dialogHandler = [&](QObject *o) {
            auto *d = qobject_cast<TSelQPath *>(o);
            shown = shownOptional(d);
            [&] {
                QCOMPARE(d->Caption->text(), QString("Specify QEMU Path"));
                QCOMPARE(d->QPath->text(), QString("{VT}\\qemu"));
            }();
            d->QPath->setText("/opt/qemu");
            // Clicked after another path was typed. The stored {VT}\qemu therefore shows that the
            // button put the default back; without it the file would hold /opt/qemu.
            d->Def->click();
            return 1;
        };
        editors->ALVDblClick(5, QString());
        QCOMPARE(shown, QStringList{"Def"});
        QCOMPARE(key("General", "Qemu Path"), QString("{VT}\\qemu"));
        QCOMPARE(shownOptional(editors->selQPath()), QStringList{});
    }

    // The buttons that create a disk or import media take the path they
    // return; a new disk's encryption flag is read back from the file.
    void diskAndMediaButtons()
    {
        QList<int> asked;
        // Plays the disk creation: it notes the tag, writes the encryption flag straight into the
        // machine file and returns the new path. The open dialog can learn of the flag only by
        // reading the file again.
        editors->createDisk = [&](int tag) {
            asked << tag;
            IniFile::writeString(vm, "Drives", "HDBEnc", "Yes");
            return QString("made.qcow2");
        };
        // Returns a full path below the media folder; the dialog is expected to show it in the
        // {VT} form.
        editors->importMedia = [&] { return MediaFolder(tf->path()) + "/cd.iso"; };
        bool snapshot = false;
        // The assignment is also the return value, so the callback records the call and reports
        // true.
        editors->selectSnapshot = [&] { return snapshot = true; };
        QStringList paths;
        prompter.dialogHandler = [&](QObject *o) {
            // One handler for both kinds of row: disks show NewBtn, and where it is hidden the
            // import button is clicked.
            auto *d = qobject_cast<TSelQPath *>(o);
            (d->NewBtn->isHidden() ? d->Imp : d->NewBtn)->click();
            // The suffix is added only when the Enc box is shown and ticked, so the media row
            // cannot pick it up from a tick left by the disk.
            paths << d->QPath->text() + (!d->Enc->isHidden() && d->Enc->isChecked() ? "+enc" : "");
            // Cancel is enough, since the path is read inside the dialog and not from the file.
            return 0;
        };
        editors->DLVDblClick(33, QString());
        editors->DLVDblClick(39, QString());
        // Tag 31 leads to the snapshot callback and not to the path dialog, which is why paths has
        // two entries for three calls.
        editors->DLVDblClick(31, QString());
        QCOMPARE(asked, QList<int>{33});
        QCOMPARE(paths, (QStringList{"made.qcow2+enc", "{VT}\\media\\cd.iso"}));
        QVERIFY(snapshot);
    }

    void bootDrive()
    {
        // With no stored ID the dialog must open on the first entry instead of reporting an error.
        IniFile::deleteKey(vm, "Drives", "Boot Drive ID");
        // Stays -1 if the dialog is not opened, which the comparison with 0 would catch.
        int shown = -1;
        prompter.dialogHandler = [&](QObject *o) {
            auto *d = qobject_cast<TBootFrom *>(o);
            shown = d->SelFrom->currentIndex();
            d->SelFrom->setCurrentIndex(2);
            return 1;
        };
        editors->DLVDblClick(21, QString());
        QCOMPARE(shown, 0);
        QCOMPARE(key("Drives", "Boot Drive"), QString("CD-ROM"));
        // The list index is stored next to the text. Index 2 is CD-ROM, and the two keys have to
        // agree.
        QCOMPARE(key("Drives", "Boot Drive ID"), QString("2"));

        // Unlike a missing ID, one that is not a number stops the command: a message names the
        // key, its section and the file, no dialog opens and nothing is written.
        IniFile::writeString(vm, "Drives", "Boot Drive ID", "x");
        const QByteArray before = TestProgramFolder::readAll(vm);
        // The first call already left an entry here, so the list is emptied before testing that no
        // further dialog opens.
        prompter.dialogs.clear();
        editors->DLVDblClick(21, QString());
        QVERIFY(prompter.dialogs.isEmpty());
        QCOMPARE(
            prompter.messageTexts(),
            QStringList{"'x' is not a valid integer value\nBoot Drive ID in [Drives] of " + vm});
        QCOMPARE(TestProgramFolder::readAll(vm), before);
    }

    void snapshotChoice()
    {
        QString error;
        // Number and name are joined for display as "1 - boot", while Snapshot gets the bare
        // number "1".
        QVERIFY(WriteSnapshotChoice(tf->ctx(), tf->vm(), "1", "boot", &error));
        QCOMPARE(key("Advanced", "SavedState"), QString("1 - boot"));
        QCOMPARE(key("Advanced", "Snapshot"), QString("1"));
        // The "-" entry means no snapshot. Both keys are emptied but stay in the file, as key()
        // would otherwise give "<missing>".
        QVERIFY(WriteSnapshotChoice(tf->ctx(), tf->vm(), "-", "None", &error));
        QCOMPARE(key("Advanced", "SavedState"), QString(""));
        QCOMPARE(key("Advanced", "Snapshot"), QString(""));
    }

    // Deleting a card or port: the sections after it move down with every
    // key in stored order; nothing else in the file changes.
    void renumbering_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Carried as int and turned back into DeviceKind in renumbering().
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("expected");

        const QStringList head{"[General]", "Arc=x86"};
        const QStringList card1{
            "[Network Card 1]", "Lan Card=Realtek 8139",     "MAC=Auto",
            "VLAN=0",           "VLAN Type=User Networking", "Redirectors=tcp:8080::80"};
        // Kept without its section header, so the same lines can stand under Network Card 2 before
        // the deletion and under Network Card 1 after it.
        const QStringList card2body{"Lan Card=NE2000 PCI",      "LID=ne2k_pci",
                                    "MAC=52:54:00:12:34:56",    "VLAN=1",
                                    "VLAN Type=TAP Networking", "TapID=tap0",
                                    "Listeners=5555|6666",      "Connectors=10.0.0.1:7777"};
        // Card 2 takes the number 1 with its keys in the same order, and CardCount goes from 2 to
        // 1. The renumbered section is expected at the end of the file, behind [Ports], and not
        // where card 1 stood.
        QTest::newRow("card 1 of 2") << crlf(head + QStringList{"[Network]", "CardCount=2"} +
                                             card1 + QStringList{"[Network Card 2]"} + card2body +
                                             QStringList{"[Ports]", "SerialCount=0"})
                                     << int(DeviceKind::NetworkCard) << "Network Card 1"
                                     << "1"
                                     << crlf(head +
                                             QStringList{"[Network]", "CardCount=1", "[Ports]",
                                                         "SerialCount=0", "[Network Card 1]"} +
                                             card2body);

        // Builds a complete port section. Number, type and target vary, so a section that ended up
        // under the wrong number would show in the comparison.
        auto serial = [](int n, const QString &ty, const QString &s) {
            return QStringList{QString("[Serial Port %1]").arg(n),
                               "SerialTy=" + ty,
                               "Serial=" + s,
                               "IP=0.0.0.0",
                               "Port=4444",
                               "listen=0",
                               "wait=0"};
        };
        const QStringList par{"[Parallel Port 1]", "ParallelTy=0", "Parallel=Console"};
        // Port 3 becomes port 2 with its own type 1 and /dev/ttyS0, and port 2's /tmp/two is gone.
        // The expected file also has port 1 behind the parallel section, so the order of sections
        // matters here as much as their contents.
        QTest::newRow("serial 2 of 3")
            << crlf(head + QStringList{"[Ports]", "SerialCount=3", "ParallelCount=1"} +
                    serial(1, "0", "Console") + serial(2, "2", "/tmp/two") +
                    serial(3, "1", "/dev/ttyS0") + par)
            << int(DeviceKind::SerialPort) << "Serial Port 2"
            << "2"
            << crlf(head + QStringList{"[Ports]", "SerialCount=2", "ParallelCount=1"} + par +
                    serial(1, "0", "Console") + serial(2, "1", "/dev/ttyS0"));
        // Deleting the last port leaves no section to renumber: the section goes and the count
        // becomes 0.
        QTest::newRow("only parallel port")
            << crlf(head + QStringList{"[Ports]", "SerialCount=0", "ParallelCount=1"} + par)
            << int(DeviceKind::ParallelPort) << "Parallel Port 1"
            << "1" << crlf(head + QStringList{"[Ports]", "SerialCount=0", "ParallelCount=0"});
        // A row of another kind is refused and nothing is written.
        const QByteArray ports =
            crlf(head + QStringList{"[Ports]", "SerialCount=1"} + serial(1, "0", "Console"));
        QTest::newRow("wrong kind") << ports << int(DeviceKind::SerialPort) << "Parallel Port 1"
                                    << "1" << ports;
    }

    void renumbering()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, item);
        QFETCH(QByteArray, expected);
        // No new selection follows, so the test relies on this path being the machine that init()
        // selected.
        vm = tf->writeFile("VMs/Box.vm2", file);
        editors->deleteSelected(DeviceKind(kind), caption, item);
        QCOMPARE(QString::fromUtf8(TestProgramFolder::readAll(vm)), QString::fromUtf8(expected));
        // Equal input and output mark the refused row, the one case here in which a message is
        // expected.
        if (file == expected)
            QCOMPARE(prompter.messageTexts(),
                     QStringList{"The selected item is not a serial port"});
    }

    // The add commands with their limits; an empty count does nothing.
    void addCommands()
    {
        // The new number comes from the count and not from the sections present: with 3 stored,
        // the next port becomes Serial Port 4.
        IniFile::writeString(vm, "Ports", "SerialCount", "3");
        editors->AddNewSerialPort1Click();
        // Compared as a list of pairs, so the order in which the defaults are written is checked
        // along with their values.
        QCOMPARE(IniFile::readSection(vm, "Serial Port 4"),
                 (QList<QPair<QString, QString>>{{"SerialTy", "0"},
                                                 {"Serial", "Console"},
                                                 {"IP", "0.0.0.0"},
                                                 {"Port", "4444"},
                                                 {"listen", "0"},
                                                 {"wait", "0"}}));
        QCOMPARE(key("Ports", "SerialCount"), QString("4"));
        QByteArray before = TestProgramFolder::readAll(vm);
        // The count is now 4, the limit, so this attempt must add nothing and leave a message.
        editors->AddNewSerialPort1Click();
        // Still allowed, since it brings the parallel ports to 2; the third attempt below is the
        // one refused.
        editors->AddNewParallelPort1Click();
        QCOMPARE(key("Parallel Port 2", "Parallel"), QString("Console"));
        QCOMPARE(key("Ports", "ParallelCount"), QString("2"));
        editors->AddNewParallelPort1Click();
        QCOMPARE(prompter.messageTexts(),
                 (QStringList{"You can only have upto 4 Serial ports!",
                              "You can only have upto 2 Parallel ports!"}));
        QCOMPARE(key("Ports", "SerialCount"), QString("4"));
        QCOMPARE(key("Ports", "ParallelCount"), QString("2"));

        editors->AddNewNetworkCard1Click();
        QCOMPARE(IniFile::readSection(vm, "Network Card 2"),
                 (QList<QPair<QString, QString>>{{"Lan Card", "Realtek 8139"},
                                                 {"Lan Card ID", "0"},
                                                 {"LID", "rtl8139"},
                                                 {"MAC", "Auto"},
                                                 {"VLAN", "0"},
                                                 {"VLAN Type", "User Networking"},
                                                 {"Listeners", ""},
                                                 {"Redirectors", ""},
                                                 {"Connectors", ""}}));
        QCOMPARE(key("Network", "CardCount"), QString("2"));

        // Three kinds of unusable count: absent, empty and not a number. The first two are passed
        // over in silence, and the last one gives a message.
        IniFile::deleteKey(vm, "Network", "CardCount");
        IniFile::writeString(vm, "Ports", "SerialCount", "");
        IniFile::writeString(vm, "Ports", "ParallelCount", "two");
        // Taken after the counts were spoiled, so the comparison covers just the three add
        // commands.
        before = TestProgramFolder::readAll(vm);
        prompter.messages.clear();
        editors->AddNewNetworkCard1Click();
        editors->AddNewSerialPort1Click();
        editors->AddNewParallelPort1Click();
        QCOMPARE(TestProgramFolder::readAll(vm), before);
        QCOMPARE(
            prompter.messageTexts(),
            QStringList{"'two' is not a valid integer value\nParallelCount in [Ports] of " + vm});
    }

    void macAddresses_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("Auto") << "Auto" << true;
        // Upper and lower case hex digits may be mixed. The lowest bit of the first byte is 0 in
        // 52, which makes this a single-station address.
        QTest::newRow("unicast") << "52:54:00:ab:CD:ef" << true;
        // The lowest bit of the first byte marks a group address, and 01 has it set. The broadcast
        // address below has it set as well.
        QTest::newRow("multicast") << "01:00:5e:00:00:01" << false;
        QTest::newRow("broadcast") << "ff:ff:ff:ff:ff:ff" << false;
        QTest::newRow("five pairs") << "52:54:00:12:34" << false;
        QTest::newRow("dashes") << "52-54-00-12-34-56" << false;
        QTest::newRow("not hex") << "52:54:00:12:34:5g" << false;
        // The word is matched with its letter case, so only "Auto" is taken.
        QTest::newRow("auto lower case") << "auto" << false;
    }

    void macAddresses()
    {
        QFETCH(QString, mac);
        QFETCH(bool, ok);
        // CheckMacAddress returns the text of the problem, so an empty result means the address is
        // accepted.
        QCOMPARE(CheckMacAddress(mac).isEmpty(), ok);
    }

    void redirectors_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("guest");
        QTest::addColumn<QString>("entry"); // empty: refused
        // The type is put in lower case, and the address between the two colons is left empty:
        // TCP, 8080 and 80 give "tcp:8080::80".
        QTest::newRow("tcp") << "TCP"
                             << "8080"
                             << "80"
                             << "tcp:8080::80";
        QTest::newRow("udp") << "UDP"
                             << "53"
                             << "53"
                             << "udp:53::53";
        // This row and the two after it hold the edges of the port range: 65535 is accepted, 0 and
        // 65536 are refused.
        QTest::newRow("highest port") << "TCP"
                                      << "65535"
                                      << "22"
                                      << "tcp:65535::22";
        QTest::newRow("port 0") << "TCP"
                                << "0"
                                << "22"
                                << "";
        QTest::newRow("too high") << "TCP"
                                  << "65536"
                                  << "22"
                                  << "";
        QTest::newRow("no guest") << "TCP"
                                  << "2222"
                                  << ""
                                  << "";
        QTest::newRow("no type") << ""
                                 << "2222"
                                 << "22"
                                 << "";
    }

    void redirectors()
    {
        QFETCH(QString, type);
        QFETCH(QString, host);
        QFETCH(QString, guest);
        QFETCH(QString, entry);
        // Starts empty and must still be empty after a refusal, because the refused rows expect an
        // empty entry.
        QString made;
        const QString problem = MakeRedirector(type, host, guest, &made);
        QCOMPARE(made, entry);
        // A message and an entry exclude each other: exactly one of the two must be there.
        QCOMPARE(problem.isEmpty(), !entry.isEmpty());
    }

    // A stored VLAN outside the spin box's usual range stays as it is on an
    // OK that did not touch it; a number the user sets is written.
    void networkCardKeepsStoredVlan_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("set"); // -1: left alone
        QTest::addColumn<QString>("written");
        // A QSpinBox pulls a value into its range, so loading 5000 with an upper bound of 4095 and
        // saving it back would turn it into 4095 without the user touching it.
        QTest::newRow("5000 untouched") << "5000" << -1 << "5000";
        QTest::newRow("negative untouched") << "-3" << -1 << "-3";
        QTest::newRow("5000 changed") << "5000" << 12 << "12";
        // 4095 is the upper bound of the usual range and must be accepted as it is.
        QTest::newRow("usual range, changed") << "7" << 4095 << "4095";
    }
    void networkCardKeepsStoredVlan()
    {
        QFETCH(QString, stored);
        QFETCH(int, set);
        QFETCH(QString, written);
        IniFile::writeString(vm, "Network Card 1", "VLAN", stored);
        prompter.dialogHandler = [&](QObject *) {
            // Negative means the user left the box alone; the dialog is then closed with OK
            // unchanged.
            if (set >= 0)
                editors->selLan()->VL->setValue(set);
            return 1;
        };
        editors->HLVDblClick(57, "1");
        QCOMPARE(key("Network Card 1", "VLAN"), written);
        // The next card opens with the usual bounds again.
        IniFile::writeString(vm, "Network Card 1", "VLAN", "1");
        prompter.dialogHandler = [&](QObject *) {
            // Far above the usual bound, so the box must cut it to 4095. If the bounds had stayed
            // wide after the previous card, a larger number would be written.
            editors->selLan()->VL->setValue(9999);
            return 1;
        };
        editors->HLVDblClick(57, "1");
        QCOMPARE(key("Network Card 1", "VLAN"), QString("4095"));
    }

    // The network card dialog: pre-filled from the file, its list buttons,
    // the TAP/User switch, and its writes in order.
    void networkCard()
    {
        // Two separators give three entries, the last two blank. Blank entries are kept both on
        // loading and on saving.
        IniFile::writeString(vm, "Network Card 1", "Listeners", "5555||");
        IniFile::writeString(vm, "Network Card 1", "Redirectors", "tcp:8080::80");
        // The editors use this one dialog for each card, so the handlers can work through the
        // pointer and later calls start from what earlier ones left unless it is filled again.
        TSelLan *lan = editors->selLan();
        prompter.dialogHandler = [&](QObject *) {
            [&] {
                QCOMPARE(lan->LanType->currentText(), QString("Realtek 8139"));
                QCOMPARE(entries(lan->TCPMEMO), (QStringList{"5555", "", ""}));
                QCOMPARE(entries(lan->PortMemo), QStringList{"tcp:8080::80"});
                // With user networking the TAP panel is hidden and the second tab is available;
                // choosing TAP turns both round.
                QVERIFY(lan->TapPanel->isHidden());
                QVERIFY(lan->PageControl1->isTabVisible(1));
                QCOMPARE(lan->CIP->text(), QString("127.0.0.1"));
            }();
            lan->LanType->setCurrentIndex(1);
            lan->VL->setValue(2);
            lan->Mac->setText("52:54:00:12:34:56");
            // Redirector: a bad host port is refused with a message.
            lan->PortType->setCurrentIndex(1);
            // Above 65535, so this gives the first of the two expected messages and adds nothing.
            lan->HPort3->setText("70000");
            lan->RPort->setText("53");
            lan->AddRedir->click();
            // Only the host port is corrected. Type and guest port are still in place after the
            // refusal, so the next click adds "udp:5353::53".
            lan->HPort3->setText("5353");
            lan->AddRedir->click();
            // Takes out one of the two blank listeners. What is left, "5555" and a blank, is
            // stored as "5555|".
            lan->TCPMEMO->setCurrentRow(1);
            lan->DelListen->click();
            lan->HPort2->setText("9000");
            lan->AddConnect->click();
            // With the port field empty AddListen must refuse, which gives the second message and
            // leaves the listeners as they were.
            lan->HPort->clear();
            lan->AddListen->click();
            return 1;
        };
        editors->HLVDblClick(57, "1");
        QCOMPARE(prompter.messages.size(), 2);
        QVERIFY(prompter.messages.first().text.contains("1 to 65535"));
        QCOMPARE(prompter.messages.last().text, FillAllFieldsMessage());
        // Both the values and the order of the keys are compared. The adapter choice fills three
        // keys, its name, index 1 and ne2k_pci, and TapID is written empty for a card that does
        // not use TAP.
        QCOMPARE(IniFile::readSection(vm, "Network Card 1"),
                 (QList<QPair<QString, QString>>{{"Lan Card", "NE2000 PCI"},
                                                 {"Lan Card ID", "1"},
                                                 {"LID", "ne2k_pci"},
                                                 {"VLAN", "2"},
                                                 {"VLAN Type", "User Networking"},
                                                 {"MAC", "52:54:00:12:34:56"},
                                                 {"Redirectors", "tcp:8080::80|udp:5353::53"},
                                                 {"Listeners", "5555|"},
                                                 {"Connectors", "127.0.0.1:9000"},
                                                 {"TapID", ""}}));

        // TAP networking; a multicast MAC is refused and nothing is written.
        prompter.messages.clear();
        prompter.dialogHandler = [&](QObject *) {
            lan->CB->setCurrentIndex(1);
            lan->TapID->setText("tap3");
            [&] {
                QVERIFY(!lan->TapPanel->isHidden());
                QVERIFY(!lan->PageControl1->isTabVisible(1));
            }();
            // 03 is binary 00000011, so its lowest bit marks a multicast address.
            lan->Mac->setText("03:00:00:00:00:01");
            // Reports OK without going through the dialog's own accept(), so the check the editor
            // makes after the dialog is tested by itself.
            return 1;
        };
        QByteArray before = TestProgramFolder::readAll(vm);
        editors->HLVDblClick(57, "1");
        QCOMPARE(TestProgramFolder::readAll(vm), before);
        QCOMPARE(prompter.messages.size(), 1);
        QVERIFY(prompter.messages.first().text.contains("multicast"));
        // The dialog itself keeps OK from closing with such an address.
        lan->accept();
        // The refused address is still in the field, so calling accept() directly adds a second
        // message.
        QCOMPARE(prompter.messages.size(), 2);

        prompter.dialogHandler = [&](QObject *) {
            lan->CB->setCurrentIndex(1);
            lan->TapID->setText("tap3");
            // An empty address is valid and is stored as "Auto".
            lan->Mac->clear();
            return 1;
        };
        editors->HLVDblClick(57, "1");
        QCOMPARE(key("Network Card 1", "VLAN Type"), QString("TAP Networking"));
        QCOMPARE(key("Network Card 1", "TapID"), QString("tap3"));
        QCOMPARE(key("Network Card 1", "MAC"), QString("Auto"));

        // A stored TAP card opens as one; Cancel writes nothing.
        before = TestProgramFolder::readAll(vm);
        prompter.dialogHandler = [&](QObject *) {
            [&] {
                // The list says "Tap Networking" while the file holds "TAP Networking", so the
                // entry cannot be found by comparing the two texts exactly.
                QCOMPARE(lan->CB->currentText(), QString("Tap Networking"));
                QVERIFY(!lan->PageControl1->isTabVisible(1));
                QCOMPARE(lan->PageControl1->currentIndex(), 0);
            }();
            // A change made before Cancel, so the unchanged file shows that edits to the lists are
            // dropped too.
            lan->TCPMEMO->clear();
            return 0;
        };
        editors->HLVDblClick(57, "1");
        QCOMPARE(TestProgramFolder::readAll(vm), before);
    }

    void serialAndParallelPorts()
    {
        // Type 3 is TCP, which shows the address panel and hides the file name.
        IniFile::writeString(vm, "Serial Port 1", "SerialTy", "3");
        IniFile::writeString(vm, "Serial Port 1", "Port", "5555");
        TSelPort *sp = editors->selPort();
        prompter.dialogHandler = [&](QObject *) {
            [&] {
                QCOMPARE(sp->GetPort->text(), QString("5555"));
                QVERIFY(!sp->TcpPanel->isHidden());
                QVERIFY(sp->Filename->isHidden());
            }();
            // Clicked and not just checked, so whatever the dialog ties to a click on the type
            // also runs.
            sp->PTypeButtons->button(2)->click();
            sp->QPath->setText("/tmp/com1.txt");
            // Entered although the type is now a file; the stored 5555 must survive, as the check
            // below shows.
            sp->GetPort->setText("1");
            return 1;
        };
        editors->HLVDblClick(72, "1");
        QCOMPARE(key("Serial Port 1", "Serial"), QString("/tmp/com1.txt"));
        QCOMPARE(key("Serial Port 1", "SerialTy"), QString("2"));
        QCOMPARE(key("Serial Port 1", "Port"), QString("5555")); // TCP keys only for TCP

        prompter.dialogHandler = [&](QObject *) {
            [&] {
                QVERIFY(!sp->Filename->isHidden());
                QCOMPARE(sp->QPath->text(), QString("/tmp/com1.txt"));
            }();
            sp->PTypeButtons->button(3)->click();
            sp->IP->setText("127.0.0.1");
            sp->GetPort->setText("4555");
            sp->Listen->setChecked(true);
            return 1;
        };
        editors->HLVDblClick(72, "1");
        // For a TCP port the Serial key holds the word "TCP" in place of the earlier file path,
        // and the address keys are now written.
        QCOMPARE(IniFile::readSection(vm, "Serial Port 1"),
                 (QList<QPair<QString, QString>>{{"SerialTy", "3"},
                                                 {"Serial", "TCP"},
                                                 {"IP", "127.0.0.1"},
                                                 {"Port", "4555"},
                                                 {"listen", "1"},
                                                 {"wait", "0"}}));

        TSelParPort *pp = editors->selParPort();
        prompter.dialogHandler = [&](QObject *) {
            // The parallel dialog has its own numbering: button 1 is the file here, while for
            // serial ports it is button 2.
            pp->PTypeButtons->button(1)->click();
            pp->QPath->setText("/tmp/lpt1.txt");
            return 1;
        };
        editors->HLVDblClick(73, "1");
        QCOMPARE(key("Parallel Port 1", "Parallel"), QString("/tmp/lpt1.txt"));
        QCOMPARE(key("Parallel Port 1", "ParallelTy"), QString("1"));
        prompter.dialogHandler = [&](QObject *) {
            [&] {
                QVERIFY(!pp->Filename->isHidden());
                QCOMPARE(pp->QPath->text(), QString("/tmp/lpt1.txt"));
            }();
            // This round just checks what the dialog shows for the stored file, so Cancel is
            // enough.
            return 0;
        };
        editors->HLVDblClick(73, "1");

        // A type that is not a number must be reported before any dialog opens, as with the boot
        // drive ID.
        IniFile::writeString(vm, "Serial Port 1", "SerialTy", "x");
        prompter.dialogs.clear();
        editors->HLVDblClick(72, "1");
        QVERIFY(prompter.dialogs.isEmpty());
        QCOMPARE(
            prompter.messageTexts(),
            QStringList{"'x' is not a valid integer value\nSerialTy in [Serial Port 1] of " + vm});
    }

    // Through the main window: the Hardware view's context menu adds and
    // deletes, a double-click on a Drives row edits, and the views follow.
    void mainWindow()
    {
        // Written before the window is constructed, so the setting is in place when the program
        // folder is opened.
        tf->writeFile("vantrel.ini", "[General]\r\nWizardComplete=1\r\n");
        // The window has device editors of its own; the ones made in init() are not used here.
        // Both work on the same folder and the same scripted prompter.
        TMain main(tf->path(), &prompter, nullptr);
        QVERIFY(main.devices());
        // Widgets of a window that is not shown cannot hold the keyboard focus, and the delete
        // checks below depend on it.
        main.show();
        // Turns the top-level rows into "name=value" texts from the first two columns, so a check
        // covers both the row and its content.
        auto rows = [&](QTreeWidget *v) {
            QStringList out;
            for (int i = 0; i < v->topLevelItemCount(); ++i)
                out << v->topLevelItem(i)->text(0) + "=" + v->topLevelItem(i)->text(1);
            return out;
        };
        Action(main, "AddNewSerialPort1")->trigger();
        QVERIFY(rows(Part<QTreeWidget>(main, "HLV")).contains("Serial Port 2=Console"));
        QVERIFY(
            Part<QMenu>(main, "AddMenu")->actions().contains(Action(main, "AddNewSerialPort1")));

        // Delete acts only while the Hardware view has the focus.
        QTreeWidgetItem *port2 =
            Part<QTreeWidget>(main, "HLV")->findItems("Serial Port 2", Qt::MatchExactly).value(0);
        // value(0) gives a null pointer when no row matches, so this stops the test before the
        // item is used.
        QVERIFY(port2);
        Part<QTreeWidget>(main, "HLV")->setCurrentItem(port2);
        // The port stays the current row of the Hardware view, but the focus is in the Drives
        // view, so the delete command must do nothing.
        PropertyList(main, "DLV")->setFocus();
        Action(main, "DeleteSelectedSerialPort1")->trigger();
        QVERIFY(rows(Part<QTreeWidget>(main, "HLV")).contains("Serial Port 2=Console"));
        // The row is looked up again below instead of using port2, since a refresh that rebuilds
        // the view would delete the old item.
        Part<QTreeWidget>(main, "HLV")->setFocus();
        Part<QTreeWidget>(main, "HLV")
            ->setCurrentItem(Part<QTreeWidget>(main, "HLV")
                                 ->findItems("Serial Port 2", Qt::MatchExactly)
                                 .value(0));
        Action(main, "DeleteSelectedSerialPort1")->trigger();
        // The rows are joined into one text, so the port is found whatever value stands beside its
        // name.
        QVERIFY(!rows(Part<QTreeWidget>(main, "HLV")).join(",").contains("Serial Port 2"));
        QCOMPARE(key("Ports", "SerialCount"), QString("1"));

        prompter.dialogHandler = [&](QObject *o) {
            if (auto *d = qobject_cast<TSelQPath *>(o))
                d->QPath->setText("{VT}\\media\\install.iso");
            return 1;
        };
        PropertyList(main, "DLV")
            ->setCurrentItem(
                PropertyList(main, "DLV")->findItems("CD-ROM", Qt::MatchExactly).value(0));
        // Takes no row as an argument, so the CD-ROM row has to be made current first.
        main.DLVDblClick();
        // Reads the view and not the file, to show that it was refreshed after the edit.
        QVERIFY(rows(PropertyList(main, "DLV")).contains("CD-ROM={VT}\\media\\install.iso"));
    }
};

// Supplies main() with an application object and runs the private slots above. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDeviceEditors)
#include "tst_deviceeditors.moc"
