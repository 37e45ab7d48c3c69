/*
 * Fills a choice dialog with the keyboard layouts once, without an id list, so id() returns the
 * visible text.
 */
#include "editors/ui/TKeyb.h"

#include "vmdef/HardwareCatalogues.h"

TKeyb::TKeyb(QWidget *parent)
    : TChoiceDialog({QStringLiteral("Keyb"), QStringLiteral("Keyboard Language"),
                     QStringLiteral("Keyboard"), QStringLiteral("Keyboard Language"),
                     QStringLiteral("CB")},
                    false, parent)
    , CB(list())
{
    setEntries(KeyboardLayouts());
}
