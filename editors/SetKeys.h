#pragma once

#include "vmdef/HardwareCatalogues.h"
#include "vmdef/VMFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct AppContext;

// What `vantrel-cli set NAME KEY=VALUE...` may change: one entry per key,
// each turning a value into the keys its editor would write, with the
// editor's own checks and messages. A new editor row becomes settable by
// adding an entry to the table in SetKeys.cpp.

// The machine as the entries see it: the machine's file with the writes
// of the keys before it on the same command line laid over it, so that
// "width=64 cpu=qemu64" checks the processor against the new width.
class SetView
{
public:
    SetView(const AppContext &ctx, const QString &vmPath)
        : m_ctx(ctx)
        , m_vmPath(vmPath)
    {}
    const AppContext &ctx() const { return m_ctx; }
    const QString &vmPath() const { return m_vmPath; }
    QString read(const QString &section, const QString &key) const;
    void add(const VMKeyWrites &writes) { m_pending += writes; }
    const VMKeyWrites &pending() const { return m_pending; }

private:
    const AppContext &m_ctx;
    const QString m_vmPath;
    VMKeyWrites m_pending;
};

struct SetKey
{
    QString name;  // as typed: "ram", "cdrom", ...
    QString value; // the form of the value, for the help text
    QString help;
    // Appends the writes for value to *writes, or returns false with *error.
    std::function<bool(const SetView &, const QString &value, VMKeyWrites *writes, QString *error)>
        apply;
};

const QList<SetKey> &SetKeys();
const SetKey *FindSetKey(const QString &name);

// Every KEY=VALUE of the command line against the machine, in order;
// the writes of all of them, or false with the first problem (an unknown
// key names the keys there are). Nothing is written.
bool PlanSetKeys(const AppContext &ctx, const QString &vmPath, const QStringList &assignments,
                 VMKeyWrites *writes, QString *error);

// The entry of a catalogue whose id, or else display text, is value; -1
// with "Unknown KIND VALUE (valid: ids...)" in *error.
int FindCatalogueEntry(const PairedList &list, const QString &value, const QString &kind,
                       QString *error);

// Boot drive words of the command line ("hd", "floppy", "cd", "none") and
// their positions in the boot drive list; -1 for another word.
int BootWordIndex(const QString &word);

// Command-line words of the fixed-choice rows, in the order of the rows'
// choices: firmware (bios uefi uefi-secure), display (gtk sdl vnc spice none),
// disk bus (ide scsi virtio), sound library (pa alsa sdl none).
QStringList FirmwareWords();
QStringList DisplayWords();
QStringList DiskBusWords();
QStringList AudioWords();
// The rows the sound library word writes ([Advanced] Audio Output, AOID, AOItem).
VMKeyWrites AudioWordWrites(int index);
