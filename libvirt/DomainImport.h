#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

struct AppContext;

// A disk of a domain that is a file (the import may copy it).
struct ImportedFile
{
    QString key;  // drive key it lands in: "HDA", "CDROM", "FloppyA", "USB Device 2"
    QString path; // path on the domain's host
    bool hardDisk = false;
};

struct DomainImport
{
    QString name;
    QString vmPath;            // the new definition file
    QStringList losses;        // what has no machine equivalent, one line each
    QList<ImportedFile> files; // the domain's file disks
};

// What a domain's XML means as a machine: the files it uses and what is
// lost, without writing anything. False with *error for XML that is not a
// domain, a name that cannot be a machine's, an architecture without one.
bool ReadDomainForImport(const QString &xml, DomainImport *out, QString *error);

// Writes the machine of the domain's XML as a new definition file in the
// store storeIndex, in one piece: nothing is written when it fails. sources
// replaces file paths by drive key (copied disks). The store must not hold
// a machine of that name already.
bool ImportDomain(AppContext &ctx, const QString &xml, int storeIndex,
                  const QHash<QString, QString> &sources, DomainImport *out, QString *error);
