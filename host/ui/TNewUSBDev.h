#pragma once

#include "platform/ui/TDialogBase.h"

class QButtonGroup;
class QRadioButton;

// "Add New USB Device": which kind of device to add.
class TNewUSBDev : public TDialogBase
{
    Q_OBJECT
public:
    enum Item { HostDevice, NewImage, ExistingImage, Mouse, Keyboard, Tablet };

    explicit TNewUSBDev(QWidget *parent = nullptr);

    // The radio group "Add new"; its ids are the Item values.
    QButtonGroup *SelItem;
    QRadioButton *item(Item i) const;
    int selected() const;
    void select(Item i);
};
