#pragma once

#include "editors/ui/TSpinDialog.h"

// "VNC Display": the display number a VNC server listens on.
class TSelWindow : public TSpinDialog
{
    Q_OBJECT
public:
    explicit TSelWindow(QWidget *parent = nullptr);
};
