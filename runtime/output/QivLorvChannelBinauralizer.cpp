#include "runtime/output/QivLorvChannelBinauralizer.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/effects/QivKfxInterface.h"
#include "runtime/output/QivLorvBinauralEffect.h"

#include <atomic>
#include <cstdint>

namespace {

std::atomic<const KfxInterface*> g_effect{nullptr};

// The effect's work begins this far into the instance.
constexpr std::uintptr_t kEffectOffset = 20;

struct ChannelInstance {
    std::uint32_t inputs;
    KfxHn effect;
};
static_assert(sizeof(ChannelInstance) <= kEffectOffset);

std::int32_t LibraryWorkSize(std::int32_t, const QivLorvSpatializerInterface*) { return 0; }
void FinalizeLibrary() {}
void BindObject(void*, const QivLorvSpatialObject*) {}

std::int32_t LayoutOf(const QivLorvSpatializerConfig* config)
{
    return config != nullptr ? config->layoutCode : QIVLORV_LAYOUT_7_1;
}

// Speaker beds only: the ambisonic codes belong to the other binauralizer.
std::int32_t BedChannels(std::int32_t layout)
{
    return (layout & 0x7F000000) == 0x7F000000 ? 0 : qivLorvSpatializer_GetLayoutChannels(layout);
}

const QivLorvSpatializerOps kOps = {qivLorvChannelBinauralizer_GetName,
                                    LibraryWorkSize,
                                    qivLorvChannelBinauralizer_InitializeLibrary,
                                    FinalizeLibrary,
                                    qivLorvChannelBinauralizer_CalculateWorkSize,
                                    qivLorvChannelBinauralizer_Create,
                                    qivLorvChannelBinauralizer_Destroy,
                                    BindObject,
                                    qivLorvChannelBinauralizer_Process,
                                    qivLorvChannelBinauralizer_SetParameter};
const QivLorvSpatializerInterface kInterface = {QIVLORV_SPATIALIZER_VERSION, &kOps};

} // namespace

const QivLorvSpatializerInterface* qivLorvChannelBinauralizer_GetInterface() { return &kInterface; }

void qivLorvChannelBinauralizer_SetEffect(const KfxInterface* effect) { g_effect.store(effect); }

const KfxInterface* qivLorvChannelBinauralizer_GetEffect() { return g_effect.load(); }

const char* qivLorvChannelBinauralizer_GetName() { return "QIVTONE/ChannelBinauralizer"; }

std::int32_t qivLorvChannelBinauralizer_InitializeLibrary(std::int32_t, void*, std::int32_t,
                                                          const QivLorvSpatializerInterface*)
{
    const KfxInterface* none = nullptr;
    g_effect.compare_exchange_strong(none, qivLorvBinauralEffect_GetBuiltIn());
    return 1;
}

std::int32_t qivLorvChannelBinauralizer_CalculateWorkSize(const QivLorvSpatializerConfig* config,
                                                          const QivLorvSpatializerInterface*)
{
    const std::int32_t layout = LayoutOf(config);
    const std::int32_t inputs = BedChannels(layout);
    if (inputs == 0)
        return -1;
    const std::int32_t effect = qivLorvBinauralEffect_CalculateWorkSize(g_effect.load(), inputs, layout);
    if (effect < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022121901SP : Failed to caluculate Headphone Virtualizer work size.");
        return -1;
    }
    return effect + std::int32_t(kEffectOffset) + 8;
}

void* qivLorvChannelBinauralizer_Create(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                                        const QivLorvSpatializerInterface*)
{
    const KfxInterface* effect = g_effect.load();
    if (effect == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022121902SP:Kesto Spatializer Headphone Virtualizer has not been initialized.");
        return nullptr;
    }
    if (work == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022121903SP : Failed to allocate memory.");
        return nullptr;
    }
    if (size > 0)
        qivMem_Clear(work, std::size_t(size));
    const std::int32_t layout = LayoutOf(config);
    const std::int32_t inputs = BedChannels(layout);
    if (inputs == 0)
        return nullptr;
    const std::int32_t effectSize = qivLorvBinauralEffect_CalculateWorkSize(effect, inputs, layout);
    if (effectSize < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022121904SP : Failed to caluculate Headphone Virtualizer work size.");
        return nullptr;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(work);
    const std::uintptr_t start = qivAlign_Up8(begin);
    const std::uintptr_t effectWork = start + kEffectOffset;
    if (size < 0 || effectWork + std::uintptr_t(effectSize) > begin + std::uintptr_t(size)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022121906SP:Buffer overrun error.");
        return nullptr;
    }
    auto* instance = reinterpret_cast<ChannelInstance*>(start);
    instance->inputs = std::uint32_t(inputs);
    instance->effect =
        qivLorvBinauralEffect_Create(effect, inputs, layout, reinterpret_cast<void*>(effectWork), effectSize);
    if (instance->effect == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022121905SP : Failed to allocate memory.");
        return nullptr;
    }
    effect->Reset(instance->effect);
    return instance;
}

void qivLorvChannelBinauralizer_Destroy(void* instance)
{
    const KfxInterface* effect = g_effect.load();
    if (effect == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022121907SP:Kesto Spatializer Headphone Virtualizer not been initialized.");
        return;
    }
    if (instance != nullptr && static_cast<ChannelInstance*>(instance)->effect != nullptr)
        effect->Destroy(static_cast<ChannelInstance*>(instance)->effect);
}

void qivLorvChannelBinauralizer_Process(void* instance, std::int32_t frames, const float* const* inputs,
                                        float* const* outputs)
{
    const KfxInterface* effect = g_effect.load();
    if (effect == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022121908SP:Kesto Spatializer Headphone Virtualizer has not been initialized.");
        return;
    }
    if (instance == nullptr || frames <= 0)
        return;
    const auto* channel = static_cast<const ChannelInstance*>(instance);
    qivLorvBinauralEffect_Process(effect, channel->effect, std::int32_t(channel->inputs), frames, inputs, outputs);
}

void qivLorvChannelBinauralizer_SetParameter(void* instance, std::int32_t code, const void* value)
{
    if (instance != nullptr)
        qivLorvBinauralEffect_SetParameter(g_effect.load(), static_cast<ChannelInstance*>(instance)->effect, code,
                                           value);
}
