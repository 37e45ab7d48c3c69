#include "platform/ui/LazyIcon.h"

#include <QApplication>
#include <QBitmap>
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
    explicit LazyIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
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
    QIconEngine *clone() const override
    {
        auto *copy = new LazyIconEngine(m_make);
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

QIcon LazyPngIcon(const QString &path)
{
    return LazyIcon([path] {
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
    });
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
