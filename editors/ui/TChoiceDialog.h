#pragma once

#include "platform/ui/TDialogBase.h"

class QComboBox;
struct PairedList;

// A drop-down list under a label, optionally with an invisible id list that
// follows it position for position (sound and video cards, keyboard layouts,
// audio libraries, priorities).
class TChoiceDialog : public TDialogBase
{
    Q_OBJECT
public:
    struct Texts
    {
        QString name;
        QString caption;
        QString group; // empty: no group box
        QString label;
        QString listName; // the drop-down's name
    };
    TChoiceDialog(const Texts &texts, bool withIds, QWidget *parent);

    // The id list; null for lists whose text is the id.
    QComboBox *Hidden = nullptr;

    // Replaces the entries; the first one is selected (none when empty).
    void setEntries(const PairedList &entries);
    void setEntries(const QStringList &texts);
    // Selects a position in both lists; one outside the list selects nothing.
    void select(int position);
    // Position of the first entry with exactly that text, or -1.
    int find(const QString &text) const;
    int position() const;
    QString text() const;
    QString id() const;

protected:
    QComboBox *list() const { return m_list; }

private:
    QComboBox *m_list;
};
