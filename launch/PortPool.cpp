/*
 * Hands out port numbers from a text file that lists the taken ones. Allocation records the lowest
 * free number before returning it and release removes the line, so the file is the whole state and
 * a number stays taken across runs.
 */
#include "launch/PortPool.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

static QString poolFile(const QString &programFolder)
{
    return programFolder + QStringLiteral("/VTPorts.Dat");
}

static QStringList loadLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // A final line break leaves one empty piece that is not a line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

static bool saveLines(const QString &file, const QStringList &lines)
{
    // The text is written aside and replaces the file on commit(), which also reports an earlier
    // write error; on failure the old list stays.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    for (const QString &l : lines)
        text += l.toLatin1() + "\r\n";
    f.write(text);
    return f.commit();
}

int AllocatePort(const QString &programFolder)
{
    const QString file = poolFile(programFolder);
    QStringList lines = loadLines(file);
    // A missing or empty file is a fresh pool, which starts here.
    int result = 60001;
    if (!lines.isEmpty()) {
        lines.sort();
        const QSet<QString> taken(lines.cbegin(), lines.cend());
        result = 70000;
        // Compared as text: with 60001 and 60003 listed, 60002 is chosen.
        for (int n = 60001; n <= 69999; ++n) {
            if (!taken.contains(QString::number(n))) {
                result = n;
                break;
            }
        }
    }
    lines << QString::number(result);
    return saveLines(file, lines) ? result : 0;
}

bool ReleasePort(const QString &programFolder, int port)
{
    const QString file = poolFile(programFolder);
    QStringList lines = loadLines(file);
    // A number that is not listed changes nothing and is no failure.
    lines.removeOne(QString::number(port));
    lines.sort();
    return saveLines(file, lines);
}
