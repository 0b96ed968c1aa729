#include "runtime/dsp/QivKfxAmbisonicsDecoder.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/codec/QivKestoAmbi.h"

#include <atomic>
#include <cstdint>

namespace {

std::atomic<std::int32_t> g_initialized{0};

// Without a creation record: a code that names no format, so the answer is -1.
constexpr std::int32_t kDefaultFormatCode = 0xC3F;
// The inner decoder's work begins this far into the instance.
constexpr std::size_t kInnerOffset = 28;

struct DecoderInstance {
    std::int32_t format;
    std::int32_t layout;
    void* inner;
};
static_assert(sizeof(DecoderInstance) <= kInnerOffset);

std::int32_t FormatIndex(std::int32_t code)
{
    switch (code) {
    case QIVLORV_LAYOUT_AMBISONICS_1: return 0;
    case QIVLORV_LAYOUT_AMBISONICS_2: return 1;
    case QIVLORV_LAYOUT_AMBISONICS_3: return 2;
    default: return -1;
    }
}

// There is no code for the decoder's layout 5.
std::int32_t LayoutIndex(std::int32_t code)
{
    switch (code) {
    case 2: return 0;
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 6;
    case 8: return 7;
    default: return -1;
    }
}

bool MapCodes(const QivLorvSpatializerConfig* config, std::int32_t* format, std::int32_t* layout)
{
    *format = FormatIndex(config != nullptr ? config->layoutCode : kDefaultFormatCode);
    *layout = LayoutIndex(config != nullptr ? config->channelClass : 0);
    return *format >= 0 && *layout >= 0;
}

std::int32_t LibraryWorkSize(std::int32_t, const QivLorvSpatializerInterface*) { return 0; }
void BindObject(void*, const QivLorvSpatialObject*) {}
void SetParameter(void*, std::int32_t, const void*) {}

const QivLorvSpatializerOps kOps = {qivkfx_ambisonics_decoder_get_name,
                                    LibraryWorkSize,
                                    qivkfx_ambisonics_decoder_initialize_library,
                                    qivkfx_ambisonics_decoder_finalize_library,
                                    qivkfx_ambisonics_decoder_calc_work_size,
                                    qivkfx_ambisonics_decoder_create,
                                    qivkfx_ambisonics_decoder_destroy,
                                    BindObject,
                                    qivkfx_ambisonics_decoder_process,
                                    SetParameter};
const QivLorvSpatializerInterface kInterface = {QIVLORV_SPATIALIZER_VERSION, &kOps};

} // namespace

std::int32_t qivkfx_ambisonics_calc_work_size(std::int32_t, std::int32_t) { return QIVKFX_AMBISONICS_WORK_SIZE; }

void* qivkfx_ambisonics_create(const QivKfxAmbisonicsRecord* record, void* work, std::int32_t workSize)
{
    if (work == nullptr || workSize < QIVKFX_AMBISONICS_WORK_SIZE) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022093001", -3);
        return nullptr;
    }
    if (record == nullptr)
        return nullptr;
    const QivKestoAmbiDecoderConfig config{record->format, record->layout};
    return qivKestoAmbiDecoder_Create(&config, work, workSize);
}

void qivkfx_ambisonics_process(void* decoder, const float* const* inputs, float* const* outputs,
                               std::int32_t samples)
{
    qivKestoAmbiDecoder_Process(static_cast<QivKestoAmbiDecoder*>(decoder), inputs, outputs, samples);
}

std::int32_t qivkfx_ambisonics_get_output_channels(const void* decoder)
{
    return qivKestoAmbiDecoder_GetOutputChannels(static_cast<const QivKestoAmbiDecoder*>(decoder));
}

const QivLorvSpatializerInterface* qivkfx_ambisonics_decoder_get_interface() { return &kInterface; }

const char* qivkfx_ambisonics_decoder_get_name() { return "QIVTONE/AmbisonicsDecoder"; }

std::int32_t qivkfx_ambisonics_decoder_initialize_library(std::int32_t, void*, std::int32_t,
                                                          const QivLorvSpatializerInterface*)
{
    g_initialized.store(1);
    return 1;
}

void qivkfx_ambisonics_decoder_finalize_library()
{
    if (g_initialized.exchange(0) == 0)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022121901SP:Kesto Ambisonics Decoder has not been initialized.");
}

std::int32_t qivkfx_ambisonics_decoder_calc_work_size(const QivLorvSpatializerConfig* config,
                                                      const QivLorvSpatializerInterface*)
{
    g_initialized.store(1);
    std::int32_t format = 0;
    std::int32_t layout = 0;
    if (!MapCodes(config, &format, &layout))
        return -1;
    const std::int32_t inner = qivkfx_ambisonics_calc_work_size(format, layout);
    if (inner < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022121903SP : Failed to caluculate Ambisonics Decoder work size.");
        return -1;
    }
    return inner + 32;
}

void* qivkfx_ambisonics_decoder_create(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                                       const QivLorvSpatializerInterface*)
{
    if (work == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022121905SP : Failed to allocate memory.");
        return nullptr;
    }
    if (size > 0)
        qivMem_Clear(work, std::size_t(size));
    std::int32_t format = 0;
    std::int32_t layout = 0;
    if (!MapCodes(config, &format, &layout))
        return nullptr;
    const std::int32_t inner = qivkfx_ambisonics_calc_work_size(format, layout);
    if (inner < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022121906SP : Failed to caluculate Ambisonics Decoder work size.");
        return nullptr;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(work);
    const std::uintptr_t start = qivAlign_Up8(begin);
    if (size < 0 || start + kInnerOffset + std::uintptr_t(inner) > begin + std::uintptr_t(size)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022121907SP:Buffer overrun error.");
        return nullptr;
    }
    auto* instance = reinterpret_cast<DecoderInstance*>(start);
    instance->format = format;
    instance->layout = layout;
    const QivKfxAmbisonicsRecord record{format, layout};
    instance->inner = qivkfx_ambisonics_create(&record, reinterpret_cast<void*>(start + kInnerOffset), inner);
    return instance->inner != nullptr ? instance : nullptr;
}

void qivkfx_ambisonics_decoder_destroy(void*)
{
    if (g_initialized.load() == 0)
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022121908SP:Kesto Ambisonics Decoder not been initialized.");
}

void qivkfx_ambisonics_decoder_process(void* instance, std::int32_t frames, const float* const* inputs,
                                       float* const* outputs)
{
    if (g_initialized.load() == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022121909SP:Kesto Ambisonics Decoder has not been initialized.");
        return;
    }
    if (instance == nullptr || frames <= 0)
        return;
    qivkfx_ambisonics_process(static_cast<DecoderInstance*>(instance)->inner, inputs, outputs, frames);
}
