#pragma once

#include <QString>

// VTPorts.Dat in the program folder: one number per line, 60001..70000.
// Returns 0 when the file cannot be written.
int AllocatePort(const QString &programFolder);
bool ReleasePort(const QString &programFolder, int port);
