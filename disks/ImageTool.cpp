/*
 * Runs the qemu-img tool to create disk images and to list snapshots, adapting to an old or a
 * current version of it. ProbeImageTool reads the tool's help text and caches the answer; the
 * Build functions turn a request into arguments, and RunHiddenAndWait runs the process while the
 * window keeps painting. RunImageCreate repeats an encrypted creation after one particular
 * failure. ListSnapshots runs the listing, repeats it for a locked image and has
 * ParseSnapshotListing cut the lines into rows. The tool's error text arrives mixed with its
 * normal output, and both paths search it to decide on another try.
 */
#include "disks/ImageTool.h"

#include "platform/SecretPipe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <unistd.h>

namespace {

// One probed tool file. The entry counts only while the file's modification time equals modified,
// so a replaced tool is probed again.
struct ToolCacheEntry
{
    QDateTime modified;
    ImageToolProbe probe;
};

// Guards g_toolCache. It is not held while the tool runs, so two threads may probe the same file
// at once; the later insert replaces the earlier one.
QMutex g_toolMutex;
QHash<QString, ToolCacheEntry> g_toolCache;

} // namespace

ImageToolProbe ProbeImageTool(const QString &tool)
{
    const QFileInfo fi(tool);
    const QString key = fi.absoluteFilePath();
    {
        QMutexLocker lock(&g_toolMutex);
        const auto it = g_toolCache.constFind(key);
        if (it != g_toolCache.constEnd() && it->modified == fi.lastModified())
            return it->probe;
    }
    ImageToolProbe probe;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, {QStringLiteral("--help")});
    // Each wait is limited to 5 seconds, so a hanging tool cannot hold the caller for good. If it
    // is still there after a limit it is killed, and probe keeps its defaults.
    if (p.waitForStarted(5000) && p.waitForFinished(5000)) {
        const QString help = QString::fromLocal8Bit(p.readAll());
        static const QRegularExpression create(QStringLiteral("^\\s*create (.*)$"),
                                               QRegularExpression::MultilineOption);
        // A help line "create [-c] [-e] [-f fmt] filename" makes the probe valid and legacy; one
        // without "[-e]" makes it valid only. No create line leaves both false.
        const QRegularExpressionMatch m = create.match(help);
        probe.valid = m.hasMatch();
        // The old tool listed its encryption switch as "[-e]" on the create line.
        probe.legacy = probe.valid && m.captured(1).contains(QLatin1String("[-e]"));
    } else if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(1000);
    }
    QMutexLocker lock(&g_toolMutex);
    g_toolCache.insert(key, {fi.lastModified(), probe});
    return probe;
}

bool RunHiddenAndWait(QProcess &process, const QString &program, const QStringList &argv,
                      const std::function<void()> &onStarted)
{
    process.start(program, argv);
    const bool started = process.waitForStarted(-1);
    // Called after a failed start too, so the caller can release here what only the child needed.
    // The return value tells whether the process started, not whether it succeeded: the exit
    // status is for the caller to check.
    if (onStarted)
        onStarted();
    if (!started)
        return false;
    QCoreApplication *app = QCoreApplication::instance();
    // Only the application's own thread has a window to keep alive. Other threads, and programs
    // without an application object, simply block.
    if (!app || QThread::currentThread() != app->thread()) {
        process.waitForFinished(-1);
        return true;
    }
    // Paint and run timers meanwhile, but take no clicks or keys: the window
    // must not start a second action while this one waits.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The process may have ended already. Its finished signal would not come again, and the loop
    // would never quit.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return true;
}

ImageToolCommand BuildImageCreateArguments(const ImageCreateRequest &req, bool legacyTool,
                                           const QString &secretFile)
{
    // For a 10 MB qcow2 image sizeKb is 10240: the old tool gets "create -f qcow2 path 10240",
    // today's gets "create -f qcow2 path 10240K". Raw is the tool's default format and needs no
    // -f.
    ImageToolCommand cmd;
    cmd.argv << QStringLiteral("create");
    const bool raw = req.format.isEmpty() || req.format == QLatin1String("raw");
    if (legacyTool) {
        if (req.compress)
            cmd.argv << QStringLiteral("-c");
        if (req.encrypt)
            cmd.argv << QStringLiteral("-e");
        if (!raw)
            cmd.argv << QStringLiteral("-f") << req.format;
        cmd.argv << req.path << QString::number(req.sizeKb);
        return cmd;
    }
    if (req.compress)
        cmd.notes << QStringLiteral(
            "-c left out: today's image tool compresses when converting, not when creating");
    // When error is set, argv is left incomplete, so the caller must test error before it runs the
    // command.
    if (req.encrypt) {
        if (req.format != QLatin1String("qcow2")) {
            cmd.error = QStringLiteral("only qcow2 images can be encrypted");
            return cmd;
        }
        if (secretFile.isEmpty()) {
            cmd.error = QStringLiteral("an encrypted image needs a passphrase");
            return cmd;
        }
        // The name sec0 links this secret to encrypt.key-secret in the -o option below; the two
        // must stay the same.
        cmd.argv << QStringLiteral("--object")
                 << QStringLiteral("secret,id=sec0,file=") + secretFile;
        cmd.notes << QStringLiteral("-e -> qcow2 with LUKS encryption (encrypt.format=luks)");
    }
    if (!raw)
        cmd.argv << QStringLiteral("-f") << req.format;
    if (req.encrypt)
        cmd.argv << QStringLiteral("-o")
                 << QStringLiteral("encrypt.format=luks,encrypt.key-secret=sec0");
    // A bare number means bytes today.
    cmd.argv << req.path << QString::number(req.sizeKb) + QLatin1Char('K');
    return cmd;
}

namespace {

ImageCreateResult runImageCreateOnce(const QString &tool, bool legacy,
                                     const ImageCreateRequest &req, const QString &passphrase)
{
    ImageCreateResult result;

    // The descriptor is open from MakeSecretPipe until one of two places closes it: the error
    // branch after the arguments are built, or the callback once the start is decided. A new
    // return in between must close it as well.
    int secretFd = -1;
    QString secretFile;
    const bool secretPipe = req.encrypt && !legacy && !passphrase.isEmpty();
    if (secretPipe) {
        secretFd = MakeSecretPipe(passphrase.toUtf8());
        if (secretFd < 0) {
            result.error = QStringLiteral("the passphrase cannot be handed to the image tool");
            return result;
        }
        secretFile = QString::fromLatin1(SecretPipeFile(secretFd));
    }

    const ImageToolCommand cmd = BuildImageCreateArguments(req, legacy, secretFile);
    result.notes = cmd.notes;
    if (!cmd.error.isEmpty()) {
        if (secretFd >= 0)
            ::close(secretFd);
        result.error = cmd.error;
        return result;
    }

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Standard input is empty, so a tool that asks a question reads end of file and does not wait
    // for an answer.
    p.setStandardInputFile(QProcess::nullDevice());
    if (secretPipe) {
        // The modifier runs in the child between fork and exec. It holds its own copy of the
        // number, as secretFd is set to -1 later.
        const int fd = secretFd;
        // Only the tool inherits the read end; everything else sees it close-on-exec.
        p.setChildProcessModifier([fd] { InheritFd(fd); });
    }
    // The read end is closed as soon as the tool has it (or could not start).
    const bool started = RunHiddenAndWait(p, tool, cmd.argv, [&secretFd] {
        if (secretFd >= 0)
            ::close(secretFd);
        secretFd = -1;
    });
    result.started = started;
    if (started)
        result.toolSucceeded = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    result.output = QString::fromLocal8Bit(p.readAll());
    QFile image(req.path);
    // exists() is tested first because opening for ReadWrite would create a missing file.
    result.fileUsable = image.exists() && image.open(QIODevice::ReadWrite);
    if (!started)
        result.error = QStringLiteral("the image tool could not be started");
    else if (!result.toolSucceeded)
        result.error = result.output.trimmed();
    return result;
}

} // namespace

ImageCreateResult RunImageCreate(const QString &tool, const ImageCreateRequest &req,
                                 const QString &passphrase)
{
    const ImageToolProbe probe = ProbeImageTool(tool);
    const bool legacy = probe.valid && probe.legacy;
    // A tool that could not be probed is treated as today's. Each try goes through the whole
    // function, because the pipe with the passphrase is read and closed by the one before; with
    // two retries the tool runs three times at most.
    ImageCreateResult result = runImageCreateOnce(tool, legacy, req, passphrase);
    // The encryption key setup times itself on the CPU and gives up when a busy
    // host hands it too little time; a second try usually gets it.
    for (int retry = 0; retry < 2 && req.encrypt && !result.toolSucceeded &&
                        result.output.contains(QLatin1String("Unable to get accurate CPU usage"));
         ++retry)
        result = runImageCreateOnce(tool, legacy, req, passphrase);
    return result;
}

QStringList BuildSnapshotListArguments(const QString &imagePath, bool shared)
{
    QStringList argv{QStringLiteral("snapshot")};
    // -U lets the tool read an image that another process has locked.
    if (shared)
        argv << QStringLiteral("-U");
    argv << QStringLiteral("-l") << imagePath;
    return argv;
}

namespace {

// The old cutting of a line: blank, three blanks, "M", "-" + 14 characters.
SnapshotRow CutLine(const QString &line)
{
    // Cutting "1  base   45M 2008-01-02 10:11:12   00:00:05" gives id "1", tag "base", size "45M",
    // then the date: its first dash is at 4, and 4 + 15 = 19 characters cover date and time. The
    // rest is the clock. When the text runs out, the later fields stay empty.
    SnapshotRow row;
    QString s = line;
    int blank = s.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        // Without a blank no ID can be told apart, so the whole text goes on to be the tag.
        row.id = QStringLiteral("?");
        s = s.trimmed();
    } else {
        row.id = s.left(blank);
        s = s.mid(blank).trimmed();
    }
    if (s.isEmpty())
        return row;
    const int three = s.indexOf(QLatin1String("   "));
    row.tag = three < 0 ? s : s.left(three);
    s = three < 0 ? QString() : s.mid(three).trimmed();
    if (s.isEmpty())
        return row;
    const int m = s.indexOf(QLatin1Char('M'));
    row.vmSize = m < 0 ? s : s.left(m + 1);
    s = m < 0 ? QString() : s.mid(m + 1).trimmed();
    if (s.isEmpty())
        return row;
    const int dash = s.indexOf(QLatin1Char('-'));
    const int end = dash < 0 ? s.size() : qMin<int>(s.size(), dash + 15);
    row.date = s.left(end);
    row.vmClock = s.mid(end).trimmed();
    return row;
}

} // namespace

QList<SnapshotRow> ParseSnapshotListing(const QStringList &lines)
{
    QStringList body = lines;
    // Both layouts start with a title and a column header.
    if (!body.isEmpty() && body.first().startsWith(QLatin1String("Snapshot list"))) {
        body.removeFirst();
        if (!body.isEmpty() && body.first().trimmed().startsWith(QLatin1String("ID")))
            body.removeFirst();
    } else {
        // Without the known title, the first two lines are still taken as headings and dropped.
        body = body.mid(2);
    }
    // ID, tag (may hold blanks), size ("45M", "0 B", "1.5 GiB"), date, clock, [icount]
    static const QRegularExpression row(QStringLiteral(
        "^(\\S+)\\s+(.*?)\\s*(\\d+(?:\\.\\d+)?(?: ?[KMGTPE]i?B?| B)?)\\s+"
        "(\\d{4}-\\d{2}-\\d{2} "
        "\\d{1,2}:\\d{2}:\\d{2})\\s+(\\d+:\\d{2}:\\d{2}(?:\\.\\d+)?)(?:\\s+\\S+)?\\s*$"));
    QList<SnapshotRow> rows;
    for (const QString &raw : body) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // "2  before update  1.5 GiB 2024-03-05 09:08:07 00:01:02.003" gives the tag "before
        // update" and the size "1.5 GiB". The size must stand right before the date, so numbers
        // inside a tag are not mistaken for it. A line that does not fit is cut by position, so
        // each line with text yields a row.
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            rows << SnapshotRow{m.captured(1), m.captured(2).trimmed(), m.captured(3),
                                m.captured(4), m.captured(5)};
        else
            rows << CutLine(line);
    }
    return rows;
}

namespace {

QStringList RunList(const QString &tool, const QStringList &argv, bool *started)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    *started = RunHiddenAndWait(p, tool, argv);
    // Lines lose a trailing carriage return, and empty lines at the end go. No output at all
    // splits into one empty text, which is removed too, leaving an empty list.
    QStringList lines = QString::fromLocal8Bit(p.readAll()).split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

SnapshotListResult ListSnapshots(const QString &tool, const QString &imagePath)
{
    SnapshotListResult result;
    result.lines = RunList(tool, BuildSnapshotListArguments(imagePath, false), &result.started);
    // The title marks a successful listing. Only without it is the output searched for "lock", so
    // a snapshot with that word in its tag does not cause a second run.
    const bool listed =
        !result.lines.isEmpty() && result.lines.first().startsWith(QLatin1String("Snapshot list"));
    const bool locked =
        !listed && result.lines.join(QLatin1Char('\n')).contains(QLatin1String("lock"));
    // The probe comes last in the test, so the help text is needed only for a locked image. The
    // old tool is not given -U.
    if (result.started && locked && !ProbeImageTool(tool).legacy) {
        result.notes << QStringLiteral("the image is in use: listed with -U");
        result.lines = RunList(tool, BuildSnapshotListArguments(imagePath, true), &result.started);
    }
    // Without the title the lines are not parsed: rows gets nothing, and the tool's message stays
    // in lines for the caller.
    if (result.started && !result.lines.isEmpty() &&
        result.lines.first().startsWith(QLatin1String("Snapshot list")))
        result.rows = ParseSnapshotListing(result.lines);
    return result;
}
