#pragma once

#include <QString>

class QButtonGroup;
class QVBoxLayout;
class QWidget;

// A fixed-size window at its described size, or larger where its contents
// need more at the user's font (so no label is cut). Call once it is built.
void SetFixedSizeAtLeast(QWidget *window, int width, int height);

// Checks the button of id in group; with no such button, none stays checked.
void CheckButtonOrNone(QButtonGroup *group, int id);

// The label of a small editor, inside a group box when groupTitle is given
// ("GroupBox1", "Label1"). Returns the widget that holds it; *layout is where
// the editor's own controls go.
QWidget *AddEditorLabel(QWidget *dialog, QVBoxLayout *body, const QString &groupTitle,
                        const QString &labelText, QVBoxLayout **layout);
