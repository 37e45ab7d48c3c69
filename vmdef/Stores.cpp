/*
 * Keeps the table of VM stores and turns the stores' folders into the machine catalogue. Store
 * folders are scanned in one pass each, either on a worker thread through StoreListingAhead or
 * directly by BuildCatalogue, which feeds the resulting nodes to the model. Machine files carry
 * the id of their store, and that id is how a machine's store row and the full path of its disk
 * images are found. The add, delete and edit commands ask their questions first, write the table
 * last and then reload the lists in ctx, which otherwise go stale.
 */
#include "vmdef/Stores.h"

#include "platform/AppContext.h"
#include "platform/AtomicWrite.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/VMFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <strings.h>

// The three lists are index-aligned, one entry per record. They are cleared before the table
// check, so without an open table they end up empty rather than outdated.
void LoadStoreLists(AppContext &ctx)
{
    ctx.storeNames.clear();
    ctx.storePaths.clear();
    ctx.storeIds.clear();
    if (!ctx.vmStoreDb)
        return;
    const QList<DbfRow> rows = ctx.vmStoreDb->rows();
    for (const DbfRow &r : rows) {
        ctx.storeNames << r.value(StoreDsName);
        ctx.storePaths << r.value(StorePath);
        ctx.storeIds << r.value(StoreDsId);
    }
}

namespace {

// A node's picture from its file's "Status". Read when the node is first
// shown or looked at: reading a thousand files (an open, read and close
// each) before the window shows is most of a large catalogue's cost.
int RunningPicture(const QString &vmFile)
{
    // The comparison is exact: "Running" gives picture 8, while "running" or any other status
    // gives 0.
    return IniFile::readStringOnce(vmFile, QStringLiteral("General"), QStringLiteral("Status")) ==
                   QLatin1String("Running")
               ? 8
               : 0;
}

// A folder's machine files (VmFileNames) and its entries whose names begin
// with a dot (where stale temporary files are), from one pass: no string is
// made for the other entries.
StoreFolderListing ListVmFiles(const QString &folder)
{
    StoreFolderListing l;
    // The two tests are independent: a regular file ".old.VM2" lands in both lists. The length
    // test keeps name + length - 4 from pointing before the name; ".vm2" itself, with length 4,
    // still passes.
    ForEachFolderEntry(folder, [&](const char *name, std::size_t length, bool regular, bool link) {
        if (name[0] == '.')
            l.hidden.append({QString::fromUtf8(name, qsizetype(length)), regular, link});
        // Only regular files: a FIFO or device named *.vm2 is no machine.
        if (regular && length >= 4 && ::strncasecmp(name + length - 4, ".vm2", 4) == 0)
            l.vmFiles.append(QString::fromUtf8(name, qsizetype(length)));
    });
    // Name order stands in for the order a Windows volume lists names in.
    std::sort(l.vmFiles.begin(), l.vmFiles.end());
    return l;
}

} // namespace

// Uses the same scan as the catalogue, so both agree on what counts as a machine file, but builds
// no nodes.
QStringList VmFileNames(const QString &folder)
{
    return ListVmFiles(folder).vmFiles;
}

namespace {

StoreFolderListing ListStoreFolder(const QString &folder)
{
    StoreFolderListing l = ListVmFiles(folder);
    // Nodes follow the sorted order of vmFiles, so the catalogue inherits that order.
    l.nodes.reserve(l.vmFiles.size());
    // Named when first shown or looked at, as their pictures are read.
    for (const QString &file : std::as_const(l.vmFiles))
        l.nodes.append({file, folder, CatalogueModel::Unread, CatalogueModel::Unread, false});
    return l;
}

} // namespace

// Opens the table itself instead of using ctx.vmStoreDb, and closes it on return. A missing or
// unreadable table leaves the worker unstarted, and take() then finds nothing.
void StoreListingAhead::start(const AppContext &ctx)
{
    const QString table = ctx.programFile(QStringLiteral("vmstore.dat"));
    if (!QFileInfo::exists(table))
        return;
    std::unique_ptr<DbfTable> db = DbfTable::open(table, nullptr);
    if (!db)
        return;
    QStringList folders;
    for (const DbfRow &r : db->rows()) {
        const QString folder = StoredPathToNative(ctx.programFolder, r.value(StorePath));
        // Two rows may name the same folder; it is scanned once here.
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    // The folder list is captured by value and the worker never touches ctx or the table. Results
    // come back only through the future, so no lock is needed. Destroying a future from std::async
    // waits for the worker to finish.
    m_worker = std::async(std::launch::async, [folders] {
        QHash<QString, StoreFolderListing> listed;
        for (const QString &f : folders)
            listed.insert(f, ListStoreFolder(f));
        return listed;
    });
}

std::optional<StoreFolderListing> StoreListingAhead::take(const QString &folder)
{
    // get() makes the future invalid, so only the first call waits, and it waits for all folders,
    // not just the one asked for. Later calls go straight to m_listed.
    if (m_worker.valid())
        m_listed = m_worker.get();
    const auto it = m_listed.find(folder);
    if (it == m_listed.end())
        return std::nullopt;
    // The listing is moved out and its entry erased, so a second request for the same folder
    // returns nullopt instead of an emptied listing.
    StoreFolderListing l = std::move(*it);
    m_listed.erase(it);
    return l;
}

// Rows are handled in record order. The folder must be derived exactly as in
// StoreListingAhead::start, since the native path is the key for take(); a mismatch would only
// cost a second scan.
QString BuildCatalogue(const AppContext &ctx, CatalogueModel &model,
                       QHash<QString, QStringList> *listed, StoreListingAhead *ahead)
{
    model.resetWithRoot();
    const QList<DbfRow> rows = ctx.vmStoreDb ? ctx.vmStoreDb->rows() : QList<DbfRow>();
    QList<CatalogueModel::Node> nodes;
    for (const DbfRow &r : rows) {
        const QString folder = StoredPathToNative(ctx.programFolder, r.value(StorePath));
        if (folder.isEmpty())
            continue;
        // One listing for the machines, the stale temporary files and the watcher.
        std::optional<StoreFolderListing> early = ahead ? ahead->take(folder) : std::nullopt;
        StoreFolderListing listing = early ? std::move(*early) : ListStoreFolder(folder);
        RemoveStaleTempFiles(folder, listing.hidden);
        if (listed)
            listed->insert(folder, listing.vmFiles);
        // The first store's nodes are moved in whole, which spares a copy when there is a single
        // store.
        if (nodes.isEmpty())
            nodes = std::move(listing.nodes);
        else
            nodes.append(listing.nodes);
    }
    // Set before the nodes go in, so a view that asks for a picture on insertion already has a
    // source.
    model.setPictureSource(RunningPicture);
    // One change for the views, not one per machine.
    model.insertEachFirst(std::move(nodes));
    return QStringLiteral("Total Virtual Machines: %1").arg(model.vmCount());
}

bool FindStoreOfVM(const AppContext &ctx, const QString &vmPath, DbfRow *row)
{
    if (!ctx.vmStoreDb)
        return false;
    const QString id = ReadVMKey(vmPath, QStringLiteral("General"), QStringLiteral("VM Store ID"));
    // A machine without a store id belongs to no store, not to a row whose
    // id happens to be empty.
    if (id.isEmpty())
        return false;
    // A recno of 0 means no match. row is written only on success and may be null when the caller
    // just wants the answer.
    const DbfRow found = ctx.vmStoreDb->findFirst(QStringLiteral("DSID"), id);
    if (found.recno == 0)
        return false;
    if (row)
        *row = found;
    return true;
}

// The name is joined in the stored, backslash form and converted afterwards: store path D:\VMs and
// name disk.img become D:\VMs\disk.img, which StoredPathToNative then turns into a native path.
bool ResolveImagePath(const AppContext &ctx, const QString &vmPath, const QString &name,
                      QString *path)
{
    if (HasFolderPart(name)) {
        *path = name;
        return true;
    }
    DbfRow row;
    if (!FindStoreOfVM(ctx, vmPath, &row))
        return false;
    *path = StoredPathToNative(ctx.programFolder, row.value(StorePath) + QLatin1Char('\\') + name);
    return true;
}

QString NewRandomId()
{
    static const char alphabet[] = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
    static_assert(sizeof(alphabet) == 61, "60 characters");
    QRandomGenerator *gen = QRandomGenerator::global();
    QString id;
    id.reserve(20);
    for (int i = 0; i < 20; ++i)
        id += QLatin1Char(alphabet[gen->bounded(60)]);
    return id;
}

// Always returns false so that callers can return its result directly. An empty error text shows
// no message.
static bool reportTableError(AppContext &ctx, const QString &error)
{
    if (!error.isEmpty())
        ctx.prompter->message(MsgType::Error, error, MsgButtons::Ok);
    return false;
}

bool StoresAddNew(AppContext &ctx)
{
    if (!ctx.vmStoreDb)
        return false;
    QString name;
    if (!ctx.prompter->inputBox(QStringLiteral("VM Store Name"),
                                QStringLiteral("Enter a name for the new VM Store"), &name))
        return false;
    QString folder;
    if (!ctx.prompter->browseForFolder(QStringLiteral("Select New VM Store Folder"), &folder))
        return false;
    QString error;
    // Values go in StoreField order: name, id, folder. Cancelling either question returns before
    // this point, leaving the table untouched.
    if (!ctx.vmStoreDb->append({name, NewRandomId(), folder}, &error))
        return reportTableError(ctx, error);
    LoadStoreLists(ctx);
    return true;
}

bool StoresDeleteSelected(AppContext &ctx, const QString &dsid)
{
    if (!ctx.vmStoreDb)
        return false;
    // Id "0" marks the default store. It is refused before the confirmation is asked.
    if (dsid.isEmpty() || dsid == QLatin1String("0")) {
        ctx.prompter->message(MsgType::Warning,
                              QStringLiteral("You cannot delete the default VM Store"),
                              MsgButtons::Ok);
        return false;
    }
    if (ctx.prompter->message(MsgType::Confirmation,
                              QStringLiteral("Are you sure you wish to delete this VM Store (All "
                                             "Contents will not be deleted) ?"),
                              MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    QString error;
    // Records are removed by number, so the id is looked up first.
    const DbfRow row = ctx.vmStoreDb->findFirst(QStringLiteral("DSID"), dsid, &error);
    if (row.recno != 0 && !ctx.vmStoreDb->remove(row.recno, &error))
        return reportTableError(ctx, error);
    LoadStoreLists(ctx);
    return true;
}

bool StoresEditSelected(AppContext &ctx, const QString &dsid)
{
    if (!ctx.vmStoreDb)
        return false;
    const DbfRow row = ctx.vmStoreDb->findFirst(QStringLiteral("DSID"), dsid);
    if (row.recno == 0)
        return false;
    // Tests the id held in the row, not the argument.
    if (row.value(StoreDsId) == QLatin1String("0")) {
        ctx.prompter->message(MsgType::Warning,
                              QStringLiteral("You cannot modify the default VM Store"),
                              MsgButtons::Ok);
        return false;
    }
    QString name = row.value(StoreDsName);
    if (!ctx.prompter->inputBox(QStringLiteral("VM Store Name"), QStringLiteral("VM Store Name ?"),
                                &name))
        return false;
    QString folder;
    if (!ctx.prompter->browseForFolder(QStringLiteral("Select VM Store Folder"), &folder))
        return false;
    QString error;
    // The id is written back unchanged: machine files refer to their store by it, so renaming a
    // store or pointing it at another folder keeps FindStoreOfVM working.
    if (!ctx.vmStoreDb->edit(row.recno, {name, row.value(StoreDsId), folder}, &error))
        return reportTableError(ctx, error);
    LoadStoreLists(ctx);
    return true;
}
