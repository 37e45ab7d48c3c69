#include "libvirt/HostList.h"
#include "libvirt/HostsModel.h"
#include "libvirt/ui/THostPanel.h"
#include "platform/IniFile.h"
#include "vmdef/Stores.h"

#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The hosts' list in the settings and the window's panel on libvirt's
// in-process test driver (one running domain "test").
class TestHostPanel : public QObject
{
    Q_OBJECT

    static bool makeSocket(const QString &path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        if (fd < 0 || size_t(p.size()) >= sizeof(a.sun_path))
            return false;
        memcpy(a.sun_path, p.constData(), size_t(p.size()));
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0;
        ::close(fd);
        return ok;
    }

    // The program folder with the libvirt library, prompter and hosts.
    static bool withHosts(TestProgramFolder &tf, ScriptedPrompter &prompter,
                          const QList<LibvirtHost> &hosts)
    {
        tf.ctx().prompter = &prompter;
        QString error;
        return QFile::copy(QStringLiteral(VT_BIN_DIR "/libvantrel_libvirt.so"),
                           tf.file(QStringLiteral("libvantrel_libvirt.so"))) &&
               WriteLibvirtHosts(tf.ctx(), hosts, &error);
    }

private slots:
    void uriChecks_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("message");
        QTest::newRow("system") << "qemu:///system"
                                << "";
        QTest::newRow("ssh") << "qemu+ssh://admin@lab.example/system"
                             << "";
        QTest::newRow("empty") << "  "
                               << "Please enter";
        QTest::newRow("not a uri") << "lab server"
                                   << "is not a libvirt connection URI";
        QTest::newRow("password") << "qemu+ssh://admin:secret@lab/system"
                                  << "password";
        QTest::newRow("twice") << "qemu:///session"
                               << "already in the list";
    }
    void uriChecks()
    {
        QFETCH(QString, uri);
        QFETCH(QString, message);
        const QString said =
            CheckHostUri(uri, {{QStringLiteral("Mine"), QStringLiteral("qemu:///session")}});
        if (message.isEmpty())
            QCOMPARE(said, QString());
        else
            QVERIFY2(said.contains(message), qPrintable(said));
    }

    void hostsKeptInTheSettings()
    {
        TestProgramFolder tf;
        QString error;
        const QList<LibvirtHost> three = {
            {"A", "qemu:///system"}, {"B", "qemu+ssh://b/system"}, {"C", "test:///default"}};
        QVERIFY(WriteLibvirtHosts(tf.ctx(), three, &error));
        QCOMPARE(ReadLibvirtHosts(tf.ctx()), three);
        // A shorter list leaves nothing of the longer one behind.
        QVERIFY(WriteLibvirtHosts(tf.ctx(), {three.at(1)}, &error));
        QCOMPARE(ReadLibvirtHosts(tf.ctx()), QList<LibvirtHost>{three.at(1)});
        QCOMPARE(IniFile::readString(tf.file("vantrel.ini"), "libvirt Hosts", "URI 3"), QString());
    }

    void localDaemonsOfferedByTheirSockets()
    {
        QTemporaryDir runtime, system;
        QCOMPARE(ReachableLocalHosts(runtime.path(), system.path()).size(), 0);
        QVERIFY(QDir(runtime.path()).mkpath(QStringLiteral("libvirt")));
        // A plain file is not a daemon.
        QFile f(system.filePath(QStringLiteral("libvirt-sock")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(makeSocket(runtime.filePath(QStringLiteral("libvirt/libvirt-sock"))));
        const QList<LibvirtHost> found = ReachableLocalHosts(runtime.path(), system.path());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().uri, QStringLiteral("qemu:///session"));
    }

    // The panel lists the host's domains, follows them, and its commands ask
    // as the local ones do.
    void panelControlsDomains()
    {
        TestProgramFolder tf;
        ScriptedPrompter prompter;
        QVERIFY(withHosts(
            tf, prompter,
            {{"Test host", "test:///default"}, {"Nowhere", "qemu+tcp://127.0.0.1:1/system"}}));
        THostPanel panel(tf.ctx());
        panel.reload();
        HostsModel &m = *panel.model();
        QTRY_COMPARE(m.domainCount(0), 1);
        QTRY_VERIFY(m.data(m.hostIndex(1)).toString().contains(QLatin1String("Cannot connect")));
        QCOMPARE(m.data(m.domainIndex(0, 0)).toString(), QStringLiteral("test (running)"));

        panel.HTV->setCurrentIndex(m.domainIndex(0, 0));
        panel.controlSelected(DomainAction::Suspend);
        QTRY_COMPARE(m.data(m.domainIndex(0, 0)).toString(), QStringLiteral("test (paused)"));
        QVERIFY(prompter.messages.isEmpty());

        // Delete refuses a paused domain; Force Off asks and a No keeps it.
        panel.deleteSelected();
        QVERIFY(prompter.messageTexts().last().contains(QLatin1String("shut it down")));
        prompter.answers = {MsgAnswer::No};
        panel.controlSelected(DomainAction::Destroy);
        prompter.answers = {MsgAnswer::Yes};
        panel.controlSelected(DomainAction::Destroy);
        QTRY_COMPARE(m.data(m.domainIndex(0, 0)).toString(), QStringLiteral("test (shut off)"));

        // Import writes a machine into the store and says so.
        LoadStoreLists(tf.ctx());
        QSignalSpy imported(&panel, &THostPanel::machineImported);
        prompter.answers = {MsgAnswer::No}; // disks stay where they are
        panel.importSelected();
        QTRY_COMPARE(imported.size(), 1);
        const QString vm = imported.first().first().toString();
        QCOMPARE(vm, tf.file(QStringLiteral("VMs/test.vm2")));
        QCOMPARE(IniFile::readString(vm, "General", "Arc"), QStringLiteral("x86"));

        prompter.answers = {MsgAnswer::Yes, MsgAnswer::No};
        panel.deleteSelected();
        QTRY_COMPARE(m.domainCount(0), 0);
    }

    // After a send the window offers to remove the local machine (default
    // No); Yes goes through the local Delete, which keeps a disk the domain
    // uses where it is. The pool is asked about off the window's thread.
    void sendOffersToRemoveTheLocalMachine()
    {
        TestProgramFolder tf;
        ScriptedPrompter prompter;
        QVERIFY(withHosts(tf, prompter, {{"Test host", "test:///default"}}));
        tf.writeFile(QStringLiteral("VMs/Box.qcow2"), QByteArray("QFI\xfb\0\0\0\3", 8));
        const QString vm = tf.addCreatedVm(QStringLiteral("Box"), QStringLiteral("Box.qcow2"));
        LoadStoreLists(tf.ctx());
        THostPanel panel(tf.ctx());
        panel.reload();
        HostsModel &m = *panel.model();
        QTRY_COMPARE(m.domainCount(0), 1);
        QSignalSpy removed(&panel, &THostPanel::localMachineRemoved);
        auto offered = [&prompter] {
            for (const auto &msg : prompter.messages)
                if (msg.text.contains(QLatin1String("Remove the local machine Box?")))
                    return msg.buttons == MsgButtons::YesNoDefaultNo;
            return false;
        };

        // Copying: the pool's answer comes back later; the test host has no
        // "default" pool, so it is said before anything is made.
        prompter.answers = {MsgAnswer::Yes};
        panel.sendMachine(vm);
        QCOMPARE(prompter.messages.size(), 1);
        QTRY_VERIFY(prompter.messageTexts().join('\n').contains(
            QLatin1String("no storage pool \"default\"")));
        // The test driver copies nothing: the failure is said, nothing offered.
        QTRY_COMPARE(prompter.messages.size(), 3);
        QCOMPARE(prompter.messages.last().type, MsgType::Error);
        QVERIFY(!offered());
        QVERIFY(QFile::exists(vm));
        prompter.messages.clear();

        // Unanswered, the offer keeps the machine.
        prompter.answers = {MsgAnswer::No}; // the disks stay where they are
        panel.sendMachine(vm);
        QTRY_VERIFY(offered());
        QTRY_VERIFY(m.findDomain(0, QStringLiteral("Box")) >= 0);
        QVERIFY(QFile::exists(vm));
        QCOMPARE(removed.size(), 0);

        prompter.messages.clear();
        prompter.answers = {MsgAnswer::No, MsgAnswer::Yes, MsgAnswer::Yes};
        panel.sendMachine(vm);
        QTRY_COMPARE(removed.size(), 1);
        QVERIFY(offered());
        QCOMPARE(removed.first().first().toString(), vm);
        QVERIFY(!QFile::exists(vm));
        QVERIFY(QFile::exists(tf.file("VMs/Box.qcow2")));
        QVERIFY(prompter.messageTexts().join('\n').contains(QLatin1String("disk image is kept")));
    }
};

QTEST_MAIN(TestHostPanel)
#include "tst_hostpanel.moc"
