#pragma once

#include "editors/HardwareEditing.h"

#include <QDate>

// What the editors of the Advanced view read and write.

namespace AdvancedTag {
enum : int {
    QemuPath = 5,
    UseLocalTime = 8,
    DockVantrel = 9,
    DisableAccelerator = 10,
    FullAcceleration = 11,
    Win2kHack = 12,
    DoNotApply = 13,
    VncServer = 14,
    VncNumber = 15,
    SoundLibrary = 19,
    OverrideAll = 29,
    OptionalLaunchData = 30,
    DoNotStartCpu = 32,
    VncKeyboard = 42,
    UsbTablet = 44,
    ProcessPriority = 46,
    Sdl = 47,
    DisableAcpi = 48,
    NoReboot = 49,
    DebugMode = 52,
    WindowTitle = 61,
    HalHack = 64,
    BootSignature = 65,
    DisableHpet = 66,
    BiosFile = 67,
    StartTime = 68,
    KernelImage = 69,
    InitrdImage = 70,
    KernelAppend = 77,
    PromEnv = 78,
    Semihosting = 79,
};
}

const QList<YesNoSwitch> &AdvancedYesNoSwitches();

// "Launch as VNC Server": the switch, and what its answer writes. After
// "Yes" the window number editor follows.
const YesNoSwitch &VncServerSwitch();
VMKeyWrites VncServerWrites(bool yes);

// A free-text setting edited in the data-entry dialog.
struct TextSetting
{
    enum class Extra { None, VmName, Bios };
    int tag = -1;
    QString section;
    QString key;
    QString groupTitle;
    QString label;
    Extra extra = Extra::None;
};
const QList<TextSetting> &TextSettings();
const TextSetting *FindTextSetting(int tag);
// The text the dialog starts with, and the value stored for what it ends with.
QString TextPrefill(const TextSetting &setting, const QString &stored);
QString TextToStore(const TextSetting &setting, const QString &text);

// A kernel, initrd or BIOS file chosen in a file dialog, as stored: directly
// in the program's emulator folder it becomes "{VT}\qemu\" + its name,
// anywhere else its full path.
QString StoredEmulatorFile(const QString &programFolder, const QString &file);

// The kernel or initrd editor's result: the file last picked with "..",
// when it lies directly in the program's emulator folder, decides even over
// later typing; otherwise what the field holds is stored.
QString ImageFileToStore(const QString &programFolder, const QString &picked, const QString &typed);

// [Advanced] "Start Time" as the date dialog reads it.
struct StartTime
{
    enum class Form {
        DateAndHour, // "2009-03-25T7:00:00"
        Now,         // today, 06:00
        Other        // the dialog keeps its last date, 06:00
    };
    Form form = Form::Other;
    QDate date;
    int hour = 6;
};
// False with "'%s' is not a valid integer value" (where, a KeyLocation, on its
// next line) or "Invalid argument to date encode" when the date and hour
// cannot be read.
bool ParseStartTime(const QString &value, StartTime *out, QString *error,
                    const QString &where = QString());
// "2009-03-25T7:00:00"
QString FormatStartTime(const QDate &date, int hour);

// Keys of the fixed lists.
extern const ChoiceKeys KeyboardKeys;
extern const ChoiceKeys AudioOutputKeys;
extern const ChoiceKeys ProcessKeys;
