/*
 * Works out which operating system and processor width an installation image holds, and which
 * virtual devices suit it. InspectMedia reads the ISO 9660 structures itself: it finds the primary
 * volume descriptor, walks a few directories for kernels and UEFI loaders, and falls back to words
 * in the volume id. DetectMedia starts from that result and then asks a library loaded at run
 * time, whose JSON answers become an OsInfo. The library sits in one shared Module, whose mutex
 * must be held from load to the last call. The Preferred functions match the device names in an
 * OsInfo against a catalogue.
 */
#include "disks/MediaDetect.h"

#include "platform/AppContext.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>

#include <initializer_list>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ISO 9660 addresses count in these units, so a block number times kSector is a byte offset.
constexpr qint64 kSector = 2048;

// Puts the number together byte by byte, so the result does not depend on the host's byte order or
// on alignment: 10 08 00 00 gives 0x0810, or 2064. A field that runs past the end of the buffer
// reads as 0.
quint32 le32(const QByteArray &b, int at)
{
    if (at + 4 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray &b, int at)
{
    if (at + 2 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

// An open medium, read with pread: no read position, no reading ahead.
class Medium
{
public:
    // Takes over fd and closes it on destruction. Pass a Medium by reference, since a copy would
    // close the same descriptor again.
    explicit Medium(int fd)
        : m_fd(fd)
    {}
    ~Medium() { ::close(m_fd); }
    // Returns fewer bytes than asked for at the end of the medium or on an error, without telling
    // the two apart. Callers must therefore check the size of the result.
    QByteArray read(qint64 offset, qint64 size) const
    {
        QByteArray b(int(size), Qt::Uninitialized);
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::pread(m_fd, b.data() + done, size_t(size - done), offset + done);
            if (n <= 0)
                break;
            done += n;
        }
        b.truncate(int(done));
        return b;
    }

private:
    int m_fd;
};

struct DirEntry
{
    QString name; // lower case; the Rock Ridge name when there is one
    quint32 lba = 0;
    quint32 size = 0;
    bool dir = false;
};

// The entries of one directory (at most 16 sectors of it).
QList<DirEntry> readDirectory(const Medium &m, quint32 lba, quint32 size)
{
    QList<DirEntry> out;
    // size comes from the image and may be any 32-bit number, so the limit of 32768 bytes also
    // bounds the memory used.
    const QByteArray d = m.read(qint64(lba) * kSector, qMin<qint64>(size, 16 * kSector));
    int at = 0;
    while (at < d.size()) {
        const int len = uchar(d.at(at));
        if (len == 0) { // the rest of this sector is padding
            // A record does not cross a sector border, so the next one can only start at the
            // following sector: from 1990 this goes to 2048.
            at = int((at / kSector + 1) * kSector);
            continue;
        }
        // A record has 33 fixed bytes and at least one byte of name. A shorter or cut-off record
        // ends the listing, and the entries found so far are kept.
        if (len < 34 || at + len > d.size())
            break;
        const int nameLen = uchar(d.at(at + 32));
        DirEntry e;
        // ISO 9660 stores these numbers twice, little-endian first, so reading the first copy is
        // enough.
        e.lba = le32(d, at + 2);
        e.size = le32(d, at + 10);
        e.dir = uchar(d.at(at + 25)) & 2;
        QByteArray iso = d.mid(at + 33, nameLen);
        // The one-byte names 0 and 1 stand for the directory itself and its parent. Leaving them
        // out keeps the walk from going round in circles.
        if (!(nameLen == 1 && (iso.at(0) == 0 || iso.at(0) == 1))) {
            // Cuts the version and then the bare dot of a name without extension: "VMLINUZ.;1"
            // becomes "VMLINUZ." and then "VMLINUZ", stored in lower case.
            const int semi = iso.indexOf(';');
            if (semi >= 0)
                iso.truncate(semi);
            if (iso.endsWith('.'))
                iso.chop(1);
            e.name = QString::fromLatin1(iso).toLower();
            // Rock Ridge "NM" in the system use area wins.
            int su = at + 33 + nameLen + ((nameLen % 2 == 0) ? 1 : 0);
            // A name of even length is followed by a padding byte, so the system use area starts
            // at an even offset in the record: a 10-byte name ends at 43 and the area begins at
            // 44.
            const int end = at + len;
            while (su + 4 <= end) {
                const int l = uchar(d.at(su + 2));
                // An entry needs 4 bytes for its signature, length and version. A length of 0
                // would otherwise keep this loop at the same place forever.
                if (l < 4 || su + l > end)
                    break;
                // The fifth byte of an NM entry holds flags and the name follows it, so an entry
                // of 5 bytes carries no name.
                if (d.at(su) == 'N' && d.at(su + 1) == 'M' && l > 5)
                    e.name = QString::fromUtf8(d.mid(su + 5, l - 5)).toLower();
                su += l;
            }
            out.append(e);
        }
        at += len;
    }
    return out;
}

// The width a Linux kernel, ELF file or arm64 image is built for.
QString kernelArch(const QByteArray &h)
{
    // 0x238 bytes are needed because the flags read below occupy 0x236 and 0x237.
    if (h.size() >= 0x238 && h.mid(0x202, 4) == "HdrS") {
        // The 64-bit flag exists from boot protocol 2.12 on.
        if (le16(h, 0x206) < 0x020C)
            return QString();
        return (le16(h, 0x236) & 1) ? QStringLiteral("x86_64") : QStringLiteral("i686");
    }
    if (h.size() >= 20 && h.startsWith("\x7f"
                                       "ELF")) {
        // The machine field of the ELF header: 62 is x86-64, 3 is 32-bit x86 and 183 is 64-bit
        // ARM.
        switch (le16(h, 18)) {
        case 62:
            return QStringLiteral("x86_64");
        case 3:
            return QStringLiteral("i686");
        case 183:
            return QStringLiteral("aarch64");
        }
        return QString();
    }
    if (h.size() >= 0x3c && h.mid(0x38, 4) == QByteArray("ARM\x64", 4))
        return QStringLiteral("aarch64");
    return QString();
}

// Expects a lower-case name, as readDirectory delivers it. Only "vmlinuz" may have a suffix, so
// "vmlinuz-6.1" matches but "linux.cfg" does not.
bool isKernelName(const QString &n)
{
    return n.startsWith(QLatin1String("vmlinuz")) || n == QLatin1String("bzimage") ||
           n == QLatin1String("linux") || n == QLatin1String("linux64") ||
           n == QLatin1String("vmlinux");
}

QString archFromVolumeId(const QString &volumeId)
{
    // The 64-bit words must be tried first, because "x86_64" also contains "x86" and would
    // otherwise be taken for 32-bit.
    const QString v = volumeId.toLower();
    for (const char *w : {"amd64", "x86_64", "x64"})
        if (v.contains(QLatin1String(w)))
            return QStringLiteral("x86_64");
    for (const char *w : {"i386", "i686", "x86"})
        if (v.contains(QLatin1String(w)))
            return QStringLiteral("i686");
    if (v.contains(QLatin1String("arm64")) || v.contains(QLatin1String("aarch64")))
        return QStringLiteral("aarch64");
    return QString();
}

// The boot files: a kernel's header first, then the UEFI loaders. A few
// directory levels, a bounded number of directories: never the whole image.
QString archFromBootFiles(const Medium &m, quint32 rootLba, quint32 rootSize)
{
    struct Dir
    {
        quint32 lba, size;
        int depth;
        QString path;
    };
    // Works as a queue, so directories near the root are read before deeper ones and use up the
    // limit of 48 first. The limit also ends the walk when directory records point back at each
    // other.
    QList<Dir> queue = {{rootLba, rootSize, 0, QString()}};
    QString efi;
    int visited = 0;
    while (!queue.isEmpty() && visited < 48) {
        const Dir dir = queue.takeFirst();
        ++visited;
        for (const DirEntry &e : readDirectory(m, dir.lba, dir.size)) {
            const QString path = dir.path + QLatin1Char('/') + e.name;
            if (e.dir) {
                // The root has depth 0, so "/a/b/c" at depth 3 is still read, but the directories
                // inside it are not.
                if (dir.depth < 3)
                    queue.append({e.lba, e.size, dir.depth + 1, path});
                continue;
            }
            if (isKernelName(e.name)) {
                // The first 4096 bytes cover every header field kernelArch looks at. A kernel it
                // understands ends the search at once, even if a loader has already been found.
                const QString a = kernelArch(m.read(qint64(e.lba) * kSector, 4096));
                if (!a.isEmpty())
                    return a;
            }
            // A loader is only remembered, since a kernel may still turn up. The x86_64 loader
            // replaces an earlier find; of the other two, the one met first stays.
            if (path == QLatin1String("/efi/boot/bootx64.efi"))
                efi = QStringLiteral("x86_64");
            else if (path == QLatin1String("/efi/boot/bootaa64.efi") && efi.isEmpty())
                efi = QStringLiteral("aarch64");
            else if (path == QLatin1String("/efi/boot/bootia32.efi") && efi.isEmpty())
                efi = QStringLiteral("i686");
        }
    }
    return efi;
}

// The module and its functions, loaded once.
struct Module
{
    QMutex mutex;
    QLibrary library;
    // Set by the first attempt, whether it works or not. Later calls get the same outcome and
    // their path is ignored.
    bool tried = false;
    QString error;
    // Also marks success: load leaves it null unless all four functions were found, so the other
    // pointers may be used only after load has returned true.
    int (*warm)() = nullptr;
    char *(*identify)(const char *) = nullptr;
    char *(*lookup)(const char *) = nullptr;
    void (*release)(char *) = nullptr;

    // With the mutex held.
    bool load(const QString &path)
    {
        if (tried)
            return warm != nullptr;
        tried = true;
        library.setFileName(path);
        if (!library.load()) {
            error = QStringLiteral("The operating system database is not available: %1")
                        .arg(library.errorString());
            return false;
        }
        warm = reinterpret_cast<int (*)()>(library.resolve("vt_osinfo_warm"));
        identify = reinterpret_cast<char *(*)(const char *)>(library.resolve("vt_osinfo_identify"));
        lookup = reinterpret_cast<char *(*)(const char *)>(library.resolve("vt_osinfo_lookup"));
        release = reinterpret_cast<void (*)(char *)>(library.resolve("vt_osinfo_free"));
        if (!warm || !identify || !lookup || !release) {
            warm = nullptr;
            error = QStringLiteral("The operating system database module %1 is damaged").arg(path);
            return false;
        }
        return true;
    }

    // Needs a successful load and the mutex held. The returned text belongs to the module, so it
    // goes back through the module's own release function, after the JSON has been parsed into o.
    // Text that is not a JSON object gives an empty object, which osFromJson reads as unknown.
    QJsonObject call(char *(*f)(const char *), const QString &arg)
    {
        char *text = f(QFile::encodeName(arg).constData());
        const QJsonObject o = QJsonDocument::fromJson(QByteArray(text)).object();
        release(text);
        return o;
    }
};

// Created on first use and shared by all callers; C++ makes this initialisation safe between
// threads, and the mutex guards everything after it.
Module &module()
{
    static Module m;
    return m;
}

// Missing numbers become 0 and missing texts empty, which DescribeMedia takes as not stated.
OsInfo osFromJson(const QJsonObject &o)
{
    OsInfo os;
    os.known = o.value(QLatin1String("known")).toBool();
    if (!os.known)
        return os;
    os.name = o.value(QLatin1String("name")).toString();
    os.shortId = o.value(QLatin1String("shortId")).toString();
    os.ramMb = o.value(QLatin1String("ramMb")).toInt();
    os.storageMb = o.value(QLatin1String("storageMb")).toInt();
    os.minRamMb = o.value(QLatin1String("minRamMb")).toInt();
    os.cpus = o.value(QLatin1String("cpus")).toInt();
    os.basedOn = o.value(QLatin1String("basedOn")).toString();
    // With basedOn set, the values belong to another release, so the name shown is typedName and
    // basedOn says whose values they are.
    if (!os.basedOn.isEmpty())
        os.name = o.value(QLatin1String("typedName")).toString();
    for (const QJsonValue &d : o.value(QLatin1String("devices")).toArray())
        os.devices << d.toString();
    return os;
}

// Our catalogue ids with the database's names for the same device, fastest
// first. Ids a catalogue does not have are skipped.
struct DeviceMatch
{
    const char *id;
    std::initializer_list<const char *> names;
};

// The order of the table decides, not that of the database's devices: with "rtl8139" and "e1000"
// in both lists, PreferredNic returns "e1000". An empty result means no match. The lists inside
// order live only until the calling expression ends, so they must not be stored.
QString prefer(const OsInfo &os, const QStringList &catalogueIds,
               std::initializer_list<DeviceMatch> order)
{
    for (const DeviceMatch &m : order) {
        if (!catalogueIds.contains(QLatin1String(m.id)))
            continue;
        for (const char *n : m.names)
            if (os.devices.contains(QLatin1String(n)))
                return QLatin1String(m.id);
    }
    return QString();
}

} // namespace

// An unknown or ARM architecture is false here and in is32BitPc, so a false from one does not
// imply the other.
bool MediaInfo::needs64BitPc() const
{
    return arch == QLatin1String("x86_64");
}

bool MediaInfo::is32BitPc() const
{
    return arch == QLatin1String("i686") || arch == QLatin1String("i386") ||
           arch == QLatin1String("i586");
}

MediaInfo InspectMedia(const QString &path)
{
    MediaInfo info;
    // Opened without waiting (a FIFO would wait for a writer), then only
    // files and block devices are read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        info.error =
            QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return info;
    }
    // Owns fd from here on, so each return below closes it.
    Medium m(fd);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        info.error = QStringLiteral("%1 is not a file").arg(path);
        return info;
    }
    // The volume descriptors follow the 32 KiB system area.
    QByteArray pvd;
    // Looks at up to eight descriptors from sector 16, byte 32768. Type 1 is the primary one and
    // 255 ends the list; other types, such as boot records, are passed over.
    for (int i = 16; i < 24; ++i) {
        const QByteArray d = m.read(i * kSector, kSector);
        if (d.size() < kSector || d.mid(1, 5) != "CD001")
            break;
        if (uchar(d.at(0)) == 1) {
            pvd = d;
            break;
        }
        if (uchar(d.at(0)) == 255)
            break;
    }
    if (pvd.isEmpty()) {
        info.error = QStringLiteral("Not recognised: %1 is not a CD/DVD image").arg(path);
        return info;
    }
    // From here on the image counts as readable, even if error is set below because no
    // architecture was found.
    info.readable = true;
    info.volumeId = QString::fromLatin1(pvd.mid(40, 32)).trimmed();
    // The root directory's own record is embedded at offset 156, with its block number and size at
    // the same places as in other records.
    info.arch = archFromBootFiles(m, le32(pvd, 156 + 2), le32(pvd, 156 + 10));
    if (info.arch.isEmpty())
        info.arch = archFromVolumeId(info.volumeId);
    if (info.arch.isEmpty())
        info.error = QStringLiteral("Not recognised: no operating system found on %1").arg(path);
    return info;
}

QString OsInfoModulePath(const AppContext &ctx)
{
    return ctx.helperProgram(QStringLiteral("vantrel-osinfo.so"));
}

// error may be null. When the module loads but warm returns 0, mod.error is empty and the general
// text is used.
bool WarmUpOsDatabase(const QString &modulePath, QString *error)
{
    Module &mod = module();
    QMutexLocker lock(&mod.mutex);
    if (!mod.load(modulePath) || !mod.warm()) {
        if (error)
            *error = mod.error.isEmpty() ? QStringLiteral("The operating system database cannot "
                                                          "be read")
                                         : mod.error;
        return false;
    }
    return true;
}

MediaInfo DetectMedia(const QString &modulePath, const QString &path)
{
    // Runs before the mutex is taken, so reading a slow medium does not hold up other users of the
    // module.
    MediaInfo info = InspectMedia(path);
    if (!info.readable)
        return info;
    Module &mod = module();
    QMutexLocker lock(&mod.mutex);
    if (!mod.load(modulePath))
        return info; // our own reading still gives the width
    const QJsonObject o = mod.call(mod.identify, path);
    info.os = osFromJson(o);
    if (info.os.known) {
        // The database's architecture is the medium's entry, so it wins.
        const QString arch = o.value(QLatin1String("arch")).toString();
        if (!arch.isEmpty())
            info.arch = arch;
        info.error.clear();
    } else {
        // A release newer than the database ("Debian 12.0.0 amd64 n" with a
        // database up to Debian 11): its family's newest known release.
        static const QRegularExpression release(
            QStringLiteral("^([A-Za-z][A-Za-z ]*[A-Za-z]) (\\d+)(?:\\.\\d+)*(?: |$)"));
        const QRegularExpressionMatch m = release.match(info.volumeId);
        if (m.hasMatch()) {
            // Only the main number is kept, so the example above is looked up as "Debian 12". This
            // answer sets the OS values only; the architecture remains the one InspectMedia found.
            const QString name = m.captured(1) + QLatin1Char(' ') + m.captured(2);
            const OsInfo os = osFromJson(mod.call(mod.lookup, name));
            if (os.known) {
                info.os = os;
                info.error.clear();
            }
        }
    }
    return info;
}

OsInfo LookupOs(const QString &modulePath, const QString &text)
{
    Module &mod = module();
    QMutexLocker lock(&mod.mutex);
    // The empty text is tested first, so it does not cause the module to be loaded.
    if (text.isEmpty() || !mod.load(modulePath))
        return OsInfo();
    return osFromJson(mod.call(mod.lookup, text));
}

QStringList DescribeMedia(const MediaInfo &m)
{
    QStringList out;
    if (m.os.known) {
        out << QStringLiteral("Name: %1").arg(m.os.name);
        out << QStringLiteral("Short id: %1").arg(m.os.shortId);
        if (!m.os.basedOn.isEmpty())
            out << QStringLiteral("Values of: %1 (a newer release than the database knows)")
                       .arg(m.os.basedOn);
    } else {
        out << QStringLiteral("Name: not recognised");
    }
    // The volume id and architecture come from the image itself, so they are listed even when the
    // name is not recognised.
    if (m.readable)
        out << QStringLiteral("Volume id: %1").arg(m.volumeId);
    out << QStringLiteral("Architecture: %1")
               .arg(m.arch.isEmpty() ? QStringLiteral("unknown") : m.arch);
    if (m.os.ramMb > 0)
        out << QStringLiteral("Recommended memory: %1 MB").arg(m.os.ramMb);
    if (m.os.storageMb > 0)
        out << QStringLiteral("Recommended storage: %1 MB").arg(m.os.storageMb);
    if (m.os.minRamMb > 0)
        out << QStringLiteral("Minimum memory: %1 MB").arg(m.os.minRamMb);
    return out;
}

// Two ids stand for the same virtio card, so whichever the catalogue uses is found. An OS that
// knows only "rtl8139" gets that, and an empty result leaves the choice to the caller.
QString PreferredNic(const OsInfo &os, const QStringList &ids)
{
    return prefer(os, ids,
                  {{"virtio", {"virtio-net", "virtio1.0-net"}},
                   {"virtio-net-pci", {"virtio-net", "virtio1.0-net"}},
                   {"e1000e", {"e1000e"}},
                   {"e1000", {"e1000"}},
                   {"rtl8139", {"rtl8139"}},
                   {"pcnet", {"pcnet"}},
                   {"ne2k_pci", {"ne2k_pci"}}});
}

// Either HDA controller name in the database is enough for an HDA id; the older cards are tried
// only after that.
QString PreferredSound(const OsInfo &os, const QStringList &ids)
{
    return prefer(os, ids,
                  {{"hda", {"ich9-hda", "ich6"}},
                   {"intel-hda", {"ich9-hda", "ich6"}},
                   {"ac97", {"ac97"}},
                   {"es1370", {"es1370"}}});
}

QString PreferredVideo(const OsInfo &os, const QStringList &ids)
{
    return prefer(os, ids,
                  {{"virtio", {"virtio1.0-gpu"}},
                   {"qxl", {"qxl"}},
                   {"std", {"vga"}},
                   {"vmware", {"vmvga"}},
                   {"cirrus", {"cirrus"}}});
}
