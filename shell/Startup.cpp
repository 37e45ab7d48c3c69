#include "shell/Startup.h"

#include "launch/ProcessTable.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace {

struct PresetRow
{
    const char *name;
    const char *disk;
    const char *ram;
};

// A fresh program folder offers these operating systems (sizes in MB).
const PresetRow kPresets[] = {
    {"MS-DOS 6.22", "500", "16"},          {"FreeDOS", "500", "32"},
    {"Windows 98", "2000", "64"},          {"Windows 2000", "4000", "256"},
    {"Windows XP", "10000", "256"},        {"Windows Vista", "20000", "512"},
    {"Windows 7", "25000", "1024"},        {"Windows 10", "32000", "2048"},
    {"Debian GNU/Linux", "20000", "1024"}, {"Ubuntu", "25000", "2048"},
    {"Fedora", "20000", "2048"},           {"FreeBSD", "10000", "512"},
};

std::unique_ptr<DbfTable> openOrCreate(AppContext &ctx, const QString &name,
                                       const QList<DbfField> &fields,
                                       const std::function<void(DbfTable &)> &fill)
{
    const QString path = ctx.programFile(name);
    QString error;
    if (!QFileInfo::exists(path)) {
        if (!DbfTable::create(path, fields, &error)) {
            ctx.tableErrors << error;
            return nullptr;
        }
        std::unique_ptr<DbfTable> t = DbfTable::open(path, &error);
        if (t && fill)
            fill(*t);
        if (!t)
            ctx.tableErrors << error;
        return t;
    }
    std::unique_ptr<DbfTable> t = DbfTable::open(path, &error);
    if (!t)
        ctx.tableErrors << error;
    return t;
}

} // namespace

void OpenTables(AppContext &ctx)
{
    ctx.tableErrors.clear();
    ctx.vmStoreDb = openOrCreate(
        ctx, QStringLiteral("vmstore.dat"),
        {{QStringLiteral("DSNAME"), 250},
         {QStringLiteral("DSID"), 100},
         {QStringLiteral("PATH"), 250}},
        [&ctx](DbfTable &t) {
            t.append({QStringLiteral("Default VM Store"), QStringLiteral("0"),
                      QStringLiteral("{VT}\\VMs")});
            QDir().mkpath(StoredPathToNative(ctx.programFolder, QStringLiteral("{VT}\\VMs")));
        });
    ctx.processDb = openOrCreate(ctx, QStringLiteral("process.dat"), ProcessTableFields(), nullptr);
    ctx.opsysDb = openOrCreate(
        ctx, QStringLiteral("opsys.dat"),
        {{QStringLiteral("NAME"), 100},
         {QStringLiteral("DISK"), 20},
         {QStringLiteral("RAM"), 20},
         {QStringLiteral("INDEX"), 20},
         {QStringLiteral("HARDWARE"), 200}},
        [](DbfTable &t) {
            for (const PresetRow &p : kPresets)
                t.append({QString::fromUtf8(p.name), QLatin1String(p.disk), QLatin1String(p.ram)});
        });
}
