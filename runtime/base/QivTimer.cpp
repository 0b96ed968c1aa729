#include "runtime/base/QivTimer.h"

#include <atomic>
#include <chrono>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define QIV_HAS_SSE_CONTROL 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

constinit std::atomic<int> counterUsers{0};
constinit std::atomic<int> millisecondUsers{0};
constinit std::atomic<std::uint64_t> millisecondFrequency{0};

} // namespace

void qivTimer_Initialize() { counterUsers.fetch_add(1); }

void qivTimer_Finalize()
{
    int users = counterUsers.load();
    while (users > 0 && !counterUsers.compare_exchange_weak(users, users - 1)) {
    }
}

std::uint64_t qivTimer_GetCount()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count());
}

std::uint64_t qivTimer_GetFrequency() { return 1'000'000'000u; }

std::uint64_t qivTimer_GetCountDifference(std::uint64_t first, std::uint64_t second)
{
    return second - first;
}

std::uint64_t qivTimer_CountToMilliseconds(std::uint64_t count, std::uint64_t frequency)
{
    if (frequency == 0)
        return 0;
    // Whole seconds and the rest apart: count × 1000 alone overflows after
    // about seven months of a nanosecond counter.
    return count / frequency * 1000u + count % frequency * 1000u / frequency;
}

void qivTimer_InitializeMilliseconds()
{
    if (millisecondUsers.fetch_add(1) == 0)
        millisecondFrequency.store(qivTimer_GetFrequency());
}

void qivTimer_FinalizeMilliseconds()
{
    int users = millisecondUsers.load();
    while (users > 0 && !millisecondUsers.compare_exchange_weak(users, users - 1)) {
    }
}

std::uint32_t qivTimer_GetMilliseconds()
{
    std::uint64_t frequency = millisecondFrequency.load();
    if (frequency == 0)
        frequency = qivTimer_GetFrequency();
    return static_cast<std::uint32_t>(qivTimer_CountToMilliseconds(qivTimer_GetCount(), frequency));
}

std::uint32_t qivTimer_GetMillisecondsDifference(std::uint32_t first, std::uint32_t second)
{
    return second - first;
}

void qivMsTimer_Initialize() { qivTimer_InitializeMilliseconds(); }
void qivMsTimer_Finalize() { qivTimer_FinalizeMilliseconds(); }
std::uint32_t qivMsTimer_GetTime() { return qivTimer_GetMilliseconds(); }
std::uint32_t qivMsTimer_GetTimeDifference(std::uint32_t first, std::uint32_t second)
{
    return qivTimer_GetMillisecondsDifference(first, second);
}

void qivFpu_EnterGuard(QivFpuGuard* guard)
{
    if (guard == nullptr)
        return;
#ifdef QIV_HAS_SSE_CONTROL
    constexpr std::uint32_t FlushToZero = 0x8000;
    constexpr std::uint32_t DenormalsAreZero = 0x0040;
    // Processors without SSE3 may lack denormals-are-zero, and setting an
    // unsupported bit faults.
    static const bool hasDenormalsAreZero = __builtin_cpu_supports("sse3");
    guard->savedControl = _mm_getcsr();
    std::uint32_t control = guard->savedControl | FlushToZero;
    if (hasDenormalsAreZero)
        control |= DenormalsAreZero;
    _mm_setcsr(control);
#else
    guard->savedControl = 0;
#endif
}

void qivFpu_LeaveGuard(const QivFpuGuard* guard)
{
    if (guard == nullptr)
        return;
#ifdef QIV_HAS_SSE_CONTROL
    _mm_setcsr(guard->savedControl);
#endif
}
