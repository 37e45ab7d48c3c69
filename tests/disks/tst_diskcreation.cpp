/*
 * Exercises CreateDiskImage by letting the real qemu-img build images and then reading them back.
 * Each test makes its own program folder and scripted prompter, and must set the prompter on the
 * context before the call. Successful images are judged by what qemu-img reports about them,
 * failures by an empty returned path, the error shown and the state of the file on disk.
 */
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"

#include "disks/DiskCreation.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TestDiskCreation : public QObject
{
    Q_OBJECT

    static QJsonObject info(const QString &image)
    {
        QProcess p;
        p.start("qemu-img", {"info", "--output=json", image});
        // Waits up to 20 seconds. If no valid JSON arrives, the result is an empty object, so
        // format reads as "", size as 0 and encrypted as false, and the callers' checks fail.
        p.waitForFinished(20000);
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase skips the whole class, so a machine without the tool
        // reports no failures.
        if (QStandardPaths::findExecutable("qemu-img").isEmpty())
            QSKIP("needs qemu-img");
    }

    void createsEachType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("sizeMb");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("format");
        // 64 bits are needed: the 10000 MB row exceeds what a 32-bit int can hold.
        QTest::addColumn<qint64>("virtualSize");
        // Megabytes reach the tool as kilobytes: 10000 MB is 10,485,760,000 bytes.
        QTest::newRow("qcow2 10000 MB") << 1 << 10000 << ".qcow2"
                                        << "qcow2" << qint64(10485760000);
        // 100 MB is 100 * 1024 kilobytes, or 104,857,600 bytes.
        QTest::newRow("qcow") << 0 << 100 << ".qcow"
                              << "qcow" << qint64(104857600);
        QTest::newRow("raw") << 2 << 10 << ".raw"
                             << "raw" << qint64(10485760);
        QTest::newRow("vmdk") << 3 << 100 << ".vmdk"
                              << "vmdk" << qint64(104857600);
    }

    void createsEachType()
    {
        QFETCH(int, type);
        QFETCH(int, sizeMb);
        QFETCH(QString, extension);
        QFETCH(QString, format);
        QFETCH(qint64, virtualSize);
        TestProgramFolder pf;
        ScriptedPrompter p;
        pf.ctx().prompter = &p;
        // Compress and encrypt only count for Qcow2: no passphrase is asked for.
        const QString image =
            CreateDiskImage(pf.ctx(), type, sizeMb, pf.file("VMs/disk"), false, type != 1);
        // The base path is passed without an extension; the one matching the type must be
        // appended.
        QCOMPARE(image, pf.file("VMs/disk") + extension);
        const QJsonObject i = info(image);
        QCOMPARE(i.value("format").toString(), format);
        // QJsonValue hands the number over as a double, which is exact for whole numbers up to
        // 2^53, so the cast loses nothing here.
        QCOMPARE(qint64(i.value("virtual-size").toDouble()), virtualSize);
        QVERIFY(p.messages.isEmpty());
    }

    void encryptedImageTakesPassphrase()
    {
        TestProgramFolder pf;
        ScriptedPrompter p;
        pf.ctx().prompter = &p;
        const QString secret = "s3cret-phrase";
        p.inputs = {{true, secret}};
        const QString image = CreateDiskImage(pf.ctx(), 1, 50, pf.file("VMs/enc"), true, true);
        // On failure, prints the prompter's messages together with the log, which would otherwise
        // be lost with the test's objects.
        QVERIFY2(image == pf.file("VMs/enc.qcow2"),
                 qPrintable((p.messageTexts() + pf.ctx().logMemo).join(QLatin1Char('\n'))));
        QCOMPARE(p.inputPrompts.size(), 1);
        QVERIFY(info(image).value("encrypted").toBool());
        // The passphrase is nowhere but in the image's key slot.
        QVERIFY(!pf.ctx().logMemo.join('\n').contains(secret));
        QVERIFY(!p.inputPrompts.join('\n').contains(secret));
        // Compression has no place in creation today; the dropped option is told.
        QVERIFY(pf.ctx().logMemo.join('\n').contains("-c"));
    }

    void failuresShowTheMessage_data()
    {
        QTest::addColumn<bool>("giveFolder");
        QTest::addColumn<bool>("answerPassphrase");
        // Each row breaks just one condition: the first has a valid folder, the second an accepted
        // passphrase.
        QTest::newRow("passphrase cancelled") << true << false;
        QTest::newRow("folder missing") << false << true;
    }

    void failuresShowTheMessage()
    {
        QFETCH(bool, giveFolder);
        QFETCH(bool, answerPassphrase);
        TestProgramFolder pf;
        ScriptedPrompter p;
        pf.ctx().prompter = &p;
        // In the cancelled row the text "pw" is still supplied, so the false flag alone must stop
        // the creation.
        p.inputs = {{answerPassphrase, "pw"}};
        const QString base = giveFolder ? pf.file("VMs/x") : pf.file("no/such/folder/x");
        QCOMPARE(CreateDiskImage(pf.ctx(), 1, 10, base, true, false), QString());
        // Comparing the whole list also proves that the error is shown once, with the same text
        // for both causes.
        QCOMPARE(p.messageTexts(), QStringList{"Error: Disk image was not created successfully"});
        QCOMPARE(p.messages.first().type, MsgType::Error);
        QVERIFY(!QFile::exists(base + ".qcow2"));
    }

    void oldFileIsNoSuccess()
    {
        // A failed creation over an existing file must not report success.
        TestProgramFolder pf;
        ScriptedPrompter p;
        pf.ctx().prompter = &p;
        // With this file in place, a check that the target merely exists would pass even though
        // nothing was created.
        pf.writeFile("VMs/old.qcow2", "old bytes");
        // The tool refuses a negative size; the old file still opens read-write.
        QCOMPARE(CreateDiskImage(pf.ctx(), 1, -1, pf.file("VMs/old"), false, false), QString());
        QCOMPARE(p.messageTexts(), QStringList{"Error: Disk image was not created successfully"});
        // The refused run must also leave the earlier contents untouched, byte for byte.
        QCOMPARE(TestProgramFolder::readAll(pf.file("VMs/old.qcow2")), QByteArray("old bytes"));
    }
};

QTEST_GUILESS_MAIN(TestDiskCreation)
#include "tst_diskcreation.moc"
