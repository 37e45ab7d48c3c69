#pragma once

#include "editors/ui/TSpinDialog.h"

// "Processors": the number of processors of a machine.
class TSelProc : public TSpinDialog
{
    Q_OBJECT
public:
    explicit TSelProc(QWidget *parent = nullptr);
};
