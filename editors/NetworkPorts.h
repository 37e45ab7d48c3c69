#pragma once

#include <QString>
#include <QStringList>

struct AppContext;
struct PairedList;

// The numbered devices of a machine: network cards, serial and parallel ports.
enum class DeviceKind { NetworkCard, SerialPort, ParallelPort };

struct DeviceSections
{
    QString prefix;       // "Network Card ", "Serial Port ", "Parallel Port "
    QString countSection; // "Network", "Ports"
    QString countKey;     // "CardCount", "SerialCount", "ParallelCount"
};
DeviceSections SectionsOf(DeviceKind kind);

// The add commands. Each tells the user through ctx.prompter what stopped it
// and returns true when it wrote the file (the views are then refilled).
bool AddNewNetworkCard(const AppContext &ctx, const QString &vmPath);
bool AddNewSerialPort(const AppContext &ctx, const QString &vmPath);
bool AddNewParallelPort(const AppContext &ctx, const QString &vmPath);

// The delete commands for the selected Hardware row (its caption and item
// number): a row of another kind is refused with a warning; there is no
// question. Returns true when the file was renumbered.
bool DeleteSelectedDevice(const AppContext &ctx, const QString &vmPath, DeviceKind kind,
                          const QString &caption, const QString &item);

// Removes section prefix+d and moves the sections after it down by one, each
// with its keys in stored order; the count key becomes one less. A count
// below 1 writes nothing. False with *error on a bad count or a failed write
// (the file is then as before).
bool RenumberSections(const AppContext &ctx, const QString &vmPath, const DeviceSections &sections,
                      int d, QString *error);

// One network card as its dialog shows it.
struct LanCard
{
    int model = 0; // position in the card catalogue; -1 none
    QString mac;
    QString vlan;
    int type = -1; // 0 user networking, 1 TAP networking, -1 neither
    QString tapId;
    QStringList listeners;
    QStringList connectors;
    QStringList redirectors;
    // Those of redirectors that listen on every address ("Open Redirectors");
    // the others listen on 127.0.0.1, as do all forwards of older files.
    QStringList openRedirectors;
};

// Card n of the machine; catalogue is the list LoadNicCatalogue filled.
LanCard ReadLanCard(const AppContext &ctx, const QString &vmPath, int n,
                    const PairedList &catalogue);
// Writes card n in the dialog's order. The MAC address must pass
// CheckMacAddress first.
bool WriteLanCard(const AppContext &ctx, const QString &vmPath, int n, const PairedList &catalogue,
                  const LanCard &card, QString *error);
// The card catalogue for the machine's architecture and machine id.
void LoadVmNics(const AppContext &ctx, const QString &vmPath, PairedList *list);

// Empty when mac is empty, "Auto" or six pairs of hexadecimal digits joined
// by ':' of a unicast address; otherwise the message for the user.
QString CheckMacAddress(const QString &mac);
// A port-forwarding entry ("tcp:8080::80"); empty *entry and the message
// when a field is empty or the host port is not 1 to 65535.
QString MakeRedirector(const QString &type, const QString &hostPort, const QString &guestPort,
                       QString *entry);
// A stored list: split at every '|', empty pieces kept; "" gives no entries.
QStringList SplitEntries(const QString &value);

// "Please ensure you have filled in all the fields!"
QString FillAllFieldsMessage();

// One serial port as its dialog shows it.
struct SerialPortSettings
{
    int type = -1; // 0 console, 1 host port, 2 file, 3 TCP; -1 none
    QString serial;
    QString ip;
    QString port;
    bool listen = false;
    bool wait = false;
    QString file;
};
bool ReadSerialPort(const AppContext &ctx, const QString &vmPath, int n, SerialPortSettings *out,
                    QString *error);
// Writes by type; the TCP keys only for TCP. Nothing for type -1.
bool WriteSerialPort(const AppContext &ctx, const QString &vmPath, int n,
                     const SerialPortSettings &port, QString *error);

struct ParallelPortSettings
{
    int type = -1; // 0 console, 1 file
    QString file;
};
bool ReadParallelPort(const AppContext &ctx, const QString &vmPath, int n,
                      ParallelPortSettings *out, QString *error);
bool WriteParallelPort(const AppContext &ctx, const QString &vmPath, int n,
                       const ParallelPortSettings &port, QString *error);
