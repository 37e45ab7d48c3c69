/*
 * Locates the guest's files and turns its serial log into a Report. waitForReport() reads the
 * whole log again at each step and parses it from the start, so no state is carried between reads.
 */
#include "TestGuest.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <algorithm>

namespace TestGuest {

QString dir()
{
    const QByteArray env = qgetenv("VTGUEST_DIR");
    // The environment variable, when not empty, overrides the folder compiled in.
    return env.isEmpty() ? QStringLiteral(VT_GUEST_DIR) : QString::fromLocal8Bit(env);
}

QString file(const QString &name)
{
    return dir() + QLatin1Char('/') + name;
}

QStringList Report::all(const QString &key) const
{
    QStringList list = values.values(key);
    std::reverse(list.begin(), list.end()); // QMultiMap gives the newest first
    return list;
}

Report parse(const QByteArray &serialLog)
{
    Report report;
    const QByteArray marker("VTGUEST ");
    qsizetype at = 0;
    while ((at = serialLog.indexOf(marker, at)) >= 0) {
        // The marker is found anywhere in a line, so other serial output in front of it does no
        // harm.
        at += marker.size();
        qsizetype end = serialLog.indexOf('\n', at);
        if (end < 0)
            break; // a line still being written
        const QString line = QString::fromUtf8(serialLog.mid(at, end - at)).trimmed();
        at = end;
        if (line == QLatin1String("BEGIN")) {
            // A new BEGIN discards what came before, so after a restart only the latest run
            // counts.
            report = Report();
            report.begun = true;
        } else if (line == QLatin1String("END")) {
            // An END without a BEGIN does not complete a report.
            report.complete = report.begun;
        } else if (report.begun) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Drops lines with no '=' or with nothing before it.
            if (eq > 0)
                report.values.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    return report;
}

Report waitForReport(const QString &serialLogPath, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    Report report;
    // Reads at least once, even with a timeout of 0. A log that does not exist yet is simply tried
    // again.
    do {
        QFile f(serialLogPath);
        if (f.open(QIODevice::ReadOnly))
            report = parse(f.readAll());
        if (report.complete)
            break;
        QTest::qWait(200);
    } while (!deadline.hasExpired());
    return report;
}

} // namespace TestGuest
