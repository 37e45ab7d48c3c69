/*
 * Runs the libvirt backend, the domain commands built on it and the host tree's model against
 * libvirt's own test driver. The backend library is loaded once for the whole run; each test
 * function then gets its own connection from init(), and cleanup() drops it. Connections of this
 * process share one host, so the tree tests can change a domain through m_conn and see the change
 * arrive through a HostSession that holds a separate connection. Results from other threads are
 * awaited with the QTRY macros, which keep the event loop turning while they poll.
 */
#include "libvirt/HostControl.h"
#include "libvirt/HostSession.h"
#include "libvirt/HostsModel.h"
#include "libvirt/LibvirtApi.h"
#include "libvirt/LibvirtLoader.h"

#include "ScriptedPrompter.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QtTest>

#include <memory>

// libvirt's in-process test driver: a host with one running domain "test",
// no daemon. Each connection of this process to test:///default sees the
// same host.
class TestLibvirtHost : public QObject
{
    Q_OBJECT

    LibvirtBackend *m_backend = nullptr;
    // Owned here: init() opens it and cleanup() closes it around each test function.
    std::unique_ptr<LibvirtConnection> m_conn;

    // Asks the host anew, so a test checks what really happened and not just what a command
    // returned. A failed lookup gives Unknown, which makes a comparison with a real state fail.
    DomainState stateOf(const QString &name)
    {
        DomainInfo info;
        QString error;
        return m_conn->domainInfo(name, &info, &error) ? info.state : DomainState::Unknown;
    }
    // Just enough XML for the test driver to accept. The name goes in unescaped, so it must hold
    // no XML markup characters. Memory without a unit is in KiB: 8192 is 8 MiB.
    static QString minimalDomain(const QString &name)
    {
        return QStringLiteral("<domain type='test'><name>%1</name><memory>8192</memory>"
                              "<os><type>hvm</type></os></domain>")
            .arg(name);
    }

private slots:
    void initTestCase()
    {
        QString error;
        // VT_BIN_DIR is a string macro from the build, joined to the file name by the
        // preprocessor's literal concatenation.
        m_backend = LoadLibvirtBackend(QStringLiteral(VT_BIN_DIR "/libvantrel_libvirt.so"), &error);
        QVERIFY2(m_backend, qPrintable(error));
        // The same library is loaded once.
        QCOMPARE(LoadLibvirtBackend(QStringLiteral(VT_BIN_DIR "/libvantrel_libvirt.so"), &error),
                 m_backend);
    }
    void init()
    {
        QString error;
        // open() hands over a raw pointer that m_conn takes over. It is null on failure, and a
        // failure here makes Qt Test skip the test function.
        m_conn.reset(m_backend->open(QStringLiteral("test:///default"), &error));
        QVERIFY2(m_conn, qPrintable(error));
    }
    void cleanup() { m_conn.reset(); }

    void listsDomainsWithStateAndId()
    {
        QList<DomainInfo> domains;
        QString error;
        QVERIFY2(m_conn->listDomains(&domains, &error), qPrintable(error));
        QCOMPARE(domains.size(), 1);
        // The line is name, state and id, parted by tabs.
        QCOMPARE(DomainListLine(domains.first()), QStringLiteral("test\trunning\t1"));
        // A domain that is off has no id and shows "-". A tab inside the name is written as
        // backslash and t, so the line still splits into three columns.
        DomainInfo off;
        off.name = QStringLiteral("a\tb");
        off.state = DomainState::ShutOff;
        QCOMPARE(DomainListLine(off), QStringLiteral("a\\tb\tshut off\t-"));
    }

    // Each command reaches the domain; the hard ones ask first and a No
    // leaves the domain as it was.
    void controlFollowsTheQuestions()
    {
        ScriptedPrompter p;
        const QString name = QStringLiteral("test");
        QVERIFY(ControlDomain(*m_conn, name, DomainAction::Suspend, p));
        QCOMPARE(stateOf(name), DomainState::Paused);
        QVERIFY(ControlDomain(*m_conn, name, DomainAction::Resume, p));
        QCOMPARE(stateOf(name), DomainState::Running);
        // Suspend and Resume went through without a question or an error.
        QVERIFY(p.messages.isEmpty());

        p.answers = {MsgAnswer::No};
        // A declined question counts as not done: false is returned and the domain still runs.
        QVERIFY(!ControlDomain(*m_conn, name, DomainAction::Destroy, p));
        QCOMPARE(stateOf(name), DomainState::Running);
        p.answers = {MsgAnswer::Yes};
        QVERIFY(ControlDomain(*m_conn, name, DomainAction::Destroy, p));
        QCOMPARE(stateOf(name), DomainState::ShutOff);
        // The messages were not cleared since the declined attempt, so the first one is the
        // question from that attempt.
        QVERIFY(p.messageTexts().first().contains(QLatin1String("data loss")));

        // A command the domain's state does not allow: the host's reason.
        p.messages.clear();
        // The Destroy above left the domain shut off, and a domain that is off cannot be
        // suspended. Exactly one message is expected, an error that starts with the domain's name.
        QVERIFY(!ControlDomain(*m_conn, name, DomainAction::Suspend, p));
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages.first().type, MsgType::Error);
        QVERIFY(p.messageTexts().first().startsWith(QLatin1String("test: ")));
        QVERIFY(ControlDomain(*m_conn, name, DomainAction::Start, p));
        QCOMPARE(stateOf(name), DomainState::Running);
    }

    void deleteAsksTwiceAndRefusesARunningDomain()
    {
        QString name, error;
        // The name comes back from the host through the second argument. Defining does not start
        // the domain, so it is shut off and may be deleted.
        QVERIFY2(m_conn->defineXml(minimalDomain(QStringLiteral("gone")), &name, &error),
                 qPrintable(error));
        ScriptedPrompter p;
        p.answers = {MsgAnswer::No};
        QVERIFY(!DeleteDomain(*m_conn, name, p));
        QCOMPARE(stateOf(name), DomainState::ShutOff);

        // The refusal is added after the question from the first attempt, hence last() below.
        QVERIFY(!DeleteDomain(*m_conn, QStringLiteral("test"), p)); // running
        QVERIFY(p.messageTexts().last().contains(QLatin1String("shut it down")));

        p.messages.clear();
        // Yes to the first question decides that the domain goes. No to the second does not stop
        // that: the call still succeeds.
        p.answers = {MsgAnswer::Yes, MsgAnswer::No};
        QVERIFY(DeleteDomain(*m_conn, name, p));
        QCOMPARE(p.messages.size(), 2);
        DomainInfo info;
        // A lookup that fails is the proof that the host no longer knows the domain.
        QVERIFY(!m_conn->domainInfo(name, &info, &error));
    }

    // Events arrive on the library's thread, without asking.
    void eventsFollowTheDomain()
    {
        // Guards the event list, which the library's thread appends to while the test's thread
        // reads it.
        QMutex mutex;
        QList<DomainEvent> events;
        QString error;
        QVERIFY2(m_conn->watch(
                     [&](const DomainEvent &e) {
                         QMutexLocker l(&mutex);
                         events << e;
                     },
                     [](const QString &) {}, &error),
                 qPrintable(error));
        // Returns a copy made under the lock, so the caller holds no reference into a list that
        // may grow meanwhile. Before the first event it gives a default DomainEvent.
        auto last = [&] {
            QMutexLocker l(&mutex);
            return events.isEmpty() ? DomainEvent() : events.last();
        };
        QVERIFY(m_conn->control(QStringLiteral("test"), DomainAction::Suspend, &error));
        // control() may return before its event is delivered, so the state is polled for.
        QTRY_COMPARE(last().state, DomainState::Paused);
        QCOMPARE(last().name, QStringLiteral("test"));
        QVERIFY(m_conn->control(QStringLiteral("test"), DomainAction::Resume, &error));
        QTRY_COMPARE(last().state, DomainState::Running);
        QString name;
        QVERIFY(m_conn->defineXml(minimalDomain(QStringLiteral("brief")), &name, &error));
        // Waiting for the name first makes sure that the next check looks at an event of this
        // domain and not at the Resume before it.
        QTRY_COMPARE(last().name, QStringLiteral("brief"));
        QVERIFY(last().defined);
        QStringList removed;
        QVERIFY(m_conn->undefine(name, false, &removed, &error));
        // The last event said defined, so this turns true only once a later event reports the
        // domain as undefined.
        QTRY_VERIFY(!last().defined);
    }

    // virt-viewer when installed; else remote-viewer at the running
    // display's address; else, or when it cannot reach it, why not.
    void consoleViewerChoice_data()
    {
        // The error column decides which half of the test runs: empty means that a command is
        // expected, other text must appear in the reason.
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("graphics");
        QTest::addColumn<QStringList>("command"); // program name, then arguments
        QTest::addColumn<QString>("error");
        // A display on the loopback address: usable when the host is this machine, out of reach
        // when the host is remote.
        const QString vnc = "<graphics type='vnc' port='5901' listen='127.0.0.1'/>";
        // With both programs present virt-viewer wins, and it gets the host's URI instead of a
        // display address. The "--" ends the options, so a domain name that starts with a dash is
        // not taken for one.
        QTest::newRow("virt-viewer")
            << QStringList{"virt-viewer", "remote-viewer"} << "qemu+ssh://lab/system" << vnc
            << QStringList{"virt-viewer", "--connect", "qemu+ssh://lab/system", "--", "web"} << "";
        QTest::newRow("remote-viewer, local vnc")
            << QStringList{"remote-viewer"} << "qemu:///system" << vnc
            << QStringList{"remote-viewer", "vnc://127.0.0.1:5901"} << "";
        QTest::newRow("remote-viewer, remote spice on every address")
            << QStringList{"remote-viewer"} << "qemu+ssh://root@lab/system"
            << "<graphics type='sdl'/><graphics type='spice' port='5930' listen='0.0.0.0'/>"
            << QStringList{"remote-viewer", "spice://lab:5930"} << "";
        QTest::newRow("remote-viewer, loopback of a remote host")
            << QStringList{"remote-viewer"} << "qemu+ssh://lab/system" << vnc << QStringList{}
            << "Install virt-viewer";
        // Port -1 with autoport means that no port has been given out yet, which is read as a
        // domain that is not running.
        QTest::newRow("not running") << QStringList{"remote-viewer"} << "qemu:///system"
                                     << "<graphics type='vnc' port='-1' autoport='yes'/>"
                                     << QStringList{} << "is not running";
        QTest::newRow("no display") << QStringList{"remote-viewer"} << "qemu:///system"
                                    << "" << QStringList{} << "no VNC or SPICE display";
        QTest::newRow("neither viewer")
            << QStringList{} << "qemu:///system" << vnc << QStringList{} << "neither is installed";
    }
    void consoleViewerChoice()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, uri);
        QFETCH(QString, graphics);
        QFETCH(QStringList, command);
        QFETCH(QString, error);
        // The program search is passed in as a function, so the outcome does not depend on what is
        // installed on the machine that runs the test.
        const ConsoleViewer v = ConsoleViewerFor(
            uri, QStringLiteral("web"),
            QStringLiteral("<domain><devices>%1</devices></domain>").arg(graphics),
            [&installed](const QString &p) {
                // An empty string stands for a program that was not found.
                return installed.contains(p) ? QStringLiteral("/usr/bin/") + p : QString();
            });
        if (error.isEmpty()) {
            QCOMPARE(v.error, QString());
            // The expected program gets the path that the fake search gave it: "remote-viewer"
            // becomes "/usr/bin/remote-viewer", and the arguments follow unchanged.
            QCOMPARE(QStringList{v.program} + v.arguments,
                     QStringList{QStringLiteral("/usr/bin/") + command.first()} + command.mid(1));
        } else {
            QVERIFY2(v.error.contains(error), qPrintable(v.error));
            QVERIFY(v.program.isEmpty());
        }
    }

    void unreachableHostSaysWhy()
    {
        QString error;
        QElapsedTimer t;
        t.start();
        // Port 1 on the loopback address is expected to have no listener, so the failure needs no
        // network.
        std::unique_ptr<LibvirtConnection> c(
            m_backend->open(QStringLiteral("qemu+tcp://127.0.0.1:1/system"), &error));
        QVERIFY(!c);
        QVERIFY2(
            error.startsWith(QLatin1String("Cannot connect to qemu+tcp://127.0.0.1:1/system: ")),
            qPrintable(error));
        // A wide bound: it only catches an open() that hangs.
        QVERIFY(t.elapsed() < 10000);
        // A URI scheme without a driver must also end in null.
        c.reset(m_backend->open(QStringLiteral("nosuchdriver:///x"), &error));
        QVERIFY(!c);
    }

    // The tree's node: a thousand domains show well within 200 ms of the
    // connection, a state change within 100 ms of the command, and the
    // window's thread never waits for the host.
    void treeNodeFollowsAThousandDomains()
    {
        QString error, name;
        // The number is padded to four digits, so i = 7 gives "d0007". The domains exist before
        // the session connects and so arrive with its first list.
        for (int i = 0; i < 1000; ++i)
            QVERIFY(m_conn->defineXml(
                minimalDomain(QStringLiteral("d%1").arg(i, 4, 10, QLatin1Char('0'))), &name,
                &error));
        HostsModel model;
        model.setHosts({{QStringLiteral("Lab"), QStringLiteral("test:///default")}});
        // No session exists yet: this text comes from setHosts() alone.
        QCOMPARE(model.data(model.hostIndex(0)).toString(), QStringLiteral("Lab — connecting…"));
        HostSession session(m_backend, model.host(0));
        QElapsedTimer shown;
        // With the model as context object, Qt runs the handler in the model's thread, whichever
        // thread emits the signal. The same holds for the change handler below.
        connect(&session, &HostSession::listed, &model, [&](const QList<DomainInfo> &d) {
            model.setDomains(0, d);
            qInfo("listed and shown %lld domains %lld ms after the connection began",
                  qint64(d.size()), shown.elapsed());
        });
        connect(&session, &HostSession::domainChanged, &model,
                [&](const DomainEvent &e) { model.applyEvent(0, e); });
        // Started before open(), so the measured time includes connecting, listing and filling the
        // model.
        shown.start();
        session.open();
        QVERIFY(shown.elapsed() < 50); // open() does not wait for the host
        // The 1000 defined here and the driver's own "test".
        QTRY_COMPARE(model.domainCount(0), 1001);
        QVERIFY2(shown.elapsed() < 200, qPrintable(QString::number(shown.elapsed())));
        QCOMPARE(model.data(model.hostIndex(0)).toString(), QStringLiteral("Lab"));
        // The row is used again after the start below, so a state change must not move the domain
        // in the tree.
        const int row = model.findDomain(0, QStringLiteral("d0500"));
        QCOMPARE(model.data(model.domainIndex(0, row)).toString(),
                 QStringLiteral("d0500 (shut off)"));

        QElapsedTimer since;
        // -1 means not seen yet. Only the first matching signal sets it, so later signals for the
        // same domain cannot lengthen the time.
        qint64 changed = -1;
        connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &i) {
            if (i.data(HostsModel::DomainRole).toString() == QLatin1String("d0500") && changed < 0)
                changed = since.elapsed();
        });
        since.start();
        // Sent over m_conn and not through the session, so the tree can learn of it only from the
        // host's event.
        QVERIFY(m_conn->control(QStringLiteral("d0500"), DomainAction::Start, &error));
        QTRY_VERIFY(changed >= 0);
        qInfo("state shown %lld ms after the command", changed);
        QVERIFY(changed < 100);
        QCOMPARE(model.data(model.domainIndex(0, row)).toString(),
                 QStringLiteral("d0500 (running)"));

        // Commands go through the session's thread too; a domain gone leaves the tree.
        bool done = false;
        // The first function gets the session's connection, the second gets the result.
        session.run(
            [](LibvirtConnection &c, QString *e) {
                QStringList removed;
                // A running domain is stopped before it is undefined. If stopping fails, undefine
                // is not tried and the reason stays in e.
                return c.control(QStringLiteral("d0500"), DomainAction::Destroy, e) &&
                       c.undefine(QStringLiteral("d0500"), false, &removed, e);
            },
            [&](bool ok, const QString &e) {
                QVERIFY2(ok, qPrintable(e));
                done = true;
            });
        QTRY_VERIFY(done);
        // -1 is the answer for a domain that is not in the tree.
        QTRY_COMPARE(model.findDomain(0, QStringLiteral("d0500")), -1);
        // d0500 is already gone, so its undefine fails. Results are ignored for that reason.
        for (int i = 0; i < 1000; ++i) {
            QStringList removed;
            m_conn->undefine(QStringLiteral("d%1").arg(i, 4, 10, QLatin1Char('0')), false, &removed,
                             &error);
        }
    }

    void unreachableHostNodeSaysWhy()
    {
        HostsModel model;
        model.setHosts({{QStringLiteral("Far"), QStringLiteral("qemu+tcp://127.0.0.1:1/system")}});
        HostSession session(m_backend, model.host(0));
        connect(&session, &HostSession::failed, &model,
                [&](const QString &m) { model.setHostMessage(0, m); });
        session.open();
        // The reason from the failed signal becomes part of the host's own line in the tree.
        QTRY_VERIFY(
            model.data(model.hostIndex(0)).toString().contains(QLatin1String("Cannot connect")));
        QCOMPARE(model.domainCount(0), 0);
        bool answered = false;
        // The command would return true if it were run. The false result shows that it was refused
        // before that.
        session.run([](LibvirtConnection &, QString *) { return true; },
                    [&](bool ok, const QString &e) {
                        QVERIFY(!ok);
                        QVERIFY(e.contains(QLatin1String("not connected")));
                        answered = true;
                    });
        // Checked without waiting: without a connection, run() must call back before it returns.
        QVERIFY(answered);
    }
};

// Sets up a QCoreApplication, which supplies the event loop without needing a display. The moc
// include is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLibvirtHost)
#include "tst_libvirthost.moc"
