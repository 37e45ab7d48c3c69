#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

// What the image tool at a path understands.
struct ImageToolProbe
{
    bool valid = false;  // it answered --help
    bool legacy = false; // the old tool: bare sizes in KB, "create -e -c", no -U
};

// Asks the tool once per path and modification time for the run.
ImageToolProbe ProbeImageTool(const QString &tool);

// Starts program without a terminal and waits until it has ended. On the
// program's main thread the window keeps painting and its timers run, but
// clicks and keys wait until the program has ended. onStarted runs once the
// start has succeeded or failed. False when the program could not start.
bool RunHiddenAndWait(QProcess &process, const QString &program, const QStringList &argv,
                      const std::function<void()> &onStarted = {});

struct ImageCreateRequest
{
    QString format; // "qcow", "qcow2", "raw" (no -f), "vmdk"
    QString path;
    qint64 sizeKb = 0;
    bool compress = false;
    bool encrypt = false;
};

struct ImageToolCommand
{
    QStringList argv;  // arguments after the tool
    QStringList notes; // one line per adapted or dropped option
    QString error;     // not empty: nothing can be run
};

// The create command for the tool. An encrypted image needs secretFile: the
// file (normally /dev/fd/N of a pipe) that holds the passphrase; the
// passphrase itself never appears in the arguments.
ImageToolCommand BuildImageCreateArguments(const ImageCreateRequest &req, bool legacyTool,
                                           const QString &secretFile = QString());

struct ImageCreateResult
{
    bool started = false;       // the tool could be started
    bool toolSucceeded = false; // started and ended with exit code 0
    bool fileUsable = false;    // the image exists and opens for reading and writing
    QStringList notes;
    QString error;
    QString output; // what the tool printed
};

// Runs the tool (blocking). The passphrase of an encrypted image reaches the
// tool through a pipe, never through its arguments or a file on disk.
ImageCreateResult RunImageCreate(const QString &tool, const ImageCreateRequest &req,
                                 const QString &passphrase = QString());

// One row of the snapshot list.
struct SnapshotRow
{
    QString id;
    QString tag;
    QString vmSize;
    QString date;
    QString vmClock;
    bool operator==(const SnapshotRow &o) const
    {
        return id == o.id && tag == o.tag && vmSize == o.vmSize && date == o.date &&
               vmClock == o.vmClock;
    }
};

// "snapshot [-U] -l path" (-U reads an image that a running machine holds).
QStringList BuildSnapshotListArguments(const QString &imagePath, bool shared);

// Rows of a listing in the old layout (ID, TAG, VM SIZE, DATE, VM CLOCK) or
// today's (sizes like "0 B", an ICOUNT column); the two header lines are
// skipped, empty lines ignored.
QList<SnapshotRow> ParseSnapshotListing(const QStringList &lines);

struct SnapshotListResult
{
    bool started = false;
    QStringList lines; // the tool's output
    QList<SnapshotRow> rows;
    QStringList notes;
};

// Lists the snapshots of image; when a running machine holds the image, asks
// again with -U.
SnapshotListResult ListSnapshots(const QString &tool, const QString &imagePath);
