#pragma once

#include "platform/ui/TDialogBase.h"

class QComboBox;
class QLabel;

// "Select": one question answered "Yes" or "No"; every Yes/No setting of
// every editor uses this one dialog.
class TYesNo : public TDialogBase
{
    Q_OBJECT
public:
    explicit TYesNo(QWidget *parent = nullptr);

    QLabel *Caption;
    QComboBox *CB;

    // Sets the question and pre-selects "Yes" or "No".
    void ask(const QString &question, bool yes);
    bool answeredYes() const;
};
