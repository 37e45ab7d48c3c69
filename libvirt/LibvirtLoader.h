#pragma once

#include <QString>

class LibvirtBackend;
struct AppContext;

// libvantrel_libvirt.so beside the helper programs (the program folder, or
// PREFIX/lib/vantrel when installed).
QString LibvirtLibraryPath(const AppContext &ctx);

// Loads the library at path the first time it is asked for and keeps it for
// the rest of the run; null with *error when it cannot be used.
LibvirtBackend *LoadLibvirtBackend(const QString &path, QString *error);
LibvirtBackend *LoadLibvirtBackend(const AppContext &ctx, QString *error);
