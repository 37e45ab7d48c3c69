/*
 * Checks the snapshot chooser on real qcow2 images: the rows it lists, what a choice writes to the
 * [Advanced] section and when nothing is written. initTestCase builds one image with two snapshots
 * and one with none, and the tests share them. Each test names an image in the HDA key of a fresh
 * VM, installs a dialogHandler that reads and selects rows while the dialog is open, and calls
 * SelectSnapshot. The returned bool and the ini file are then compared with the expected outcome.
 */
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"

#include "disks/ui/TSnapshots.h"
#include "platform/IniFile.h"
#include "platform/ui/ImageLists.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QtTest>

class TestSnapshots : public QObject
{
    Q_OBJECT

    QTemporaryDir m_images;
    QString m_twoSnapshots; // an image with the snapshots "boot" and "after update"
    QString m_noSnapshots;

    // True only if the tool ends within 20 seconds with exit code 0. A tool that cannot start
    // makes waitForFinished return false, so its exit code is not consulted.
    static bool run(const QStringList &args)
    {
        QProcess p;
        p.start("qemu-img", args);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

    // The column count comes from the widget, so an added or dropped column makes the full
    // comparison of the "None" row fail.
    static QStringList row(const QTreeWidget *lv, int i)
    {
        QStringList out;
        for (int c = 0; c < lv->columnCount(); ++c)
            out << lv->topLevelItem(i)->text(c);
        return out;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("qemu-img").isEmpty())
            QSKIP("needs qemu-img");
        m_twoSnapshots = m_images.filePath("two.qcow2");
        m_noSnapshots = m_images.filePath("none.qcow2");
        QVERIFY(run({"create", "-f", "qcow2", m_twoSnapshots, "16M"}));
        QVERIFY(run({"create", "-f", "qcow2", m_noSnapshots, "16M"}));
        // The order matters: qemu-img numbers snapshots from 1, so "boot" gets 1 and "after
        // update" gets 2, the ids that the data rows expect.
        QVERIFY(run({"snapshot", "-c", "boot", m_twoSnapshots}));
        QVERIFY(run({"snapshot", "-c", "after update", m_twoSnapshots}));
    }

    void choiceIsStored_data()
    {
        QTest::addColumn<bool>("bareName"); // HDA as a name in the store folder
        // Counts list rows, where 0 is the "None" row and 1 and 2 are the snapshots.
        QTest::addColumn<int>("select");    // -1: no row selected
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<QString>("savedState"); // "<kept>": nothing written
        QTest::addColumn<QString>("snapshot");
        QTest::newRow("second snapshot, full path") << false << 2 << false << "2 - after update"
                                                    << "2";
        QTest::newRow("first snapshot, bare name") << true << 1 << false << "1 - boot"
                                                   << "1";
        QTest::newRow("double-click is OK") << true << 2 << true << "2 - after update"
                                            << "2";
        QTest::newRow("None row empties both") << false << 0 << false << ""
                                               << "";
        QTest::newRow("no selection empties both") << false << -1 << false << ""
                                                   << "";
    }

    void choiceIsStored()
    {
        QFETCH(bool, bareName);
        QFETCH(int, select);
        QFETCH(bool, doubleClick);
        QFETCH(QString, savedState);
        QFETCH(QString, snapshot);
        TestProgramFolder pf;
        ScriptedPrompter p;
        pf.ctx().prompter = &p;
        QString hda = m_twoSnapshots;
        if (bareName) {
            // A bare name is looked up in the store folder, so the image has to be copied there
            // first.
            QDir().mkpath(pf.file("VMs"));
            QFile::copy(m_twoSnapshots, pf.file("VMs/disk.qcow2"));
            hda = "disk.qcow2";
        }
        // The old values make a write visible: an empty result can then only come from the dialog,
        // not from a key that was blank before.
        const QString vm = pf.addVm("M", {{"General", "VM Store ID", "0"},
                                          {"Drives", "HDA", hda},
                                          {"Advanced", "SavedState", "9 - old"},
                                          {"Advanced", "Snapshot", "9"}});
        pf.select(vm);
        ImageLists images;
        TSnapshots dlg(pf.ctx(), images);
        dlg.selectedVm = [&pf] { return pf.vm(); };
        QList<QStringList> rows;
        p.dialogHandler = [&](QObject *) {
            for (int i = 0; i < dlg.NLV->topLevelItemCount(); ++i)
                rows << row(dlg.NLV, i);
            // Clears whatever the dialog may have preselected, so that the -1 row really has no
            // selection.
            dlg.NLV->clearSelection();
            if (select >= 0)
                dlg.NLV->setCurrentItem(dlg.NLV->topLevelItem(select));
            if (doubleClick) {
                // Emits the signal itself, as a mouse double-click would. The connected code must
                // accept the dialog, and result() passes that outcome on to the prompter.
                dlg.NLV->itemDoubleClicked(dlg.NLV->topLevelItem(select), 0);
                return dlg.result();
            }
            return int(QDialog::Accepted);
        };
        // OK counts as a choice even with "None" or no row selected, so the result is true in all
        // the data rows.
        QVERIFY(dlg.SelectSnapshot());
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], QStringList({"-", "None", "-", "-", "-"}));
        QCOMPARE(rows[1].mid(0, 2), QStringList({"1", "boot"}));
        QCOMPARE(rows[2].mid(0, 2), QStringList({"2", "after update"}));
        // The fourth column holds the time the snapshot was made, which differs from run to run,
        // so only its shape is checked.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(rows[2][3])
                    .hasMatch());
        // SavedState holds the id and the name, as in "2 - after update", while Snapshot holds the
        // id alone.
        QCOMPARE(IniFile::readString(vm, "Advanced", "SavedState", "?"), savedState);
        QCOMPARE(IniFile::readString(vm, "Advanced", "Snapshot", "?"), snapshot);
        // The tool's output is in the hidden output buffer.
        QVERIFY(pf.ctx().logMemo.join('\n').contains("after update"));
    }

    void nothingWritten_data()
    {
        QTest::addColumn<QString>("qemuPath");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("rows"); // -1: no dialog
        QTest::newRow("tool cannot start")
            << "/no/such/folder" << false << QStringList{"Cannot retrieve VM snapshots at present"}
            << -1;
        // The three rows are "None" and the two snapshots.
        QTest::newRow("cancel") << "{VT}\\qemu" << true << QStringList() << 3;
    }

    void nothingWritten()
    {
        QFETCH(QString, qemuPath);
        QFETCH(bool, cancel);
        QFETCH(QStringList, messages);
        QFETCH(int, rows);
        TestProgramFolder pf;
        ScriptedPrompter p;
        pf.ctx().prompter = &p;
        const QString vm = pf.addVm("M", {{"General", "Qemu Path", qemuPath},
                                          {"Drives", "HDA", m_twoSnapshots},
                                          {"Advanced", "Snapshot", "9"}});
        pf.select(vm);
        // Comparing the bytes of the whole file catches a change to any key, not just to Snapshot.
        const QByteArray before = TestProgramFolder::readAll(vm);
        ImageLists images;
        TSnapshots dlg(pf.ctx(), images);
        dlg.selectedVm = [&pf] { return pf.vm(); };
        // Stays at -1 if the handler never runs, which is how the test sees that no dialog was
        // opened.
        int shown = -1;
        p.dialogHandler = [&](QObject *) {
            shown = dlg.NLV->topLevelItemCount();
            // Selects a real snapshot, so that cancelling has a choice to throw away.
            dlg.NLV->setCurrentItem(dlg.NLV->topLevelItem(1));
            return cancel ? int(QDialog::Rejected) : int(QDialog::Accepted);
        };
        QVERIFY(!dlg.SelectSnapshot());
        QCOMPARE(shown, rows);
        QCOMPARE(p.messageTexts(), messages);
        if (!messages.isEmpty())
            QCOMPARE(p.messages[0].type, MsgType::Error);
        QCOMPARE(TestProgramFolder::readAll(vm), before);
    }

    void imageWithoutSnapshotsShowsNoneOnly()
    {
        TestProgramFolder pf;
        ScriptedPrompter p;
        pf.ctx().prompter = &p;
        const QString vm = pf.addVm("M", {{"Drives", "HDA", m_noSnapshots}});
        pf.select(vm);
        ImageLists images;
        TSnapshots dlg(pf.ctx(), images);
        dlg.selectedVm = [&pf] { return pf.vm(); };
        int shown = -1;
        p.dialogHandler = [&](QObject *) {
            shown = dlg.NLV->topLevelItemCount();
            return int(QDialog::Accepted);
        };
        QVERIFY(dlg.SelectSnapshot());
        QCOMPARE(shown, 1);
        // The VM starts without this key, so an empty value instead of "?" proves that accepting
        // "None" wrote it.
        QCOMPARE(IniFile::readString(vm, "Advanced", "Snapshot", "?"), QString());
    }
};

QTEST_MAIN(TestSnapshots)
#include "tst_snapshots.moc"
