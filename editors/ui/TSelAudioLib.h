#pragma once

#include "editors/ui/TChoiceDialog.h"

// "Audio Library": where the emulator sends its sound.
class TSelAudioLib : public TChoiceDialog
{
    Q_OBJECT
public:
    explicit TSelAudioLib(QWidget *parent = nullptr);

    QComboBox *SelAudio;
};
