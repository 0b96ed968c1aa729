#include "runtime/dsp/QivKfxObjectPanner.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/dsp/QivKfxMath.h"
#include "runtime/dsp/QivKfxMixing.h"

#include <cmath>
#include <cstdint>

namespace {

// The panner's mode that mirrors directions below the horizon.
constexpr std::int32_t kPanMode = 5;
constexpr float kDegreesToRadians = 0.017453294F;
constexpr float kSmallestGain = 1.1754944e-38F;

struct ObjectGains {
    std::int32_t speakers[4];
    float gains[4];
};
static_assert(sizeof(ObjectGains) == 32);

struct PannerInstance {
    ObjectGains objects[QIVKFX_OBJECT_PANNER_OBJECTS];
};
static_assert(sizeof(PannerInstance) + 8 == QIVKFX_OBJECT_PANNER_WORK_SIZE);

std::int32_t LibraryWorkSize(std::int32_t, const QivLorvSpatializerInterface*) { return 0; }
std::int32_t InitializeLibrary(std::int32_t, void*, std::int32_t, const QivLorvSpatializerInterface*) { return 1; }
void FinalizeLibrary() {}
void Destroy(void*) {}
void SetParameter(void*, std::int32_t, const void*) {}

const QivLorvSpatializerOps kOps = {qivkfx_object_panner_get_name,
                                    LibraryWorkSize,
                                    InitializeLibrary,
                                    FinalizeLibrary,
                                    qivkfx_object_panner_calc_work_size,
                                    qivkfx_object_panner_create,
                                    Destroy,
                                    qivkfx_object_panner_bind_object,
                                    qivkfx_object_panner_process,
                                    SetParameter};
const QivLorvSpatializerInterface kInterface = {QIVLORV_SPATIALIZER_VERSION, &kOps};

} // namespace

const QivLorvSpatializerInterface* qivkfx_object_panner_get_interface() { return &kInterface; }

const char* qivkfx_object_panner_get_name() { return "QIVTONE/ObjectPanner"; }

std::int32_t qivkfx_object_panner_calc_work_size(const QivLorvSpatializerConfig*, const QivLorvSpatializerInterface*)
{
    return QIVKFX_OBJECT_PANNER_WORK_SIZE;
}

void* qivkfx_object_panner_create(const QivLorvSpatializerConfig*, void* work, std::int32_t size,
                                  const QivLorvSpatializerInterface*)
{
    if (work == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023021601", -2);
        return nullptr;
    }
    if (size < QIVKFX_OBJECT_PANNER_WORK_SIZE) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023021602", -3);
        return nullptr;
    }
    qivMem_Clear(work, QIVKFX_OBJECT_PANNER_WORK_SIZE);
    return qivAlign_Pointer(work, std::size_t(size), 8, sizeof(PannerInstance));
}

void qivkfx_object_panner_bind_object(void* instance, const QivLorvSpatialObject* object)
{
    if (instance == nullptr || object == nullptr || object->index >= std::uint32_t(QIVKFX_OBJECT_PANNER_OBJECTS))
        return;
    const float a = object->azimuth * kDegreesToRadians;
    const float e = object->elevation * kDegreesToRadians;
    ObjectGains& gains = static_cast<PannerInstance*>(instance)->objects[object->index];
    if (qivkfx_vbap_pan(kPanMode, std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a), gains.speakers,
                        gains.gains) != 0)
        return;
    // No triangle holds the direction: half of the object on the front
    // pair and on the pair behind it.
    const std::int32_t fallback[4] = {0, 1, 6, 7};
    for (int k = 0; k < 4; ++k) {
        gains.speakers[k] = fallback[k];
        gains.gains[k] = 0.5F;
    }
}

void qivkfx_object_panner_process(void* instance, std::int32_t frames, const float* const* inputs,
                                  float* const* outputs)
{
    if (instance == nullptr || frames <= 0 || outputs == nullptr)
        return;
    const auto n = std::uint32_t(frames);
    for (std::int32_t c = 0; c < QIVKFX_OBJECT_PANNER_OUTPUTS; ++c)
        if (outputs[c] != nullptr)
            qivkfx_clear(outputs[c], n);
    if (inputs == nullptr)
        return;
    const PannerInstance& panner = *static_cast<const PannerInstance*>(instance);
    for (std::int32_t o = 0; o < QIVKFX_OBJECT_PANNER_OBJECTS; ++o) {
        const float* input = inputs[o];
        if (input == nullptr)
            continue;
        const ObjectGains& gains = panner.objects[o];
        for (int k = 0; k < 4; ++k) {
            const std::int32_t speaker = gains.speakers[k];
            const float gain = gains.gains[k];
            if (!(gain > kSmallestGain) || speaker < 0 || speaker >= QIVKFX_OBJECT_PANNER_OUTPUTS ||
                outputs[speaker] == nullptr)
                continue;
            if (gain == 1.0F)
                qivkfx_mixing_add(outputs[speaker], input, n);
            else
                qivkfx_mixing_add_scaled(outputs[speaker], input, n, gain);
        }
    }
}
