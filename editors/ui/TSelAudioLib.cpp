/*
 * Builds a one-list choice dialog on TChoiceDialog and fills it once, in the constructor, with the
 * known audio libraries.
 */
#include "editors/ui/TSelAudioLib.h"

#include "vmdef/HardwareCatalogues.h"

TSelAudioLib::TSelAudioLib(QWidget *parent)
    : TChoiceDialog({QStringLiteral("SelAudioLib"), QStringLiteral("Audio Library"),
                     QStringLiteral("Audio Library"), QStringLiteral("Select Audio Library"),
                     QStringLiteral("SelAudio")},
                    true, parent)
    , SelAudio(list())
{
    setEntries(AudioLibraries());
}
