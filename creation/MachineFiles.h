#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct AppContext;

// Holds a machine name in a store folder while its files are made or removed,
// so two creations (or a creation and a deletion) of one name never mix
// their files. A lock on ".NAME.vm2.lck" in the folder; a program that dies
// lets go of it.
class NameClaim
{
public:
    NameClaim(const QString &folder, const QString &name);
    ~NameClaim();
    NameClaim(const NameClaim &) = delete;
    NameClaim &operator=(const NameClaim &) = delete;

    bool held() const { return m_fd >= 0; }
    // Not held because another program holds it (else the file cannot be made).
    bool busy() const { return m_busy; }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_busy = false;
};

// Where a new machine's image is made before its definition file exists:
// "." NAME ".new" + extension in the store folder.
QString NewImageBase(const QString &folder, const QString &name);

// Where a deletion keeps the definition file while it removes the image.
QString DeletionJournal(const QString &vmPath);

// Clears what an interrupted creation or deletion of name left in folder
// (the caller holds the name's claim): an image still under its temporary
// name is put in place when the definition that names it was written, and
// removed otherwise; a deletion cut short is finished. Returns one line per
// file handled, for the user.
QStringList ClearNameLeftovers(const AppContext &ctx, const QString &folder, const QString &name);

// Empty when the image at path may be deleted with the machine vmPath: a
// regular file (not a link) in the machine's own folder, a disk image by its
// extension or its header and not a file of the program's own, and named by
// no other machine of the stores. Otherwise why it stays.
QString ImageKeptReason(const AppContext &ctx, const QString &vmPath, const QString &path);
