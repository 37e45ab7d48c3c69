/*
 * Checks how rows of process.dat and the processes behind them decide whether a machine runs, and
 * what may then be signalled or written. The usual path is to build a TestProgramFolder, start a
 * detached fake emulator, append a row for it and ask MachineIsRunning or MachineTracker for the
 * outcome. A row proves its process by id and start mark together, or, where it has no mark, by
 * the program and its command line. Started ids collect in m_started, which cleanup() empties
 * after each test so that no fake emulator is left running.
 */
#include "launch/MachineTracker.h"
#include "launch/ProcessTable.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

const QString kFake = QStringLiteral(VT_BIN_DIR "/fake_emulator");

} // namespace

// Whether a machine runs, as every program of ours decides it from
// process.dat: a live row of the machine's own process.
class TestProcessTable : public QObject
{
    Q_OBJECT

    QList<qint64> m_started;

    // Starts the fake emulator detached, because a QProcess kills an attached child when it goes
    // out of scope. The id is recorded before the liveness check, so cleanup() knows it even if
    // the check fails. Returns 0 when the start failed or the process is already gone.
    qint64 startProcess()
    {
        QProcess p;
        p.setProgram(kFake);
        p.setArguments({QStringLiteral("--fake-mode=run")});
        p.setStandardOutputFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!p.startDetached(&pid))
            return 0;
        m_started << pid;
        return IsProcessAlive(pid) ? pid : 0;
    }
    qint64 deadPid()
    {
        QProcess p;
        p.start(kFake, {QStringLiteral("--fake-mode=exit")});
        p.waitForFinished();
        return p.processId();
    }

    // A process.dat of an older program (PROCESSID and VM only) and a machine
    // "Old"; returns the machine's file.
    static QString useOlderTable(TestProgramFolder &tf)
    {
        const QString path = tf.file(QStringLiteral("process.dat"));
        // Swaps the context's table for one of two columns, so rows appended through it have no
        // place for a start mark or a launcher.
        DbfTable::create(path, {{"PROCESSID", 100}, {"VM", 254}}, nullptr);
        tf.ctx().processDb = DbfTable::open(path, nullptr);
        return tf.addVm(QStringLiteral("Old"));
    }

private slots:
    // Qt Test calls this after each test function and each data row, also when a check failed and
    // the test returned early. Processes the test has ended itself are skipped, and the list is
    // cleared so that a later call does not signal an id the system has since given to something
    // else.
    void cleanup()
    {
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                ::kill(pid, SIGKILL);
        m_started.clear();
    }

    void startMarkTellsProcessesApart()
    {
        const qint64 pid = startProcess();
        const QString mark = ProcessStartMark(pid);
        QVERIFY(!mark.isEmpty());
        // A mark has to read the same each time for one process, since it is stored in a row and
        // compared later.
        QCOMPARE(ProcessStartMark(pid), mark);
        QVERIFY(IsSameProcess(pid, mark));
        // The comparison is exact: one more digit fails, and an empty mark is no wildcard.
        QVERIFY(!IsSameProcess(pid, mark + QLatin1Char('1')));
        QVERIFY(!IsSameProcess(pid, QString()));
        QVERIFY(ProcessStartMark(deadPid()).isEmpty());
        // A process that is not the marked one is never signalled.
        QVERIFY(!TerminateProcess(pid, 100, QStringLiteral("other/1")));
        QVERIFY(IsProcessAlive(pid));
        QVERIFY(TerminateProcess(pid, 3000, mark));
        // The process may still be visible for a moment after TerminateProcess returns, so the
        // check is retried instead of made once.
        QTRY_VERIFY(!IsProcessAlive(pid));
    }

    // The tag in the first column selects the one change that machineIsRunning() makes to an
    // otherwise good row.
    void machineIsRunning_data()
    {
        QTest::addColumn<QString>("row"); // what process.dat says about the machine
        QTest::addColumn<bool>("running");
        QTest::newRow("no row") << "none" << false;
        QTest::newRow("live process, its own mark") << "live" << true;
        QTest::newRow("launch not confirmed yet") << "pending" << true;
        QTest::newRow("id reused by another process") << "reused" << false;
        QTest::newRow("process ended") << "dead" << false;
        QTest::newRow("another machine's row") << "other" << false;
        QTest::newRow("same file, other spelling") << "spelling" << true;
        // Older rows without the machine's command line: see olderRowsProveTheirProcess.
        QTest::newRow("older program's row, process older than the file") << "legacy" << false;
        QTest::newRow("older program's row, process newer than the file")
            << "legacyReused" << false;
    }
    // Begins with a row that counts as running, Alpha's file with a live process and that
    // process's own mark, and alters it per case, so a different answer comes from the altered
    // part. The error stays empty throughout: "not running" is an answer, not a failure to read
    // the table.
    void machineIsRunning()
    {
        QFETCH(QString, row);
        QFETCH(bool, running);
        TestProgramFolder tf;
        AppContext &ctx = tf.ctx();
        const QString vm = tf.addVm(QStringLiteral("Alpha"));
        const QString other = tf.addVm(QStringLiteral("Beta"));
        const qint64 pid = startProcess();
        QVERIFY(pid > 0);
        const QString mark = ProcessStartMark(pid);

        ProcessRow r;
        r.pid = pid;
        r.vmPath = vm;
        r.started = mark;
        // A pending row names its launcher as process id and start mark with a blank between; the
        // test's own process serves, being alive. The reused case keeps the mark up to the slash
        // and puts 1 behind it, so id and first part still match and only the second part tells
        // the processes apart. The spelling case reaches Alpha's file through "..", which a plain
        // comparison of strings would miss.
        if (row == QLatin1String("pending"))
            r.launcher = QString::number(getpid()) + QLatin1Char(' ') + ProcessStartMark(getpid());
        else if (row == QLatin1String("reused"))
            r.started = mark.section(QLatin1Char('/'), 0, 0) + QStringLiteral("/1");
        else if (row == QLatin1String("dead"))
            r.pid = deadPid();
        else if (row == QLatin1String("other"))
            r.vmPath = other;
        else if (row == QLatin1String("spelling"))
            r.vmPath = tf.path() + QStringLiteral("/VMs/../VMs/./Alpha.vm2");
        else if (row.startsWith(QLatin1String("legacy"))) {
            // With the mark gone, the file's time is set 5 seconds ahead or 60 seconds back, to
            // either side of the process's start. Both cases expect false, because the fake
            // emulator runs under its own name and its arguments do not name the machine; age
            // alone proves nothing.
            r.started.clear();
            const QDateTime when = row == QLatin1String("legacy")
                                       ? QDateTime::currentDateTime().addSecs(5)
                                       : QDateTime::currentDateTime().addSecs(-60);
            // setFileTime needs an open file, and ReadWrite opens it without truncating the
            // machine's keys.
            QFile f(vm);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
        if (row != QLatin1String("none"))
            QVERIFY(ctx.processDb->append(ProcessRowValues(*ctx.processDb, r)) > 0);

        QString error;
        QCOMPARE(MachineIsRunning(ctx, vm, &error), running);
        QCOMPARE(error, QString());
    }

    // Rows of older programs carry no start mark: only the machine's own
    // emulator, shown by its program and command line, counts. Any other
    // process that got the id is neither kept as the machine nor signalled.
    void olderRowsProveTheirProcess_data()
    {
        QTest::addColumn<QString>("program"); // the name it runs under
        QTest::addColumn<QString>("arg");     // "@vm": the VM file; "@socket:ID": its socket
        QTest::addColumn<bool>("isMachine");
        QTest::newRow("the machine's emulator") << "qemu-system-i386"
                                                << "@socket:OldId1" << true;
        QTest::newRow("the client of the machine") << "vtclient"
                                                   << "@vm" << true;
        QTest::newRow("an unrelated program with the socket") << "sleeper"
                                                              << "@socket:OldId1" << false;
        QTest::newRow("an emulator of another machine") << "qemu-system-i386"
                                                        << "@socket:OtherId" << false;
        QTest::newRow("an emulator naming the id alone") << "qemu-system-i386"
                                                         << "OldId1.qmp" << false;
    }
    // Runs the same fake emulator under various names with one argument and checks that
    // ProcessRunsMachine, MachineIsRunning, CheckRunningMachines and StopVM reach the same verdict
    // about it.
    void olderRowsProveTheirProcess()
    {
        QFETCH(QString, program);
        QFETCH(QString, arg);
        QFETCH(bool, isMachine);
        TestProgramFolder tf(false);
        AppContext &ctx = tf.ctx();
        const QString vm = useOlderTable(tf);
        // OldId1 is the id the control socket is named by. Status and, further down, StatusID make
        // the file claim that the machine runs, so the tracker has something to correct when the
        // process turns out to be another one.
        QVERIFY(IniFile::writeString(vm, "General", "VMID", "OldId1"));
        QVERIFY(IniFile::writeString(vm, "General", "Status", "Running"));
        QVERIFY(IniFile::writeString(vm, "Hardware", "Vantrel Client", "No"));
        // A symbolic link gives the process the wanted program name in its command line while the
        // fake emulator is what runs.
        const QString named = tf.file(program);
        QVERIFY(QFile::link(kFake, named));
        // "@socket:OldId1" becomes "unix:", the folder's run/OldId1.qmp and ",server=on,wait=off";
        // mid(8) cuts off "@socket:". Other values, such as the bare OldId1.qmp, are passed as
        // they stand.
        if (arg == "@vm")
            arg = vm;
        else if (arg.startsWith("@socket:"))
            arg = "unix:" + tf.file("run/" + arg.mid(8) + ".qmp") + ",server=on,wait=off";
        QProcess p;
        p.setProgram(named);
        p.setArguments({arg});
        p.setStandardOutputFile(QProcess::nullDevice());
        qint64 pid = 0;
        QVERIFY(p.startDetached(&pid));
        m_started << pid;
        QVERIFY(IniFile::writeString(vm, "General", "StatusID", QString::number(pid)));
        QVERIFY(ctx.processDb->append({QString::number(pid), vm}) > 0);
        // Asks for a readable command line along with the verdict, so that in the cases expecting
        // false the answer is about a process that is there to be looked at.
        QTRY_VERIFY(QFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).open(QIODevice::ReadOnly) &&
                    ProcessRunsMachine(pid, vm) == isMachine);

        QCOMPARE(MachineIsRunning(ctx, vm), isMachine);
        ScriptedPrompter prompter;
        prompter.answers = {MsgAnswer::Yes};
        ctx.prompter = &prompter;
        MachineTracker tracker(ctx);
        tf.select(vm);
        // Brings file and table in line with the process first: for a stranger's process Status
        // turns from Running to Stopped and the row disappears. StopVM then only reports that the
        // machine is not running and leaves that process alive.
        tracker.CheckRunningMachines();
        QCOMPARE(IniFile::readString(vm, "General", "Status"),
                 isMachine ? QString("Running") : QString("Stopped"));
        QCOMPARE(ReadProcessRows(ctx).size(), isMachine ? 1 : 0);
        const MachineTracker::StopResult r = tracker.StopVM(tf.vm());
        if (isMachine) {
            QCOMPARE(r, MachineTracker::StopResult::Terminated);
            QTRY_VERIFY(!IsProcessAlive(pid));
        } else {
            QCOMPARE(r, MachineTracker::StopResult::NotRunning);
            QCOMPARE(prompter.messageTexts(), QStringList{"This Virtual Machine is not running"});
            QVERIFY(IsProcessAlive(pid));
        }
    }

    // A VM file that is a link to some other file: listed, but never written
    // through, and its process row never signalled.
    void linkedVmFileIsNotWrittenThrough()
    {
        TestProgramFolder tf;
        AppContext &ctx = tf.ctx();
        const QString victim = tf.writeFile("victim.txt", "precious\n");
        const QString link = tf.file("VMs/Linked.vm2");
        QVERIFY(QFile::link(victim, link));
        const qint64 pid = startProcess();
        QVERIFY(pid > 0);
        // The row is good in every other respect, with a live process and its own mark, so the
        // refusals below come from the link alone.
        const ProcessRow r{0, pid, link, ProcessStartMark(pid), QString()};
        QVERIFY(ctx.processDb->append(ProcessRowValues(*ctx.processDb, r)) > 0);

        QString error;
        // The text kept in error is used again below: StopVM has to show the very same message.
        QVERIFY(!WriteVMKey(link, "General", "Status", "Stopped", &error));
        QVERIFY2(error.startsWith("Unable to write to " + link + "\nThe file is a symbolic link"),
                 qPrintable(error));
        QVERIFY(!MachineIsRunning(ctx, link));
        ScriptedPrompter prompter;
        prompter.answers = {MsgAnswer::Yes};
        ctx.prompter = &prompter;
        MachineTracker tracker(ctx);
        tf.select(link);
        tracker.CheckRunningMachines();
        // The result is NotSignalled, not NotRunning: a live process is on record but is left
        // alone.
        QCOMPARE(tracker.StopVM(tf.vm()), MachineTracker::StopResult::NotSignalled);
        QCOMPARE(prompter.messageTexts(), QStringList{error});
        QVERIFY(IsProcessAlive(pid));
        QCOMPARE(TestProgramFolder::readAll(victim), QByteArray("precious\n"));
        LoadStoreLists(ctx);
        CatalogueModel model;
        BuildCatalogue(ctx, model);
        QVERIFY(model.findByText("Linked") >= 0);
    }

    // Only regular .vm2 files are machines.
    void onlyVmFilesRun()
    {
        TestProgramFolder tf;
        AppContext &ctx = tf.ctx();
        const QString notVm = tf.writeFile(QStringLiteral("notes.txt"), "x");
        const qint64 pid = startProcess();
        ProcessRow r{0, pid, notVm, ProcessStartMark(pid), QString()};
        ctx.processDb->append(ProcessRowValues(*ctx.processDb, r));
        // A live process with a matching mark is not enough when the path is no .vm2 file.
        // IsVmFile also turns down a folder and a .vm2 name with no file behind it.
        QVERIFY(!MachineIsRunning(ctx, notVm));
        QVERIFY(!IsVmFile(notVm));
        QVERIFY(!IsVmFile(tf.path()));
        QVERIFY(!IsVmFile(tf.file(QStringLiteral("VMs/missing.vm2"))));
        QVERIFY(IsVmFile(tf.addVm(QStringLiteral("Real"))));
    }

    // Without a process table the file's own word is all there is, and the
    // caller learns why.
    void damagedTableFallsBackToTheFile()
    {
        TestProgramFolder tf;
        AppContext &ctx = tf.ctx();
        const QString vm = tf.addVm(QStringLiteral("Alpha"), {{"General", "Status", "Running"}});
        // The table is overwritten after the context has opened it, so the damage has to be
        // noticed when MachineIsRunning reads it, not just at opening.
        QFile f(ctx.processDb->path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("garbage");
        // Closing writes out the buffered bytes; before that the file could still look empty to
        // the reader.
        f.close();
        QString error;
        QVERIFY(MachineIsRunning(ctx, vm, &error));
        QVERIFY2(error.contains(QLatin1String("process.dat")), qPrintable(error));
        // The table stays damaged, so the changed Status key alone turns the answer from true to
        // false.
        IniFile::writeString(vm, QStringLiteral("General"), QStringLiteral("Status"),
                             QStringLiteral("Stopped"));
        QVERIFY(!MachineIsRunning(ctx, vm));
    }

    // Tables of older programs have PROCESSID and VM only; their rows are read
    // and written all the same.
    void olderTableLayout()
    {
        TestProgramFolder tf(false);
        AppContext &ctx = tf.ctx();
        const QString vm = useOlderTable(tf);
        QVERIFY(ctx.processDb);
        ProcessRow r{0, 4242, vm, QStringLiteral("mark"), QStringLiteral("1 mark")};
        // ProcessRowValues fits a row to the columns the table has: mark and launcher are left
        // out, and two values remain. The row is therefore appended without error, and its mark
        // reads back empty.
        QCOMPARE(ProcessRowValues(*ctx.processDb, r), (QStringList{"4242", vm}));
        QVERIFY(ctx.processDb->append(ProcessRowValues(*ctx.processDb, r)) > 0);
        const QList<ProcessRow> rows = ReadProcessRows(ctx);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().pid, 4242);
        QCOMPARE(rows.first().started, QString());
    }

    // Deleted rows are packed away only by a program alone with the table;
    // the live rows stay, in order and whole, and the file is swapped in one
    // step (a reader that has it open keeps the old one intact).
    void packingWhenAlone()
    {
        TestProgramFolder tf;
        AppContext &ctx = tf.ctx();
        const QString path = ctx.processDb->path();
        const QString vm = tf.addVm(QStringLiteral("Alpha"));
        QList<ProcessRow> kept;
        // Records 2 and 4 are deleted while 1, 3 and 5 stay. Ids and marks differ per row and only
        // the third has a launcher, so a value that slipped into a neighbouring row would show.
        for (int i = 1; i <= 5; ++i) {
            const ProcessRow r{0, 100 + i, vm, QStringLiteral("%1/77").arg(i),
                               i == 3 ? QStringLiteral("9 9/1") : QString()};
            const int recno = ctx.processDb->append(ProcessRowValues(*ctx.processDb, r));
            QVERIFY(recno > 0);
            if (i % 2 == 0)
                QVERIFY(ctx.processDb->remove(recno));
            else
                kept << r;
        }
        const QByteArray before = TestProgramFolder::readAll(path);

        // This object registers a user of the table for as long as it lives. The one in the inner
        // block plays a second program, and when that block ends, ours is alone.
        ProcessTableUse ours(ctx);
        {
            // Another program (a window or a CLI run) uses the table: no packing.
            ProcessTableUse other(ctx);
            QVERIFY(!ours.packIfAlone(ctx));
            QCOMPARE(TestProgramFolder::readAll(path), before);
        }
        // Alone, but fewer deleted rows than asked for.
        QVERIFY(!ours.packIfAlone(ctx, 3));
        // Two records are deleted, fewer than the three asked for, so not a byte of the file
        // changes.
        QCOMPARE(TestProgramFolder::readAll(path), before);

        // Opened before the packing and read after it. An open file follows the old content and
        // not the name, so the comparison shows whether the table was replaced or overwritten in
        // place.
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(ours.packIfAlone(ctx));
        QCOMPARE(old.readAll(), before);
        // Five records less the two deleted. The rest are numbered anew: the former 3 and 5 become
        // 2 and 3, so a record number remembered from before the packing no longer leads to its
        // row.
        QCOMPARE(ctx.processDb->recordCount(), 3);
        const QList<ProcessRow> rows = ReadProcessRows(ctx);
        QCOMPARE(rows.size(), kept.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).recno, i + 1);
            QCOMPARE(rows.at(i).pid, kept.at(i).pid);
            QCOMPARE(rows.at(i).vmPath, kept.at(i).vmPath);
            QCOMPARE(rows.at(i).started, kept.at(i).started);
            QCOMPARE(rows.at(i).launcher, kept.at(i).launcher);
        }
        // Nothing left beside it, and a packed table is left alone.
        QCOMPARE(
            QDir(tf.path()).entryList({QStringLiteral("*process*")}, QDir::Files | QDir::Hidden),
            (QStringList{"process.dat", "process.lck"}));
        QVERIFY(!ours.packIfAlone(ctx));
    }

    // A table of an older program is rewritten in the new layout, rows kept.
    void packingUpgradesOlderLayout()
    {
        TestProgramFolder tf(false);
        AppContext &ctx = tf.ctx();
        const QString vm = useOlderTable(tf);
        QVERIFY(ctx.processDb);
        QVERIFY(ctx.processDb->append({QStringLiteral("4242"), vm}) > 0);
        ProcessTableUse ours(ctx);
        // No row is deleted here: the older layout is reason enough to rewrite the table, whereas
        // a packed table in the new layout is declined.
        QVERIFY(ours.packIfAlone(ctx));
        QCOMPARE(ctx.processDb->fields().size(), ProcessTableFields().size());
        const QList<ProcessRow> rows = ReadProcessRows(ctx);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().pid, 4242);
        QCOMPARE(rows.first().vmPath, vm);
    }
};

QTEST_GUILESS_MAIN(TestProcessTable)
#include "tst_processtable.moc"
