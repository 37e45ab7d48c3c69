/*
 * Checks the copying of media to image files and the list of drives read from a /sys/block tree,
 * without needing real drives. Regular files stand in for devices in the copies by path. The block
 * copy is also called directly with a reader function and an open descriptor, which lets a test
 * fail either side at a chosen point. Results are judged by the returned record, the bytes on disk
 * and the percentages reported on the way. The permission test needs root, because it hands a file
 * to another group and then drops its rights in a child process.
 */
#include "disks/MediaCopy.h"
#include "platform/Drives.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestMediaCopy : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString file(const QString &name) const { return m_dir.filePath(name); }

    // size bytes of a pattern that differs from block to block.
    QByteArray pattern(qint64 size) const
    {
        QByteArray b(size, Qt::Uninitialized);
        // i * 7 repeats every 256 bytes, and 16384 is a multiple of 256, so without the second
        // term all blocks would be equal. With it byte 0 is 0 and byte 16384 is 1, so a block that
        // is repeated, lost or swapped shows up in the comparison.
        for (qint64 i = 0; i < size; ++i)
            b[i] = char((i * 7 + i / 16384) & 0xff);
        return b;
    }

    // Creates the file or empties an existing one, and returns its full path. The data is flushed
    // when f goes out of scope, before the caller uses the path.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(file(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

    // Gives an empty array for a file that cannot be opened as well as for an empty one.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // The sizes lie around the 16384-byte block: an exact multiple, a rest of 1000 bytes after
    // three blocks, less than one block, and nothing at all.
    void copiesFileStandingInForDevice_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("whole blocks") << qint64(4 * 16384);
        QTest::newRow("short last block") << qint64(3 * 16384 + 1000);
        QTest::newRow("smaller than a block") << qint64(100);
        QTest::newRow("empty medium") << qint64(0);
    }

    void copiesFileStandingInForDevice()
    {
        QFETCH(qint64, size);
        const QByteArray data = pattern(size);
        const QString src = write("device", data);
        // An old, longer file at the destination is truncated, not asked about.
        const QString dst = write("out.iso", QByteArray(300000, 'x'));
        QList<int> progress;
        const MediaCopyResult r = CopyRawMedia(src, dst, [&](int percent) { progress << percent; });
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(r.copied, size);
        QCOMPARE(readAll(dst), data);
        // The first report must be 0 and the last 100 for each size, also for the empty medium,
        // where a percentage cannot be had by dividing by the size.
        QCOMPARE(progress.first(), 0);
        QCOMPARE(progress.last(), 100);
        // Equal neighbours are allowed; only a step backwards fails.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    }

    void readErrorHalfWayIsFailure()
    {
        // A device that fails reading after two blocks (a scratched disc).
        const QByteArray data = pattern(5 * 16384);
        const int dest = ::open(QFile::encodeName(file("half.iso")).constData(),
                                O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(dest >= 0);
        qint64 offset = 0;
        // Acts as a read call does: it returns the number of bytes delivered, at most max, or -1
        // with the cause in errno. The copy is expected to turn that errno into the text of its
        // reason.
        const BlockReader failing = [&](char *buf, qint64 max) -> qint64 {
            if (offset >= 2 * 16384) {
                errno = EIO;
                return -1;
            }
            const qint64 n = qMin(max, qint64(data.size()) - offset);
            memcpy(buf, data.constData() + offset, size_t(n));
            offset += n;
            return n;
        };
        QList<int> progress;
        const MediaCopyResult r = CopyBlocks(failing, data.size(), dest, "/dev/sr0",
                                             file("half.iso"), [&](int p) { progress << p; });
        ::close(dest);
        QVERIFY(!r.ok);
        QCOMPARE(r.copied, qint64(2 * 16384));
        QVERIFY2(r.reason.contains("/dev/sr0") && r.reason.contains(strerror(EIO)),
                 qPrintable(r.reason));
        // Two of five blocks were copied: 32768 of 81920 bytes is 40 percent. The bar must not
        // jump to 100 on failure.
        QCOMPARE(progress.last(), 40);
        // What was read stays on disk.
        QCOMPARE(readAll(file("half.iso")), data.left(2 * 16384));
    }

    void writeErrorIsFailure()
    {
        // /dev/full takes nothing: a full destination disk.
        const int dest = ::open("/dev/full", O_WRONLY);
        if (dest < 0)
            QSKIP("no /dev/full");
        const QByteArray data = pattern(16384);
        qint64 offset = 0;
        // This reader does not fail, so the error can only come from the destination.
        const BlockReader reader = [&](char *buf, qint64 max) -> qint64 {
            const qint64 n = qMin(max, qint64(data.size()) - offset);
            memcpy(buf, data.constData() + offset, size_t(n));
            offset += n;
            return n;
        };
        const MediaCopyResult r = CopyBlocks(reader, data.size(), dest, "src", "/dev/full", {});
        ::close(dest);
        QVERIFY(!r.ok);
        QVERIFY2(r.reason.contains(strerror(ENOSPC)), qPrintable(r.reason));
    }

    // Source and destination are names below the temporary folder. Only "device" is created by the
    // test, so the first row fails at the source and the second at the destination.
    void openFailuresSayWhy_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("dest");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such device") << "nodevice"
                                        << "out.img"
                                        << "nodevice cannot be opened";
        QTest::newRow("destination folder missing") << "device"
                                                    << "no/such/out.img"
                                                    << "cannot be created";
    }

    void openFailuresSayWhy()
    {
        QFETCH(QString, source);
        QFETCH(QString, dest);
        QFETCH(QString, reason);
        write("device", "data");
        const MediaCopyResult r = CopyRawMedia(file(source), file(dest), {});
        QVERIFY(!r.ok);
        QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
        // When the source cannot be opened, no destination file may appear: an existing image must
        // not be emptied for a copy that cannot start.
        QVERIFY(!QFile::exists(file(dest)) || source == "device");
    }

    void permissionProblemNamesTheGroup()
    {
        // A CD drive of the group "cdrom" that the user is not in.
        const struct group *cdrom = ::getgrnam("cdrom");
        if (!cdrom)
            QSKIP("no group cdrom");
        if (::geteuid() != 0)
            QSKIP("needs root to make a file of another group");
        const gid_t gid = cdrom->gr_gid;
        QTemporaryDir dir;
        // QTemporaryDir makes a folder only its owner may enter. Without read and search rights
        // for others, the child would fail at the folder and not at the file's own permissions.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
        const QString dev = dir.filePath("sr9");
        QFile f(dev);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(::chown(QFile::encodeName(dev).constData(), 0, gid) == 0);
        // Owner and group may read and write, others nothing. Membership of the group is thus the
        // one thing that an ordinary user lacks.
        QVERIFY(::chmod(QFile::encodeName(dev).constData(), 0660) == 0);
        // The copy runs as "nobody" in a child process.
        int fds[2];
        // The child has its own copy of memory, so the reason it gets can reach the parent only
        // through the pipe.
        QVERIFY(::pipe(fds) == 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // The order matters: after setuid the process may no longer change its groups. The
            // supplementary groups go as well, because root could be a member of cdrom through
            // them and the read would succeed.
            if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
                const QByteArray reason =
                    CopyRawMedia(dev, dir.filePath("x.iso"), {}).reason.toUtf8();
                (void)!::write(fds[1], reason.constData(), size_t(reason.size()));
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        QByteArray reason;
        char buf[512];
        // Reading ends when the last write end is closed, which is why the parent has closed its
        // own above. The pipe is emptied before waitpid, so a child with much to write cannot
        // block against a waiting parent.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            reason.append(buf, n);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        QVERIFY2(reason.contains("no permission to read " + QFile::encodeName(dev)) &&
                     reason.contains("\"cdrom\""),
                 reason.constData());
    }

    void wholeFileCopy()
    {
        const QByteArray data = pattern(1474560);
        // 1474560 bytes are exactly 90 blocks of 16384. The destination exists already and is
        // shorter, so it has to be replaced.
        const QString src = write("144mb.img", data);
        const QString dst = write("blank.img", "older and different");
        MediaCopyResult r = CopyWholeFile(src, dst);
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(readAll(dst), data);
        r = CopyWholeFile(file("missing.img"), file("other.img"));
        QVERIFY(!r.ok);
        QVERIFY(r.reason.contains("missing.img"));
        // A missing source must not leave an empty destination file.
        QVERIFY(!QFile::exists(file("other.img")));
    }

    void drivesFromSysfs()
    {
        // A small /sys/block: two optical drives, a USB stick, a fixed disk.
        QTemporaryDir sys;
        // Makes the folders on the way and ends each value with a newline, as sysfs does, so the
        // code under test has to trim what it reads.
        auto put = [&](const QString &rel, const QByteArray &text) {
            const QString p = sys.filePath(rel);
            QDir().mkpath(QFileInfo(p).path());
            QFile f(p);
            f.open(QIODevice::WriteOnly);
            f.write(text + "\n");
        };
        put("sr10/removable", "1");
        put("sr10/size", "0");
        put("sr2/removable", "1");
        // Sizes in sysfs count 512-byte sectors: 9180416 * 512 = 4700372992 bytes, shown as 4.7 GB
        // in decimal units.
        put("sr2/size", "9180416"); // 4.7 GB
        put("sr2/device/vendor", "HL-DT-ST");
        put("sr2/device/model", "DVDRAM GH24NSD1 ");
        put("sdb/removable", "1");
        // 15138816 * 512 = 7751073792 bytes, which rounds to 7.8 GB.
        put("sdb/size", "15138816");
        put("sdb/device/vendor", "SanDisk ");
        put("sdb/device/model", "Cruzer Blade");
        put("sda/removable", "0");
        put("sda/size", "976773168");
        auto texts = [](const QList<DriveInfo> &drives) {
            QStringList out;
            for (const DriveInfo &d : drives)
                out << DriveDisplayText(d);
            return out;
        };
        // sr2 has to come before sr10, so the order goes by number; sorted as text, sr10 would be
        // first. sr10 has neither vendor nor model and its size is 0, which gives the general name
        // and "no medium".
        QCOMPARE(texts(CdDrives(sys.path(), "/dev")),
                 QStringList({"/dev/sr2 (HL-DT-ST DVDRAM GH24NSD1, 4.7 GB)",
                              "/dev/sr10 (Optical drive, no medium)"}));
        // sda is left out because its removable flag is 0, and the optical drives although theirs
        // is 1. The padding blank in "SanDisk " must not show as a double blank.
        QCOMPARE(texts(RemovableDrives(sys.path(), "/dev")),
                 QStringList({"/dev/sdb (SanDisk Cruzer Blade, 7.8 GB)"}));
        // A missing folder means no drives, not an error.
        QVERIFY(CdDrives(sys.filePath("none")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMediaCopy)
#include "tst_mediacopy.moc"
