#pragma once

#include "vmdef/HardwareCatalogues.h"
#include "vmdef/VMFile.h"

#include <QList>
#include <QString>

struct AppContext;

// What the editors of the Hardware view read and write; the dialogs only
// show it. Every function reads the machine's file (vmPath) when it needs to.

// Row tags of the Hardware view that open an editor here.
namespace HardwareTag {
enum : int {
    OperatingSystem = 0,
    Ram = 2,
    Processors = 3,
    UsbSupport = 4,
    VmStore = 5,
    FullScreen = 6,
    EnableSound = 19,
    Networking = 45,
    VantrelClient = 56,
    CpuType = 58,
    SoundCard = 59,
    VideoCard = 60,
    UsbDevices = 63,
    MachineType = 71,
    Bluetooth = 75,
    BluetoothKeyboard = 76,
    Firmware = 80,
    Tpm = 81,
    Display = 82,
    DisplayRemote = 83,
    DisplayPassword = 84,
    Rng = 85,
    Balloon = 86,
};
}

// Rows of the Drives view that choose a hard disk's bus (disks A to D).
namespace DriveBusTag {
enum : int { DiskA = 87, DiskB = 88, DiskC = 89, DiskD = 90 };
}

// A Yes/No setting: its row tag, key and question, and the keys written
// after the answer when it is "Yes".
struct YesNoSwitch
{
    int tag = -1;
    QString section;
    QString key;
    QString question;
    VMKeyWrites whenYes;
};

// The flag test used everywhere: exactly "Yes".
bool IsYes(const QString &value);

const QList<YesNoSwitch> &HardwareYesNoSwitches();
const YesNoSwitch *FindYesNoSwitch(const QList<YesNoSwitch> &switches, int tag);
// The answer, then, for "Yes", the extra writes.
VMKeyWrites YesNoWrites(const YesNoSwitch &s, bool yes);

// Reads a key that must hold a number; false with "'%s' is not a valid
// integer value" when it does not (an empty value included).
bool ReadNumberKey(const AppContext &ctx, const QString &vmPath, const QString &section,
                   const QString &key, int *value, QString *error);
// A stored list position: emptyPosition when the value is empty, else it
// must be a number.
bool ReadPositionKey(const AppContext &ctx, const QString &vmPath, const QString &section,
                     const QString &key, int emptyPosition, int *position, QString *error);

// The keys of a catalogue choice: display name, position and, where the
// catalogue has one, id.
struct ChoiceKeys
{
    QString section;
    QString nameKey;
    QString positionKey;
    QString idKey; // empty: the display name is the id
};
extern const ChoiceKeys SoundCardKeys;
extern const ChoiceKeys VideoCardKeys;

// name, position (-1 when nothing is chosen), id, in that order.
VMKeyWrites ChoiceWrites(const ChoiceKeys &keys, const QString &name, int position,
                         const QString &id);

// The sound switch: "No" empties the card; "Yes" chooses the first entry of
// the architecture's sound list again (none when it has no list).
VMKeyWrites SoundSwitchWrites(bool yes, const PairedList &soundCatalogue);

// The choice made in the CPU dialog.
struct CpuChoice
{
    int widthIndex = -1; // position in the width list; -1: none
    QString width;       // its text
    QString cpu, cpuId;
    QString machine, machineId;
};
// CPUArc, CPUType, MachineType, CID, MID, then [General] "Qemu EXE" (empty
// when the architecture has no program for the width).
VMKeyWrites CpuWrites(const QString &arc, const CpuChoice &choice);
// A switch between the two PC machine ids ("pc" and "isapc", either way).
bool SwitchesPcType(const QString &oldMachineId, const QString &newMachineId);
// Appends, for every network card of the machine, the first model of the
// card list for its architecture and machineId. False with the message when
// [Network] CardCount is not a number; an empty count resets nothing.
bool ResetNetworkCardModels(const AppContext &ctx, const QString &vmPath, const QString &machineId,
                            VMKeyWrites *writes, QString *error);

// A choice among fixed texts stored as the text itself (firmware, display,
// disk bus). An empty stored value stands for the first choice.
struct TextChoice
{
    int tag = -1;
    QString section;
    QString key;
    QString caption; // the dialog's title
    QString label;
    QStringList choices;
};
const QList<TextChoice> &TextChoices();
const TextChoice *FindTextChoice(int tag);
// The position to preselect for a stored value: an empty one is the first
// choice, an unknown one none (-1).
int TextChoicePosition(const TextChoice &c, const QString &stored);

// The firmware choice; UEFI with Secure Boot needs q35, so with
// switchToQ35 the machine type moves there too (for arc's width list).
VMKeyWrites FirmwareWrites(const QString &firmware, bool switchToQ35, const QString &arc,
                           const QString &width);
// A hard disk's bus (letter 'A'..'D'): the bus and, kept in step, the SCSI flag.
VMKeyWrites DiskBusWrites(QChar letter, const QString &bus);
// Drops the video cards (virtio, qxl) that the machine's emulator does not
// have; an emulator that cannot be asked keeps the whole list.
void DropVideoCardsEmulatorLacks(const AppContext &ctx, const QString &vmPath, PairedList *cards);
// Same with the emulator's answer given (the seam the real one uses).
struct EmulatorProbe;
void DropVideoCardsEmulatorLacks(const EmulatorProbe &probe, PairedList *cards);

// The folder of the machine's store, native; empty when its store is
// not in the store table.
QString VmStoreFolder(const AppContext &ctx, const QString &vmPath);
