#pragma once

#include "platform/IniFile.h"

#include <QList>
#include <QObject>
#include <QString>

struct AppContext;

// The program's settings file in the data folder.
QString SettingsFile(const AppContext &ctx);

// One entry of the settings file: where it is stored and what it is when
// absent or unreadable. A key with "%1" is one of a numbered list.
struct SettingText
{
    const char *section;
    const char *key;
    const char *fallback = "";
};
struct SettingInt
{
    const char *section;
    const char *key;
    int fallback;
};
// Stored as one of two words; anything but the first reads as false.
struct SettingFlag
{
    const char *section;
    const char *key;
    const char *on;
    const char *off;
};
// A number in the user's locale ("6,5" in German).
struct SettingNumber
{
    const char *section;
    const char *key;
    double fallback;
};

// Every setting the program keeps, each described once.
namespace Settings {
constexpr SettingInt WizardComplete{"General", "WizardComplete", 0};
constexpr SettingFlag StopServices{"General", "Stop Services", "True", "False"};
constexpr SettingFlag NoFtpInfo{"General", "No Info", "1", "0"};

constexpr SettingText FtpEnableFolder{"FileTransfer", "Enable Folder", "0"};
constexpr SettingText FtpShareAll{"FileTransfer", "Share All", "0"};
constexpr SettingText FtpShareDir{"FileTransfer", "Share Dir"};
constexpr SettingText FtpAllow{"FileTransfer", "Allow"};
constexpr SettingText FtpUser{"FileTransfer", "User"};
constexpr SettingText FtpPassword{"FileTransfer", "Password"};
constexpr SettingText FtpPort{"FileTransfer", "Port"};

constexpr SettingNumber Version{"Updates", "Version", 0};
constexpr SettingFlag UpdatesOn{"Updates", "EnableUpdates", "Yes", "No"};
constexpr SettingText UpdateUrl{"Updates", "URL"};

constexpr SettingText LibvirtHostCount{"libvirt Hosts", "Count"};
constexpr SettingText LibvirtHostName{"libvirt Hosts", "Name %1"};
constexpr SettingText LibvirtHostUri{"libvirt Hosts", "URI %1"};
} // namespace Settings

// Reads one setting from the file (n: the number of a numbered key).
QString ReadSetting(const AppContext &ctx, const SettingText &s, int n = 0);
int ReadSetting(const AppContext &ctx, const SettingInt &s);
bool ReadSetting(const AppContext &ctx, const SettingFlag &s);
double ReadSetting(const AppContext &ctx, const SettingNumber &s);

// One key to write, for WriteSettings.
IniWrite SettingWrite(const SettingText &s, const QString &value, int n = 0);

// Writes at once and tells ctx.settingsChanges. On failure *error is
// "Unable to write to %s".
bool WriteSetting(const AppContext &ctx, const SettingText &s, const QString &value,
                  QString *error);
bool WriteSetting(const AppContext &ctx, const SettingInt &s, int value, QString *error);
bool WriteSetting(const AppContext &ctx, const SettingFlag &s, bool value, QString *error);
bool WriteSettings(const AppContext &ctx, const QList<IniWrite> &writes, QString *error);

// Who shows a setting hears here that one was written (the window's check
// marks); one per context.
class SettingsChanges : public QObject
{
    Q_OBJECT
signals:
    void changed(const QString &section, const QString &key);
};

// Fills ctx.settings from the settings file.
void ReadSettings(AppContext &ctx);

// The "drv" menu item: new state is the opposite of checked; writes
// "Stop Services" and, when that worked, sets ctx.settings.stopServices.
// Returns the new check state (unchanged on a failed write).
bool ToggleStopServices(AppContext &ctx, bool checked, QString *error);
