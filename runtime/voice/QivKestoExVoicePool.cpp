#include "runtime/voice/QivKestoExVoicePool.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/voice/QivKestoCodecPlayer.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoInstrument.h"

#include <algorithm>
#include <cstring>

namespace {

// How a pool kind is logged.
enum class LogForm {
    Standard,   // text lines and records of the call, the configuration and the handle
    NoHandle,   // the same, the configuration record without the handle
    XpaMx,      // the configuration without renderer and latency
    RecordOnly, // the call's record without its text line, then as Standard
    Instrument, // the call's record and the instrument configuration record only
};

// What differs between the pool kinds.
struct PoolKind {
    std::uint32_t formatBit;
    const char* apiMessage;
    const char* buildMessage;
    const char* channelWarning; // null: no minimum channel count
    std::int32_t apiId;
    std::uint16_t configParameter; // the configuration pointer's parameter id
    std::int32_t configApiId; // the configuration's log name
    LogForm log;
};

const PoolKind kZel{QIVKESTO_FORMAT_BIT_ZEL, "E2013062830", "E2010031221",
                    "W2023032201:The minimum number of channels must be greater than or equal to the maximum number of "
                    "channels.",
                    12, 86, 93, LogForm::Standard};
const PoolKind kXpa{QIVKESTO_FORMAT_BIT_XPA, "E2013062839", "E2010031229",
                    "W2022121323:The minimum number of channels must be greater than or equal to the maximum number of "
                    "channels.",
                    14, 88, 95, LogForm::Standard};
const PoolKind kXpaInternal{kXpa.formatBit, kXpa.apiMessage, kXpa.buildMessage, kXpa.channelWarning,
                            478, 88, 95, LogForm::RecordOnly};
const PoolKind kXpaMx{QIVKESTO_FORMAT_BIT_XPAMX, "E2013062838", "E2010031227",
                      "W2023032204:The minimum number of channels must be greater than or equal to the maximum number "
                      "of channels.",
                      15, 89, 96, LogForm::XpaMx};
const PoolKind kWave{QIVKESTO_FORMAT_BIT_WAVE, "E2013062844", "E2010031223",
                     "W2023032203:The minimum number of channels must be greater than or equal to the maximum number "
                     "of channels.",
                     16, 90, 97, LogForm::Standard};
const PoolKind kAiff{QIVKESTO_FORMAT_BIT_AIFF, "E2014031960", "E2014032023",
                     "W2023032205:The minimum number of channels must be greater than or equal to the maximum number "
                     "of channels.",
                     145, 176, 146, LogForm::NoHandle};
const PoolKind kInstrument{QIVKESTO_FORMAT_BIT_INSTRUMENT, "E2019080700", "E2019100922", nullptr,
                           498, 418, 499, LogForm::Instrument};

constexpr std::uint8_t kRecordCategory = 5;
constexpr std::uint32_t kTextMask = 1u << (16 - 1);

unsigned Low32(const void* address) { return unsigned(reinterpret_cast<std::uintptr_t>(address) & 0xFFFFFFFFu); }
const char* Marker() { return qivKestoMonitor_GetParameterName(1); }

void WriteRecord(std::int32_t apiId, std::initializer_list<QivKestoLogParam> params)
{
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kRecordCategory, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), apiId, static_cast<std::int32_t>(params.size()),
                            params.begin());
}

// The call itself, before anything is checked.
void LogCall(const PoolKind& kind, const void* config, void* work, std::int32_t workSize)
{
    qivKestoLog_UpdateTimeStamp();
    if (kind.log != LogForm::RecordOnly && kind.log != LogForm::Instrument)
        qivKestoLog_Print(kTextMask, "%s, %lld, %lld, %s, 0x%08X, 0x%08X, %d", Marker(),
                          static_cast<long long>(qivKestoLog_GetTimeStamp()),
                          static_cast<long long>(qivThread_GetCurrentId()), qivKestoMonitor_GetApiName(kind.apiId),
                          Low32(config), Low32(work), workSize);
    WriteRecord(kind.apiId, {{kind.configParameter, &config}, {47, &work}, {48, &workSize}});
}

// One pool request, whatever its configuration type.
struct PoolPlan {
    const PoolKind* kind;
    std::uint32_t identifier;
    std::int32_t numVoices;
    QivKestoPlayerConfig capabilities;
    std::int32_t streamingOnly;
    std::int32_t minChannels;
    std::int32_t extraBytes;
    std::int32_t (*voiceWorkSize)(const void* config);
    QivKestoPlayerHn (*createVoice)(const void* config, void* work, std::int32_t size,
                                    QivKestoPlayerRecords* records);
    // Bytes each voice takes of the players' and the voices' records; null
    // when the voices keep their records in their own work areas.
    void (*recordSizes)(const void* config, std::int32_t* player, std::int32_t* voice);
    const void* voiceConfig;
    const void* extra;
    // For the configuration's log lines.
    std::int32_t decodeLatency;
    const char* interfaceName;
    const char* instrumentName;
};

void LogPool(const PoolPlan& plan, QivKestoVoicePoolHn pool)
{
    const PoolKind& kind = *plan.kind;
    const auto ts = static_cast<long long>(qivKestoLog_GetTimeStamp());
    const auto tid = static_cast<long long>(qivThread_GetCurrentId());
    const std::int32_t identifier = static_cast<std::int32_t>(plan.identifier);
    const auto channels = static_cast<std::uint8_t>(plan.capabilities.maxChannels);
    const auto streaming = static_cast<std::uint8_t>(plan.capabilities.streamingFlag != 0 ? 1 : 0);
    const std::int32_t renderer = plan.capabilities.soundRendererType;
    const char* streamingText = streaming != 0 ? "TRUE" : "FALSE";
    const char* configName = qivKestoMonitor_GetApiName(kind.configApiId);
    switch (kind.log) {
    case LogForm::Instrument:
        WriteRecord(kind.configApiId, {{26, &identifier}, {34, &plan.numVoices}, {416, plan.interfaceName},
                                       {417, plan.instrumentName}, {35, &channels},
                                       {25, &plan.capabilities.maxSamplingRate}, {177, &renderer}, {38, &pool}});
        return;
    case LogForm::XpaMx:
        qivKestoLog_Print(kTextMask, "%s, %lld, %lld, %s, %d, %d, %d, %d, %s", Marker(), ts, tid, configName,
                          identifier, plan.numVoices, plan.capabilities.maxChannels,
                          plan.capabilities.maxSamplingRate, streamingText);
        WriteRecord(kind.configApiId, {{26, &identifier}, {34, &plan.numVoices}, {35, &channels},
                                       {25, &plan.capabilities.maxSamplingRate}, {36, &streaming}, {38, &pool}});
        break;
    default:
        qivKestoLog_Print(kTextMask, "%s, %lld, %lld, %s, %d, %d, %d, %d, %s, %s, %d", Marker(), ts, tid,
                          configName, identifier, plan.numVoices, plan.capabilities.maxChannels,
                          plan.capabilities.maxSamplingRate, streamingText,
                          qivKestoMonitor_GetSoundRendererName(std::uint32_t(renderer)), plan.decodeLatency);
        if (kind.log == LogForm::NoHandle)
            WriteRecord(kind.configApiId, {{26, &identifier}, {34, &plan.numVoices}, {35, &channels},
                                           {25, &plan.capabilities.maxSamplingRate}, {36, &streaming},
                                           {177, &renderer}, {37, &plan.decodeLatency}});
        else
            WriteRecord(kind.configApiId, {{26, &identifier}, {34, &plan.numVoices}, {35, &channels},
                                           {25, &plan.capabilities.maxSamplingRate}, {36, &streaming},
                                           {177, &renderer}, {37, &plan.decodeLatency}, {38, &pool}});
        break;
    }
    qivKestoLog_Print(kTextMask, "%s, %lld, %lld, %s, 0x%08X", Marker(), ts, tid, qivKestoMonitor_GetApiName(80),
                      Low32(pool));
    qivKestoVoicePool_LogRecord(pool);
}

// Players follow one another at a whole number of cache lines: a render
// that walks thousands of them then reads them at one constant stride,
// which the processor fetches ahead of; a stride off by half a line from
// one player to the next defeats that and doubles the cost of a block.
std::int32_t AlignVoice(std::int32_t value) { return (value + 63) / 64 * 64; }

// The players' records, then the voices' records, each packed for all the
// pool's voices: a server step walks the players and a block the voices,
// and with the records in the voices' own work areas, among their packets
// and decoders, each of thousands of voices would be a page of its own.
struct RecordLayout {
    std::int32_t player = 0;
    std::int32_t voice = 0;
};

RecordLayout RecordsOf(const PoolPlan& plan)
{
    RecordLayout layout;
    if (plan.recordSizes != nullptr) {
        plan.recordSizes(plan.voiceConfig, &layout.player, &layout.voice);
        layout.player = AlignVoice(std::max(layout.player, 0));
        layout.voice = AlignVoice(std::max(layout.voice, 0));
    }
    return layout;
}

std::int32_t WorkSize(const PoolPlan& plan)
{
    const std::int32_t base = qivKestoVoicePool_CalculateBaseWorkSize(plan.numVoices);
    if (base < 0)
        return -1;
    const std::int32_t voice = plan.voiceWorkSize(plan.voiceConfig);
    if (voice < 0)
        return -1;
    const RecordLayout records = RecordsOf(plan);
    const std::int64_t total = std::int64_t(AlignVoice(base)) +
                               std::int64_t(plan.numVoices) * (AlignVoice(voice) + records.player + records.voice) +
                               plan.extraBytes + 64;
    return total > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(total);
}

QivKestoVoicePoolHn Build(const PoolPlan& plan, void* work, std::int32_t workSize)
{
    const std::int32_t needed = WorkSize(plan);
    if (needed < 0 || work == nullptr || workSize < needed) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, plan.kind->buildMessage, -3);
        return nullptr;
    }
    const auto start = (reinterpret_cast<std::uintptr_t>(work) + 63) & ~std::uintptr_t{63};
    auto* bytes = reinterpret_cast<std::uint8_t*>(start);
    const std::int32_t base = AlignVoice(qivKestoVoicePool_CalculateBaseWorkSize(plan.numVoices));
    QivKestoVoicePoolHn pool = qivKestoVoicePool_CreateBase(plan.numVoices, bytes, base);
    if (pool == nullptr)
        return nullptr;
    const std::int32_t voiceSize = AlignVoice(plan.voiceWorkSize(plan.voiceConfig));
    const RecordLayout layout = RecordsOf(plan);
    std::uint8_t* at = bytes + base;
    QivKestoPlayerRecords records;
    qivWorkArea_Initialize(at, std::size_t(plan.numVoices) * std::size_t(layout.player), &records.players);
    at += std::int64_t(plan.numVoices) * layout.player;
    qivWorkArea_Initialize(at, std::size_t(plan.numVoices) * std::size_t(layout.voice), &records.voices);
    at += std::int64_t(plan.numVoices) * layout.voice;
    for (std::int32_t i = 0; i < plan.numVoices; ++i) {
        QivKestoPlayerHn player = plan.createVoice(plan.voiceConfig, at + std::int64_t(i) * voiceSize, voiceSize,
                                                   plan.recordSizes != nullptr ? &records : nullptr);
        if (player == nullptr) {
            qivKestoVoicePool_ReleasePlayers(pool);
            return nullptr;
        }
        qivKestoVoicePool_AddPlayer(pool, player);
    }
    if (plan.extraBytes > 0) {
        void* copy = at + std::int64_t(plan.numVoices) * voiceSize;
        std::memcpy(copy, plan.extra, std::size_t(plan.extraBytes));
        qivKestoVoicePool_SetExtra(pool, copy);
    }
    qivKestoVoicePool_SetIdentity(pool, plan.identifier, plan.kind->formatBit, &plan.capabilities);
    if (plan.kind->channelWarning != nullptr) {
        std::int32_t minimum = plan.minChannels;
        if (plan.capabilities.maxChannels < minimum) {
            qivErr_Notify(QIV_ERR_LEVEL_WARNING, plan.kind->channelWarning);
            minimum = plan.capabilities.maxChannels;
        }
        qivKestoVoicePool_SetMinChannels(pool, minimum);
        qivKestoVoicePool_SetStreamingOnly(pool, plan.streamingOnly);
    }
    return pool;
}

QivKestoVoicePoolHn Allocate(const PoolPlan& plan, const void* config, void* work, std::int32_t workSize)
{
    LogCall(*plan.kind, config, work, workSize);
    const std::int32_t needed = WorkSize(plan);
    if (needed < 0)
        return nullptr;
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        allocated = qivKesto_Allocate(std::uint64_t(needed));
        work = allocated;
        workSize = allocated != nullptr ? needed : 0;
    }
    if (work == nullptr || workSize < needed) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, plan.kind->apiMessage, -3);
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    QivKestoVoicePoolHn pool = Build(plan, work, workSize);
    if (pool == nullptr) {
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    qivKestoVoicePool_SetAllocatedWork(pool, allocated);
    qivKesto_Lock();
    qivKestoVoicePool_Register(pool);
    qivKesto_Unlock();
    LogPool(plan, pool);
    return pool;
}

// Voices of standard pools are sized with a streamer when the pool is for
// streaming only.
struct StandardVoice {
    QivKestoCodecPlayerConfig config;
    std::int32_t codecType;
    std::int32_t (*workSize)(const QivKestoCodecPlayerConfig*);
    QivKestoPlayerHn (*create)(const QivKestoCodecPlayerConfig*, void*, std::int32_t, QivKestoPlayerRecords*);
};

PoolPlan StandardPlan(const PoolKind& kind, const QivKestoExStandardVoicePoolConfig* config, StandardVoice& voice)
{
    const QivKestoExStandardVoicePoolConfig defaults;
    if (config == nullptr)
        config = &defaults;
    voice.config = config->player_config;
    voice.config.streaming_flag = config->player_config.streaming_flag != 0 || config->is_streaming_only != 0 ? 1 : 0;
    PoolPlan plan{};
    plan.kind = &kind;
    plan.identifier = config->identifier;
    plan.numVoices = config->num_voices;
    qivKestoPlayer_ConvertConfig(&voice.config, &plan.capabilities, nullptr);
    plan.streamingOnly = config->is_streaming_only;
    plan.minChannels = config->min_channels;
    plan.decodeLatency = config->player_config.decode_latency;
    plan.voiceConfig = &voice;
    plan.voiceWorkSize = [](const void* c) {
        const auto* v = static_cast<const StandardVoice*>(c);
        return v->workSize(&v->config);
    };
    plan.createVoice = [](const void* c, void* work, std::int32_t size, QivKestoPlayerRecords* records) {
        const auto* v = static_cast<const StandardVoice*>(c);
        return v->create(&v->config, work, size, records);
    };
    plan.recordSizes = [](const void* c, std::int32_t* player, std::int32_t* voice) {
        const auto* v = static_cast<const StandardVoice*>(c);
        qivKestoCodecPlayer_CalculateRecordSizes(v->codecType, &v->config, player, voice);
    };
    return plan;
}

struct XpaMxVoice {
    QivKestoXpaMxPlayerConfig config;
};

PoolPlan XpaMxPlan(const QivKestoExXpaMxVoicePoolConfig* config, XpaMxVoice& voice)
{
    const QivKestoExXpaMxVoicePoolConfig defaults;
    if (config == nullptr)
        config = &defaults;
    voice.config.max_channels = config->max_channels;
    voice.config.max_sampling_rate = config->max_sampling_rate;
    voice.config.streaming_flag = config->streaming_flag != 0 || config->is_streaming_only != 0 ? 1 : 0;
    PoolPlan plan{};
    plan.kind = &kXpaMx;
    plan.identifier = config->identifier;
    plan.numVoices = config->num_voices;
    plan.capabilities.maxChannels = config->max_channels;
    plan.capabilities.maxSamplingRate = config->max_sampling_rate;
    plan.capabilities.streamingFlag = voice.config.streaming_flag;
    plan.capabilities.soundRendererType = 2;
    plan.streamingOnly = config->is_streaming_only;
    plan.minChannels = config->min_channels;
    plan.voiceConfig = &voice;
    plan.voiceWorkSize = [](const void* c) {
        return qivKestoXpaMxPlayer_CalculateWorkSize(&static_cast<const XpaMxVoice*>(c)->config);
    };
    plan.createVoice = [](const void* c, void* work, std::int32_t size, QivKestoPlayerRecords*) {
        return qivKestoXpaMxPlayer_Create(&static_cast<const XpaMxVoice*>(c)->config, work, size);
    };
    return plan;
}

PoolPlan InstrumentPlan(const QivKestoExInstrumentVoicePoolConfig* config)
{
    static const QivKestoExInstrumentVoicePoolConfig defaults;
    if (config == nullptr)
        config = &defaults;
    PoolPlan plan{};
    plan.kind = &kInstrument;
    plan.identifier = config->identifier;
    plan.numVoices = config->num_voices;
    qivKestoInstrument_SplitConfig(&config->player_config, &plan.capabilities, nullptr);
    plan.minChannels = 1;
    plan.extraBytes = 32;
    static_assert(sizeof(QivKestoInstrumentPlayerConfig) <= 32);
    plan.extra = &config->player_config;
    plan.interfaceName = config->player_config.interface_name != nullptr ? config->player_config.interface_name : "";
    plan.instrumentName =
        config->player_config.instrument_name != nullptr ? config->player_config.instrument_name : "";
    plan.voiceConfig = &config->player_config;
    plan.voiceWorkSize = [](const void* c) {
        return qivKestoInstrument_CalculateWorkSize(static_cast<const QivKestoInstrumentPlayerConfig*>(c));
    };
    plan.createVoice = [](const void* c, void* work, std::int32_t size, QivKestoPlayerRecords*) {
        return qivKestoInstrumentPlayer_Create(static_cast<const QivKestoInstrumentPlayerConfig*>(c), work, size);
    };
    return plan;
}

const StandardVoice kZelVoice{{}, QIVKESTO_CODEC_TYPE_ZEL, qivKestoZelPlayer_CalculateWorkSize,
                              qivKestoZelPlayer_Create};
const StandardVoice kXpaVoice{{}, QIVKESTO_CODEC_TYPE_XPA, qivKestoXpaPlayer_CalculateWorkSize,
                              qivKestoXpaPlayer_Create};
const StandardVoice kWaveVoice{{}, QIVKESTO_CODEC_TYPE_WAVE, qivKestoWavePlayer_CalculateWorkSize,
                               qivKestoWavePlayer_Create};
const StandardVoice kAiffVoice{{}, QIVKESTO_CODEC_TYPE_AIFF, qivKestoAiffPlayer_CalculateWorkSize,
                               qivKestoAiffPlayer_Create};

std::int32_t StandardSize(const PoolKind& kind, const StandardVoice& proto, const QivKestoExStandardVoicePoolConfig* c)
{
    StandardVoice voice = proto;
    return WorkSize(StandardPlan(kind, c, voice));
}

QivKestoVoicePoolHn StandardAllocate(const PoolKind& kind, const StandardVoice& proto,
                                     const QivKestoExStandardVoicePoolConfig* c, void* work, std::int32_t size)
{
    StandardVoice voice = proto;
    return Allocate(StandardPlan(kind, c, voice), c, work, size);
}

} // namespace

std::int32_t qivKestoExVoicePool_CalculateWorkSizeForZelVoicePool(const QivKestoExZelVoicePoolConfig* config)
{
    return StandardSize(kZel, kZelVoice, config);
}

std::int32_t qivKestoExVoicePool_CalculateWorkSizeForXpaVoicePool(const QivKestoExXpaVoicePoolConfig* config)
{
    return StandardSize(kXpa, kXpaVoice, config);
}

std::int32_t qivKestoExVoicePool_CalculateWorkSizeForWaveVoicePool(const QivKestoExWaveVoicePoolConfig* config)
{
    return StandardSize(kWave, kWaveVoice, config);
}

std::int32_t qivKestoExVoicePool_CalculateWorkSizeForAiffVoicePool(const QivKestoExAiffVoicePoolConfig* config)
{
    return StandardSize(kAiff, kAiffVoice, config);
}

std::int32_t qivKestoExVoicePool_CalculateWorkSizeForXpaMxVoicePool(const QivKestoExXpaMxVoicePoolConfig* config)
{
    XpaMxVoice voice;
    return WorkSize(XpaMxPlan(config, voice));
}

std::int32_t qivKestoExVoicePool_CalculateWorkSizeForInstrumentVoicePool(
    const QivKestoExInstrumentVoicePoolConfig* config)
{
    return WorkSize(InstrumentPlan(config));
}

QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateZelVoicePool(const QivKestoExZelVoicePoolConfig* config, void* work,
                                                              std::int32_t workSize)
{
    return StandardAllocate(kZel, kZelVoice, config, work, workSize);
}

QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateXpaVoicePool(const QivKestoExXpaVoicePoolConfig* config, void* work,
                                                              std::int32_t workSize)
{
    return StandardAllocate(kXpa, kXpaVoice, config, work, workSize);
}

QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateXpaVoicePoolInternal(const QivKestoExXpaVoicePoolConfig* config,
                                                                      void* work, std::int32_t workSize)
{
    return StandardAllocate(kXpaInternal, kXpaVoice, config, work, workSize);
}

QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateWaveVoicePool(const QivKestoExWaveVoicePoolConfig* config,
                                                               void* work, std::int32_t workSize)
{
    return StandardAllocate(kWave, kWaveVoice, config, work, workSize);
}

QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateAiffVoicePool(const QivKestoExAiffVoicePoolConfig* config,
                                                               void* work, std::int32_t workSize)
{
    return StandardAllocate(kAiff, kAiffVoice, config, work, workSize);
}

QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateXpaMxVoicePool(const QivKestoExXpaMxVoicePoolConfig* config,
                                                                void* work, std::int32_t workSize)
{
    XpaMxVoice voice;
    return Allocate(XpaMxPlan(config, voice), config, work, workSize);
}

QivKestoExVoicePoolHn qivKestoExVoicePool_AllocateInstrumentVoicePool(
    const QivKestoExInstrumentVoicePoolConfig* config, void* work, std::int32_t workSize)
{
    return Allocate(InstrumentPlan(config), config, work, workSize);
}
