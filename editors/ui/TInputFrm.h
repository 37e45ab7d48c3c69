#pragma once

#include "platform/ui/TDialogBase.h"

class Prompter;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Data Entry": one line of text. Each editor retitles it and shows the
// extra buttons it needs while it is open.
class TInputFrm : public TDialogBase
{
    Q_OBJECT
public:
    TInputFrm(Prompter *prompter, const QString &programFolder, QWidget *parent = nullptr);

    QGroupBox *GB;
    QLabel *Caption;
    QLineEdit *Text;
    QPushButton *VMName;
    QPushButton *FBios;
    QPushButton *ClearBtn;

    // Titles, text and the extra buttons for one use; finish hides them again.
    void prepare(const QString &group, const QString &label, const QString &text, bool vmNameButton,
                 bool biosButtons);
    void finish();

private:
    void FBiosClick();

    Prompter *m_prompter;
    QString m_programFolder;
};
