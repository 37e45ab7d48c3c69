#pragma once

#include <QString>

// The private-profile functions at the byte level, with the Windows buffer
// rules: buffer sizes, return values, truncation, NULL arguments for listings,
// erasing and deleting. Names, values and results are bytes in code page 1252
// (the bytes of a file without a byte-order mark pass unchanged; files with a
// UTF-8 or UTF-16 mark are converted). A NULL pointer is a NULL argument.
// Nothing is written past size bytes of a buffer.
namespace PrivateProfile {

// GetPrivateProfileString: the value (quotes and blanks dropped) or the
// default; a NULL key lists the section's keys, a NULL section lists the
// sections. Returns the number of bytes stored before the final NUL.
unsigned getString(const char *section, const char *key, const char *def, char *buffer,
                   unsigned size, const QString &path);

// WritePrivateProfileString: sets a key; a NULL value deletes the key, a NULL
// key erases the section. False for a NULL section, a value or name that
// would not come back as written (line breaks, '=' in a key, a key that reads
// as a section header) and when the file cannot be written.
bool writeString(const char *section, const char *key, const char *value, const QString &path);

// GetPrivateProfileSection: "key=value" entries, each NUL-ended, then a NUL.
unsigned getSection(const char *section, char *buffer, unsigned size, const QString &path);

// GetPrivateProfileSectionNames.
unsigned getSectionNames(char *buffer, unsigned size, const QString &path);

} // namespace PrivateProfile
