#pragma once

#include <QString>

class QObject;

enum class MsgType { Error, Warning, Information, Confirmation };
// YesNoDefaultNo: a question whose safe answer is No (Enter answers No).
enum class MsgButtons { Ok, YesNo, YesNoDefaultNo };
enum class MsgAnswer { Ok, Yes, No };

// The one seam for every modal interaction. The desktop program installs one
// that shows Qt dialogs; the command-line program and tests install their own.
class Prompter
{
public:
    virtual ~Prompter() = default;

    virtual MsgAnswer message(MsgType type, const QString &text, MsgButtons buttons) = 0;
    // Returns false when cancelled; *value holds the start text on entry.
    virtual bool inputBox(const QString &caption, const QString &prompt, QString *value) = 0;
    // Like inputBox, but the text is not shown while typed.
    virtual bool passwordBox(const QString &caption, const QString &prompt, QString *value) = 0;
    virtual bool browseForFolder(const QString &title, QString *folder) = 0;
    virtual bool openFile(const QString &title, const QString &filter, const QString &startDir,
                          QString *file) = 0;
    virtual bool saveFile(const QString &title, const QString &filter, const QString &startDir,
                          QString *file) = 0;
    // Shows a dialog (a QDialog) modally; returns its result code.
    virtual int execDialog(QObject *dialog) = 0;

    void tell(MsgType type, const QString &text) { message(type, text, MsgButtons::Ok); }
    // A Yes/No question; true only for Yes.
    bool confirm(const QString &text)
    {
        return message(MsgType::Confirmation, text, MsgButtons::YesNo) == MsgAnswer::Yes;
    }
};

// A prompter that can only tell and ask Yes/No: every input box, folder or
// file dialog and dialog counts as cancelled (for programs without windows).
class MessageOnlyPrompter : public Prompter
{
public:
    bool inputBox(const QString &, const QString &, QString *) override { return false; }
    bool passwordBox(const QString &, const QString &, QString *) override { return false; }
    bool browseForFolder(const QString &, QString *) override { return false; }
    bool openFile(const QString &, const QString &, const QString &, QString *) override
    {
        return false;
    }
    bool saveFile(const QString &, const QString &, const QString &, QString *) override
    {
        return false;
    }
    int execDialog(QObject *) override { return 0; }
};

// Tells nobody and answers every question No: what a context holds until a
// real prompter is installed, so logic never has to ask whether one is there.
class SilentPrompter : public MessageOnlyPrompter
{
public:
    MsgAnswer message(MsgType, const QString &, MsgButtons buttons) override
    {
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::No;
    }
    static Prompter *instance()
    {
        static SilentPrompter silent;
        return &silent;
    }
};

// A prompter pointer that is never null: a null assigned to it means the
// silent one.
class PrompterRef
{
public:
    PrompterRef(Prompter *p = nullptr)
        : m_p(p ? p : SilentPrompter::instance())
    {}
    PrompterRef &operator=(Prompter *p)
    {
        m_p = p ? p : SilentPrompter::instance();
        return *this;
    }
    Prompter *operator->() const { return m_p; }
    Prompter &operator*() const { return *m_p; }
    operator Prompter *() const { return m_p; }

private:
    Prompter *m_p;
};
