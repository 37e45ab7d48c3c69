/*
 * Shows a busy window that neither Escape nor a close request dismisses. showNow puts it up and
 * has it painted before returning, and the event overrides supply the text and refuse closing.
 */
#include "disks/ui/TWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

TWait::TWait(QWidget *parent)
    : TDialogBase(QStringLiteral("Wait"), QStringLiteral("Please Wait"), parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    buttons()->clear();
    buttons()->hide();
    WaitTxt = new QLabel(this);
    WaitTxt->setObjectName(QStringLiteral("WaitTxt"));
    WaitTxt->setAlignment(Qt::AlignCenter);
    QFont bold = WaitTxt->font();
    bold.setBold(true);
    WaitTxt->setFont(bold);
    WaitTxt->setMinimumSize(
        WaitTxt->fontMetrics().horizontalAdvance(QStringLiteral("Creating Image - Please Wait")) +
            60,
        60);
    body()->addWidget(WaitTxt);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TWait::showNow()
{
    show();
    raise();
    // The caller may be busy before the event loop runs again, so painting is forced here; clicks
    // and keys stay queued.
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWait::showEvent(QShowEvent *event)
{
    // Read at show time, so a change of waitText while the window is up waits for the next show.
    WaitTxt->setText(waitText.isEmpty() ? QStringLiteral("One Moment Please...") : waitText);
    TDialogBase::showEvent(event);
}

void TWait::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close it: it goes when the work is done.
    if (event->key() != Qt::Key_Escape)
        TDialogBase::keyPressEvent(event);
}

void TWait::closeEvent(QCloseEvent *event)
{
    // This refuses close() as well, so the owner has to hide or delete the window.
    event->ignore();
}
