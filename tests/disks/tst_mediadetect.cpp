// Installation media: what the operating-system database and our own
// reading of an image make of it, for real images built with xorriso, and
// for things that are no image at all.
#include "TestMedia.h"
#include "disks/MediaDetect.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Path of the database module, put together at compile time from the build folder. Both
// DetectMedia and LookupOs take it as their first argument.
const QString kModule = QStringLiteral(VT_BIN_DIR "/vantrel-osinfo.so");

} // namespace

// Two kinds of question are tested against the same database module: what an image on disk
// contains, and what a typed or short name stands for. The first kind builds its images while the
// table is filled, in a folder that lives as long as the test object, so the paths in the rows are
// still valid when the rows run.
class TestMediaDetect : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the path of the finished image, or an empty string when building it failed. The rows
    // take the result unchecked, and detects() rejects an empty path before it looks at anything
    // else.
    QString makeIso(const QString &name, const QString &volumeId,
                    const QList<QPair<QString, QByteArray>> &files)
    {
        const QString iso = m_dir.filePath(name + ".iso");
        return MakeIso(iso, volumeId, files) ? iso : QString();
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so the name lookups, which use no image,
        // do not run either when xorriso is absent.
        if (QStandardPaths::findExecutable("xorriso").isEmpty())
            QSKIP("needs xorriso");
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(kModule), "the database module is built beside the programs");
    }

    // An empty "arch" marks a medium that must not be recognised. "known" speaks of the database
    // alone: an image can be unknown there and still have an architecture.
    void detects_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("shortId");
        QTest::addColumn<QString>("arch");
        QTest::addColumn<bool>("needs64");

        const QString amd64 = m_dir.filePath("amd64.iso");
        QVERIFY(MakeDebianNetinst(amd64));
        QTest::newRow("Debian amd64 netinst") << amd64 << true << "debian11"
                                              << "x86_64" << true;
        // The volume id names the system and the kernel header is a 32-bit one, so this row must
        // not ask for a 64-bit machine although it is the same release as the one above.
        const QString i386 =
            makeIso("i386", "Debian 11.5.0 i386 n", {{"install.386/vmlinuz", KernelHeader(false)}});
        QTest::newRow("Debian i386 netinst") << i386 << true << "debian11"
                                             << "i686" << false;
        // A release newer than the database: its family's newest one.
        QTest::newRow("Debian 12 netinst, newer than the database")
            << makeIso("deb12", "Debian 12.0.0 amd64 n",
                       {{"install.amd/vmlinuz", KernelHeader(true)}})
            << true << "debian11"
            << "x86_64" << true;
        // Unknown to the database; the kernel tells the width.
        QTest::newRow("unknown, 64-bit kernel")
            << makeIso("mine64", "MYDISTRO 1", {{"boot/x86_64/vmlinuz", KernelHeader(true)}})
            << false << ""
            << "x86_64" << true;
        // Neither the volume id nor the path "isolinux/linux" names an architecture here, so i686
        // can only come from the kernel's header.
        QTest::newRow("unknown, 32-bit kernel")
            << makeIso("mine32", "MYDISTRO 1", {{"isolinux/linux", KernelHeader(false)}}) << false
            << ""
            << "i686" << false;
        // Only a UEFI loader says what it runs on.
        QTest::newRow("unknown, UEFI loader only")
            << makeIso("efi", "SOMETHING", {{"EFI/BOOT/BOOTX64.EFI", "MZ"}}) << false << ""
            << "x86_64" << true;
        // A valid image with neither kernel nor loader is still no installation medium, so the
        // architecture stays empty.
        QTest::newRow("no kernel")
            << makeIso("data", "PHOTOS", {{"readme.txt", "hello"}}) << false << ""
            << "" << false;

        // The descriptor of a real image cut short.
        QFile full(amd64);
        QVERIFY(full.open(QIODevice::ReadOnly));
        const QString truncated = m_dir.filePath("truncated.iso");
        QFile cut(truncated);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // 20 * 1024 = 20480 bytes end before byte 32768, where ISO 9660 places its first volume
        // descriptor. The piece therefore holds no volume id to read.
        cut.write(full.read(20 * 1024));
        cut.close();
        QTest::newRow("truncated") << truncated << false << ""
                                   << "" << false;

        QFile empty(m_dir.filePath("empty.iso"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QTest::newRow("0 bytes") << empty.fileName() << false << ""
                                 << "" << false;
        // A folder exists and can be named like an image, but it cannot be read as a file; it must
        // be turned down like the other unusable paths.
        QTest::newRow("folder") << m_dir.path() << false << ""
                                << "" << false;
        const QString fifo = m_dir.filePath("fifo.iso");
        // mkfifo fails when the name exists, so the pipe is made only if it is not there yet.
        if (!QFileInfo::exists(fifo))
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QTest::newRow("FIFO (no writer)") << fifo << false << ""
                                          << "" << false;
        QTest::newRow("missing") << m_dir.filePath("nothing.iso") << false << ""
                                 << "" << false;
    }

    void detects()
    {
        QFETCH(QString, path);
        QFETCH(bool, known);
        QFETCH(QString, shortId);
        QFETCH(QString, arch);
        QFETCH(bool, needs64);
        QVERIFY(!path.isEmpty());
        // The time is taken around the whole detection, so a wait in the database module counts as
        // much as one in our own reading.
        QElapsedTimer t;
        t.start();
        const MediaInfo m = DetectMedia(kModule, path);
        // Never a wait: a FIFO without a writer is not opened for a blocking read.
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(m.os.known, known);
        QCOMPARE(m.os.shortId, shortId);
        QCOMPARE(m.arch, arch);
        QCOMPARE(m.needs64BitPc(), needs64);
        // Recognition follows the architecture, not the database. The MYDISTRO rows are unknown
        // but recognised; the truncated, empty and missing ones are neither.
        QCOMPARE(m.recognised(), !arch.isEmpty());
        if (!m.recognised())
            QVERIFY2(!m.error.isEmpty(), "an unrecognised medium says why");
        if (known) {
            QVERIFY(m.os.name.startsWith("Debian"));
            // These are lower bounds and not exact figures, as the numbers come from the database
            // and may differ between its editions.
            QVERIFY(m.os.ramMb >= 512);
            QVERIFY(m.os.storageMb >= 1000);
        }
    }

    // Names as users type them: any case, without the vendor, or a release
    // newer than the database (its family's newest known release, under the
    // name typed). A system naming only its minimum gets at least that.
    void namesAsTyped_data()
    {
        // "basedOn" stays empty when the text matches a release of the database itself. It is
        // filled only when a newer release borrows the data of a known one, while "name" keeps
        // what was typed.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("basedOn");
        QTest::addColumn<int>("ramMb");
        QTest::addColumn<int>("cpus");
        QTest::newRow("without the vendor") << "Windows 11"
                                            << "win11"
                                            << "Microsoft Windows 11"
                                            << "" << 4096 << 2;
        QTest::newRow("any case") << "debian 11"
                                  << "debian11"
                                  << "Debian 11"
                                  << "" << 1024 << 1;
        QTest::newRow("newer release") << "Debian 99"
                                       << "debian11"
                                       << "Debian 99"
                                       << "Debian 11" << 1024 << 1;
        // The typed family "Fedora" is shorter than the database's "Fedora Linux", so a plain
        // comparison of the whole names would find nothing. The result keeps "Fedora 99" and names
        // "Fedora Linux 37" as its source.
        QTest::newRow("newest of a longer family name") << "Fedora 99"
                                                        << "fedora37"
                                                        << "Fedora 99"
                                                        << "Fedora Linux 37" << 2048 << 1;
        // The fallback goes only to older releases. None lies below 1, so nothing is found, and
        // all texts are empty and all numbers 0.
        QTest::newRow("no release older") << "Debian 1"
                                          << ""
                                          << ""
                                          << "" << 0 << 0;
    }

    void namesAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortId);
        QFETCH(QString, name);
        QFETCH(QString, basedOn);
        QFETCH(int, ramMb);
        QFETCH(int, cpus);
        // A text that leads nowhere gives an empty record, not an error, so the same comparisons
        // serve for the failing row.
        const OsInfo os = LookupOs(kModule, text);
        QCOMPARE(os.shortId, shortId);
        QCOMPARE(os.name, name);
        QCOMPARE(os.basedOn, basedOn);
        QCOMPARE(os.ramMb, ramMb);
        QCOMPARE(os.cpus, cpus);
    }

    // The database's systems by short id and by name, and the cards our
    // catalogues have drivers for in them: Windows gets no virtio card it
    // has no driver for.
    void systemsAndTheirCards_data()
    {
        // An empty short id marks a system the database does not have, and both cards must be
        // empty then: no guess is offered for an unknown system.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortId");
        QTest::addColumn<QString>("nic");
        QTest::addColumn<QString>("sound");
        QTest::newRow("debian11") << "debian11"
                                  << "debian11"
                                  << "virtio"
                                  << "ac97";
        QTest::newRow("by name") << "Debian 11"
                                 << "debian11"
                                 << "virtio"
                                 << "ac97";
        // The candidates contain virtio, yet Windows must get e1000. Together with the Debian rows
        // this shows that the choice depends on the system and not just on the list.
        QTest::newRow("win10") << "win10"
                               << "win10"
                               << "e1000"
                               << "ac97";
        QTest::newRow("fedora37") << "fedora37"
                                  << "fedora37"
                                  << "virtio"
                                  << "ac97";
        QTest::newRow("unknown") << "no-such-os"
                                 << ""
                                 << ""
                                 << "";
    }

    void systemsAndTheirCards()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortId);
        QFETCH(QString, nic);
        QFETCH(QString, sound);
        const OsInfo os = LookupOs(kModule, text);
        QCOMPARE(os.shortId, shortId);
        // The row has no column for this, since "known" must agree with a short id being found.
        QCOMPARE(os.known, !shortId.isEmpty());
        // The candidates handed to the choice. virtio stands last, e1000 fourth and ac97 second,
        // so simply taking the first entry would fail in every row with a known system.
        const QStringList nics = {"rtl8139", "ne2k_pci", "i82551", "e1000", "pcnet", "virtio"};
        const QStringList sounds = {"es1370", "ac97", "sb16", "pcspk", "adlib", "all"};
        QCOMPARE(PreferredNic(os, nics), nic);
        QCOMPARE(PreferredSound(os, sounds), sound);
    }
};

// Only a core application is started, so these tests run without a display.
QTEST_GUILESS_MAIN(TestMediaDetect)
#include "tst_mediadetect.moc"
