#include "platform/ProgramLayout.h"

static QString withoutTrailingSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

ProgramLayout PortableLayout(const QString &folder)
{
    const QString f = withoutTrailingSlash(folder);
    return ProgramLayout{f, f, f};
}

ProgramLayout DetectProgramLayout(const QString &exeFolder)
{
    return PortableLayout(exeFolder);
}
