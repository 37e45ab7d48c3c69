#pragma once

#include <QString>

struct AppContext;

// Fills ctx.settings from vantrel.ini in the program folder.
void ReadSettings(AppContext &ctx);

// Writes one key of vantrel.ini in the program folder at once. On failure
// *error is "Unable to write to %s".
bool WriteSetting(const AppContext &ctx, const QString &section, const QString &key,
                  const QString &value, QString *error);

// The "drv" menu item: new state is the opposite of checked; writes
// "Stop Services" and, when that worked, sets ctx.settings.stopServices.
// Returns the new check state (unchanged on a failed write).
bool ToggleStopServices(AppContext &ctx, bool checked, QString *error);
