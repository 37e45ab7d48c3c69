#include "platform/IniFile.h"

// Placeholder until the private-profile implementation lands.
QString IniFile::readString(const QString &, const QString &, const QString &, const QString &def)
{
    return def;
}
bool IniFile::writeString(const QString &, const QString &, const QString &, const QString &)
{
    return false;
}
bool IniFile::deleteKey(const QString &, const QString &, const QString &)
{
    return false;
}
bool IniFile::eraseSection(const QString &, const QString &)
{
    return false;
}
QList<QPair<QString, QString>> IniFile::readSection(const QString &, const QString &)
{
    return {};
}
QStringList IniFile::sectionNames(const QString &)
{
    return {};
}
