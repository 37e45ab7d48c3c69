#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"

#include "platform/IniFile.h"
#include "shell/Startup.h"
#include "shell/StoreWatcher.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/Stores.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestStores : public QObject
{
    Q_OBJECT
private slots:
    void freshFolderGetsTables();
    void damagedTableIsKept();
    void emptyStoreTable();
    void catalogueOrderAndIcons();
    void picturesReadWhenLookedAt();
    void picturesReadInSteps();
    void watcherStartsFromCatalogueListing();
    void catalogueListedAhead();
    void vmFileNames();
    void vmFileNamesOrder_data();
    void vmFileNamesOrder();
    void storePaths_data();
    void storePaths();
    void resolveImagePath();
    void newRandomId();
    void storeDialogCommands();
    void storeRefusals();

private:
    static QStringList texts(const CatalogueModel &m)
    {
        QStringList t;
        for (int i = 0; i < m.vmCount(); ++i)
            t << m.vm(i).text;
        return t;
    }
};

void TestStores::freshFolderGetsTables()
{
    TestProgramFolder pf;
    AppContext &ctx = pf.ctx();
    QVERIFY2(ctx.tableErrors.isEmpty(), qPrintable(ctx.tableErrors.join('\n')));
    QVERIFY(ctx.vmStoreDb && ctx.processDb && ctx.opsysDb);
    const QList<DbfRow> stores = ctx.vmStoreDb->rows();
    QCOMPARE(stores.size(), 1);
    QCOMPARE(stores.first().values, (QStringList{"Default VM Store", "0", "{VT}\\VMs"}));
    QVERIFY(QDir(pf.file("VMs")).exists());
    QVERIFY(ctx.processDb->rows().isEmpty());
    QVERIFY(ctx.opsysDb->rows().size() >= 10);
    // Every preset has numeric sizes.
    for (const DbfRow &r : ctx.opsysDb->rows()) {
        QVERIFY(r.value(1).toInt() > 0);
        QVERIFY(r.value(2).toInt() > 0);
    }
    // A second start opens what is there and creates nothing twice.
    OpenTables(ctx);
    QCOMPARE(ctx.vmStoreDb->rows().size(), 1);
}

void TestStores::damagedTableIsKept()
{
    TestProgramFolder pf(false);
    const QByteArray garbage("\x1c not a table at all, just bytes................................");
    pf.writeFile("vmstore.dat", garbage);
    OpenTables(pf.ctx());
    QVERIFY(!pf.ctx().vmStoreDb);
    QCOMPARE(pf.ctx().tableErrors.size(), 1);
    QVERIFY(pf.ctx().tableErrors.first().contains("vmstore.dat"));
    QCOMPARE(TestProgramFolder::readAll(pf.file("vmstore.dat")), garbage);
    // The other tables are still made and usable.
    QVERIFY(pf.ctx().processDb && pf.ctx().opsysDb);
    CatalogueModel m;
    QCOMPARE(BuildCatalogue(pf.ctx(), m), QString("Total Virtual Machines: 0"));
}

void TestStores::emptyStoreTable()
{
    TestProgramFolder pf;
    QVERIFY(pf.ctx().vmStoreDb->remove(1));
    CatalogueModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(BuildCatalogue(pf.ctx(), m), QString("Total Virtual Machines: 0"));
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.root().text, QString("Virtual Machines"));
    QCOMPARE(m.root().data, QString("TOP"));
    QCOMPARE(m.vmCount(), 0);
}

void TestStores::catalogueOrderAndIcons()
{
    TestProgramFolder pf;
    pf.addVm("b");
    pf.addVm("a", {{"General", "Status", "Running"}});
    pf.addVm("c", {{"General", "Status", "running"}}); // not exactly "Running"
    pf.writeFile("VMs/notes.txt", "x");
    QDir().mkpath(pf.file("VMs/folder.vm2")); // a folder is no VM
    const QString second = pf.file("second");
    pf.addVm("z", {}, second);
    QVERIFY(pf.ctx().vmStoreDb->append({"Second", "id2", second}));

    CatalogueModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(BuildCatalogue(pf.ctx(), m), QString("Total Virtual Machines: 4"));
    // Nodes are inserted first: the last file of the last store is on top.
    QCOMPARE(texts(m), (QStringList{"z", "c", "b", "a"}));
    QCOMPARE(m.vm(3).data, pf.file("VMs/a.vm2"));
    QCOMPARE(m.vm(3).image, 8);
    QCOMPARE(m.vm(3).selectedImage, 8);
    QCOMPARE(m.vm(1).image, 0);
    QCOMPARE(m.vm(0).data, second + "/z.vm2");
    QCOMPARE(m.data(m.vmIndex(0), CatalogueModel::DataRole).toString(), second + "/z.vm2");

    // Two rows with one folder list its VMs twice.
    QVERIFY(pf.ctx().vmStoreDb->append({"Again", "id3", second}));
    BuildCatalogue(pf.ctx(), m);
    // The first look after a change scans the rows, the next ones use an
    // index: both find every node of a name, top first.
    QCOMPARE(m.rowsWithText("z"), (QList<int>{0, 1}));
    QCOMPARE(m.rowsWithText("z"), (QList<int>{0, 1}));
    QCOMPARE(m.rowsWithText("b"), QList<int>{3});
    QCOMPARE(m.rowsWithText("z.vm2"), QList<int>{});
    QCOMPARE(texts(m), (QStringList{"z", "z", "c", "b", "a"}));
}

// A node's picture is read from its file when something first looks at it
// (the tree drawing the row, the tracker): a large catalogue shows without
// reading every file first, and shows each file as it is by then.
void TestStores::picturesReadWhenLookedAt()
{
    TestProgramFolder pf;
    pf.addVm("a", {{"General", "Status", "Running"}});
    pf.addVm("b");
    pf.addVm("c");
    pf.addVm("d", {{"General", "Status", "Running"}});
    CatalogueModel m;
    m.setDecorationProvider([](int image) { return QVariant(image * 10); });
    BuildCatalogue(pf.ctx(), m); // d, c, b, a
    // Names come without reading the files.
    QCOMPARE(m.findByText("b"), 2);
    QCOMPARE(m.named(3).data, pf.file("VMs/a.vm2"));
    QCOMPARE(m.data(m.vmIndex(1), Qt::DisplayRole).toString(), QString("c"));
    // Another program starts b and stops a before anything looked.
    QVERIFY(IniFile::writeString(pf.file("VMs/b.vm2"), "General", "Status", "Running"));
    QVERIFY(IniFile::writeString(pf.file("VMs/a.vm2"), "General", "Status", "Stopped"));
    QCOMPARE(m.data(m.vmIndex(2), Qt::DecorationRole).toInt(), 80);
    QCOMPARE(m.data(m.vmIndex(2), CatalogueModel::SelectedImageRole).toInt(), 8);
    QCOMPARE(m.vm(3).image, 0);
    QCOMPARE(m.data(m.vmIndex(0), CatalogueModel::ImageRole).toInt(), 8);
    // A picture set before it was read stays; the other still comes from the file.
    m.setSelectedImage(1, 8);
    QCOMPARE(m.vm(1).image, 0);
    QCOMPARE(m.vm(1).selectedImage, 8);
    // The root has no file.
    QCOMPARE(m.data(m.rootIndex(), CatalogueModel::ImageRole).toInt(), 0);
}

// The pictures nobody looked at yet are read a few at a time, top rows
// first, each once.
void TestStores::picturesReadInSteps()
{
    CatalogueModel m;
    QStringList read;
    m.setPictureSource([&read](const QString &data) {
        read << data;
        return data.endsWith('!') ? 8 : 0;
    });
    m.resetWithRoot();
    QList<CatalogueModel::Node> nodes;
    for (const QString &d : {"p0", "p1!", "p2", "p3!", "p4"})
        nodes.append({d, d, CatalogueModel::Unread, CatalogueModel::Unread});
    m.insertEachFirst(nodes); // p4 on top
    QCOMPARE(m.vm(1).image, 8);
    QVERIFY(m.readSomePictures(2));
    QCOMPARE(read, (QStringList{"p3!", "p4", "p2"}));
    QVERIFY(!m.readSomePictures(5));
    QCOMPARE(read, (QStringList{"p3!", "p4", "p2", "p1!", "p0"}));
    QVERIFY(!m.readSomePictures(0));
    for (int row = 0; row < m.vmCount(); ++row)
        QCOMPARE(m.vm(row).selectedImage, row % 2 ? 8 : 0);
    QCOMPARE(read.size(), 5);
    // A machine added later is read in its turn.
    m.insertFirst({"p5", "p5", CatalogueModel::Unread, CatalogueModel::Unread});
    QVERIFY(m.readSomePictures(0));
    QVERIFY(!m.readSomePictures(1));
    QCOMPARE(read.last(), QString("p5"));
}

// The watcher starts from the catalogue's own listing of each store folder;
// a machine made between that listing and the watch is still reported.
void TestStores::watcherStartsFromCatalogueListing()
{
    TestProgramFolder pf;
    pf.addVm("a");
    LoadStoreLists(pf.ctx());
    CatalogueModel m;
    QHash<QString, QStringList> listed;
    BuildCatalogue(pf.ctx(), m, &listed);
    QCOMPARE(listed, (QHash<QString, QStringList>{{pf.file("VMs"), {"a.vm2"}}}));

    StoreWatcher early;
    early.setSettleInterval(10);
    QSignalSpy earlyChanges(&early, &StoreWatcher::vmFilesChanged);
    early.watchStores(pf.ctx(), listed);
    QTest::qWait(50);
    QCOMPARE(earlyChanges.size(), 0); // the second look finds what the catalogue found

    pf.addVm("b");
    QTRY_COMPARE(earlyChanges.size(), 1);
    StoreWatcher late;
    late.setSettleInterval(10);
    QSignalSpy lateChanges(&late, &StoreWatcher::vmFilesChanged);
    late.watchStores(pf.ctx(), listed);
    const QString c = pf.addVm("c"); // before the folder is watched
    QTRY_COMPARE(lateChanges.size(), 1);
    QTest::qWait(50);
    QCOMPARE(lateChanges.size(), 1);
    // Watched by now.
    QVERIFY(QFile::remove(c));
    QTRY_COMPARE(lateChanges.size(), 2);
    QTRY_COMPARE(earlyChanges.size(), 3);
}

// The window lists the stores while it builds itself; the catalogue is the
// one a listing at build time gives, and nothing listed ahead is used twice.
void TestStores::catalogueListedAhead()
{
    TestProgramFolder pf;
    pf.addVm("b");
    pf.addVm("a");
    const QString second = pf.file("second");
    pf.addVm("z", {}, second);
    QVERIFY(pf.ctx().vmStoreDb->append({"Second", "id2", second}));

    StoreListingAhead ahead;
    ahead.start(pf.ctx());
    // A store that came after the listing is listed when the catalogue is built.
    const QString third = pf.file("third");
    pf.addVm("t", {}, third);
    QVERIFY(pf.ctx().vmStoreDb->append({"Third", "id3", third}));

    CatalogueModel m;
    QHash<QString, QStringList> listed;
    QCOMPARE(BuildCatalogue(pf.ctx(), m, &listed, &ahead), QString("Total Virtual Machines: 4"));
    QCOMPARE(texts(m), (QStringList{"t", "z", "b", "a"}));
    QCOMPARE(listed.value(pf.file("VMs")), (QStringList{"a.vm2", "b.vm2"}));

    // Later catalogues list again.
    pf.addVm("c");
    BuildCatalogue(pf.ctx(), m, nullptr, &ahead);
    QCOMPARE(texts(m), (QStringList{"t", "z", "c", "b", "a"}));

    // A folder without a store table lists nothing ahead.
    QTemporaryDir empty;
    AppContext none;
    none.programFolder = empty.path();
    StoreListingAhead nothing;
    nothing.start(none);
    QVERIFY(!nothing.take(pf.file("VMs")));
}

// What counts as a machine file of a store folder.
void TestStores::vmFileNames()
{
    QTemporaryDir dir;
    const auto make = [&dir](const QString &name) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    for (const QString &n : {"b.vm2", "A.VM2", ".hidden.vm2", "notes.txt", "b.vm2.bak", "Z.vm2"})
        make(n);
    QVERIFY(QDir().mkpath(dir.filePath("folder.vm2")));
    QVERIFY(QFile::link(dir.filePath("b.vm2"), dir.filePath("link.vm2")));
    QVERIFY(QFile::link(dir.filePath("folder.vm2"), dir.filePath("dirlink.vm2")));
    QVERIFY(QFile::link(dir.filePath("missing"), dir.filePath("dangling.vm2")));
    QCOMPARE(VmFileNames(dir.path()),
             (QStringList{".hidden.vm2", "A.VM2", "Z.vm2", "b.vm2", "link.vm2"}));
    QCOMPARE(VmFileNames(dir.filePath("nowhere")), QStringList());
}

// The order is QString's, whatever the names' bytes are: prefixes, longer
// names, and names whose UTF-8 and UTF-16 orders differ.
void TestStores::vmFileNamesOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("prefixes") << QStringList{"vm10.vm2",     "vm1.vm2",      "vm.vm2",
                                             "vm1 .vm2",     "vm100000.vm2", "vm10000.vm2",
                                             "vm1000000.vm2"};
    QTest::newRow("whole words") << QStringList{"abcd.vm2",  "abcdabcdabcd.vm2", "abc.vm2",
                                                "abcde.vm2", "abcdabcd.vm2",     "abcdabc.vm2"};
    QTest::newRow("high bytes") << QStringList{"~.vm2", "z.vm2", "\u00e9a.vm2", "a.vm2"};
    // U+FF21 sorts after U+1F600 in UTF-16 (a surrogate pair) but before it
    // in UTF-8.
    QTest::newRow("beyond the basic plane") << QStringList{
        QString::fromUtf8("\xef\xbc\xa1.vm2"), QString::fromUtf8("\xf0\x9f\x98\x80.vm2"), "a.vm2"};
}

void TestStores::vmFileNamesOrder()
{
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    for (const QString &n : std::as_const(names)) {
        QFile f(dir.filePath(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QStringList expected = names;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(VmFileNames(dir.path()), expected);
}

void TestStores::storePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("count");
    QTest::newRow("placeholder") << "{VT}\\other" << 1;
    // The placeholder is case-sensitive: {vt} is a literal folder name.
    QTest::newRow("lower-case placeholder") << "{vt}\\other" << 0;
    QTest::newRow("missing folder") << "/nonexistent/vt-store" << 0;
    QTest::newRow("empty path") << "" << 0;
}

void TestStores::storePaths()
{
    QFETCH(QString, path);
    QFETCH(int, count);
    TestProgramFolder pf;
    QVERIFY(pf.ctx().vmStoreDb->remove(1));
    pf.addVm("x", {}, pf.file("other"));
    QVERIFY(pf.ctx().vmStoreDb->append({"S", "s1", path}));
    CatalogueModel m;
    BuildCatalogue(pf.ctx(), m);
    QCOMPARE(m.vmCount(), count);
}

void TestStores::resolveImagePath()
{
    TestProgramFolder pf;
    AppContext &ctx = pf.ctx();
    QVERIFY(ctx.vmStoreDb->append({"Lab", "LAB1", "/srv/lab"}));
    pf.select(pf.addVm("v", {{"General", "VM Store ID", "LAB1"}}));
    QString out = "unset";
    QVERIFY(ResolveImagePath(ctx, pf.vm(), "a.qcow2", &out));
    QCOMPARE(out, QString("/srv/lab/a.qcow2"));
    QVERIFY(ResolveImagePath(ctx, pf.vm(), "/img/a.qcow2", &out));
    QCOMPARE(out, QString("/img/a.qcow2"));
    QVERIFY(ResolveImagePath(ctx, pf.vm(), "C:\\img\\a.qcow2", &out));
    QCOMPARE(out, QString("C:\\img\\a.qcow2"));

    // The default store's placeholder is expanded.
    pf.select(pf.addVm("w", {{"General", "VM Store ID", "0"}}));
    QVERIFY(ResolveImagePath(ctx, pf.vm(), "b.img", &out));
    QCOMPARE(out, pf.path() + "/VMs/b.img");

    // No store: the output stays as the caller set it.
    pf.select(pf.addVm("u", {{"General", "VM Store ID", "gone"}}));
    out = "unchanged";
    QVERIFY(!ResolveImagePath(ctx, pf.vm(), "c.img", &out));
    QCOMPARE(out, QString("unchanged"));
    DbfRow row;
    QVERIFY(!FindStoreOfVM(ctx, pf.vm(), &row));
    // An id with a quote matches only itself.
    QVERIFY(ctx.vmStoreDb->append({"Q", "it's", "/q"}));
    pf.select(pf.addVm("q", {{"General", "VM Store ID", "it's"}}));
    QVERIFY(FindStoreOfVM(ctx, pf.vm(), &row));
    QCOMPARE(row.value(StorePath), QString("/q"));
}

void TestStores::newRandomId()
{
    const QString alphabet = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = NewRandomId();
        QCOMPARE(id.size(), 20);
        for (QChar c : id)
            QVERIFY2(alphabet.contains(c), qPrintable(id));
        seen.insert(id);
    }
    // Ids made in quick succession differ.
    QCOMPARE(seen.size(), 200);
}

void TestStores::storeDialogCommands()
{
    TestProgramFolder pf;
    AppContext &ctx = pf.ctx();
    ScriptedPrompter p;
    ctx.prompter = &p;
    LoadStoreLists(ctx);
    QCOMPARE(ctx.storeNames, QStringList{"Default VM Store"});

    // Add: a name, then a folder.
    p.inputs = {{true, "Lab"}};
    p.folders = {{true, "/srv/lab"}};
    QVERIFY(StoresAddNew(ctx));
    QCOMPARE(ctx.storeNames, (QStringList{"Default VM Store", "Lab"}));
    QCOMPARE(ctx.storePaths, (QStringList{"{VT}\\VMs", "/srv/lab"}));
    QCOMPARE(ctx.storeIds.size(), 2);
    QCOMPARE(ctx.storeIds.at(1).size(), 20);
    QCOMPARE(p.inputPrompts.last(), QString("VM Store Name|Enter a name for the new VM Store|"));
    QCOMPARE(p.folderTitles.last(), QString("Select New VM Store Folder"));
    const QString labId = ctx.storeIds.at(1);

    // Cancelling either question changes nothing.
    p.inputs = {{false, ""}};
    QVERIFY(!StoresAddNew(ctx));
    p.inputs = {{true, "X"}};
    p.folders = {{false, ""}};
    QVERIFY(!StoresAddNew(ctx));
    QCOMPARE(ctx.vmStoreDb->rows().size(), 2);

    // Edit: prefilled name; a folder must be chosen again.
    p.inputs = {{true, "Lab 2"}};
    p.folders = {{true, "/srv/lab2"}};
    QVERIFY(StoresEditSelected(ctx, labId));
    QCOMPARE(p.inputPrompts.last(), QString("VM Store Name|VM Store Name ?|Lab"));
    QCOMPARE(ctx.storeNames.at(1), QString("Lab 2"));
    QCOMPARE(ctx.storePaths.at(1), QString("/srv/lab2"));
    QCOMPARE(ctx.storeIds.at(1), labId);
    p.inputs = {{true, "Renamed"}};
    p.folders = {{false, ""}};
    QVERIFY(!StoresEditSelected(ctx, labId));
    QCOMPARE(ctx.vmStoreDb->rows().at(1).value(StoreDsName), QString("Lab 2"));

    // Delete after Yes; No keeps the row.
    p.answers = {MsgAnswer::No};
    QVERIFY(!StoresDeleteSelected(ctx, labId));
    QCOMPARE(ctx.vmStoreDb->rows().size(), 2);
    p.answers = {MsgAnswer::Yes};
    QVERIFY(StoresDeleteSelected(ctx, labId));
    QCOMPARE(
        p.messages.last().text,
        QString(
            "Are you sure you wish to delete this VM Store (All Contents will not be deleted) ?"));
    QCOMPARE(ctx.storeNames, QStringList{"Default VM Store"});
}

void TestStores::storeRefusals()
{
    TestProgramFolder pf;
    AppContext &ctx = pf.ctx();
    ScriptedPrompter p;
    ctx.prompter = &p;
    QVERIFY(!StoresDeleteSelected(ctx, "0"));
    QVERIFY(!StoresDeleteSelected(ctx, ""));
    QVERIFY(!StoresEditSelected(ctx, "0"));
    QCOMPARE(p.messageTexts(), (QStringList{"You cannot delete the default VM Store",
                                            "You cannot delete the default VM Store",
                                            "You cannot modify the default VM Store"}));
    QCOMPARE(p.messages.first().type, MsgType::Warning);
    QCOMPARE(ctx.vmStoreDb->rows().size(), 1);
}

QTEST_GUILESS_MAIN(TestStores)
#include "tst_stores.moc"
