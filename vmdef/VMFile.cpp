/*
 * Addresses a virtual machine by the path of its INI definition file, and reads, changes, creates
 * and checks such files. Single-key writes go through the multi-key write, so both share one link
 * check and one error text. New files are built from two constant line tables with one variable
 * line between them. The functions keep no state between calls, so each answer reflects the file
 * system at that moment. Reading a key does not run the readability check at the end; a caller
 * wanting its message must ask for it separately.
 */
#include "vmdef/VMFile.h"

#include "platform/AtomicWrite.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ProfileText.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool IsVmPath(const QString &vmPath)
{
    return !vmPath.isEmpty() && vmPath != QLatin1String("TOP");
}

QString ReadVMKey(const QString &vmPath, const QString &section, const QString &key)
{
    if (!IsVmPath(vmPath))
        return QString();
    return IniFile::readString(vmPath, section, key);
}

QString NotValidVMInteger(const QString &vmPath, const QString &section, const QString &key,
                          const QString &text)
{
    // Only builds the message: the text is not parsed here and the file is not opened. KeyLocation
    // takes the key before the section, the reverse of this function's own order.
    return NotValidIntegerMessage(text, KeyLocation(key, section, vmPath));
}

bool SameVmFile(const QString &a, const QString &b)
{
    // Identical non-empty spellings match without touching the disk, so this also holds for a file
    // that does not exist.
    if (a == b)
        return !a.isEmpty();
    // Resolves links and relative parts. The canonical path of a missing file is empty, so without
    // the emptiness test below two different missing files would count as the same one.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

QString VMFileIsLinkReason()
{
    return QStringLiteral("The file is a symbolic link; a virtual machine is only changed "
                          "through a file of its own. Replace the link with a copy of the file.");
}

bool WriteVMKey(const QString &vmPath, const QString &section, const QString &key,
                const QString &value, QString *error)
{
    return WriteVMKeys(vmPath, {{section, key, value}}, error);
}

bool WriteVMKeys(const QString &vmPath, const VMKeyWrites &keys, QString *error)
{
    const QString &file = vmPath;
    // A VM file that is a link could make a write land in any file the link
    // names (another machine's, one of the program's own): it is only read.
    if (QFileInfo(file).isSymLink()) {
        if (error)
            *error = UnableToWriteMessage(file) + QLatin1Char('\n') + VMFileIsLinkReason();
        return false;
    }
    // The path test comes first, so an empty path or "TOP" never reaches the INI writer and fails
    // with the same message as a failed write.
    if (!IsVmPath(file) || !IniFile::writeStrings(file, keys)) {
        if (error)
            *error = UnableToWriteMessage(file);
        return false;
    }
    return true;
}

static const char *const kTemplateHead[] = {
    "//PLEASE NOTE YOU SHOULD NEVER MANUALLY ALTER THIS FILE - DOING SO WILL! CAUSE PROBLEMS",
    "//WITH VANTREL!",
    "[General]",
    "Version=2.0",
    "Window Title={VM NAME}",
    "Operating System=",
    "Last Run=",
    "Qemu Path={VT}\\qemu",
    "Status=Stopped",
    "StatusID=",
    "[Hardware]",
    "RAM=",
    "Enable USB=No",
    "Full Screen Display=No",
    "Do Not Start CPU=No",
    "Simulate ISA=No",
    "Use Local Time=Yes",
    "Dock Vantrel=No",
    "Do Not Apply=No",
    "Disable Accelerator=No",
};

// Continues the [Hardware] section opened in the head table, so its first lines, up to "[Drives]",
// belong there.
static const char *const kTemplateTail[] = {
    "Enable WIN2K Hack=No",
    "Enable USB=No",
    "Enable Bluetooth=No",
    "BTKeyboard=No",
    "Hard Disk Size=",
    "Full Acceleration=No",
    "Processors=1",
    "semihosting=No",
    "VNC Server=No",
    "VNC Number=1",
    "Keyboard=en-us",
    "KeyboardIndex=5",
    "USB Tablet=No",
    "Network=Yes",
    "[Drives]",
    "HDA=",
    "HDB=",
    "HDC=",
    "HDD=",
    "CDROM=",
    "FloppyA=",
    "FloppyB=",
    "Boot Drive=Hard Disk",
    "Boot Drive ID=0",
    "[Audio]",
    "Enable Sound=Yes",
    "[Network]",
    "[Advanced]",
    "Audio Output=Direct Sound",
    "AOID=0",
    "AOItem=dsound",
    "OverrideAll=No",
    "OverrideString=",
    "SavedState=",
    "USBString=",
    "SDL=No",
    "NoReboot=No",
    "ACPI=No",
    "Process=Normal",
    "Debug=No",
    "Monitor=No",
    "Name=No",
    "MachineTypeIndex=0",
    "ProcessIndex=1",
    "Enable HAL Hack=No",
    "Disable Boot Signiture=No",
    "Disable HPET=No",
    "Bios=Default",
    "Start Time=Now",
    "[USB Devices]",
    "Count=0",
    "[Ports]",
    "SerialCount=1",
    "ParallelCount=1",
    "[Serial Port 1]",
    "SerialTy=0",
    "Serial=Console",
    "IP=0.0.0.0",
    "Port=4444",
    "listen=0",
    "wait=0",
    "[Parallel Port 1]",
    "ParallelTy=0",
    "Parallel=Console",
};

QByteArray VMTemplateBytes(bool clientEnabled)
{
    QByteArray text;
    for (const char *line : kTemplateHead)
        text += QByteArray(line) + "\r\n";
    // Falls between the tables and so inside [Hardware]; moving it past the tail would put the key
    // under [Parallel Port 1]. Placeholders such as {VM NAME} are emitted literally.
    text += clientEnabled ? "Vantrel Client=Yes\r\n" : "Vantrel Client=Disabled\r\n";
    for (const char *line : kTemplateTail)
        text += QByteArray(line) + "\r\n";
    return text;
}

bool WriteVMTemplate(const QString &path, bool clientEnabled)
{
    return WriteFileAtomically(path, VMTemplateBytes(clientEnabled));
}

QString VMNameOfPath(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // "Old PC.ini" has 10 characters and gives "Old PC". For a name shorter than four the clamp
    // yields an empty text; a negative length would make left() return the whole name.
    return name.left(qMax(0, name.size() - 4));
}

QList<int> NumberedSectionsToVisit(const QString &path, const QString &prefix, int count, bool *all)
{
    QList<int> numbers;
    // A zero or negative count also ends here, with an empty list and *all true.
    if (count <= kLiteralSectionLimit) {
        *all = true;
        for (int n = 1; n <= count; ++n)
            numbers << n;
        return numbers;
    }
    *all = false;
    // A set, because section names differing only in case or outer blanks give the same number,
    // which must be visited once.
    QSet<int> present;
    const QString lowerPrefix = prefix.toLower();
    const QStringList names = IniFile::sectionNames(path);
    for (const QString &raw : names) {
        const QString name = raw.trimmed().toLower();
        if (!name.startsWith(lowerPrefix))
            continue;
        const QString digits = name.mid(lowerPrefix.size());
        bool ok = false;
        // With prefix "Serial Port " and count 100, "serial port 7" yields 7, while "Serial Port
        // 07" and "Serial Port 101" are dropped. Digits too large for an int clear ok.
        const int n = digits.toInt(&ok);
        // Only the plain decimal spelling names the same section as prefix + N.
        if (ok && n >= 1 && n <= count && QString::number(n) == digits)
            present.insert(n);
    }
    numbers = present.values();
    // QSet has no defined order, so the ascending result depends on this sort.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString VMFileProblem(const QString &path)
{
    // stat follows links: a link to a regular file is judged by its target, and a dangling one
    // counts as missing.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? QString()
                   : QStringLiteral("Cannot read %1: %2")
                         .arg(path, QString::fromLocal8Bit(strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("Cannot read %1: it is not a regular file.").arg(path);
    // A file of exactly the limit still passes.
    if (st.st_size > ProfileText::MaxFileSize)
        return QStringLiteral("Cannot read %1: at %2 bytes it is far too large for a virtual "
                              "machine file (the limit is %3 bytes).")
            .arg(path)
            .arg(qint64(st.st_size))
            .arg(ProfileText::MaxFileSize);
    // stat needs no read permission on the file itself, so an unreadable file gets this far and is
    // caught only here.
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
        return QStringLiteral("Cannot read %1: %2")
            .arg(path, QString::fromLocal8Bit(strerror(errno)));
    return QString();
}
