/*
 * Fills a choice dialog with the process priorities once; there is no id list, so id() gives the
 * shown text.
 */
#include "editors/ui/TProc.h"

#include "vmdef/HardwareCatalogues.h"

TProc::TProc(QWidget *parent)
    : TChoiceDialog(
          {QStringLiteral("Proc"), QStringLiteral("Priority"), QStringLiteral("Process Priority"),
           QStringLiteral("Please select the priority QEMU should run at on startup (CAUTION)."),
           QStringLiteral("CB")},
          false, parent)
    , CB(list())
{
    setEntries(ProcessPriorities());
}
