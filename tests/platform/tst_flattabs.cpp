// The property tabs drawn as flat buttons by a style of their own.
#include "platform/ui/FlatTabs.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QtTest>

class TestFlatTabs : public QObject
{
    Q_OBJECT

private slots:
    void tabsAreFramedButtons()
    {
        QTabBar bar;
        bar.setDocumentMode(true);
        bar.setExpanding(false); // as a tab widget's bar in document mode
        bar.addTab(QStringLiteral("Hardware"));
        bar.addTab(QStringLiteral("Advanced"));
        DrawTabsAsFlatButtons(&bar);
        QVERIFY(bar.style() != QApplication::style());
        QPalette pal = bar.palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::Button, Qt::red);
        pal.setColor(QPalette::Dark, Qt::blue);
        pal.setColor(QPalette::Mid, Qt::green);
        bar.setPalette(pal);

        // Room for a 12 x 4 padding, a border and a margin around the text.
        bar.resize(bar.sizeHint());
        const QFontMetrics fm = bar.fontMetrics();
        for (int i = 0; i < 2; ++i)
            QCOMPARE(bar.tabRect(i).size(),
                     QSize(fm.size(Qt::TextShowMnemonic, bar.tabText(i)).width() + 30,
                           fm.height() + 14));

        const QImage image = bar.grab().toImage();
        const QRect current = bar.tabRect(0);
        const QRect other = bar.tabRect(1);
        // The current tab is filled with the button colour, the other one not.
        const QPoint inside(3 + 2, current.center().y());
        QCOMPARE(image.pixelColor(current.left() + inside.x(), inside.y()),
                 pal.color(QPalette::Button));
        QCOMPARE(image.pixelColor(other.left() + inside.x(), inside.y()), QColor(Qt::white));
        // Framed: dark around the current tab, mid around the other, the
        // margin left blank.
        const int y = current.center().y();
        QCOMPARE(image.pixelColor(current.left() + 2, y), pal.color(QPalette::Dark));
        QCOMPARE(image.pixelColor(other.left() + 2, y), pal.color(QPalette::Mid));
        QCOMPARE(image.pixelColor(current.left(), y), QColor(Qt::white));
    }

    void styleGoesWithTheBar()
    {
        auto *bar = new QTabBar;
        DrawTabsAsFlatButtons(bar);
        QPointer<QStyle> style = bar->style();
        delete bar;
        QVERIFY(style.isNull());
    }

    // The user's style is kept for everything but the tab frames.
    void userStyleKept()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
        QTabBar bar;
        bar.addTab(QStringLiteral("Drives"));
        DrawTabsAsFlatButtons(&bar);
        const auto *proxy = qobject_cast<QProxyStyle *>(bar.style());
        QVERIFY(proxy);
        QCOMPARE(proxy->baseStyle()->name(), QStringLiteral("windows"));
    }
};

QTEST_MAIN(TestFlatTabs)
#include "tst_flattabs.moc"
