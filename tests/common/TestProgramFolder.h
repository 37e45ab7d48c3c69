#pragma once

#include "platform/AppContext.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary program folder with its tables, and a context on it.
class TestProgramFolder
{
public:
    // With createTables the three tables are created as a fresh start would.
    explicit TestProgramFolder(bool createTables = true);

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    AppContext &ctx() { return m_ctx; }

    // Writes a file (folders made as needed); returns its path.
    QString writeFile(const QString &relative, const QByteArray &bytes);
    // A VM from the template in folder (default: the default store's VMs
    // folder), with extra keys as {section, key, value} triples.
    QString addVm(const QString &name, const QList<QStringList> &keys = {},
                  const QString &folder = QString());
    // A new x86 VM as VM creation writes it: the template plus the keys of a
    // "Standard x86/x64 PC" with the first catalogue entries, in the default
    // store; hda is the [Drives] "HDA" value.
    QString addCreatedVm(const QString &name, const QString &hda = QString());
    // The machine a test works on, as the window's selection would name it.
    void select(const QString &vmPath) { m_vm = vmPath; }
    const QString &vm() const { return m_vm; }

    static QByteArray readAll(const QString &path);
    // Makes a folder refuse new files and renames, even for root (chattr +i;
    // permissions where that is not possible); false when this system cannot.
    static bool lockFolder(const QString &dir, bool lock);

private:
    QTemporaryDir m_dir;
    AppContext m_ctx;
    QString m_vm;
};
