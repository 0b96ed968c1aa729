#include "runtime/voice/QivInterlock.h"

#include <atomic>

// The targets are plain integers inside the callers' records, so the
// operations reach them through atomic references.

int qivInterlock_CompareExchange(std::int32_t* target, std::int32_t* expected, std::int32_t value)
{
    return std::atomic_ref<std::int32_t>(*target).compare_exchange_strong(*expected, value) ? 1 : 0;
}

std::int32_t qivInterlock_Add(std::int32_t* target, std::int32_t amount)
{
    // Atomic integer arithmetic wraps, like the hardware instruction.
    return std::atomic_ref<std::int32_t>(*target).fetch_add(amount);
}

std::int32_t qivInterlock_Sub(std::int32_t* target, std::int32_t amount)
{
    return std::atomic_ref<std::int32_t>(*target).fetch_sub(amount);
}

void qivInterlock_Exchange(std::int32_t* target, std::int32_t value)
{
    std::atomic_ref<std::int32_t>(*target).exchange(value);
}
