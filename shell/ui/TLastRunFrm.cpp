/*
 * Shows a caller-supplied text in a read-only box and copies all of it to the clipboard on
 * request. The caller writes the text into LR before running the dialog, because nothing is loaded
 * here.
 */
#include "shell/ui/TLastRunFrm.h"

#include "platform/Prompter.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLastRunFrm::TLastRunFrm(const PrompterRef &prompter, QWidget *parent)
    : TDialogBase(QStringLiteral("LastRunFrm"), QStringLiteral("Last Run"), parent)
    , m_prompter(prompter)
{
    auto *group = new QGroupBox(QStringLiteral("Last Run"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *gl = new QVBoxLayout(group);
    LR = new QPlainTextEdit(group);
    LR->setObjectName(QStringLiteral("LR"));
    LR->setReadOnly(true);
    LR->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    gl->addWidget(LR);
    body()->addWidget(group);
    CopyToClipboard =
        buttons()->addButton(QStringLiteral("Copy To Clipboard"), QDialogButtonBox::ActionRole);
    CopyToClipboard->setObjectName(QStringLiteral("CopyToClipboard"));
    connect(CopyToClipboard, &QPushButton::clicked, this, &TLastRunFrm::CopyToClipboardClick);
    resize(520, 300);
}

void TLastRunFrm::CopyToClipboardClick()
{
    LR->selectAll();
    // The copy takes the whole text from the widget, so it does not depend on the selection made
    // above.
    QGuiApplication::clipboard()->setText(LR->toPlainText());
    // textCursor() returns a copy, so the cleared cursor must be set back before the highlight
    // goes away.
    QTextCursor c = LR->textCursor();
    c.clearSelection();
    LR->setTextCursor(c);
    m_prompter->message(MsgType::Information, QStringLiteral("Copy Complete"), MsgButtons::Ok);
}
