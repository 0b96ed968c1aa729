#include "runtime/codec/QivKestoCodecPcm.h"

#include "runtime/base/QivErr.h"
#include "runtime/codec/QivKestoCodec.h"
#include "runtime/codec/QivKestoCodecBytes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using QivKestoCodecBytes::Be16;
using QivKestoCodecBytes::Be32;
using QivKestoCodecBytes::Le16;
using QivKestoCodecBytes::Le32;
using QivKestoCodecBytes::Pieces;

namespace {

// The buffer that joins a block split across the two input pieces; larger
// blocks are refused with the header.
constexpr std::int32_t kJoinBytes = 64;

// The caller's word on looping outranks the file's loop mark: a looped file
// played once ends with its audio data.
constexpr std::int32_t kLoopsNow = 1;
constexpr std::int32_t kLoopSetByCaller = 2;

constexpr std::int32_t kFormatInteger = 1;
constexpr std::int32_t kFormatFloat = 3;

// All zero: no header seen.
struct alignas(4) State {
    std::int16_t numChannels;
    std::int16_t maxChannels;
    std::int16_t bitsPerSample;
    std::int16_t blockSize;
    std::int32_t loopPlayback; // kLoopsNow, with kLoopSetByCaller once the caller said
    std::uint32_t startSample;
    std::uint32_t samplesRemaining;
    std::uint32_t trailingBytes;
    std::int32_t sampleFormat; // WAVE: 1 integer, 3 float
};
static_assert(sizeof(State) <= 28, "the work sizes 40 and 36 leave 32 and 28 bytes after alignment");

// What differs between the two formats.
struct Format {
    bool bigEndian;
    char headerMark;
    std::int32_t minimumHeader; // piece 1 must hold more
    std::int32_t workSize;
    const char* version;
    const char* cannotAnalyze;
    const char* failedToAnalyze;
    const char* failedToSkip;
    const char* notSupported;
    const char* tooManyChannels;
};

const Format kWave = {false,
                      'R',
                      43,
                      40,
                      "WAVE Codec Ver.0.93.00",
                      "E2011091401:Can not analyze wave header.",
                      "E2011032311:Failed to analyze wave header.",
                      "E2011032312:Failed to skip wave header.",
                      "E2011091302:Not supported format.",
                      "E2025121702:Wave header has %d channels, more than the decoder's maximum of %d."};

const Format kAiff = {true,
                      'F',
                      53,
                      36,
                      "AIFF Codec Ver.0.81.00",
                      "E2014031901:Can not analyze aiff header.",
                      "E2014031926:Failed to analyze aiff header.",
                      "E2014031912:Failed to skip aiff header.",
                      "E2014031925:Not supported format.",
                      "E2025121703:Aiff header has %d channels, more than the decoder's maximum of %d."};

// The fields the decoder and the header information need, from either
// parser.
struct Layout {
    std::int32_t numChannels = 0;
    std::int32_t samplingRate = 0;
    std::int32_t bitsPerSample = 0;
    std::int32_t sampleFormat = kFormatInteger;
    std::uint32_t fileSize = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t dataSize = 0;
    bool hasLoop = false;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    std::uint32_t loopStartByte = 0;
    std::uint32_t loopBytes = 0;
    bool formatSupported = true; // WAVE: integer or float samples
};

bool ParseLayout(const Format& format, const void* bytes, std::int32_t length, Layout* layout)
{
    if (&format == &kWave) {
        QivKestoWaveParseResult r;
        if (qivKestoWave_ParseHeader(bytes, length, &r) < 0)
            return false;
        layout->numChannels = r.numChannels;
        layout->samplingRate = r.samplingRate;
        layout->bitsPerSample = r.bitsPerSample;
        const std::uint32_t tag = r.formatTag == 0xFFFE ? r.subFormat : std::uint32_t(r.formatTag);
        layout->formatSupported = tag == 1 || tag == 3;
        layout->sampleFormat = tag == 3 ? kFormatFloat : kFormatInteger;
        layout->fileSize = r.fileSize;
        layout->dataOffset = r.dataOffset;
        layout->dataSize = r.dataSize;
        layout->hasLoop = r.hasLoop != 0;
        layout->loopStart = r.loopStart;
        layout->loopLength = r.loopLength;
        layout->loopStartByte = r.loopStartByte;
        layout->loopBytes = r.loopBytes;
        return true;
    }
    QivKestoAiffParseResult r;
    if (qivKestoAiff_ParseHeader(bytes, length, &r) < 0)
        return false;
    layout->numChannels = r.numChannels;
    layout->samplingRate = r.samplingRate;
    layout->bitsPerSample = r.bitsPerSample;
    layout->fileSize = r.fileSize;
    layout->dataOffset = r.dataOffset;
    layout->dataSize = r.dataSize;
    layout->hasLoop = r.hasLoop != 0;
    layout->loopStart = r.loopStart;
    layout->loopLength = r.loopLength;
    layout->loopStartByte = r.loopStartByte;
    layout->loopBytes = r.loopBytes;
    return true;
}

std::int32_t Analyze(const Format& format, std::int32_t codecType, const void* header, std::int32_t length,
                     QivKestoCodecHeaderInfo* info, std::int32_t* headerLength)
{
    if (headerLength != nullptr)
        *headerLength = 0;
    Layout layout;
    if (header == nullptr || !ParseLayout(format, header, length, &layout))
        return -2;
    if (layout.bitsPerSample < 8)
        return -4;
    if (headerLength != nullptr)
        *headerLength = std::int32_t(layout.dataOffset);
    if (info == nullptr)
        return 0;
    std::memset(info, 0, sizeof(*info));
    const std::uint32_t bytesPerSample = std::uint32_t(layout.bitsPerSample / 8);
    info->codecType = codecType;
    info->numChannels = layout.numChannels;
    info->samplingRate = layout.samplingRate;
    info->totalSamples = layout.dataSize / bytesPerSample / std::uint32_t(layout.numChannels);
    info->headerSize = std::int32_t(layout.dataOffset);
    info->dataRate = std::int32_t(std::int64_t(layout.samplingRate) * bytesPerSample * layout.numChannels);
    if (layout.hasLoop) {
        info->loopFlag = 0xFFFFFFFFu;
        info->loopStartByte = layout.loopStartByte;
        info->loopEndByte = layout.loopStartByte + layout.loopBytes;
        info->loopStartSample = layout.loopStart;
        info->loopEndSample = layout.loopStart + layout.loopLength;
    }
    info->dataRequests = 1;
    info->dataOffset = std::int32_t(layout.dataOffset);
    info->unitBytes = std::int32_t(bytesPerSample) * layout.numChannels;
    info->unitSamples = 1;
    info->seekGranularity = 1;
    return 0;
}

State* StateOf(QivKestoCodecHn handle)
{
    return static_cast<State*>(handle);
}

std::int32_t CalculateWorkSize(const Format& format, const QivKestoCodecConfig* config, std::int32_t* workSize)
{
    if (config == nullptr || workSize == nullptr)
        return -2;
    *workSize = format.workSize;
    return 0;
}

std::int32_t Create(const QivKestoCodecConfig* config, void* work, std::int32_t workSize, QivKestoCodecHn* handle)
{
    if (config == nullptr || handle == nullptr)
        return -2;
    if (work == nullptr || workSize < std::int32_t(sizeof(State)) + 8)
        return -3;
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    auto* state = reinterpret_cast<State*>((address + 7) & ~std::uintptr_t(7));
    std::memset(state, 0, sizeof(State));
    state->maxChannels = std::int16_t(std::clamp(config->maxChannels, 0, 0x7FFF));
    *handle = state;
    return 0;
}

void ClearState(State* state)
{
    const std::int16_t maxChannels = state->maxChannels;
    std::memset(state, 0, sizeof(State));
    state->maxChannels = maxChannels;
}

std::int32_t Refuse(const char* message)
{
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, message);
    return -2;
}

std::int32_t DecodeHeader(const Format& format, State* state, const Pieces& in, std::int32_t* bytesConsumed)
{
    if (in.firstLength == 0)
        return 0;
    const auto* mark = static_cast<const std::uint8_t*>(std::memchr(in.first, format.headerMark,
                                                                    std::size_t(in.firstLength)));
    if (mark == nullptr) {
        *bytesConsumed = std::int32_t(in.firstLength);
        return 0;
    }
    if (mark != in.first) {
        *bytesConsumed = std::int32_t(mark - in.first);
        return 0;
    }
    if (in.firstLength <= format.minimumHeader)
        return Refuse(format.cannotAnalyze);
    Layout layout;
    // The audio data must begin within the bytes parsed, or its offset
    // would be a guess.
    if (!ParseLayout(format, in.first, std::int32_t(in.firstLength), &layout) || layout.dataOffset == 0)
        return Refuse(format.failedToAnalyze);
    if (!layout.formatSupported)
        return Refuse("E2020111213:Specified format type is not WAVE_FORMAT_PCM nor WAVE_FORMAT_IEEE_FLOAT.");
    const std::int32_t bits = layout.bitsPerSample;
    const std::int64_t block = std::int64_t(bits / 8) * layout.numChannels;
    // Below 8 bits a block would be empty; above 64 bytes it could not be
    // joined across the two pieces.
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || block > kJoinBytes)
        return Refuse(format.notSupported);
    if (layout.numChannels > state->maxChannels) {
        qivErr_Notify2(QIV_ERR_LEVEL_ERROR, format.tooManyChannels, layout.numChannels, state->maxChannels);
        return -2;
    }
    if (in.Total() < std::int64_t(layout.dataOffset))
        return Refuse(format.failedToSkip);
    state->numChannels = std::int16_t(layout.numChannels);
    state->bitsPerSample = std::int16_t(bits);
    state->sampleFormat = layout.sampleFormat;
    state->blockSize = std::int16_t(block);
    state->samplesRemaining = std::uint32_t(layout.dataSize / block);
    const std::int64_t trailing = std::int64_t(layout.fileSize) - layout.dataSize - layout.dataOffset;
    state->trailingBytes = std::uint32_t(std::clamp<std::int64_t>(trailing, 0, 0xFFFFFFFF));
    if (layout.hasLoop && (state->loopPlayback & kLoopSetByCaller) == 0)
        state->loopPlayback = kLoopsNow;
    *bytesConsumed = std::int32_t(layout.dataOffset);
    return 0;
}

// One sample of `bytes` bytes as a float in -1 .. 1.
float Convert(const Format& format, const State* state, const std::uint8_t* p)
{
    switch (state->bitsPerSample) {
    case 8:
        return format.bigEndian ? float(std::int8_t(p[0])) / 128.0f : float(int(p[0]) - 128) / 128.0f;
    case 16: {
        const std::uint32_t v = format.bigEndian ? Be16(p) : Le16(p);
        return float(std::int16_t(v)) / 32768.0f;
    }
    case 24: {
        const std::uint32_t v = format.bigEndian
            ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8
            : std::uint32_t(p[2]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 8;
        return float(double(std::int32_t(v)) / 2147483648.0);
    }
    default: {
        const std::uint32_t v = format.bigEndian ? Be32(p) : Le32(p);
        if (!format.bigEndian && state->sampleFormat == kFormatFloat) {
            float f;
            std::memcpy(&f, &v, sizeof(f));
            return f;
        }
        return float(double(std::int32_t(v)) / 2147483648.0);
    }
    }
}

using QivKestoMix::Le16Sample;

// One channel of 16-bit little-endian samples `Block` bytes apart; a stride
// the compiler knows makes the mono and stereo loops vector loops.
template <std::int64_t Block>
void DecodeLe16(const std::uint8_t* in, float* out, std::int64_t count, std::int64_t block)
{
    const std::int64_t stride = Block != 0 ? Block : block;
    for (std::int64_t i = 0; i < count; ++i)
        out[i] = float(Le16Sample(in + i * stride)) / 32768.0f;
}

std::int32_t Decode(const Format& format, QivKestoCodecHn handle, const void* piece1, std::int32_t length1,
                    const void* piece2, std::int32_t length2, float** buffers, std::int32_t maxSamples,
                    std::int32_t* bytesConsumed, std::int32_t* samplesProduced)
{
    if (handle == nullptr || bytesConsumed == nullptr || samplesProduced == nullptr)
        return -2;
    *bytesConsumed = 0;
    *samplesProduced = 0;
    Pieces in;
    if (!in.Set(piece1, length1, piece2, length2))
        return -2;
    State* state = StateOf(handle);
    if (state->numChannels == 0)
        return DecodeHeader(format, state, in, bytesConsumed);
    const std::int64_t remaining = std::int64_t(state->samplesRemaining) - state->startSample;
    if (remaining <= 0) {
        const std::int64_t trailing = std::min<std::int64_t>(state->trailingBytes, in.Total());
        state->trailingBytes -= std::uint32_t(trailing);
        *bytesConsumed = std::int32_t(trailing);
        if (state->trailingBytes == 0)
            ClearState(state);
        return 0;
    }
    if (buffers == nullptr)
        return -2;
    const std::int32_t channels = state->numChannels;
    for (std::int32_t c = 0; c < channels; ++c) {
        if (buffers[c] == nullptr)
            return -2;
    }
    const std::int64_t block = state->blockSize;
    std::uint8_t joined[kJoinBytes];
    const std::uint8_t* data = in.first;
    std::int64_t available = in.firstLength;
    if (in.firstLength < block && in.Total() >= block) {
        in.Copy(joined, 0, block);
        data = joined;
        available = block;
    }
    const std::int64_t count = std::min({available / block, std::int64_t(std::max(maxSamples, 0)), remaining});
    const std::int32_t bytesPerSample = state->bitsPerSample / 8;
    // One channel at a time: the common 16-bit little-endian case becomes a
    // loop the compiler can vectorise, with the same arithmetic as Convert.
    // No whole sample yet: the data may still be empty (no address at all).
    for (std::int32_t c = 0; count > 0 && c < channels; ++c) {
        const std::uint8_t* in = data + c * bytesPerSample;
        float* out = buffers[c];
        if (state->bitsPerSample == 16 && !format.bigEndian) {
            if (block == 2)
                DecodeLe16<2>(in, out, count, block);
            else if (block == 4)
                DecodeLe16<4>(in, out, count, block);
            else
                DecodeLe16<0>(in, out, count, block);
        } else {
            for (std::int64_t i = 0; i < count; ++i)
                out[i] = Convert(format, state, in + i * block);
        }
    }
    if ((state->loopPlayback & kLoopsNow) == 0)
        state->samplesRemaining -= std::uint32_t(count);
    *bytesConsumed = std::int32_t(count * block);
    *samplesProduced = std::int32_t(count);
    return 0;
}

std::int32_t SetStartSample(QivKestoCodecHn handle, std::int64_t sample)
{
    if (handle == nullptr)
        return -2;
    StateOf(handle)->startSample = std::uint32_t(std::clamp<std::int64_t>(sample, 0, 0xFFFFFFFF));
    return 0;
}

std::int32_t Reset(QivKestoCodecHn handle)
{
    if (handle == nullptr)
        return -2;
    ClearState(StateOf(handle));
    return 0;
}

std::int32_t SetLoopPlayback(QivKestoCodecHn handle, std::int32_t flag)
{
    if (handle == nullptr)
        return -2;
    StateOf(handle)->loopPlayback = kLoopSetByCaller | (flag != 0 ? kLoopsNow : 0);
    return 0;
}

std::int32_t Nothing(QivKestoCodecHn)
{
    return 0;
}

template <const Format& F>
std::int32_t VersionOf(const char** version)
{
    if (version != nullptr)
        *version = F.version;
    return 0;
}

template <const Format& F, std::int32_t Type>
std::int32_t AnalyzeOf(const void* header, std::int32_t length, std::int32_t, std::int32_t,
                       QivKestoCodecHeaderInfo* info, std::int32_t* headerLength)
{
    return Analyze(F, Type, header, length, info, headerLength);
}

template <const Format& F>
std::int32_t WorkSizeOf(const QivKestoCodecConfig* config, std::int32_t* workSize)
{
    return CalculateWorkSize(F, config, workSize);
}

template <const Format& F>
std::int32_t DecodeOf(QivKestoCodecHn handle, const void* piece1, std::int32_t length1, const void* piece2,
                      std::int32_t length2, float** buffers, std::int32_t maxSamples, std::int32_t* bytesConsumed,
                      std::int32_t* samplesProduced)
{
    return Decode(F, handle, piece1, length1, piece2, length2, buffers, maxSamples, bytesConsumed, samplesProduced);
}

// The whole 16-bit frames, up to `wanted`, that the decoder can give from a
// piece of `length` bytes without converting them; 0 when it cannot give
// them that way.
std::int64_t FramesInPlace(const State* state, const void* piece, std::int32_t length, std::int64_t wanted)
{
    if (state->numChannels == 0 || state->bitsPerSample != 16 || wanted <= 0 || piece == nullptr ||
        state->blockSize <= 0)
        return 0;
    const std::int64_t remaining = std::int64_t(state->samplesRemaining) - state->startSample;
    return std::max<std::int64_t>(0, std::min({wanted, remaining, std::int64_t(length) / state->blockSize}));
}

void Advance(State* state, std::int64_t frames)
{
    if ((state->loopPlayback & kLoopsNow) == 0)
        state->samplesRemaining -= std::uint32_t(frames);
}

std::int32_t DecodeMix(QivKestoCodecHn handle, const void* piece, std::int32_t length, const QivKestoMixTap* taps,
                       std::int32_t tapCount, std::int32_t samples, std::int32_t* bytesConsumed)
{
    *bytesConsumed = 0;
    State* state = StateOf(handle);
    if (FramesInPlace(state, piece, length, samples) < samples)
        return 0;
    const std::int64_t block = state->blockSize;
    QivKestoMix::AddFrames(static_cast<const std::uint8_t*>(piece), taps, tapCount, state->numChannels, samples, block);
    Advance(state, samples);
    *bytesConsumed = std::int32_t(samples * block);
    return samples;
}

const QivKestoCodecInterface kWaveInterface = {
    VersionOf<kWave>, AnalyzeOf<kWave, QIVKESTO_CODEC_TYPE_WAVE>, WorkSizeOf<kWave>, Create, Nothing,
    DecodeOf<kWave>,  SetStartSample, Reset, nullptr, nullptr, nullptr, nullptr, SetLoopPlayback,
};

const QivKestoCodecInterface kAiffInterface = {
    VersionOf<kAiff>, AnalyzeOf<kAiff, QIVKESTO_CODEC_TYPE_AIFF>, WorkSizeOf<kAiff>, Create, Nothing,
    DecodeOf<kAiff>,  SetStartSample, Reset, nullptr, nullptr, nullptr, nullptr, SetLoopPlayback,
};

// The chunk walk of both formats: positions rounded up to even, at least 8
// bytes left for a name and a size.
template <typename Handler>
std::int64_t WalkChunks(const std::uint8_t* b, std::int64_t length, bool bigEndian, Handler handle)
{
    std::int64_t at = 0;
    while (true) {
        at = (at + 1) & ~std::int64_t(1);
        if (at + 8 > length)
            break;
        const std::int64_t size = bigEndian ? Be32(b + at + 4) : Le32(b + at + 4);
        const std::int64_t body = at + 8;
        const std::int64_t next = handle(b + at, body, size);
        if (next < 0)
            break;
        at = next;
    }
    return std::min(at, length);
}

} // namespace

std::int32_t qivKestoCodecPcm_DecodeMix(const QivKestoCodecInstance* instance, const void* piece, std::int32_t length,
                                        const QivKestoMixTap* taps, std::int32_t tapCount, std::int32_t samples,
                                        std::int32_t* bytesConsumed)
{
    *bytesConsumed = 0;
    // AIFF samples are big-endian: they take the decoder's own path.
    if (instance == nullptr || instance->codecInterface != &kWaveInterface)
        return 0;
    return DecodeMix(instance->handle, piece, length, taps, tapCount, samples, bytesConsumed);
}

std::int32_t qivKestoCodecPcm_TakeRun(const QivKestoCodecInstance* instance, const void* piece, std::int32_t length,
                                      std::int32_t maxFrames, QivKestoMixRun* run)
{
    *run = QivKestoMixRun{};
    if (instance == nullptr || instance->codecInterface != &kWaveInterface)
        return 0;
    State* state = StateOf(instance->handle);
    const std::int64_t frames = FramesInPlace(state, piece, length, maxFrames);
    if (frames <= 0)
        return 0;
    Advance(state, frames);
    *run = QivKestoMixRun{static_cast<const std::uint8_t*>(piece), std::int32_t(frames), state->blockSize,
                          state->numChannels};
    return std::int32_t(frames);
}

void qivKestoCodecPcm_ReturnRun(const QivKestoCodecInstance* instance, std::int32_t frames)
{
    if (instance == nullptr || instance->codecInterface != &kWaveInterface || frames <= 0)
        return;
    State* state = StateOf(instance->handle);
    if ((state->loopPlayback & kLoopsNow) == 0)
        state->samplesRemaining += std::uint32_t(frames);
}

std::int32_t qivKestoWave_ParseHeader(const void* bytes, std::int32_t length, QivKestoWaveParseResult* result)
{
    if (result == nullptr)
        return -1;
    std::memset(result, 0, sizeof(*result));
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    if (b == nullptr || length <= 0)
        return -1;
    QivKestoWaveParseResult& r = *result;
    bool loopRefused = false;
    const std::int64_t examined = WalkChunks(b, length, false, [&](const std::uint8_t* name, std::int64_t body,
                                                                   std::int64_t size) -> std::int64_t {
        const bool fits = body + size <= length;
        if (std::memcmp(name, "RIFF", 4) == 0) {
            if (body + 4 > length || std::memcmp(b + body, "WAVE", 4) != 0)
                return -1;
            r.fileSize = std::uint32_t(size + 8);
            return body + 4;
        }
        if (std::memcmp(name, "data", 4) == 0) {
            r.dataOffset = std::uint32_t(body);
            r.dataSize = std::uint32_t(size);
            return body + size;
        }
        if (!fits)
            return -1;
        const std::uint8_t* d = b + body;
        if (std::memcmp(name, "fmt ", 4) == 0) {
            if (size < 16)
                return -1;
            r.formatTag = std::int32_t(Le16(d));
            r.numChannels = std::int32_t(Le16(d + 2));
            r.samplingRate = std::int32_t(Le32(d + 4));
            r.blockAlign = std::int32_t(Le16(d + 12));
            r.bitsPerSample = std::int32_t(Le16(d + 14));
            if (r.formatTag == 0xFFFE && size >= 28 && Le32(d + 16) != 0) {
                r.validBits = std::int32_t(Le16(d + 18));
                r.channelMask = Le32(d + 20);
                r.subFormat = Le32(d + 24);
            }
        } else if (std::memcmp(name, "fact", 4) == 0) {
            if (size >= 4)
                r.factSamples = Le32(d);
        } else if (std::memcmp(name, "smpl", 4) == 0) {
            if (size >= 36 + 24 && Le32(d + 28) != 0) {
                const std::uint32_t start = Le32(d + 36 + 8);
                const std::uint32_t end = Le32(d + 36 + 12);
                if (end < start)
                    loopRefused = true;
                r.hasLoop = 1;
                r.loopStart = start;
                r.loopLength = end - start + 1;
            }
        }
        return body + size;
    });
    if (r.formatTag == 0 || r.numChannels == 0 || r.samplingRate <= 0 || loopRefused)
        return -1;
    if (r.formatTag != 1 && r.formatTag != 3 && r.formatTag != 0xFFFE)
        return -1;
    if (r.hasLoop != 0) {
        const std::uint32_t block = std::uint32_t(r.bitsPerSample / 8) * std::uint32_t(r.numChannels);
        // The loop must lie within the audio data it repeats.
        if (r.dataOffset != 0 && block != 0 &&
            std::uint64_t(r.loopStart) + r.loopLength > std::uint64_t(r.dataSize / block))
            return -1;
        r.loopStartByte = r.loopStart * block + r.dataOffset;
        r.loopBytes = r.loopLength * block;
    }
    return std::int32_t(std::max<std::int64_t>(examined, 1));
}

std::int32_t qivKestoAiff_ReadExtended(const std::uint8_t* bytes)
{
    if (bytes == nullptr)
        return 0;
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = int(Be16(bytes) & 0x7FFF) - 16383;
    const double mantissa = Be32(bytes + 2) * std::ldexp(1.0, -31) + Be32(bytes + 6) * std::ldexp(1.0, -63);
    const double value = std::ldexp(mantissa, std::clamp(exponent, -2000, 2000));
    if (negative || !(value < 2147483648.0))
        return 0;
    return std::int32_t(value);
}

std::int32_t qivKestoAiff_ParseHeader(const void* bytes, std::int32_t length, QivKestoAiffParseResult* result)
{
    if (result == nullptr)
        return -1;
    std::memset(result, 0, sizeof(*result));
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    if (b == nullptr || length <= 0)
        return -1;
    QivKestoAiffParseResult& r = *result;
    bool refused = false;
    const std::int64_t examined = WalkChunks(b, length, true, [&](const std::uint8_t* name, std::int64_t body,
                                                                  std::int64_t size) -> std::int64_t {
        if (std::memcmp(name, "FORM", 4) == 0) {
            if (body + 4 > length || std::memcmp(b + body, "AIFF", 4) != 0)
                return -1;
            r.fileSize = std::uint32_t(size + 8);
            return body + 4;
        }
        if (std::memcmp(name, "SSND", 4) == 0) {
            if (body + 8 > length)
                return -1;
            const std::int64_t offset = Be32(b + body);
            if (size < offset + 8) {
                refused = true;
                return -1;
            }
            r.dataOffset = std::uint32_t(body + 8 + offset);
            r.dataSize = std::uint32_t(size - offset - 8);
            return body + size;
        }
        if (body + size > length)
            return -1;
        const std::uint8_t* d = b + body;
        if (std::memcmp(name, "COMM", 4) == 0) {
            if (size < 18)
                return -1;
            r.numChannels = std::int32_t(Be16(d));
            r.sampleFrames = Be32(d + 2);
            r.bitsPerSample = std::int32_t(Be16(d + 6));
            r.samplingRate = qivKestoAiff_ReadExtended(d + 8);
        } else if (std::memcmp(name, "MARK", 4) == 0) {
            r.markers = d;
            r.markerSize = std::int32_t(size);
        } else if (std::memcmp(name, "INST", 4) == 0) {
            if (size >= 14) {
                r.playMode = std::int32_t(Be16(d + 8));
                r.beginMarker = std::int32_t(Be16(d + 10));
                r.endMarker = std::int32_t(Be16(d + 12));
            }
        }
        return body + size;
    });
    if (refused || r.samplingRate == 0 || r.numChannels == 0)
        return -1;
    if (r.playMode != 0) {
        bool foundBegin = false;
        bool foundEnd = false;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        if (r.markers != nullptr && r.markerSize >= 2) {
            const std::int32_t count = std::int32_t(Be16(r.markers));
            std::int32_t at = 2;
            for (std::int32_t i = 0; i < count && r.markerSize - at > 7; ++i) {
                const std::int32_t id = std::int32_t(Be16(r.markers + at));
                const std::uint32_t position = Be32(r.markers + at + 2);
                const std::int32_t text = 1 + r.markers[at + 6];
                at += 6 + text + (text & 1);
                if (id == r.beginMarker && !foundBegin) {
                    foundBegin = true;
                    begin = position;
                }
                if (id == r.endMarker && !foundEnd) {
                    foundEnd = true;
                    end = position;
                }
            }
        }
        if (!foundBegin || !foundEnd || begin >= end)
            return -1;
        const std::uint32_t block = std::uint32_t(r.bitsPerSample / 8) * std::uint32_t(r.numChannels);
        if (r.dataOffset != 0 && block != 0 && end > r.dataSize / block)
            return -1;
        r.hasLoop = 1;
        r.loopStart = begin;
        r.loopLength = end - begin;
        r.loopStartByte = begin * block + r.dataOffset;
        r.loopBytes = r.loopLength * block;
    }
    return std::int32_t(std::max<std::int64_t>(examined, 1));
}

std::int32_t qivKestoCodecWave_GetInterface(const QivKestoCodecInterface** codecInterface)
{
    if (codecInterface != nullptr)
        *codecInterface = &kWaveInterface;
    return 0;
}

std::int32_t qivKestoCodecAiff_GetInterface(const QivKestoCodecInterface** codecInterface)
{
    if (codecInterface != nullptr)
        *codecInterface = &kAiffInterface;
    return 0;
}
