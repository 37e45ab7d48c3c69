#pragma once

#include "platform/Prompter.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

// Answers every modal interaction from a script and records what was asked.
class ScriptedPrompter : public Prompter
{
public:
    struct Message
    {
        MsgType type;
        QString text;
        MsgButtons buttons;
    };

    // Queued answers; when a queue is empty: messages take their default
    // button (Yes, Ok; No for YesNoDefaultNo), boxes cancel.
    QList<MsgAnswer> answers;
    QList<std::pair<bool, QString>> inputs;  // inputBox and passwordBox
    QList<std::pair<bool, QString>> folders; // browseForFolder
    QList<std::pair<bool, QString>> files;   // openFile and saveFile
    // Called with the dialog; returns its result code (fills it like a user).
    std::function<int(QObject *)> dialogHandler;

    QList<Message> messages;
    QStringList inputPrompts;
    QStringList folderTitles;
    QStringList fileTitles;
    QList<QObject *> dialogs;

    MsgAnswer message(MsgType type, const QString &text, MsgButtons buttons) override;
    bool inputBox(const QString &caption, const QString &prompt, QString *value) override;
    bool passwordBox(const QString &caption, const QString &prompt, QString *value) override;
    bool browseForFolder(const QString &title, QString *folder) override;
    bool openFile(const QString &title, const QString &filter, const QString &startDir,
                  QString *file) override;
    bool saveFile(const QString &title, const QString &filter, const QString &startDir,
                  QString *file) override;
    int execDialog(QObject *dialog) override;

    QStringList messageTexts() const;
};
