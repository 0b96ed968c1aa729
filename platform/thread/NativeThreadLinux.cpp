#include "platform/thread/NativeThread.h"

#include "platform/crash/CrashHandler.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace Qivx::Platform {

namespace {

static_assert(sizeof(pthread_t) <= sizeof(NativeThreadHandle));

struct StartRecord {
    void (*body)(void*);
    void* argument;
};

void* RunBody(void* record)
{
    StartRecord start = *static_cast<StartRecord*>(record);
    delete static_cast<StartRecord*>(record);
    // A stack overflow on this thread is reported like one on the main
    // thread's.
    const SpareSignalStack spare;
    start.body(start.argument);
    return nullptr;
}

// The system's nice value for a priority: the five normal steps spread over
// the nice range, idle and time-critical at its ends.
int NiceValue(int priority)
{
    if (priority >= 15)
        return -20;
    if (priority <= -15)
        return 19;
    if (priority > 2)
        priority = 2;
    if (priority < -2)
        priority = -2;
    return -5 * priority;
}

} // namespace

bool StartNativeThread(void (*body)(void*), void* argument, std::size_t stackSize,
                       NativeThreadHandle& handle)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    if (stackSize != 0) {
        if (stackSize < static_cast<std::size_t>(PTHREAD_STACK_MIN))
            stackSize = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attributes, stackSize);
    }
    auto* record = new StartRecord{body, argument};
    pthread_t thread;
    const int result = pthread_create(&thread, &attributes, RunBody, record);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete record;
        return false;
    }
    handle = 0;
    std::memcpy(&handle, &thread, sizeof thread);
    return true;
}

void JoinNativeThread(NativeThreadHandle handle)
{
    pthread_t thread;
    std::memcpy(&thread, &handle, sizeof thread);
    pthread_join(thread, nullptr);
}

std::uint64_t CurrentNativeThreadId()
{
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
}

void SetCurrentNativeThreadName(const char* name)
{
    if (name == nullptr)
        return;
    // The kernel keeps 15 bytes; a cut inside a UTF-8 sequence would leave
    // an invalid name.
    char shortName[16] = {};
    std::size_t length = std::strlen(name);
    if (length > 15) {
        length = 15;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(shortName, name, length);
    pthread_setname_np(pthread_self(), shortName);
}

bool SetNativeThreadPriority(std::uint64_t threadId, int priority)
{
    // Time-critical threads (the sound output's) ask for the real-time
    // scheduler at its lowest level first; an ordinary user is refused
    // (EPERM) and gets the best nice value instead.
    if (priority >= 15) {
        sched_param param{};
        param.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
        if (::sched_setscheduler(static_cast<pid_t>(threadId), SCHED_FIFO, &param) == 0)
            return true;
    }
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), NiceValue(priority)) == 0;
}

bool SetNativeThreadAffinity(std::uint64_t threadId, std::uint64_t mask)
{
    if (mask == 0)
        return true;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
        if ((mask >> cpu) & 1u)
            CPU_SET(cpu, &set);
    return ::sched_setaffinity(static_cast<pid_t>(threadId), sizeof set, &set) == 0;
}

} // namespace Qivx::Platform
