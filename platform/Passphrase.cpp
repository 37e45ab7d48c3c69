/*
 * Asks for a passphrase through a Prompter, in a loop that refuses empty answers with an error
 * message; cancelling and three empty answers both return false and leave *value untouched.
 */
#include "platform/Passphrase.h"

#include "platform/Prompter.h"

bool AskPassphrase(Prompter &prompter, const QString &caption, const QString &prompt,
                   QString *value)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString answer;
        if (!prompter.passwordBox(caption, prompt, &answer))
            return false;
        if (!answer.isEmpty()) {
            *value = answer;
            answer.fill(QLatin1Char(' '));
            return true;
        }
        prompter.tell(MsgType::Error, MsgEmptyPassphrase());
    }
    return false;
}

QString MsgEmptyPassphrase()
{
    return QStringLiteral("The passphrase must not be empty");
}
