#pragma once

#include <QByteArray>
#include "platform/IniFile.h"

#include <QList>
#include <QString>

#include <functional>

// How a part of a window learns the machine it works on: the window hands
// it a getter of its selection, so that nothing below the window keeps one.
using SelectedMachine = std::function<QString()>;

// Keys to write, in order: {section, key, value}.
using VMKeyWrites = QList<IniWrite>;

// A machine is named by the path of its definition file; "" and the
// catalogue root's "TOP" name none.
bool IsVmPath(const QString &vmPath);

// A key of the machine's definition file; the empty text when the file,
// section or key is missing, or vmPath names no machine.
QString ReadVMKey(const QString &vmPath, const QString &section, const QString &key);

// "'%s' is not a valid integer value" for text read from that key of the
// machine's file, naming the key, its section and the file.
QString NotValidVMInteger(const QString &vmPath, const QString &section, const QString &key,
                          const QString &text);

// Two spellings of one VM file.
bool SameVmFile(const QString &a, const QString &b);

// Why a VM file that is a symbolic link is not written to (the line below
// "Unable to write to %s").
QString VMFileIsLinkReason();

// Writes one key of the machine's file. On failure *error is "Unable to
// write to %s" and false returned.
bool WriteVMKey(const QString &vmPath, const QString &section, const QString &key,
                const QString &value, QString *error);

// The 85 lines of the template of a new VM, CR LF line ends.
QByteArray VMTemplateBytes(bool clientEnabled);
// Writes several keys, in order, as one change of the machine's file: the
// file gets all of them or, when one cannot be written, stays as it was and
// *error is "Unable to write to %s".
bool WriteVMKeys(const QString &vmPath, const VMKeyWrites &keys, QString *error);

// Writes the 85-line template of a new VM (CR LF line ends), replacing any
// file of that name. False when the file cannot be written.
bool WriteVMTemplate(const QString &path, bool clientEnabled);

// The VM name of a definition file path: the file name without its last four
// characters.
QString VMNameOfPath(const QString &path);

// Up to this count every numbered section ("Serial Port 1" ...) is visited in
// turn; above it only the sections that exist, so that a count such as
// 2147483647 costs no more than the file's own size.
constexpr int kLiteralSectionLimit = 64;

// The numbers 1..count of the sections prefix + N of the file at path to visit,
// ascending; *all tells whether numbers without a section are included.
QList<int> NumberedSectionsToVisit(const QString &path, const QString &prefix, int count,
                                   bool *all);

// Why the file at path cannot be read as a VM file (not a regular file, too
// large, unreadable), naming it; empty when it can, or when it is missing.
QString VMFileProblem(const QString &path);
