#pragma once

#include "platform/Shell.h"

#include <QStringList>

// A desktop shell that records what it was asked to open instead of opening it.
class RecordingShell : public Shell
{
public:
    bool result = true;
    QStringList opened;
    bool open(const QString &target) override
    {
        opened << target;
        return result;
    }
};
