#pragma once

#include "creation/NewVMWizard.h"
#include "platform/IniFile.h"

#include <QList>
#include <QString>

struct AppContext;

// The keys creation writes over the template, in order: VMID, RAM, the disk,
// PortID, store, system, architecture, processor, machine, sound, network
// card, video, kernel, store id, emulator program and client. hda is the
// [Drives] "HDA" value ("" for no disk).
QList<IniWrite> NewVMKeyWrites(const NewVMChoices &c, const QString &storeName,
                               const QString &storeId, const QString &vmId, int port,
                               const QString &hda);

// Creates the machine the wizard describes: refuses what the wizard refuses
// (a bad name, no store, missing details) and a store that already holds its
// files, creates the disk image, takes a port and
// writes the definition file. Tells the user through ctx.prompter. Returns the
// new file's path, or "" when nothing was created.
QString CreateNewVM(AppContext &ctx, const NewVMChoices &c);

enum class DeleteOutcome {
    NotSelected, // the root or nothing
    Running,     // refused: the machine runs
    Declined,
    Deleted,
    FileKept // the definition file could not be deleted
};

// Deletes the machine at vmPath after asking, with its main disk image when
// the user says so, and returns its port.
DeleteOutcome DeleteVM(AppContext &ctx, const QString &vmPath);
