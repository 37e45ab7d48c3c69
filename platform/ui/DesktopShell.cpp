/*
 * A target containing "://" is opened as a URL, anything else as a local path.
 */
#include "platform/ui/DesktopShell.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopShell::open(const QString &target)
{
    const QUrl url =
        target.contains(QLatin1String("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
    return QDesktopServices::openUrl(url);
}
