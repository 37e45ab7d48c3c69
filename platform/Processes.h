#pragma once

#include <QList>
#include <QtGlobal>

// The process exists and has not ended (a zombie counts as ended).
bool IsProcessAlive(qint64 pid);

// Every live process id of the system, from one walk of /proc.
QList<qint64> LiveProcessIds();

// Asks the process to end (SIGTERM) and, when it still lives after
// killAfterMs, ends it (SIGKILL); the second step runs from the event loop of
// the calling thread. False when the process cannot be signalled (gone, a
// zombie, or not ours to signal).
bool TerminateProcess(qint64 pid, int killAfterMs = 3000);

// Reaps any of our own children that have ended (they were started by a
// ProcessRunner). Called by the runners; harmless at any time.
void ReapEndedChildren();
