/*
 * Limits the RAM to the host's memory in MB; qMax keeps the upper limit from falling below 1.
 */
#include "editors/ui/TSelMemory.h"

#include "platform/HostMemory.h"

TSelMemory::TSelMemory(QWidget *parent)
    : TSpinDialog({QStringLiteral("SelMemory"), QStringLiteral("Memory"), QString(),
                   QStringLiteral("Specify amount of RAM required for the VM."),
                   QStringLiteral("MB")},
                  1, qMax(1, PhysicalMemoryMb()), 4, parent)
{}
