#pragma once

#include "disks/ImageTool.h"

struct AppContext;

struct VmSnapshotListing
{
    bool started = false; // the image tool could be started
    QList<SnapshotRow> rows;
};

// The image tool of the machine's emulator folder and its hard disk A
// (native paths; the image is empty when its store is not found).
struct VmSnapshotSource
{
    QString tool;
    QString image;
};
VmSnapshotSource SnapshotSourceOfVm(const AppContext &ctx, const QString &vmPath);

// Lists the snapshots of the machine's hard disk A with the image tool
// of its emulator folder. The hidden output buffer is cleared first and then
// holds what the tool printed.
VmSnapshotListing ListVmSnapshots(AppContext &ctx, const QString &vmPath);

// Stores the choice in the machine: [Advanced] "SavedState" = ID + " - "
// + tag and "Snapshot" = ID; both empty for no row or the None row (ID "-").
// On a failed write *error is "Unable to write to %s".
bool StoreSnapshotChoice(AppContext &ctx, const QString &vmPath, const SnapshotRow *row,
                         QString *error);
