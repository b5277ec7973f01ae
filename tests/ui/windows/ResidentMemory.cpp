#include "ResidentMemory.h"

#include <windows.h>

#include <psapi.h>

// Windows' name for it is the working set.
std::size_t ResidentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0)
        return 0;
    return counters.WorkingSetSize;
}
