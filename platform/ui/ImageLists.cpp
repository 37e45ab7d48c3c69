#include "platform/ui/ImageLists.h"

#include "platform/ui/LazyIcon.h"

#include <QFileInfo>
#include <QMutex>
#include <QResource>
#include <QHash>

ImageLoadResult LoadImageList(const QString &resourceFile, const QString &prefix,
                              QList<QIcon> *list, int count)
{
    list->clear();
    if (!QFileInfo::exists(resourceFile))
        return ImageLoadResult::Absent;
    // Registered once and kept, each file under its own root: the icons read
    // their images when first drawn.
    static QMutex lock;
    static QHash<QString, QString> roots;
    const QString file = QFileInfo(resourceFile).canonicalFilePath();
    QString root;
    {
        QMutexLocker hold(&lock);
        root = roots.value(file);
        if (root.isEmpty()) {
            const QString fresh = QStringLiteral("/vantreldll/%1").arg(roots.size());
            if (!QResource::registerResource(file, fresh))
                return ImageLoadResult::Failed;
            roots.insert(file, fresh);
            root = fresh;
        }
    }
    for (int n = 1; n <= count; ++n) {
        const QString path = QStringLiteral(":%1/%2%3").arg(root, prefix).arg(n);
        list->append(QFileInfo::exists(path) ? LazyPngIcon(path) : QIcon());
    }
    return ImageLoadResult::Loaded;
}
