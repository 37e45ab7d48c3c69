#pragma once

#include <QString>

struct AppContext;

// The emulator program of the selected VM: its emulator folder plus the
// executable for [General] "Arc" and [Hardware] "CPUArc". *describedPath gets
// the path as the launch describes it (folder + catalogue name, or the folder
// alone for an unknown width); the result is the file really started.
QString ResolveEmulatorProgram(const AppContext &ctx, QString *describedPath = nullptr);

// The selected VM's emulator folder, native, ending in '/'.
QString ResolveEmulatorFolder(const AppContext &ctx);

// The folder holding BIOS files for -L (native, no trailing '/'), or empty.
QString FindBiosFolder(const AppContext &ctx);
