#pragma once

#include "platform/ui/TDialogBase.h"

class QLineEdit;
class QSpinBox;

// Name, memory and disk size of one operating-system preset.
class TNewOpsys : public TDialogBase
{
    Q_OBJECT
public:
    explicit TNewOpsys(QWidget *parent = nullptr);

    QLineEdit *Name;
    QSpinBox *Ram;
    QSpinBox *Drive;

    // Sets the fields; a size that is not a number shows as 0.
    void setValues(const QString &name, const QString &ram, const QString &drive);
    QString ramText() const;
    QString driveText() const;
};
