#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct AppContext;
struct EmulatorProbe;

// What really gets started for a described argument string.
struct AdaptedCommand
{
    QStringList argv;         // arguments after the program
    QStringList notes;        // one line per rewrite or dropped option
    QString refusal;          // not empty: nothing may be started, tell the user this
    bool silentSound = false; // sound on, but the host has no output for it
};

// The saved states of the disk that -loadvm restores from (hard disk A), as
// its image tool lists them.
struct SavedStates
{
    bool listed = false; // the listing was read; otherwise -loadvm passes as stored
    QStringList ids;     // index-aligned with tags
    QStringList tags;
    QString image; // for the messages
    QString shown; // the Snapshot row's text ([Advanced] "SavedState")
};

// What the rewrite needs besides the argv and the probe; gathered from the
// machine and the host by AdaptForEmulator, hand-made in tests.
struct RewriteInputs
{
    QString audioDriver;          // [Advanced] "AOItem": dsound, sdl, wav, fmod, none
    QStringList hostAudioDrivers; // drivers the host can serve, most wanted first
    QString wavPath;              // where the "wav" driver writes
    bool kvmUsable = false;       // KVM openable and the program's target is the host's
    bool disableAccel = false;    // [Hardware] "Disable Accelerator" is "Yes"
    QString qmpSocket;            // the machine's control socket; empty: none
    SavedStates savedStates;      // read only when the string has -loadvm
    QString qmpEventSocket;       // the window's socket for the machine's events; empty: none
    // The format of an image file ("qcow2", "raw"...; empty: not an image
    // file); unset: images are passed as built.
    std::function<QString(const QString &)> imageFormat;
    // Port forwards ("tcp:8080::80") that listen on every address; all
    // others listen on 127.0.0.1 only.
    QStringList openForwards;
};

// The control socket of a machine's emulator, found from its file alone: the
// user's runtime folder + "/vantrel/" + its [General] "VMID" (a hash of the
// path when that is empty or not a plain word) + ".qmp".
QString QmpSocketPath(const QString &vmPath);
// Its file name alone.
QString QmpSocketName(const QString &vmPath);
// A second control socket beside it (".events.qmp"), which the window keeps
// open to follow the machine's events; the emulator serves one connection per
// socket, so the first stays free for commands.
QString QmpEventSocketPath(const QString &vmPath);
// The folder of the control sockets, made private to the user when missing.
QString QmpSocketFolder();

// The option that opens a control socket at path (commas doubled, as the
// emulator's option syntax wants).
QStringList QmpSocketOption(const QString &path);

// Rewrites, in argv, only what the probed program lacks into today's
// equivalent; everything it still accepts passes unchanged. Pure.
AdaptedCommand RewriteArguments(const QStringList &argv, const EmulatorProbe &probe,
                                const RewriteInputs &in);

// The machine named by -M/-machine in argv ("" when none).
QString MachineOfArguments(const QStringList &argv);

// True when the rewrite of argv would look at machine properties (an ACPI,
// HPET or boot-check switch the program no longer has).
bool NeedsMachineProperties(const QStringList &argv, const EmulatorProbe &probe);

// The format an image file really has, from its first bytes ("qcow2",
// "vmdk", "vdi", "vpc", "vhdx", "qed", "luks", "parallels", else "raw");
// empty when path is not a readable file or block device.
QString DetectImageFormat(const QString &path);

// Host facts: KVM usable for program's target; audio drivers the host serves,
// most wanted first (empty when the host has no sound output).
bool KvmUsableFor(const QString &program);
QStringList HostAudioDrivers();

// Host facts and the machine's wishes, as AdaptForEmulator uses them.
RewriteInputs InputsFor(const AppContext &ctx, const QString &vmPath, const QString &program);

// The saved states of the machine's hard disk A, listed with its image tool.
SavedStates SavedStatesOf(const AppContext &ctx, const QString &vmPath);

// Splits the argument string into argv. A host folder drive is stored as
// fat:"PATH" and built into file="fat:"PATH"", whose nested quotes would split
// a PATH with a blank in two; it stays one argument, its commas doubled for
// the emulator's option syntax.
QStringList SplitLaunchArguments(const QString &arguments);

// Splits arguments, probes program (cached) and rewrites with the given inputs.
AdaptedCommand AdaptWithInputs(const QString &program, const QString &arguments,
                               const RewriteInputs &in);

// Splits the described argument string into argv and rewrites what the
// emulator program at `program` no longer accepts into today's equivalent.
// The machine at vmPath supplies what the rewrite needs (audio driver,
// acceleration wishes, the saved states when the string restores one). A
// program that cannot be probed gets the split string unchanged.
AdaptedCommand AdaptForEmulator(const AppContext &ctx, const QString &vmPath,
                                const QString &program, const QString &arguments);
