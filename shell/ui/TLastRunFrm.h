#pragma once

#include "platform/Prompter.h"
#include "platform/ui/TDialogBase.h"

class QPlainTextEdit;
class QPushButton;

// "Last Run": the last emulator command, with a button that copies it.
class TLastRunFrm : public TDialogBase
{
    Q_OBJECT
public:
    explicit TLastRunFrm(const PrompterRef &prompter, QWidget *parent = nullptr);

    QPlainTextEdit *LR;
    QPushButton *CopyToClipboard;

public slots:
    void CopyToClipboardClick();

private:
    const PrompterRef &m_prompter;
};
