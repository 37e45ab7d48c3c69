/*
 * Readies the program folder for use: it tests whether the folder is usable, then opens three
 * tables into ctx, creating and filling those that do not exist. The folder test comes first
 * because its result decides whether anything may be created. Failures are gathered as text in
 * ctx.tableErrors and leave the matching handle null, so a handle needs a check before use.
 */
#include "shell/Startup.h"

#include "launch/ProcessTable.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One row of the opsys table. The sizes are text because they go into its columns unchanged.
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

// fill runs only on a table created by this very call, so rows deleted from an existing table do
// not come back at the next start. An empty fill leaves the new table without rows.
std::unique_ptr<DbfTable> openOrCreate(AppContext &ctx, const QString &name,
                                       const QList<DbfField> &fields,
                                       const std::function<void(DbfTable &)> &fill, bool mayCreate)
{
    const QString path = ctx.programFile(name);
    QString error;
    if (!QFileInfo::exists(path)) {
        // Null without an error of its own: the caller has already reported why nothing may be
        // created.
        if (!mayCreate)
            return nullptr;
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

// Tables another user may change: a planted row names any file or process.
QString othersMayWrite(const AppContext &ctx)
{
    QStringList open;
    for (const char *name : {"vmstore.dat", "process.dat", "opsys.dat"}) {
        const QString path = ctx.programFile(QLatin1String(name));
        struct stat st;
        // A table that cannot be examined, for instance because its creation failed, is passed
        // over.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        // Mode 0666 is always reported, 0664 only when the file's group differs from the effective
        // group of this process. A file of another owner counts whatever its mode, because an
        // owner can change the mode at will; root is exempt from that last test.
        const bool others = (st.st_mode & S_IWOTH) != 0 ||
                            ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid()) ||
                            (st.st_uid != ::geteuid() && st.st_uid != 0);
        if (others)
            open << path;
    }
    if (open.isEmpty())
        return QString();
    return QStringLiteral("Other users of this computer may change %1. A changed table can make "
                          "the program show, start or stop what it should not; make the tables "
                          "writable by you only (chmod go-w).")
        .arg(open.join(QStringLiteral(", ")));
}

} // namespace

QString ProgramFolderProblem(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    const char *fix = "Make the folder readable and writable for your user, or copy the "
                      "program folder to a folder of your own, and start Vantrel again.";
    // This arg overload replaces all markers in one pass, so a folder name that itself contains %2
    // is shown unaltered.
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Vantrel cannot find its program folder %1.\n%2")
            .arg(folder, QLatin1String(fix));
    // Reaching files inside a folder takes search permission (X_OK) besides read permission. A
    // folder that lacks both read and write access gets this message, not the next one.
    if (::access(native.constData(), R_OK | X_OK) != 0)
        return QStringLiteral("Vantrel cannot read its program folder %1 (%2).\n%3")
            .arg(folder, QString::fromLocal8Bit(strerror(errno)), QLatin1String(fix));
    if (::access(native.constData(), W_OK) != 0)
        return QStringLiteral("Vantrel cannot write to its program folder %1 (%2): settings, "
                              "tables and new machines cannot be saved.\n%3")
            .arg(folder, QString::fromLocal8Bit(strerror(errno)), QLatin1String(fix));
    return QString();
}

void OpenTables(AppContext &ctx)
{
    ctx.tableErrors.clear();
    // One message for a folder that cannot be used, not one per table.
    const QString folderProblem = ProgramFolderProblem(ctx.programFolder);
    const bool mayCreate = folderProblem.isEmpty();
    if (!mayCreate)
        ctx.tableErrors << folderProblem;
    ctx.vmStoreDb = openOrCreate(
        ctx, QStringLiteral("vmstore.dat"),
        {{QStringLiteral("DSNAME"), 250},
         {QStringLiteral("DSID"), 100},
         {QStringLiteral("PATH"), 250}},
        [&ctx](DbfTable &t) {
            // The row keeps the path in its stored form; only the folder made below uses the
            // native form.
            t.append({QStringLiteral("Default VM Store"), QStringLiteral("0"),
                      QStringLiteral("{VT}\\VMs")});
            QDir().mkpath(StoredPathToNative(ctx.programFolder, QStringLiteral("{VT}\\VMs")));
        },
        mayCreate);
    ctx.processDb =
        openOrCreate(ctx, QStringLiteral("process.dat"), ProcessTableFields(), nullptr, mayCreate);
    ctx.opsysDb = openOrCreate(
        ctx, QStringLiteral("opsys.dat"),
        {{QStringLiteral("NAME"), 100},
         {QStringLiteral("DISK"), 20},
         {QStringLiteral("RAM"), 20},
         {QStringLiteral("INDEX"), 20},
         {QStringLiteral("HARDWARE"), 200}},
        [](DbfTable &t) {
            // Gives the first three of the five columns; INDEX and HARDWARE get no value here.
            for (const PresetRow &p : kPresets)
                t.append({QString::fromUtf8(p.name), QLatin1String(p.disk), QLatin1String(p.ram)});
        },
        mayCreate);
    if (!mayCreate) {
        // What could not be opened is explained by the one message above.
        const int first = ctx.tableErrors.indexOf(folderProblem);
        // Tables that exist are still tried in an unusable folder and may have added errors. A
        // list of folder problem, vmstore error and process error shrinks to the folder problem
        // alone.
        ctx.tableErrors = ctx.tableErrors.mid(first, 1);
        return;
    }
    // Checked after the tables are opened, so files created just now are covered too. The warning
    // closes no table.
    const QString warning = othersMayWrite(ctx);
    if (!warning.isEmpty())
        ctx.tableErrors << warning;
    const QString media = MediaFolder(ctx.programFolder);
    if (!QFileInfo(media).isDir())
        QDir().mkpath(media);
}
