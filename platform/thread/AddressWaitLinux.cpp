#include "platform/thread/AddressWait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace Qivx::Platform {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t)
              && std::atomic<std::uint32_t>::is_always_lock_free,
              "the kernel waits on the value's own 32 bits");

namespace {

const std::uint32_t* Address(const std::atomic<std::uint32_t>& value)
{
    return reinterpret_cast<const std::uint32_t*>(&value);
}

} // namespace

bool WaitOnAddress(const std::atomic<std::uint32_t>& value, std::uint32_t expected,
                   std::int64_t timeoutNanoseconds)
{
    timespec timeout{};
    timespec* limit = nullptr;
    if (timeoutNanoseconds >= 0) {
        timeout.tv_sec = static_cast<time_t>(timeoutNanoseconds / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(timeoutNanoseconds % 1'000'000'000);
        limit = &timeout;
    }
    const long result = ::syscall(SYS_futex, Address(value), FUTEX_WAIT_PRIVATE, expected, limit,
                                  nullptr, 0);
    return !(result == -1 && errno == ETIMEDOUT);
}

void WakeAllOnAddress(const std::atomic<std::uint32_t>& value)
{
    ::syscall(SYS_futex, Address(value), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace Qivx::Platform
