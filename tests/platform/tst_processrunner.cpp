/*
 * Starts the fake emulator as a real child process and checks what reaches it, what comes back,
 * and how it is held, ended and reaped. The fake leaves a record for its process id in m_records;
 * since it runs at its own pace, tests wait for that record before they read it. Environment
 * variables or a --fake-mode argument choose how it behaves. A started program outlives its
 * runner, so startFake notes each process id and cleanup, which Qt Test calls after every test
 * function, kills those still alive.
 */
#include "FakeEmulatorRecord.h"
#include "platform/ProcessRunner.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kFake = QStringLiteral(VT_BIN_DIR "/fake_emulator");

} // namespace

class TestProcessRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_records;
    QList<qint64> m_started;

    // Gives the new process id, or 0 after logging the error when the start fails, so callers must
    // check for a value above 0.
    qint64 startFake(ProcessRunner &runner, const QStringList &args,
                     ProcessPriority priority = ProcessPriority::Normal)
    {
        QString error;
        if (!runner.start(kFake, args, priority, &error)) {
            qWarning() << error;
            return 0;
        }
        m_started << runner.processId();
        return runner.processId();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(kFake));
        // Children inherit this process's environment, so the record folder has to be set before
        // the first start.
        qputenv("FAKE_EMU_RECORD_DIR", m_records.path().toLocal8Bit());
        // A mode left over from the calling shell would change each fake that is started without
        // one.
        qunsetenv("FAKE_EMU_MODE");
    }
    // Uses SIGKILL because a fake in the ignoreterm mode would survive SIGTERM.
    void cleanup()
    {
        for (qint64 pid : m_started)
            if (IsProcessAlive(pid))
                ::kill(pid, SIGKILL);
        m_started.clear();
    }

    void argumentsReachTheProgramUnchanged()
    {
        // No shell sees these: blanks, quotes, $ and ; arrive as they are.
        const QStringList args = {QStringLiteral("-name"), QStringLiteral("My \"VM\" $HOME; ls"),
                                  QStringLiteral("it's"), QString(), QStringLiteral("*")};
        qputenv("FAKE_EMU_TAG", "inherited value");
        ProcessRunner runner;
        const qint64 pid = startFake(runner, args);
        QVERIFY(pid > 0);
        QTRY_VERIFY(recordExists(m_records.path(), pid));
        const Record r = readRecord(m_records.path(), pid);
        QCOMPARE(r.args, args);
        QCOMPARE(r.values.value(QStringLiteral("env FAKE_EMU_TAG")),
                 QStringLiteral("inherited value"));
        // Its own session: closing the manager's terminal does not reach it.
        QCOMPARE(r.values.value(QStringLiteral("session_leader")), QStringLiteral("1"));
        qunsetenv("FAKE_EMU_TAG");
    }

    void priorities_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<int>("wanted");
        QTest::newRow("idle") << int(ProcessPriority::Idle) << 19;
        QTest::newRow("normal") << int(ProcessPriority::Normal) << 0;
        QTest::newRow("high") << int(ProcessPriority::High) << -10;
        QTest::newRow("realtime") << int(ProcessPriority::Realtime) << -20;
    }
    void priorities()
    {
        QFETCH(int, priority);
        QFETCH(int, wanted);
        QCOMPARE(NiceValueOf(ProcessPriority(priority)), wanted);
        // The child starts from this nice value, so it is also what a refused raise leaves. For an
        // ordinary user at 0, Idle gives 19 because 19 >= 0, while High leaves 0 instead of -10.
        const int own = getpriority(PRIO_PROCESS, 0);
        ProcessRunner runner;
        const qint64 pid = startFake(runner, {}, ProcessPriority(priority));
        QVERIFY(pid > 0); // a refused raise does not stop the start
        QTRY_VERIFY(recordExists(m_records.path(), pid));
        const int got =
            readRecord(m_records.path(), pid).values.value(QStringLiteral("nice")).toInt();
        // Lowering is always allowed; raising above our own only with the right to.
        if (wanted >= own || geteuid() == 0)
            QCOMPARE(got, wanted);
        else
            QCOMPARE(got, own);
    }

    void outputOfBothStreamsArrivesAndTheChildIsReaped()
    {
        qputenv("FAKE_EMU_MODE", "fail");
        qputenv("FAKE_EMU_ERROR", "qemu: could not open disk image /x.img");
        ProcessRunner runner;
        // Both listeners are in place before the start, so no text and no closing signal can be
        // missed.
        QSignalSpy closed(&runner, &ProcessRunner::outputClosed);
        QString text;
        connect(&runner, &ProcessRunner::output, this, [&text](const QString &t) { text += t; });
        const qint64 pid = startFake(runner, {});
        // The child got its copy of the environment at the start, so the variables can go at once
        // and do not leak into later tests.
        qunsetenv("FAKE_EMU_MODE");
        qunsetenv("FAKE_EMU_ERROR");
        QVERIFY(pid > 0);
        // The text is looked at only after the closing signal; before that it may still be
        // arriving in pieces.
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(text.contains(QStringLiteral("could not open disk image /x.img")));
        // An ended child keeps its /proc entry until it is reaped, which is why the last check
        // waits for the entry to vanish.
        QVERIFY(!IsProcessAlive(pid));
        // No zombie is left behind.
        QTRY_VERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/qemu-system-i386");
        QTest::newRow("a folder") << QDir::tempPath();
        QTest::newRow("not in PATH") << QStringLiteral("no-such-program-vt");
        QTest::newRow("not executable") << QStringLiteral(VT_BIN_DIR "/../CMakeCache.txt");
    }
    void startFailures()
    {
        QFETCH(QString, program);
        ProcessRunner runner;
        QString error;
        QVERIFY(!runner.start(program, {}, ProcessPriority::Normal, &error));
        QVERIFY(!error.isEmpty());
        // A failed start leaves the runner without a process id.
        QCOMPARE(runner.processId(), 0);
    }

    // A held process exists (its id and start mark are known) but runs its
    // program only when released; dropped unreleased, it never runs it.
    void heldUntilRelease()
    {
        {
            ProcessRunner runner;
            runner.setHoldUntilRelease(true);
            const qint64 pid = startFake(runner, {QStringLiteral("--fake-mode=run")});
            QVERIFY(pid > 0);
            QVERIFY(!ProcessStartMark(pid).isEmpty());
            QVERIFY(!recordExists(m_records.path(), pid));
            QVERIFY(runner.release());
            QTRY_VERIFY(recordExists(m_records.path(), pid));
        }
        // Declared outside the block because the id is still needed once the runner is destroyed.
        qint64 cancelled = 0;
        {
            ProcessRunner runner;
            runner.setHoldUntilRelease(true);
            cancelled = startFake(runner, {QStringLiteral("--fake-mode=run")});
            QVERIFY(cancelled > 0);
        } // the runner goes: so does the held process
        // Checked without waiting: the held process must be gone by the time the runner's
        // destructor returns.
        QVERIFY(!IsProcessAlive(cancelled));
        QVERIFY(!recordExists(m_records.path(), cancelled));

        // A program that cannot run is known only when released.
        ProcessRunner notExecutable;
        notExecutable.setHoldUntilRelease(true);
        // A folder serves as the program that cannot run. The start still succeeds, since the held
        // process exists and has not tried to run it yet; release reports the error, naming the
        // path.
        QVERIFY(notExecutable.start(m_records.path(), {}, ProcessPriority::Normal));
        QString error;
        QVERIFY(!notExecutable.release(&error));
        QVERIFY2(error.contains(m_records.path()), qPrintable(error));
    }

    // The counterpart to a held process: once the program runs, destroying the runner must not end
    // it.
    void programOutlivesItsRunner()
    {
        qint64 pid = 0;
        {
            ProcessRunner runner;
            pid = startFake(runner, {});
            QVERIFY(pid > 0);
        }
        QVERIFY(IsProcessAlive(pid));
        QVERIFY(TerminateProcess(pid));
        QTRY_VERIFY(!IsProcessAlive(pid));
        // Its runner is gone, yet no zombie stays behind.
        QTRY_VERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    }

    void terminate_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("ends on SIGTERM") << QStringLiteral("run");
        QTest::newRow("ignores SIGTERM") << QStringLiteral("ignoreterm");
    }
    void terminate()
    {
        QFETCH(QString, mode);
        ProcessRunner runner;
        const qint64 pid = startFake(runner, {QStringLiteral("--fake-mode=") + mode});
        QVERIFY(pid > 0);
        QTRY_VERIFY(recordExists(m_records.path(), pid)); // its handlers are set by now
        // The ignoreterm row can pass only if something stronger follows the ignored SIGTERM. The
        // record awaited above matters here: signalled before its handlers were set, the fake
        // would die of the default action and prove nothing.
        QVERIFY(TerminateProcess(pid, 300));
        QTRY_VERIFY_WITH_TIMEOUT(!IsProcessAlive(pid), 3000);
    }

    void cannotSignal_data()
    {
        QTest::addColumn<qint64>("pid");
        // 0 and -1 would reach a whole group or every process: never signalled.
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("minus one") << qint64(-1);
        // 0x3fffffff is 1073741823, far above the highest process id Linux hands out, so it cannot
        // hit a real process.
        QTest::newRow("no such process") << qint64(0x3fffffff);
        // Process 1 exists but belongs to root, so an ordinary user's signal is refused and the
        // call has to report that.
        QTest::newRow("init, not ours") << qint64(1);
    }
    void cannotSignal()
    {
        QFETCH(qint64, pid);
        if (pid == 1 && geteuid() == 0)
            QSKIP("root may signal init");
        QVERIFY(!TerminateProcess(pid));
    }

    void aliveChecks()
    {
        QVERIFY(IsProcessAlive(getpid()));
        QVERIFY(!IsProcessAlive(0));
        // A negative id means a process group to kill(), so it must not count as a living process.
        QVERIFY(!IsProcessAlive(-5));
        QVERIFY(!IsProcessAlive(0x3fffffff));
        const QList<qint64> live = LiveProcessIds();
        QVERIFY(live.contains(getpid()));
    }
};

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
