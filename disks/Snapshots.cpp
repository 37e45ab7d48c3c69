#include "disks/Snapshots.h"

#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

VmSnapshotSource SnapshotSourceOfVm(const AppContext &ctx)
{
    const QString folder = StoredPathToNative(
        ctx.programFolder, ReadVMKey(ctx, QStringLiteral("General"), QStringLiteral("Qemu Path")));
    VmSnapshotSource source;
    source.tool = ResolveProgram(ctx.programFolder, folder, QStringLiteral("qemu-img.exe"));
    if (ResolveImagePath(ctx, ReadVMKey(ctx, QStringLiteral("Drives"), QStringLiteral("HDA")),
                         &source.image))
        source.image = StoredPathToNative(ctx.programFolder, source.image);
    else
        source.image.clear();
    return source;
}

VmSnapshotListing ListVmSnapshots(AppContext &ctx)
{
    ctx.logMemo.clear();
    const VmSnapshotSource source = SnapshotSourceOfVm(ctx);
    const SnapshotListResult listed = ListSnapshots(source.tool, source.image);
    ctx.logMemo << listed.lines << listed.notes;
    VmSnapshotListing out;
    out.started = listed.started;
    out.rows = listed.rows;
    return out;
}

bool StoreSnapshotChoice(AppContext &ctx, const SnapshotRow *row, QString *error)
{
    const bool none = !row || row->id == QLatin1String("-");
    const QString saved = none ? QString() : row->id + QStringLiteral(" - ") + row->tag;
    const QString id = none ? QString() : row->id;
    return WriteVMKey(ctx, QString(), QStringLiteral("Advanced"), QStringLiteral("SavedState"),
                      saved, error) &&
           WriteVMKey(ctx, QString(), QStringLiteral("Advanced"), QStringLiteral("Snapshot"), id,
                      error);
}
