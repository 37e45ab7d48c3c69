/*
 * Checks that vantrel.ini is read and written as expected and that the emulator and BIOS folders
 * are found. Each test builds its own TestProgramFolder and passes its ctx() to the functions
 * under test, which keep the settings there. ReadSettings fills them from the file; a toggle
 * changes file and memory together and announces it through settingsChanges. The folder tests must
 * add a machine and select it before they use vm().
 */
#include "TestProgramFolder.h"

#include "launch/EmulatorProgram.h"
#include "platform/IniFile.h"
#include "platform/ProgramSettings.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

class TestProgramSettings : public QObject
{
    Q_OBJECT
private slots:
    void defaultsWithoutFile();
    void readSettings_data();
    void readSettings();
    void toggleStopServicesTwice();
    void writeFailureReported();
    void emulatorFolder_data();
    void emulatorFolder();
    void biosFolder();
};

void TestProgramSettings::defaultsWithoutFile()
{
    TestProgramFolder pf(false);
    ReadSettings(pf.ctx());
    const ProgramSettings &s = pf.ctx().settings;
    QCOMPARE(s.wizardComplete, 0);
    QCOMPARE(s.stopServices, false);
    QCOMPARE(s.updatesOn, false);
    // These two settings are kept as text, so their default is the text "0" and not a number or
    // false.
    QCOMPARE(s.enableFolder, QString("0"));
    QCOMPARE(s.shareAll, QString("0"));
    QCOMPARE(s.version, 0.0);
    // Reading never creates the file.
    QVERIFY(!QFile::exists(pf.file("vantrel.ini")));
}

void TestProgramSettings::readSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("wizard");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("updates");
    QTest::addColumn<QString>("url");
    QTest::newRow("all set") << QByteArray(
                                    "[General]\r\nWizardComplete=1\r\nStop Services=True\r\n"
                                    "[Updates]\r\nEnableUpdates=Yes\r\nURL=http://x/v.txt\r\n")
                             << 1 << true << true << "http://x/v.txt";
    // Exact, case-sensitive texts only.
    QTest::newRow("lower case true")
        << QByteArray("[General]\r\nStop Services=true\r\n") << 0 << false << false << "";
    // The address is read only when updates are on, so the result is empty although the file has
    // one.
    QTest::newRow("updates No leaves url unread")
        << QByteArray("[Updates]\r\nEnableUpdates=No\r\nURL=http://x\r\n") << 0 << false << false
        << "";
    // A text that is no number counts as 0 and raises no error.
    QTest::newRow("wizard not a number")
        << QByteArray("[General]\r\nWizardComplete=yes\r\n") << 0 << false << false << "";
    // Section and key names match in any case, unlike the values True and Yes.
    QTest::newRow("names in other case")
        << QByteArray("[GENERAL]\r\nwizardcomplete=3\r\n") << 3 << false << false << "";
}

void TestProgramSettings::readSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, wizard);
    QFETCH(bool, stop);
    QFETCH(bool, updates);
    QFETCH(QString, url);
    TestProgramFolder pf(false);
    pf.writeFile("vantrel.ini", ini);
    ReadSettings(pf.ctx());
    const ProgramSettings &s = pf.ctx().settings;
    QCOMPARE(s.wizardComplete, wizard);
    QCOMPARE(s.stopServices, stop);
    QCOMPARE(s.updatesOn, updates);
    QCOMPARE(s.updateUrl, url);
}

void TestProgramSettings::toggleStopServicesTwice()
{
    TestProgramFolder pf(false);
    QString error;
    QSignalSpy changes(pf.ctx().settingsChanges.get(), &SettingsChanges::changed);
    // The second argument is the state before the toggle and the result is the state after it:
    // false goes in, "True" is written, true comes back.
    bool checked = ToggleStopServices(pf.ctx(), false, &error);
    QCOMPARE(changes.count(), 1);
    // The signal carries the section and key but not the new value.
    QCOMPARE(changes.at(0), (QList<QVariant>{"General", "Stop Services"}));
    QVERIFY(checked);
    QCOMPARE(IniFile::readString(pf.file("vantrel.ini"), "General", "Stop Services"),
             QString("True"));
    QVERIFY(pf.ctx().settings.stopServices);
    // The first result is passed back in as the current state, as a check box would do.
    checked = ToggleStopServices(pf.ctx(), checked, &error);
    QVERIFY(!checked);
    QCOMPARE(IniFile::readString(pf.file("vantrel.ini"), "General", "Stop Services"),
             QString("False"));
    QVERIFY(!pf.ctx().settings.stopServices);
}

void TestProgramSettings::writeFailureReported()
{
    TestProgramFolder pf(false);
    // A folder in place of the settings file makes every write fail.
    QVERIFY(QDir().mkpath(pf.file("vantrel.ini")));
    QString error;
    QSignalSpy changes(pf.ctx().settingsChanges.get(), &SettingsChanges::changed);
    QVERIFY(!WriteSetting(pf.ctx(), Settings::WizardComplete, 1, &error));
    QCOMPARE(error, "Unable to write to " + pf.file("vantrel.ini"));
    // Nothing was written, so nobody is told of a change.
    QCOMPARE(changes.count(), 0);
    // When the write fails, the result is the state passed in and the setting in memory stays too,
    // so the caller's display still agrees with both.
    QCOMPARE(ToggleStopServices(pf.ctx(), false, &error), false);
    QVERIFY(!pf.ctx().settings.stopServices);
}

void TestProgramSettings::emulatorFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("folder"); // "<P>" stands for the program folder
    QTest::newRow("own folder") << "{VT}\\qemu"
                                << "<P>/qemu/";
    QTest::newRow("absolute") << "/opt/emu"
                              << "/opt/emu/";
    // A stored final separator is doubled, which the file system ignores.
    QTest::newRow("trailing separator") << "/opt/emu/"
                                        << "/opt/emu//";
    // Only the exact placeholder is replaced. This text stays a relative path: its backslash
    // becomes a slash and a final separator is added.
    QTest::newRow("lower-case placeholder") << "{vt}\\qemu"
                                            << "{vt}/qemu/";
}

void TestProgramSettings::emulatorFolder()
{
    QFETCH(QString, stored);
    QFETCH(QString, folder);
    TestProgramFolder pf;
    // The stored folder goes into the machine's own settings, so it is the machine, not
    // vantrel.ini, that decides the folder here.
    const QString vm = pf.addVm("A", {{"General", "Qemu Path", stored}});
    pf.select(vm);
    QString expected = folder;
    expected.replace("<P>", pf.path());
    QCOMPARE(ResolveEmulatorFolder(pf.ctx(), pf.vm()), expected);
}

void TestProgramSettings::biosFolder()
{
    TestProgramFolder pf;
    const QString vm = pf.addVm("A");
    pf.select(vm);
    // No emulator folder at all: nothing found, no message.
    QCOMPARE(FindBiosFolder(pf.ctx(), pf.vm()), QString());

    pf.writeFile("qemu/a/bios.bin", "x");
    pf.writeFile("qemu/b/vgabios.bin", "x");
    // This folder sorts after b but has its file one level further down, so a search that went too
    // deep would choose it.
    pf.writeFile("qemu/c/deeper/deep.bin", "x");
    pf.writeFile("qemu/.hidden/h.bin", "x");
    // Sub-folders only: the last one (in name order) with BIOS files wins;
    // hidden folders and deeper levels are not searched.
    QCOMPARE(FindBiosFolder(pf.ctx(), pf.vm()), pf.path() + "/qemu/b");

    // A BIOS file directly in the emulator folder comes before those in sub-folders, so the answer
    // changes although b still has one.
    pf.writeFile("qemu/pc-bios.bin", "x");
    QCOMPARE(FindBiosFolder(pf.ctx(), pf.vm()), pf.path() + "/qemu");

    // A folder named like a BIOS file is not a BIOS file.
    TestProgramFolder pf2;
    // A fresh program folder, because the files written above would be found first and hide the
    // case.
    pf2.select(pf2.addVm("B"));
    QDir().mkpath(pf2.file("qemu/dir.bin"));
    QCOMPARE(FindBiosFolder(pf2.ctx(), pf2.vm()), QString());
}

QTEST_GUILESS_MAIN(TestProgramSettings)
#include "tst_programsettings.moc"
