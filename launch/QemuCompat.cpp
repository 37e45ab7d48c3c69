#include "launch/QemuCompat.h"

#include "platform/CommandLine.h"

// Placeholder until the probing rewrite lands: the string as built.
AdaptedCommand AdaptForEmulator(const AppContext &, const QString &, const QString &arguments)
{
    return {SplitCommandLine(arguments), {}};
}
