/*
 * Finds and parses one text file per process, named after its process id. recordExists() tells
 * whether the file is there, and readRecord() sorts its lines into arguments and named values.
 */
#pragma once

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

// What the fake emulator wrote about itself: its arguments ("arg=" lines) and
// every other "name=value" line (environment, nice value, ...).
struct Record
{
    QStringList args;
    QMap<QString, QString> values;
};

inline QString recordPath(const QString &dir, qint64 pid)
{
    return dir + QLatin1Char('/') + QString::number(pid) + QStringLiteral(".txt");
}

inline bool recordExists(const QString &dir, qint64 pid)
{
    return QFile::exists(recordPath(dir, pid));
}

inline Record readRecord(const QString &dir, qint64 pid)
{
    Record r;
    QFile f(recordPath(dir, pid));
    // A missing file gives the same empty record as an empty one; recordExists() tells them apart.
    if (!f.open(QIODevice::ReadOnly))
        return r;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Only the first '=' splits: "arg=-m=64" adds the argument "-m=64". Arguments keep order
        // and duplicates, while a repeated name keeps its last value.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.startsWith(QLatin1String("arg=")))
            r.args << line.mid(4);
        else
            r.values.insert(line.left(eq), line.mid(eq + 1));
    }
    return r;
}
