/*
 * Asks for a file path, typed or picked with a browse button. prepare loads the label, text and
 * start folder for one use, and BrowseClick puts the accepted file into the field. The picked path
 * is also kept apart from the field, which the user can still edit.
 */
#include "editors/ui/TSELEXE.h"

#include "platform/Prompter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSELEXE::TSELEXE(Prompter *prompter, QWidget *parent)
    : TDialogBase(QStringLiteral("SELEXE"), QStringLiteral("Qemu Executable"), parent)
    , m_prompter(prompter)
{
    auto *group = new QGroupBox(QStringLiteral("Image Path"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *lay = new QVBoxLayout(group);
    Lbl = new QLabel(group);
    Lbl->setObjectName(QStringLiteral("Lbl"));
    lay->addWidget(Lbl);
    auto *row = new QHBoxLayout;
    ExeName = new QLineEdit(group);
    ExeName->setObjectName(QStringLiteral("ExeName"));
    ExeName->setMinimumWidth(320);
    setInitialFocus(ExeName);
    Browse = new QPushButton(QStringLiteral(".."), group);
    Browse->setObjectName(QStringLiteral("Browse"));
    Browse->setToolTip(QStringLiteral("Browse"));
    Browse->setAutoDefault(false);
    row->addWidget(ExeName, 1);
    row->addWidget(Browse);
    lay->addLayout(row);
    body()->addWidget(group);
    connect(Browse, &QPushButton::clicked, this, &TSELEXE::BrowseClick);
}

void TSELEXE::prepare(const QString &label, const QString &text, const QString &startFolder)
{
    Lbl->setText(label);
    ExeName->setText(text);
    m_startFolder = startFolder;
    // Forgets the pick of an earlier use, so a path browsed for one row is not taken for the next.
    m_picked.clear();
    ExeName->setFocus();
}

void TSELEXE::BrowseClick()
{
    QString file;
    // When no file is accepted, both the field and the earlier pick stay unchanged.
    if (!m_prompter->openFile(QStringLiteral("Select Image"), QStringLiteral("All Files|*.*"),
                              m_startFolder, &file))
        return;
    m_picked = file;
    ExeName->setText(file);
}
