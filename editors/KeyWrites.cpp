/*
 * Applies key changes to a VM file one by one, with a copy of the old content taken before the
 * first change so that a failure can undo them all.
 */
#include "editors/KeyWrites.h"

#include "platform/AppContext.h"
#include "platform/AtomicWrite.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QFile>

KeyWrites::KeyWrites(const QString &vmPath)
    : m_path(vmPath)
{
    // Such a path counts as failed from the start, so no write is tried and started() stays false.
    if (m_path.isEmpty() || m_path == QLatin1String("TOP"))
        m_error = UnableToWriteMessage(m_path);
}

bool KeyWrites::begin()
{
    if (!m_error.isEmpty())
        return false;
    // The copy is taken once; renewing it before later writes would make fail() restore a
    // half-changed file.
    if (!m_started) {
        m_started = true;
        QFile f(m_path);
        m_existed = f.exists();
        if (m_existed && f.open(QIODevice::ReadOnly))
            m_before = f.readAll();
    }
    return true;
}

void KeyWrites::fail()
{
    m_error = UnableToWriteMessage(m_path);
    if (!m_started)
        return;
    // Earlier writes of this editor are taken back.
    if (m_existed)
        WriteFileAtomically(m_path, m_before);
    else
        QFile::remove(m_path);
}

bool KeyWrites::write(const QString &section, const QString &key, const QString &value)
{
    if (!begin())
        return false;
    if (!IniFile::writeString(m_path, section, key, value)) {
        fail();
        return false;
    }
    return true;
}

bool KeyWrites::eraseSection(const QString &section)
{
    if (!begin())
        return false;
    if (!IniFile::eraseSection(m_path, section)) {
        fail();
        return false;
    }
    return true;
}
