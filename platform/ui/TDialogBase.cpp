#include "platform/ui/TDialogBase.h"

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
    if (QWidget *owner = parentWidget()) {
        QWidget *top = owner->window();
        if (top->isVisible())
            move(top->frameGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}
