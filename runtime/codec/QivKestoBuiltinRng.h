#pragma once

#include <cstddef>
#include <cstdint>

// The runtime's own xorshift128 generator, used when the application
// installs no generator of its own. It starts from the published initial
// state; the library reseeds it from a clock at once.

struct QivKestoBuiltinRng {
    std::uint32_t x, y, z, w;
};

inline constexpr std::size_t QIVKESTO_BUILTINRNG_WORK_SIZE = sizeof(QivKestoBuiltinRng) + 8;

// Null when the area has no room.
QivKestoBuiltinRng* qivKestoBuiltinRng_Create(void* work, std::size_t workSize);
std::uint32_t qivKestoBuiltinRng_Next(QivKestoBuiltinRng* generator);
