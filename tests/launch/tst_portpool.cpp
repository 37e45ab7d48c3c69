/*
 * Exercises the port numbers kept in a folder's VTPorts.Dat by calling AllocatePort and
 * ReleasePort and reading the file back. The file is the only thing that carries state from one
 * call to the next, so the checks look at both the returned number and the lines left on disk.
 */
#include "launch/PortPool.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestPortPool : public QObject
{
    Q_OBJECT
private slots:
    void allocateAndRelease();
    void fullPoolGives70000();
    void unwritableFolder();

private:
    static QStringList lines(const QString &folder)
    {
        QFile f(folder + "/VTPorts.Dat");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }
    static void write(const QString &folder, const QStringList &l)
    {
        QFile f(folder + "/VTPorts.Dat");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write((l.join("\r\n") + "\r\n").toLatin1());
    }
};

void TestPortPool::allocateAndRelease()
{
    QTemporaryDir d;
    QCOMPARE(AllocatePort(d.path()), 60001);
    QCOMPARE(lines(d.path()), QStringList{"60001"});

    // Seeded out of order: the lowest free number, 60002, is taken, and the file then holds the
    // old numbers sorted with the new one appended behind them.
    write(d.path(), {"60003", "60001"});
    QCOMPARE(AllocatePort(d.path()), 60002);
    QCOMPARE(lines(d.path()), (QStringList{"60001", "60003", "60002"}));

    QVERIFY(ReleasePort(d.path(), 60003));
    QCOMPARE(lines(d.path()), (QStringList{"60001", "60002"}));
    // Releasing a number that is not there still saves the file sorted.
    write(d.path(), {"60005", "60001"});
    QVERIFY(ReleasePort(d.path(), 61000));
    QCOMPARE(lines(d.path()), (QStringList{"60001", "60005"}));
}

void TestPortPool::fullPoolGives70000()
{
    QTemporaryDir d;
    QStringList all;
    for (int n = 60001; n <= 69999; ++n)
        all << QString::number(n);
    write(d.path(), all);
    // With 60001 to 69999 all taken the next number is 70000, and it is stored like the others.
    QCOMPARE(AllocatePort(d.path()), 70000);
    QCOMPARE(lines(d.path()).last(), QString("70000"));
}

void TestPortPool::unwritableFolder()
{
    // A folder that does not exist cannot take the file: no number is handed out.
    QCOMPARE(AllocatePort("/nonexistent-folder-vt/x"), 0);
}

QTEST_GUILESS_MAIN(TestPortPool)
#include "tst_portpool.moc"
