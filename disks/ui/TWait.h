#pragma once

#include "platform/ui/TDialogBase.h"

class QLabel;

// "Please Wait": a small window without buttons, on top, while a copy runs.
class TWait : public TDialogBase
{
    Q_OBJECT
public:
    explicit TWait(QWidget *parent = nullptr);

    // The text shown; empty shows "One Moment Please...".
    QString waitText;
    QLabel *WaitTxt;

    // Shows the window without blocking and paints it at once.
    void showNow();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
