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
    // The sizes to store: the text given to setValues while its field is
    // unchanged, else the field's number.
    QString ramText() const;
    QString driveText() const;

private:
    struct Field
    {
        QString original;
        int shown = 0;
        QString text(int value) const;
    };
    Field m_ram, m_drive;
};
