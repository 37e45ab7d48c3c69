#pragma once

#include <QByteArray>
#include <QString>

// The writes of one editor to one VM file, in order. The first write that
// fails stops the rest and puts the file back as it was before the first
// one, so an editor never leaves half of its keys behind.
class KeyWrites
{
public:
    explicit KeyWrites(const QString &vmPath);

    bool write(const QString &section, const QString &key, const QString &value);
    bool eraseSection(const QString &section);
    bool ok() const { return m_error.isEmpty(); }
    // True once a write was tried (the file may have changed).
    bool started() const { return m_started; }
    // "Unable to write to %s" after a failure.
    QString error() const { return m_error; }
    QString path() const { return m_path; }

private:
    bool begin();
    void fail();

    QString m_path;
    QString m_error;
    QByteArray m_before;
    bool m_started = false;
    bool m_existed = false;
};
