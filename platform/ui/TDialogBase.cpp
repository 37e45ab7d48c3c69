#include "platform/ui/TDialogBase.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

TDialogBase::TDialogBase(const QString &name, const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *outer = new QVBoxLayout(this);
    // Never smaller than its contents need: a part shown later (a port
    // dialog's panel) or a larger font grows the dialog instead of cutting
    // its labels.
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    m_body = new QVBoxLayout;
    outer->addLayout(m_body, 1);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("Buttons"));
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    outer->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TDialogBase::focusFirstField()
{
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w) || m_buttons->isAncestorOf(w) || !w->isVisibleTo(this) ||
            !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

QList<QPushButton *> TDialogBase::setButtons(const QStringList &captions)
{
    m_buttons->clear();
    QList<QPushButton *> out;
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = m_buttons->addButton(captions.at(i), i == 0 ? QDialogButtonBox::AcceptRole
                                                              : QDialogButtonBox::RejectRole);
        QString name = captions.at(i);
        name.remove(QLatin1Char(' '));
        name.remove(QLatin1Char('&'));
        b->setObjectName(name);
        out << b;
    }
    return out;
}

void TDialogBase::showEvent(QShowEvent *event)
{
    // The button box is made before the fields, so it would come first in
    // the tab order and take the focus: a typed path would go nowhere and
    // Enter would accept an empty field. The fields come first, and a dialog
    // opened again starts at its first field, not at the button last pressed.
    if (!m_fieldsFirst) {
        m_fieldsFirst = true;
        QWidget *last = nullptr;
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (isAncestorOf(w) && !m_buttons->isAncestorOf(w) && w != m_buttons)
                last = w;
        if (last)
            for (QAbstractButton *b : m_buttons->buttons()) {
                QWidget::setTabOrder(last, b);
                last = b;
            }
    }
    QWidget *focused = focusWidget();
    if (m_initialFocus && m_initialFocus->isVisibleTo(this))
        m_initialFocus->setFocus(Qt::TabFocusReason);
    else if (!focused || focused == m_buttons || m_buttons->isAncestorOf(focused))
        focusFirstField();

    if (QWidget *owner = parentWidget()) {
        QWidget *top = owner->window();
        if (top->isVisible())
            move(top->frameGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}
