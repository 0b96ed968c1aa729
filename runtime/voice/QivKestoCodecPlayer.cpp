#include "runtime/voice/QivKestoCodecPlayer.h"

#include "runtime/base/QivErr.h"
#include "runtime/voice/QivKestoCore.h"

#include <initializer_list>

namespace {

struct CodecRow {
    std::int32_t codecType;
    std::int32_t (*getInterface)(const QivKestoCodecInterface** codec);
    const char* workMessage;
    std::int32_t option;
    std::uint32_t formatWord;
    bool setsLatency;
};

const CodecRow kXpa{QIVKESTO_CODEC_TYPE_XPA, qivKestoCodecXpa_GetInterface, "E2011031022", 1,
                    QIVKESTO_PLAYER_FORMAT_WORD, true};
const CodecRow kXpaMx{QIVKESTO_CODEC_TYPE_XPAMX, qivKestoCodecXpaMx_GetInterface, "E2011031024", 0, 4, false};
const CodecRow kWave{QIVKESTO_CODEC_TYPE_WAVE, qivKestoCodecWave_GetInterface, "E2016020486", 1,
                     QIVKESTO_PLAYER_FORMAT_WORD, true};
const CodecRow kAiff{QIVKESTO_CODEC_TYPE_AIFF, qivKestoCodecAiff_GetInterface, "E2014031940", 1,
                     QIVKESTO_PLAYER_FORMAT_WORD, true};
const CodecRow kZel{QIVKESTO_CODEC_TYPE_ZEL, qivKestoCodecZel_GetInterface, "E2011031020", 1,
                    QIVKESTO_PLAYER_FORMAT_WORD, true};

constexpr std::size_t kDecoderAlignment = 16;

const CodecRow* RowOf(std::int32_t codecType)
{
    for (const CodecRow* row : {&kXpa, &kWave, &kAiff, &kZel})
        if (row->codecType == codecType)
            return row;
    return nullptr;
}

const QivKestoCodecInterface* InterfaceOf(const CodecRow& row)
{
    const QivKestoCodecInterface* codec = nullptr;
    row.getInterface(&codec);
    return codec;
}

std::int32_t PlayerSize(const CodecRow& row, const QivKestoPlayerConfig& config)
{
    const QivKestoStreamingParams params;
    return qivKestoPlayer_CalculateWorkSize(&config, &params, row.option, row.formatWord);
}

std::int32_t WorkSize(const CodecRow& row, const QivKestoPlayerConfig& config, std::int32_t channels)
{
    const std::int32_t player = PlayerSize(row, config);
    const std::int32_t decoder = qivKestoPlayer_CalculateDecoderWorkSize(InterfaceOf(row), channels);
    if (player < 0 || decoder < 0)
        return -1;
    return player + decoder;
}

QivKestoPlayerHn Create(const CodecRow& row, const QivKestoPlayerConfig& config, std::int32_t channels,
                        std::int32_t latency, void* work, std::int32_t workSize,
                        QivKestoPlayerRecords* records = nullptr)
{
    const std::int32_t total = WorkSize(row, config, channels);
    const std::int32_t playerSize = PlayerSize(row, config);
    if (total < 0 || playerSize < 0)
        return nullptr;
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        allocated = qivKesto_Allocate(static_cast<std::uint64_t>(total));
        work = allocated;
        workSize = allocated != nullptr ? total : 0;
    }
    if (work == nullptr || workSize < total) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, row.workMessage, -3);
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    const QivKestoStreamingParams params;
    QivKestoPlayerHn player =
        qivKestoPlayer_CreateInWork(&config, &params, row.option, row.formatWord, work, playerSize, records);
    if (player == nullptr) {
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    qivKestoPlayer_SetCodecType(player, row.codecType);
    // The decoder is read with the player whenever its voice mixes from the
    // data: it goes with the player's record when there are records.
    void* decoderWork = static_cast<std::uint8_t*>(work) + playerSize;
    std::int32_t decoderSize = workSize - playerSize;
    if (records != nullptr) {
        const std::int32_t size = total - playerSize;
        if (void* taken = qivWorkArea_TryAllocate(&records->players, std::size_t(size), kDecoderAlignment)) {
            decoderWork = taken;
            decoderSize = size;
        }
    }
    qivKestoPlayer_AttachDecoder(player, InterfaceOf(row), channels, decoderWork, decoderSize);
    if (row.setsLatency)
        qivKestoPlayer_SetDecodeLatency(player, latency);
    qivKestoPlayer_SetAllocatedBlock(player, allocated);
    return player;
}

std::int32_t StandardWorkSize(const CodecRow& row, const QivKestoCodecPlayerConfig* codecConfig)
{
    QivKestoPlayerConfig config;
    std::int32_t channels = 0;
    qivKestoPlayer_ConvertConfig(codecConfig, &config, &channels);
    return WorkSize(row, config, channels);
}

QivKestoPlayerHn StandardCreate(const CodecRow& row, const QivKestoCodecPlayerConfig* codecConfig, void* work,
                                std::int32_t workSize, QivKestoPlayerRecords* records)
{
    const QivKestoCodecPlayerConfig defaults;
    if (codecConfig == nullptr)
        codecConfig = &defaults;
    QivKestoPlayerConfig config;
    std::int32_t channels = 0;
    qivKestoPlayer_ConvertConfig(codecConfig, &config, &channels);
    return Create(row, config, channels, codecConfig->decode_latency, work, workSize, records);
}

QivKestoPlayerConfig XpaMxConfig(const QivKestoXpaMxPlayerConfig* mx)
{
    const QivKestoXpaMxPlayerConfig defaults;
    if (mx == nullptr)
        mx = &defaults;
    QivKestoPlayerConfig config;
    config.maxChannels = mx->max_channels;
    config.maxSamplingRate = mx->max_sampling_rate;
    config.streamingFlag = mx->streaming_flag;
    config.soundRendererType = 2;
    config.rendererOption = 0;
    return config;
}

} // namespace

void qivKestoCodecPlayer_CalculateRecordSizes(std::int32_t codecType, const QivKestoCodecPlayerConfig* codecConfig,
                                              std::int32_t* player, std::int32_t* voice)
{
    QivKestoPlayerConfig config;
    std::int32_t channels = 0;
    qivKestoPlayer_ConvertConfig(codecConfig, &config, &channels);
    qivKestoPlayer_CalculateRecordSizes(&config, player, voice);
    const CodecRow* row = RowOf(codecType);
    const std::int32_t decoder = row != nullptr ? qivKestoPlayer_CalculateDecoderWorkSize(InterfaceOf(*row), channels) : -1;
    if (decoder >= 0)
        *player += decoder + std::int32_t(kDecoderAlignment);
}

std::int32_t qivKestoXpaPlayer_CalculateWorkSize(const QivKestoCodecPlayerConfig* config)
{
    return StandardWorkSize(kXpa, config);
}

QivKestoPlayerHn qivKestoXpaPlayer_Create(const QivKestoCodecPlayerConfig* config, void* work, std::int32_t workSize,
                                       QivKestoPlayerRecords* records)
{
    return StandardCreate(kXpa, config, work, workSize, records);
}

std::int32_t qivKestoWavePlayer_CalculateWorkSize(const QivKestoCodecPlayerConfig* config)
{
    return StandardWorkSize(kWave, config);
}

QivKestoPlayerHn qivKestoWavePlayer_Create(const QivKestoCodecPlayerConfig* config, void* work, std::int32_t workSize,
                                       QivKestoPlayerRecords* records)
{
    return StandardCreate(kWave, config, work, workSize, records);
}

std::int32_t qivKestoAiffPlayer_CalculateWorkSize(const QivKestoCodecPlayerConfig* config)
{
    return StandardWorkSize(kAiff, config);
}

QivKestoPlayerHn qivKestoAiffPlayer_Create(const QivKestoCodecPlayerConfig* config, void* work, std::int32_t workSize,
                                       QivKestoPlayerRecords* records)
{
    return StandardCreate(kAiff, config, work, workSize, records);
}

std::int32_t qivKestoZelPlayer_CalculateWorkSize(const QivKestoCodecPlayerConfig* config)
{
    return StandardWorkSize(kZel, config);
}

QivKestoPlayerHn qivKestoZelPlayer_Create(const QivKestoCodecPlayerConfig* config, void* work, std::int32_t workSize,
                                       QivKestoPlayerRecords* records)
{
    return StandardCreate(kZel, config, work, workSize, records);
}

std::int32_t qivKestoXpaMxPlayer_CalculateWorkSize(const QivKestoXpaMxPlayerConfig* config)
{
    const QivKestoPlayerConfig converted = XpaMxConfig(config);
    return WorkSize(kXpaMx, converted, converted.maxChannels);
}

QivKestoPlayerHn qivKestoXpaMxPlayer_Create(const QivKestoXpaMxPlayerConfig* config, void* work,
                                            std::int32_t workSize)
{
    const QivKestoPlayerConfig converted = XpaMxConfig(config);
    return Create(kXpaMx, converted, converted.maxChannels, 0, work, workSize);
}
