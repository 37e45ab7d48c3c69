/*
 * Gives a single tab bar its own proxy style that paints each tab as a rounded button. The metrics
 * reserve room around the label, sizeFromContents() keeps the base style from adding more, and
 * drawControl() paints the frame inside that room. All three rely on the same constants, so a
 * change to one moves size and drawing together.
 */
#include "platform/ui/FlatTabs.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

namespace {

constexpr int kPaddingH = 12;
constexpr int kPaddingV = 4;
constexpr int kBorder = 1;
constexpr int kMargin = 2;
constexpr qreal kRadius = 3;

class FlatButtonTabStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        switch (metric) {
        case PM_TabBarTabHSpace:
            // Both sides together: 2 * (12 + 1 + 2) = 30 pixels beside the label.
            return 2 * (kPaddingH + kBorder + kMargin);
        case PM_TabBarTabVSpace:
            return 2 * (kPaddingV + kBorder + kMargin);
        case PM_TabBarTabOverlap:
        case PM_TabBarTabShiftHorizontal:
        case PM_TabBarTabShiftVertical:
            // Tabs neither overlap nor shift when selected, so the buttons stay in line.
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        // The spaces above are the whole frame of a tab.
        if (type == CT_TabBarTab)
            return size;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        // Labels and other controls still come from the base style.
        if (element != CE_TabBarTabShape) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const bool current = option->state & State_Selected;
        // The pen is centred on its path, so half the border is added: at 2.5 the line covers 2 to
        // 3 pixels from the edge.
        const qreal inset = kMargin + kBorder / 2.0;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(
            QPen(option->palette.color(current ? QPalette::Dark : QPalette::Mid), kBorder));
        painter->setBrush(current ? option->palette.button() : QBrush(Qt::NoBrush));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset),
                                 kRadius, kRadius);
        painter->restore();
    }
};

} // namespace

void DrawTabsAsFlatButtons(QTabBar *bar)
{
    // A fresh instance of the style in use: a proxy takes over its base.
    QStyle *used = QApplication::style();
    if (const auto *proxy = qobject_cast<const QProxyStyle *>(used); proxy && proxy->baseStyle())
        used = proxy->baseStyle();
    // QProxyStyle takes ownership of its base, so the application's own style object must not be
    // passed in.
    QStyle *base = QStyleFactory::create(used->name());
    if (!base)
        return;
    auto *style = new FlatButtonTabStyle(base);
    // setStyle() does not take ownership; the parent makes the style go with the bar.
    style->setParent(bar);
    bar->setStyle(style);
}
