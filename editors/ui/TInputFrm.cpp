/*
 * Provides a one-line text entry that is set up anew for each use. prepare sets the titles, the
 * text and which extra buttons show; each of those buttons overwrites the whole text, and finish
 * hides them after use. The edited value is read from Text itself.
 */
#include "editors/ui/TInputFrm.h"

#include "editors/AdvancedEditing.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TInputFrm::TInputFrm(Prompter *prompter, const QString &programFolder, QWidget *parent)
    : TDialogBase(QStringLiteral("InputFrm"), QStringLiteral("Data Entry"), parent)
    , m_prompter(prompter)
    , m_programFolder(programFolder)
{
    GB = new QGroupBox(this);
    GB->setObjectName(QStringLiteral("GB"));
    auto *lay = new QVBoxLayout(GB);
    Caption = new QLabel(GB);
    Caption->setObjectName(QStringLiteral("Caption"));
    lay->addWidget(Caption);
    auto *row = new QHBoxLayout;
    Text = new QLineEdit(GB);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setMinimumWidth(320);
    row->addWidget(Text, 1);
    // The buttons stay hidden until prepare asks for them. With autoDefault off, Enter in the text
    // field does not press one of them.
    auto button = [&](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, GB);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setVisible(false);
        row->addWidget(b);
        return b;
    };
    VMName = button(QStringLiteral("VMName"), QStringLiteral("VM"));
    FBios = button(QStringLiteral("FBios"), QStringLiteral(".."));
    ClearBtn = button(QStringLiteral("ClearBtn"), QStringLiteral("Clear"));
    lay->addLayout(row);
    body()->addWidget(GB);

    // Replaces the whole text with this literal marker; nothing is expanded here.
    connect(VMName, &QPushButton::clicked, this,
            [this] { Text->setText(QStringLiteral("{VM NAME}")); });
    connect(ClearBtn, &QPushButton::clicked, this,
            [this] { Text->setText(QStringLiteral("Default")); });
    connect(FBios, &QPushButton::clicked, this, &TInputFrm::FBiosClick);
}

// biosButtons governs FBios and ClearBtn together. The text ends up selected and focused, so
// typing replaces the old value at once.
void TInputFrm::prepare(const QString &group, const QString &label, const QString &text,
                        bool vmNameButton, bool biosButtons)
{
    GB->setTitle(group);
    Caption->setText(label);
    Text->setText(text);
    VMName->setVisible(vmNameButton);
    FBios->setVisible(biosButtons);
    ClearBtn->setVisible(biosButtons);
    Text->selectAll();
    Text->setFocus();
}

// Text is left alone, so its value can still be read afterwards.
void TInputFrm::finish()
{
    VMName->setVisible(false);
    FBios->setVisible(false);
    ClearBtn->setVisible(false);
}

// The picked path passes through StoredEmulatorFile before it is shown; when openFile returns
// false, Text stays as it was.
void TInputFrm::FBiosClick()
{
    QString file;
    if (m_prompter->openFile(QStringLiteral("Bios Location"),
                             QStringLiteral("BIOS Files|*.bin|All Files|*.*"),
                             DefaultEmulatorFolder(m_programFolder), &file))
        Text->setText(StoredEmulatorFile(m_programFolder, file));
}
