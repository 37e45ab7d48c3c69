#pragma once

#include "platform/ui/TDialogBase.h"

class QComboBox;

// "Boot Options": the drive the machine starts from.
class TBootFrom : public TDialogBase
{
    Q_OBJECT
public:
    explicit TBootFrom(QWidget *parent = nullptr);

    QComboBox *SelFrom;
};
