/*
 * Multiplies page count by page size in 64 bits: 4194304 pages of 4096 bytes give 16384 MB.
 */
#include "platform/HostMemory.h"

#include <climits>
#include <unistd.h>

int PhysicalMemoryMb()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    const long long mb = (static_cast<long long>(pages) * pageSize) >> 20;
    return mb > INT_MAX ? INT_MAX : static_cast<int>(mb);
}
