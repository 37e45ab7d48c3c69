#pragma once

// The host's physical memory in megabytes (at least 1).
int HostMemoryMB();
