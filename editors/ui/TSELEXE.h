#pragma once

#include "platform/ui/TDialogBase.h"

class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;

// "Qemu Executable": a file path typed or picked with "..", for the kernel
// and initial RAM disk images.
class TSELEXE : public TDialogBase
{
    Q_OBJECT
public:
    explicit TSELEXE(Prompter *prompter, QWidget *parent = nullptr);

    QLabel *Lbl;
    QLineEdit *ExeName;
    QPushButton *Browse;

    // Where ".." starts, the label and the text; forgets the last pick.
    void prepare(const QString &label, const QString &text, const QString &startFolder);
    // The file last picked with ".." since prepare; empty when none.
    QString picked() const { return m_picked; }

private:
    void BrowseClick();

    Prompter *m_prompter;
    QString m_startFolder;
    QString m_picked;
};
