/*
 * Puts a question above a two-entry list; ask prepares both and answeredYes reads the choice back.
 */
#include "editors/ui/TYesNo.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

TYesNo::TYesNo(QWidget *parent)
    : TDialogBase(QStringLiteral("YesNo"), QStringLiteral("Select"), parent)
{
    Caption = new QLabel(this);
    Caption->setObjectName(QStringLiteral("Caption"));
    Caption->setWordWrap(true);
    Caption->setMinimumWidth(320);
    CB = new QComboBox(this);
    CB->setObjectName(QStringLiteral("CB"));
    CB->addItems({QStringLiteral("Yes"), QStringLiteral("No")});
    body()->addWidget(Caption);
    body()->addWidget(CB);
}

void TYesNo::ask(const QString &question, bool yes)
{
    Caption->setText(question);
    // The indexes follow the order of addItems in the constructor, while answeredYes compares the
    // text, so both depend on those entries.
    CB->setCurrentIndex(yes ? 0 : 1);
    CB->setFocus();
}

bool TYesNo::answeredYes() const
{
    return CB->currentText() == QLatin1String("Yes");
}
