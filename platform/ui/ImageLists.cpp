#include "platform/ui/ImageLists.h"

#include "platform/ui/LazyIcon.h"

#include <QFileInfo>
#include <QMutex>
#include <QResource>
#include <QHash>
#include <QSet>

namespace {

// The names in a resource folder, without a file information per name.
struct ResourceFolder : QResource
{
    using QResource::children;
    using QResource::QResource;
};

} // namespace

ImageLoadResult LoadImageList(const QString &resourceFile, const QString &prefix,
                              QList<QIcon> *list, int count)
{
    list->clear();
    // Registered once and kept, each file under its own root: the icons read
    // their images when first drawn. Its names are listed once, not looked
    // up one by one.
    struct Registered
    {
        QString root;
        QSet<QString> names;
    };
    static QMutex lock;
    static QHash<QString, Registered> registered;
    const QString file = QFileInfo(resourceFile).canonicalFilePath();
    if (file.isEmpty())
        return ImageLoadResult::Absent;
    QString root;
    QSet<QString> names;
    {
        QMutexLocker hold(&lock);
        auto it = registered.find(file);
        if (it == registered.end()) {
            const QString fresh = QStringLiteral("/vantreldll/%1").arg(registered.size());
            if (!QResource::registerResource(file, fresh))
                return ImageLoadResult::Failed;
            const QStringList listed = ResourceFolder(QLatin1Char(':') + fresh).children();
            it = registered.insert(file, {fresh, QSet<QString>(listed.begin(), listed.end())});
        }
        root = it->root;
        names = it->names;
    }
    list->reserve(count);
    for (int n = 1; n <= count; ++n) {
        const QString name = prefix + QString::number(n);
        list->append(names.contains(name)
                         ? LazyPngIcon(QLatin1Char(':') + root + QLatin1Char('/') + name)
                         : QIcon());
    }
    return ImageLoadResult::Loaded;
}
