/*
 * Lets one dialog serve several questions: prepare replaces the captions and the entries on each
 * use. The group box and label are looked up by object name, and one that isn't found is skipped.
 */
#include "editors/ui/TSelChoice.h"

#include <QGroupBox>
#include <QLabel>

TSelChoice::TSelChoice(QWidget *parent)
    : TChoiceDialog({QStringLiteral("SelChoice"), QStringLiteral("Choice"),
                     QStringLiteral("Choice"), QStringLiteral("Choose:"), QStringLiteral("Choice")},
                    false, parent)
{}

void TSelChoice::prepare(const QString &caption, const QString &label, const QStringList &choices)
{
    setWindowTitle(caption);
    if (auto *group = findChild<QGroupBox *>(QStringLiteral("GroupBox1")))
        group->setTitle(caption);
    if (auto *text = findChild<QLabel *>(QStringLiteral("Label1")))
        text->setText(label);
    setEntries(choices);
}
