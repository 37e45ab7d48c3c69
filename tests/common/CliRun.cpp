/*
 * Runs a program to its end and collects its exit code and both output streams.
 */
#include "CliRun.h"

#include <QProcess>

CliRun RunProgram(const QString &program, const QStringList &args, const QByteArray &input,
                  const QProcessEnvironment &env, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.write(input);
    // Sends end of file, so a program that reads all its input can finish.
    p.closeWriteChannel();
    CliRun r;
    // A program that could not be started also ends here, with code -1 and no output.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    if (p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
