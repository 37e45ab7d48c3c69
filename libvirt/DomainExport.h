#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

struct AppContext;

// How a machine becomes a libvirt domain beyond what its file says.
struct DomainExportOptions
{
    // "qemu" (TCG) or "kvm"; empty: "qemu" when the machine disables the
    // accelerator or this host has no usable KVM, else "kvm".
    QString domainType;
    // Cards on user networking join this libvirt network, or this bridge,
    // instead; both empty keeps user networking (with its port forwards).
    QString network;
    QString bridge;
    // Disk sources replaced by a host's volumes: drive key ("HDA", "CDROM",
    // "USB Device 2"...) to path on the host.
    QHash<QString, QString> sources;
    // The display password goes into the domain only when it is defined
    // on a host directly, never into XML that is printed or written.
    bool includeSecrets = false;
};

// One local file a domain uses, with the drive key that names it.
struct ExportedFile
{
    QString key;    // "HDA".."HDD", "CDROM", "FloppyA", "FloppyB", "USB Device N", "UEFI Vars"
    QString path;   // native path on this host
    QString format; // libvirt driver type: raw, qcow, qcow2, vmdk...
    bool readOnly = false;
};

struct DomainExport
{
    QString xml;
    // What has no domain equivalent: carried as emulator arguments or lost;
    // one line each, said to the user.
    QStringList warnings;
    QList<ExportedFile> files;
};

// The domain of the machine whose definition file is vmPath, its
// hardware meaning what a launch of it means. False with *error when the
// machine cannot be exported (a full override string, a number that is not one).
bool ExportDomain(const AppContext &ctx, const QString &vmPath, const DomainExportOptions &options,
                  DomainExport *out, QString *error);

// The format of an image file from its first bytes ("raw" when none is known).
QString ImageFormatOf(const QString &path);

// libvirt's architecture name for [General] "Arc" and [Hardware] "CPUArc".
QString LibvirtArch(const QString &arc, const QString &cpuArc);

// The domain type a host offers for the architecture: kvm before qemu before
// any other; empty when the host has no guest of that architecture.
QString DomainTypeFor(const QString &capabilitiesXml, const QString &arch);

// The domain's UUID for a machine's [General] "VMID": the same machine gives
// the same domain on every export (empty id: a new one).
QString DomainUuidFor(const QString &vmid);
