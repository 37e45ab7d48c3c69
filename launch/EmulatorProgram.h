#pragma once

#include <QString>

struct AppContext;

// The emulator program of the machine at vmPath: its emulator folder plus the
// executable for [General] "Arc" and [Hardware] "CPUArc". *describedPath gets
// the path as the launch describes it (folder + catalogue name, or the folder
// alone for an unknown width); the result is the file really started.
QString ResolveEmulatorProgram(const AppContext &ctx, const QString &vmPath,
                               QString *describedPath = nullptr);

// The machine's emulator folder, native, ending in '/'.
QString ResolveEmulatorFolder(const AppContext &ctx, const QString &vmPath);

// The folder holding BIOS files for -L (native, no trailing '/'), or empty.
QString FindBiosFolder(const AppContext &ctx, const QString &vmPath);
