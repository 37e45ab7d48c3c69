/*
 * Checks that file dialog filters in the bar-separated form are turned into the form Qt expects.
 */
#include "platform/ui/QtPrompter.h"

#include <QtTest>

// File dialog filters are written as "Text|patterns|Text|patterns".
class TestQtPrompter : public QObject
{
    Q_OBJECT

private slots:
    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        QTest::newRow("one pair") << "Bitmap|*.bmp"
                                  << "Bitmap (*.bmp)";
        // Semicolons between patterns become blanks and ;; joins the pairs. *.* becomes *, because
        // in Qt it would match only names with a dot.
        QTest::newRow("two pairs, several patterns")
            << "Disk Images|*.img;*.qcow2|All Files|*.*"
            << "Disk Images (*.img *.qcow2);;All Files (*)";
        QTest::newRow("empty") << ""
                               << "";
        // A filter without bars passes through unchanged.
        QTest::newRow("already Qt form") << "Images (*.png);;All (*)"
                                         << "Images (*.png);;All (*)";
    }

    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(QtPrompter::toQtFilter(filter), qt);
    }
};

QTEST_MAIN(TestQtPrompter)
#include "tst_qtprompter.moc"
