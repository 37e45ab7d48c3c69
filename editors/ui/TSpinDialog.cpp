/*
 * Shows one number and tracks two ranges for it: the regular bounds in the members, and the spin
 * box's own range, which setStoredValue may stretch.
 */
#include "editors/ui/TSpinDialog.h"

#include "platform/ui/DialogParts.h"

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
    QVBoxLayout *lay = nullptr;
    QWidget *holder = AddEditorLabel(this, body(), texts.group, texts.label, &lay);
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
    // Qt clamps the current value to a new range, so bounds belong before the stored value.
    SE->setRange(minimum, maximum);
}

void TSpinDialog::setStoredValue(int value)
{
    // With bounds 0 to 99, a stored 150 makes the range 0 to 150; otherwise setValue would cut it
    // to 99. A later 5 restores 0 to 99.
    SE->setRange(qMin(m_minimum, value), qMax(m_maximum, value));
    SE->setValue(value);
    SE->selectAll();
    SE->setFocus();
}

QString TSpinDialog::valueText() const
{
    return QString::number(SE->value());
}
