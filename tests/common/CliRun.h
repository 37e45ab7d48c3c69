#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// How a command-line program run by a test ended.
struct CliRun
{
    int code = -1; // -1: it did not end in time, or crashed
    QString out;
    QString err;
};

// Runs program with args, input on its standard input, in env; a program
// still running after timeoutMs is killed.
CliRun RunProgram(const QString &program, const QStringList &args,
                  const QByteArray &input = QByteArray(),
                  const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                  int timeoutMs = 60000);
