#include "platform/thread/Processors.h"

#include <sched.h>

#include <thread>

namespace Qivx::Platform {

unsigned UsableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    // Beyond what a fixed set describes: the machine's count is the best left.
    const unsigned online = std::thread::hardware_concurrency();
    return online > 0 ? online : 1;
}

bool RestrictToProcessors(unsigned count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (count == 0 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    unsigned taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    return taken == count && ::sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

std::vector<int> AllowedProcessors()
{
    std::vector<int> processors;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed))
                processors.push_back(cpu);
        }
    }
    return processors;
}

bool BindToProcessors(const std::vector<int>& processors)
{
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (const int cpu : processors) {
        if (cpu < 0 || cpu >= CPU_SETSIZE)
            return false;
        CPU_SET(cpu, &chosen);
    }
    return !processors.empty() && ::sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

} // namespace Qivx::Platform
