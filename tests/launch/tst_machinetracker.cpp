/*
 * Runs MachineTracker through launch, confirmation, periodic check and stop, with real processes
 * and signals but a small fake emulator where QEMU would be. A test adds a VM file, selects it and
 * starts it, then compares the places that have to agree: Status and StatusID in the file, the
 * process table's rows, the icon in the catalogue and the messages shown. The fake emulator writes
 * its arguments, environment and priority to a record named after its process id, which the tests
 * read back. Confirmation and checks hang on timers, so their results arrive while a test waits in
 * the event loop. init() builds a fresh folder and tracker for each test, and cleanup() kills the
 * processes noted in m_started.
 */
#include "FakeEmulatorRecord.h"
#include "ScriptedServices.h"
#include "launch/DebugScript.h"
#include "launch/EmulatorProgram.h"
#include "launch/MachineTracker.h"
#include "launch/ProcessTable.h"
#include "platform/CommandLine.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "platform/ServiceControl.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/Stores.h"

#include "ScriptedPrompter.h"
#include "TestMedia.h"
#include "TestProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One program plays several parts: it is linked as the emulator and as the client, set as the
// debug terminal, and started directly as an unrelated process.
const QString kFake = QStringLiteral(VT_BIN_DIR "/fake_emulator");
const QString kLaunchFailed =
    QStringLiteral("There was a problem, and qemu did not launch! See below for details:");
const QString kUnableToLaunch = QStringLiteral("Unable to launch QEMU! Please check the Qemu Path "
                                               "is correct under the Advanced Settings Tab!");

// The tracker's clock is fixed to this moment, so "Last Run" is predictable and the time between a
// start and an end is always 0 seconds.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7));

} // namespace

// The tracker is built on the context of m_tf and given the address of m_model. It is declared
// last and so destroyed first, and cleanup() drops it before init() replaces the folder.
class TestMachineTracker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_records;
    QList<qint64> m_started; // every process a test made, ended in cleanup()

    std::unique_ptr<TestProgramFolder> m_tf;
    ScriptedPrompter m_prompter;
    // Not renewed between tests; select() fills it again from the current folder, and a test that
    // skips select() has to call BuildCatalogue() itself.
    CatalogueModel m_model;
    std::unique_ptr<MachineTracker> m_tracker;

    AppContext &ctx() { return m_tf->ctx(); }

    // A VM whose emulator is the fake one in the program's own qemu folder.
    QString addVm(const QString &name, const QList<QStringList> &keys = {})
    {
        // The accelerator is disabled by default, so an ordinary launch leaves the driver service
        // alone; accelerator() sets the key to what it needs.
        QList<QStringList> all = {{"General", "Arc", "x86"},
                                  {"Hardware", "CPUArc", "32 Bit"},
                                  {"Hardware", "Disable Accelerator", "Yes"}};
        // The caller's keys follow the defaults so that a repeated one wins, such as CPUArc "64
        // Bit" over "32 Bit".
        all += keys;
        return m_tf->addVm(name, all);
    }
    // Selects the machine and rebuilds the catalogue from the files. A test that has to keep the
    // present tree, icons included, calls m_tf->select() instead.
    void select(const QString &path)
    {
        m_tf->select(path);
        BuildCatalogue(ctx(), m_model);
    }
    QString key(const QString &path, const char *section, const char *name)
    {
        return IniFile::readString(path, QLatin1String(section), QLatin1String(name));
    }
    QList<DbfRow> rows() { return ctx().processDb->rows(); }
    // Ids of 0 or below are not kept, because cleanup() hands the list to kill(): there 0 means
    // the caller's whole process group and -1 everything it may signal.
    qint64 track(qint64 pid)
    {
        if (pid > 0)
            m_started << pid;
        return pid;
    }
    // Starts the selected VM and waits for the confirmation; the pid or 0.
    qint64 launchAndConfirm(const QString &arguments = QStringLiteral("-m 64"))
    {
        // Connected before the start, so that the confirmation cannot slip by.
        QSignalSpy confirmed(m_tracker.get(), &MachineTracker::launchConfirmed);
        if (!m_tracker->StartEmulator(m_tf->vm(), arguments))
            return 0;
        // Noted before the wait, so the process is ended in cleanup() even if no confirmation
        // comes.
        track(m_tracker->pendingLaunch().pid);
        if (!QTest::qWaitFor([&] { return confirmed.count() == 1; }, 5000))
            return 0;
        // The signal's second argument is the process id. A refused start and a missing
        // confirmation both give 0, so callers test for a value above 0.
        return confirmed.first().at(1).toLongLong();
    }
    // A process of the test's own, started by none of the program's parts.
    qint64 startOutsider()
    {
        QProcess p;
        p.setProgram(kFake);
        p.setArguments({QStringLiteral("--fake-mode=run")});
        p.setStandardOutputFile(QProcess::nullDevice());
        qint64 pid = 0;
        // Detached, because the destructor of a QProcess kills the process it still runs. If the
        // start fails, pid stays 0 and track() ignores it.
        p.startDetached(&pid);
        return track(pid);
    }
    // Writes a row as if a launch had been recorded earlier. With the process's true start mark
    // the row counts as running; with a different mark it describes a process that has since
    // ended.
    void appendRow(qint64 pid, const QString &vm, const QString &mark)
    {
        const ProcessRow row{0, pid, vm, mark, QString()};
        ctx().processDb->append(ProcessRowValues(*ctx().processDb, row));
    }
    // A process id that is certainly not in use: one of ours that has ended.
    qint64 deadPid()
    {
        QProcess p;
        p.start(kFake, {QStringLiteral("--fake-mode=exit")});
        p.waitForFinished();
        // QProcess::processId() gives 0 when no process is running. Then 0x3ffffff0 (1073741808)
        // is used, far above 4194304, the highest limit Linux allows for process ids.
        return p.processId() > 0 ? p.processId() : 0x3ffffff0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(kFake));
        // Child processes inherit this variable, which tells the fake emulator where to put its
        // record.
        qputenv("FAKE_EMU_RECORD_DIR", m_records.path().toLocal8Bit());
    }

    void init()
    {
        // A launch sets the two driver variables in this process and leaves them set, and some
        // tests set the mode, so all three are cleared or they would leak into the next test.
        qunsetenv("FAKE_EMU_MODE");
        qunsetenv("SDL_VIDEODRIVER");
        qunsetenv("QEMU_AUDIO_DRV");
        m_tf = std::make_unique<TestProgramFolder>();
        // Without an open process table there is nothing to record a launch in; the table errors
        // are printed as the reason.
        QVERIFY2(ctx().processDb, qPrintable(ctx().tableErrors.join(QLatin1Char('\n'))));
        QDir().mkpath(m_tf->file(QStringLiteral("qemu")));
        // The link bears the name that a 32-bit x86 machine resolves to. A test for 64 bits adds
        // its own link.
        QVERIFY(QFile::link(kFake, m_tf->file(QStringLiteral("qemu/qemu-system-i386"))));
        QVERIFY(QFile::link(kFake, m_tf->file(QStringLiteral("vtclient"))));
        m_prompter = ScriptedPrompter();
        ctx().prompter = &m_prompter;
        m_tracker = std::make_unique<MachineTracker>(ctx());
        m_tracker->setCatalogue(&m_model);
        m_tracker->setClock([] { return kNow; });
        m_tracker->setTimerInterval(100); // the described second, shortened
    }

    void cleanup()
    {
        // The tracker goes first, so its timers can no longer react when the processes are killed
        // below.
        m_tracker.reset();
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                ::kill(pid, SIGKILL);
        m_started.clear();
    }

    // The whole life of a machine: launch, confirmation, end, check pass.
    void launchIsConfirmedThenRecordedStopped()
    {
        const QString alpha = addVm(QStringLiteral("Alpha"));
        const QString beta = addVm(QStringLiteral("Beta"));
        select(alpha);
        QSignalSpy views(m_tracker.get(), &MachineTracker::propertyViewsChanged);
        QSignalSpy confirmed(m_tracker.get(), &MachineTracker::launchConfirmed);
        // The quoted name has to reach the emulator as one word: the record read below shows four
        // arguments, the last being Alpha VM without quotes.
        QVERIFY(m_tracker->StartEmulator(m_tf->vm(), QStringLiteral("-m 128 -name \"Alpha VM\"")));
        // The id is read while the launch is still pending, that is, before the event loop runs
        // and the timer can confirm it.
        const qint64 pid = track(m_tracker->pendingLaunch().pid);
        QVERIFY(pid > 0);
        QVERIFY(m_tracker->procTimer()->isActive());
        QVERIFY(m_tracker->sysTimer()->isActive());
        // The user picks another machine during the first second.
        select(beta);
        // The confirmation belongs to the machine that was started, not to the one selected when
        // it arrives, so Alpha's file changes and Beta's stays as it was.
        QTRY_COMPARE(confirmed.count(), 1);

        QCOMPARE(key(alpha, "General", "Status"), QStringLiteral("Running"));
        QCOMPARE(key(alpha, "General", "StatusID"), QString::number(pid));
        QCOMPARE(key(alpha, "General", "Last Run"), FormatLastRun(kNow));
        QCOMPARE(key(beta, "General", "Status"), QStringLiteral("Stopped"));
        QCOMPARE(key(beta, "General", "StatusID"), QString());
        QList<DbfRow> r = rows();
        QCOMPARE(r.size(), 1);
        // A row holds the process id, the VM file, the process's start mark and an empty last
        // field. The mark is what later tells this process from another one with the same id.
        QCOMPARE(r.first().values,
                 (QStringList{QString::number(pid), alpha, ProcessStartMark(pid), QString()}));
        QVERIFY(views.count() >= 1);
        QVERIFY(m_prompter.messages.isEmpty());

        const Record rec = readRecord(m_records.path(), pid);
        QCOMPARE(rec.args, (QStringList{"-m", "128", "-name", "Alpha VM"}));
        // The last program is kept in the described Windows form, quoted and ending in qemu.exe,
        // while lastRealCommand() gives the program and words that really ran.
        QCOMPARE(m_tracker->lastProgram(),
                 QLatin1Char('"') + m_tf->path() + QStringLiteral("/qemu/qemu.exe\""));
        QCOMPARE(m_tracker->lastArguments(), QStringLiteral("-m 128 -name \"Alpha VM\""));
        QCOMPARE(m_tracker->lastRealCommand(), (QStringList{m_tf->file("qemu/qemu-system-i386"),
                                                            "-m", "128", "-name", "Alpha VM"}));
        // The launched node shows the running icon though no longer selected,
        // and a second launch of it is refused.
        const int row = m_model.findByText(QStringLiteral("Alpha"));
        // Image 8 is the running icon and 0 the stopped one, here and in the tests below.
        QCOMPARE(m_model.vm(row).image, 8);
        m_tf->select(alpha); // the tree is not rebuilt
        // LaunchVM() looks for a running machine first and stops at the message, so no new launch
        // is left pending.
        m_tracker->LaunchVM(m_tf->vm());
        QCOMPARE(m_prompter.messageTexts(),
                 QStringList{QStringLiteral("This virtual machine is already running!!")});
        QVERIFY(!m_tracker->hasPendingLaunch());

        // The emulator ends: the periodic check records it within a tick.
        QSignalSpy stopped(m_tracker.get(), &MachineTracker::machineStopped);
        ::kill(pid, SIGTERM);
        // The timer's pass does the recording: the file, the row and the icon have all changed by
        // the time machineStopped is seen.
        QTRY_COMPARE(stopped.count(), 1);
        QCOMPARE(stopped.first().first().toString(), alpha);
        QCOMPARE(key(alpha, "General", "Status"), QStringLiteral("Stopped"));
        QCOMPARE(key(alpha, "General", "StatusID"), QString());
        QVERIFY(rows().isEmpty());
        QCOMPARE(m_model.vm(row).image, 0);
    }

    // A boot-once is spent by the first confirmed launch; a dead end (a
    // 64-bit system on a 32-bit processor, too little memory, an emulator
    // that ends at once) is explained without a modal box, once.
    void bootOnceAndDeadEnds()
    {
        const QString iso = m_tf->file("Media/netinst.iso");
        QVERIFY(MakeDebianNetinst(iso));
        // The key writes the path with {VT} for the program folder, backslashes and a lower-case
        // folder name, while the file lies in Media/. CPUArc stays at the default "32 Bit" and RAM
        // is 64 against a minimum of 1024, so two reasons apply at once.
        const QString vm = addVm("Deb", {{"Drives", "CDROM", "{VT}\\media\\netinst.iso"},
                                         {"Drives", "Boot Once", "2"},
                                         {"Hardware", "RAM", "64"},
                                         {"General", "Operating System", "Debian 11"},
                                         {"General", "OS Minimum RAM", "1024"}});
        select(vm);
        QSignalSpy hints(m_tracker.get(), &MachineTracker::launchHint);
        QSignalSpy stopped(m_tracker.get(), &MachineTracker::machineStopped);
        const qint64 pid = launchAndConfirm();
        QVERIFY(pid > 0);
        // The key is gone as soon as the launch is confirmed, so the next start no longer boots
        // once from that choice.
        QCOMPARE(key(vm, "Drives", "Boot Once"), QString());
        // Both reasons come in one hint, not in one signal each.
        QCOMPARE(hints.count(), 1);
        const QString text = hints.first().at(1).toString();
        QVERIFY2(text.contains("needs a 64-bit processor") &&
                     text.contains("\"CPU Type\" in the Hardware view to \"64 Bit\"") &&
                     text.contains("Debian 11 needs at least 1024 MB of memory, and this machine "
                                   "has 64 MB: raise \"RAM (Memory)\" in the Hardware view."),
                 qPrintable(text));
        ::kill(pid, SIGKILL);
        QTRY_COMPARE(stopped.count(), 1);
        // The quick end is a dead end of its own and adds a second hint. It says 0 seconds because
        // the fixed clock gives the same time for the start and the end.
        QCOMPARE(hints.count(), 2);
        QVERIFY(hints.last().at(1).toString().startsWith("Deb ended 0 seconds after it started."));

        // The same dead end again says nothing new; nothing was modal.
        const qint64 again = launchAndConfirm();
        QVERIFY(again > 0);
        ::kill(again, SIGKILL);
        QTRY_COMPARE(stopped.count(), 2);
        QCOMPARE(hints.count(), 2);
        QVERIFY(m_prompter.messages.isEmpty());

        // A machine that fits its system hears nothing.
        QVERIFY(QFile::link(kFake, m_tf->file("qemu/qemu-system-x86_64")));
        // "64 Bit" resolves to the qemu-system-x86_64 link made just above. RAM equals the
        // required 1024 MB, which shows that the minimum itself is enough.
        const QString fine = addVm("Fine", {{"Hardware", "CPUArc", "64 Bit"},
                                            {"Drives", "CDROM", "{VT}\\media\\netinst.iso"},
                                            {"General", "OS Minimum RAM", "1024"},
                                            {"Hardware", "RAM", "1024"}});
        select(fine);
        QVERIFY(launchAndConfirm() > 0);
        QCOMPARE(hints.count(), 2);
    }

    // The program exists and starts, so StartEmulator() returns true; the failure shows when the
    // process is already gone at the time of confirmation.
    void startThatFailsWithinTheSecond()
    {
        const QString vm = addVm(QStringLiteral("Broken"));
        select(vm);
        qputenv("FAKE_EMU_MODE", "fail");
        qputenv("FAKE_EMU_ERROR", "qemu: could not open disk image missing.img");
        QSignalSpy failed(m_tracker.get(), &MachineTracker::launchFailed);
        QVERIFY(m_tracker->StartEmulator(m_tf->vm(), QStringLiteral("-hda missing.img")));
        track(m_tracker->pendingLaunch().pid);
        // The child has its own copy of the environment by now. init() clears FAKE_EMU_MODE but
        // not this variable, so it is cleared here.
        qunsetenv("FAKE_EMU_ERROR");
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(m_prompter.messages.size(), 1);
        // An emulator that started and gave up is reported as Information; a program that could
        // not be started at all is an Error, as the next test shows.
        QCOMPARE(m_prompter.messages.first().type, MsgType::Information);
        const QString text = m_prompter.messages.first().text;
        QVERIFY2(text.startsWith(kLaunchFailed + QStringLiteral("\n\n")), qPrintable(text));
        // The emulator's own words first, the adaptation's notes after them.
        const int said =
            text.indexOf(QStringLiteral("qemu: could not open disk image missing.img"));
        // (this emulator does not answer the option probe, which is noted)
        const int note = text.indexOf(QStringLiteral("could not be asked for its options"));
        // The position must be above 0 because the fixed headline comes first in the text.
        QVERIFY2(said > 0 && note > said, qPrintable(text));
        QCOMPARE(key(vm, "General", "Status"), QStringLiteral("Stopped"));
        QCOMPARE(key(vm, "General", "StatusID"), QString());
        QVERIFY(rows().isEmpty());
        QVERIFY(!m_tracker->hasPendingLaunch());
    }

    void programCannotBeStarted_data()
    {
        QTest::addColumn<QString>("cpuArc");
        QTest::addColumn<QString>("arc");
        QTest::addColumn<QString>("qemuPath");
        // The word size is matched exactly: an empty value or "32 bit" for "32 Bit" selects no
        // program name, and the attempt to start the folder itself fails.
        QTest::newRow("no word size: the folder alone") << ""
                                                        << "x86"
                                                        << "{VT}\\qemu";
        QTest::newRow("word size in lower case") << "32 bit"
                                                 << "x86"
                                                 << "{VT}\\qemu";
        QTest::newRow("no 64 bit sparc program") << "64 Bit"
                                                 << "sparc"
                                                 << "{VT}\\qemu";
        QTest::newRow("emulator folder missing") << "32 Bit"
                                                 << "x86"
                                                 << "/nonexistent/qemu";
        // The message names the client, not the emulator, when the client is missing.
        QTest::newRow("client missing") << "32 Bit"
                                        << "x86"
                                        << "{VT}\\qemu";
    }
    void programCannotBeStarted()
    {
        QFETCH(QString, cpuArc);
        QFETCH(QString, arc);
        QFETCH(QString, qemuPath);
        const QString vm = addVm(QStringLiteral("NoProgram"), {{"Hardware", "CPUArc", cpuArc},
                                                               {"General", "Arc", arc},
                                                               {"General", "Qemu Path", qemuPath}});
        select(vm);
        // Resolved in advance, because the message has to name this very path.
        QString program = ResolveEmulatorProgram(ctx(), m_tf->vm());
        if (QTest::currentDataTag() == QByteArray("client missing")) {
            // The client key is written after the program was resolved. Removing the vtclient link
            // then leaves the client as the one thing that cannot be started, although the
            // emulator is there.
            IniFile::writeString(vm, "Hardware", "Vantrel Client", "Yes");
            program = m_tf->file(QStringLiteral("vtclient"));
            QVERIFY(QFile::remove(program));
        }
        // Here the start itself fails, so the result is false at once and no confirmation is
        // awaited.
        QVERIFY(!m_tracker->StartEmulator(m_tf->vm(), QStringLiteral("-m 64")));
        QCOMPARE(m_prompter.messages.size(), 1);
        // The described text first, then what could not be started and why.
        const QStringList lines = m_prompter.messages.first().text.split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), kUnableToLaunch);
        // The reason is on the third line. value(2) gives an empty string if the message is
        // shorter, so the check fails with the text shown instead of reading past the end.
        QVERIFY2(lines.value(2).startsWith(QStringLiteral("Could not start ") + program),
                 qPrintable(lines.join('|')));
        QCOMPARE(m_prompter.messages.first().type, MsgType::Error);
        QVERIFY(!m_tracker->hasPendingLaunch());
        // procTimer waits for the confirmation of a launch and has nothing to wait for here.
        QVERIFY(!m_tracker->procTimer()->isActive());
        QVERIFY(m_tracker->sysTimer()->isActive()); // enabled all the same
        QVERIFY(rows().isEmpty());
    }

    // Where no question is expected, the queued answer is the opposite of the expected route:
    // "client wanted" has No and still goes through the client, "neither" has Yes and does not. A
    // question asked by mistake would thus change the route too.
    void clientAndEncryptedDisks_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("hdbEnc");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("viaClient");
        QTest::newRow("client wanted") << "Yes"
                                       << "No" << int(MsgAnswer::No) << false << true;
        QTest::newRow("encrypted, answer Yes") << "No"
                                               << "Yes" << int(MsgAnswer::Yes) << true << true;
        QTest::newRow("encrypted, answer No") << "No"
                                              << "Yes" << int(MsgAnswer::No) << true << false;
        QTest::newRow("client and encrypted") << "Yes"
                                              << "Yes" << int(MsgAnswer::No) << false << true;
        // "Disabled" is simply a value other than "Yes", so the client is not used.
        QTest::newRow("neither") << "Disabled"
                                 << "No" << int(MsgAnswer::Yes) << false << false;
    }
    void clientAndEncryptedDisks()
    {
        QFETCH(QString, client);
        QFETCH(QString, hdbEnc);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, viaClient);
        const QString vm = addVm(QStringLiteral("Secret"), {{"Hardware", "Vantrel Client", client},
                                                            {"Drives", "HDBEnc", hdbEnc}});
        select(vm);
        m_prompter.answers << MsgAnswer(answer);
        const qint64 pid = launchAndConfirm(QStringLiteral("-m 64 -hdb b.img"));
        QVERIFY(pid > 0);
        QCOMPARE(m_prompter.messageTexts().contains(
                     QStringLiteral("One or more or your virtual machine disks is encrypted - do "
                                    "you wish to launch this "
                                    "VM using the Vantrel Client ?")),
                 asked);
        const QStringList args = readRecord(m_records.path(), pid).args;
        // The client is given just the path of the VM file and works out the rest itself; the
        // emulator gets the words of the argument string.
        QCOMPARE(args, (viaClient ? QStringList{vm} : QStringList{"-m", "64", "-hdb", "b.img"}));
        // The last command names the emulator whichever program ran.
        QVERIFY(m_tracker->lastProgram().endsWith(QStringLiteral("/qemu/qemu.exe\"")));
        QCOMPARE(m_tracker->lastArguments(), QStringLiteral("-m 64 -hdb b.img"));
    }

    // A path longer than the process table's VM field could not be recorded:
    // refused before anything starts.
    void pathTooLongForTheTableIsRefused()
    {
        // Adds 200 + 1 + 80 = 281 characters to the path. It is split into two folders because
        // common Linux file systems limit a single name to 255 bytes.
        const QString folder = m_tf->file(QString(200, QLatin1Char('d')) + QStringLiteral("/") +
                                          QString(80, QLatin1Char('e')));
        QVERIFY(QDir().mkpath(folder));
        const QString vm =
            m_tf->addVm(QStringLiteral("Long"), {{"Hardware", "Vantrel Client", "Yes"}}, folder);
        select(vm);
        QVERIFY(!m_tracker->StartEmulator(m_tf->vm(), QStringLiteral("-m 64")));
        QCOMPARE(m_prompter.messages.size(), 1);
        // The refusal names the table that could not take the path. With no process started there
        // is no pending launch and no row to undo.
        QVERIFY(m_prompter.messages.first().text.startsWith(
            QStringLiteral("Unable to write to ") + m_tf->file(QStringLiteral("process.dat")) +
            QLatin1Char('\n')));
        QVERIFY(!m_tracker->hasPendingLaunch());
        QVERIFY(rows().isEmpty());
    }

    // "<unset>" is what the record holds for a variable that is missing. The classes map to nice
    // values: Idle 19, Normal 0, High -10, Realtime -20; a class in other letter case counts as
    // Normal.
    void environmentAndPriority_data()
    {
        QTest::addColumn<QString>("sdl");
        QTest::addColumn<QString>("fullScreen");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("videoDriver");
        QTest::addColumn<QString>("audioDriver");
        QTest::addColumn<int>("nice");
        QTest::newRow("defaults") << "No"
                                  << "No"
                                  << ""
                                  << "Normal"
                                  << "<unset>"
                                  << "<unset>" << 0;
        QTest::newRow("SDL") << "Yes"
                             << "No"
                             << "alsa"
                             << "Idle"
                             << "x11"
                             << "alsa" << 19;
        QTest::newRow("full screen") << "No"
                                     << "Yes"
                                     << "pa"
                                     << "High"
                                     << "x11"
                                     << "pa" << -10;
        // "yes" in lower case does not switch SDL on, so the video driver stays unset.
        QTest::newRow("realtime") << "yes"
                                  << "No"
                                  << ""
                                  << "Realtime"
                                  << "<unset>"
                                  << "<unset>" << -20;
        QTest::newRow("lower-case class is normal") << "No"
                                                    << "No"
                                                    << ""
                                                    << "idle"
                                                    << "<unset>"
                                                    << "<unset>" << 0;
    }
    void environmentAndPriority()
    {
        QFETCH(QString, sdl);
        QFETCH(QString, fullScreen);
        QFETCH(QString, audio);
        QFETCH(QString, process);
        QFETCH(QString, videoDriver);
        QFETCH(QString, audioDriver);
        QFETCH(int, nice);
        const QString vm =
            addVm(QStringLiteral("Env"), {{"Advanced", "SDL", sdl},
                                          {"Hardware", "Full Screen Display", fullScreen},
                                          {"Advanced", "AOItem", audio},
                                          {"Advanced", "Process", process}});
        select(vm);
        const qint64 pid = launchAndConfirm();
        QVERIFY(pid > 0);
        const Record rec = readRecord(m_records.path(), pid);
        QCOMPARE(rec.values.value(QStringLiteral("env SDL_VIDEODRIVER")), videoDriver);
        QCOMPARE(rec.values.value(QStringLiteral("env QEMU_AUDIO_DRV")), audioDriver);
        const int own = getpriority(PRIO_PROCESS, 0);
        // Without root a process cannot go below the nice value it has. With an own value of 0,
        // High (-10) stays at 0 for a normal user and becomes -10 for root, while Idle gives 19
        // for both.
        const int expected = (nice < own && geteuid() != 0) ? own : nice;
        QCOMPARE(rec.values.value(QStringLiteral("nice")).toInt(), expected);
    }

    // The tracker sets the variables in its own process, from which each emulator inherits them.
    // The second machine asks for neither full screen nor an audio driver, yet an unset choice
    // does not clear what the first one left.
    void environmentStaysSetForLaterLaunches()
    {
        const QString first =
            addVm(QStringLiteral("First"),
                  {{"Hardware", "Full Screen Display", "Yes"}, {"Advanced", "AOItem", "alsa"}});
        const QString second = addVm(QStringLiteral("Second"), {{"Advanced", "AOItem", ""}});
        select(first);
        QVERIFY(launchAndConfirm() > 0);
        select(second);
        const qint64 pid = launchAndConfirm();
        QVERIFY(pid > 0);
        const Record rec = readRecord(m_records.path(), pid);
        QCOMPARE(rec.values.value(QStringLiteral("env SDL_VIDEODRIVER")), QStringLiteral("x11"));
        QCOMPARE(rec.values.value(QStringLiteral("env QEMU_AUDIO_DRV")), QStringLiteral("alsa"));
    }

    // The driver is started just when the key is exactly "No" and the service is installed but
    // stopped. An empty key counts as not wanted, and the panel text appears only after a start
    // that worked.
    void accelerator_data()
    {
        QTest::addColumn<QString>("disable");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("startWorks");
        QTest::addColumn<bool>("startCalled");
        QTest::addColumn<bool>("panelSet");
        QTest::newRow("stopped, started") << "No" << int(ServiceStopped) << true << true << true;
        QTest::newRow("stopped, start fails")
            << "No" << int(ServiceStopped) << false << true << false;
        QTest::newRow("already running") << "No" << int(ServiceRunning) << true << false << false;
        QTest::newRow("not installed") << "No" << int(ServiceAbsent) << true << false << false;
        QTest::newRow("empty key") << "" << int(ServiceStopped) << true << false << false;
        QTest::newRow("disabled") << "Yes" << int(ServiceStopped) << true << false << false;
    }
    void accelerator()
    {
        QFETCH(QString, disable);
        QFETCH(int, state);
        QFETCH(bool, startWorks);
        QFETCH(bool, startCalled);
        QFETCH(bool, panelSet);
        ScriptedServices services;
        services.state = state;
        services.startWorks = startWorks;
        m_tracker->setServiceControl(&services);
        QSignalSpy panel(m_tracker.get(), &MachineTracker::statusPanelText);
        // The key passed here replaces the "Yes" that addVm() sets by default.
        select(addVm(QStringLiteral("Accel"), {{"Hardware", "Disable Accelerator", disable}}));
        QVERIFY(launchAndConfirm() > 0); // the launch goes on whatever the driver did
        QCOMPARE(services.calls.contains(QStringLiteral("start KQEMU")), startCalled);
        QCOMPARE(panel.count(), panelSet ? 1 : 0);
        // The signal carries the panel's index, 1, and its text.
        if (panelSet)
            QCOMPARE(panel.first(), (QVariantList{1, QStringLiteral("KQEMU Driver Started")}));
        // Taken away again because services is a local object and the tracker lives on until
        // cleanup().
        m_tracker->setServiceControl(nullptr);
    }

    // The process table decides, whatever the file and the tree say.
    void alreadyRunningOrRootIsRefused()
    {
        const QString vm = addVm(QStringLiteral("Busy"));
        select(vm);
        const qint64 other = startOutsider();
        // The row has a live process with its true start mark, while the VM file was never marked
        // as running. The refusal can therefore come from the table alone.
        appendRow(other, vm, ProcessStartMark(other));
        m_tracker->LaunchVM(m_tf->vm());
        QCOMPARE(m_prompter.messageTexts(),
                 QStringList{QStringLiteral("This virtual machine is already running!!")});
        QVERIFY(!m_tracker->hasPendingLaunch());
        // The refusal comes before the launch switches the timers on.
        QVERIFY(!m_tracker->sysTimer()->isActive());

        m_prompter.messages.clear();
        // The root of the tree is no machine: LaunchVM() does nothing and shows no message.
        m_tf->select(QStringLiteral("TOP"));
        m_tracker->LaunchVM(m_tf->vm());
        QVERIFY(m_prompter.messages.isEmpty());
        QVERIFY(!m_tracker->hasPendingLaunch());
    }

    // A "Running" left behind with no process of its own does not block.
    void staleRunningLaunches()
    {
        // StatusID 1 names a process that is certainly alive, but the table has no row for it. If
        // the id in the file were believed, this launch would be refused.
        const QString vm = addVm(QStringLiteral("Stale"),
                                 {{"General", "Status", "Running"}, {"General", "StatusID", "1"}});
        select(vm);
        QSignalSpy confirmed(m_tracker.get(), &MachineTracker::launchConfirmed);
        m_tracker->LaunchVM(m_tf->vm());
        QVERIFY(m_tracker->hasPendingLaunch());
        track(m_tracker->pendingLaunch().pid);
        QTRY_COMPARE(confirmed.count(), 1);
        QVERIFY(m_prompter.messages.isEmpty());
    }

    // A pass looks at the machines that run or are shown running, not at the
    // whole catalogue: no other machine's file is read, and the running one
    // and the one shown running without a row still come out right.
    void passLooksAtRunningMachinesOnly()
    {
        // Fills the folder with idle000.vm2 to idle299.vm2, machines a pass has no reason to look
        // at.
        for (int i = 0; i < 300; ++i) {
            QFile f(m_tf->file(QStringLiteral("VMs/idle%1.vm2").arg(i, 3, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\r\nStatus=Stopped\r\n");
        }
        // Two machines claim to run: Busy gets a live process and a row below, Stale has neither.
        const QString busy = addVm(QStringLiteral("Busy"), {{"General", "Status", "Running"}});
        const QString stale = addVm(QStringLiteral("Stale"), {{"General", "Status", "Running"}});
        const qint64 pid = startOutsider();
        appendRow(pid, busy, ProcessStartMark(pid));
        select(busy);
        int reads = 0;
        // The model asks this source when it needs a machine's picture, so the counter shows
        // whether a pass made it look at the files.
        m_model.setPictureSource([&](const QString &) {
            ++reads;
            return 0;
        });
        const int staleRow = m_model.findByText(QStringLiteral("Stale"));
        QVERIFY(staleRow >= 0);
        // Makes the tree show Stale as running, which is what brings it to the pass's attention
        // without a row.
        m_model.setImage(staleRow, 8);

        // Several passes, because the check repeats for as long as the program runs and later ones
        // must not read the files either.
        for (int pass = 0; pass < 3; ++pass)
            m_tracker->CheckRunningMachines();
        QCOMPARE(reads, 0);
        const int busyRow = m_model.findByText(QStringLiteral("Busy"));
        QCOMPARE(m_model.named(busyRow).image, 8);
        QCOMPARE(m_model.named(staleRow).image, 0);
        QCOMPARE(key(stale, "General", "Status"), QStringLiteral("Stopped"));
        QCOMPARE(m_model.shownRunning(), QStringList{busy});

        // Once the process ends the pass marks the machine stopped.
        ::kill(pid, SIGKILL);
        // The signal is delivered in its own time; a pass made while the process still exists
        // would find the machine running.
        QTRY_VERIFY(!IsProcessAlive(pid));
        m_tracker->CheckRunningMachines();
        QCOMPARE(m_model.named(busyRow).image, 0);
        QCOMPARE(key(busy, "General", "Status"), QStringLiteral("Stopped"));
        QCOMPARE(reads, 0);
    }

    // A recorded id now used by another process: the machine is not running
    // and that process is never signalled.
    void reusedProcessIdIsNotTheMachine()
    {
        const QString vm = addVm(QStringLiteral("Reused"));
        select(vm);
        const qint64 other = startOutsider();
        // File and row both point at a process that is alive, so looking for a living id would
        // take the machine for running.
        IniFile::writeString(vm, "General", "Status", "Running");
        IniFile::writeString(vm, "General", "StatusID", QString::number(other));
        // A mark has the boot before the slash and the start after it. Keeping the boot and
        // setting the start to 1 describes an earlier process of the same boot that had this id.
        const QString boot = ProcessStartMark(other).section(QLatin1Char('/'), 0, 0);
        appendRow(other, vm, boot + QStringLiteral("/1"));

        m_prompter.answers = {MsgAnswer::Yes};
        // The user agreed to the stop, yet the mark does not match the process, so no signal is
        // sent.
        QCOMPARE(m_tracker->StopVM(m_tf->vm()), MachineTracker::StopResult::NotSignalled);
        QCOMPARE(m_prompter.messageTexts().last(),
                 QStringLiteral("The selected Virtual Machine Is Not Running"));
        // The pass returns true when it has marked a machine stopped; the process that now has the
        // id still lives afterwards.
        QVERIFY(m_tracker->CheckRunningMachines());
        QCOMPARE(key(vm, "General", "Status"), QStringLiteral("Stopped"));
        QVERIFY(rows().isEmpty());
        QVERIFY(IsProcessAlive(other));
    }

    // A row may name any file; the pass writes only to VM files.
    void rowsNamingOtherFilesAreDropped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << "text";
        QTest::newRow("folder named .vm2") << "folder";
        QTest::newRow("FIFO named .vm2") << "fifo";
    }
    void rowsNamingOtherFilesAreDropped()
    {
        QFETCH(QString, kind);
        QString target;
        if (kind == QLatin1String("text")) {
            target = m_tf->writeFile(QStringLiteral("notes.txt"), "keep me\n");
        } else if (kind == QLatin1String("folder")) {
            target = m_tf->file(QStringLiteral("VMs/Dir.vm2"));
            QVERIFY(QDir().mkpath(target));
        } else {
            target = m_tf->file(QStringLiteral("Pipe.vm2"));
            // Opening a FIFO can block until another process opens its other end, so a pass that
            // opened the target to look inside could hang here.
            QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
        }
        // The time of last change is compared as well, which also covers the folder and the FIFO,
        // whose content is not read back.
        const QDateTime before = QFileInfo(target).lastModified();
        appendRow(deadPid(), target, QString());
        QSignalSpy stopped(m_tracker.get(), &MachineTracker::machineStopped);
        // The row is dropped, but no machine was marked stopped, so the result is false and no
        // signal is sent.
        QVERIFY(!m_tracker->CheckRunningMachines());
        QVERIFY(rows().isEmpty());
        QCOMPARE(stopped.count(), 0);
        QCOMPARE(QFileInfo(target).lastModified(), before);
        if (kind == QLatin1String("text"))
            QCOMPARE(TestProgramFolder::readAll(target), QByteArray("keep me\n"));
    }

    // A name and arguments full of what a shell would act on.
    void debugScript()
    {
        // The name holds both kinds of quotes, a dollar sign and a semicolon, and goes into the
        // script's path as well as the VM file's.
        const QString name = QStringLiteral("Tom's \"box\" $HOME; x");
        const QString vm = addVm(name, {{"Advanced", "Debug", "Yes"}});
        select(vm);
        // The fake emulator plays the terminal: it records "-e" and the script's path as its
        // arguments and does not run the script.
        m_tracker->setTerminalCommand({kFake, QStringLiteral("-e")});
        const QString arguments = QStringLiteral("-m 64 -name \"a b;c\" -append \"x=$y 'q'\"");
        QVERIFY(m_tracker->StartEmulator(m_tf->vm(), arguments));
        QVERIFY(!m_tracker->hasPendingLaunch()); // recorded at once, no confirmation
        const QString script = DebugScriptPath(name);
        QVERIFY(QFile::exists(script));

        // Recorded at once: the terminal's process is the machine's.
        const qint64 terminalPid = track(key(vm, "General", "StatusID").toLongLong());
        QVERIFY(terminalPid > 0);
        QCOMPARE(key(vm, "General", "Status"), QStringLiteral("Running"));
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().first().values, (QStringList{QString::number(terminalPid), vm,
                                                     ProcessStartMark(terminalPid), QString()}));
        // The file has a row at once, but the record is written by the new process, so it is
        // waited for.
        QTRY_VERIFY(QFile::exists(recordPath(m_records.path(), terminalPid)));
        QCOMPARE(readRecord(m_records.path(), terminalPid).args, (QStringList{"-e", script}));

        const QString program = m_tf->file(QStringLiteral("qemu/qemu-system-i386"));
        // Each word is put in single quotes, where the shell leaves $ and ; alone. A single quote
        // within a word closes the quotes, adds an escaped one and opens them again: x=$y 'q'
        // becomes 'x=$y '\''q'\'''.
        const QString command =
            QStringLiteral("'%1' '-m' '64' '-name' 'a b;c' '-append' 'x=$y '\\''q'\\'''")
                .arg(program);
        // The command appears twice: quoted once more as text for printf, which shows it
        // unchanged, and then as the line that runs it.
        const QStringList expected = {
            "#!/bin/sh",
            "clear",
            "echo 'Vantrel - Debug Mode'",
            "echo '-------------------------'",
            "echo",
            "echo 'Qemu Launch Command:'",
            "echo",
            "printf '%s\\n' " + ShellQuote(command),
            command,
            "echo",
            "printf 'Press Enter to continue . . . '; read reply",
            "clear",
        };
        QCOMPARE(QString::fromUtf8(TestProgramFolder::readAll(script)), expected.join('\n') + '\n');

        // Run by sh, the emulator gets exactly the words of the string.
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // In this mode the fake emulator ends right after recording, so the script goes on to its
        // last lines.
        env.insert(QStringLiteral("FAKE_EMU_MODE"), QStringLiteral("exit"));
        sh.setProcessEnvironment(env);
        sh.start(QStringLiteral("/bin/sh"), {script});
        // With its input closed, the script's "read reply" meets the end of input and returns
        // instead of waiting for Enter.
        sh.closeWriteChannel();
        QVERIFY(sh.waitForFinished(10000));
        const QString shOut = QString::fromUtf8(sh.readAllStandardOutput());
        QVERIFY2(shOut.contains(command), qPrintable(shOut));
        // The shell starts the emulator, so its process id is not known here, and the records are
        // searched for the expected words. Each file is named after an id: 1234.txt without its
        // last four characters gives 1234.
        const QStringList records =
            QDir(m_records.path()).entryList({"*.txt"}, QDir::Files, QDir::Time);
        bool found = false;
        for (const QString &f : records) {
            const Record r = readRecord(m_records.path(), f.chopped(4).toLongLong());
            if (r.args == QStringList{"-m", "64", "-name", "a b;c", "-append", "x=$y 'q'"})
                found = true;
        }
        QVERIFY(found);

        // The terminal closes: the check pass removes the script with the row.
        ::kill(terminalPid, SIGTERM);
        QTRY_VERIFY(rows().isEmpty());
        // The script is already gone when the row is, because the same pass removes both.
        QVERIFY(!QFile::exists(script));
        QCOMPARE(key(vm, "General", "Status"), QStringLiteral("Stopped"));
    }

    void deadRowsAreClearedOnePerPass()
    {
        const QString a = addVm(QStringLiteral("DeadA"), {{"General", "Status", "Running"}});
        const QString b = addVm(QStringLiteral("DeadB"), {{"General", "Status", "Running"}});
        const qint64 pidA = deadPid();
        const qint64 pidB = deadPid();
        // These rows have just an id and a file, without a start mark.
        ctx().processDb->append({QString::number(pidA), a});
        ctx().processDb->append({QString::number(pidB), b});
        IniFile::writeString(a, "General", "StatusID", QString::number(pidA));
        IniFile::writeString(b, "General", "StatusID", QString::number(pidB));
        // Built after the files were written, so both machines start with the running icon and the
        // change to one of them can be seen.
        BuildCatalogue(ctx(), m_model);
        QSignalSpy stopped(m_tracker.get(), &MachineTracker::machineStopped);

        // A pass deals with the first dead row and leaves the next one for the following pass:
        // DeadB keeps its row, its "Running" and its icon until then.
        QVERIFY(m_tracker->CheckRunningMachines());
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().first().value(1), b);
        QCOMPARE(key(a, "General", "Status"), QStringLiteral("Stopped"));
        QCOMPARE(key(a, "General", "StatusID"), QString());
        QCOMPARE(key(b, "General", "Status"), QStringLiteral("Running"));
        QCOMPARE(m_model.vm(m_model.findByText("DeadA")).image, 0);
        QCOMPARE(m_model.vm(m_model.findByText("DeadB")).image, 8);

        QVERIFY(m_tracker->CheckRunningMachines());
        QVERIFY(rows().isEmpty());
        QCOMPARE(key(b, "General", "Status"), QStringLiteral("Stopped"));
        // With the table empty and no machine shown as running, a pass reports that nothing
        // changed.
        QVERIFY(!m_tracker->CheckRunningMachines());
        QCOMPARE(stopped.count(), 2);
    }

    void badRows_data()
    {
        QTest::addColumn<QString>("processId");
        QTest::addColumn<bool>("vmExists");
        QTest::newRow("not a number") << "abc" << true;
        // The placeholder becomes this test's own id: 4321 gives "04321", which is the same number
        // but not the text a launch writes, so the row is treated as dead.
        QTest::newRow("leading zero is other text") << "0%1" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("negative") << "-1" << true;
        QTest::newRow("VM file gone") << "999999999" << false; // above any pid_max
    }
    void badRows()
    {
        QFETCH(QString, processId);
        QFETCH(bool, vmExists);
        // %1 is a live process: only the text decides.
        if (processId.contains(QLatin1String("%1")))
            processId = processId.arg(getpid());
        const QString vm = vmExists
                               ? addVm(QStringLiteral("Odd"), {{"General", "Status", "Running"}})
                               : m_tf->file(QStringLiteral("VMs/Gone.vm2"));
        // The test's own process serves as the live row. It must not go through track(), or
        // cleanup() would kill the test.
        const qint64 live = getpid();
        ctx().processDb->append(
            {QString::number(live), addVm(QStringLiteral("Alive")), ProcessStartMark(live)});
        // Added after the good row, so the pass has to get past a live machine to reach it.
        ctx().processDb->append({processId, vm});
        if (!vmExists) {
            QVERIFY(!m_tracker->CheckRunningMachines());
            // The deleted machine does not come back as a stub file.
            QVERIFY(!QFile::exists(vm));
        } else {
            QVERIFY(m_tracker->CheckRunningMachines());
            QCOMPARE(key(vm, "General", "Status"), QStringLiteral("Stopped"));
        }
        // Only the good row is left; a bad one is removed whether or not its VM file exists.
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().first().value(0), QString::number(live));
        QVERIFY(!m_tracker->CheckRunningMachines());
        QVERIFY(m_prompter.messages.isEmpty());
    }

    // "state" chooses how stop() prepares the machine, and $V in a message becomes the path of its
    // file. "processEnds" matters only for the states that launch a process.
    void stop_data()
    {
        QTest::addColumn<QString>("state"); // what the machine is
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("processEnds");
        const QString question =
            QStringLiteral("Terminating a Virtual Machine can cause data loss - continue ?");
        QTest::newRow("running, Yes") << "running" << int(MsgAnswer::Yes) << QStringList{question}
                                      << int(MachineTracker::StopResult::Terminated) << true;
        QTest::newRow("running, No") << "running" << int(MsgAnswer::No) << QStringList{question}
                                     << int(MachineTracker::StopResult::Declined) << false;
        // A process that ignores SIGTERM still has to end, so the stop cannot rest on that signal
        // alone.
        QTest::newRow("ignores SIGTERM")
            << "stubborn" << int(MsgAnswer::Yes) << QStringList{question}
            << int(MachineTracker::StopResult::Terminated) << true;
        // Without a StatusID the stop ends before the question about data loss.
        QTest::newRow("stopped") << "stopped" << int(MsgAnswer::Yes)
                                 << QStringList{"This Virtual Machine is not running"}
                                 << int(MachineTracker::StopResult::NotRunning) << false;
        QTest::newRow("vanished") << "vanished" << int(MsgAnswer::Yes)
                                  << QStringList{question,
                                                 "The selected Virtual Machine Is Not Running"}
                                  << int(MachineTracker::StopResult::NotSignalled) << false;
        // "12ab" is refused as a whole and not read as 12, which could be the id of some other
        // process. The message names the key, the section and the file.
        QTest::newRow("garbage id") << "garbage" << int(MsgAnswer::Yes)
                                    << QStringList{question, "'12ab' is not a valid integer value\n"
                                                             "StatusID in [General] of $V"}
                                    << int(MachineTracker::StopResult::BadId) << false;
        // 0 is a valid number but no machine's process, and kill() would take it as the caller's
        // own process group, so it must not be signalled.
        QTest::newRow("zero id") << "zero" << int(MsgAnswer::Yes)
                                 << QStringList{question,
                                                "The selected Virtual Machine Is Not Running"}
                                 << int(MachineTracker::StopResult::NotSignalled) << false;
        // A machine run by the client is refused without a question, and its process stays alive.
        QTest::newRow("client")
            << "client" << int(MsgAnswer::Yes)
            << QStringList{"You CANNOT terminate a QEMU Session that has been launched using "
                           "the Vantrel QEMU Client!, Please use the client to end the session"}
            << int(MachineTracker::StopResult::ClientRefused) << false;
    }
    void stop()
    {
        QFETCH(QString, state);
        QFETCH(int, answer);
        QFETCH(QStringList, messages);
        QFETCH(int, result);
        QFETCH(bool, processEnds);
        const bool client = state == QLatin1String("client");
        const QString vm = addVm(QStringLiteral("Victim"),
                                 {{"Hardware", "Vantrel Client", client ? "Yes" : "No"}});
        select(vm);
        qint64 pid = 0;
        if (state == QLatin1String("running") || state == QLatin1String("stubborn") || client) {
            if (state == QLatin1String("stubborn"))
                qputenv("FAKE_EMU_MODE", "ignoreterm");
            pid = launchAndConfirm();
            QVERIFY(pid > 0);
            // The record shows that the new process has reached its own code, so the stop meets a
            // program that is up and not one still being started.
            QTRY_VERIFY(QFile::exists(recordPath(m_records.path(), pid)));
        } else if (state == QLatin1String("vanished")) {
            // The next three states need no process: the id in the file is enough to lead the stop
            // to its question.
            IniFile::writeString(vm, "General", "StatusID", QString::number(deadPid()));
        } else if (state == QLatin1String("garbage")) {
            IniFile::writeString(vm, "General", "StatusID", "12ab");
        } else if (state == QLatin1String("zero")) {
            IniFile::writeString(vm, "General", "StatusID", "0");
        }
        // States without a launch have no running timer. It is started here so that the check
        // after the stop holds for all of them: StopVM() must leave the timer active.
        m_tracker->sysTimer()->start();
        // Drops what the preparation may have shown, leaving the messages of the stop alone to be
        // compared.
        m_prompter.messages.clear();
        m_prompter.answers = {MsgAnswer(answer)};
        QCOMPARE(int(m_tracker->StopVM(m_tf->vm())), result);
        QCOMPARE(m_prompter.messageTexts(), messages.replaceInStrings("$V", vm));
        QVERIFY(m_tracker->sysTimer()->isActive());
        if (pid > 0) {
            if (processEnds) {
                // The stop writes nothing itself; the next pass records it.
                QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 6000);
                // The periodic pass writes the file after the process is gone, so this is polled
                // as well.
                QTRY_COMPARE(key(vm, "General", "Status"), QStringLiteral("Stopped"));
                QVERIFY(rows().isEmpty());
            } else {
                QVERIFY(IsProcessAlive(pid));
                QCOMPARE(key(vm, "General", "Status"), QStringLiteral("Running"));
            }
        }
    }

    // Each piece handed to ProcRead() becomes one line after those already there, with a line end
    // of either kind cut off, so "two\r\n" is stored as "two". A piece without a line end is
    // stored as it is.
    void outputPiecesBecomeLines()
    {
        ctx().logMemo = {QStringLiteral("old")};
        m_tracker->ProcRead(QStringLiteral("one\n"));
        m_tracker->ProcRead(QStringLiteral("two\r\n"));
        m_tracker->ProcRead(QStringLiteral("three"));
        QCOMPARE(ctx().logMemo, (QStringList{"old", "one", "two", "three"}));
    }
};

// A core application without a display is enough, since the messages go to the scripted prompter
// and the timers and processes need just an event loop.
QTEST_GUILESS_MAIN(TestMachineTracker)
#include "tst_machinetracker.moc"
