#pragma once

#include <QStringList>

class QTextStream;
struct ProgramLayout;

// The command-line companion on the folders of layout. args excludes the
// program name. Output and errors go to out and err; returns the exit code.
int RunCli(const ProgramLayout &layout, const QStringList &args, QTextStream &out,
           QTextStream &err);
