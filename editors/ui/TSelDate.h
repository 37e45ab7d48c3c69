#pragma once

#include "platform/ui/TDialogBase.h"

class QComboBox;
class QDateEdit;

// "Select Date & Time": the date and whole hour a machine's clock starts at.
class TSelDate : public TDialogBase
{
    Q_OBJECT
public:
    explicit TSelDate(QWidget *parent = nullptr);

    QDateEdit *SDate;
    QComboBox *STime; // "00:00" to "23:00"
};
