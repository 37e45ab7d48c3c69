/*
 * Turns a command line into separate arguments in one pass over its characters, with no failure
 * result, and separately wraps one argument so that sh reads it back unchanged.
 */
#include "platform/CommandLine.h"

QStringList SplitCommandLine(const QString &commandLine)
{
    QStringList args;
    QString current;
    // Set by a quote as well as by text, so "" on its own yields an empty argument, while a run of
    // blanks yields none.
    bool inArg = false;
    bool quoted = false;
    const int n = commandLine.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = commandLine.at(i);
        if (c == QLatin1Char('\\')) {
            int count = 0;
            while (i < n && commandLine.at(i) == QLatin1Char('\\')) {
                ++count;
                ++i;
            }
            inArg = true;
            if (i < n && commandLine.at(i) == QLatin1Char('"')) {
                // Three backslashes and a quote give one backslash and a literal quote; the odd
                // case moves past the quote, the even case steps back so that the quote is seen
                // next.
                current += QString(count / 2, QLatin1Char('\\'));
                if (count % 2 == 1) {
                    current += QLatin1Char('"');
                    continue;
                }
                --i; // let the quote act below
                continue;
            }
            current += QString(count, QLatin1Char('\\'));
            --i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inArg = true;
            if (quoted && i + 1 < n && commandLine.at(i + 1) == QLatin1Char('"')) {
                current += QLatin1Char('"');
                ++i;
                continue;
            }
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArg) {
                args << current;
                current.clear();
                inArg = false;
            }
            continue;
        }
        current += c;
        inArg = true;
    }
    if (inArg)
        args << current;
    return args;
}

QString ShellQuote(const QString &argument)
{
    QString q = argument;
    // The quoting is closed, an escaped quote added, and the quoting reopened.
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}
