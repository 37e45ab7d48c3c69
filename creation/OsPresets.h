#pragma once

#include <QList>
#include <QString>

struct AppContext;

// A row of opsys.dat as the dialogs see it.
struct OsPreset
{
    QString name;
    QString ram;  // MB, decimal text
    QString disk; // MB, decimal text
};

// Every preset in record order; empty when the table is missing.
QList<OsPreset> ListOsPresets(const AppContext &ctx, QString *error = nullptr);

// The first preset whose name equals name exactly; false when there is none.
bool FindOsPreset(const AppContext &ctx, const QString &name, OsPreset *preset);

// Appends a row (INDEX and HARDWARE left empty). No validation: an empty or
// duplicate name and any size are stored as given.
bool AddOsPreset(AppContext &ctx, const OsPreset &preset, QString *error);

// Changes NAME, RAM and DISK of the first row named oldName; false when there
// is none or the table cannot be written (*error says which).
bool EditOsPreset(AppContext &ctx, const QString &oldName, const OsPreset &preset, QString *error);

// Deletes the first row named name; false when there is none.
bool DeleteOsPreset(AppContext &ctx, const QString &name, QString *error);
