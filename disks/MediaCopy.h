#pragma once

#include <QString>

#include <functional>

// Media are copied in blocks of this size with one buffer.
constexpr qint64 MediaBlockSize = 16384;

struct MediaCopyResult
{
    bool ok = false;
    qint64 copied = 0; // bytes written to the destination
    QString reason;    // why it failed, in words for the user
};

// Reads up to max bytes into buf: the count, 0 at the end, -1 on an error
// (errno says which).
using BlockReader = std::function<qint64(char *buf, qint64 max)>;
// Told the progress in percent (0..100) whenever it changes.
using ProgressFn = std::function<void(int percent)>;

// The block loop of a media copy: before a block pending events are handled
// (the window repaints; at most every 10 ms), then one block is read and
// written. A read
// or write error ends the copy as a failure; destFd is not closed. total is
// the expected size (0: unknown), the base of the progress.
MediaCopyResult CopyBlocks(const BlockReader &read, qint64 total, int destFd,
                           const QString &sourceName, const QString &destName,
                           const ProgressFn &progress);

// Copies the raw contents of a device (or any file) into destPath, created
// or truncated. A device that cannot be opened says why: no medium, no
// permission (naming the group that may read it), or the system's reason.
MediaCopyResult CopyRawMedia(const QString &device, const QString &destPath,
                             const ProgressFn &progress);

// Copies a whole file into destPath (created or truncated), without handling
// events.
MediaCopyResult CopyWholeFile(const QString &sourcePath, const QString &destPath);
