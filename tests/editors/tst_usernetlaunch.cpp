// A second network card with a forwarded port, a listener and a serial port
// to a file, set through the editors and started under the installed QEMU:
// the emulator's own monitor shows the forward.
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "VirtualDisplay.h"
#include "editors/ui/DeviceEditors.h"
#include "editors/ui/TSelLan.h"
#include "editors/ui/TSelPort.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// The system picks the port for port 0, and the listener closes on return so that another program
// can bind the number. A result of 0 means listening failed; the caller checks for it before using
// the port.
quint16 freePort()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

} // namespace

class TestUsernetLaunch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_tf;
    std::unique_ptr<VirtualDisplay> m_x;
    QTemporaryDir m_short; // the monitor socket needs a short path
    // Each launched emulator is noted here, because a failing check leaves the test slot at once
    // and cleanupTestCase() must still find the process.
    QList<qint64> m_started;

    // Runs the copied command line program to its end, waiting up to 60 seconds, and returns its
    // standard output followed by its error output. It reads m_x and m_tf, so both must exist
    // first.
    QString cli(const QStringList &args, int *code = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The emulator started by the program inherits this variable, so its window opens on the
        // virtual display.
        env.insert("DISPLAY", m_x->display());
        p.setProcessEnvironment(env);
        p.start(m_tf->file("vantrel-cli"), args);
        p.waitForFinished(60000);
        if (code)
            *code = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

private slots:
    void initTestCase()
    {
        // A skip here skips the whole class.
        if (QStandardPaths::findExecutable("qemu-system-i386").isEmpty() ||
            QStandardPaths::findExecutable("qemu-img").isEmpty() ||
            QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("needs qemu-system-i386, qemu-img and Xvfb");
        m_x = std::make_unique<VirtualDisplay>();
        QVERIFY(!m_x->display().isEmpty());
        m_tf = std::make_unique<TestProgramFolder>();
        QVERIFY(QFile::copy(VT_BIN_DIR "/vantrel-cli", m_tf->file("vantrel-cli")));
        QCOMPARE(QProcess::execute("qemu-img", {"create", "-q", "-f", "qcow2",
                                                m_tf->file("VMs/Net.qcow2"), "64M"}),
                 0);
    }

    void forwardsReachTheEmulator()
    {
        const QString vm = m_tf->addCreatedVm("Net", "Net.qcow2");
        m_tf->select(vm);
        ScriptedPrompter prompter;
        m_tf->ctx().prompter = &prompter;
        DeviceEditors editors(m_tf->ctx(), nullptr);
        editors.selectedVm = [this] { return m_tf->vm(); };

        const quint16 hostPort = freePort();
        const quint16 listenPort = freePort();
        QVERIFY(hostPort && listenPort);
        const QString serialFile = m_tf->file("com1.txt");

        editors.AddNewNetworkCard1Click();
        QCOMPARE(IniFile::readString(vm, "Network", "CardCount"), QString("2"));
        // The handler plays the user: the cast tells which editor was opened, the fields are
        // filled in, and 1 is QDialog::Accepted.
        prompter.dialogHandler = [&](QObject *o) {
            if (auto *lan = qobject_cast<TSelLan *>(o)) {
                lan->VL->setValue(1);
                // Host port to guest port 22: with host port 40000 the arguments later hold "
                // -redir tcp:40000::22".
                lan->HPort3->setText(QString::number(hostPort));
                lan->RPort->setText("22");
                lan->AddRedir->click();
                lan->HPort->setText(QString::number(listenPort));
                lan->AddListen->click();
            } else if (auto *port = qobject_cast<TSelPort *>(o)) {
                port->PTypeButtons->button(2)->click();
                port->QPath->setText(serialFile);
            }
            return 1;
        };
        editors.HLVDblClick(57, "2");
        editors.HLVDblClick(72, "1");
        QVERIFY2(prompter.messages.isEmpty(), qPrintable(prompter.messageTexts().join('\n')));

        const QString monitor = m_short.filePath("mon");
        // With "server" QEMU creates the socket itself, and "nowait" lets it start before a client
        // connects. This has to be in the VM's file before the launch below.
        IniFile::writeString(vm, "Advanced", "OptionalString",
                             "-monitor unix:" + monitor + ",server,nowait");

        // The described string carries the forward, the listener and the file.
        const QString args = cli({"args", "Net"});
        QVERIFY2(args.contains(QString(" -redir tcp:%1::22").arg(hostPort)), qPrintable(args));
        QVERIFY2(args.contains(QString("vlan=1,listen=:%1").arg(listenPort)), qPrintable(args));
        QVERIFY2(args.contains("-serial file:"), qPrintable(args));

        int code = -1;
        const QString out = cli({"launch", "Net"}, &code);
        QVERIFY2(code == 0, qPrintable(out));
        // The pid is the last line printed. Text that is no number converts to 0, which the next
        // check turns into a failure showing the whole output.
        const qint64 pid = out.trimmed().section('\n', -1).toLongLong();
        QVERIFY2(pid > 0, qPrintable(out));
        m_started << pid;

        // The socket file appears only once QEMU has set up its monitor, so it is waited for
        // before connecting.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(monitor), 20000);
        QLocalSocket mon;
        mon.connectToServer(monitor);
        QVERIFY(mon.waitForConnected(5000));
        QByteArray seen;
        mon.write("info usernet\n");
        // The reply may come in pieces, so each try appends what has arrived and searches
        // everything collected so far.
        QTRY_VERIFY_WITH_TIMEOUT((seen += mon.readAll()).contains("HOST_FORWARD"), 20000);
        // The heading can arrive before the row that names the port, hence a second wait on the
        // same buffer.
        QTRY_VERIFY_WITH_TIMEOUT((seen += mon.readAll()).contains(QByteArray::number(hostPort)),
                                 5000);
        // The address QEMU's user networking gives the first guest by default, here the target of
        // the forward.
        QVERIFY2(seen.contains("10.0.2.15"), seen.constData());

        // The listener takes connections and the serial file exists.
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, listenPort);
        QVERIFY(peer.waitForConnected(5000));
        QVERIFY(QFile::exists(serialFile));
        QVERIFY(IsProcessAlive(pid));

        cli({"stop", "Net", "--yes"}, &code);
        QCOMPARE(code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 10000);
    }

    void cleanupTestCase()
    {
        // Only emulators still alive after an earlier failed check are ended here, while their
        // display still exists.
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                TerminateProcess(pid);
        m_x.reset();
    }
};

QTEST_MAIN(TestUsernetLaunch)
#include "tst_usernetlaunch.moc"
