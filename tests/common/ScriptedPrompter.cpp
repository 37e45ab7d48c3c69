/*
 * Takes the user's place: each request is logged, then answered from the front of a queue or by
 * the dialog handler. Text and password boxes share one queue, and so do the open and save
 * pickers, so their answers must be queued in the order the calls will come.
 */
#include "ScriptedPrompter.h"

MsgAnswer ScriptedPrompter::message(MsgType type, const QString &text, MsgButtons buttons)
{
    messages.append({type, text, buttons});
    if (!answers.isEmpty())
        return answers.takeFirst();
    // Unscripted, a question takes its default button.
    return buttons == MsgButtons::YesNo            ? MsgAnswer::Yes
           : buttons == MsgButtons::YesNoDefaultNo ? MsgAnswer::No
                                                   : MsgAnswer::Ok;
}

// The entry {true, "a"} writes "a" and returns true; {false, "a"} is used up too, but returns
// false and leaves *value alone. An empty queue acts as a cancel, and value may be null.
static bool takeInto(QList<std::pair<bool, QString>> &queue, QString *value)
{
    if (queue.isEmpty())
        return false;
    const auto a = queue.takeFirst();
    if (a.first && value)
        *value = a.second;
    return a.first;
}

bool ScriptedPrompter::inputBox(const QString &caption, const QString &prompt, QString *value)
{
    // Logged before takeInto() can overwrite *value, so the third part is the text the box would
    // have opened with.
    inputPrompts << caption + QLatin1Char('|') + prompt + QLatin1Char('|') +
                        (value ? *value : QString());
    return takeInto(inputs, value);
}

bool ScriptedPrompter::passwordBox(const QString &caption, const QString &prompt, QString *value)
{
    inputPrompts << caption + QLatin1Char('|') + prompt;
    return takeInto(inputs, value);
}

bool ScriptedPrompter::browseForFolder(const QString &title, QString *folder)
{
    folderTitles << title;
    return takeInto(folders, folder);
}

bool ScriptedPrompter::openFile(const QString &title, const QString &, const QString &,
                                QString *file)
{
    fileTitles << title;
    return takeInto(files, file);
}

bool ScriptedPrompter::saveFile(const QString &title, const QString &, const QString &,
                                QString *file)
{
    fileTitles << title;
    return takeInto(files, file);
}

int ScriptedPrompter::execDialog(QObject *dialog)
{
    // Only the pointer is kept, so it must not be followed once the dialog is destroyed. Without a
    // handler the result is 0, the same as QDialog::Rejected.
    dialogs << dialog;
    return dialogHandler ? dialogHandler(dialog) : 0;
}

QStringList ScriptedPrompter::messageTexts() const
{
    QStringList t;
    for (const Message &m : messages)
        t << m.text;
    return t;
}
