/*
 * Reads, checks and guards the table that records running machines. A row counts as live when the
 * process behind its pid can be matched to it, by start mark or by command line, because the
 * system reuses pids. Two bytes of process.lck are locked apart from each other: LaunchLock
 * excludes other launches, while ProcessTableUse holds a shared lock that packIfAlone() turns into
 * an exclusive one to rewrite the table. RecordsWritable() probes beforehand whether a launch can
 * be recorded.
 */
#include "launch/ProcessTable.h"

#include "launch/QemuCompat.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"

#include "platform/AtomicWrite.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Strict decimal text of a process id, as the process list would write it.
qint64 pidFromText(const QString &text)
{
    // The round trip refuses text that toLongLong accepts but a process list would not print:
    // "0042" parses as 42, prints as "42" and so yields 0, the mark for no usable id.
    bool ok = false;
    const qint64 pid = text.toLongLong(&ok);
    if (!ok || pid <= 0 || QString::number(pid) != text)
        return 0;
    return pid;
}

// Bytes of process.lck: one for launches, one for the programs using the table.
constexpr off_t kLaunchByte = 0;
// A byte of its own, so using the table does not hold up a launch, nor a launch the use of the
// table.
constexpr off_t kUseByte = 1;

QString lockFilePath(const AppContext &ctx)
{
    return ctx.programFile(QStringLiteral("process.lck"));
}

int openLockFile(const AppContext &ctx, QString *error)
{
    const QByteArray path = QFile::encodeName(lockFilePath(ctx));
    // Created when absent and not truncated. The content does not matter: the locks cover byte
    // ranges, which may lie past the end of the file.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && error)
        *error =
            lockFilePath(ctx) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return fd;
}

// Open-file-description locks: they belong to the descriptor, so two objects
// in one program exclude each other as two programs do, and a process that
// dies releases its own.
bool setLock(int fd, short type, off_t byte, bool wait)
{
    // Zeroed because the open-file-description commands require l_pid to be 0.
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    int r;
    // A signal that interrupts the call is no refusal, so the lock is asked for again.
    do {
        r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (r < 0 && errno == EINTR);
    return r == 0;
}

} // namespace

// PROCESSID and VM are read by position and must stay first; the other two are found by name. A
// table with fewer columns than this is the old layout to packIfAlone().
QList<DbfField> ProcessTableFields()
{
    return {{QStringLiteral("PROCESSID"), 100},
            {QStringLiteral("VM"), 254},
            {QStringLiteral("STARTED"), 60},
            {QStringLiteral("LAUNCHER"), 80}};
}

// An unreadable table and an empty one both give an empty list; the error text is what tells them
// apart.
QList<ProcessRow> ReadProcessRows(const AppContext &ctx, QString *error)
{
    QList<ProcessRow> out;
    if (!ctx.processDb) {
        if (error) {
            *error = ctx.programFile(QStringLiteral("process.dat")) +
                     QStringLiteral(": the process table could not be opened");
            for (const QString &e : ctx.tableErrors)
                if (e.contains(QLatin1String("process.dat")))
                    *error = e;
        }
        return out;
    }
    QString err;
    const QList<DbfRow> rows = ctx.processDb->rows(&err);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return out;
    }
    // A table of the old layout lacks these columns. The fields then stay empty, which sends
    // RowProcessIsLive() to the command line and makes LaunchIsPending() answer false.
    const int started = ctx.processDb->fieldIndex(QStringLiteral("STARTED"));
    const int launcher = ctx.processDb->fieldIndex(QStringLiteral("LAUNCHER"));
    for (const DbfRow &r : rows) {
        ProcessRow row;
        row.recno = r.recno;
        // Unusable id text gives pid 0 and the row is kept: it is not live, yet it still counts as
        // a row when packIfAlone() works out how many records are deleted.
        row.pid = pidFromText(r.value(0));
        row.vmPath = r.value(1);
        if (started >= 0)
            row.started = r.value(started);
        if (launcher >= 0)
            row.launcher = r.value(launcher);
        out << row;
    }
    return out;
}

QStringList ProcessRowValues(const DbfTable &table, const ProcessRow &row)
{
    QStringList values{QString::number(row.pid), row.vmPath};
    // Follows the given table's own columns, so an old table of two gets two values; a column of
    // another name gets an empty string.
    for (int i = 2; i < table.fields().size(); ++i) {
        const QString name = table.fields().at(i).name;
        if (name.compare(QLatin1String("STARTED"), Qt::CaseInsensitive) == 0)
            values << row.started;
        else if (name.compare(QLatin1String("LAUNCHER"), Qt::CaseInsensitive) == 0)
            values << row.launcher;
        else
            values << QString();
    }
    return values;
}

bool IsVmFile(const QString &path)
{
    if (!path.endsWith(QLatin1String(".vm2"), Qt::CaseInsensitive))
        return false;
    const QFileInfo fi(path);
    // A link may name any file: the tracker would write through it.
    return fi.exists() && fi.isFile() && !fi.isSymLink();
}

bool RowProcessIsLive(const ProcessRow &row)
{
    if (row.pid <= 0)
        return false;
    // With a start mark on record it decides alone, and the command line is not read.
    if (!row.started.isEmpty())
        return IsSameProcess(row.pid, row.started);
    // A row of an older program carries no start mark: the process must show
    // itself as the machine's emulator, or it is some other program that got
    // the id and is never taken for the machine nor signalled.
    return ProcessRunsMachine(row.pid, row.vmPath);
}

bool ProcessRunsMachine(qint64 pid, const QString &vmPath)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A zero byte ends each argument, so the last piece is empty. An empty file gives a single
    // empty piece, which fails the program name test below.
    const QList<QByteArray> argv = f.readAll().split('\0');
    if (argv.isEmpty() || !IsProcessAlive(pid))
        return false;
    const QString program = QFileInfo(QFile::decodeName(argv.first())).fileName();
    if (!program.startsWith(QLatin1String("qemu")) && program != QLatin1String("vtclient"))
        return false;
    // The machine's control socket is named after its id; the client is
    // given the file itself.
    const QByteArray socket = QFile::encodeName(QmpSocketName(vmPath));
    const QByteArray file = QFile::encodeName(QFileInfo(vmPath).absoluteFilePath());
    const QByteArray canonical = QFile::encodeName(QFileInfo(vmPath).canonicalFilePath());
    for (int i = 1; i < argv.size(); ++i) {
        const QByteArray &a = argv.at(i);
        // An emulator matches by the socket name after a slash within an argument, a client by an
        // argument equal to the path. The canonical path is empty when the VM file does not exist
        // and would then equal the empty last piece, hence the isEmpty() test.
        if ((a.contains(socket) && a.contains("/" + socket)) || a == file ||
            (!canonical.isEmpty() && a == canonical))
            return true;
    }
    return false;
}

bool LaunchIsPending(const ProcessRow &row)
{
    if (row.launcher.isEmpty())
        return false;
    // The field holds a pid, a space and a start mark: "4100 887123" splits into 4100 and
    // "887123". The second section runs to the end, so a mark may itself contain spaces.
    const qint64 pid = pidFromText(row.launcher.section(QLatin1Char(' '), 0, 0));
    return IsSameProcess(pid, row.launcher.section(QLatin1Char(' '), 1));
}

bool MachineIsRunning(const AppContext &ctx, const QString &vmPath, QString *error)
{
    if (!IsVmFile(vmPath))
        return false;
    QString err;
    const QList<ProcessRow> rows = ReadProcessRows(ctx, &err);
    // Without a readable table the VM file's Status key is the record left to go by; *error is set
    // as well, so the caller can tell this answer from one backed by a process.
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return IniFile::readString(vmPath, QStringLiteral("General"), QStringLiteral("Status")) ==
               QLatin1String("Running");
    }
    // A stale row does not end the search, since a later row for the same file may be live.
    for (const ProcessRow &row : rows)
        if (SameVmFile(row.vmPath, vmPath) && RowProcessIsLive(row))
            return true;
    return false;
}

LaunchLock::LaunchLock(const AppContext &ctx, int waitMs)
{
    const int fd = openLockFile(ctx, &m_error);
    if (fd < 0)
        return;
    const QDeadlineTimer deadline(waitMs);
    // Polled instead of blocking so that the wait can end. The lock is tried before the deadline
    // is looked at, so a waitMs of 0 still gets one attempt.
    while (!setLock(fd, F_WRLCK, kLaunchByte, false)) {
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("Another launch on this program folder did not finish "
                                     "within %1 seconds; please try again.")
                          .arg(waitMs / 1000);
            ::close(fd);
            return;
        }
        QThread::msleep(10);
    }
    // Set once the lock is held; the destructor takes a negative value to mean there is nothing to
    // release.
    m_fd = fd;
}

LaunchLock::~LaunchLock()
{
    if (m_fd < 0)
        return;
    // Unlocked explicitly: a started child may still hold a copy of the descriptor.
    setLock(m_fd, F_UNLCK, kLaunchByte, false);
    ::close(m_fd);
}

ProcessTableUse::ProcessTableUse(const AppContext &ctx)
{
    // A failure is not reported: m_fd ends up negative and packIfAlone() then declines, as it
    // could not tell whether others use the table.
    m_fd = openLockFile(ctx, nullptr);
    // Waits only while another program packs the table.
    if (m_fd >= 0 && !setLock(m_fd, F_RDLCK, kUseByte, true)) {
        ::close(m_fd);
        m_fd = -1;
    }
}

ProcessTableUse::~ProcessTableUse()
{
    if (m_fd < 0)
        return;
    setLock(m_fd, F_UNLCK, kUseByte, false);
    ::close(m_fd);
}

bool ProcessTableUse::packIfAlone(AppContext &ctx, int minDeleted)
{
    if (m_fd < 0 || !ctx.processDb)
        return false;
    const QList<DbfField> fields = ProcessTableFields();
    const bool oldLayout = ctx.processDb->fields().size() < fields.size();
    QString error;
    const int records = ctx.processDb->recordCount(&error);
    const QList<ProcessRow> rows = ReadProcessRows(ctx, &error);
    // With minDeleted 50, 120 records and 30 rows mean 90 deleted, so packing goes on; with 80
    // rows only 40 are deleted and it stops. An old layout is rewritten whatever the count.
    if (!error.isEmpty() || (!oldLayout && records - rows.size() < minDeleted))
        return false;
    // Alone: no other program holds its use lock (ours is turned into the only writer).
    if (!setLock(m_fd, F_WRLCK, kUseByte, false))
        return false;
    // The packed table is made aside, then replaces the old one in one step.
    const QString path = ctx.processDb->path();
    QTemporaryDir work;
    const QString temp = work.filePath(QStringLiteral("process.dat"));
    bool ok = work.isValid() && DbfTable::create(temp, fields, nullptr);
    std::unique_ptr<DbfTable> packed = ok ? DbfTable::open(temp, nullptr) : nullptr;
    ok = packed != nullptr;
    // A failed append ends the copy with ok false, so a table lacking rows does not replace the
    // old one.
    for (int i = 0; ok && i < rows.size(); ++i)
        ok = packed->append(ProcessRowValues(*packed, rows.at(i))) > 0;
    QFile f(temp);
    ok = ok && f.open(QIODevice::ReadOnly) && WriteFileAtomically(path, f.readAll());
    // Opened again so that the program works on the packed file and its columns, not through the
    // object made for the old one. If that fails, processDb is null and the result is false.
    if (ok)
        ctx.processDb = DbfTable::open(path, nullptr);
    // Back to the shared lock whether or not packing worked; programs waiting in the constructor
    // can then go on.
    setLock(m_fd, F_RDLCK, kUseByte, false);
    return ok && ctx.processDb;
}

namespace {

// Call it right after the failed call, before another one changes errno.
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens the file for writing and makes (and removes) a file beside it, as a
// write that replaces the file does; empty when both work.
QString replaceProblem(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // Opened without O_TRUNC, so the probe leaves the contents alone.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return systemReason();
    ::close(fd);
    const QFileInfo fi(path);
    QByteArray probe =
        QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") + fi.fileName()) + ".XXXXXX.tmp";
    // The X's are replaced in place, so probe holds the real name for unlink(); 4 is the length of
    // the ".tmp" suffix.
    const int tmp = ::mkstemps(probe.data(), 4);
    if (tmp < 0)
        return systemReason();
    ::close(tmp);
    ::unlink(probe.constData());
    return QString();
}

} // namespace

bool RecordsWritable(const AppContext &ctx, const QString &vmPath, QString *why)
{
    // The VM file comes first, then the path length, then the table; the first problem fills *why,
    // which must not be null.
    QString problem = replaceProblem(vmPath);
    if (!problem.isEmpty()) {
        *why = QStringLiteral("Unable to write to %1\n%2. A running machine is recorded in "
                              "this file: make the file and its folder writable, then launch "
                              "again.")
                   .arg(vmPath, problem);
        return false;
    }
    const QString table = ctx.programFile(QStringLiteral("process.dat"));
    // The width comes from the table in use, whose column may differ from the 254 of a new one. It
    // is compared in UTF-8 bytes: 250 letters, five of them "ü", make 255 bytes and do not fit.
    const int room = ctx.processDb ? ctx.processDb->fields().value(1).width : 254;
    if (vmPath.toUtf8().size() > room) {
        *why = QStringLiteral("Unable to write to %1\nThe path of the VM file is %2 bytes long; "
                              "the process table holds at most %3. Move the machine to a folder "
                              "with a shorter path, then launch again.")
                   .arg(table)
                   .arg(vmPath.toUtf8().size())
                   .arg(room);
        return false;
    }
    ReadProcessRows(ctx, &problem);
    if (problem.isEmpty()) {
        // Tried when the rows could be read, so a read error is reported as it is. Opening for
        // read and write tests the permission without changing a byte.
        const int fd = ::open(QFile::encodeName(table).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            problem = systemReason();
        else
            ::close(fd);
    }
    if (!problem.isEmpty()) {
        *why = QStringLiteral("Unable to write to %1\n%2. Running machines are recorded in "
                              "this table: make it readable and writable (a damaged table can "
                              "be moved away; a new one is made at the next start), then launch "
                              "again.")
                   .arg(table, problem);
        return false;
    }
    return true;
}
