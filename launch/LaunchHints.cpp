/*
 * Compares a machine's settings with what its system needs and words the result for the user.
 * LaunchHints collects the advice, and QuickEndNotice puts it below a line on how long the
 * emulator ran.
 */
#include "launch/LaunchHints.h"

#include "disks/MediaDetect.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

QStringList LaunchHints(const QString &programFolder, const QString &vmPath)
{
    auto key = [&](const char *section, const char *name) {
        return IniFile::readString(vmPath, QLatin1String(section), QLatin1String(name));
    };
    QStringList hints;
    const QString cdrom = key("Drives", "CDROM");
    // The image is opened only for an x86 machine not set to 64 bit and with a CD-ROM entered.
    if (key("General", "Arc") == QLatin1String("x86") &&
        key("Hardware", "CPUArc") != QLatin1String("64 Bit") && !cdrom.isEmpty()) {
        const MediaInfo media = InspectMedia(StoredPathToNative(programFolder, cdrom));
        if (media.needs64BitPc())
            hints << QStringLiteral("The system on the CD-ROM needs a 64-bit processor, and this "
                                    "machine has a 32-bit one: set \"CPU Type\" in the Hardware "
                                    "view to \"64 Bit\".");
    }
    int ram = 0;
    int minimum = 0;
    // A value that is missing or not a number drops the hint. RAM 256 with a minimum of 512 gives
    // one; equal values do not.
    if (StrToInt(key("Hardware", "RAM"), &ram) &&
        StrToInt(key("General", "OS Minimum RAM"), &minimum) && minimum > 0 && ram < minimum) {
        const QString os = key("General", "Operating System");
        hints << QStringLiteral("%1 needs at least %2 MB of memory, and this machine has %3 MB: "
                                "raise \"RAM (Memory)\" in the Hardware view.")
                     .arg(os.isEmpty() ? QStringLiteral("The operating system") : os)
                     .arg(minimum)
                     .arg(ram);
    }
    return hints;
}

QString QuickEndNotice(const QString &vmName, int secondsRun, const QStringList &hints)
{
    // 0 seconds is a real run and is reported; only a negative value means there was no start.
    if (hints.isEmpty() && secondsRun < 0)
        return QString();
    QString text =
        secondsRun >= 0
            ? QStringLiteral("%1 ended %2 seconds after it started.\n").arg(vmName).arg(secondsRun)
            : QString();
    if (!hints.isEmpty())
        text += hints.join(QLatin1Char('\n'));
    // Removes the line break left at the end when there are no hints.
    return text.trimmed();
}
