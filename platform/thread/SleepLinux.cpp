#include "platform/thread/Sleep.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Qivx::Platform {

namespace {
std::atomic<SleepObserver> observer{nullptr};
}

void SleepMilliseconds(std::int32_t milliseconds)
{
    if (SleepObserver watch = observer.load(); watch != nullptr)
        watch(milliseconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
}

void SetSleepObserver(SleepObserver watch) { observer.store(watch); }

} // namespace Qivx::Platform
