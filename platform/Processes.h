#pragma once

#include <QList>
#include <QtGlobal>

// The process exists and has not ended (a zombie counts as ended).
bool IsProcessAlive(qint64 pid);

// Every live process id of the system, from one walk of /proc.
QList<qint64> LiveProcessIds();

// What tells a process from a later one given the same id: the boot it runs
// in and its start time ("BOOTID/TICKS"). Empty when the process is not alive.
QString ProcessStartMark(qint64 pid);

// The process is alive and is the one that had mark. An empty mark never
// matches.
bool IsSameProcess(qint64 pid, const QString &mark);

// When the process started, in ms since the epoch (to the clock tick); 0 when
// it is not alive.
qint64 ProcessStartMsecs(qint64 pid);

// Asks the process to end (SIGTERM) and, when it still lives after
// killAfterMs, ends it (SIGKILL); the second step runs from the event loop of
// the calling thread. With a mark, only the process that had it is signalled.
// False when the process cannot be signalled (gone, a zombie, another process
// now, or not ours to signal).
bool TerminateProcess(qint64 pid, int killAfterMs = 3000, const QString &mark = QString());

// Reaps any of our own children that have ended (they were started by a
// ProcessRunner). Called by the runners; harmless at any time.
void ReapEndedChildren();
