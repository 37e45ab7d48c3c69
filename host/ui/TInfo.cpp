/*
 * Shows the lines made from the stored file-transfer login and, on acceptance, passes the state of
 * the check box to FtpInfoAccepted().
 */
#include "host/ui/TInfo.h"

#include "host/FileTransfer.h"
#include "platform/AppContext.h"
#include "platform/Prompter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TInfo::TInfo(AppContext &ctx, QWidget *parent)
    : TDialogBase(QStringLiteral("Info"), QStringLiteral("Information"), parent)
    , m_ctx(ctx)
{
    Lines = new QLabel(this);
    Lines->setObjectName(QStringLiteral("Lines"));
    Lines->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body()->addWidget(Lines);
    Disable = new QCheckBox(QStringLiteral("Do NOT show this message again"), this);
    Disable->setObjectName(QStringLiteral("Disable"));
    body()->addWidget(Disable);
    buttons()->removeButton(buttons()->button(QDialogButtonBox::Cancel));
    load();
}

void TInfo::load()
{
    Lines->setText(FtpInfoLines(ReadFtpLogin(m_ctx)).join(QLatin1Char('\n')));
    // The size depends on the text, so it is fixed anew at each load. Call load() again when the
    // settings have changed.
    setFixedSize(sizeHint());
}

void TInfo::accept()
{
    QString error;
    if (!FtpInfoAccepted(m_ctx, Disable->isChecked(), &error))
        m_ctx.prompter->message(MsgType::Error, error, MsgButtons::Ok);
    // The box closes even when the call above failed and its error was shown.
    TDialogBase::accept();
}
