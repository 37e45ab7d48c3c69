#pragma once

#include "platform/ui/TDialogBase.h"

class QComboBox;

// "Select Physical Drive": a CD or removable drive of the host.
class TSelPhysical : public TDialogBase
{
    Q_OBJECT
public:
    explicit TSelPhysical(QWidget *parent = nullptr);

    QComboBox *Drive;
};
