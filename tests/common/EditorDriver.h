#pragma once

#include "RecordingShell.h"
#include "ScriptedPrompter.h"
#include "ScriptedServices.h"
#include "TestProgramFolder.h"
#include "platform/Shell.h"

#include <QMap>
#include <QStringList>

#include <memory>

class QTreeWidget;
class TMain;

// A main window on a temporary program folder with one VM, whose dialogs are
// answered from a script:
//   "Form.Control=value"  sets a control (drop-down by text, spin box,
//                         line edit, date as yyyy-MM-dd)
//   "Form.Button!click"   clicks a button
//   "Form!cancel"         closes the dialog with Cancel (the default is OK)
// Form is the dialog's object name ("YesNo", "SelCPU"). Entries apply in
// order to every showing of that dialog.
class EditorDriver
{
public:
    using RecordingShell = ::RecordingShell;

    // The VM "vm" as VM creation writes it, plus extra {section, key, value}.
    explicit EditorDriver(const QList<QStringList> &keys = {});
    ~EditorDriver();

    TMain &main() { return *m_main; }
    QString vmPath() const { return m_vm; }
    QString key(const QString &section, const QString &key) const;

    // Double-clicks the row with that caption in the view and answers the
    // dialogs it opens. False when there is no such row.
    bool doubleClick(QTreeWidget *view, const QString &caption, const QStringList &answers);
    // What `vantrel-cli args vm` prints (empty when it fails).
    QString launchArguments();
    // The value column of a row, or "<no row>".
    static QString rowValue(QTreeWidget *view, const QString &caption);

    TestProgramFolder folder;
    ScriptedPrompter prompter;
    RecordingShell shell;
    ScriptedServices services{ServiceAbsent};

    // Dialogs shown by the last doubleClick, in order, by object name.
    QStringList shown;
    // What each dialog showed when it opened: "Form.Control" -> text (the
    // window title as "Form.title"), for labels, drop-downs, spin boxes,
    // line edits, dates and group boxes; visible buttons as "Form.Button" ->
    // "visible".
    QMap<QString, QString> seen;
    // Script entries that found no control or value.
    QStringList scriptErrors;

private:
    int answer(QObject *dialog);

    QString m_vm;
    QStringList m_answers;
    std::unique_ptr<TMain> m_main;
};

// Test checks: "Section|Key|Value" lines against the VM file, and
// "Form.Control=text" lines against what the dialogs showed.
void compareKeys(const EditorDriver &d, const QStringList &expected);
void compareSeen(const EditorDriver &d, const QStringList &expected);
