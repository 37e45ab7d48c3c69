#pragma once

#include "platform/DbfTable.h"
#include "vmdef/VMFile.h"

#include <QList>
#include <QString>
#include <QStringList>

struct AppContext;

// One row of process.dat. Tables this program creates carry two more fields
// after PROCESSID and VM, which older programs ignore: STARTED (the start mark
// of the process, see ProcessStartMark) and LAUNCHER ("PID MARK" of the
// program whose launch is not confirmed yet; empty once it is).
struct ProcessRow
{
    int recno = 0;
    qint64 pid = 0; // 0 when PROCESSID is not a process id
    QString vmPath;
    QString started;  // empty in rows of older programs
    QString launcher; // empty once the launch is confirmed
};

// The fields of a new process table.
QList<DbfField> ProcessTableFields();

// Every live row in record order; empty with *error when the table is
// missing or cannot be read.
QList<ProcessRow> ReadProcessRows(const AppContext &ctx, QString *error = nullptr);

// The values of row for table, as many as the table has fields.
QStringList ProcessRowValues(const DbfTable &table, const ProcessRow &row);

// A regular file (not a folder, FIFO, device or symbolic link) whose name ends in ".vm2":
// the only files a row may make the tracker write to.
bool IsVmFile(const QString &path);

// The row's process is alive and is the one that was recorded. A row of an
// older program has no mark: its process counts only when it proves to be the
// machine's emulator (ProcessRunsMachine).
bool RowProcessIsLive(const ProcessRow &row);

// The live process pid is an emulator (or the client) of the machine vmPath:
// its program is "qemu..." or "vtclient" and its command line holds the
// machine's control socket (named after its VMID) or the VM file.
bool ProcessRunsMachine(qint64 pid, const QString &vmPath);

// The program that made the row is still waiting to confirm its launch.
bool LaunchIsPending(const ProcessRow &row);

// Whether the machine of vmPath runs now, whoever started it: a row of
// process.dat names its file with a live process of its own (a launch
// waiting for its confirmation included). Without a readable process table
// the VM file's "Status" decides and *error says why.
bool MachineIsRunning(const AppContext &ctx, const QString &vmPath, QString *error = nullptr);

// Held by a launch from its running-state check to its recorded row, so that
// one machine never starts twice: exclusive across every program on the
// program folder (a lock on "process.lck" there) and within one program.
class LaunchLock
{
public:
    // Waits up to waitMs for another program's launch to finish.
    explicit LaunchLock(const AppContext &ctx, int waitMs = 5000);
    ~LaunchLock();
    LaunchLock(const LaunchLock &) = delete;
    LaunchLock &operator=(const LaunchLock &) = delete;

    bool isLocked() const { return m_fd >= 0; }
    // Why the lock could not be had.
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

// Tells the other programs on the program folder that this one uses
// process.dat, for as long as it lives. The table is packed only by a program
// that finds itself alone with it.
class ProcessTableUse
{
public:
    explicit ProcessTableUse(const AppContext &ctx);
    ~ProcessTableUse();
    ProcessTableUse(const ProcessTableUse &) = delete;
    ProcessTableUse &operator=(const ProcessTableUse &) = delete;

    // When no other program uses the table and it holds deleted rows (at
    // least minDeleted) or the older layout, rewrites it with its live rows
    // only, in the layout of a new table. True when it was rewritten.
    bool packIfAlone(AppContext &ctx, int minDeleted = 1);

private:
    int m_fd = -1;
};

// Whether a launch of vmPath can be recorded: the VM file can be replaced
// (the file and its folder writable) and process.dat read and written. False
// with *why: "Unable to write to FILE" and, below it, the reason and what to
// do.
bool RecordsWritable(const AppContext &ctx, const QString &vmPath, QString *why);
