#pragma once

#include <QDialog>

class QDialogButtonBox;
class QVBoxLayout;

// Common base of the program's dialogs: a body laid out top to bottom and a
// button box at the bottom (OK/Cancel unless a dialog asks for others).
// Dialogs are built once and reused, keeping their field values between uses.
class TDialogBase : public QDialog
{
    Q_OBJECT
public:
    explicit TDialogBase(const QString &name, const QString &caption, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }
    QDialogButtonBox *buttons() const { return m_buttons; }
    // Replaces the OK/Cancel pair by one push button per caption; the first
    // accepts, the others reject unless wired otherwise. Returns the buttons.
    QList<class QPushButton *> setButtons(const QStringList &captions);
    // Keeps the dialog centred on the window that owns it each time it opens.
    // Also puts the focus on the first field when it would be on a button
    // of the box (the fields come before the box in the tab order).
    void showEvent(QShowEvent *event) override;

    // The field that has the focus each time the dialog opens.
    void setInitialFocus(QWidget *field) { m_initialFocus = field; }

protected:
    void focusFirstField();

private:
    bool m_fieldsFirst = false;
    QWidget *m_initialFocus = nullptr;
    QVBoxLayout *m_body;
    QDialogButtonBox *m_buttons;
};
