#pragma once

#include <QString>

class Prompter;

// Asks for a passphrase until one is given or the question is cancelled: an
// empty answer is refused with MsgEmptyPassphrase() and asked again (three
// times at most, so a prompter that answers empty for ever cannot hang).
bool AskPassphrase(Prompter &prompter, const QString &caption, const QString &prompt,
                   QString *value);

QString MsgEmptyPassphrase();
