#include "platform/ui/LazyIcon.h"

#include <QApplication>
#include <QBitmap>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

class LazyIconEngine : public QIconEngine
{
public:
    explicit LazyIconEngine(std::function<QIcon()> make, std::function<QSize()> size = {})
        : m_make(std::move(make))
        , m_size(std::move(size))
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
        // Views ask while laying out, long before they draw: the image's
        // size is enough then, as an icon of one image would answer.
        if (!m_made && m_size) {
            QSize actual = m_size();
            if (actual.isValid()) {
                if (actual.width() > size.width() || actual.height() > size.height())
                    actual.scale(size, Qt::KeepAspectRatio);
                return actual;
            }
        }
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine *clone() const override
    {
        auto *copy = new LazyIconEngine(m_make, m_size);
        copy->m_made = m_made;
        copy->m_icon = m_icon;
        return copy;
    }
    QString key() const override { return QStringLiteral("LazyIconEngine"); }

private:
    const QIcon &icon()
    {
        if (!m_made) {
            m_made = true;
            m_icon = m_make();
        }
        return m_icon;
    }

    std::function<QIcon()> m_make;
    std::function<QSize()> m_size; // the image's size without making it, if known
    bool m_made = false;
    QIcon m_icon;
};

class LazyExtensionIconStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option,
                       const QWidget *widget) const override
    {
        if (which != SP_ToolBarHorizontalExtensionButton &&
            which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        // The arrow depends only on the direction. The base style outlives
        // every icon: the application owns this style and this style its base.
        const Qt::LayoutDirection direction =
            option ? option->direction : QGuiApplication::layoutDirection();
        const QStyle *base = baseStyle();
        return LazyIcon([base, which, direction] {
            QStyleOption made;
            made.direction = direction;
            return base->standardIcon(which, &made, nullptr);
        });
    }
};

} // namespace

QIcon LazyIcon(std::function<QIcon()> make)
{
    return QIcon(new LazyIconEngine(std::move(make)));
}

namespace {

// The size a PNG file's header gives (the first chunk, IHDR, holds it), or
// an invalid size when the file does not start as a PNG does.
QSize PngHeaderSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {};
    const auto be32 = [&head](int at) {
        const auto *u = reinterpret_cast<const uchar *>(head.constData()) + at;
        return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
    };
    const quint32 w = be32(16);
    const quint32 h = be32(20);
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff)
        return {};
    return QSize(int(w), int(h));
}

} // namespace

QIcon LazyPngIcon(const QString &path)
{
    return QIcon(new LazyIconEngine(
        [path] {
            // Read as PNG without asking each image format plug-in first (which
            // would load them all).
            QImageReader reader(path, "PNG");
            reader.setAutoDetectImageFormat(false);
            QPixmap pm = QPixmap::fromImage(reader.read());
            if (pm.isNull())
                pm = QPixmap(path);
            if (!pm.isNull() && !pm.hasAlphaChannel())
                pm.setMask(pm.createMaskFromColor(QColor(255, 0, 255)));
            return pm.isNull() ? QIcon() : QIcon(pm);
        },
        [path, size = QSize()]() mutable {
            if (!size.isValid())
                size = PngHeaderSize(path);
            return size;
        }));
}

void UseLazyExtensionIcons()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QStyle *chosen = QApplication::style();
    QStyle *base = chosen ? QStyleFactory::create(chosen->name()) : nullptr;
    if (base)
        QApplication::setStyle(new LazyExtensionIconStyle(base));
}
