#pragma once

#include <QString>

// Opens a file, a folder or a web address with the desktop's default action.
// Failures are not reported to the user, so the result is informational.
class Shell
{
public:
    virtual ~Shell() = default;
    virtual bool open(const QString &target) = 0;
};
