#include "editors/ui/TSpinDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

TSpinDialog::TSpinDialog(const Texts &texts, int minimum, int maximum, int step, QWidget *parent)
    : TDialogBase(texts.name, texts.caption, parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
    QWidget *holder = this;
    QVBoxLayout *lay = body();
    if (!texts.group.isEmpty()) {
        auto *group = new QGroupBox(texts.group, this);
        group->setObjectName(QStringLiteral("GroupBox1"));
        lay = new QVBoxLayout(group);
        body()->addWidget(group);
        holder = group;
    }
    auto *label = new QLabel(texts.label, holder);
    label->setObjectName(QStringLiteral("Label1"));
    label->setWordWrap(true);
    label->setMinimumWidth(320);
    lay->addWidget(label);
    auto *row = new QHBoxLayout;
    SE = new QSpinBox(holder);
    SE->setObjectName(QStringLiteral("SE"));
    SE->setSingleStep(step);
    SE->setRange(minimum, maximum);
    SE->setMinimumWidth(90);
    row->addWidget(SE);
    if (!texts.suffix.isEmpty()) {
        auto *suffix = new QLabel(texts.suffix, holder);
        suffix->setObjectName(QStringLiteral("Label2"));
        row->addWidget(suffix);
    }
    row->addStretch(1);
    lay->addLayout(row);
}

void TSpinDialog::setBounds(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    SE->setRange(minimum, maximum);
}

void TSpinDialog::setStoredValue(int value)
{
    SE->setRange(qMin(m_minimum, value), qMax(m_maximum, value));
    SE->setValue(value);
    SE->selectAll();
    SE->setFocus();
}

QString TSpinDialog::valueText() const
{
    return QString::number(SE->value());
}
