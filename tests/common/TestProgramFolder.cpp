/*
 * Sets up a program folder for tests and fills it with files and VMs. A VM file starts as the
 * standard template and then gets its keys written over it; addCreatedVm() is addVm() with a fixed
 * set of keys. lockFolder() makes a folder refuse new files, so that write failures can be tested.
 */
#include "TestProgramFolder.h"

#include "platform/IniFile.h"
#include "shell/Startup.h"
#include "vmdef/VMFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

TestProgramFolder::TestProgramFolder(bool createTables)
{
    // Must be set before OpenTables(), which learns the folder only from the context.
    m_ctx.programFolder = m_dir.path();
    if (createTables)
        OpenTables(m_ctx);
}

QString TestProgramFolder::writeFile(const QString &relative, const QByteArray &bytes)
{
    const QString p = m_dir.filePath(relative);
    // Creates missing parent folders, as opening a file for writing does not.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return p;
}

// With no folder given, the name "vm" becomes VMs/vm.vm2 under the program folder. The returned
// path is the one to use for reading or changing the VM later.
QString TestProgramFolder::addVm(const QString &name, const QList<QStringList> &keys,
                                 const QString &folder)
{
    const QString dir = folder.isEmpty() ? m_dir.filePath(QStringLiteral("VMs")) : folder;
    QDir().mkpath(dir);
    const QString p = dir + QLatin1Char('/') + name + QStringLiteral(".vm2");
    WriteVMTemplate(p, false);
    // Written after the template and in list order, so a key given here replaces the template's
    // value and the last of two equal keys wins.
    for (const QStringList &k : keys)
        IniFile::writeString(p, k.value(0), k.value(1), k.value(2));
    return p;
}

QString TestProgramFolder::addCreatedVm(const QString &name, const QString &hda)
{
    // The values are fixed, so each test starts from the same VM. Related keys must change
    // together: "Video Card", "VideoID" and "VID" describe one device, and "CardCount" matches the
    // single "Network Card 1" section. Keys without a value are written as well, so that they
    // exist but are empty.
    return addVm(name, {{"General", "VMID", "k3Tz9qW1mB7xYc2N5pLa"},
                        {"Hardware", "RAM", "64"},
                        {"Drives", "HDA", hda},
                        {"General", "PortID", "60001"},
                        {"General", "VM Store", "Default VM Store"},
                        {"General", "Operating System", ""},
                        {"General", "Arc", "x86"},
                        {"Hardware", "CPUArc", "32 Bit"},
                        {"Hardware", "CPUType", "Qemu 32 Bit"},
                        {"Hardware", "CID", "qemu32"},
                        {"Hardware", "MID", "pc"},
                        {"Hardware", "MachineType", "Standard ACPI PCI Based PC"},
                        {"Audio", "SoundCard", "ENSONIQ AudioPCI ES1370"},
                        {"Audio", "SoundID", "0"},
                        {"Audio", "SID", "es1370"},
                        {"Network Card 1", "Lan Card", "Realtek 8139"},
                        {"Network Card 1", "Lan Card ID", "0"},
                        {"Network Card 1", "LID", "rtl8139"},
                        {"Network Card 1", "VLAN", "0"},
                        {"Network Card 1", "VLAN Type", "User Networking"},
                        {"Network Card 1", "MAC", "Auto"},
                        {"Network Card 1", "Redirectors", ""},
                        {"Network Card 1", "Listeners", ""},
                        {"Network Card 1", "Connectors", ""},
                        {"Network", "CardCount", "1"},
                        {"Hardware", "Video Card", "Cirrus Logic GD5446"},
                        {"Hardware", "VideoID", "0"},
                        {"Hardware", "VID", "cirrus"},
                        {"Hardware", "Kernel", ""},
                        {"Hardware", "Initrd", ""},
                        {"General", "VM Store ID", "0"},
                        {"General", "Qemu EXE", "qemu.exe"},
                        {"Hardware", "Vantrel Client", "No"}});
}

QByteArray TestProgramFolder::readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns whether the folder is now in the wanted state. False after a lock means that files can
// still be created there, so a test relying on the lock cannot give a meaningful result.
bool TestProgramFolder::lockFolder(const QString &dir, bool lock)
{
    QProcess p;
    // The immutable attribute is tried first because it stops even root, but setting it needs
    // privileges and a file system that supports it.
    p.start(QStringLiteral("chattr"), {lock ? QStringLiteral("+i") : QStringLiteral("-i"), dir});
    if (p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    // The fallback when chattr is absent or fails: taking away write permission stops an ordinary
    // user.
    QFile::setPermissions(dir, lock ? QFile::ReadOwner | QFile::ExeOwner
                                    : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Root ignores permission bits, so the lock is tested by creating a file. For root the file
    // opens, refused is false, the file is removed and a lock returns false; for an ordinary user
    // the open fails and it returns true.
    QFile probe(dir + QStringLiteral("/probe"));
    const bool refused = !probe.open(QIODevice::WriteOnly);
    if (!refused)
        probe.remove();
    return !lock || refused;
}
