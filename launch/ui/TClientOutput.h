#pragma once

#include "platform/ui/TDialogBase.h"

class QPlainTextEdit;

// What the emulator has written so far, read-only.
class TClientOutput : public TDialogBase
{
    Q_OBJECT
public:
    explicit TClientOutput(QWidget *parent = nullptr);

    QPlainTextEdit *OutputMemo;
};
