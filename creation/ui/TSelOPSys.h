#pragma once

#include "platform/ui/TDialogBase.h"

class QComboBox;
struct AppContext;

// "Operating system": the machine's operating system, chosen from the OS
// presets or typed in.
class TSelOPSys : public TDialogBase
{
    Q_OBJECT
public:
    explicit TSelOPSys(QWidget *parent = nullptr);

    QComboBox *Opsys;

    // Fills the drop-down with every preset name in record order and sets
    // its text to current.
    void fill(const AppContext &ctx, const QString &current);
};
