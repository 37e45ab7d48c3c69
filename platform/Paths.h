#pragma once

#include <QString>

// "{VT}" + rest -> program folder + rest (case-sensitive, separators kept).
QString ExpandVT(const QString &programFolder, const QString &stored);

// A stored path as a native one: ExpandVT, then every '\' becomes '/'. A path
// into the media folder finds that folder whatever the case of its name.
QString StoredPathToNative(const QString &programFolder, const QString &stored);

// The program's media folder: the entry of the program folder named "Media"
// in any letter case ("Media" preferred), else programFolder + "/Media".
QString MediaFolder(const QString &programFolder);

// True when the text contains '/', '\' or ':'.
bool HasFolderPart(const QString &path);

// The program's own emulator folder, "{VT}\qemu": programFolder + "/qemu".
QString DefaultEmulatorFolder(const QString &programFolder);

// True when both name the same folder (canonical paths where they exist).
bool SameFolder(const QString &a, const QString &b);

// Where an outside program named as the catalogues name it ("qemu.exe",
// "qemu-img.exe") is started from: ".exe" dropped, "qemu" mapped to
// "qemu-system-i386", looked for in folder; when folder is the program's own
// default emulator folder and the file is not there, taken from PATH.
// Returns the path to start (possibly not existing).
QString ResolveProgram(const QString &programFolder, const QString &folder, const QString &name);

// The platform's string to integer conversion: optional leading blanks, an
// optional sign, decimal digits (or "$"/"0x" hexadecimal), within 32 bits.
bool StrToInt(const QString &text, int *value);

// "KEY in [SECTION] of FILE": where a value was read, for messages.
QString KeyLocation(const QString &key, const QString &section, const QString &file);

// "'%s' is not a valid integer value", with where (a KeyLocation) on the next
// line when the value came from a file.
QString NotValidIntegerMessage(const QString &text, const QString &where = QString());

// "Unable to write to %s"
QString UnableToWriteMessage(const QString &path);
