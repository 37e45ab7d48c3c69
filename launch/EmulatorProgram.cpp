#include "launch/EmulatorProgram.h"

#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "shell/ProgramSettings.h"
#include "vmdef/HardwareCatalogues.h"
#include "vmdef/VMFile.h"

QString ResolveEmulatorProgram(const AppContext &ctx, QString *describedPath)
{
    const QString folder = ResolveEmulatorFolder(ctx);
    const QString cpuArc = ReadVMKey(ctx, QStringLiteral("Hardware"), QStringLiteral("CPUArc"));
    const QString arc = ReadVMKey(ctx, QStringLiteral("General"), QStringLiteral("Arc"));
    QString exe;
    if (cpuArc == QLatin1String("32 Bit"))
        EmulatorExeFor(0, arc, &exe);
    else if (cpuArc == QLatin1String("64 Bit"))
        EmulatorExeFor(1, arc, &exe);
    if (describedPath)
        *describedPath = folder + exe;
    return exe.isEmpty() ? folder : ResolveProgram(ctx.programFolder, folder, exe);
}
