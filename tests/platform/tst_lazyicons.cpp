// Icons made on first use: the program's image lists and the bars' arrows.
#include "platform/ui/ImageLists.h"
#include "platform/ui/LazyIcon.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>
#include <QTemporaryDir>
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

    // Views ask an icon's size while laying out: answered from the PNG header,
    // as the decoded icon answers, and a file that is no PNG is decoded.
    void sizeBeforeTheImage_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("image");
        QTest::newRow("png") << "PNG" << QSize(24, 16);
        QTest::newRow("bmp") << "BMP" << QSize(20, 30);
    }

    void sizeBeforeTheImage()
    {
        QFETCH(QString, format);
        QFETCH(QSize, image);
        QTemporaryDir dir;
        const QString path = dir.filePath("image");
        QImage made(image, QImage::Format_ARGB32);
        made.fill(Qt::red);
        QVERIFY(made.save(path, qPrintable(format)));
        const QList<QSize> asked{{64, 64}, {16, 16}, {8, 32}};
        QList<QSize> before;
        const QIcon icon = LazyPngIcon(path);
        for (const QSize &s : asked)
            before << icon.actualSize(s);
        QVERIFY(!icon.pixmap(image).isNull());
        const QIcon plain(QPixmap::fromImage(made));
        for (int i = 0; i < asked.size(); ++i) {
            QCOMPARE(before.at(i), plain.actualSize(asked.at(i)));
            QCOMPARE(icon.actualSize(asked.at(i)), before.at(i));
        }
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
