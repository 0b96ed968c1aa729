#include "runtime/output/QivLorvAmbisonicsBinauralizer.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/dsp/QivKfxAmbisonicsDecoder.h"
#include "runtime/effects/QivKfxInterface.h"
#include "runtime/output/QivLorvBinauralEffect.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

std::atomic<const KfxInterface*> g_effect{nullptr};

constexpr std::int32_t kBedChannels = 16;
constexpr std::int32_t kBufferFrames = 256;
constexpr std::int32_t kBufferBytes = kBufferFrames * 4;
// The decoder's 16-channel loudspeaker layout.
constexpr std::int32_t kDecoderLayout = 7;
constexpr std::uintptr_t kHeaderSize = 160;

struct AmbisonicsInstance {
    std::int32_t inputs;
    std::int32_t order;
    std::int32_t outputClass;
    std::int32_t reserved;
    float* buffers[kBedChannels];
    void* decoder;
    KfxHn effect;
};
static_assert(sizeof(AmbisonicsInstance) == kHeaderSize);

std::int32_t LibraryWorkSize(std::int32_t, const QivLorvSpatializerInterface*) { return 0; }
void FinalizeLibrary() {}
void BindObject(void*, const QivLorvSpatialObject*) {}

std::int32_t OrderOf(const QivLorvSpatializerConfig* config)
{
    switch (config != nullptr ? config->layoutCode : QIVLORV_LAYOUT_7_1) {
    case QIVLORV_LAYOUT_AMBISONICS_1: return 0;
    case QIVLORV_LAYOUT_AMBISONICS_2: return 1;
    case QIVLORV_LAYOUT_AMBISONICS_3: return 2;
    default: return -1;
    }
}

std::int32_t EffectSize(const KfxInterface* effect)
{
    return qivLorvBinauralEffect_CalculateWorkSize(effect, kBedChannels, QIVLORV_LAYOUT_16);
}

const QivLorvSpatializerOps kOps = {qivLorvAmbisonicsBinauralizer_GetName,
                                    LibraryWorkSize,
                                    qivLorvAmbisonicsBinauralizer_InitializeLibrary,
                                    FinalizeLibrary,
                                    qivLorvAmbisonicsBinauralizer_CalculateWorkSize,
                                    qivLorvAmbisonicsBinauralizer_Create,
                                    qivLorvAmbisonicsBinauralizer_Destroy,
                                    BindObject,
                                    qivLorvAmbisonicsBinauralizer_Process,
                                    qivLorvAmbisonicsBinauralizer_SetParameter};
const QivLorvSpatializerInterface kInterface = {QIVLORV_SPATIALIZER_VERSION, &kOps};

} // namespace

const QivLorvSpatializerInterface* qivLorvAmbisonicsBinauralizer_GetInterface() { return &kInterface; }

void qivLorvAmbisonicsBinauralizer_SetEffect(const KfxInterface* effect) { g_effect.store(effect); }

const KfxInterface* qivLorvAmbisonicsBinauralizer_GetEffect() { return g_effect.load(); }

const char* qivLorvAmbisonicsBinauralizer_GetName() { return "QIVTONE/AmbisonicsBinauralizer"; }

std::int32_t qivLorvAmbisonicsBinauralizer_InitializeLibrary(std::int32_t, void*, std::int32_t,
                                                             const QivLorvSpatializerInterface*)
{
    const KfxInterface* none = nullptr;
    g_effect.compare_exchange_strong(none, qivLorvBinauralEffect_GetBuiltIn());
    return 1;
}

std::int32_t qivLorvAmbisonicsBinauralizer_CalculateWorkSize(const QivLorvSpatializerConfig* config,
                                                             const QivLorvSpatializerInterface*)
{
    const std::int32_t order = OrderOf(config);
    if (order < 0)
        return -1;
    const std::int32_t decoder = qivkfx_ambisonics_calc_work_size(order, kDecoderLayout);
    if (decoder < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022120103SP : Failed to caluculate Ambisonics Binauralizer work size.");
        return -1;
    }
    const std::int32_t effect = EffectSize(g_effect.load());
    if (effect < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022120104SP : Failed to caluculate Ambisonics Binauralizer work size.");
        return -1;
    }
    return kBedChannels * kBufferBytes + decoder + effect + std::int32_t(kHeaderSize) + 8;
}

void* qivLorvAmbisonicsBinauralizer_Create(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                                           const QivLorvSpatializerInterface*)
{
    if (work == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022120106SP : Failed to allocate memory.");
        return nullptr;
    }
    if (size > 0)
        qivMem_Clear(work, std::size_t(size));
    const std::int32_t order = OrderOf(config);
    if (order < 0)
        return nullptr;
    const std::int32_t decoderSize = qivkfx_ambisonics_calc_work_size(order, kDecoderLayout);
    if (decoderSize < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022120107SP : Failed to caluculate Ambisonics Binauralizer work size.");
        return nullptr;
    }
    const KfxInterface* effect = g_effect.load();
    const std::int32_t effectSize = EffectSize(effect);
    if (effectSize < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022120109SP : Failed to caluculate Ambisonics Binauralizer work size.");
        return nullptr;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(work);
    const std::uintptr_t start = qivAlign_Up8(begin);
    const std::uintptr_t buffers = start + kHeaderSize;
    const std::uintptr_t decoderWork = buffers + std::uintptr_t(kBedChannels * kBufferBytes);
    const std::uintptr_t effectWork = decoderWork + std::uintptr_t(decoderSize);
    // Checked before anything is built, so nothing is written past the area.
    if (size < 0 || effectWork + std::uintptr_t(effectSize) > begin + std::uintptr_t(size)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022120111SP:Buffer overrun error.");
        return nullptr;
    }
    auto* instance = reinterpret_cast<AmbisonicsInstance*>(start);
    instance->order = order;
    instance->inputs = (order + 2) * (order + 2);
    instance->outputClass = kDecoderLayout;
    for (std::int32_t c = 0; c < kBedChannels; ++c)
        instance->buffers[c] = reinterpret_cast<float*>(buffers + std::uintptr_t(c * kBufferBytes));
    const QivKfxAmbisonicsRecord record{order, kDecoderLayout};
    instance->decoder = qivkfx_ambisonics_create(&record, reinterpret_cast<void*>(decoderWork), decoderSize);
    if (instance->decoder == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022120108SP : Failed to allocate Ambisonics Binauralizer work size.");
        return nullptr;
    }
    instance->effect = qivLorvBinauralEffect_Create(effect, kBedChannels, QIVLORV_LAYOUT_16,
                                                    reinterpret_cast<void*>(effectWork), effectSize);
    if (instance->effect == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022120110SP : Failed to allocate Ambisonics Binauralizer work size.");
        return nullptr;
    }
    effect->Reset(instance->effect);
    return instance;
}

void qivLorvAmbisonicsBinauralizer_Destroy(void* instance)
{
    const KfxInterface* effect = g_effect.load();
    if (effect == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022120112SP:Kesto Spatializer Ambisonics Binauralizer not been initialized.");
        return;
    }
    if (instance != nullptr && static_cast<AmbisonicsInstance*>(instance)->effect != nullptr)
        effect->Destroy(static_cast<AmbisonicsInstance*>(instance)->effect);
}

void qivLorvAmbisonicsBinauralizer_Process(void* instance, std::int32_t frames, const float* const* inputs,
                                           float* const* outputs)
{
    const KfxInterface* effect = g_effect.load();
    if (effect == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022120113SP:Kesto Spatializer Ambisonics Binauralizer not been initialized.");
        return;
    }
    if (instance == nullptr || frames <= 0 || inputs == nullptr || outputs == nullptr)
        return;
    auto& a = *static_cast<AmbisonicsInstance*>(instance);
    for (std::int32_t done = 0; done < frames;) {
        const std::int32_t n = std::min(kBufferFrames, frames - done);
        const float* chunk[kBedChannels] = {};
        bool complete = true;
        for (std::int32_t c = 0; c < a.inputs; ++c) {
            chunk[c] = inputs[c] != nullptr ? inputs[c] + done : nullptr;
            complete = complete && chunk[c] != nullptr;
        }
        float* ears[2] = {outputs[0] + done, outputs[1] + done};
        if (complete && !qivLorvSpatializer_IsSilent(chunk, a.inputs, n)) {
            qivkfx_ambisonics_process(a.decoder, chunk, a.buffers, n);
        } else {
            for (float* buffer : a.buffers)
                std::fill(buffer, buffer + n, 0.0F);
        }
        const float* bed[kBedChannels];
        std::copy(a.buffers, a.buffers + kBedChannels, bed);
        qivLorvBinauralEffect_Process(effect, a.effect, kBedChannels, n, bed, ears);
        done += n;
    }
}

void qivLorvAmbisonicsBinauralizer_SetParameter(void* instance, std::int32_t code, const void* value)
{
    if (instance != nullptr)
        qivLorvBinauralEffect_SetParameter(g_effect.load(), static_cast<AmbisonicsInstance*>(instance)->effect,
                                           code, value);
}

std::int32_t qivLorvAmbisonicsBinauralizer_GetInputChannels(const void* instance)
{
    return instance != nullptr ? static_cast<const AmbisonicsInstance*>(instance)->inputs : 0;
}
