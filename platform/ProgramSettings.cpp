#include "platform/ProgramSettings.h"

#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QLocale>

static QString settingsFile(const AppContext &ctx)
{
    return ctx.programFile(QStringLiteral("vantrel.ini"));
}

void ReadSettings(AppContext &ctx)
{
    const QString f = settingsFile(ctx);
    const QString G = QStringLiteral("General");
    ProgramSettings &s = ctx.settings;
    int wizard = 0;
    if (!StrToInt(IniFile::readString(f, G, QStringLiteral("WizardComplete"), QStringLiteral("0")),
                  &wizard))
        wizard = 0;
    s.wizardComplete = wizard;
    const QString FT = QStringLiteral("FileTransfer");
    s.enableFolder =
        IniFile::readString(f, FT, QStringLiteral("Enable Folder"), QStringLiteral("0"));
    s.shareAll = IniFile::readString(f, FT, QStringLiteral("Share All"), QStringLiteral("0"));
    s.shareDir = IniFile::readString(f, FT, QStringLiteral("Share Dir"));
    s.allow = IniFile::readString(f, FT, QStringLiteral("Allow"));
    s.stopServices = IniFile::readString(f, G, QStringLiteral("Stop Services"),
                                         QStringLiteral("False")) == QLatin1String("True");
    bool ok = false;
    const double v =
        QLocale().toDouble(IniFile::readString(f, QStringLiteral("Updates"),
                                               QStringLiteral("Version"), QStringLiteral("0")),
                           &ok);
    s.version = ok ? v : 0;
    s.updatesOn = IniFile::readString(f, QStringLiteral("Updates"),
                                      QStringLiteral("EnableUpdates")) == QLatin1String("Yes");
    s.updateUrl = s.updatesOn
                      ? IniFile::readString(f, QStringLiteral("Updates"), QStringLiteral("URL"))
                      : QString();
}

bool WriteSetting(const AppContext &ctx, const QString &section, const QString &key,
                  const QString &value, QString *error)
{
    const QString f = settingsFile(ctx);
    if (!IniFile::writeString(f, section, key, value)) {
        if (error)
            *error = UnableToWriteMessage(f);
        return false;
    }
    return true;
}

bool ToggleStopServices(AppContext &ctx, bool checked, QString *error)
{
    const bool next = !checked;
    if (!WriteSetting(ctx, QStringLiteral("General"), QStringLiteral("Stop Services"),
                      next ? QStringLiteral("True") : QStringLiteral("False"), error))
        return checked;
    ctx.settings.stopServices = next;
    return next;
}
