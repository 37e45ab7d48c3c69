#pragma once

#include "platform/ui/TDialogBase.h"

class QPlainTextEdit;
class QPushButton;
class Prompter;

// "Last Run": the last emulator command, with a button that copies it.
class TLastRunFrm : public TDialogBase
{
    Q_OBJECT
public:
    explicit TLastRunFrm(Prompter *&prompter, QWidget *parent = nullptr);

    QPlainTextEdit *LR;
    QPushButton *CopyToClipboard;

public slots:
    void CopyToClipboardClick();

private:
    Prompter *&m_prompter;
};
