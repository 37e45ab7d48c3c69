/*
 * Sets up the shared choice dialog for sound cards and exposes its list as AudType.
 */
#include "editors/ui/TSelSound.h"

TSelSound::TSelSound(QWidget *parent)
    : TChoiceDialog({QStringLiteral("SelSound"), QStringLiteral("Sound Devices"), QString(),
                     QStringLiteral("Select a sound card"), QStringLiteral("AudType")},
                    true, parent)
    , AudType(list())
{}
