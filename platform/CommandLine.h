#pragma once

#include <QString>
#include <QStringList>

// Splits a command line into arguments by the Windows rules: blanks and tabs
// separate outside quotes; a double quote toggles quoting; "" inside quotes is
// a literal quote; 2n backslashes before a quote give n backslashes and the
// quote acts, 2n+1 give n backslashes and a literal quote; other backslashes
// are literal. Never involves a shell.
QStringList SplitCommandLine(const QString &commandLine);

// Quotes one argument for sh: single quotes, embedded ' as '\''.
QString ShellQuote(const QString &argument);
