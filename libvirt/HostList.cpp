/*
 * Keeps the user's libvirt hosts in the settings as a count and entries numbered from 1, checks a
 * URI before it joins them, and finds local daemons by their sockets. The count decides how many
 * entries a read looks at, so a write sends it together with the entries. The URI check and the
 * socket search change nothing stored.
 */
#include "libvirt/HostList.h"

#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/ProgramSettings.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

namespace {

bool IsSocket(const QString &path)
{
    struct stat st;
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

QList<LibvirtHost> ReadLibvirtHosts(const AppContext &ctx)
{
    QList<LibvirtHost> hosts;
    int count = 0;
    if (!StrToInt(ReadSetting(ctx, Settings::LibvirtHostCount), &count))
        return hosts;
    // A negative count reads nothing, and a huge one stops at entry 1000.
    for (int n = 1; n <= qMin(count, 1000); ++n) {
        LibvirtHost h{ReadSetting(ctx, Settings::LibvirtHostName, n),
                      ReadSetting(ctx, Settings::LibvirtHostUri, n)};
        // Entries without a URI are passed over, so a host's place in the list can differ from its
        // number in the settings.
        if (!h.uri.isEmpty())
            hosts << h;
    }
    return hosts;
}

bool WriteLibvirtHosts(const AppContext &ctx, const QList<LibvirtHost> &hosts, QString *error)
{
    // Read before the write replaces it: going from 5 hosts to 3 has the last loop blank entries 4
    // and 5.
    int old = 0;
    StrToInt(ReadSetting(ctx, Settings::LibvirtHostCount), &old);
    QList<IniWrite> entries;
    entries.append(SettingWrite(Settings::LibvirtHostCount, QString::number(hosts.size())));
    for (int i = 0; i < hosts.size(); ++i) {
        entries.append(SettingWrite(Settings::LibvirtHostName, hosts.at(i).name, i + 1));
        entries.append(SettingWrite(Settings::LibvirtHostUri, hosts.at(i).uri, i + 1));
    }
    // Entries of a longer list before: emptied in the same write.
    for (int n = hosts.size() + 1; n <= qMin(old, 1000); ++n) {
        entries.append(SettingWrite(Settings::LibvirtHostName, QString(), n));
        entries.append(SettingWrite(Settings::LibvirtHostUri, QString(), n));
    }
    return WriteSettings(ctx, entries, error);
}

QString CheckHostUri(const QString &uri, const QList<LibvirtHost> &hosts)
{
    const QString u = uri.trimmed();
    if (u.isEmpty())
        return QStringLiteral("Please enter the host's connection URI, as qemu:///system or "
                              "qemu+ssh://user@host/system.");
    const QUrl url(u, QUrl::StrictMode);
    // Text such as host/system parses as a valid relative URL, so the scheme is tested as well.
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("\"%1\" is not a libvirt connection URI.").arg(u);
    if (!url.password().isEmpty())
        return QStringLiteral("A password is not kept in a host's URI; libvirt asks for it, or "
                              "uses SSH keys, when it connects.");
    for (const LibvirtHost &h : hosts)
        if (h.uri == u)
            return QStringLiteral("%1 is already in the list.").arg(u);
    return QString();
}

QList<LibvirtHost> ReachableLocalHosts(const QString &runtimeFolder, const QString &systemFolder)
{
    QList<LibvirtHost> out;
    // An empty folder would make the paths start at the root. Either socket will do, libvirtd's or
    // virtqemud's.
    if (!runtimeFolder.isEmpty() &&
        (IsSocket(runtimeFolder + QStringLiteral("/libvirt/libvirt-sock")) ||
         IsSocket(runtimeFolder + QStringLiteral("/libvirt/virtqemud-sock"))))
        out << LibvirtHost{QStringLiteral("This computer (session)"),
                           QStringLiteral("qemu:///session")};
    if (IsSocket(systemFolder + QStringLiteral("/libvirt-sock")) ||
        IsSocket(systemFolder + QStringLiteral("/virtqemud-sock")))
        out << LibvirtHost{QStringLiteral("This computer (system)"),
                           QStringLiteral("qemu:///system")};
    return out;
}
