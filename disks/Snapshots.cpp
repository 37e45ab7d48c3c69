/*
 * Finds the snapshot tool and hard disk A of a machine from its stored keys, lists the snapshots
 * of that disk and stores the one chosen. Listing starts from SnapshotSourceOfVm and leaves the
 * tool's output in the context's logMemo. StoreSnapshotChoice only writes keys and never runs the
 * tool.
 */
#include "disks/Snapshots.h"

#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

VmSnapshotSource SnapshotSourceOfVm(const AppContext &ctx, const QString &vmPath)
{
    const QString folder =
        StoredPathToNative(ctx.programFolder, ReadVMKey(vmPath, QStringLiteral("General"),
                                                        QStringLiteral("Qemu Path")));
    VmSnapshotSource source;
    source.tool = ResolveProgram(ctx.programFolder, folder, QStringLiteral("qemu-img.exe"));
    if (ResolveImagePath(ctx, vmPath,
                         ReadVMKey(vmPath, QStringLiteral("Drives"), QStringLiteral("HDA")),
                         &source.image))
        source.image = StoredPathToNative(ctx.programFolder, source.image);
    else
        source.image.clear();
    return source;
}

VmSnapshotListing ListVmSnapshots(AppContext &ctx, const QString &vmPath)
{
    ctx.logMemo.clear();
    const VmSnapshotSource source = SnapshotSourceOfVm(ctx, vmPath);
    const SnapshotListResult listed = ListSnapshots(source.tool, source.image);
    ctx.logMemo << listed.lines << listed.notes;
    VmSnapshotListing out;
    out.started = listed.started;
    out.rows = listed.rows;
    return out;
}

bool StoreSnapshotChoice(AppContext &ctx, const QString &vmPath, const SnapshotRow *row,
                         QString *error)
{
    // A null row is tested first, so it is never dereferenced. A row with ID "2" and tag "boot" is
    // saved as "2 - boot" in SavedState and "2" in Snapshot.
    const bool none = !row || row->id == QLatin1String("-");
    const QString saved = none ? QString() : row->id + QStringLiteral(" - ") + row->tag;
    const QString id = none ? QString() : row->id;
    // The && stops at the first failed write: when SavedState cannot be written, Snapshot keeps
    // its old value.
    return WriteVMKey(vmPath, QStringLiteral("Advanced"), QStringLiteral("SavedState"), saved,
                      error) &&
           WriteVMKey(vmPath, QStringLiteral("Advanced"), QStringLiteral("Snapshot"), id, error);
}
