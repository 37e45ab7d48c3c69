#include "platform/ui/ImageLists.h"

#include <QBitmap>
#include <QFileInfo>
#include <QPixmap>
#include <QResource>

ImageLoadResult LoadImageList(const QString &resourceFile, const QString &prefix,
                              QList<QIcon> *list, int count)
{
    list->clear();
    if (!QFileInfo::exists(resourceFile))
        return ImageLoadResult::Absent;
    const QString root = QStringLiteral("/vantreldll");
    if (!QResource::registerResource(resourceFile, root))
        return ImageLoadResult::Failed;
    for (int n = 1; n <= count; ++n) {
        QPixmap pm(QStringLiteral(":/vantreldll/%1%2").arg(prefix).arg(n));
        // Magenta is the transparent colour of images without an alpha channel.
        if (!pm.isNull() && !pm.hasAlphaChannel())
            pm.setMask(pm.createMaskFromColor(QColor(255, 0, 255)));
        list->append(pm.isNull() ? QIcon() : QIcon(pm));
    }
    QResource::unregisterResource(resourceFile, root);
    return ImageLoadResult::Loaded;
}
