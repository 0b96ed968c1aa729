#pragma once

#include <cstdint>

// Random numbers for playback through an exchangeable generator interface;
// the runtime's own xorshift generator serves when the application installs
// none.

struct QivKestoExRngObj;
using QivKestoExRngHn = QivKestoExRngObj*;

struct QivKestoRandomInterface {
    std::int32_t (*calculateWorkSize)();
    QivKestoExRngHn (*create)(void* work, std::int32_t workSize);
    void (*destroy)(QivKestoExRngHn generator);
    // A value in low..high, both ends included.
    std::int32_t (*getRange)(QivKestoExRngHn generator, std::int32_t low, std::int32_t high);
    void (*setSeed)(QivKestoExRngHn generator, std::uint32_t seed);
};

// Installs the callbacks (copied); null installs the built-in generator.
void qivKestoRandom_SetInterface(const QivKestoRandomInterface* callbacks);
// -1 with "E2011020400" when the interface has no such callback.
std::int32_t qivKestoRandom_CalculateWorkSize();
QivKestoExRngHn qivKestoRandom_Create(void* work, std::int32_t workSize);
void qivKestoRandom_Destroy(QivKestoExRngHn generator);
// -1 with "E2011020403" when no random function is installed.
std::int32_t qivKestoRandom_GetRange(QivKestoExRngHn generator, std::int32_t low, std::int32_t high);
void qivKestoRandom_SetSeed(QivKestoExRngHn generator, std::uint32_t seed);
