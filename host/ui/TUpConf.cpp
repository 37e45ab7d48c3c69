/*
 * Asks whether to get a newer version and lets the user turn off later checks. The widgets
 * themselves hold the state: the accessors read and write the label and the check box, so a caller
 * sets the text before showing the dialog and reads the choice afterwards.
 */
#include "host/ui/TUpConf.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TUpConf::TUpConf(QWidget *parent)
    : TDialogBase(QStringLiteral("UpConf"), QStringLiteral("Update"), parent)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto *row = new QHBoxLayout;
    imgConfirmation = new QLabel(this);
    imgConfirmation->setObjectName(QStringLiteral("imgConfirmation"));
    imgConfirmation->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32));
    row->addWidget(imgConfirmation, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    auto *line = new QLabel(QStringLiteral("There is a newer version of Vantrel available."), this);
    line->setAlignment(Qt::AlignCenter);
    text->addWidget(line);
    Ver = new QLabel(QStringLiteral("Version 6.1"), this);
    Ver->setObjectName(QStringLiteral("Ver"));
    Ver->setAlignment(Qt::AlignCenter);
    Ver->setWordWrap(true);
    Ver->setMinimumWidth(300);
    text->addWidget(Ver);
    row->addLayout(text, 1);
    body()->addLayout(row);
    NoUp = new QCheckBox(QStringLiteral("Do not check for updates in future"), this);
    NoUp->setObjectName(QStringLiteral("NoUp"));
    body()->addWidget(NoUp);
    // The first caption becomes the default button, so Enter means Get Update; swapping the
    // captions would move that default to Cancel.
    setButtons({QStringLiteral("Get Update"), QStringLiteral("Cancel")}).first()->setDefault(true);
    // The size is fixed here from the initial version text. A later setVersionText does not resize
    // the dialog, so longer text has to wrap within the label.
    setFixedSize(sizeHint());
}

QString TUpConf::versionText() const
{
    return Ver->text();
}

void TUpConf::setVersionText(const QString &text)
{
    Ver->setText(text);
}

bool TUpConf::noUpdates() const
{
    return NoUp->isChecked();
}

void TUpConf::setNoUpdates(bool on)
{
    NoUp->setChecked(on);
}
