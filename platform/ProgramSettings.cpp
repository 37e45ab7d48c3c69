/*
 * Reads and writes the program's ini file through typed descriptors that hold section and key. The
 * ReadSetting overloads fetch text through one helper and convert it by type; the WriteSetting
 * overloads turn their value into text and end in WriteSettings, which writes the file and
 * announces the changes. Writing a setting leaves ctx.settings alone: ReadSettings and
 * ToggleStopServices are what update that copy.
 */
#include "platform/ProgramSettings.h"

#include "platform/AppContext.h"
#include "platform/Paths.h"

#include <QLocale>

namespace {

QString keyOf(const char *key, int n = 0)
{
    const QString k = QString::fromLatin1(key);
    // With n = 2, "Name %1" becomes "Name 2". A key without the placeholder skips arg(), which
    // would print a warning about the missing marker.
    return k.contains(QLatin1String("%1")) ? k.arg(n) : k;
}

QString stored(const AppContext &ctx, const char *section, const QString &key,
               const char *fallback = "")
{
    return IniFile::readString(SettingsFile(ctx), QString::fromLatin1(section), key,
                               QString::fromLatin1(fallback));
}

IniWrite entry(const char *section, const QString &key, const QString &value)
{
    return {QString::fromLatin1(section), key, value};
}

} // namespace

QString SettingsFile(const AppContext &ctx)
{
    return ctx.programFile(QStringLiteral("vantrel.ini"));
}

QString ReadSetting(const AppContext &ctx, const SettingText &s, int n)
{
    return stored(ctx, s.section, keyOf(s.key, n), s.fallback);
}

int ReadSetting(const AppContext &ctx, const SettingInt &s)
{
    int v = 0;
    // The fallback covers text that does not convert, so it is applied here and not handed to
    // stored().
    return StrToInt(stored(ctx, s.section, keyOf(s.key)), &v) ? v : s.fallback;
}

bool ReadSetting(const AppContext &ctx, const SettingFlag &s)
{
    return stored(ctx, s.section, keyOf(s.key)) == QLatin1String(s.on);
}

double ReadSetting(const AppContext &ctx, const SettingNumber &s)
{
    bool ok = false;
    const double v = QLocale().toDouble(stored(ctx, s.section, keyOf(s.key)), &ok);
    return ok ? v : s.fallback;
}

IniWrite SettingWrite(const SettingText &s, const QString &value, int n)
{
    return entry(s.section, keyOf(s.key, n), value);
}

bool WriteSettings(const AppContext &ctx, const QList<IniWrite> &writes, QString *error)
{
    const QString f = SettingsFile(ctx);
    // All entries go to the file in one call, and no signal is sent unless that call succeeds.
    if (!IniFile::writeStrings(f, writes)) {
        if (error)
            *error = UnableToWriteMessage(f);
        return false;
    }
    // Listeners connected directly run inside this loop, before the caller gets its result.
    for (const IniWrite &w : writes)
        emit ctx.settingsChanges->changed(w.section, w.key);
    return true;
}

bool WriteSetting(const AppContext &ctx, const SettingText &s, const QString &value, QString *error)
{
    return WriteSettings(ctx, {SettingWrite(s, value)}, error);
}

bool WriteSetting(const AppContext &ctx, const SettingInt &s, int value, QString *error)
{
    return WriteSettings(ctx, {entry(s.section, keyOf(s.key), QString::number(value))}, error);
}

bool WriteSetting(const AppContext &ctx, const SettingFlag &s, bool value, QString *error)
{
    return WriteSettings(
        ctx, {entry(s.section, keyOf(s.key), QString::fromLatin1(value ? s.on : s.off))}, error);
}

void ReadSettings(AppContext &ctx)
{
    ProgramSettings &s = ctx.settings;
    s.wizardComplete = ReadSetting(ctx, Settings::WizardComplete);
    s.enableFolder = ReadSetting(ctx, Settings::FtpEnableFolder);
    s.shareAll = ReadSetting(ctx, Settings::FtpShareAll);
    s.shareDir = ReadSetting(ctx, Settings::FtpShareDir);
    s.allow = ReadSetting(ctx, Settings::FtpAllow);
    s.stopServices = ReadSetting(ctx, Settings::StopServices);
    s.version = ReadSetting(ctx, Settings::Version);
    s.updatesOn = ReadSetting(ctx, Settings::UpdatesOn);
    // Depends on updatesOn having been read just above: with updates off, the stored address is
    // ignored and left empty.
    s.updateUrl = s.updatesOn ? ReadSetting(ctx, Settings::UpdateUrl) : QString();
}

bool ToggleStopServices(AppContext &ctx, bool checked, QString *error)
{
    const bool next = !checked;
    // The changed signal goes out inside this call, while ctx.settings.stopServices still holds
    // the old value. On failure that value stays, and the menu item keeps its check mark.
    if (!WriteSetting(ctx, Settings::StopServices, next, error))
        return checked;
    ctx.settings.stopServices = next;
    return next;
}
