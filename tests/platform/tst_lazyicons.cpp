// Icons made on first use: the program's image lists and the bars' arrows.
#include "platform/ui/ImageLists.h"
#include "platform/ui/LazyIcon.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>
#include <QtTest>

class TestLazyIcons : public QObject
{
    Q_OBJECT

private slots:
    // The images come out as the resource file has them, drawn when asked.
    void imageListFromResourceFile()
    {
        QList<QIcon> list;
        const QString rcc = QStringLiteral(VT_BIN_DIR "/vantreldll.rcc");
        QCOMPARE(LoadImageList(rcc, "NI", &list, 20), ImageLoadResult::Loaded);
        QCOMPARE(list.size(), 20);
        QVERIFY(!list.at(0).isNull());
        QVERIFY(list.at(19).isNull()); // the file has 18 of them
        const QImage first = list.at(0).pixmap(16, 16).toImage();
        QCOMPARE(first.size(), QSize(16, 16));
        QVERIFY(!first.isNull());
        // The same pixels as the image in the file.
        const QImage direct = QImage(QStringLiteral(":/vantreldll/0/NI1"))
                                  .scaled(16, 16)
                                  .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!direct.isNull());
        QCOMPARE(first.convertToFormat(QImage::Format_ARGB32).pixel(8, 8), direct.pixel(8, 8));

        // Loading the same file again reuses its registration.
        QList<QIcon> again;
        QCOMPARE(LoadImageList(rcc, "MI", &again, 3), ImageLoadResult::Loaded);
        QVERIFY(!again.at(2).pixmap(16, 16).isNull());
    }

    void missingOrBrokenFile()
    {
        QList<QIcon> list{QIcon()};
        QCOMPARE(LoadImageList("/nonexistent/vantreldll.rcc", "NI", &list, 3),
                 ImageLoadResult::Absent);
        QVERIFY(list.isEmpty());
        QTemporaryFile junk;
        QVERIFY(junk.open());
        junk.write("not a resource file");
        junk.close();
        QCOMPARE(LoadImageList(junk.fileName(), "NI", &list, 3), ImageLoadResult::Failed);
    }

    // The style keeps its name and still draws the arrows, made when needed.
    void extensionArrows()
    {
        const QString before = QApplication::style()->name();
        UseLazyExtensionIcons();
        const auto *proxy = qobject_cast<QProxyStyle *>(QApplication::style());
        QVERIFY(proxy);
        QCOMPARE(proxy->baseStyle()->name(), before);
        int made = 0;
        const QIcon counted = LazyIcon([&made] {
            ++made;
            return QApplication::style()->standardIcon(QStyle::SP_DialogOkButton);
        });
        QCOMPARE(made, 0);
        QVERIFY(!counted.pixmap(16, 16).isNull());
        QVERIFY(!counted.pixmap(32, 32).isNull());
        QCOMPARE(made, 1);
        for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton,
                                 QStyle::SP_ToolBarVerticalExtensionButton})
            QVERIFY(!QApplication::style()->standardIcon(which).pixmap(16, 16).isNull());
    }
};

QTEST_MAIN(TestLazyIcons)
#include "tst_lazyicons.moc"
