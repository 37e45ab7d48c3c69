#pragma once

// The host's total physical memory in MB (bytes shifted right by 20); 0 when
// the system does not say.
int PhysicalMemoryMb();
