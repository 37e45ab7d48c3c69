/*
 * Sets up TSpinDialog for a processor count from 1 to 255, with its own texts.
 */
#include "editors/ui/TSelProc.h"

TSelProc::TSelProc(QWidget *parent)
    : TSpinDialog({QStringLiteral("SelProc"), QStringLiteral("Processors"), QString(),
                   QStringLiteral("Specify the total amount of processors for the Virtual Machine"),
                   QStringLiteral("Processors.")},
                  1, 255, 1, parent)
{}
