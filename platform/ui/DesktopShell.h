/*
 * Implements Shell by handing targets to the desktop's own handlers.
 */
#pragma once

#include "platform/Shell.h"

class DesktopShell : public Shell
{
public:
    bool open(const QString &target) override;
};
