/*
 * Loads the calling thread's core with a second, spinning thread and reads the caller's own
 * processor time. The constructor takes the caller's current processor, looks up a sibling
 * hardware thread in sysfs and pins the worker there, or to the caller's processor if it finds
 * none. The caller pins itself first, or it could move away from the processor read here. The
 * destructor ends the worker.
 */
#include "BusyNeighbour.h"

#include <pthread.h>
#include <sched.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

void PinTo(pthread_t thread, int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(thread, sizeof set, &set);
}

// The first other hardware thread of the processor's core, or -1; the kernel
// lists them as "3,7" or "6-7".
int SiblingOf(int cpu)
{
    std::ifstream file("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list");
    std::string list;
    if (!std::getline(file, list))
        return -1;
    std::istringstream ranges(list);
    std::string range;
    while (std::getline(ranges, range, ',')) {
        const std::size_t dash = range.find('-');
        // Without a dash the whole item is the number. For processor 6, "6-7" gives 6 to 7, and 7
        // is returned.
        const int first = std::stoi(range.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(range.substr(dash + 1));
        for (int sibling = first; sibling <= last; ++sibling)
            if (sibling != cpu)
                return sibling;
    }
    return -1;
}

}

int PinToCurrentProcessor()
{
    const int cpu = sched_getcpu();
    PinTo(pthread_self(), cpu);
    return cpu;
}

BusyNeighbour::BusyNeighbour()
{
    const int cpu = sched_getcpu();
    const int sibling = SiblingOf(cpu);
    const int neighbourCpu = sibling < 0 ? cpu : sibling;
    placement = sibling < 0 ? "on processor " + std::to_string(cpu) + " by turns, its core having one thread"
                            : "on processor " + std::to_string(sibling) + ", the other thread of processor " +
                                  std::to_string(cpu) + "'s core";
    thread = std::thread([this] {
        // Four independent chains of shifts and exclusive ors keep the
        // integer units busy, as a compiler or a browser would.
        std::uint64_t a = 1, b = 2, c = 3, d = 4;
        // Relaxed order is enough, since the flag hands over no other data.
        while (!stop.load(std::memory_order_relaxed)) {
            for (int i = 0; i < 4096; ++i) {
                a ^= a << 13; a ^= a >> 7; a ^= a << 17;
                b ^= b << 13; b ^= b >> 7; b ^= b << 17;
                c ^= c << 13; c ^= c >> 7; c ^= c << 17;
                d ^= d << 13; d ^= d >> 7; d ^= d << 17;
            }
            // Takes the result as an input, so the compiler cannot drop the loop.
            asm volatile("" : : "r"(a ^ b ^ c ^ d));
        }
    });
    // A new thread inherits its creator's affinity, so it has to be moved explicitly.
    PinTo(thread.native_handle(), neighbourCpu);
}

BusyNeighbour::~BusyNeighbour()
{
    stop = true;
    // Destroying a thread that is still joinable would terminate the program.
    thread.join();
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
