// The test guest itself: the ISO boots under the installed emulator with its
// BIOS, and its init's report arrives whole. Other boot tests rely on both.
#include "TestGuest.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestGuestBoot : public QObject
{
    Q_OBJECT
private slots:
    void parsesReports();
    void bootsFromItsIso();
};

void TestGuestBoot::parsesReports()
{
    // Console noise around the lines, a BEGIN that restarts (a reboot), a
    // line still being written.
    const QByteArray log = "SeaBIOS\r\nVTGUEST BEGIN\nVTGUEST disk=vda\nVTGUEST BEGIN\r\n"
                           "junk VTGUEST disk=sr0 size=1\r\nVTGUEST disk=vda size=2\r\n"
                           "VTGUEST END\r\nVTGUEST arch=x8";
    const TestGuest::Report r = TestGuest::parse(log);
    QVERIFY(r.complete);
    QCOMPARE(r.all("disk"), QStringList({"sr0 size=1", "vda size=2"}));
    QVERIFY(r.value("arch").isEmpty());
    QVERIFY(!TestGuest::parse("VTGUEST BEGIN\nVTGUEST arch=x86_64\n").complete);
}

void TestGuestBoot::bootsFromItsIso()
{
    QTemporaryDir tmp;
    const QString log = tmp.filePath("serial.log");
    QProcess qemu;
    qemu.setProcessChannelMode(QProcess::MergedChannels);
    qemu.start("qemu-system-x86_64",
               {"-accel", "tcg", "-m", "256", "-display", "none", "-no-reboot", "-net", "none",
                "-serial", "file:" + log, "-cdrom", TestGuest::file("guest.iso"), "-boot", "d"});
    QVERIFY2(qemu.waitForStarted(), qPrintable(qemu.errorString()));
    const TestGuest::Report r = TestGuest::waitForReport(log, 120000);
    if (qemu.state() != QProcess::NotRunning) {
        qemu.kill();
        qemu.waitForFinished();
    }
    QVERIFY2(r.complete, qemu.readAll().constData());
    QCOMPARE(r.value("arch"), QString("x86_64"));
    QCOMPARE(r.value("firmware"), QString("bios"));
    QVERIFY(r.value("cmdline").contains("vtboot=cd"));
}

QTEST_GUILESS_MAIN(TestGuestBoot)
#include "tst_testguest.moc"
