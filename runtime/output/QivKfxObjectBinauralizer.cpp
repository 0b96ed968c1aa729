#include "runtime/output/QivKfxObjectBinauralizer.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/dsp/QivKfxObjectPanner.h"
#include "runtime/output/QivLorvChannelBinauralizer.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::int32_t kChunk = QIVKFX_OBJECT_BINAURALIZER_CHUNK;
constexpr std::int32_t kBedChannels = 16;
// The bed the objects are panned onto: 7.1.4.
constexpr QivLorvSpatializerConfig kBedConfig = {QIVLORV_LAYOUT_7_1_4, 7};
// Two handles and 16 channel buffers of 256 floats, with alignment slack.
constexpr std::int32_t kOwnSize = 16408;

struct BinauralizerInstance {
    void* panner;
    void* binauralizer;
    float buffers[kBedChannels][kChunk];
};
static_assert(sizeof(BinauralizerInstance) + 8 == kOwnSize);

const QivLorvSpatializerInterface& Panner() { return *qivkfx_object_panner_get_interface(); }
const QivLorvSpatializerInterface& Channel() { return *qivLorvChannelBinauralizer_GetInterface(); }

const QivLorvSpatializerOps kOps = {qivkfx_object_binauralizer_get_name,
                                    qivkfx_object_binauralizer_calc_library_work_size,
                                    qivkfx_object_binauralizer_initialize_library,
                                    qivkfx_object_binauralizer_finalize_library,
                                    qivkfx_object_binauralizer_calc_work_size,
                                    qivkfx_object_binauralizer_create,
                                    qivkfx_object_binauralizer_destroy,
                                    qivkfx_object_binauralizer_bind_object,
                                    qivkfx_object_binauralizer_process,
                                    qivkfx_object_binauralizer_set_parameter};
const QivLorvSpatializerInterface kInterface = {QIVLORV_SPATIALIZER_VERSION, &kOps};

} // namespace

const QivLorvSpatializerInterface* qivkfx_object_binauralizer_get_interface() { return &kInterface; }

const char* qivkfx_object_binauralizer_get_name() { return "QIVTONE/ObjectBinauralizer"; }

std::int32_t qivkfx_object_binauralizer_calc_library_work_size(std::int32_t enabled,
                                                               const QivLorvSpatializerInterface*)
{
    const std::int32_t panner = Panner().ops->calculateLibraryWorkSize(enabled, &Panner());
    const std::int32_t channel = Channel().ops->calculateLibraryWorkSize(enabled, &Channel());
    return panner < 0 || channel < 0 ? -1 : panner + channel;
}

std::int32_t qivkfx_object_binauralizer_initialize_library(std::int32_t enabled, void* work, std::int32_t size,
                                                           const QivLorvSpatializerInterface* self)
{
    if (work == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023022101", -2);
        return 0;
    }
    const std::int32_t pannerSize = Panner().ops->calculateLibraryWorkSize(enabled, &Panner());
    const std::int32_t total = qivkfx_object_binauralizer_calc_library_work_size(enabled, self);
    if (total < 0 || size < total) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023022822", -3);
        return 0;
    }
    if (size > 0)
        qivMem_Clear(work, std::size_t(size));
    if (Panner().ops->initializeLibrary(enabled, work, pannerSize, &Panner()) == 0)
        return 0;
    if (Channel().ops->initializeLibrary(enabled, static_cast<std::uint8_t*>(work) + pannerSize, total - pannerSize,
                                         &Channel()) == 0) {
        Channel().ops->finalizeLibrary();
        return 0;
    }
    return 1;
}

void qivkfx_object_binauralizer_finalize_library()
{
    Panner().ops->finalizeLibrary();
    Channel().ops->finalizeLibrary();
}

std::int32_t qivkfx_object_binauralizer_calc_work_size(const QivLorvSpatializerConfig* config,
                                                       const QivLorvSpatializerInterface*)
{
    const std::int32_t panner = Panner().ops->calculateWorkSize(config, &Panner());
    const std::int32_t channel = Channel().ops->calculateWorkSize(&kBedConfig, &Channel());
    return panner < 0 || channel < 0 ? -1 : panner + channel + kOwnSize;
}

void* qivkfx_object_binauralizer_create(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                                        const QivLorvSpatializerInterface* self)
{
    if (work == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023022103", -2);
        return nullptr;
    }
    const std::int32_t needed = qivkfx_object_binauralizer_calc_work_size(config, self);
    if (needed < 0 || size < needed) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023022104", -3);
        return nullptr;
    }
    qivMem_Clear(work, std::size_t(size));
    auto* instance = static_cast<BinauralizerInstance*>(qivAlign_Pointer(work, std::size_t(size), 8, kOwnSize - 8));
    auto* cursor = reinterpret_cast<std::uint8_t*>(instance) + sizeof(BinauralizerInstance);
    const std::int32_t pannerSize = Panner().ops->calculateWorkSize(config, &Panner());
    instance->panner = Panner().ops->create(config, cursor, pannerSize, &Panner());
    if (instance->panner == nullptr)
        return nullptr;
    cursor += pannerSize;
    const auto left = std::int32_t(static_cast<std::uint8_t*>(work) + size - cursor);
    instance->binauralizer = Channel().ops->create(&kBedConfig, cursor, left, &Channel());
    return instance->binauralizer != nullptr ? instance : nullptr;
}

void qivkfx_object_binauralizer_destroy(void* instance)
{
    if (instance == nullptr)
        return;
    auto* b = static_cast<BinauralizerInstance*>(instance);
    Panner().ops->destroy(b->panner);
    Channel().ops->destroy(b->binauralizer);
}

void qivkfx_object_binauralizer_bind_object(void* instance, const QivLorvSpatialObject* object)
{
    if (instance != nullptr)
        Panner().ops->bindObject(static_cast<BinauralizerInstance*>(instance)->panner, object);
}

void qivkfx_object_binauralizer_process(void* instance, std::int32_t frames, const float* const* inputs,
                                        float* const* outputs)
{
    if (instance == nullptr || frames <= 0 || outputs == nullptr)
        return;
    auto* b = static_cast<BinauralizerInstance*>(instance);
    float* bed[kBedChannels];
    for (std::int32_t c = 0; c < kBedChannels; ++c)
        bed[c] = b->buffers[c];
    for (std::int32_t done = 0; done < frames;) {
        const std::int32_t n = std::min(kChunk, frames - done);
        const float* objects[QIVKFX_OBJECT_PANNER_OBJECTS] = {};
        for (std::int32_t o = 0; inputs != nullptr && o < QIVKFX_OBJECT_PANNER_OBJECTS; ++o)
            objects[o] = inputs[o] != nullptr ? inputs[o] + done : nullptr;
        float* ears[2] = {outputs[0] + done, outputs[1] + done};
        Panner().ops->process(b->panner, n, objects, bed);
        Channel().ops->process(b->binauralizer, n, bed, ears);
        done += n;
    }
}

void qivkfx_object_binauralizer_set_parameter(void* instance, std::int32_t code, const void* value)
{
    if (instance != nullptr)
        Channel().ops->setParameter(static_cast<BinauralizerInstance*>(instance)->binauralizer, code, value);
}
