/*
 * Translates between what the Advanced editors show and what the VM file holds. Fixed tables tie
 * each row's tag to its section, key and dialog text, and small functions turn stored values into
 * editor values and back. Nothing here reads or writes a VM file: the functions return values or
 * lists of key writes for the caller to apply. File paths pass through StoredEmulatorFile, and
 * start times go through ParseStartTime on the way in and FormatStartTime on the way out.
 */
#include "editors/AdvancedEditing.h"

#include "platform/Paths.h"

#include <QFileInfo>

namespace {

const QString Hardware = QStringLiteral("Hardware");
const QString Advanced = QStringLiteral("Advanced");

} // namespace

const ChoiceKeys KeyboardKeys = {QStringLiteral("Hardware"), QStringLiteral("Keyboard"),
                                 QStringLiteral("KeyboardIndex"), QString()};
const ChoiceKeys AudioOutputKeys = {QStringLiteral("Advanced"), QStringLiteral("Audio Output"),
                                    QStringLiteral("AOID"), QStringLiteral("AOItem")};
const ChoiceKeys ProcessKeys = {QStringLiteral("Advanced"), QStringLiteral("Process"),
                                QStringLiteral("ProcessIndex"), QString()};

// Each entry gives tag, section, key and question, then any further keys to write with it. The key
// strings are what the VM file holds, so changing the spelling of one would cut it off from values
// already stored.
const QList<YesNoSwitch> &AdvancedYesNoSwitches()
{
    using T = YesNoSwitch;
    // Built on the first call from the file-level strings Hardware and Advanced. A static
    // initializer in another source file must not call this, since those strings may not be
    // constructed yet.
    static const QList<YesNoSwitch> switches = {
        T{AdvancedTag::DisableAcpi,
          Advanced,
          QStringLiteral("ACPI"),
          QStringLiteral("Disable ACPI Support ?"),
          {}},
        T{AdvancedTag::NoReboot,
          Advanced,
          QStringLiteral("NoReboot"),
          QStringLiteral("Close VM on Reboot ?"),
          {}},
        T{AdvancedTag::Sdl,
          Advanced,
          QStringLiteral("SDL"),
          QStringLiteral("Enable SDL Graphics ?"),
          {}},
        T{AdvancedTag::UsbTablet,
          Hardware,
          QStringLiteral("USB Tablet"),
          QStringLiteral("Enable USB Tablet Device ?"),
          {}},
        T{AdvancedTag::DoNotStartCpu,
          Hardware,
          QStringLiteral("Do Not Start CPU"),
          QStringLiteral("Hold the CPU stopped when the VM starts ?"),
          {}},
        T{AdvancedTag::UseLocalTime,
          Hardware,
          QStringLiteral("Use Local Time"),
          QStringLiteral("User Local Time ?"),
          {}},
        T{AdvancedTag::DockVantrel,
          Hardware,
          QStringLiteral("Dock Vantrel"),
          QStringLiteral("Dock Vantrel on VM Launch ?"),
          {}},
        T{AdvancedTag::DisableAccelerator,
          Hardware,
          QStringLiteral("Disable Accelerator"),
          QStringLiteral("Disable ALL Acceleration ?"),
          {}},
        T{AdvancedTag::FullAcceleration,
          Hardware,
          QStringLiteral("Full Acceleration"),
          QStringLiteral("Enable Full Acceleration (Caution) ?"),
          {}},
        T{AdvancedTag::Win2kHack,
          Hardware,
          QStringLiteral("Enable WIN2K Hack"),
          QStringLiteral("Enable Windows 2000 Installation Hack ?"),
          {}},
        T{AdvancedTag::HalHack,
          Advanced,
          QStringLiteral("Enable HAL Hack"),
          QStringLiteral("Enable ACPI HAL Time Drift Hack ?"),
          {}},
        T{AdvancedTag::BootSignature,
          Advanced,
          QStringLiteral("Disable Boot Signiture"),
          QStringLiteral("Disable Boot Signature Checking ?"),
          {}},
        T{AdvancedTag::DisableHpet,
          Advanced,
          QStringLiteral("Disable HPET"),
          QStringLiteral("Disable HPET ?"),
          {}},
        T{AdvancedTag::DoNotApply,
          Hardware,
          QStringLiteral("Do Not Apply"),
          QStringLiteral("Do NOT apply session changes ?"),
          {}},
        T{AdvancedTag::OverrideAll,
          Advanced,
          QStringLiteral("OverrideAll"),
          QStringLiteral("Override all VM Settings ?"),
          {}},
        T{AdvancedTag::Semihosting,
          Hardware,
          QStringLiteral("semihosting"),
          QStringLiteral("Enable Semihosting syscall emulation ?"),
          {}},
        // A debug console and the client cannot both run the emulator.
        T{AdvancedTag::DebugMode,
          Advanced,
          QStringLiteral("Debug"),
          QStringLiteral("Run VM In Debug Mode ?"),
          {{Hardware, QStringLiteral("Vantrel Client"), QStringLiteral("No")}}},
    };
    return switches;
}

// Kept out of AdvancedYesNoSwitches because its answer writes more than a plain switch;
// VncServerWrites builds the full list.
const YesNoSwitch &VncServerSwitch()
{
    static const YesNoSwitch s = {AdvancedTag::VncServer,
                                  Hardware,
                                  QStringLiteral("VNC Server"),
                                  QStringLiteral("Launch as a VNC Server ?"),
                                  {}};
    return s;
}

// Yes adds Vantrel Client = No and USB Tablet = Yes to the switch's own write. No adds just USB
// Tablet = No and leaves the client key alone. Either answer therefore replaces what the tablet's
// own switch stored before.
VMKeyWrites VncServerWrites(bool yes)
{
    VMKeyWrites out = YesNoWrites(VncServerSwitch(), yes);
    if (yes)
        out.append({Hardware, QStringLiteral("Vantrel Client"), QStringLiteral("No")});
    // A VNC viewer needs the tablet for an absolute pointer.
    out.append({Hardware, QStringLiteral("USB Tablet"),
                yes ? QStringLiteral("Yes") : QStringLiteral("No")});
    return out;
}

const QList<TextSetting> &TextSettings()
{
    using E = TextSetting::Extra;
    static const QList<TextSetting> settings = {
        {AdvancedTag::OptionalLaunchData, Advanced, QStringLiteral("OptionalString"),
         QStringLiteral("Override"), QStringLiteral("Enter VM Override Data"), E::None},
        {AdvancedTag::KernelAppend, Hardware, QStringLiteral("Append"), QStringLiteral("Kernel"),
         QStringLiteral("Kernel Command Line Append"), E::None},
        {AdvancedTag::PromEnv, Hardware, QStringLiteral("PromEnv"),
         QStringLiteral("PROM Env String"), QStringLiteral("Enter Data"), E::None},
        {AdvancedTag::WindowTitle, QStringLiteral("General"), QStringLiteral("Window Title"),
         QStringLiteral("Qemu Window Title"), QStringLiteral("Window Title"), E::VmName},
        {AdvancedTag::BiosFile, Advanced, QStringLiteral("Bios"), QStringLiteral("Bios Filename"),
         QStringLiteral("Enter the BIOS Filename"), E::Bios},
    };
    return settings;
}

// The returned pointer refers to an element of the static list, which is never modified, so it may
// be kept. A tag without a text setting gives null.
const TextSetting *FindTextSetting(int tag)
{
    for (const TextSetting &s : TextSettings())
        if (s.tag == tag)
            return &s;
    return nullptr;
}

// An empty window title is shown as a placeholder. TextToStore does not turn it back into empty
// text, so confirming the dialog unchanged stores "{VM NAME}" itself.
QString TextPrefill(const TextSetting &setting, const QString &stored)
{
    if (setting.extra == TextSetting::Extra::VmName && stored.isEmpty())
        return QStringLiteral("{VM NAME}");
    return stored;
}

// Clearing the BIOS field stores the word "Default" rather than an empty value, and TextPrefill
// later shows that word as it is. Other settings can be stored empty.
QString TextToStore(const TextSetting &setting, const QString &text)
{
    if (setting.extra == TextSetting::Extra::Bios && text.isEmpty())
        return QStringLiteral("Default");
    return text;
}

QString StoredEmulatorFile(const QString &programFolder, const QString &file)
{
    // Just the file's immediate folder is compared, so a file in a subfolder keeps its full path.
    // A file bios.bin directly in the emulator folder becomes {VT}\qemu\bios.bin, with backslashes
    // on every platform.
    const QFileInfo info(file);
    if (SameFolder(info.absolutePath(), DefaultEmulatorFolder(programFolder)))
        return QStringLiteral("{VT}\\qemu\\") + info.fileName();
    return file;
}

QString ImageFileToStore(const QString &programFolder, const QString &picked, const QString &typed)
{
    if (picked.isEmpty())
        return typed;
    // StoredEmulatorFile returns its argument unchanged for a file outside the emulator folder, so
    // equality means the pick has no short form. The typed text then wins, which keeps edits made
    // after the pick.
    const QString stored = StoredEmulatorFile(programFolder, picked);
    return stored == picked ? typed : stored;
}

bool ParseStartTime(const QString &value, StartTime *out, QString *error, const QString &where)
{
    // A "T" marks a date with an hour. For "2009-03-25T7:00:00" it is found at 10, leaving
    // "2009-03-25" and "7:00:00".
    const int t = value.indexOf(QLatin1Char('T'));
    if (t < 0) {
        // Text without a "T" is never an error. "Now" must match exactly; anything else, the empty
        // string included, becomes Other with a null date.
        out->form = value == QLatin1String("Now") ? StartTime::Form::Now : StartTime::Form::Other;
        out->date = out->form == StartTime::Form::Now ? QDate::currentDate() : QDate();
        out->hour = 6;
        return true;
    }
    const QString date = value.left(t);
    const QString time = value.mid(t + 1);
    // Fields are cut at fixed positions: 0 to 3, 5 to 6 and 8 to 9. The month and day therefore
    // need two digits, while the hour may have one.
    const QString parts[3] = {date.mid(0, 4), date.mid(5, 2), date.mid(8, 2)};
    int ymd[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!StrToInt(parts[i], &ymd[i])) {
            *error = NotValidIntegerMessage(parts[i], where);
            return false;
        }
    }
    const QDate d(ymd[0], ymd[1], ymd[2]);
    // QDate accepts years before 1, so the range is tested separately; isValid catches days such
    // as February 30.
    if (ymd[0] < 1 || ymd[0] > 9999 || !d.isValid()) {
        *error = QStringLiteral("Invalid argument to date encode");
        return false;
    }
    const int colon = time.indexOf(QLatin1Char(':'));
    // Just the text before the first colon counts as the hour; minutes and seconds are not read.
    // Without a colon the hour text is empty, not the whole remainder.
    const QString hourText = colon < 0 ? QString() : time.left(colon);
    int hour = 0;
    if (!StrToInt(hourText, &hour)) {
        *error = NotValidIntegerMessage(hourText, where);
        return false;
    }
    // The result is filled in only after all parts have parsed, so a failed call leaves the
    // caller's StartTime as it was.
    out->form = StartTime::Form::DateAndHour;
    out->date = d;
    // An hour the list does not have shows the usual 06:00 rather than nothing.
    out->hour = hour >= 0 && hour <= 23 ? hour : 6;
    return true;
}

// The hour is written without a leading zero, and ParseStartTime reads it back up to the colon.
// The date must be valid, because a null one formats as empty text and leaves "T6:00:00".
QString FormatStartTime(const QDate &date, int hour)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + QString::number(hour) +
           QStringLiteral(":00:00");
}
