// Shut Down, Pause/Resume, Reset and Ctrl-Alt-Del from the main window's
// tree menu and from vantrel-cli, through the control socket that every
// launch now opens. A client window in this process runs the machine and
// hears the emulator's events, so the test sees what each order did.
#include "launch/ClientSession.h"
#include "launch/ProcessTable.h"
#include "launch/ui/TClientWin.h"
#include "launch/ui/TMachineMenu.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "launch/MachineTracker.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"
#include "vmdef/CatalogueModel.h"

#include "ScriptedPrompter.h"
#include "ScriptedServices.h"
#include "TestProgramFolder.h"

#include <QAction>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTreeView>
#include <QtTest>

class TestMachineControl : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    std::unique_ptr<TestProgramFolder> m_tf;
    ScriptedPrompter m_prompter;
    std::unique_ptr<TClientWin> m_client;
    QString m_vm;
    QString m_plain;
    QProcess m_sleeper; // a "machine" started before control sockets existed

    struct Run
    {
        int code = -1;
        QString text;
    };
    Run cli(const QStringList &args)
    {
        QProcess p;
        p.start(m_tf->file("vantrel-cli"), args);
        Run r;
        if (p.waitForFinished(30000))
            r = {p.exitCode(),
                 QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
        return r;
    }
    ClientSession &session() { return m_client->session(); }

    // Recorded as a launch records a machine: the file's status and a row of process.dat.
    void recordRunning(const QString &vm, qint64 pid)
    {
        QVERIFY(IniFile::writeString(vm, "General", "StatusID", QString::number(pid)));
        QVERIFY(IniFile::writeString(vm, "General", "Status", "Running"));
        ProcessRow row;
        row.pid = pid;
        row.vmPath = vm;
        row.started = ProcessStartMark(pid);
        AppContext &ctx = m_tf->ctx();
        QVERIFY(ctx.processDb->append(ProcessRowValues(*ctx.processDb, row)) > 0);
    }

    QStringList menuItems(TMain &w, const QString &vm)
    {
        const int row = w.catalogue()->findByText(vm);
        Part<QTreeView>(w, "TV")->setCurrentIndex(w.catalogue()->vmIndex(row));
        Part<TMachineMenu>(w, "MachineMenu")->fill();
        QStringList names;
        for (QAction *a : Part<TMachineMenu>(w, "MachineMenu")->actions())
            if (!a->isSeparator())
                names << a->objectName();
        return names;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("qemu-system-i386").isEmpty())
            QSKIP("needs qemu-system-i386");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_tf = std::make_unique<TestProgramFolder>();
        QVERIFY(QFile::copy(VT_BIN_DIR "/vantrel-cli", m_tf->file("vantrel-cli")));
        m_vm = m_tf->addCreatedVm("Test");
        QVERIFY(IniFile::writeString(m_vm, "Advanced", "OptionalString", "-display none"));
        m_tf->select(m_vm);
        m_tf->ctx().prompter = &m_prompter;
        m_client = std::make_unique<TClientWin>(m_tf->ctx(), m_tf->vm());
        m_client->session().setPowerOffTimeout(1000);
        QVERIFY(m_client->startMachine());
        QTRY_COMPARE_WITH_TIMEOUT(session().state(), ClientSession::State::Running, 20000);
        // Recorded as the manager records a client launch: the emulator is our child.
        recordRunning(m_vm, QCoreApplication::applicationPid());

        m_sleeper.start("sleep", {"300"});
        QVERIFY(m_sleeper.waitForStarted());
        m_plain = m_tf->addVm("Plain", {{"General", "VMID", "PlainVm"}});
        recordRunning(m_plain, m_sleeper.processId());
    }

    void cliOrders()
    {
        QSignalSpy resets(&session(), &ClientSession::resetHappened);
        Run r = cli({"pause", "Test"});
        QVERIFY2(r.code == 0, qPrintable(r.text));
        QTRY_COMPARE(session().state(), ClientSession::State::Paused);
        r = cli({"resume", "Test"});
        QCOMPARE(r.code, 0);
        QTRY_COMPARE(session().state(), ClientSession::State::Running);
        r = cli({"reset", "Test", "--yes"});
        QCOMPARE(r.code, 0);
        QTRY_COMPARE(resets.size(), 1);

        // The firmware ignores the power button: the machine runs on and we say so.
        r = cli({"shutdown", "Test", "--wait", "1"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.text.contains("Test did not shut down within 1 seconds"), qPrintable(r.text));
        QVERIFY(IsProcessAlive(session().emulatorPid()));
        QCOMPARE(IniFile::readString(m_vm, "General", "Status"), QString("Running"));

        // No socket, no orders; the described stop is still there.
        r = cli({"pause", "Plain"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.text.contains("started without a control socket"), qPrintable(r.text));
        QCOMPARE(cli({"pause", "Nobody"}).code, 2);
        QCOMPARE(cli({"shutdown", "Test", "--wait", "soon"}).code, 2);
    }

    void treeMenu()
    {
        ScriptedServices services{ServiceAbsent};
        ScriptedPrompter prompter;
        TMain w(m_tf->path(), &prompter, nullptr, &services);
        // The window would check the sleeper and the client as running; keep it quiet.
        w.tracker()->sysTimer()->stop();

        QCOMPARE(menuItems(w, "Plain"), QStringList({"Play", "Stop"}));
        QCOMPARE(menuItems(w, "Test"),
                 QStringList({"Play", "Stop", "ShutDown", "PauseResume", "Reset", "CtrlAltDel"}));

        Part<TMachineMenu>(w, "MachineMenu")->PauseResume->trigger();
        QTRY_COMPARE(session().state(), ClientSession::State::Paused);
        menuItems(w, "Test");
        QCOMPARE(Part<TMachineMenu>(w, "MachineMenu")->PauseResume->text(), QString("Resume"));
        Part<TMachineMenu>(w, "MachineMenu")->PauseResume->trigger();
        QTRY_COMPARE(session().state(), ClientSession::State::Running);

        QSignalSpy resets(&session(), &ClientSession::resetHappened);
        Part<TMachineMenu>(w, "MachineMenu")->Reset->trigger(); // answered Yes
        QTRY_COMPARE(resets.size(), 1);
        Part<TMachineMenu>(w, "MachineMenu")->CtrlAltDel->trigger();

        Part<TMachineMenu>(w, "MachineMenu")->setShutDownWait(1000);
        Part<TMachineMenu>(w, "MachineMenu")->ShutDown->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(
            prompter.messageTexts().join('\n').contains("Test did not shut down within 1 seconds"),
            5000);
        QVERIFY(IsProcessAlive(session().emulatorPid()));
        // Nothing went wrong on the way.
        QCOMPARE(prompter.messageTexts().size(), 2);
    }

    void cleanupTestCase()
    {
        if (m_client) {
            const qint64 pid = session().emulatorPid();
            session().forceOff();
            QTRY_VERIFY(!IsProcessAlive(pid));
        }
        if (m_sleeper.state() != QProcess::NotRunning) {
            m_sleeper.kill();
            m_sleeper.waitForFinished();
        }
    }
};

QTEST_MAIN(TestMachineControl)
#include "tst_machinecontrol.moc"
