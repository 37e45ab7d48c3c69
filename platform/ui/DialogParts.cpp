/*
 * Small helpers shared by dialogs: one sets a radio choice, one lays out an editor's label, one
 * fixes the window's size.
 */
#include "platform/ui/DialogParts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

void CheckButtonOrNone(QButtonGroup *group, int id)
{
    if (QAbstractButton *b = group->button(id)) {
        b->setChecked(true);
    } else if (QAbstractButton *checked = group->checkedButton()) {
        // An exclusive group never lets its last checked button go.
        group->setExclusive(false);
        checked->setChecked(false);
        // Restored at once, so later clicks uncheck each other again.
        group->setExclusive(true);
    }
}

QWidget *AddEditorLabel(QWidget *dialog, QVBoxLayout *body, const QString &groupTitle,
                        const QString &labelText, QVBoxLayout **layout)
{
    QWidget *holder = dialog;
    *layout = body;
    if (!groupTitle.isEmpty()) {
        auto *group = new QGroupBox(groupTitle, dialog);
        group->setObjectName(QStringLiteral("GroupBox1"));
        *layout = new QVBoxLayout(group);
        body->addWidget(group);
        // The label's parent must match the layout it joins: the group box if there is one, else
        // the dialog.
        holder = group;
    }
    auto *label = new QLabel(labelText, holder);
    label->setObjectName(QStringLiteral("Label1"));
    label->setWordWrap(true);
    label->setMinimumWidth(320);
    (*layout)->addWidget(label);
    return holder;
}

void SetFixedSizeAtLeast(QWidget *window, int width, int height)
{
    // Each dimension is compared separately: 300x100 with a hint of 340x90 gives 340x100.
    window->setFixedSize(QSize(width, height).expandedTo(window->minimumSizeHint()));
}
