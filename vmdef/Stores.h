#pragma once

#include "platform/DbfTable.h"
#include "platform/FolderListing.h"
#include "vmdef/CatalogueModel.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <future>
#include <optional>

struct AppContext;

// Field positions of vmstore.dat.
enum StoreField { StoreDsName = 0, StoreDsId = 1, StorePath = 2 };

// Refills ctx.storeNames/storePaths/storeIds from vmstore.dat in record order.
void LoadStoreLists(AppContext &ctx);

// The machine files of a store folder: regular files (or links to one)
// named *.vm2 in any case, hidden ones too, in name order.
QStringList VmFileNames(const QString &folder);

// A store folder's entries whose names begin with a dot (RemoveStaleTempFiles
// looks at no others), its VmFileNames and the catalogue's nodes of them.
struct StoreFolderListing
{
    QList<FolderEntry> hidden;
    QStringList vmFiles;
    QList<CatalogueModel::Node> nodes;
};

// The store folders listed on a worker thread while the window is being
// built: ten thousand machines take longer to list and sort than the rest of
// the start. Each folder's listing is taken once; a folder that was not
// listed ahead (the store table changed since) is listed when asked for.
class StoreListingAhead
{
public:
    // Reads the store table of ctx's program folder here and lists its
    // folders on a worker thread. Nothing is listed when there is no table.
    void start(const AppContext &ctx);
    // Waits for the worker; the folder's listing when it was listed ahead.
    std::optional<StoreFolderListing> take(const QString &folder);

private:
    std::future<QHash<QString, StoreFolderListing>> m_worker;
    QHash<QString, StoreFolderListing> m_listed;
};

// Rebuilds the catalogue from every store; returns the status text
// "Total Virtual Machines: N". The machines' pictures are read when first
// shown or looked at. With listed, each store folder's VmFileNames as the
// catalogue found them. With ahead, folders listed ahead are not listed again.
QString BuildCatalogue(const AppContext &ctx, CatalogueModel &model,
                       QHash<QString, QStringList> *listed = nullptr,
                       StoreListingAhead *ahead = nullptr);

// Looks up the store row whose DSID is the machine's [General] "VM Store ID".
bool FindStoreOfVM(const AppContext &ctx, const QString &vmPath, DbfRow *row);

// A disk-image name as stored: with a folder part it is returned unchanged;
// a bare name is the file in the VM's store folder (native path). *path is
// left as the caller set it when the store cannot be found. Returns whether
// *path was assigned.
bool ResolveImagePath(const AppContext &ctx, const QString &vmPath, const QString &name,
                      QString *path);

// 20 characters from the store-id alphabet.
QString NewRandomId();

// The VM Stores dialog's commands; questions and messages go through
// ctx.prompter. Each returns true when the store table changed (the lists
// are then reloaded).
bool StoresAddNew(AppContext &ctx);
bool StoresDeleteSelected(AppContext &ctx, const QString &dsid);
bool StoresEditSelected(AppContext &ctx, const QString &dsid);
