#include "platform/ui/ImageLists.h"

#include <QBitmap>
#include <QFileInfo>
#include <QIconEngine>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QHash>

namespace {

// Decodes its image on first use: a hundred images decoded at start-up cost
// more than the rest of the window, and most are never shown.
class ResourceIconEngine : public QIconEngine
{
public:
    explicit ResourceIconEngine(const QString &path)
        : m_path(path)
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine *clone() const override { return new ResourceIconEngine(m_path); }
    QString key() const override { return QStringLiteral("ResourceIconEngine"); }

private:
    const QIcon &icon()
    {
        if (!m_loaded) {
            m_loaded = true;
            QPixmap pm(m_path);
            // Magenta is the transparent colour of images without an alpha channel.
            if (!pm.isNull() && !pm.hasAlphaChannel())
                pm.setMask(pm.createMaskFromColor(QColor(255, 0, 255)));
            if (!pm.isNull())
                m_icon = QIcon(pm);
        }
        return m_icon;
    }

    QString m_path;
    bool m_loaded = false;
    QIcon m_icon;
};

} // namespace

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
        list->append(QFileInfo::exists(path) ? QIcon(new ResourceIconEngine(path)) : QIcon());
    }
    return ImageLoadResult::Loaded;
}
