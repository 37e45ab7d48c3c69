#pragma once

#include "platform/Prompter.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class Prompter;

// The first-run wizard: two choices and "Finish". Escape or the close box
// ask whether to give up; a confirmed cancel writes nothing and tells the
// caller to end the program.
class TDefProWiz : public QDialog
{
    Q_OBJECT
public:
    explicit TDefProWiz(QWidget *parent = nullptr);
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }

    QCheckBox *Kqemu;
    QCheckBox *DoUp;
    QPushButton *Finish;

    // The user confirmed cancelling at the last showing.
    bool cancelConfirmed() const { return m_cancelConfirmed; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    PrompterRef m_prompter;
    bool m_cancelConfirmed = false;
};
