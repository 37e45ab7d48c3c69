/*
 * Lays out a date field and a list of whole hours; both are public, and the class adds no
 * accessors for them.
 */
#include "editors/ui/TSelDate.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>

TSelDate::TSelDate(QWidget *parent)
    : TDialogBase(QStringLiteral("SelDate"), QStringLiteral("Select Date & Time"), parent)
{
    auto *group = new QGroupBox(QStringLiteral("Start Date && Time"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *form = new QFormLayout(group);
    SDate = new QDateEdit(QDate::currentDate(), group);
    SDate->setObjectName(QStringLiteral("SDate"));
    SDate->setCalendarPopup(true);
    // Qt's default minimum is much later and would clamp early dates.
    SDate->setMinimumDate(QDate(1, 1, 1));
    SDate->setDisplayFormat(QStringLiteral("dd MMMM yyyy"));
    STime = new QComboBox(group);
    STime->setObjectName(QStringLiteral("STime"));
    // The row number equals the hour: row 7 reads "07:00".
    for (int h = 0; h < 24; ++h)
        STime->addItem(QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
    form->addRow(QStringLiteral("Select Date:"), SDate);
    form->addRow(QStringLiteral("Select Time:"), STime);
    body()->addWidget(group);
}
