#pragma once

#include <QString>

struct AppContext;

// Builds the emulator argument string of the machine whose definition file
// is vmPath, reading each key when it is needed. On success stores it as
// [General] "LaunchString" (unless writeLaunchString is false, or in the
// override case) and returns true. On failure *error holds the message
// ("'%s' is not a valid integer value" or "Unable to write to %s") and nothing
// is written.
bool BuildArguments(const AppContext &ctx, const QString &vmPath, QString *arguments,
                    QString *error, bool writeLaunchString = true);
