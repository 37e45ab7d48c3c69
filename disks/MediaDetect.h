#pragma once

#include <QString>
#include <QStringList>

struct AppContext;

// What the operating-system database knows of a system.
struct OsInfo
{
    bool known = false;
    QString name;    // "Debian 12"
    QString shortId; // "debian12"
    int ramMb = 0;   // recommended; 0 when not given
    int storageMb = 0;
    int minRamMb = 0;
    int cpus = 0; // the most the database asks for; 0 when it names none
    // Set when the name typed is a release the database does not know yet:
    // the known release whose values these are ("Debian 11" for "Debian 12").
    QString basedOn;
    QStringList devices; // the database's device names ("virtio-net", "ich9-hda"...)
};

// An installation medium: what our own reading of it says (a CD/DVD image's
// volume id, and its width from the boot files), and the database's answer.
struct MediaInfo
{
    bool readable = false; // an ISO 9660 image whose descriptor could be read
    QString error;         // why it is not recognised, when it is not
    QString volumeId;
    QString arch; // "x86_64", "i686", "aarch64"... or "" when unknown
    OsInfo os;

    bool recognised() const { return os.known || !arch.isEmpty(); }
    // 64-bit x86 only: a medium that runs on a 64-bit PC and not a 32-bit one.
    bool needs64BitPc() const;
    // 32-bit x86 only.
    bool is32BitPc() const;
};

// Our own reading: a regular file or block device (a FIFO, a folder or a
// socket is refused without being opened for a read that could wait), its
// primary volume descriptor and at most a few dozen directory and file
// sectors; never the whole file.
MediaInfo InspectMedia(const QString &path);

// The database module: built beside the programs (a helper of an installed
// program). Loaded on first use; its calls are serialised.
QString OsInfoModulePath(const AppContext &ctx);
// Loads the database, for a caller that wants to pay for it early (a
// background thread). False when the module or the database is missing.
bool WarmUpOsDatabase(const QString &modulePath, QString *error = nullptr);
// InspectMedia, then the database for what it could read. Thread-safe.
MediaInfo DetectMedia(const QString &modulePath, const QString &path);
// The system whose short id ("debian12") or name ("Debian 12") is text.
OsInfo LookupOs(const QString &modulePath, const QString &text);

// One line per fact, for `vantrel-cli detect` and the wizard's hint.
QStringList DescribeMedia(const MediaInfo &m);

// A catalogue id (our own: "virtio", "e1000", "ac97", "std"...) that the
// system has a driver for, the fastest first; "" when the database names
// none of the catalogue's entries.
QString PreferredNic(const OsInfo &os, const QStringList &catalogueIds);
QString PreferredSound(const OsInfo &os, const QStringList &catalogueIds);
QString PreferredVideo(const OsInfo &os, const QStringList &catalogueIds);
