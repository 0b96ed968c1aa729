#include "runtime/dsp/QivKfxObjectSelector.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"

#include <cstdint>

namespace {

// The spatial voice hands the selector at most this many inputs.
constexpr std::uint32_t kMaxInputs = 16;

struct SelectorInstance {
    std::uint32_t index;
};

std::int32_t LibraryWorkSize(std::int32_t, const QivLorvSpatializerInterface*) { return 0; }
std::int32_t InitializeLibrary(std::int32_t, void*, std::int32_t, const QivLorvSpatializerInterface*) { return 1; }
void FinalizeLibrary() {}
void Destroy(void*) {}
void SetParameter(void*, std::int32_t, const void*) {}

const QivLorvSpatializerOps kOps = {qivkfx_object_selector_get_name,
                                    LibraryWorkSize,
                                    InitializeLibrary,
                                    FinalizeLibrary,
                                    qivkfx_object_selector_calc_work_size,
                                    qivkfx_object_selector_create,
                                    Destroy,
                                    qivkfx_object_selector_bind_object,
                                    qivkfx_object_selector_process,
                                    SetParameter};
const QivLorvSpatializerInterface kInterface = {QIVLORV_SPATIALIZER_VERSION, &kOps};

} // namespace

const QivLorvSpatializerInterface* qivkfx_object_selector_get_interface() { return &kInterface; }

const char* qivkfx_object_selector_get_name() { return "QIVTONE/ObjectSelector"; }

std::int32_t qivkfx_object_selector_calc_work_size(const QivLorvSpatializerConfig*,
                                                   const QivLorvSpatializerInterface*)
{
    return QIVKFX_OBJECT_SELECTOR_WORK_SIZE;
}

void* qivkfx_object_selector_create(const QivLorvSpatializerConfig*, void* work, std::int32_t size,
                                    const QivLorvSpatializerInterface*)
{
    if (work == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023080322", -2);
        return nullptr;
    }
    if (size < QIVKFX_OBJECT_SELECTOR_WORK_SIZE) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023080323", -3);
        return nullptr;
    }
    qivMem_Clear(work, QIVKFX_OBJECT_SELECTOR_WORK_SIZE);
    return qivAlign_Pointer(work, std::size_t(size), 8, sizeof(SelectorInstance));
}

void qivkfx_object_selector_bind_object(void* instance, const QivLorvSpatialObject* object)
{
    if (instance != nullptr && object != nullptr)
        static_cast<SelectorInstance*>(instance)->index = object->index;
}

void qivkfx_object_selector_process(void* instance, std::int32_t frames, const float* const* inputs,
                                    float* const* outputs)
{
    if (instance == nullptr || frames <= 0 || outputs == nullptr || outputs[0] == nullptr)
        return;
    const std::uint32_t index = static_cast<const SelectorInstance*>(instance)->index;
    const std::size_t bytes = std::size_t(frames) * sizeof(float);
    if (inputs == nullptr || index >= kMaxInputs || inputs[index] == nullptr) {
        qivMem_Clear(outputs[0], bytes);
        return;
    }
    qivMem_Copy(outputs[0], bytes, inputs[index], bytes);
}
