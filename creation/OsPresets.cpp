/*
 * Reads and changes the operating system presets, which are rows of the table open in ctx.opsysDb.
 * Column positions are looked up by field name, so the order of the fields in the table does not
 * matter here. Editing and deleting first find the row by name and then address it by record
 * number, where 0 means no match.
 */
#include "creation/OsPresets.h"

#include "platform/AppContext.h"
#include "platform/DbfTable.h"

namespace {

struct Columns
{
    int name, ram, disk;
};

Columns columnsOf(const DbfTable &t)
{
    return {t.fieldIndex(QStringLiteral("NAME")), t.fieldIndex(QStringLiteral("RAM")),
            t.fieldIndex(QStringLiteral("DISK"))};
}

// True tells the caller to stop. error may be null and is left untouched when the table is open.
bool noTable(const AppContext &ctx, QString *error)
{
    if (ctx.opsysDb)
        return false;
    if (error)
        *error = QStringLiteral("The operating system table %1 is not open")
                     .arg(ctx.programFile(QStringLiteral("opsys.dat")));
    return true;
}

// Padding comes first because operator[] needs an existing position: an empty list with width 5
// becomes five empty strings, three of which are then filled.
QStringList withPreset(QStringList values, int width, const Columns &c, const OsPreset &p)
{
    while (values.size() < width)
        values << QString();
    values[c.name] = p.name;
    values[c.ram] = p.ram;
    values[c.disk] = p.disk;
    return values;
}

} // namespace

QList<OsPreset> ListOsPresets(const AppContext &ctx, QString *error)
{
    QList<OsPreset> out;
    if (noTable(ctx, error))
        return out;
    const Columns c = columnsOf(*ctx.opsysDb);
    const QList<DbfRow> rows = ctx.opsysDb->rows(error);
    for (const DbfRow &r : rows)
        out.append({r.value(c.name), r.value(c.ram), r.value(c.disk)});
    return out;
}

bool FindOsPreset(const AppContext &ctx, const QString &name, OsPreset *preset)
{
    if (!ctx.opsysDb)
        return false;
    const DbfRow r = ctx.opsysDb->findFirst(QStringLiteral("NAME"), name);
    if (r.recno == 0)
        return false;
    const Columns c = columnsOf(*ctx.opsysDb);
    // A null preset turns the call into a plain existence test.
    if (preset)
        *preset = {r.value(c.name), r.value(c.ram), r.value(c.disk)};
    return true;
}

bool AddOsPreset(AppContext &ctx, const OsPreset &preset, QString *error)
{
    if (noTable(ctx, error))
        return false;
    const Columns c = columnsOf(*ctx.opsysDb);
    // The empty starting list leaves the other fields blank; a result of 0 from append counts as
    // failure.
    return ctx.opsysDb->append(withPreset({}, ctx.opsysDb->fields().size(), c, preset), error) != 0;
}

bool EditOsPreset(AppContext &ctx, const QString &oldName, const OsPreset &preset, QString *error)
{
    if (noTable(ctx, error))
        return false;
    const DbfRow r = ctx.opsysDb->findFirst(QStringLiteral("NAME"), oldName, error);
    if (r.recno == 0)
        return false;
    // The record number selects the row to write, so preset.name may differ from oldName, which
    // renames the preset.
    const Columns c = columnsOf(*ctx.opsysDb);
    // INDEX and HARDWARE are kept as they are.
    return ctx.opsysDb->edit(r.recno, withPreset(r.values, ctx.opsysDb->fields().size(), c, preset),
                             error);
}

bool DeleteOsPreset(AppContext &ctx, const QString &name, QString *error)
{
    if (noTable(ctx, error))
        return false;
    const DbfRow r = ctx.opsysDb->findFirst(QStringLiteral("NAME"), name, error);
    if (r.recno == 0)
        return false;
    // Duplicates of the name stay, since only the one record found is removed.
    return ctx.opsysDb->remove(r.recno, error);
}
