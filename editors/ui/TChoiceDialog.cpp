/*
 * Shows one drop-down and, when asked, keeps an invisible combo box of ids at the same position.
 * setEntries fills both lists and select moves both, while a choice made by the user reaches the
 * ids through a signal. Callers then read position(), text() or id().
 */
#include "editors/ui/TChoiceDialog.h"

#include "platform/ui/DialogParts.h"
#include "vmdef/HardwareCatalogues.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

TChoiceDialog::TChoiceDialog(const Texts &texts, bool withIds, QWidget *parent)
    : TDialogBase(texts.name, texts.caption, parent)
{
    QVBoxLayout *lay = nullptr;
    QWidget *holder = AddEditorLabel(this, body(), texts.group, texts.label, &lay);
    m_list = new QComboBox(holder);
    m_list->setObjectName(texts.listName);
    m_list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lay->addWidget(m_list);
    if (withIds) {
        Hidden = new QComboBox(holder);
        Hidden->setObjectName(QStringLiteral("Hidden"));
        Hidden->setVisible(false);
        connect(m_list, &QComboBox::currentIndexChanged, Hidden, &QComboBox::setCurrentIndex);
    }
}

void TChoiceDialog::setEntries(const PairedList &entries)
{
    // The id list first, so the visible list's change finds its ids there.
    if (Hidden) {
        Hidden->clear();
        Hidden->addItems(entries.ids);
    }
    m_list->clear();
    m_list->addItems(entries.texts);
    select(defaultIndex(entries));
}

void TChoiceDialog::setEntries(const QStringList &texts)
{
    // The texts double as ids, so id() equals text() with or without Hidden.
    setEntries(PairedList{texts, texts});
}

void TChoiceDialog::select(int position)
{
    // Out of range becomes -1: with 3 entries, select(3) leaves both lists without a choice, and
    // text() and id() come back empty.
    const int p = position >= 0 && position < m_list->count() ? position : -1;
    m_list->setCurrentIndex(p);
    // Set directly as well, because m_list emits no signal when its index is already p.
    if (Hidden)
        Hidden->setCurrentIndex(p);
}

int TChoiceDialog::find(const QString &text) const
{
    return m_list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

int TChoiceDialog::position() const
{
    return m_list->currentIndex();
}

QString TChoiceDialog::text() const
{
    return m_list->currentText();
}

QString TChoiceDialog::id() const
{
    return Hidden ? Hidden->currentText() : m_list->currentText();
}
