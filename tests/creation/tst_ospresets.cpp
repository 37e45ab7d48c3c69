/*
 * Checks the operating system presets at two levels: the functions that find, add, edit and delete
 * rows of opsys.dat, and the dialogs over them. Each test builds an OsFolder with its own rows and
 * a scripted prompter, whose dialogHandler acts as the user in the edit dialog and whose answers
 * reply to questions. Results are read back as joined strings, from the table by table() and from
 * the dialog's list by listRows(). Rows are addressed by name, so the first of several equal names
 * is the one acted on.
 */
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "creation/OsPresets.h"
#include "creation/ui/TNewOpsys.h"
#include "creation/ui/TOpsys.h"
#include "creation/ui/TSelOPSys.h"
#include "platform/ui/ImageLists.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

// A program folder whose opsys.dat holds exactly the given rows.
struct OsFolder
{
    // false leaves the usual tables out, because opsys.dat is created just below.
    TestProgramFolder folder{false};
    ScriptedPrompter prompter;

    explicit OsFolder(const QList<OsPreset> &rows)
    {
        const QString path = folder.file(QStringLiteral("opsys.dat"));
        QString error;
        // Column order is DISK before RAM, while OsPreset is filled as name, RAM, disk. A preset
        // {"Linux", "512", "8000"} is therefore stored as Linux, 8000, 512.
        if (!DbfTable::create(
                path, {{"NAME", 100}, {"DISK", 20}, {"RAM", 20}, {"INDEX", 20}, {"HARDWARE", 200}},
                &error))
            qFatal("%s", qPrintable(error));
        folder.ctx().opsysDb = DbfTable::open(path, &error);
        folder.ctx().prompter = &prompter;
        // INDEX and HARDWARE get the fixed values 7 and hw, so an edit that overwrites them shows
        // up in table().
        for (const OsPreset &p : rows)
            folder.ctx().opsysDb->append(
                {p.name, p.disk, p.ram, QStringLiteral("7"), QStringLiteral("hw")});
    }
    AppContext &ctx() { return folder.ctx(); }
    QStringList table()
    {
        QStringList out;
        for (const DbfRow &r : folder.ctx().opsysDb->rows())
            out << r.values.join(QLatin1Char(','));
        return out;
    }
};

class TestOsPresets : public QObject
{
    Q_OBJECT

    static QStringList listRows(const QTreeWidget *lv)
    {
        QStringList out;
        for (int i = 0; i < lv->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = lv->topLevelItem(i);
            out << it->text(0) + QLatin1Char('|') + it->text(1) + QLatin1Char('|') + it->text(2);
        }
        return out;
    }

private slots:
    void logicActsOnTheFirstOfDuplicateNames()
    {
        OsFolder f({{"Linux", "512", "8000"}, {"BSD", "256", "4000"}, {"Linux", "1024", "9000"}});
        OsPreset p;
        QVERIFY(FindOsPreset(f.ctx(), QStringLiteral("Linux"), &p));
        QCOMPARE(p.ram, QStringLiteral("512"));
        QVERIFY(!FindOsPreset(f.ctx(), QStringLiteral("linux"), &p)); // exact, case-sensitive

        QString error;
        // The edit renames the first Linux; the other one keeps its name, and so becomes the first
        // match for the delete below.
        QVERIFY(
            EditOsPreset(f.ctx(), QStringLiteral("Linux"), {"Linux 6", "768", "12000"}, &error));
        // DISK, RAM order in the table; INDEX and HARDWARE untouched.
        QCOMPARE(f.table(), QStringList({"Linux 6,12000,768,7,hw", "BSD,4000,256,7,hw",
                                         "Linux,9000,1024,7,hw"}));
        QVERIFY(DeleteOsPreset(f.ctx(), QStringLiteral("Linux"), &error));
        QCOMPARE(f.table(), QStringList({"Linux 6,12000,768,7,hw", "BSD,4000,256,7,hw"}));
        QVERIFY(!DeleteOsPreset(f.ctx(), QStringLiteral("Solaris"), &error));
        QVERIFY(!EditOsPreset(f.ctx(), QStringLiteral("Solaris"), {"x", "1", "1"}, &error));

        // No validation: empty and duplicate names are stored as given.
        QVERIFY(AddOsPreset(f.ctx(), {"", "0", "0"}, &error));
        QVERIFY(AddOsPreset(f.ctx(), {"BSD", "64", "100"}, &error));
        // The first two rows are the old ones. Added rows get an empty INDEX and HARDWARE, hence
        // the two trailing commas, and the second BSD stands beside the first.
        QCOMPARE(f.table().mid(2), QStringList({",0,0,,", "BSD,100,64,,"}));
    }

    void dialogAddEditDelete()
    {
        OsFolder f({{"DOS", "16", "500"}, {"Linux", "512", "8000"}, {"Linux", "1024", "9000"}});
        ImageLists images;
        // One edit dialog serves both adding and editing, so each opening must refill its fields;
        // seen records what they held on opening. It is declared before dlg, which is given a
        // pointer to it.
        TNewOpsys def;
        TOpsys dlg(f.ctx(), images, &def);
        dlg.RefreshOsList();
        QCOMPARE(listRows(dlg.HLV),
                 QStringList({"DOS|16|500", "Linux|512|8000", "Linux|1024|9000"}));

        // Add: fields start at "", 256, 10000; the new row comes last.
        QStringList seen;
        f.prompter.dialogHandler = [&](QObject *d) {
            auto *n = qobject_cast<TNewOpsys *>(d);
            seen << n->Name->text() + QLatin1Char('|') + n->ramText() + QLatin1Char('|') +
                        n->driveText();
            n->Name->setText(QStringLiteral("Haiku"));
            // The drive size is left alone, so the stored 10000 comes from the field's starting
            // value.
            n->Ram->setValue(128);
            return int(QDialog::Accepted);
        };
        dlg.AddNew->trigger();
        QCOMPARE(seen.last(), QStringLiteral("|256|10000"));
        QCOMPARE(listRows(dlg.HLV).last(), QStringLiteral("Haiku|128|10000"));

        // Editing the second "Linux" row opens and changes the first one.
        f.prompter.dialogHandler = [&](QObject *d) {
            auto *n = qobject_cast<TNewOpsys *>(d);
            seen << n->Name->text() + QLatin1Char('|') + n->ramText() + QLatin1Char('|') +
                        n->driveText();
            return int(QDialog::Accepted); // "Create" without changes
        };
        // Row 2 is the Linux with 1024 MB, yet the dialog opens with 512: the row is looked up by
        // its name, and the first one of that name is found.
        dlg.HLV->setCurrentItem(dlg.HLV->topLevelItem(2));
        dlg.HLVDblClick();
        QCOMPARE(seen.last(), QStringLiteral("Linux|512|8000"));
        QCOMPARE(listRows(dlg.HLV).mid(1, 2), QStringList({"Linux|512|8000", "Linux|1024|9000"}));

        // Sizes the fields cannot show: kept as they are unless changed.
        QString error;
        // "abc" and "500MB" do not fit a number field. Accepting without a change must write back
        // the stored text, not the number the field shows instead.
        QVERIFY(EditOsPreset(f.ctx(), QStringLiteral("DOS"), {"DOS", "abc", "500MB"}, &error));
        dlg.RefreshOsList();
        dlg.HLV->setCurrentItem(dlg.HLV->topLevelItem(0));
        dlg.HLVDblClick();
        QCOMPARE(listRows(dlg.HLV).first(), QStringLiteral("DOS|abc|500MB"));
        f.prompter.dialogHandler = [&](QObject *d) {
            // Each field is kept on its own: a new RAM of 32 replaces "abc" while the disk stays
            // "500MB".
            qobject_cast<TNewOpsys *>(d)->Ram->setValue(32);
            return int(QDialog::Accepted);
        };
        dlg.HLV->setCurrentItem(dlg.HLV->topLevelItem(0));
        dlg.HLVDblClick();
        QCOMPARE(listRows(dlg.HLV).first(), QStringLiteral("DOS|32|500MB"));
        QVERIFY(EditOsPreset(f.ctx(), QStringLiteral("DOS"), {"DOS", "16", "500"}, &error));
        dlg.RefreshOsList();

        // Cancel writes nothing.
        f.prompter.dialogHandler = [](QObject *d) {
            qobject_cast<TNewOpsys *>(d)->Name->setText(QStringLiteral("changed"));
            return int(QDialog::Rejected);
        };
        dlg.HLV->setCurrentItem(dlg.HLV->topLevelItem(0));
        dlg.HLVDblClick();
        dlg.AddNew->trigger();
        // The same handler refuses both an edit and an add: four rows show that nothing was added,
        // the first row that nothing was changed.
        QCOMPARE(listRows(dlg.HLV).size(), 4);
        QCOMPARE(listRows(dlg.HLV).first(), QStringLiteral("DOS|16|500"));

        // Delete: No keeps the row; Yes removes the first row of that name.
        dlg.HLV->setCurrentItem(dlg.HLV->topLevelItem(2));
        f.prompter.answers = {MsgAnswer::No};
        dlg.DeleteSelected->trigger();
        QCOMPARE(listRows(dlg.HLV).size(), 4);
        QCOMPARE(
            f.prompter.messages.last().text,
            QStringLiteral("Are you sure you wish to delete this operating system definition ?"));
        dlg.HLV->setCurrentItem(dlg.HLV->topLevelItem(2));
        f.prompter.answers = {MsgAnswer::Yes};
        dlg.DeleteSelected->trigger();
        QCOMPARE(listRows(dlg.HLV),
                 QStringList({"DOS|16|500", "Linux|1024|9000", "Haiku|128|10000"}));
    }

    // The machine's choice list: every name in record order, free text kept.
    void choiceDialog()
    {
        OsFolder f({{"DOS", "16", "500"}, {"Linux", "512", "8000"}, {"Linux", "1024", "9000"}});
        TSelOPSys dlg;
        // Plan 9 is in no row: it is shown as the current text without becoming an entry.
        dlg.fill(f.ctx(), QStringLiteral("Plan 9"));
        QStringList names;
        for (int i = 0; i < dlg.Opsys->count(); ++i)
            names << dlg.Opsys->itemText(i);
        QCOMPARE(names, QStringList({"DOS", "Linux", "Linux"}));
        QCOMPARE(dlg.Opsys->currentText(), QStringLiteral("Plan 9"));
        // A second fill replaces the entries; appending would give 6 instead of 3.
        dlg.fill(f.ctx(), QStringLiteral("DOS"));
        QCOMPARE(dlg.Opsys->count(), 3);
        QCOMPARE(dlg.Opsys->currentText(), QStringLiteral("DOS"));
    }

    void emptyTable()
    {
        OsFolder f({});
        ImageLists images;
        TNewOpsys def;
        TOpsys dlg(f.ctx(), images, &def);
        dlg.RefreshOsList();
        QCOMPARE(dlg.HLV->topLevelItemCount(), 0);
        // With no row selected, both actions return before asking or opening anything.
        dlg.DeleteSelected->trigger();
        dlg.HLVDblClick();
        QVERIFY(f.prompter.messages.isEmpty());
        QVERIFY(f.prompter.dialogs.isEmpty());
    }
};

QTEST_MAIN(TestOsPresets)
#include "tst_ospresets.moc"
