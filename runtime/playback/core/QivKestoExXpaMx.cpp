#include "runtime/playback/core/QivKestoExXpaMx.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/playback/core/QivKestoEx.h"

#include <cstring>

namespace {

constexpr std::int32_t kApiInitialize = 5;
constexpr std::int32_t kApiFinalize = 6;
constexpr std::int32_t kApiConfig = 89;
constexpr std::uint8_t kCategory = 4;
constexpr std::uint32_t kFinalizeLineCategory = 8;

enum : std::uint16_t {
    kParamConfig = 82,
    kParamNumMixers = 22,
    kParamMaxVoices = 23,
    kParamMaxInputChannels = 24,
    kParamMaxSamplingRate = 25,
    kParamOutputChannels = 19,
    kParamOutputSamplingRate = 207,
    kParamRendererType = 177,
    kParamWork = 47,
    kParamWorkSize = 48,
};

QivKestoExXpaMxSaved g_saved{};
bool g_hasSaved = false;

// A field's address, or null so that a missing configuration logs as null.
const void* Field(const QivKestoExXpaMxConfig* config, const std::int32_t QivKestoExXpaMxConfig::*member)
{
    return config != nullptr ? &(config->*member) : nullptr;
}

void WriteInitializeRecord(const QivKestoExXpaMxConfig* config, void* const& work, const std::int32_t& workSize,
                           std::uint64_t threadId, std::uint64_t timeStamp)
{
    const QivKestoLogParam params[] = {
        {kParamConfig, &config},
        {kParamNumMixers, Field(config, &QivKestoExXpaMxConfig::num_mixers)},
        {kParamMaxVoices, Field(config, &QivKestoExXpaMxConfig::max_voices)},
        {kParamMaxInputChannels, Field(config, &QivKestoExXpaMxConfig::max_input_channels)},
        {kParamMaxSamplingRate, Field(config, &QivKestoExXpaMxConfig::max_sampling_rate)},
        {kParamOutputChannels, Field(config, &QivKestoExXpaMxConfig::output_channels)},
        {kParamOutputSamplingRate, Field(config, &QivKestoExXpaMxConfig::output_sampling_rate)},
        {kParamRendererType, Field(config, &QivKestoExXpaMxConfig::sound_renderer_type)},
        {kParamWork, &work},
        {kParamWorkSize, &workSize},
    };
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kCategory, 0, threadId, timeStamp, kApiInitialize,
                            std::int32_t(sizeof(params) / sizeof(params[0])), params);
}

} // namespace

void qivKestoExXpaMx_Initialize(const QivKestoExXpaMxConfig* config, void* work, std::int32_t workSize)
{
    const std::uint64_t threadId = qivThread_GetCurrentId();
    const std::uint64_t timeStamp = qivKestoLog_GetTimeStamp();
    WriteInitializeRecord(config, work, workSize, threadId, timeStamp);
    g_saved.timeStamp = timeStamp;
    g_saved.threadId = threadId;
    g_saved.config = config;
    g_saved.work = work;
    g_saved.workSize = workSize;
    g_hasSaved = true;
    if (qivKestoEx_IsInitialized() == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010061021:Initialize KestoEx library before initializing XPA-MX.");
        return;
    }
    QivKestoExXpaMxConfig copy;
    qivKestoExXpaMxConfig_Copy(config != nullptr ? config : &copy, &copy);
    qivKestoXpaMx_Initialize(&copy, work, workSize);
    g_saved.used = copy;
    qivKestoLog_SaveInitRecord(kApiConfig, kCategory, kParamConfig, config, work, workSize);
    qivKestoLog_WriteInitRecord(kApiConfig);
}

void qivKestoExXpaMx_Finalize()
{
    const std::uint64_t threadId = qivThread_GetCurrentId();
    const std::uint64_t timeStamp = qivKestoLog_GetTimeStamp();
    qivKestoLog_Print(1u << (kFinalizeLineCategory - 1), "%s, %lld, %lld, %s", qivKestoMonitor_GetParameterName(1),
                      static_cast<long long>(timeStamp), static_cast<long long>(threadId),
                      qivKestoMonitor_GetApiName(kApiFinalize));
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kCategory, 0, threadId, timeStamp, kApiFinalize, 0, nullptr);
    qivKestoLog_ClearInitRecord(kApiConfig);
    qivKestoXpaMx_Finalize();
}

std::int32_t qivKestoExXpaMx_CalculateWorkSize(const QivKestoExXpaMxConfig* config)
{
    QivKestoExXpaMxConfig c;
    qivKestoExXpaMxConfig_Copy(config != nullptr ? config : &c, &c);
    QivKestoExKcfConfigurationRow row{};
    if (qivKestoExKcf_IsRegistered(0) != 0 &&
        qivKestoExKcf_GetConfigurationRow(qivKestoExKcf_GetRegistered(), 0, &row) != 0 && row.xpamxOmitFlag == 0)
        c.output_sampling_rate = row.xpamxOutputSamplingRate;
    return qivKestoXpaMx_CalculateWorkSize(&c);
}

std::int32_t qivKestoExXpaMx_GetMixerRackId(std::int32_t index) { return qivKestoXpaMx_GetKsrRackId(index); }

void qivKestoExXpaMxConfig_Copy(const QivKestoExXpaMxConfig* source, QivKestoExXpaMxConfig* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    const QivKestoExXpaMxConfig value = *source; // source and destination may be one record
    std::memset(static_cast<void*>(destination), 0, sizeof *destination);
    destination->server_frequency = value.server_frequency;
    destination->num_mixers = value.num_mixers;
    destination->max_voices = value.max_voices;
    destination->max_input_channels = value.max_input_channels;
    destination->max_sampling_rate = value.max_sampling_rate;
    destination->output_channels = value.output_channels;
    destination->output_sampling_rate = value.output_sampling_rate;
    destination->sound_renderer_type = value.sound_renderer_type;
}

const QivKestoExXpaMxSaved* qivKestoExXpaMx_GetSaved() { return g_hasSaved ? &g_saved : nullptr; }
