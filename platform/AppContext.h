#pragma once

#include "platform/DbfTable.h"
#include "platform/ProgramSettings.h"
#include "platform/Prompter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Shell;

// In-memory program settings (read from vantrel.ini at start-up).
struct ProgramSettings
{
    int wizardComplete = 0;
    bool stopServices = false;
    QString enableFolder = QStringLiteral("0");
    QString shareAll = QStringLiteral("0");
    QString shareDir;
    QString allow;
    double version = 0;
    bool updatesOn = false;
    QString updateUrl;
};

// Everything the logic needs instead of globals: the program folder, the
// settings, the open tables and the modal seam. The machine a function works
// on is its own argument: what is selected belongs to the window.
struct AppContext
{
    // The program's data folder (what "{VT}" means), native, no trailing
    // separator. Read-only files and helper programs may live elsewhere in an
    // installed program; empty shareFolder/libFolder mean programFolder.
    QString programFolder;
    QString shareFolder;
    QString libFolder;

    ProgramSettings settings;
    // Told of every setting written through the settings table.
    std::unique_ptr<SettingsChanges> settingsChanges = std::make_unique<SettingsChanges>();

    // Tables kept open for the whole run; null when missing or damaged.
    std::unique_ptr<DbfTable> vmStoreDb; // vmstore.dat: DSNAME, DSID, PATH
    std::unique_ptr<DbfTable> processDb; // process.dat: PROCESSID, VM
    std::unique_ptr<DbfTable> opsysDb;   // opsys.dat: NAME, DISK, RAM, INDEX, HARDWARE
    QStringList tableErrors;             // why a table could not be opened

    // StoreLists: index-aligned, record order, PATH as stored.
    QStringList storeNames;
    QStringList storePaths;
    QStringList storeIds;

    // The main window's hidden output buffer.
    QStringList logMemo;

    // What the path dialog's browse button picks: 0 emulator folder (the rest
    // state), 1 hard-disk image, 2 removable media. Drive editors set it
    // while they run.
    int pathDialogMode = 0;

    PrompterRef prompter;   // never null: the silent prompter until one is set
    Shell *shell = nullptr; // default actions on files, folders and web addresses
    // Shows (true) or clears (false) the busy cursor while the program waits
    // for an outside program; unset where there is no window.
    std::function<void(bool)> busy;

    QString programFile(const QString &name) const
    {
        return programFolder + QLatin1Char('/') + name;
    }
    // A read-only file shipped with the program ("vantreldll.rcc",
    // "resource/144mb.img", "vantrel.pdf").
    QString sharedFile(const QString &name) const
    {
        return (shareFolder.isEmpty() ? programFolder : shareFolder) + QLatin1Char('/') + name;
    }
    // A helper program shipped with the program ("vtclient", "VTFTServ",
    // "qemu/kqemu/inskqemu").
    QString helperProgram(const QString &name) const
    {
        return (libFolder.isEmpty() ? programFolder : libFolder) + QLatin1Char('/') + name;
    }
};
