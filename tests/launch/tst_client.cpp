// The companion client on the installed QEMU: its window in this process
// (offscreen) and the vtclient program started by vantrel-cli. The emulator
// shows nothing (-display none) and boots nothing: the firmware waits, and
// ignores the power button.
#include "launch/ClientSession.h"
#include "launch/QemuCompat.h"
#include "launch/ui/TClientOutput.h"
#include "launch/ui/TClientWin.h"
#include "platform/ui/ImageLists.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"

#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"

#include <QAction>
#include <QDialog>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

namespace {

QString medium(ClientSession &s, const QString &label)
{
    QString file = QStringLiteral("<none>");
    bool done = false;
    s.listDrives([&](const QList<ClientDrive> &drives) {
        for (const ClientDrive &d : drives)
            if (d.label == label)
                file = d.medium;
        done = true;
    });
    (void)QTest::qWaitFor([&done] { return done; }, 5000);
    return file;
}

// Finds an entry by object name, so the shown text may change freely. Null means the entry is not
// in the menu at the moment, which lets callers poll for it after FillMediaMenu().
QAction *menuAction(QMenu *menu, const QString &name)
{
    for (QAction *a : menu->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Every file below folder whose bytes hold text.
QStringList filesHolding(const QString &folder, const QByteArray &text)
{
    QStringList found;
    // Without QDir::System the iterator passes over sockets and FIFOs, so no read can block on the
    // control sockets in the runtime folder. A folder that does not exist simply gives an empty
    // list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            found << f.fileName();
    }
    return found;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one program folder and the
// VM "Test". What a slot writes to that VM file stays for the later ones: the last slot switches
// the client on and leaves it on.
class TestClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    std::unique_ptr<TestProgramFolder> m_tf;
    ScriptedPrompter m_prompter;
    QString m_vm;
    // Process ids that cleanupTestCase() ends if they still live, so that a check failing halfway
    // leaves no emulator or client behind. An id may be listed twice, since each is tested for
    // life first.
    QList<qint64> m_started;

    // Opens the client window on whichever VM is selected in the program folder and starts its
    // machine. Null means the start was refused, so callers check the pointer before they use it.
    std::unique_ptr<TClientWin> startClient()
    {
        auto w = std::make_unique<TClientWin>(m_tf->ctx(), m_tf->vm());
        // 1000 ms is what the Force Off question later reports as "after 1 seconds"; changing it
        // changes the text that controlsARunningMachine() expects.
        w->session().setPowerOffTimeout(1000);
        if (!w->startMachine())
            return {};
        m_started << w->session().emulatorPid();
        return w;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("qemu-system-i386").isEmpty() ||
            QStandardPaths::findExecutable("qemu-img").isEmpty() ||
            QStandardPaths::findExecutable("xorriso").isEmpty())
            QSKIP("needs qemu-system-i386, qemu-img and xorriso");
        // Control sockets of this run only.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_tf = std::make_unique<TestProgramFolder>();
        // The disk has to be qcow2, because the snapshot steps save the machine's state inside the
        // image.
        QCOMPARE(QProcess::execute("qemu-img", {"create", "-q", "-f", "qcow2",
                                                m_tf->file("VMs/Test.qcow2"), "32M"}),
                 0);
        m_vm = m_tf->addCreatedVm("Test", "Test.qcow2");
        QVERIFY(IniFile::writeString(m_vm, "Advanced", "OptionalString", "-display none"));
        m_tf->select(m_vm);
        m_tf->ctx().prompter = &m_prompter;
        // The window's pictures come from the build.
        m_tf->ctx().shareFolder = QStringLiteral(VT_BIN_DIR);
    }

    // Assigns over the prompter instead of making a new one: the context keeps the address taken
    // in initTestCase(), and that must stay valid. Queued answers and recorded messages of the
    // slot before are dropped.
    void init() { m_prompter = ScriptedPrompter(); }

    // Takes a single emulator through all the menu actions. The steps build on each other: pausing
    // ends with a resume, the eject needs the disc inserted before it, and the restore needs the
    // snapshot named "first".
    void controlsARunningMachine()
    {
        std::unique_ptr<TClientWin> w = startClient();
        QVERIFY(w);
        ClientSession &s = w->session();
        QTRY_COMPARE_WITH_TIMEOUT(s.state(), ClientSession::State::Running, 20000);
        QCOMPARE(w->windowTitle(), QString("Test - Vantrel QEMU Client"));
        QCOMPARE(w->StateLabel->text(), QString("State: Running"));
        // The manager's socket is there too, named from the VM file alone.
        QVERIFY(QFileInfo::exists(QmpSocketPath(m_vm)));
        // With server=on,wait=off QEMU listens on the socket but does not hold up its start until
        // someone connects. This is the manager's socket; the client talks through its own,
        // s.socketPath().
        QVERIFY(s.arguments().contains("unix:" + QmpSocketPath(m_vm) + ",server=on,wait=off"));
        // The described string is the launch's; the client does not store it.
        QVERIFY(IniFile::readString(m_vm, "General", "LaunchString").isEmpty());

        // Show Emulator Output shows all the output so far, the notes on what
        // was adapted first.
        QString shownOutput;
        // The handler runs where the modal dialog would open. It reads the memo at that moment and
        // returns a result, so trigger() comes back without a user.
        m_prompter.dialogHandler = [&](QObject *) {
            shownOutput = w->ClientOutput->OutputMemo->toPlainText();
            return int(QDialog::Rejected);
        };
        w->ShowOutput->trigger();
        QVERIFY(!s.output().isEmpty());
        QCOMPARE(shownOutput, s.output());
        // Removed so that it does not answer the dialogs opened later in this test.
        m_prompter.dialogHandler = nullptr;
        // The Screenshot button shows a camera, not the eject picture.
        QList<QIcon> tree;
        QCOMPARE(LoadImageList(VT_BIN_DIR "/vantreldll.rcc", "NI", &tree, 18),
                 ImageLoadResult::Loaded);
        QVERIFY(!w->Screenshot->icon().isNull());
        // QIcon has no comparison, so both icons are drawn for 24x24 and their images compared.
        QVERIFY(w->Screenshot->icon().pixmap(24, 24).toImage() !=
                tree.at(7).pixmap(24, 24).toImage());

        w->PauseResume->trigger();
        QTRY_COMPARE(s.state(), ClientSession::State::Paused);
        // Asks the emulator itself, so the session's state is checked against QEMU and not just
        // against its own bookkeeping.
        QCOMPARE(s.qmp().executeAndWait("query-status").value["status"].toString(),
                 QString("paused"));
        QCOMPARE(w->PauseResume->text(), QString("Resume"));
        w->PauseResume->trigger();
        QTRY_COMPARE(s.state(), ClientSession::State::Running);
        QCOMPARE(s.qmp().executeAndWait("query-status").value["status"].toString(),
                 QString("running"));

        // The spy is attached before the action, or a reset event that comes quickly would be
        // missed.
        QSignalSpy resets(&s, &ClientSession::resetHappened);
        w->Reset->trigger(); // the question is answered Yes
        // A guest without a bootable disk may reset itself too.
        QTRY_VERIFY(resets.size() >= 1);
        QVERIFY(m_prompter.messageTexts().first().startsWith("Reset Test?"));

        // A CD made here goes in and comes out again.
        QTemporaryDir media;
        QVERIFY(QFile(media.filePath("readme.txt")).open(QIODevice::WriteOnly));
        const QString iso = media.filePath("disc.iso");
        QCOMPARE(QProcess::execute("xorriso", {"-as", "mkisofs", "-quiet", "-o", iso,
                                               media.filePath("readme.txt")}),
                 0);
        w->FillMediaMenu();
        // The menu is filled once the session has reported its drives, so the entry is polled for.
        // It is looked up by name each time and no pointer is kept across a new FillMediaMenu().
        QTRY_VERIFY(menuAction(w->MediaMenu, "ChangeCDROM"));
        // File answers are queued before the action that asks for them: the flag says the dialog
        // was accepted, the string is the chosen path.
        m_prompter.files << std::make_pair(true, iso);
        menuAction(w->MediaMenu, "ChangeCDROM")->trigger();
        QTRY_COMPARE(medium(s, "CD-ROM"), iso);
        // Filled again because the Eject entry's enabled state belongs to the drives as they were
        // when the menu was built.
        w->FillMediaMenu();
        QTRY_VERIFY(menuAction(w->MediaMenu, "EjectCDROM") &&
                    menuAction(w->MediaMenu, "EjectCDROM")->isEnabled());
        menuAction(w->MediaMenu, "EjectCDROM")->trigger();
        QTRY_COMPARE(medium(s, "CD-ROM"), QString());
        QVERIFY(menuAction(w->MediaMenu, "ChangeFloppyA"));

        // The screenshot is a PNG of the guest's screen.
        const QString png = media.filePath("shot.png");
        m_prompter.files << std::make_pair(true, png);
        w->Screenshot->trigger();
        QTRY_COMPARE(w->ActionLabel->text(), QString("Screenshot: done"));
        QImage shot;
        QVERIFY(shot.load(png, "PNG"));
        const QString ppm = media.filePath("shot.ppm");
        // A second dump goes straight through QMP. Only the sizes are compared, because the guest
        // keeps running and its screen may change between the two pictures.
        QVERIFY(s.qmp().executeAndWait("screendump", {{"filename", ppm}}).ok);
        QCOMPARE(shot.size(), QImage(ppm).size());

        // Snapshots of the qcow2 disk: save, list from the image, restore.
        QVERIFY(w->SaveSnapshot->isVisible());
        m_prompter.inputs << std::make_pair(true, QString("first"));
        w->SaveSnapshot->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w->ActionLabel->text(), QString("Save Snapshot: done"), 30000);
        QCOMPARE(s.snapshotNames(), QStringList{"first"});
        // Accepts only if "first" is the selected entry. Otherwise the restore is cancelled and
        // the wait for "Restore Snapshot: done" runs into its timeout.
        m_prompter.dialogHandler = [](QObject *d) {
            auto *list = d->findChild<QListWidget *>("SnapList");
            return list && list->currentItem() && list->currentItem()->text() == "first"
                       ? int(QDialog::Accepted)
                       : int(QDialog::Rejected);
        };
        w->RestoreSnapshot->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w->ActionLabel->text(), QString("Restore Snapshot: done"), 30000);
        QCOMPARE(s.state(), ClientSession::State::Running);

        // The firmware ignores the power button: Force Off is offered and taken.
        const qint64 pid = s.emulatorPid();
        QSignalSpy finished(w.get(), &TClientWin::finished);
        w->PowerOff->trigger();
        QTRY_COMPARE(s.state(), ClientSession::State::ShuttingDown);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QVERIFY(m_prompter.messageTexts().last().startsWith(
            "The guest has not shut down after 1 seconds."));
        QCOMPARE(finished.first().at(0).toInt(), 0);
        QVERIFY(!IsProcessAlive(pid));
        QVERIFY(!QFileInfo::exists(s.socketPath()));
        QVERIFY(!w->isVisible());
    }

    // A close while the machine runs is a question, not an order: "No" must leave both window and
    // emulator, and a later agreed close must end both.
    void closingTheWindowEndsTheEmulator()
    {
        std::unique_ptr<TClientWin> w = startClient();
        QVERIFY(w);
        w->show();
        QTRY_COMPARE_WITH_TIMEOUT(w->session().state(), ClientSession::State::Running, 20000);
        const qint64 pid = w->session().emulatorPid();
        // Answers the first close. The second finds the queue empty and gets the prompter's
        // default Yes, as the reset question did.
        m_prompter.answers << MsgAnswer::No;
        w->close();
        QVERIFY(w->isVisible()); // "No" keeps it
        QVERIFY(IsProcessAlive(pid));
        w->close();
        QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 10000);
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(m_prompter.messageTexts().last().startsWith("Test is still running."));
    }

    void encryptedDiskAsksUntilRight()
    {
        // A LUKS image; a fast key derivation keeps the test short.
        QTemporaryDir keys;
        const QString keyFile = keys.filePath("k");
        const QByteArray secret = "Sesame-4711";
        QFile k(keyFile);
        QVERIFY(k.open(QIODevice::WriteOnly));
        k.write(secret);
        k.close();
        const QString image = m_tf->file("VMs/Secret.qcow2");
        // The key setup times itself and may give up on a busy machine: try again.
        int created = -1;
        // Stops at the first exit code 0 and gives up after three attempts.
        for (int attempt = 0; attempt < 3 && created != 0; ++attempt)
            created = QProcess::execute(
                "qemu-img",
                {"create", "-q", "-f", "qcow2", "--object", "secret,id=s0,file=" + keyFile, "-o",
                 "encrypt.format=luks,encrypt.key-secret=s0,encrypt.iter-time=10", image, "16M"});
        QCOMPARE(created, 0);
        QFile::remove(keyFile);
        const QString vm = m_tf->addCreatedVm("Secret", "Secret.qcow2");
        IniFile::writeString(vm, "Advanced", "OptionalString", "-display none");
        IniFile::writeString(vm, "Drives", "HDAEnc", "Yes");
        IniFile::writeString(vm, "General", "VMID", "SecretVm");
        m_tf->select(vm);
        // QVERIFY and QCOMPARE return from the function when they fail, so a guard puts the
        // selection back on each way out. It is declared before the window and therefore runs
        // after the window is gone.
        const auto back = qScopeGuard([this] { m_tf->select(m_vm); });

        // The first passphrase is refused and the second one right, which gives exactly two
        // prompts with the same text.
        m_prompter.inputs << std::make_pair(true, QString("wrong-guess"))
                          << std::make_pair(true, QString::fromLatin1(secret));
        std::unique_ptr<TClientWin> w = startClient();
        QVERIFY(w);
        ClientSession &s = w->session();
        QTRY_VERIFY_WITH_TIMEOUT(m_prompter.messageTexts().join('\n').contains("Invalid password"),
                                 20000);
        QTRY_COMPARE_WITH_TIMEOUT(s.state(), ClientSession::State::Running, 20000);
        QCOMPARE(
            m_prompter.inputPrompts,
            QStringList(2, QStringLiteral("Encrypted Disk|Passphrase of Hard Disk 0 of Secret:")));
        // startClient() noted the process that ran when the start returned; this notes the one
        // running after the passphrase was accepted.
        m_started << s.emulatorPid();

        // The passphrase is in no argument, no output and no file of ours.
        QFile cmdline(QString("/proc/%1/cmdline").arg(s.emulatorPid()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QByteArray args = cmdline.readAll();
        // The command line names the key by its id, vtsecHDA, which shows that the disk is opened
        // with a secret without showing the secret.
        QVERIFY(args.contains("encrypt.key-secret=vtsecHDA"));
        QVERIFY(!args.contains(secret));
        QVERIFY(!s.output().contains(QString::fromLatin1(secret)));
        QVERIFY(!m_prompter.messageTexts().join('\n').contains(QString::fromLatin1(secret)));
        QCOMPARE(filesHolding(m_tf->path(), secret), QStringList());
        QCOMPARE(filesHolding(m_runtime.path(), secret), QStringList());
        QCOMPARE(filesHolding(QDir::tempPath() + "/vantrel", secret), QStringList());

        s.forceOff();
        QTRY_COMPARE_WITH_TIMEOUT(s.state(), ClientSession::State::Ended, 10000);
    }

    void launchedByTheManagerLivesAsLongAsTheMachine()
    {
        QVERIFY(QFile::copy(VT_BIN_DIR "/vantrel-cli", m_tf->file("vantrel-cli")));
        QVERIFY(QFile::copy(VT_BIN_DIR "/vtclient", m_tf->file("vtclient")));
        QVERIFY(IniFile::writeString(m_vm, "Hardware", "Vantrel Client", "Yes"));
        // Joins standard output and error, so a failed run shows its reason. On success the launch
        // prints just the process id; other text would turn into 0 in toLongLong().
        const auto cli = [this](const QStringList &args) {
            QProcess p;
            p.start(m_tf->file("vantrel-cli"), args);
            p.waitForFinished(30000);
            return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() +
                                                                  p.readAllStandardError()));
        };
        const auto [code, out] = cli({"launch", "Test"});
        QVERIFY2(code == 0, qPrintable(out));
        const qint64 client = out.trimmed().toLongLong();
        m_started << client;
        QCOMPARE(QFileInfo(QString("/proc/%1/exe").arg(client)).symLinkTarget(),
                 QFileInfo(m_tf->file("vtclient")).canonicalFilePath());
        // The VM file records the client's id, not the emulator's, when the client is used.
        QCOMPARE(IniFile::readString(m_vm, "General", "StatusID"), QString::number(client));

        // The emulator is the client's child, with the manager's socket.
        qint64 emulator = 0;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QmpSocketPath(m_vm)), 20000);
        for (qint64 pid : LiveProcessIds()) {
            QFile stat(QString("/proc/%1/stat").arg(pid));
            // The name in parentheses may itself hold spaces or brackets, so the line is cut at
            // its last ")". From "12 (qemu) S 34 ..." remains " S 34 ...", which splits into "",
            // "S", "34": index 2 is the parent's id.
            if (stat.open(QIODevice::ReadOnly) &&
                stat.readAll().split(')').last().split(' ').value(2).toLongLong() == client)
                emulator = pid;
        }
        QVERIFY(emulator > 0);
        m_started << emulator;
        // Killed before the client heard its greeting it would be a failed start;
        // wait for the client's connection (state 03 of its socket).
        const QString own = QmpSocketFolder() + QString("/client-%1.qmp").arg(client);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile table("/proc/net/unix");
                if (!table.open(QIODevice::ReadOnly))
                    return false;
                // The listening socket has a row with the same path but another state, so both the
                // path and the state are checked.
                for (const QByteArray &line : table.readAll().split('\n'))
                    if (line.endsWith(own.toLocal8Bit()) && line.contains(" 03 "))
                        return true;
                return false;
            }(),
            20000);

        // Killing the emulator ends the client; the next check records it.
        QVERIFY(::kill(pid_t(emulator), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(client), 10000);
        QCOMPARE(cli({"check"}).first, 0);
        QCOMPARE(IniFile::readString(m_vm, "General", "Status"), QString("Stopped"));
        QVERIFY(IniFile::readString(m_vm, "General", "StatusID").isEmpty());
    }

    void cleanupTestCase()
    {
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                TerminateProcess(pid, 1000);
    }
};

// QTEST_MAIN creates a QApplication, which the client window and its widgets need.
QTEST_MAIN(TestClient)
#include "tst_client.moc"
