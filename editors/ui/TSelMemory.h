#pragma once

#include "editors/ui/TSpinDialog.h"

// "Memory": the RAM of a machine in MB, at most the host's memory.
class TSelMemory : public TSpinDialog
{
    Q_OBJECT
public:
    explicit TSelMemory(QWidget *parent = nullptr);
};
