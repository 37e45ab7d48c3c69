// The drive rows of the main window reach the disk dialogs: a new image made
// with the real image tool, the media import wizard and the snapshot choice.
#include "EditorDriver.h"
#include "disks/ui/TSnapshots.h"
#include "platform/IniFile.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QtTest>

namespace {

QString imageTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("qemu-img"));
}

// Waits up to 30 seconds and hands back standard output alone. A run that fails shows up later, as
// an empty reply or a snapshot that is not listed.
QByteArray runTool(const QStringList &args)
{
    QProcess p;
    p.start(imageTool(), args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

} // namespace

// The tests also run the image tool themselves, to prepare an image or to inspect one that the
// dialogs made.
class TestDriveDiskDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Skipping in initTestCase skips the test functions of the class as well, so none of them
        // runs without the tool.
        if (imageTool().isEmpty())
            QSKIP("needs qemu-img");
    }

    void newDiskFromTheHardDiskRow()
    {
        EditorDriver d;
        const QString image = d.folder.file(QStringLiteral("VMs/second.qcow2"));
        d.prompter.files = {{true, image}};
        // NewDisk opens from a button inside SelQPath, so the two are nested and the outer one is
        // listed first. The save path comes from the prompter's prepared file answer, not from the
        // script.
        QVERIFY(d.doubleClick(PropertyList(d.main(), "DLV"), QStringLiteral("Hard Disk 1"),
                              {"SelQPath.NewBtn!click", "NewDisk.SE=64"}));
        QCOMPARE(d.shown, (QStringList{"SelQPath", "NewDisk"}));
        QCOMPARE(d.scriptErrors, QStringList());
        QVERIFY2(d.prompter.messages.isEmpty(),
                 qPrintable(d.prompter.messageTexts().join(QLatin1Char('\n'))));
        const QJsonObject info =
            QJsonDocument::fromJson(runTool({"info", "--output=json", image})).object();
        QCOMPARE(info.value("format").toString(), QString("qcow2"));
        // The size typed is in megabytes and the tool reports bytes: 64 << 20 is 67108864.
        QCOMPARE(qint64(info.value("virtual-size").toDouble()), qint64(64) << 20);
        // Inside the store folder the bare name is stored, and the view shows it.
        QCOMPARE(d.key("Drives", "HDB"), QString("second.qcow2"));
        QCOMPARE(
            EditorDriver::rowValue(PropertyList(d.main(), "DLV"), QStringLiteral("Hard Disk 1")),
            QString("second.qcow2"));
    }

    void cancelledDialogsWriteNothing()
    {
        EditorDriver d;
        const QByteArray before = TestProgramFolder::readAll(d.vmPath());
        QVERIFY(d.doubleClick(PropertyList(d.main(), "DLV"), QStringLiteral("Hard Disk 1"),
                              {"SelQPath.NewBtn!click", "NewDisk!cancel", "SelQPath!cancel"}));
        // The list holds one double click's dialogs: after the second click below it names
        // SelQPath and MediaStoreWiz only.
        QCOMPARE(d.shown, (QStringList{"SelQPath", "NewDisk"}));
        QVERIFY(d.doubleClick(PropertyList(d.main(), "DLV"), QStringLiteral("CD-ROM"),
                              {"SelQPath.Imp!click", "MediaStoreWiz!cancel", "SelQPath!cancel"}));
        QCOMPARE(d.shown, (QStringList{"SelQPath", "MediaStoreWiz"}));
        QCOMPARE(d.scriptErrors, QStringList());
        QCOMPARE(TestProgramFolder::readAll(d.vmPath()), before);
    }

    void snapshotRowListsTheFirstDisksSnapshots()
    {
        EditorDriver d;
        const QString image = d.folder.file(QStringLiteral("VMs/first.qcow2"));
        runTool({"create", "-q", "-f", "qcow2", image, "16M"});
        runTool({"snapshot", "-c", "installed", image});
        // Written straight to the VM file as a bare name, the form stored for images in the store
        // folder.
        IniFile::writeString(d.vmPath(), "Drives", "HDA", "first.qcow2");
        QVERIFY(d.doubleClick(PropertyList(d.main(), "DLV"), QStringLiteral("Snapshot"), {}));
        QCOMPARE(d.shown, QStringList{"Snapshots"});
        // The dialog remains a child of the main window after it closes, which lets its rows be
        // read here.
        auto *dialog = d.main().findChild<TSnapshots *>();
        QVERIFY(dialog);
        // One snapshot gives two rows, since a None row comes first.
        QCOMPARE(dialog->NLV->topLevelItemCount(), 2);
        QCOMPARE(dialog->NLV->topLevelItem(0)->text(1), QString("None"));
        QCOMPARE(dialog->NLV->topLevelItem(1)->text(1), QString("installed"));
        // Accepted with the first row: no snapshot is stored.
        QCOMPARE(d.key("Advanced", "Snapshot"), QString());
        QCOMPARE(d.key("Advanced", "SavedState"), QString());
    }
};

QTEST_MAIN(TestDriveDiskDialogs)
#include "tst_drivediskdialogs.moc"
