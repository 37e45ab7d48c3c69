#pragma once

#include <QList>
#include <QString>

struct AppContext;

// A libvirt host the user added: a name to show and a connection URI. No
// password is ever kept: libvirt authenticates on its own.
struct LibvirtHost
{
    QString name;
    QString uri;
    bool operator==(const LibvirtHost &o) const { return name == o.name && uri == o.uri; }
};

// [libvirt Hosts] of vantrel.ini: "Count", "Name N", "URI N".
QList<LibvirtHost> ReadLibvirtHosts(const AppContext &ctx);
// Replaces the list in one write; false with *error when it cannot be written.
bool WriteLibvirtHosts(const AppContext &ctx, const QList<LibvirtHost> &hosts, QString *error);

// "" when the URI can be added, else why not: empty, not a URI, a password
// inside it, or a second entry for the same URI.
QString CheckHostUri(const QString &uri, const QList<LibvirtHost> &hosts);

// The local URIs whose daemon socket is there: qemu:///session (the user's
// runtime folder) and qemu:///system (/run/libvirt). Looks at the sockets
// only, without loading libvirt.
QList<LibvirtHost>
ReachableLocalHosts(const QString &runtimeFolder,
                    const QString &systemFolder = QStringLiteral("/run/libvirt"));
