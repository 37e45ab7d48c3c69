#pragma once

#include <QString>

struct AppContext;

// Opens the three tables of the program folder into ctx, creating the ones
// that are missing (default store, OS presets, empty process table). A table
// that exists but cannot be read is left alone: its error is added to
// ctx.tableErrors and its handle stays null.
void OpenTables(AppContext &ctx);

// Why the program folder cannot be used (missing, unreadable, read-only), with
// what to do about it; empty when it can. OpenTables reports it as the only
// table error and creates nothing then; otherwise it also creates a missing
// media folder.
QString ProgramFolderProblem(const QString &folder);
