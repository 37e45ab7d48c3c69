#include "TestProgramFolder.h"

#include "platform/IniFile.h"
#include "shell/Startup.h"
#include "vmdef/VMFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestProgramFolder::TestProgramFolder(bool createTables)
{
    m_ctx.programFolder = m_dir.path();
    if (createTables)
        OpenTables(m_ctx);
}

QString TestProgramFolder::writeFile(const QString &relative, const QByteArray &bytes)
{
    const QString p = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return p;
}

QString TestProgramFolder::addVm(const QString &name, const QList<QStringList> &keys,
                                 const QString &folder)
{
    const QString dir = folder.isEmpty() ? m_dir.filePath(QStringLiteral("VMs")) : folder;
    QDir().mkpath(dir);
    const QString p = dir + QLatin1Char('/') + name + QStringLiteral(".vm2");
    WriteVMTemplate(p, false);
    for (const QStringList &k : keys)
        IniFile::writeString(p, k.value(0), k.value(1), k.value(2));
    return p;
}

void TestProgramFolder::select(const QString &vmPath)
{
    m_ctx.selectedVmPath = vmPath;
    m_ctx.selectedVmName = VMNameOfPath(vmPath);
}

QByteArray TestProgramFolder::readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
