#pragma once

#include <QStringList>

class QTextStream;

// The command-line companion. args excludes the program name. Output and
// errors go to out and err; returns the exit code.
int RunCli(const QString &programFolder, const QStringList &args, QTextStream &out,
           QTextStream &err);
