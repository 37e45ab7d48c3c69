#pragma once

#include <QString>
#include <QStringList>

// The emulated hardware the program knows. Every choice is a display text
// (shown, and stored in the VM file) paired with the id the emulator takes;
// the two lists are index-aligned.
struct PairedList
{
    QStringList texts;
    QStringList ids;

    void clear();
    int size() const { return texts.size(); }
    bool isEmpty() const { return texts.isEmpty(); }
};

// The entry a freshly loaded list selects: 0, or -1 for an empty list.
int defaultIndex(const PairedList &list);

// Index of the first entry whose display text equals text exactly, or -1.
int FindTextIndex(const PairedList &list, const QString &text);

// Width list items: index 0 is 32 bit, index 1 is 64 bit.
extern const char *const kWidth32;
extern const char *const kWidth64;

struct CpuCatalogue
{
    PairedList machines; // MType / Hidden2
    PairedList cpus;     // CPUType / Hidden
};

// Clears both lists and fills them for the architecture id and width index.
// arm ignores the width; an unknown architecture or a width index without
// lists leaves both empty.
void LoadCpuCatalogue(const QString &arc, int widthIndex, CpuCatalogue *out);

int FindCpuIndex(const CpuCatalogue &catalogue, const QString &text);
int FindMachineIndex(const CpuCatalogue &catalogue, const QString &text);

// Sets *exe to the emulator executable for the combination and returns true;
// combinations without an executable leave *exe untouched and return false.
bool EmulatorExeFor(int widthIndex, const QString &arc, QString *exe);

// Each clears and fills *out and returns true; an architecture without a
// list leaves *out as it was and returns false.
bool LoadSoundCatalogue(const QString &arc, PairedList *out);
bool LoadVideoCatalogue(const QString &arc, PairedList *out);
// machineId "isapc" (exact) selects the ISA card list on x86.
bool LoadNicCatalogue(const QString &arc, const QString &machineId, PairedList *out);

// The width items offered for an architecture: both widths, or only 32 bit;
// empty for an unknown architecture.
QStringList WidthsFor(const QString &arc);

// Every architecture id, in catalogue order.
QStringList ArchitectureIds();
// What the new VM wizard offers (every architecture but ppcemb).
PairedList WizardArchitectures();

// Fixed lists; for keyboard layouts and priorities the text is the id.
QStringList KeyboardLayouts();
PairedList AudioLibraries();
// Libraries of the Windows era (DirectSound, Windows wave output, FMOD) and
// an empty choice: played through the desktop's sound server.
bool IsWindowsAudioLibrary(const QString &id);
// Where a stored library id stands in AudioLibraries(): a Windows-era one at
// the desktop's sound server (0), an unknown one nowhere (-1).
int AudioLibraryPosition(const QString &storedId);
QStringList ProcessPriorities();

// Replaces *ports with the host's serial ports (device paths such as
// /dev/ttyS0). When the host reports none, *ports keeps what it had.
void LoadHostSerialPorts(QStringList *ports);
// Same rule with the host's answer given; the seam the real one uses.
void LoadHostSerialPorts(QStringList *ports, const QStringList &hostPorts);

// The boot drive list: "Hard Disk", "Floppy Disk", "CD-ROM", "None".
QStringList BootDriveItems();
// [Drives] "Boot Once": the position in the boot drive list of the drive the
// next launch boots first (empty: none). The launch that is confirmed
// clears it; the boot drive editor's OK cancels it.
QString BootOnceKey();
