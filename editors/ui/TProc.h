#pragma once

#include "editors/ui/TChoiceDialog.h"

// "Priority": the priority the emulator process starts at.
class TProc : public TChoiceDialog
{
    Q_OBJECT
public:
    explicit TProc(QWidget *parent = nullptr);

    QComboBox *CB;
};
