#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

// What one emulator program accepts, read from its help texts.
struct EmulatorProbe
{
    bool valid = false;                    // false: the program could not be asked
    QString program;                       // path the answers belong to
    QVersionNumber version;                // empty when the banner had none
    QSet<QString> options;                 // "-soundhw", "-rtc", ... as listed by -help
    QHash<QString, QString> devices;       // device name -> bus ("PCI", "ISA", "usb-bus", "")
    QHash<QString, QString> deviceAliases; // lower-case name or alias -> device name
    QStringList machines;                  // names and aliases from -machine help
    QStringList audioDrivers;              // from -audiodev help
    // Machine properties by machine name, filled on demand (-machine M,help).
    QHash<QString, QSet<QString>> machineProperties;

    bool hasOption(const QString &option) const { return options.contains(option); }
    bool hasDevice(const QString &name) const { return devices.contains(name); }
    // The device name for a name or alias in any letter case, or empty.
    QString deviceName(const QString &nameOrAlias) const;
    QString deviceBus(const QString &name) const { return devices.value(name); }
    bool hasAudioDriver(const QString &driver) const { return audioDrivers.contains(driver); }
    bool olderThan(int major, int minor) const
    {
        return !version.isNull() && version < QVersionNumber(major, minor);
    }
};

// Parsers of the four help texts (exposed so that they can be checked on
// captured output).
void ParseHelpText(const QString &text, EmulatorProbe *probe);
void ParseDeviceHelp(const QString &text, EmulatorProbe *probe);
QStringList ParseMachineHelp(const QString &text);
QStringList ParseAudiodevHelp(const QString &text);
QSet<QString> ParseMachinePropertyHelp(const QString &text);

// Asks the program now (four queries in parallel, all within one time-out).
EmulatorProbe ProbeEmulatorNow(const QString &program, int timeoutMs = 5000);

// The probe of a program, asked at most once per program file (path and
// modification time) and run; later calls return the cached answers.
// Thread-safe; concurrent callers for one program share one probe.
EmulatorProbe ProbeEmulator(const QString &program);

// Starts probing in the background so that a later ProbeEmulator returns at
// once; returns immediately.
void WarmUpProbe(const QString &program);

// True when ProbeEmulator(program) would answer at once; starts the probe
// when it has not begun.
bool ProbeIsReady(const QString &program);

// Keeps the answers between runs in the user's cache folder
// ($XDG_CACHE_HOME/vantrel/emulator-probes.json); the programs call it at start.
void UseUserProbeCache();

// Machine properties of machine on program (cached like the probe); empty
// when the program cannot list them.
QSet<QString> ProbeMachineProperties(const QString &program, const QString &machine);

// Keeps the answers in path as well (by path, modification time and size),
// so later runs need not ask again; empty: memory only. Call once at start.
void SetProbeCacheFile(const QString &path);

// Forgets every probe cached in memory.
void ClearProbeCache();
