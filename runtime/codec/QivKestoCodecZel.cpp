#include "runtime/codec/QivKestoCodecZel.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/codec/QivKestoCodec.h"
#include "runtime/codec/QivKestoCodecBytes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

using QivKestoCodecBytes::Be16;
using QivKestoCodecBytes::Be32;
using QivKestoCodecBytes::Pieces;

namespace {

constexpr std::int32_t kFrameBytes = QIVKESTO_ZEL_FRAME_BYTES;
constexpr std::int32_t kFrameSamples = QIVKESTO_ZEL_FRAME_SAMPLES;
constexpr std::int32_t kMaxChannels = QIVKESTO_ZEL_MAX_CHANNELS;
constexpr float kHistoryOffset = 32769.0f / 17179869184.0f; // 32769 / 2^34

// Written only by the decrypter's destroy operation, on the application
// thread; decoders copy them on reset.
std::atomic<std::int16_t> g_defaultKey[3];

struct Core {
    float history[kMaxChannels][2]; // previous output, the one before
    std::int32_t numChannels;
    std::uint16_t key;
    std::uint16_t multiplier;
    std::uint16_t addend;
    std::int16_t coefficient1;
    std::int16_t coefficient2;
    float a1;
    float a2;
};

struct State {
    Core* core;
    QivKestoZelHeader header;
    std::int64_t position;
    std::int64_t bytesToSkip;
    std::int32_t loopState; // 0 none saved, 1 key computed by a seek, 2 key and histories saved
    std::uint16_t keyAtLoopStart;
    float savedHistory[kMaxChannels][2];
    std::uint16_t keySlots[6];
    std::uint8_t* assembly;
    std::int32_t assemblySize;
    std::int32_t maxChannels;
    std::int64_t startSample;
    std::int32_t ignoreLoop;
    bool clampReported; // this stream's first sample beyond full scale was reported
};

const char kVersion[] = "ZEL Codec PluginVer.1.08";

std::int32_t WorkSizeFor(std::int32_t maxChannels)
{
    return std::int32_t(sizeof(State) + 8 + sizeof(Core) + 16) + kFrameBytes * maxChannels;
}

// The filter of the encoder: the same double arithmetic, truncated to the
// same 16-bit coefficients.
void SetFilter(Core* core, std::int32_t cutoff, std::uint32_t rate)
{
    const double root2 = std::sqrt(2.0);
    const double x = root2 - std::cos(2.0 * M_PI * cutoff / std::max<double>(rate, 1.0));
    const double y = std::sqrt(std::max(0.0, (x - (root2 - 1.0)) * (x + (root2 - 1.0))));
    double z = (x - y) / (root2 - 1.0);
    if (!std::isfinite(z))
        z = 0.0;
    core->coefficient1 = static_cast<std::int16_t>(static_cast<int>(z * 2.0 * 4096.0));
    core->coefficient2 = static_cast<std::int16_t>(static_cast<int>(-z * z * 4096.0));
    core->a1 = core->coefficient1 / 4096.0f;
    core->a2 = core->coefficient2 / 4096.0f;
}

// Decodes whole blocks (one frame per channel) from `data`; stops at a scale
// word with its top bit set. The samples produced, a multiple of 32.
// A damaged frame drives the filter far beyond full scale: the samples
// are clamped (`clamped` tells), while the histories keep the unclamped
// values, so that a valid stream decodes bit for bit as before.
std::int32_t CoreDecode(Core* core, std::int64_t wanted, const std::uint8_t* data, std::int64_t byteCount,
                        std::int64_t* bytesUsed, std::int32_t numChannels, float** buffers, std::int32_t maxSamples,
                        bool* endMarker, bool* clamped)
{
    *bytesUsed = 0;
    *endMarker = false;
    if (numChannels != core->numChannels) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR, "E05122202A:Channel count changed from %d to %d.", core->numChannels,
                       numChannels);
        return 0;
    }
    const std::int64_t blockBytes = std::int64_t(kFrameBytes) * numChannels;
    const std::int64_t blocks = std::min({byteCount / blockBytes, std::int64_t(maxSamples / kFrameSamples),
                                          (wanted + kFrameSamples - 1) / kFrameSamples});
    const float a1 = core->a1;
    const float a2 = core->a2;
    std::int64_t done = 0;
    for (; done < blocks; ++done) {
        const std::uint8_t* block = data + done * blockBytes;
        for (std::int32_t c = 0; c < numChannels; ++c) {
            const std::uint8_t* frame = block + std::int64_t(c) * kFrameBytes;
            const std::uint32_t word = Be16(frame);
            if ((word & 0x8000) != 0) {
                *endMarker = true;
                *bytesUsed = done * blockBytes;
                return std::int32_t(done * kFrameSamples);
            }
            const std::int32_t scale = std::int32_t((word ^ core->key) & 0x1FFF) + 1;
            float* out = buffers[c] + done * kFrameSamples;
            float s1 = core->history[c][0];
            float s2 = core->history[c][1];
            for (std::int32_t i = 0; i < kFrameSamples; ++i) {
                const std::uint8_t packed = frame[2 + i / 2];
                const std::int32_t nibble = (i & 1) == 0 ? packed >> 4 : packed & 0xF;
                const std::int32_t code = nibble >= 8 ? nibble - 16 : nibble;
                // Operation for operation the encoder's reconstruction, so
                // the samples agree bit for bit.
                const float s = float(code * scale) / 32768.0f + a1 * s1 + a2 * s2;
                // fmax/fmin also turn a NaN into -1.
                const float full = std::fmin(std::fmax(s, -1.0f), 1.0f);
                *clamped = *clamped || full != s;
                out[i] = full;
                s2 = s1;
                s1 = s;
            }
            core->history[c][0] = s1 + kHistoryOffset;
            core->history[c][1] = s2 + kHistoryOffset;
            core->key = std::uint16_t(std::uint32_t(core->key) * core->multiplier + core->addend);
        }
    }
    *bytesUsed = done * blockBytes;
    return std::int32_t(done * kFrameSamples);
}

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

void FillInfo(const QivKestoZelHeader& header, QivKestoCodecHeaderInfo* info)
{
    std::memset(info, 0, sizeof(*info));
    info->codecType = QIVKESTO_CODEC_TYPE_ZEL;
    info->numChannels = header.numChannels;
    info->samplingRate = std::int32_t(header.samplingRate);
    info->totalSamples = header.totalSamples;
    info->headerSize = header.headerSize;
    info->dataRate = std::int32_t(std::int64_t(header.numChannels) * header.samplingRate * 9 / 2);
    info->loopFlag = header.loopFlag != 0 ? 0xFFFFFFFFu : 0u;
    info->loopStartByte = header.loopStartByte;
    info->loopEndByte = header.loopEndByte;
    info->loopStartSample = header.loopStartSample;
    info->loopEndSample = header.loopEndSample;
    info->dataRequests = 1;
    info->volume = header.volume < 0 ? float(std::pow(10.0, header.volume / 200.0)) : 1.0f;
    info->dataOffset = header.headerSize;
    info->unitBytes = kFrameBytes * header.numChannels;
    info->unitSamples = kFrameSamples;
    info->seekGranularity = kFrameSamples;
}

std::int32_t AnalyzeHeader(const void* header, std::int32_t length, std::int32_t, std::int32_t,
                           QivKestoCodecHeaderInfo* info, std::int32_t* headerLength)
{
    QivKestoZelHeader parsed;
    const std::int32_t size = qivKestoZel_ParseHeader(header, length, &parsed);
    if (headerLength != nullptr)
        *headerLength = size;
    if (size == 0)
        return -2;
    if (info != nullptr)
        FillInfo(parsed, info);
    return 0;
}

std::int32_t CalculateWorkSize(const QivKestoCodecConfig* config, std::int32_t* workSize)
{
    if (config == nullptr || workSize == nullptr || config->maxChannels <= 0)
        return -2;
    *workSize = WorkSizeFor(std::min(config->maxChannels, kMaxChannels));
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
    const std::uintptr_t end = base + std::uintptr_t(workSize);
    auto* state = static_cast<State*>(qivAlign_Pointer(work, std::size_t(workSize), 8, sizeof(State)));
    std::memset(state, 0, sizeof(State));
    const auto afterState = reinterpret_cast<std::uintptr_t>(state) + sizeof(State);
    auto* core = static_cast<Core*>(
        qivAlign_Pointer(reinterpret_cast<void*>(afterState), std::size_t(end - afterState), 16, sizeof(Core)));
    std::memset(core, 0, sizeof(Core));
    state->core = core;
    state->maxChannels = std::min(config->maxChannels, kMaxChannels);
    state->assembly = reinterpret_cast<std::uint8_t*>(core + 1);
    state->assemblySize = kFrameBytes * state->maxChannels;
    Reset(state);
    *handle = state;
    return 0;
}

std::int32_t Destroy(QivKestoCodecHn)
{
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
    std::memset(&state->header, 0, sizeof(state->header));
    state->loopState = 0;
    state->position = 0;
    state->bytesToSkip = 0;
    state->startSample = 0;
    state->ignoreLoop = 0;
    state->clampReported = false;
    std::int16_t slots[6];
    qivKestoCodecZel_GetDefaultKey(slots);
    for (int i = 0; i < 6; ++i)
        state->keySlots[i] = std::uint16_t(slots[i]);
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
    if (decrypter != nullptr && decrypter->keyPresent > 0) {
        State* state = StateOf(handle);
        state->keySlots[0] = std::uint16_t(decrypter->zelStart);
        state->keySlots[1] = std::uint16_t(decrypter->zelMultiplier);
        state->keySlots[2] = std::uint16_t(decrypter->zelAddend);
    }
    return 0;
}

// The header at the start of the input: the magic is searched in the first
// piece (its last byte may pair with the second piece's first), and the
// parsed part of the header may continue into the second piece, so that
// where the input is cut does not change what is decoded.
std::int32_t DecodeHeader(State* state, const Pieces& in, std::int32_t* bytesConsumed)
{
    const std::int64_t total = in.Total();
    std::int64_t at = 0;
    for (; at < in.firstLength; ++at) {
        if (in.first[at] != 0x80)
            continue;
        if (at + 1 >= total)
            break; // the byte after it has not arrived yet
        if (in.At(at + 1) == 0x00)
            break;
    }
    if (at > 0) {
        *bytesConsumed = std::int32_t(at);
        return 0;
    }
    if (in.firstLength == 0 || total < 20)
        return 0;
    std::uint8_t head[QIVKESTO_ZEL_PARSE_BYTES];
    in.Copy(head, 0, 4);
    const std::int64_t size = std::int64_t(Be16(head + 2)) + 4;
    const std::int64_t needed = std::min<std::int64_t>(size, QIVKESTO_ZEL_PARSE_BYTES);
    if (total < needed)
        return 0;
    in.Copy(head, 0, needed);
    QivKestoZelHeader& header = state->header;
    if (qivKestoZel_ParseHeader(head, std::int32_t(needed), &header) == 0) {
        std::memset(&header, 0, sizeof(header));
        return -2;
    }
    if (header.numChannels > state->maxChannels) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR,
                       "E2025121701:ZEL header has %d channels, more than the decoder's maximum of %d.",
                       header.numChannels, state->maxChannels);
        std::memset(&header, 0, sizeof(header));
        return -2;
    }
    Core* core = state->core;
    core->numChannels = header.numChannels;
    state->clampReported = false;
    if (state->ignoreLoop != 0)
        header.loopFlag = 0;

    const std::uint16_t multiplier = state->keySlots[1];
    const std::uint16_t addend = state->keySlots[2];
    std::uint16_t key = state->keySlots[0];
    bool seeking = false;
    if (state->startSample <= 0) {
        state->position = 0;
    } else {
        std::int64_t start = state->startSample;
        const std::int64_t loopStart = header.loopStartSample;
        const std::int64_t loopEnd = header.loopEndSample;
        if (header.loopFlag != 0 && start >= loopEnd)
            start = (start - loopStart) % (loopEnd - loopStart) + loopStart;
        // Decoding restarts on a frame.
        start -= start % kFrameSamples;
        state->position = start;
        seeking = true;
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2011040101:Seek playback of encrypted ZEL is not recommended.");
        key = qivKestoZel_AdvanceKey(key, multiplier, addend,
                                     std::uint64_t(start / kFrameSamples) * std::uint64_t(header.numChannels));
        if (header.loopFlag != 0 && start > loopStart) {
            state->keyAtLoopStart =
                qivKestoZel_AdvanceKey(state->keySlots[0], multiplier, addend,
                                       std::uint64_t(loopStart / kFrameSamples) * std::uint64_t(header.numChannels));
            state->loopState = 1;
        }
    }
    state->startSample = 0;
    core->key = key;
    core->multiplier = multiplier;
    core->addend = addend;
    for (std::int32_t c = 0; c < kMaxChannels; ++c) {
        core->history[c][0] = seeking ? 0.0f : header.history1[c];
        core->history[c][1] = seeking ? 0.0f : header.history2[c];
    }
    SetFilter(core, header.cutoffFrequency, header.samplingRate);

    if (header.headerSize > in.firstLength) {
        *bytesConsumed = std::int32_t(in.firstLength);
        state->bytesToSkip = header.headerSize - in.firstLength;
    } else {
        *bytesConsumed = header.headerSize;
    }
    return 0;
}

void RunLoopStateMachine(State* state)
{
    Core* core = state->core;
    if (state->loopState == 0) {
        state->keyAtLoopStart = core->key;
        state->keySlots[0] = core->key;
        state->keySlots[1] = core->multiplier;
        state->keySlots[2] = core->addend;
        state->loopState = 1;
    }
    if (state->loopState == 1) {
        core->key = state->keyAtLoopStart;
        core->multiplier = state->keySlots[1];
        core->addend = state->keySlots[2];
        std::memcpy(state->savedHistory, core->history, sizeof(state->savedHistory));
        state->loopState = 2;
        return;
    }
    std::memcpy(core->history, state->savedHistory, sizeof(core->history));
    core->key = state->keyAtLoopStart;
    core->multiplier = state->keySlots[1];
    core->addend = state->keySlots[2];
}

// The end of the audio: the header is forgotten and the end-marker frame
// counts as consumed, so the next data must begin with a header.
void EndStream(State* state, std::int64_t used, std::int64_t total, std::int32_t* bytesConsumed)
{
    std::memset(&state->header, 0, sizeof(state->header));
    state->loopState = 0;
    *bytesConsumed = std::int32_t(std::min(used + kFrameBytes, total));
}

std::int32_t Decode(QivKestoCodecHn handle, const void* piece1, std::int32_t length1, const void* piece2,
                    std::int32_t length2, float** buffers, std::int32_t maxSamples, std::int32_t* bytesConsumed,
                    std::int32_t* samplesProduced)
{
    if (handle == nullptr || bytesConsumed == nullptr || samplesProduced == nullptr)
        return -2;
    *bytesConsumed = 0;
    *samplesProduced = 0;
    Pieces in;
    if (!in.Set(piece1, length1, piece2, length2))
        return -2;
    State* state = StateOf(handle);
    const std::int64_t total = in.Total();
    if (state->bytesToSkip > 0) {
        const std::int64_t skipped = std::min(state->bytesToSkip, total);
        state->bytesToSkip -= skipped;
        *bytesConsumed = std::int32_t(skipped);
        return 0;
    }
    QivKestoZelHeader& header = state->header;
    if (header.numChannels == 0)
        return DecodeHeader(state, in, bytesConsumed);
    if (maxSamples < kFrameSamples)
        return 0;
    if (buffers == nullptr)
        return -2;
    const std::int32_t channels = header.numChannels;
    for (std::int32_t c = 0; c < channels; ++c) {
        if (buffers[c] == nullptr)
            return -2;
    }
    const bool loops = header.loopFlag != 0;
    const std::int64_t endPoint = loops ? std::int64_t(header.loopEndSample) : std::int64_t(header.totalSamples);
    const std::int64_t remaining = endPoint - state->position;
    if (remaining <= 0) {
        if (loops) {
            state->position = header.loopStartSample;
        } else {
            EndStream(state, 0, total, bytesConsumed);
        }
        return 0;
    }
    const std::int64_t blockBytes = std::int64_t(kFrameBytes) * channels;
    std::int64_t limit = total;
    if (loops && state->position <= std::int64_t(header.loopStartSample)) {
        const std::int64_t toLoopStart =
            (std::int64_t(header.loopStartSample) - state->position) * blockBytes / kFrameSamples;
        if (toLoopStart > 0)
            limit = std::min(limit, toLoopStart);
        else
            RunLoopStateMachine(state);
    }
    if (limit < blockBytes)
        return 0;
    const std::uint8_t* data = in.first;
    std::int64_t available = std::min(in.firstLength, limit);
    if (in.firstLength < blockBytes) {
        in.Copy(state->assembly, 0, blockBytes);
        data = state->assembly;
        available = blockBytes;
    }
    const std::int64_t wanted = std::min<std::int64_t>(maxSamples, remaining);
    std::int64_t used = 0;
    bool endMarker = false;
    bool clamped = false;
    const std::int32_t produced =
        CoreDecode(state->core, wanted, data, available, &used, channels, buffers, maxSamples, &endMarker, &clamped);
    // 1 once per stream: the caller names the stream in its warning.
    const std::int32_t result = clamped && !state->clampReported ? 1 : 0;
    state->clampReported = state->clampReported || clamped;
    if (produced < remaining) {
        if (produced == 0 && endMarker) {
            // Fewer frames than the header promised: the stream ends here
            // rather than waiting for samples that never come.
            EndStream(state, 0, total, bytesConsumed);
            return 0;
        }
        state->position += produced;
        *bytesConsumed = std::int32_t(used);
        *samplesProduced = produced;
        return result;
    }
    *samplesProduced = std::int32_t(remaining);
    if (loops) {
        state->position = header.loopStartSample;
        *bytesConsumed = std::int32_t(used);
    } else {
        EndStream(state, used, total, bytesConsumed);
    }
    return result;
}

const QivKestoCodecInterface kInterface = {
    GetVersionString, AnalyzeHeader, CalculateWorkSize, Create, Destroy, Decode, SetStartSample, Reset,
    nullptr,          IgnoreLoop,    SetDecrypter,      nullptr, nullptr,
};

} // namespace

std::int32_t qivKestoZel_ParseHeader(const void* bytes, std::int32_t length, QivKestoZelHeader* header)
{
    if (header == nullptr)
        return 0;
    std::memset(header, 0, sizeof(*header));
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    if (b == nullptr || length < 20 || b[0] != 0x80 || b[1] != 0x00)
        return 0;
    const std::int32_t sizeField = std::int32_t(Be16(b + 2));
    if (sizeField <= 15)
        return 0;
    QivKestoZelHeader h{};
    h.encodingType = b[4];
    h.frameSize = b[5];
    h.bitsPerSample = b[6];
    h.numChannels = b[7];
    h.samplingRate = Be32(b + 8);
    h.totalSamples = Be32(b + 12);
    h.samplesPerFrame = h.bitsPerSample != 0 ? (h.frameSize * 8 - 16) / h.bitsPerSample : 0;
    h.cutoffFrequency = std::int32_t(Be16(b + 16));
    h.version = b[18];
    h.flags = b[19];
    // The decoder keeps filter histories for 8 channels.
    if (h.numChannels == 0 || h.numChannels > kMaxChannels || h.samplingRate == 0)
        return 0;
    const std::int32_t channels = h.numChannels;
    const bool v4 = h.version == 4;
    if (h.version >= 4 && sizeField >= 28) {
        for (std::int32_t c = 0; c < channels && 28 + 4 * c <= length; ++c) {
            h.history1[c] = float(std::int16_t(Be16(b + 24 + 4 * c))) / 32767.0f;
            h.history2[c] = float(std::int16_t(Be16(b + 26 + 4 * c))) / 32767.0f;
        }
    }
    const std::int32_t loopAt = !v4 ? 20 : channels < 3 ? 32 : 4 * channels + 24;
    const std::int32_t loopMinimum = !v4 ? 48 : channels < 3 ? 60 : 4 * channels + 52;
    std::int32_t infoAt = loopAt + 4;
    if (length >= loopMinimum && sizeField >= loopMinimum - 4) {
        h.loopAlignment = std::int16_t(Be16(b + loopAt));
        h.loopFlag = std::int32_t(Be16(b + loopAt + 2));
        if (h.loopFlag == 1) {
            h.loopType = std::int32_t(Be16(b + loopAt + 6));
            h.loopStartSample = Be32(b + loopAt + 8);
            h.loopStartByte = Be32(b + loopAt + 12);
            h.loopEndSample = Be32(b + loopAt + 16);
            h.loopEndByte = Be32(b + loopAt + 20);
        }
        if (h.loopFlag != 0)
            infoAt = loopAt + 24;
    }
    // A loop must lie within the samples: decoding wraps from its end to
    // its start.
    if (h.loopFlag != 0 && !(h.loopStartSample < h.loopEndSample && h.loopEndSample <= h.totalSamples))
        return 0;
    const std::int32_t infoMinimum = !v4 ? 60 : channels < 3 ? 72 : 4 * channels + 64;
    if (length >= infoMinimum && sizeField >= infoMinimum - 4 && infoAt + 32 <= length &&
        std::memcmp(b + infoAt, "AINF", 4) == 0) {
        std::memcpy(h.infoId, b + infoAt + 8, sizeof(h.infoId));
        h.volume = std::int16_t(Be16(b + infoAt + 24));
        h.pan[0] = std::int16_t(Be16(b + infoAt + 28));
        h.pan[1] = std::int16_t(Be16(b + infoAt + 30));
    }
    h.headerSize = sizeField + 4;
    *header = h;
    return h.headerSize;
}

std::uint16_t qivKestoZel_AdvanceKey(std::uint16_t start, std::uint16_t multiplier, std::uint16_t addend,
                                     std::uint64_t steps)
{
    // key -> multiplier × key + addend, composed with itself by squaring.
    std::uint32_t totalMultiplier = 1;
    std::uint32_t totalAddend = 0;
    std::uint32_t m = multiplier;
    std::uint32_t a = addend;
    while (steps != 0) {
        if ((steps & 1) != 0) {
            totalMultiplier = (m * totalMultiplier) & 0xFFFF;
            totalAddend = (m * totalAddend + a) & 0xFFFF;
        }
        a = (m * a + a) & 0xFFFF;
        m = (m * m) & 0xFFFF;
        steps >>= 1;
    }
    return std::uint16_t((totalMultiplier * start + totalAddend) & 0xFFFF);
}

std::int32_t qivKestoCodecZel_GetInterface(const QivKestoCodecInterface** codecInterface)
{
    if (codecInterface == nullptr)
        return -3;
    *codecInterface = &kInterface;
    return 0;
}

void qivKestoCodecZel_SetDefaultKey(std::int16_t start, std::int16_t multiplier, std::int16_t addend)
{
    g_defaultKey[0].store(start);
    g_defaultKey[1].store(multiplier);
    g_defaultKey[2].store(addend);
}

void qivKestoCodecZel_GetDefaultKey(std::int16_t slots[6])
{
    for (int i = 0; i < 3; ++i) {
        slots[i] = g_defaultKey[i].load();
        slots[3 + i] = 0;
    }
}
