#include "platform/HostMemory.h"

#include <unistd.h>

int HostMemoryMB()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 1;
    const long long mb = static_cast<long long>(pages) * pageSize / (1024 * 1024);
    return mb < 1 ? 1 : (mb > 0x7fffffff ? 0x7fffffff : int(mb));
}
