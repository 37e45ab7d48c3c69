#pragma once

#include "platform/ui/TDialogBase.h"

class QLabel;
class QSpinBox;

// A number in a spin box under a label (memory, processors, VNC display).
// The bounds keep a value meaningful; a stored value outside them is shown
// as it is and stays unless the user changes it.
class TSpinDialog : public TDialogBase
{
    Q_OBJECT
public:
    struct Texts
    {
        QString name;
        QString caption;
        QString group; // empty: no group box
        QString label;
        QString suffix; // a label beside the box; empty: none
    };
    TSpinDialog(const Texts &texts, int minimum, int maximum, int step, QWidget *parent);

    QSpinBox *SE;

    void setBounds(int minimum, int maximum);
    // Shows value, widening the bounds for it when it lies outside them.
    void setStoredValue(int value);
    QString valueText() const;

private:
    int m_minimum;
    int m_maximum;
};
