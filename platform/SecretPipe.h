#pragma once

#include <QByteArray>

// A pipe that holds secret for one child program to read as the file
// /dev/fd/N: the secret never appears in arguments, the environment or a file
// on disk. Returns the read end (close-on-exec until InheritFd clears it in
// the child), or -1 when the secret does not fit the pipe or no pipe can be
// made.
int MakeSecretPipe(const QByteArray &secret);

// The name under which the child reads the pipe.
QByteArray SecretPipeFile(int fd);

// In the child, between fork and exec: keep fd open across exec.
void InheritFd(int fd);
