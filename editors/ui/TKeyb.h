#pragma once

#include "editors/ui/TChoiceDialog.h"

// "Keyboard Language": the keyboard layout a VNC server assumes.
class TKeyb : public TChoiceDialog
{
    Q_OBJECT
public:
    explicit TKeyb(QWidget *parent = nullptr);

    QComboBox *CB;
};
