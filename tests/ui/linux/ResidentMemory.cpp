/*
 * Turns the kernel's resident page count into bytes.
 */
#include "ResidentMemory.h"

#include <fstream>

#include <unistd.h>

std::size_t ResidentBytes()
{
    // Total size comes first, resident second; a failed read leaves 0.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
