#pragma once

#include <QString>

struct AppContext;

// Opens the three tables of the program folder into ctx, creating the ones
// that are missing (default store, OS presets, empty process table). A table
// that exists but cannot be read is left alone: its error is added to
// ctx.tableErrors and its handle stays null.
void OpenTables(AppContext &ctx);
