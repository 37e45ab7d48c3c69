#include "platform/IniFile.h"

#include "CliRun.h"
#include "DomainXmlQuery.h"
#include "TestProgramFolder.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

// vantrel-cli and its libvirt library copied into a temporary program folder,
// as an installation holds them; hosts are libvirt's in-process test driver.
class TestLibvirtCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_tf;

    CliRun cli(const QStringList &args, const QByteArray &input = QByteArray(),
               const QMap<QString, QString> &env = {})
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (auto it = env.begin(); it != env.end(); ++it)
            e.insert(it.key(), it.value());
        return RunProgram(m_tf->file(QStringLiteral("vantrel-cli")), args, input, e, 30000);
    }

private slots:
    void init()
    {
        m_tf = std::make_unique<TestProgramFolder>();
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/vantrel-cli"), m_tf->file("vantrel-cli")));
        QVERIFY(QFile::copy(QStringLiteral(VT_BIN_DIR "/libvantrel_libvirt.so"),
                            m_tf->file("libvantrel_libvirt.so")));
        m_tf->writeFile(QStringLiteral("VMs/Box.qcow2"), QByteArray("QFI\xfb\0\0\0\3", 8));
        m_tf->addCreatedVm(QStringLiteral("Box"), QStringLiteral("Box.qcow2"));
    }

    void exportPrintsOrWritesTheDomain()
    {
        CliRun r = cli({"export", "Box", "--type", "qemu"});
        QCOMPARE(r.code, 0);
        QCOMPARE(XmlValues(r.out, QStringLiteral("name")), QStringList{"Box"});
        QCOMPARE(XmlValues(r.out, QStringLiteral("devices/disk/source@file")),
                 QStringList{m_tf->file("VMs/Box.qcow2")});

        const QString file = m_tf->file(QStringLiteral("out/Box.xml"));
        QVERIFY(QDir().mkpath(m_tf->file("out")));
        IniFile::writeString(m_tf->file("VMs/Box.vm2"), "Hardware", "Enable Bluetooth", "Yes");
        r = cli({"export", "Box", "--out", file});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QLatin1String("warning: Bluetooth")), qPrintable(r.err));
        QCOMPARE(XmlValues(QString::fromUtf8(TestProgramFolder::readAll(file)), "name"),
                 QStringList{"Box"});
    }

    void badCommandsSayWhy_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("export unknown")
            << QStringList{"export", "Nope"} << 2 << "No virtual machine named Nope";
        QTest::newRow("export bad type")
            << QStringList{"export", "Box", "--type", "xen"} << 2 << "Usage:";
        QTest::newRow("export out missing")
            << QStringList{"export", "Box", "--out"} << 2 << "Usage:";
        QTest::newRow("unreachable host")
            << QStringList{"--connect", "qemu+tcp://127.0.0.1:1/system", "list"} << 1
            << "Cannot connect to qemu+tcp://127.0.0.1:1/system";
        QTest::newRow("unknown domain")
            << QStringList{"--connect", "test:///default", "start", "nosuch"} << 2
            << "No domain named nosuch";
        QTest::newRow("unknown verb") << QStringList{"--connect", "test:///default", "fly", "test"}
                                      << 2 << "Unknown command: fly";
        QTest::newRow("refused by state")
            << QStringList{"--connect", "test:///default", "start", "test"} << 1 << "test: ";
        QTest::newRow("delete running")
            << QStringList{"--connect", "test:///default", "delete", "test", "--yes"} << 1
            << "shut it down";
        QTest::newRow("send unknown machine")
            << QStringList{"send", "Nope", "--connect", "test:///default"} << 2
            << "No virtual machine";
        QTest::newRow("send without host") << QStringList{"send", "Box"} << 2 << "Usage:";
        QTest::newRow("send --yes without --remove-local")
            << QStringList{"send", "Box", "--connect", "test:///default", "--yes"} << 2 << "Usage:";
        QTest::newRow("import unknown domain")
            << QStringList{"import", "nosuch", "--connect", "test:///default"} << 2
            << "No domain named";
        QTest::newRow("import unknown store")
            << QStringList{"import", "test", "--connect", "test:///default", "--store", "X"} << 2
            << "No VM store named X";
    }
    void badCommandsSayWhy()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const CliRun r = cli(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    void connectListsAndControls()
    {
        CliRun r = cli({"--connect", "test:///default", "list"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("test\trunning\t1\n"));
        for (const char *verb : {"pause", "reset", "shutdown"}) {
            r = cli({"--connect", "test:///default", verb, "test", "--yes"});
            QVERIFY2(r.code == 0, qPrintable(QString::fromLatin1(verb) + r.err));
        }
        // The hard stop asks; no answer is a No.
        r = cli({"--connect", "test:///default", "stop", "test"}, "n\n");
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.contains(QLatin1String("data loss")));
        r = cli({"--connect", "test:///default", "stop", "test"}, "y\n");
        QCOMPARE(r.code, 0);
    }

    // The library is loaded only for a host: neither a listing nor a launch
    // maps libvirt, and a host command does (the check can fail).
    void libvirtLoadedOnlyForAHost()
    {
        QTemporaryDir logs;
        int run = 0;
        auto loaded = [&](const QStringList &args, CliRun *r = nullptr) {
            const QString prefix = logs.filePath(QStringLiteral("run%1-ld").arg(++run));
            const CliRun done = cli(args, {}, {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", prefix}});
            if (r)
                *r = done;
            QByteArray all;
            for (const QFileInfo &f : QDir(logs.path()).entryInfoList(QDir::Files))
                if (f.filePath().startsWith(prefix + QLatin1Char('.')))
                    all += TestProgramFolder::readAll(f.filePath());
            return all;
        };
        const QByteArray list = loaded({"list"});
        QVERIFY(list.contains("libQt6Core"));
        QVERIFY(!list.contains("libvirt.so"));
        QVERIFY(!list.contains("libvantrel_libvirt"));

        // A launch of a machine whose emulator stands in for the real one.
        QVERIFY(QDir().mkpath(m_tf->file("qemu")));
        QVERIFY(QFile::link(QStringLiteral(VT_BIN_DIR "/fake_emulator"),
                            m_tf->file("qemu/qemu-system-i386")));
        const QString vm = m_tf->file("VMs/Box.vm2");
        IniFile::writeString(vm, "Hardware", "Disable Accelerator", "Yes");
        IniFile::writeString(vm, "Hardware", "Vantrel Client", "No");
        CliRun launched;
        const QByteArray launch = loaded({"launch", "Box"}, &launched);
        const qint64 pid = launched.out.trimmed().toLongLong();
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        QVERIFY2(launched.code == 0 && pid > 0, qPrintable(launched.err));
        QVERIFY(launch.contains("libQt6Core"));
        QVERIFY(!launch.contains("libvirt.so"));
        QVERIFY(!launch.contains("libvantrel_libvirt"));

        const QByteArray host = loaded({"--connect", "test:///default", "list"});
        QVERIFY(host.contains("libvirt.so.0"));
        QVERIFY(host.contains("libvantrel_libvirt.so"));
    }

    void sendDefinesTheMachine()
    {
        // The test driver offers its own domain type; send picks it.
        const CliRun r = cli({"send", "Box", "--connect", "test:///default"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("Box\n"));
    }

    // --remove-local deletes the sent machine here with the local Delete's
    // questions; the disk stays, as the domain uses it where it is.
    void sendCanRemoveTheLocalMachine()
    {
        const QString vm = m_tf->file("VMs/Box.vm2");
        CliRun r = cli({"send", "Box", "--connect", "test:///default", "--remove-local"}, "n\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QLatin1String("Are you Sure you wish to delete")),
                 qPrintable(r.out));
        QVERIFY(r.err.contains(QLatin1String("Box is kept here as well")));
        QVERIFY(QFile::exists(vm));

        r = cli({"send", "Box", "--connect", "test:///default", "--remove-local", "--with-disk",
                 "--yes"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("Box\n"));
        QVERIFY2(r.err.contains(QLatin1String("disk image is kept")), qPrintable(r.err));
        QVERIFY(!QFile::exists(vm));
        QVERIFY(QFile::exists(m_tf->file("VMs/Box.qcow2")));

        // Without a disk there is nothing to keep, and nothing is said of one.
        const QString bare = m_tf->addCreatedVm(QStringLiteral("Bare"), QString());
        QVERIFY(IniFile::writeString(bare, "Drives", "HDA", ""));
        r = cli({"send", "Bare", "--connect", "test:///default", "--remove-local", "--yes"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(!QFile::exists(bare));
        QVERIFY2(!r.err.contains(QLatin1String("disk image")), qPrintable(r.err));
    }

    void importWritesAMachine()
    {
        CliRun r = cli({"import", "test", "--connect", "test:///default"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString path = r.out.trimmed();
        QCOMPARE(path, m_tf->file("VMs/test.vm2"));
        QCOMPARE(IniFile::readString(path, "General", "Arc"), QStringLiteral("x86"));
        QVERIFY(!IniFile::readString(path, "Hardware", "RAM").isEmpty());
        // A second import would overwrite it: refused, the file kept.
        const QByteArray before = TestProgramFolder::readAll(path);
        r = cli({"import", "test", "--connect", "test:///default"});
        QCOMPARE(r.code, 1);
        QCOMPARE(TestProgramFolder::readAll(path), before);
    }
};

QTEST_GUILESS_MAIN(TestLibvirtCli)
#include "tst_libvirtcli.moc"
