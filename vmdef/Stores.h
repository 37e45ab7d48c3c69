#pragma once

#include "platform/DbfTable.h"
#include "platform/FolderListing.h"

#include <QHash>
#include <QString>
#include <QStringList>

struct AppContext;
class CatalogueModel;

// Field positions of vmstore.dat.
enum StoreField { StoreDsName = 0, StoreDsId = 1, StorePath = 2 };

// Refills ctx.storeNames/storePaths/storeIds from vmstore.dat in record order.
void LoadStoreLists(AppContext &ctx);

// The machine files of a store folder: regular files (or links to one)
// named *.vm2 in any case, hidden ones too, in name order.
QStringList VmFileNames(const QString &folder);
QStringList VmFileNames(const QList<FolderEntry> &entries);

// Rebuilds the catalogue from every store; returns the status text
// "Total Virtual Machines: N". The machines' pictures are read when first
// shown or looked at. With listed, each store folder's VmFileNames as the
// catalogue found them.
QString BuildCatalogue(const AppContext &ctx, CatalogueModel &model,
                       QHash<QString, QStringList> *listed = nullptr);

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
