#pragma once

#include "platform/Prompter.h"

class QWidget;

// The desktop program's modal seam: Qt message boxes and standard dialogs,
// owned by the main window so they open centred on it.
class QtPrompter : public Prompter
{
public:
    explicit QtPrompter(QWidget *owner = nullptr);
    void setOwner(QWidget *owner) { m_owner = owner; }

    MsgAnswer message(MsgType type, const QString &text, MsgButtons buttons) override;
    bool inputBox(const QString &caption, const QString &prompt, QString *value) override;
    bool passwordBox(const QString &caption, const QString &prompt, QString *value) override;
    bool browseForFolder(const QString &title, QString *folder) override;
    bool openFile(const QString &title, const QString &filter, const QString &startDir,
                  QString *file) override;
    bool saveFile(const QString &title, const QString &filter, const QString &startDir,
                  QString *file) override;
    int execDialog(QObject *dialog) override;

    // "Bitmap|*.bmp|All|*" -> "Bitmap (*.bmp);;All (*)"
    static QString toQtFilter(const QString &filter);

private:
    QWidget *m_owner;
};
