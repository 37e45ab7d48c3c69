#pragma once

#include <QByteArray>
#include <QString>

// The user's private folder for debug scripts below the temporary folder:
// "vantrel-debug-UID", mode 0700, owned by the user. A folder of that name
// that is not such a folder (planted by someone else) is never used: *error
// says why and the result is empty.
QString DebugScriptFolder(QString *error = nullptr);

// The debug script of a machine: its name + ".sh" in DebugScriptFolder();
// empty when there is no usable folder.
QString DebugScriptPath(const QString &vmName);

// Writes a debug script as a new file (mode 0700) in the private folder,
// replacing an old one of ours; never follows a link. Returns its path, or an
// empty text with *error set.
QString WriteDebugScript(const QString &vmName, const QByteArray &content, QString *error);
