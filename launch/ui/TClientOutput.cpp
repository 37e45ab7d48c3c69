/*
 * Builds a read-only, fixed-width text pane in a dialog with a Close button; it fetches no text
 * itself, so the owner fills the public OutputMemo directly.
 */
#include "launch/ui/TClientOutput.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TClientOutput::TClientOutput(QWidget *parent)
    : TDialogBase(QStringLiteral("ClientOutput"), QStringLiteral("Emulator Output"), parent)
{
    OutputMemo = new QPlainTextEdit(this);
    OutputMemo->setObjectName(QStringLiteral("OutputMemo"));
    OutputMemo->setReadOnly(true);
    OutputMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    body()->addWidget(OutputMemo);
    buttons()->setStandardButtons(QDialogButtonBox::Close);
    resize(640, 360);
}
