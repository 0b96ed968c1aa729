#include "runtime/codec/QivKestoCodecXpa.h"

#include "runtime/base/QivErr.h"
#include "runtime/codec/QivXpa.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr std::int32_t kFrameSamples = QIVXPA_FRAME_SAMPLES;
constexpr std::int32_t kSubFrame = QIVXPA_SUBFRAME_SAMPLES;
constexpr std::int32_t kMaxChannels = 255;

const char kVersion[] = "XPA Codec Plugin Ver.1.04.02";

std::atomic<std::uintptr_t> g_defaultKey[2];

struct alignas(8) State {
    QivXpaHn decoder;
    std::int32_t maxChannels;
    std::int32_t numChannels;
    std::int32_t headerSeen;
    std::int32_t ignoreLoop;
    std::int64_t startSample;
    std::int64_t loopStartOffset;
    std::int64_t loopLength; // 0: no loop to rearm
    const QivKestoDecrypter* decrypter;
};

State* StateOf(QivKestoCodecHn handle)
{
    return static_cast<State*>(handle);
}

std::int32_t GetVersionString(const char** version)
{
    if (version != nullptr)
        *version = kVersion;
    return 0;
}

std::int32_t AnalyzeHeader(const void* header, std::int32_t length, std::int32_t, std::int32_t,
                           QivKestoCodecHeaderInfo* info, std::int32_t* headerLength)
{
    return qivKestoXpa_AnalyzeHeader(header, length, QIVKESTO_CODEC_TYPE_XPA, info, headerLength);
}

std::int32_t CalculateWorkSize(const QivKestoCodecConfig* config, std::int32_t* workSize)
{
    if (config == nullptr || workSize == nullptr || config->maxChannels <= 0 || config->maxChannels > kMaxChannels)
        return -2;
    std::int32_t decoder = 0;
    if (qivXpa_CalculateWorkSize(config->maxChannels, 0, &decoder) != QIVXPA_OK)
        return -2;
    *workSize = std::int32_t(sizeof(State)) + 8 + decoder + 8;
    return 0;
}

std::int32_t Reset(QivKestoCodecHn handle);

std::int32_t Create(const QivKestoCodecConfig* config, void* work, std::int32_t workSize, QivKestoCodecHn* handle)
{
    std::int32_t needed = 0;
    if (handle == nullptr || CalculateWorkSize(config, &needed) != 0)
        return -2;
    if (work == nullptr || workSize < needed)
        return -3;
    const auto base = reinterpret_cast<std::uintptr_t>(work);
    auto* state = reinterpret_cast<State*>((base + 7) & ~std::uintptr_t(7));
    std::memset(state, 0, sizeof(State));
    qivXpa_InitializeLibrary();
    auto* rest = reinterpret_cast<std::uint8_t*>(state + 1);
    const std::int32_t restSize = workSize - std::int32_t(rest - static_cast<std::uint8_t*>(work));
    if (qivXpa_Create(config->maxChannels, 0, rest, restSize, &state->decoder) != QIVXPA_OK) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2024071701:Failed to create XPA decoder.");
        qivXpa_FinalizeLibrary();
        return -5;
    }
    state->maxChannels = config->maxChannels;
    Reset(state);
    *handle = state;
    return 0;
}

std::int32_t Destroy(QivKestoCodecHn handle)
{
    if (handle == nullptr)
        return -2;
    qivXpa_Destroy(StateOf(handle)->decoder);
    qivXpa_FinalizeLibrary();
    return 0;
}

std::int32_t SetStartSample(QivKestoCodecHn handle, std::int64_t sample)
{
    if (handle == nullptr)
        return -2;
    StateOf(handle)->startSample = sample;
    return 0;
}

std::int32_t Reset(QivKestoCodecHn handle)
{
    State* state = StateOf(handle);
    if (state == nullptr)
        return -2;
    qivXpa_Reset(state->decoder);
    state->numChannels = 0;
    state->headerSeen = 0;
    state->ignoreLoop = 0;
    state->startSample = 0;
    state->loopStartOffset = 0;
    state->loopLength = 0;
    state->decrypter = nullptr;
    return 0;
}

std::int32_t IgnoreLoop(QivKestoCodecHn handle)
{
    if (handle == nullptr)
        return -2;
    StateOf(handle)->ignoreLoop = 1;
    return 0;
}

std::int32_t SetDecrypter(QivKestoCodecHn handle, const QivKestoDecrypter* decrypter)
{
    if (handle == nullptr)
        return -2;
    StateOf(handle)->decrypter = decrypter;
    return 0;
}

bool IsHeaderMark(std::uint8_t byte)
{
    return (byte & 0x7F) == 'X';
}

std::int64_t FloorMod(std::int64_t value, std::int64_t modulus)
{
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

std::int32_t DecodeHeader(State* state, const std::uint8_t* p1, std::int32_t l1, const std::uint8_t* p2,
                          std::int32_t l2, std::int32_t* bytesConsumed)
{
    std::uintptr_t defaults[2];
    qivKestoCodecXpa_GetDefaultKey(defaults);
    qivXpa_SetKey(state->decoder, state->decrypter != nullptr && state->decrypter->keyPresent > 0
                                      ? static_cast<const void*>(state->decrypter)
                                      : static_cast<const void*>(defaults));
    std::int32_t headerSize = 0;
    const int result = qivXpa_DecodeHeader(state->decoder, p1, l1, p2, l2, &headerSize);
    if (result == QIVXPA_NEED_MORE_DATA)
        return 0;
    if (result != QIVXPA_OK) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009100101:Failed to decode XPA header.");
        // The bytes up to a possible next header count as consumed.
        const std::int64_t total = std::int64_t(l1) + l2;
        std::int64_t at = 1;
        while (at < total && !IsHeaderMark(at < l1 ? p1[at] : p2[at - l1]))
            ++at;
        *bytesConsumed = std::int32_t(std::min(at, total));
        return -2;
    }
    *bytesConsumed = headerSize;
    qivXpa_GetNumChannels(state->decoder, &state->numChannels);
    std::int32_t s = 0, a = 0, e = 0, b = 0, frames = 0, inserted = 0, appended = 0;
    qivXpa_GetLoopInfo(state->decoder, &s, &a, &e, &b);
    qivXpa_GetFrameInfo(state->decoder, &frames, &inserted, &appended);
    const std::int64_t m =
        state->ignoreLoop != 0 ? 0 : (std::int64_t(e) - s) * kFrameSamples - b - a + kFrameSamples;
    std::int64_t p = std::max<std::int64_t>(state->startSample, 0);
    const std::int64_t t = std::int64_t(s) * kFrameSamples + a - inserted;
    if (m > 0 && p >= t + m)
        p = t + FloorMod(p - t, m);
    const std::int64_t lead = inserted + p % kFrameSamples;
    const std::int64_t skippedFrames = p / kFrameSamples * kFrameSamples;
    const std::int64_t deliver = m > 0 ? (std::int64_t(e) + 1) * kFrameSamples - lead - b - skippedFrames
                                       : std::int64_t(frames) * kFrameSamples - appended - lead - skippedFrames;
    qivXpa_SetRange(state->decoder, lead, std::max<std::int64_t>(deliver, 0));
    state->startSample = 0;
    state->loopStartOffset = a;
    state->loopLength = std::max<std::int64_t>(m, 0);
    state->headerSeen = 1;
    return 0;
}

std::int32_t Decode(QivKestoCodecHn handle, const void* piece1, std::int32_t length1, const void* piece2,
                    std::int32_t length2, float** buffers, std::int32_t maxSamples, std::int32_t* bytesConsumed,
                    std::int32_t* samplesProduced)
{
    if (handle == nullptr || bytesConsumed == nullptr || samplesProduced == nullptr)
        return -2;
    *bytesConsumed = 0;
    *samplesProduced = 0;
    if (length1 < 0 || length2 < 0 || (piece1 == nullptr && length1 > 0) || (piece2 == nullptr && length2 > 0))
        return -2;
    if (maxSamples < kSubFrame)
        return 0;
    State* state = StateOf(handle);
    const auto* p1 = static_cast<const std::uint8_t*>(piece1);
    const auto* p2 = static_cast<const std::uint8_t*>(piece2);
    if (state->headerSeen == 0)
        return DecodeHeader(state, p1, length1, p2, length2, bytesConsumed);
    if (buffers == nullptr)
        return -2;
    std::int32_t finished = 0;
    qivXpa_IsFinished(state->decoder, &finished);
    if (finished != 0) {
        if (length1 > 0 && IsHeaderMark(p1[0])) {
            // A new stream follows.
            state->headerSeen = 0;
            state->numChannels = 0;
            return 0;
        }
        if (state->loopLength <= 0)
            return 0;
        qivXpa_SetRange(state->decoder, state->loopStartOffset, state->loopLength);
    }
    std::int32_t needsFrame = 0;
    qivXpa_NeedsFrame(state->decoder, &needsFrame);
    if (needsFrame != 0) {
        std::int32_t taken = 0;
        const int fed = qivXpa_FeedFrame(state->decoder, p1, length1, p2, length2, &taken);
        *bytesConsumed = taken;
        if (fed != QIVXPA_OK)
            return 0;
    }
    float* outputs[kMaxChannels];
    std::int32_t offset = 0;
    for (;;) {
        qivXpa_NeedsFrame(state->decoder, &needsFrame);
        if (needsFrame != 0 || maxSamples - offset < kSubFrame)
            break;
        for (std::int32_t c = 0; c < state->numChannels; ++c)
            outputs[c] = buffers[c] + offset;
        std::int32_t produced = 0;
        if (qivXpa_DecodeSubFrame(state->decoder, outputs, state->numChannels, maxSamples - offset, &produced) !=
            QIVXPA_OK)
            return -2;
        offset += produced;
    }
    *samplesProduced = offset;
    return 0;
}

const QivKestoCodecInterface kInterface = {
    GetVersionString, AnalyzeHeader, CalculateWorkSize, Create, Destroy, Decode, SetStartSample, Reset,
    nullptr,          IgnoreLoop,    SetDecrypter,      nullptr, nullptr,
};

} // namespace

std::int32_t qivKestoXpa_AnalyzeHeader(const void* header, std::int32_t length, std::int32_t codecType,
                                       QivKestoCodecHeaderInfo* info, std::int32_t* headerLength)
{
    if (headerLength != nullptr)
        *headerLength = 0;
    QivXpaHeader h{};
    if (header == nullptr || length < 64 ||
        qivXpa_ParseHeader(static_cast<const std::uint8_t*>(header), length, &h) != 1)
        return -2;
    if (headerLength != nullptr)
        *headerLength = h.headerSize;
    if (info == nullptr)
        return 0;
    std::memset(info, 0, sizeof(*info));
    const bool mixer = codecType == QIVKESTO_CODEC_TYPE_XPAMX;
    const std::uint32_t headerSize = std::uint32_t(h.headerSize);
    const std::uint32_t frameSize = std::uint32_t(h.frameSize);
    info->codecType = codecType;
    info->numChannels = h.numChannels;
    info->samplingRate = h.samplingRate;
    // Wraps around in 32 bits, as the stream's fields allow.
    info->totalSamples = h.frameCount * 1024u - std::uint32_t(h.appendedSamples) - std::uint32_t(h.insertedSamples);
    info->headerSize = h.headerSize;
    info->dataRate = std::int32_t((std::int64_t(h.samplingRate) * h.frameSize) >> 7);
    if (h.hasLoop != 0) {
        info->loopFlag = 0xFFFFFFFFu;
        info->loopStartByte = frameSize * h.loopStartFrame + headerSize;
        info->loopEndByte = frameSize * (h.loopEndFrame + 1u) + headerSize;
        info->loopStartSample =
            h.loopStartFrame * 1024u + std::uint32_t(h.loopStartOffset) - std::uint32_t(h.insertedSamples);
        info->loopEndSample =
            (h.loopEndFrame + 1u) * 1024u - std::uint32_t(h.loopEndOffset) - std::uint32_t(h.insertedSamples);
    }
    info->dataRequests = 1;
    info->volume = h.hasVolume != 0 ? h.volume : 1.0f;
    info->dataOffset = h.headerSize;
    info->unitBytes = h.frameSize;
    info->unitSamples = 1024;
    info->seekGranularity = mixer ? 1024 : 1;
    return 0;
}

std::int32_t qivKestoCodecXpa_GetInterface(const QivKestoCodecInterface** codecInterface)
{
    if (codecInterface != nullptr)
        *codecInterface = &kInterface;
    return 0;
}

void qivKestoCodecXpa_SetDefaultKey(std::uintptr_t value1, std::uintptr_t value2)
{
    g_defaultKey[0].store(value1);
    g_defaultKey[1].store(value2);
}

void qivKestoCodecXpa_GetDefaultKey(std::uintptr_t values[2])
{
    values[0] = g_defaultKey[0].load();
    values[1] = g_defaultKey[1].load();
}
