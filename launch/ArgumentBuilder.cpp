#include "launch/ArgumentBuilder.h"

#include "platform/Paths.h"

// Placeholder until the builder lands.
bool BuildArguments(const AppContext &, QString *arguments, QString *error, bool)
{
    if (arguments)
        arguments->clear();
    if (error)
        *error = QStringLiteral("not built yet");
    return false;
}
