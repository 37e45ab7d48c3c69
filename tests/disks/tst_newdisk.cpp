/*
 * Creates disk images through the new-disk dialog with the real qemu-img and checks the resulting
 * file, the returned path and the encryption flags in the VM's ini file. ScriptedPrompter plays
 * the user: its dialogHandler receives the open dialog and returns the dialog's result, while
 * files, answers and inputs hold replies for the prompts that follow. A test has to load these and
 * set selectedVm before it calls CreateDiskWithDialog, and then reads the titles and messages the
 * prompter recorded. The last test starts from the main window's menu action, with a slowed or a
 * missing tool.
 */
#include "ScriptedPrompter.h"
#include "ScriptedServices.h"
#include "TestProgramFolder.h"

#include "disks/ui/TNewDisk.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

// Reports success without opening anything, which is enough to build the main window in menuItem.
class NullShell : public Shell
{
public:
    bool open(const QString &) override { return true; }
};

// Lets DiskSlot be a test data column, since addColumn and QFETCH work on metatypes.
Q_DECLARE_METATYPE(DiskSlot)

class TestNewDisk : public QObject
{
    Q_OBJECT

    static QJsonObject info(const QString &image)
    {
        QProcess p;
        p.start("qemu-img", {"info", "--output=json", image});
        p.waitForFinished(20000);
        // If the tool gave no readable JSON this is an empty object, so a caller sees an empty
        // format or size 0 and its comparison fails.
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    // Fills the dialog like a user and presses OK.
    static std::function<int(QObject *)> fill(int type, int sizeMb, bool encrypt)
    {
        // The values are captured by copy because the handler runs later, inside
        // CreateDiskWithDialog, when the arguments of fill are gone.
        return [=](QObject *d) {
            auto *dlg = qobject_cast<TNewDisk *>(d);
            // 0 equals QDialog::Rejected, so a dialog of another class is cancelled instead of
            // being filled in.
            if (!dlg)
                return 0;
            dlg->SE->setValue(sizeMb);
            // The index picks the image type: 0 is qcow, 1 qcow2, 2 raw and 3 vmdk, as the data
            // rows below show.
            dlg->DType->setCurrentIndex(type);
            dlg->Enc->setChecked(encrypt);
            return int(QDialog::Accepted);
        };
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("qemu-img").isEmpty())
            QSKIP("needs qemu-img");
    }

    void createsThroughTheDialog_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("sizeMb");
        QTest::addColumn<DiskSlot>("slot");
        // Chooses the folder whose files come back as bare names: images for true, the VM's store
        // folder for false.
        QTest::addColumn<bool>("imagesFolder");
        QTest::addColumn<QString>("typed");  // relative to the program folder
        QTest::addColumn<QString>("stored"); // "~/" stands for the program folder
        QTest::addColumn<QString>("format");
        // In bytes, with 1 MB as 1024 * 1024, so 100 MB is 104857600.
        QTest::addColumn<qint64>("virtualSize");
        QTest::addColumn<QString>("encKey"); // "" when no slot
        // The typed extension gives way to the type's.
        QTest::newRow("menu: images folder, bare name")
            << 1 << 100 << DiskSlot::None << true << "images/disk.img"
            << "disk.qcow2"
            << "qcow2" << qint64(104857600) << "";
        // The name is typed without an extension and gets the one of its type, so "other/d"
        // becomes "d.raw".
        QTest::newRow("another folder: full path") << 2 << 1 << DiskSlot::None << true << "other/d"
                                                   << "~/other/d.raw"
                                                   << "raw" << qint64(1048576) << "";
        // A dot in a folder name is no extension.
        QTest::newRow("dotted folder") << 0 << 10 << DiskSlot::None << true << "dir.v1/disk"
                                       << "~/dir.v1/disk.qcow"
                                       << "qcow" << qint64(10485760) << "";
        // HDBEnc starts as Yes in the VM while the dialog leaves encryption unticked, so reading
        // No proves that the flag was written.
        QTest::newRow("hard disk B in the store folder")
            << 3 << 50 << DiskSlot::HardDiskB << false << "VMs/b.vmdk"
            << "b.vmdk"
            << "vmdk" << qint64(52428800) << "HDBEnc=No";
    }

    void createsThroughTheDialog()
    {
        QFETCH(int, type);
        QFETCH(int, sizeMb);
        QFETCH(DiskSlot, slot);
        QFETCH(bool, imagesFolder);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, format);
        QFETCH(qint64, virtualSize);
        QFETCH(QString, encKey);
        TestProgramFolder pf;
        ScriptedPrompter p;
        pf.ctx().prompter = &p;
        const QString vm = pf.addVm("M", {{"General", "VM Store ID", "0"},
                                          {"Drives", "HDBEnc", "Yes"},
                                          {"Drives", "HDCEnc", "No"}});
        pf.select(vm);
        // qemu-img makes no missing folders, so the target folder has to exist before the image is
        // created.
        QDir().mkpath(QFileInfo(pf.file(typed)).path());
        p.dialogHandler = fill(type, sizeMb, false);
        // The pair says whether the save dialog is confirmed and which path it returns.
        p.files = {{true, pf.file(typed)}};
        TNewDisk dlg(pf.ctx());
        // The callback holds a reference to pf, which must outlive the dialog; it is declared
        // earlier and so destroyed later.
        dlg.selectedVm = [&pf] { return pf.vm(); };
        const QString result = dlg.CreateDiskWithDialog(slot, imagesFolder);
        // "~/other/d.raw" loses its first two characters and becomes the full path of other/d.raw
        // in the program folder, which is known only at run time.
        const QString expected = stored.startsWith("~/") ? pf.file(stored.mid(2)) : stored;
        QCOMPARE(result, expected);
        QCOMPARE(p.fileTitles, QStringList{"Save Virtual Disk as"});
        // A bare result is looked up beside the typed path: images/disk.img typed and disk.qcow2
        // returned leads to images/disk.qcow2.
        const QString image = QFileInfo(result).isAbsolute()
                                  ? result
                                  : QFileInfo(pf.file(typed)).path() + "/" + result;
        const QJsonObject i = info(image);
        QCOMPARE(i.value("format").toString(), format);
        // JSON numbers arrive as doubles, which hold whole numbers of this size exactly, so the
        // cast loses nothing.
        QCOMPARE(qint64(i.value("virtual-size").toDouble()), virtualSize);
        if (!encKey.isEmpty()) {
            // "HDBEnc=No" splits into the key and its expected value. The "?" default would show
            // up if the key were absent.
            const QStringList kv = encKey.split('=');
            QCOMPARE(IniFile::readString(vm, "Drives", kv[0], "?"), kv[1]);
        }
        QVERIFY(p.messages.isEmpty());
    }

    void dialogRules()
    {
        TestProgramFolder pf;
        ScriptedPrompter p;
        pf.ctx().prompter = &p;
        TNewDisk dlg(pf.ctx());
        dlg.selectedVm = [&pf] { return pf.vm(); };
        QStringList seen;
        // The handler leaves the fields changed and rejects the dialog. Since the same dialog
        // object is opened twice, equal records from both openings prove that the defaults are set
        // at each opening and not just at construction.
        p.dialogHandler = [&](QObject *) {
            // Every opening starts from the same defaults.
            seen << QString("%1|%2|%3|%4|%5")
                        .arg(dlg.SE->value())
                        .arg(dlg.GB->text())
                        .arg(dlg.DType->currentText())
                        .arg(dlg.Enc->isChecked())
                        .arg(dlg.Enc->isEnabled());
            dlg.Enc->setChecked(true);
            dlg.Comp->setChecked(true);
            // The label counts whole thousands of MB and drops the rest, so 10000 reads as 10 GB
            // and 999 as 0 GB.
            dlg.SE->setValue(999);
            seen << dlg.GB->text();
            dlg.DType->setCurrentIndex(2); // raw: no encryption, no compression
            seen << QString("%1%2%3%4")
                        .arg(dlg.Enc->isChecked())
                        .arg(dlg.Comp->isChecked())
                        .arg(dlg.Enc->isEnabled())
                        .arg(dlg.Comp->isEnabled());
            // Going back to qcow2 must enable both boxes again, after raw had switched them off.
            dlg.DType->setCurrentIndex(1);
            seen << QString("%1%2").arg(dlg.Enc->isEnabled()).arg(dlg.Comp->isEnabled());
            return int(QDialog::Rejected);
        };
        QCOMPARE(dlg.CreateDiskWithDialog(DiskSlot::None, true), QString());
        QCOMPARE(dlg.CreateDiskWithDialog(DiskSlot::None, true), QString());
        // Booleans are printed as 0 or 1: "0|1" is encryption unticked but available, "0000" is
        // both boxes unticked and disabled. One opening adds these four entries.
        const QStringList once = {"10000|MB. (10 GB)|Qcow2  (Default QEMU Image Format)|0|1",
                                  "MB. (0 GB)", "0000", "11"};
        QCOMPARE(seen, once + once);
        // Cancel in the dialog: no save dialog, nothing else.
        QVERIFY(p.fileTitles.isEmpty());
        QCOMPARE(dlg.windowTitle(), QString("New Disk Image"));
        QCOMPARE(dlg.DType->count(), 4);
    }

    void cancelOrRefusalWritesNothing_data()
    {
        QTest::addColumn<bool>("saveConfirmed");
        QTest::addColumn<QString>("encAfter");
        // HDAEnc starts as Yes and the dialog leaves encryption unticked, so Yes afterwards means
        // untouched and No means written.
        QTest::newRow("save dialog cancelled") << false << "Yes";
        // The flag follows a confirmed save dialog, whatever came next.
        QTest::newRow("existing image kept") << true << "No";
    }

    void cancelOrRefusalWritesNothing()
    {
        QFETCH(bool, saveConfirmed);
        QFETCH(QString, encAfter);
        TestProgramFolder pf;
        ScriptedPrompter p;
        pf.ctx().prompter = &p;
        const QString vm =
            pf.addVm("M", {{"General", "VM Store ID", "0"}, {"Drives", "HDAEnc", "Yes"}});
        pf.select(vm);
        const QString old = pf.writeFile("VMs/keep.qcow2", "old disk");
        p.dialogHandler = fill(1, 10, false);
        // The path has no extension; type 1 turns it into keep.qcow2, which collides with the
        // image written above.
        p.files = {{saveConfirmed, pf.file("VMs/keep")}};
        // Used in the confirmed row alone, as the cancelled one never gets as far as the question.
        p.answers = {MsgAnswer::No}; // "... already exists. Do you want to replace it?"
        TNewDisk dlg(pf.ctx());
        dlg.selectedVm = [&pf] { return pf.vm(); };
        QCOMPARE(dlg.CreateDiskWithDialog(DiskSlot::HardDiskA, false), QString());
        QCOMPARE(TestProgramFolder::readAll(old), QByteArray("old disk"));
        QCOMPARE(IniFile::readString(vm, "Drives", "HDAEnc", "?"), encAfter);
        if (saveConfirmed) {
            QCOMPARE(p.messages.size(), 1);
            QCOMPARE(p.messages[0].type, MsgType::Confirmation);
            QVERIFY(p.messages[0].text.contains("keep.qcow2 already exists"));
        } else {
            QVERIFY(p.messages.isEmpty());
        }
    }

    void encryptionFlagFollowsTheDialog()
    {
        // The flag is written once the save dialog is confirmed, even when the
        // image is not made (here: no passphrase given).
        TestProgramFolder pf;
        ScriptedPrompter p;
        pf.ctx().prompter = &p;
        const QString vm =
            pf.addVm("M", {{"General", "VM Store ID", "0"}, {"Drives", "HDCEnc", "No"}});
        pf.select(vm);
        p.dialogHandler = fill(1, 10, true);
        p.files = {{true, pf.file("VMs/c")}};
        // Encryption is ticked, so the passphrase is asked for; the false declines that prompt.
        p.inputs = {{false, QString()}};
        TNewDisk dlg(pf.ctx());
        dlg.selectedVm = [&pf] { return pf.vm(); };
        QCOMPARE(dlg.CreateDiskWithDialog(DiskSlot::HardDiskC, false), QString());
        QCOMPARE(IniFile::readString(vm, "Drives", "HDCEnc", "?"), QString("Yes"));
        QCOMPARE(p.messageTexts(), QStringList{"Error: Disk image was not created successfully"});
    }

    void menuItem_data()
    {
        QTest::addColumn<bool>("toolPresent");
        QTest::newRow("tool present") << true;
        QTest::newRow("tool missing") << false;
    }

    void menuItem()
    {
        QFETCH(bool, toolPresent);
        TestProgramFolder pf(false);
        ScriptedPrompter p;
        NullShell shell;
        ScriptedServices services(ServiceAbsent);
        // PATH belongs to the whole process, so the old value is kept for restoring after the menu
        // action.
        const QByteArray path = qgetenv("PATH");
        if (toolPresent) {
            // A slow tool, so that the window can be seen working meanwhile.
            const QString real = QStandardPaths::findExecutable("qemu-img");
            // The script sleeps half a second on "create" and then hands all its arguments to the
            // real tool. exec replaces the shell, so the output and exit code are the real tool's.
            const QString fake = pf.writeFile(
                "qemu/qemu-img", QString("#!/bin/sh\n[ \"$1\" = create ] && sleep 0.5\nexec "
                                         "'%1' \"$@\"\n")
                                     .arg(real)
                                     .toUtf8());
            // Without the owner's execute bit the script could not be started.
            QFile::setPermissions(fake, QFile::permissions(fake) | QFile::ExeOwner);
        } else {
            // PATH is left with one folder that this test does not create, so a search for
            // qemu-img finds nothing.
            qputenv("PATH", pf.file("nothing").toUtf8());
        }
        // The window is built after the tool and PATH are in place, so it meets the intended setup
        // whenever it looks for the tool.
        TMain main(pf.path(), &p, &shell, &services);
        p.dialogHandler = fill(1, 10, false);
        p.files = {{true, pf.file("images/new")}};
        int ticks = 0;
        bool busyWhileWaiting = false;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            const QCursor *c = QApplication::overrideCursor();
            // Or-ing keeps a single sighting of the wait cursor, whatever later ticks find.
            busyWhileWaiting |= c && c->shape() == Qt::WaitCursor;
        });
        // At 20 ms a tick, the half second of sleep has room for about 25 ticks; the check below
        // asks for more than 5, which leaves slack for a busy machine.
        timer.start(20);
        // The creation must be over when trigger returns, because the timer is stopped and the
        // results are read straight after it.
        Action(main, "CreateNewVirtualDisk1")->trigger();
        timer.stop();
        // Restored before the first check, since a failing check leaves the function at once and
        // later code would run with the altered PATH.
        qputenv("PATH", path);
        // The busy cursor has to be taken down after a failure as well as after a success.
        QVERIFY(!QApplication::overrideCursor());
        if (toolPresent) {
            QCOMPARE(p.messageTexts(), QStringList{"Virtual Disk created successfully"});
            QCOMPARE(p.messages[0].type, MsgType::Information);
            QCOMPARE(info(pf.file("images/new.qcow2")).value("format").toString(), "qcow2");
            // The window kept running (timers, painting) with the busy cursor up.
            QVERIFY(ticks > 5);
            QVERIFY(busyWhileWaiting);
        } else {
            QCOMPARE(p.messages.size(), 1);
            QCOMPARE(p.messages[0].type, MsgType::Error);
            const QString text = p.messages[0].text;
            QVERIFY(text.startsWith("Error: Disk image was not created successfully"));
            QVERIFY2(text.contains("qemu-img") && text.contains("qemu-utils"), qPrintable(text));
        }
    }
};

QTEST_MAIN(TestNewDisk)
#include "tst_newdisk.moc"
