#pragma once

#include "editors/ui/TChoiceDialog.h"

// "Sound Devices": the sound card, from the architecture's list.
class TSelSound : public TChoiceDialog
{
    Q_OBJECT
public:
    explicit TSelSound(QWidget *parent = nullptr);

    QComboBox *AudType;
};
