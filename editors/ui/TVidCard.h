#pragma once

#include "editors/ui/TChoiceDialog.h"

// "Video Adapter": the video card, from the architecture's list.
class TVidCard : public TChoiceDialog
{
    Q_OBJECT
public:
    explicit TVidCard(QWidget *parent = nullptr);

    QComboBox *VidType;
};
