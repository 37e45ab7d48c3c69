#include "platform/SecretPipe.h"

#include <fcntl.h>
#include <unistd.h>

int MakeSecretPipe(const QByteArray &secret)
{
    int fds[2] = {-1, -1};
    // The whole secret must fit the pipe before the child reads it.
    if (secret.size() > 4096 || ::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const bool written = ::write(fds[1], secret.constData(), secret.size()) == secret.size();
    ::close(fds[1]);
    if (!written) {
        ::close(fds[0]);
        return -1;
    }
    return fds[0];
}

QByteArray SecretPipeFile(int fd)
{
    return "/dev/fd/" + QByteArray::number(fd);
}

void InheritFd(int fd)
{
    ::fcntl(fd, F_SETFD, 0);
}
