#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace Detail {

// A few locks shared by all caches, picked by the cache's address, so that
// caches need no lock member of their own.
inline std::mutex& CachedValueLock(const void* cache)
{
    static std::array<std::mutex, 64> locks;
    return locks[(reinterpret_cast<std::uintptr_t>(cache) / alignof(std::max_align_t)) % locks.size()];
}

} // namespace Detail

// Stores a getter's freshly computed value in its cache member and returns the
// member. Several threads may call a getter while the tree is only read: the
// member is written only when the value differs, so once the value is cached
// no call writes it again and the references handed out stay valid; the lock
// covers the first calls that find the cache still empty.
template <typename T, typename U>
const T& StoreCachedValue(T& cache, U&& fresh)
{
    std::lock_guard<std::mutex> guard(Detail::CachedValueLock(&cache));
    if (!(cache == fresh))
        cache = std::forward<U>(fresh);
    return cache;
}

// As above for a value worked out from the cached one: `compute` gets the
// member and returns the new value; it runs under the lock.
template <typename T, typename Compute>
const T& UpdateCachedValue(T& cache, Compute compute)
{
    std::lock_guard<std::mutex> guard(Detail::CachedValueLock(&cache));
    T fresh = compute(std::as_const(cache));
    if (!(cache == fresh))
        cache = std::move(fresh);
    return cache;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
