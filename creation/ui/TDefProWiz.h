#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class Prompter;

// The first-run wizard: two choices and "Finish". It offers no cancel; a
// close by other means (Escape, the window manager) writes nothing.
class TDefProWiz : public QDialog
{
    Q_OBJECT
public:
    explicit TDefProWiz(QWidget *parent = nullptr);

    QCheckBox *Kqemu;
    QCheckBox *DoUp;
    QPushButton *Finish;

protected:
    void showEvent(QShowEvent *event) override;
};
