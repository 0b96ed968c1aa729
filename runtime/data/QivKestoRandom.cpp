#include "runtime/data/QivKestoRandom.h"

#include "runtime/base/QivErr.h"
#include "runtime/codec/QivKestoBuiltinRng.h"

namespace {

std::int32_t BuiltinWorkSize()
{
    return static_cast<std::int32_t>(QIVKESTO_BUILTINRNG_WORK_SIZE);
}

QivKestoExRngHn BuiltinCreate(void* work, std::int32_t workSize)
{
    if (workSize < 0)
        return nullptr;
    return reinterpret_cast<QivKestoExRngHn>(qivKestoBuiltinRng_Create(work, static_cast<std::size_t>(workSize)));
}

void BuiltinDestroy(QivKestoExRngHn) {}

std::int32_t BuiltinRange(QivKestoExRngHn generator, std::int32_t low, std::int32_t high)
{
    const std::int64_t top = high > low ? high : low;
    const std::int64_t span = top - low + 1;
    const std::uint32_t next = qivKestoBuiltinRng_Next(reinterpret_cast<QivKestoBuiltinRng*>(generator));
    return static_cast<std::int32_t>(low + static_cast<std::int64_t>(next % static_cast<std::uint64_t>(span)));
}

// A seed replaces the first word of the published start state, so no seed
// gives the all-zero state the generator cannot leave.
void BuiltinSeed(QivKestoExRngHn generator, std::uint32_t seed)
{
    *reinterpret_cast<QivKestoBuiltinRng*>(generator) = QivKestoBuiltinRng{seed, 362436069u, 521288629u, 88675123u};
}

constexpr QivKestoRandomInterface kBuiltin{BuiltinWorkSize, BuiltinCreate, BuiltinDestroy, BuiltinRange,
                                           BuiltinSeed};

QivKestoRandomInterface installed_ = kBuiltin;

} // namespace

void qivKestoRandom_SetInterface(const QivKestoRandomInterface* callbacks)
{
    installed_ = callbacks != nullptr ? *callbacks : kBuiltin;
}

std::int32_t qivKestoRandom_CalculateWorkSize()
{
    if (installed_.calculateWorkSize == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011020400", -5);
        return -1;
    }
    return installed_.calculateWorkSize();
}

QivKestoExRngHn qivKestoRandom_Create(void* work, std::int32_t workSize)
{
    QivKestoExRngHn generator = nullptr;
    if (installed_.create != nullptr && work != nullptr && workSize > 0)
        generator = installed_.create(work, workSize);
    if (generator == nullptr)
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011020413", -2);
    return generator;
}

void qivKestoRandom_Destroy(QivKestoExRngHn generator)
{
    if (generator == nullptr || installed_.destroy == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011020402", -2);
        return;
    }
    installed_.destroy(generator);
}

std::int32_t qivKestoRandom_GetRange(QivKestoExRngHn generator, std::int32_t low, std::int32_t high)
{
    if (installed_.getRange == nullptr || generator == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011020403", -5);
        return -1;
    }
    return installed_.getRange(generator, low, high);
}

void qivKestoRandom_SetSeed(QivKestoExRngHn generator, std::uint32_t seed)
{
    if (installed_.setSeed == nullptr || generator == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011020404", -2);
        return;
    }
    installed_.setSeed(generator, seed);
}
