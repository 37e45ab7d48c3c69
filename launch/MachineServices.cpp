/*
 * Prepares what a virtual machine needs on the host around a QEMU launch (UEFI variable store, TPM
 * emulator, display password) and removes those files again with the machine.
 * PrepareMachineServices works from the machine's [Hardware] keys: the variable store is put in
 * place first, and swtpm is started last. What the emulator must receive comes back in
 * MachineServices as extra arguments and one open descriptor, which the caller hands on and then
 * releases with closeFds. Launch and removal derive file names through the same helpers, so both
 * reach the same files. The choice lists hold the texts that the tests here compare against.
 */
#include "launch/MachineServices.h"

#include "launch/QemuCompat.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Processes.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// These texts are also the stored values and are compared exactly, so rewording one would make
// machines that already store it count as not UEFI.
const char *const kFirmwareBios = "BIOS";
const char *const kFirmwareUefi = "UEFI";
const char *const kFirmwareUefiSecure = "UEFI with Secure Boot";
const char *const kTpmChardevId = "vttpmchr";

namespace {
const QString kHardware = QStringLiteral("Hardware");

// A stored name that stays inside the store folder: no folder part.
bool PlainName(const QString &name)
{
    // "." and ".." contain no slash but still name folders, so they are refused by themselves. A
    // name that merely contains dots, such as "a..fd", passes.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// The stored key wins while it is a plain name. Otherwise the name is derived: a machine called
// "win11" with no key gets "win11_VARS.fd". A stored "../x" is passed over in the same way, and
// PrepareMachineServices then writes the derived name in its place.
QString StoredName(const AppContext &ctx, const QString &vmPath, const QString &key,
                   const QString &suffix)
{
    const QString stored = ReadVMKey(vmPath, kHardware, key);
    if (PlainName(stored))
        return stored;
    return VMNameOfPath(vmPath) + suffix;
}

QString InStore(const AppContext &ctx, const QString &vmPath, const QString &name)
{
    // An empty result means the name could not be resolved, so callers test for it before touching
    // the disk.
    QString path;
    if (!ResolveImagePath(ctx, vmPath, name, &path))
        return {};
    return StoredPathToNative(ctx.programFolder, path);
}

// Gives a word fit to be a file name. A VMID keeps its value when the VM file is moved, but the
// fallback is a hash of the absolute path and changes with it.
QString MachineWord(const QString &vmPath)
{
    // No dot or slash can match, so an id read from the VM file cannot lead out of the secrets
    // folder.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString id =
        IniFile::readString(vmPath, QStringLiteral("General"), QStringLiteral("VMID"));
    if (plain.match(id).hasMatch())
        return id;
    return QString::fromLatin1(
        QCryptographicHash::hash(QFileInfo(vmPath).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(20));
}
} // namespace

QStringList FirmwareChoices()
{
    return {QLatin1String(kFirmwareBios), QLatin1String(kFirmwareUefi),
            QLatin1String(kFirmwareUefiSecure)};
}

bool IsUefiFirmware(const QString &stored)
{
    // An empty or unknown value is not UEFI, so such a machine gets no variable store.
    return stored == QLatin1String(kFirmwareUefi) || stored == QLatin1String(kFirmwareUefiSecure);
}

QStringList DisplayChoices()
{
    // "VNC" and "SPICE" are repeated as literals in DisplayListens and OpenSpiceViewer, so the
    // spellings must change together.
    return {QStringLiteral("Window (GTK)"), QStringLiteral("SDL"), QStringLiteral("VNC"),
            QStringLiteral("SPICE"), QStringLiteral("None")};
}

bool DisplayListens(const QString &stored)
{
    return stored == QLatin1String("VNC") || stored == QLatin1String("SPICE");
}

QStringList DiskBusChoices()
{
    return {QStringLiteral("IDE"), QStringLiteral("SCSI"), QStringLiteral("VirtIO")};
}

QString DefaultOvmfFolder()
{
    return QStringLiteral("/usr/share/OVMF");
}

// Either code and varsTemplate are both set, or only error is. The 4M pair is preferred when both
// sizes are installed.
OvmfFiles FindOvmf(const QString &folder, bool secureBoot)
{
    OvmfFiles f;
    // The Secure Boot store comes with Microsoft's keys enrolled, so the
    // signed loaders of current installers start.
    const QStringList code =
        secureBoot ? QStringList{QStringLiteral("OVMF_CODE_4M.secboot.fd"),
                                 QStringLiteral("OVMF_CODE.secboot.fd")}
                   : QStringList{QStringLiteral("OVMF_CODE_4M.fd"), QStringLiteral("OVMF_CODE.fd")};
    // Entry i here belongs to entry i of the code list, so both lists need the same length and
    // order. With only OVMF_CODE_4M.fd and OVMF_VARS.fd present, neither pair is complete and the
    // search fails.
    const QStringList vars =
        secureBoot
            ? QStringList{QStringLiteral("OVMF_VARS_4M.ms.fd"), QStringLiteral("OVMF_VARS.ms.fd")}
            : QStringList{QStringLiteral("OVMF_VARS_4M.fd"), QStringLiteral("OVMF_VARS.fd")};
    // Code and store must be of one size: take them as pairs.
    for (int i = 0; i < code.size(); ++i) {
        const QString c = folder + QLatin1Char('/') + code[i];
        const QString v = folder + QLatin1Char('/') + vars[i];
        if (QFileInfo(c).isFile() && QFileInfo(v).isFile()) {
            f.code = c;
            f.varsTemplate = v;
            return f;
        }
    }
    f.error = QStringLiteral("This machine starts with UEFI firmware, which comes with "
                             "Debian's \"ovmf\" package: %1 is missing. Install the package "
                             "(apt install ovmf) or choose BIOS as the firmware.")
                  .arg(folder + QLatin1Char('/') + code.first());
    return f;
}

QString UefiVarsName(const AppContext &ctx, const QString &vmPath)
{
    return StoredName(ctx, vmPath, QStringLiteral("UEFI Vars"), QStringLiteral("_VARS.fd"));
}

QString TpmStateName(const AppContext &ctx, const QString &vmPath)
{
    return StoredName(ctx, vmPath, QStringLiteral("TPM State"), QStringLiteral(".tpm"));
}

QString DisplaySecretPath(const AppContext &ctx, const QString &vmPath)
{
    return ctx.programFile(QStringLiteral("secrets/") + MachineWord(vmPath) +
                           QStringLiteral(".display"));
}

bool HasDisplayPassword(const AppContext &ctx, const QString &vmPath)
{
    // QFileInfo gives size 0 for a missing file, so no file and an empty file both mean that no
    // password is set.
    return QFileInfo(DisplaySecretPath(ctx, vmPath)).size() > 0;
}

// The password goes to a ".new" file that replaces the old one by rename, so a reader finds the
// old password or the whole new one. An empty password leaves an empty file, which
// HasDisplayPassword reports as none. error may be null.
bool WriteDisplayPassword(const AppContext &ctx, const QString &vmPath, const QString &password,
                          QString *error)
{
    const QString path = DisplaySecretPath(ctx, vmPath);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner)) {
        if (error)
            *error = QStringLiteral("Unable to write to %1").arg(folder);
        return false;
    }
    // Made private before a byte of the password is in it.
    const QByteArray native = QFile::encodeName(path + QStringLiteral(".new"));
    // The mode given to open counts only for a file it creates. A leftover ".new" keeps its old
    // mode, which is why fchmod follows before the write.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const QByteArray bytes = password.toUtf8();
    // Each step runs only if the one before it succeeded, and a short write counts as failure. The
    // data is synced before the rename, so the final name is not given to unwritten content.
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
              ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() &&
              ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    ok = ok && ::rename(native.constData(), QFile::encodeName(path).constData()) == 0;
    // On failure the partial file goes and an earlier password stays in force.
    if (!ok) {
        ::unlink(native.constData());
        if (error)
            *error = QStringLiteral("Unable to write to %1").arg(path);
    }
    return ok;
}

QList<int> MachineServices::inheritedFds() const
{
    // The socket is created close-on-exec, so the emulator gets it only if the runner is told to
    // pass it on.
    return emulatorFd >= 0 ? QList<int>{emulatorFd} : QList<int>{};
}

void MachineServices::closeFds()
{
    // swtpm sees the connection end only when every copy of this descriptor is closed, so one kept
    // open here would keep it alive after the emulator. The reset to -1 makes a second call
    // harmless.
    if (emulatorFd >= 0)
        ::close(emulatorFd);
    emulatorFd = -1;
}

// error must not be null here. *out is written only on success, so a failed start leaves the
// caller nothing to close.
bool StartTpmEmulator(const QString &stateFolder, MachineServices *out, QString *error)
{
    const QString swtpm = QStandardPaths::findExecutable(QStringLiteral("swtpm"));
    if (swtpm.isEmpty()) {
        *error = QStringLiteral("This machine has a TPM, which comes from Debian's \"swtpm\" "
                                "package: the program swtpm is not installed. Install the "
                                "package (apt install swtpm swtpm-tools) or switch the TPM off.");
        return false;
    }
    if (!QDir().mkpath(stateFolder) ||
        !QFile::setPermissions(stateFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner)) {
        *error = QStringLiteral("Unable to write to %1").arg(stateFolder);
        return false;
    }
    // No socket in the file system: nobody else can reach this TPM, and when
    // the emulator's end closes swtpm ends (--terminate).
    int pair[2] = {-1, -1};
    // Close-on-exec on both ends keeps them out of unrelated child processes; each end is then
    // passed on by name to the one program that needs it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = QStringLiteral("The TPM emulator cannot be connected: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Commas separate the parts of the --tpmstate option, so one inside the path is doubled:
    // "/vm/a,b" becomes "/vm/a,,b".
    QString escaped = stateFolder;
    escaped.replace(QLatin1Char(','), QStringLiteral(",,"));
    ProcessRunner runner;
    // The runner is destroyed when this function returns, while swtpm has to go on running.
    runner.setCaptureOutput(false);
    runner.setInheritedFds({pair[0]});
    QString why;
    // clientfd carries the descriptor's number as text, so swtpm must inherit it under that same
    // number. Our copy of this end is closed afterwards whether or not the start worked.
    const bool started = runner.start(
        swtpm,
        {QStringLiteral("socket"), QStringLiteral("--tpm2"), QStringLiteral("--tpmstate"),
         QStringLiteral("dir=%1,mode=0600").arg(escaped), QStringLiteral("--ctrl"),
         QStringLiteral("type=unixio,clientfd=%1").arg(pair[0]), QStringLiteral("--terminate")},
        ProcessPriority::Normal, &why);
    ::close(pair[0]);
    if (!started) {
        ::close(pair[1]);
        *error = QStringLiteral("The TPM emulator swtpm did not start: %1").arg(why);
        return false;
    }
    out->tpmPid = runner.processId();
    out->emulatorFd = pair[1];
    // With descriptor 23 this gives "socket,id=vttpmchr,fd=23". The number is valid in the
    // emulator only if inheritedFds is applied to its runner.
    out->extraArgs
        << QStringLiteral("-chardev")
        << QStringLiteral("socket,id=%1,fd=%2").arg(QLatin1String(kTpmChardevId)).arg(pair[1]);
    return true;
}

bool PrepareMachineServices(const AppContext &ctx, const QString &vmPath, MachineServices *out,
                            QString *error)
{
    const QString firmware = ReadVMKey(vmPath, kHardware, QStringLiteral("Firmware"));
    if (IsUefiFirmware(firmware)) {
        const OvmfFiles ovmf =
            FindOvmf(DefaultOvmfFolder(), firmware == QLatin1String(kFirmwareUefiSecure));
        // This is checked on each UEFI launch, even when the machine already has its store, so a
        // missing package is reported here and not by the emulator.
        if (!ovmf.error.isEmpty()) {
            *error = ovmf.error;
            return false;
        }
        const QString name = UefiVarsName(ctx, vmPath);
        const QString vars = InStore(ctx, vmPath, name);
        if (vars.isEmpty()) {
            *error = QStringLiteral("The store folder of this machine cannot be found");
            return false;
        }
        // An existing store is never replaced, since it holds the guest's boot entries and
        // enrolled keys. A new one is completed under ".new" first, so a half-made copy is not
        // taken for a store at the next launch.
        if (!QFileInfo::exists(vars)) {
            // Copied, then made writable: the template is read-only.
            if (!QFile::copy(ovmf.varsTemplate, vars + QStringLiteral(".new")) ||
                !QFile::setPermissions(vars + QStringLiteral(".new"),
                                       QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
                !QFile::rename(vars + QStringLiteral(".new"), vars)) {
                // QFile::copy does not overwrite, so a leftover ".new" would make the next try
                // fail.
                QFile::remove(vars + QStringLiteral(".new"));
                *error = QStringLiteral("Unable to write to %1").arg(vars);
                return false;
            }
        }
        // The VM file is written only when the name differs, so ordinary launches leave it alone.
        // RemoveMachineServiceFiles depends on this key and skips the store without it.
        if (ReadVMKey(vmPath, kHardware, QStringLiteral("UEFI Vars")) != name &&
            !WriteVMKey(vmPath, kHardware, QStringLiteral("UEFI Vars"), name, error))
            return false;
    }
    // The TPM comes last because it leaves a process and an open descriptor behind; no later step
    // can fail and strand them.
    if (ReadVMKey(vmPath, kHardware, QStringLiteral("TPM")) == QLatin1String("Yes")) {
        const QString name = TpmStateName(ctx, vmPath);
        const QString state = InStore(ctx, vmPath, name);
        if (state.isEmpty()) {
            *error = QStringLiteral("The store folder of this machine cannot be found");
            return false;
        }
        // Recorded before swtpm starts, so a state folder does not come into being without the key
        // that lets removal find it.
        if (ReadVMKey(vmPath, kHardware, QStringLiteral("TPM State")) != name &&
            !WriteVMKey(vmPath, kHardware, QStringLiteral("TPM State"), name, error))
            return false;
        if (!StartTpmEmulator(state, out, error))
            return false;
    }
    return true;
}

// Call this while the VM file can still be read: the VMID and both names come from it.
void RemoveMachineServiceFiles(const AppContext &ctx, const QString &vmPath)
{
    QFile::remove(DisplaySecretPath(ctx, vmPath));
    // Only what this program named: a key pointing elsewhere is left alone.
    for (const auto &[key, suffix] :
         {std::pair{QStringLiteral("UEFI Vars"), QStringLiteral("_VARS.fd")},
          std::pair{QStringLiteral("TPM State"), QStringLiteral(".tpm")}}) {
        const QString stored = ReadVMKey(vmPath, kHardware, key);
        // An empty key means no launch recorded such a file, so one that happens to have the
        // derived name is not touched.
        if (stored.isEmpty())
            continue;
        const QString path = InStore(ctx, vmPath, StoredName(ctx, vmPath, key, suffix));
        const QFileInfo info(path);
        // isDir follows links, so without this test a link to a folder would have the contents of
        // its target deleted.
        if (path.isEmpty() || info.isSymLink())
            continue;
        // The variable store is a file and the TPM state a folder; if neither exists, nothing
        // happens.
        if (info.isDir())
            QDir(path).removeRecursively();
        else if (info.isFile())
            QFile::remove(path);
    }
}

// Meant to be called once the emulator is known to be running, as the viewer connects to it
// straight away. True says only that the viewer was started, not that it connected.
bool OpenSpiceViewer(const QString &vmPath)
{
    const auto key = [&vmPath](const char *name) {
        return IniFile::readString(vmPath, kHardware, QLatin1String(name));
    };
    if (key("Display") != QLatin1String("SPICE"))
        return false;
    const QString viewer = QStandardPaths::findExecutable(QStringLiteral("remote-viewer"));
    if (viewer.isEmpty() ||
        (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")))
        return false;
    bool ok = false;
    // A missing or non-numeric value counts as 0. The port is 5900 plus the number, so "3" gives
    // 5903 and "abc" gives 5900; the emulator has to listen on the same sum.
    const int number = key("VNC Number").toInt(&ok);
    ProcessRunner runner;
    runner.setCaptureOutput(false);
    return runner.start(viewer,
                        {QStringLiteral("spice://127.0.0.1:%1").arg(5900 + (ok ? number : 0))},
                        ProcessPriority::Normal);
}

bool OsHasVirtioDrivers(const QString &operatingSystem)
{
    // Words match anywhere in the text and in either case: "FreeBSD 14" matches through "bsd",
    // while "Windows 11" and an empty text match nothing.
    for (const char *word : {"linux", "debian", "ubuntu", "fedora", "mint", "arch", "suse",
                             "centos", "red hat", "alpine", "bsd"})
        if (operatingSystem.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}
