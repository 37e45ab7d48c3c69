/*
 * Looks for the PDF manual before calling the desktop shell, so a missing file and a failed start
 * get different texts. Both end in one warning, where the path replaces %1.
 */
#include "shell/UserManual.h"

#include "platform/AppContext.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QFileInfo>

void OpenUserManual(AppContext &ctx)
{
    const QString manual = ctx.sharedFile(QStringLiteral("vantrel.pdf"));
    QString problem;
    if (!QFileInfo(manual).isFile())
        problem = QStringLiteral("The user manual was not found. Vantrel looked for it here:\n%1");
    else if (!ctx.shell->open(manual))
        problem = QStringLiteral("No program to show PDF files could be started. The user manual "
                                 "is here:\n%1");
    if (!problem.isEmpty())
        ctx.prompter->message(MsgType::Warning, problem.arg(manual), MsgButtons::Ok);
}
