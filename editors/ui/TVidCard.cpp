/*
 * Sets up the shared choice dialog for video adapters and exposes its list as VidType.
 */
#include "editors/ui/TVidCard.h"

TVidCard::TVidCard(QWidget *parent)
    : TChoiceDialog({QStringLiteral("VidCard"), QStringLiteral("Video Adapter"), QString(),
                     QStringLiteral("Select a video adapter"), QStringLiteral("VidType")},
                    true, parent)
    , VidType(list())
{}
