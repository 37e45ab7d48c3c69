/*
 * Decides when the user hears that edits to a running machine wait for its next start. viewsLoaded
 * records the file's path and stamp; after an editor closes, shouldTell compares with that record,
 * renews it, and then asks whether the machine runs and whether this run was already told.
 */
#include "editors/RunningEditNotice.h"

#include "launch/ProcessTable.h"
#include "platform/AppContext.h"
#include "platform/IniFile.h"

#include <QFileInfo>

namespace {

// A missing file gives an empty stamp, which differs from that of an existing file.
QString stampOf(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return QString();
    return QString::number(fi.size()) + QLatin1Char('/') +
           QString::number(fi.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/') +
           QString::number(fi.metadataChangeTime().toMSecsSinceEpoch());
}

} // namespace

void RunningEditNotice::viewsLoaded(const QString &vmPath)
{
    m_path = vmPath;
    m_stamp = stampOf(vmPath);
}

bool RunningEditNotice::shouldTell(const AppContext &ctx, const QString &vmPath)
{
    const QString stamp = stampOf(vmPath);
    const bool changed = vmPath != m_path || stamp != m_stamp;
    // Renewed before the returns below, so a change made while the machine was off is not reported
    // later.
    m_path = vmPath;
    m_stamp = stamp;
    // Whether it runs is what launch decides, from the process table.
    if (!changed || !MachineIsRunning(ctx, vmPath))
        return false;
    // A new run of the machine has another process id.
    const QString run =
        vmPath + QLatin1Char('\n') +
        IniFile::readString(vmPath, QStringLiteral("General"), QStringLiteral("StatusID"));
    if (m_told.contains(run))
        return false;
    m_told.insert(run);
    return true;
}

QString RunningEditNotice::text()
{
    return QStringLiteral("This virtual machine is running: the changes apply the next time it "
                          "starts.");
}
