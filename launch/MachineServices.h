#pragma once

#include <QString>
#include <QStringList>

struct AppContext;

// Firmware, TPM, disk bus and display settings of today's machines, and what
// a launch prepares for them before the emulator starts.

// Firmware row texts ([Hardware] "Firmware"); an empty value is BIOS.
extern const char *const kFirmwareBios;
extern const char *const kFirmwareUefi;
extern const char *const kFirmwareUefiSecure;
QStringList FirmwareChoices();
bool IsUefiFirmware(const QString &stored);

// Display row texts ([Hardware] "Display"); an empty value leaves the
// emulator's own window as before.
QStringList DisplayChoices();
bool DisplayListens(const QString &stored); // VNC or SPICE

// Disk bus texts ([Drives] "HDABus" ...); "SCSI" goes with the SCSI flag.
QStringList DiskBusChoices();

// What a new machine gets for the virtio RNG and balloon: on when its OS has
// the drivers built in (Linux and the BSDs), off otherwise.
bool OsHasVirtioDrivers(const QString &operatingSystem);

// Debian's ovmf package: the firmware code and the variable store template.
struct OvmfFiles
{
    QString code;
    QString varsTemplate;
    QString error; // set when a file is missing
};
QString DefaultOvmfFolder();
OvmfFiles FindOvmf(const QString &folder, bool secureBoot);

// The machine's own UEFI variable store and TPM state, stored names in its
// store folder: the keys [Hardware] "UEFI Vars" / "TPM State" once written,
// else named after the machine. The names are kept in the file so a renamed
// machine keeps its store and state.
QString UefiVarsName(const AppContext &ctx, const QString &vmPath);
QString TpmStateName(const AppContext &ctx, const QString &vmPath);

// The password a remote display asks for lives in a file only the user can
// read, one per machine (by its VMID), in the program folder's "secrets".
QString DisplaySecretPath(const AppContext &ctx, const QString &vmPath);
bool HasDisplayPassword(const AppContext &ctx, const QString &vmPath);
bool WriteDisplayPassword(const AppContext &ctx, const QString &vmPath, const QString &password,
                          QString *error);

// What the emulator gets from the launch besides its arguments.
struct MachineServices
{
    qint64 tpmPid = 0;
    int emulatorFd = -1;   // the emulator's end of the TPM connection
    QStringList extraArgs; // put before the described arguments
    QList<int> inheritedFds() const;
    // Closes the manager's copy once the emulator has it (or never will).
    void closeFds();
};

// The TPM device the argument string names; the launch adds the connection.
extern const char *const kTpmChardevId;

// Before the emulator starts: copies the variable store template when the
// machine has none, starts swtpm for a TPM machine. False with a message
// naming the missing package or file.
bool PrepareMachineServices(const AppContext &ctx, const QString &vmPath, MachineServices *out,
                            QString *error);
// Starts swtpm on stateFolder, connected to a socket pair: it ends as soon as
// the emulator holding the other end ends, however it ends (also when it
// never starts). Fills pid, emulatorFd and extraArgs; false with *error.
bool StartTpmEmulator(const QString &stateFolder, MachineServices *out, QString *error);

// What a deleted machine leaves: its variable store and TPM state.
void RemoveMachineServiceFiles(const AppContext &ctx, const QString &vmPath);

// A SPICE display is shown in Debian's remote-viewer when it is installed
// (and a desktop is there to show it); false when nothing was opened.
bool OpenSpiceViewer(const QString &vmPath);
