// One pass of the running-machine check over many live rows, against one plain
// walk of the process list; then the CPU the periodic check costs while idle.
#include "launch/MachineTracker.h"
#include "platform/AppContext.h"
#include "platform/DbfTable.h"
#include "platform/ProcessRunner.h"
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

// Takes its own copy, so sorting leaves the caller's samples in measured order. Needs at least one
// sample. With an even count it takes the upper of the two middle values: 200 samples give index
// 100, the 101st smallest.
static double medianUs(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2] / 1000.0;
}

// User plus system time of this process with all its threads. RUSAGE_SELF leaves out the child
// processes, so the fake machines do not count towards the figure.
static double cpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int idleSeconds = 60;
    // The last --idle= wins. Text that is not a number becomes 0, which skips the idle phase
    // below.
    for (const QString &a : app.arguments())
        if (a.startsWith(QLatin1String("--idle=")))
            idleSeconds = a.mid(7).toInt();

    QTemporaryDir dir;
    AppContext ctx;
    ctx.programFolder = dir.path();
    const QString table = dir.filePath(QStringLiteral("process.dat"));
    QString error;
    if (!DbfTable::create(table, {{QStringLiteral("PROCESSID"), 100}, {QStringLiteral("VM"), 254}},
                          &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ctx.processDb = DbfTable::open(table, &error);

    QString program = app.applicationDirPath() + QStringLiteral("/../bin/fake_emulator");
    QStringList args;
    // The check needs process ids that stay alive for the whole run; without the fake emulator a
    // long sleep serves as well.
    if (!QFileInfo::exists(program)) {
        program = QStringLiteral("sleep");
        args << QStringLiteral("600");
    }
    const int rows = 50;
    QList<qint64> pids;
    for (int i = 0; i < rows; ++i) {
        ProcessRunner runner;
        runner.setCaptureOutput(false);
        if (!runner.start(program, args, ProcessPriority::Normal, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        pids << runner.processId();
        ctx.processDb->append(
            {QString::number(runner.processId()), dir.filePath(QStringLiteral("VM%1.vm2").arg(i))});
    }

    MachineTracker tracker(ctx);
    const int reps = 200;
    std::vector<qint64> pass, scan;
    QElapsedTimer t;
    for (int i = 0; i < reps; ++i) {
        t.start();
        const bool stopped = tracker.CheckRunningMachines();
        // The clock is read before the result is looked at, so the test and its message stay out
        // of the sample.
        pass.push_back(t.nsecsElapsed());
        if (stopped) {
            std::fprintf(stderr, "a live row was taken for stopped\n");
            return 1;
        }
        // Both measurements alternate within one round, so a busy moment on the host weighs on
        // both medians alike and the ratio stays meaningful.
        t.start();
        const QList<qint64> live = LiveProcessIds();
        scan.push_back(t.nsecsElapsed());
        if (live.isEmpty())
            return 1;
    }
    const double passUs = medianUs(pass);
    const double scanUs = medianUs(scan);
    std::printf("check pass, %d live rows: median %.1f us (target < 5000 us)\n", rows, passUs);
    std::printf("one walk of the process list: median %.1f us\n", scanUs);
    std::printf("ratio pass / walk: %.2f\n", passUs / scanUs);
    // An estimate, not a measurement: a walk of 300 us would give 300 * 50 = 15000 us.
    std::printf("(a walk per row, as a snapshot per id would do: ~%.0f us)\n", scanUs * rows);

    if (idleSeconds > 0) {
        // Keep 20 rows and let the periodic check run as the window would.
        const QList<DbfRow> all = ctx.processDb->rows();
        // Walks a list fetched before the first removal and removes by record number, so the
        // indexes do not shift. Of 50 rows the last 30 go; their processes run on until the end.
        for (int i = 20; i < all.size(); ++i)
            ctx.processDb->remove(all.at(i).recno);
        tracker.sysTimer()->start();
        // Read before the event loop starts and again after it quits, so the difference covers
        // just the idle period and not the passes above.
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTimer::singleShot(idleSeconds * 1000, &app, &QCoreApplication::quit);
        app.exec();
        const double cpu = cpuSeconds() - cpu0;
        std::printf("idle with 20 tracked machines: %.3f s CPU in %.1f s (%.3f%% of one core)\n",
                    cpu, wall.elapsed() / 1000.0, 100.0 * cpu / (wall.elapsed() / 1000.0));
    }

    // Goes by the list of started ids, not by the table, which has lost 30 of its rows by now if
    // the idle phase ran.
    for (qint64 pid : pids)
        ::kill(pid, SIGKILL);
    ReapEndedChildren();
    return 0;
}
