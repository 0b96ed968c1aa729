#include "runtime/codec/QivXpa.h"

#include "runtime/codec/QivKestoCodecBytes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

using QivKestoCodecBytes::Be16;
using QivKestoCodecBytes::Be32;
using QivKestoCodecBytes::Pieces;

namespace {

constexpr int kBands = QIVXPA_MAX_BANDS;
constexpr int kSubFrame = QIVXPA_SUBFRAME_SAMPLES;
constexpr int kSubFramesPerFrame = 8;
constexpr int kMaxResolution = 15; // the tables end there

// Sub-frame counter.
constexpr int kIdle = 0;
constexpr int kFrameAccepted = 1;
constexpr int kLastSubFrameDone = 10;
constexpr int kFrameFinished = 11;

struct alignas(8) Channel {
    std::int32_t type; // 0 discrete, 1 stereo primary, 2 stereo secondary
    std::int32_t codedCount;
    std::int32_t codedListCount;
    std::int32_t noiseListCount;
    std::uint8_t scale[kBands];
    std::uint8_t resolution[kBands];
    std::uint8_t codedList[kBands]; // descending index
    std::uint8_t noiseList[kBands]; // ascending index
    std::uint8_t reconstructionScale[kBands];
    std::uint8_t intensity[kSubFramesPerFrame];
    float gain[kBands];
    float coefficients[kBands];
};

struct alignas(8) Transform {
    float overlap[kSubFrame];
};

// The tables of the format, built once.
struct Tables {
    float scaleGain[64];
    float step[16];
    float bandGain[128];
    float intensityRatio[16];
    float window[2 * kSubFrame];
    float cosine[2 * kSubFrame][kSubFrame];
    std::int8_t resolutionByIndex[66]; // d from -1 to 64

    Tables()
    {
        for (int i = 0; i < 64; ++i)
            scaleGain[i] = float(std::pow(2.0, 3.5 + (i - 63) * 53.0 / 128.0));
        step[0] = 0.0f;
        for (int r = 1; r <= 7; ++r)
            step[r] = float(2.0 / (2 * r + 1));
        for (int r = 8; r <= 15; ++r)
            step[r] = float(2.0 / (std::pow(2.0, r - 3) - 1.0));
        for (int k = 0; k < 128; ++k)
            bandGain[k] = k >= 1 && k <= 125 ? float(std::pow(2.0, (k - 63) * 53.0 / 128.0)) : 0.0f;
        for (int v = 0; v < 16; ++v)
            intensityRatio[v] = v < 15 ? float((14 - v) / 7.0) : 0.0f;
        static const float firstWindow[64] = {
            0.0006905338f, 0.001976235f, 0.003673865f, 0.00572424f, 0.008096703f, 0.01077318f, 0.01374252f,
            0.01699786f,   0.02053526f,  0.0243529f,   0.02845052f, 0.03282909f,  0.03749062f, 0.0424379f,
            0.04767443f,   0.0532043f,   0.05903211f,  0.06516288f, 0.07160201f,  0.07835522f, 0.08542849f,
            0.09282802f,   0.1005602f,   0.1086314f,   0.1170481f,  0.125817f,    0.1349443f,  0.1444365f,
            0.1542995f,    0.1645391f,   0.1751607f,   0.1861692f,  0.1975687f,   0.209363f,   0.2215546f,
            0.2341454f,    0.247136f,    0.2605258f,   0.2743127f,  0.2884932f,   0.3030619f,  0.3180117f,
            0.3333333f,    0.3490153f,   0.3650438f,   0.3814027f,  0.3980731f,   0.4150335f,  0.4322598f,
            0.449725f,     0.4673996f,   0.4852512f,   0.5032449f,  0.5213438f,   0.5395085f,  0.5576978f,
            0.5758689f,    0.593978f,    0.6119806f,   0.6298314f,  0.647486f,    0.6649002f,  0.6820312f,
            0.6988376f};
        for (int n = 0; n < 64; ++n)
            window[n] = firstWindow[n];
        for (int n = 64; n < 128; ++n)
            window[n] = float(std::sqrt(1.0 - double(window[127 - n]) * window[127 - n]));
        for (int n = 0; n < 128; ++n)
            window[255 - n] = window[n];
        for (int n = 0; n < 2 * kSubFrame; ++n) {
            for (int k = 0; k < kSubFrame; ++k)
                cosine[n][k] = float(std::cos(M_PI / kSubFrame * (n + 0.5 + kSubFrame / 2.0) * (k + 0.5)));
        }
        const struct {
            int from, to, resolution;
        } ranges[] = {{-1, 4, 14},  {5, 10, 13},  {11, 16, 12}, {17, 22, 11}, {23, 29, 10},
                      {30, 35, 9},  {36, 41, 8},  {42, 42, 7},  {43, 44, 6},  {45, 45, 5},
                      {46, 48, 4},  {49, 51, 3},  {52, 55, 2},  {56, 64, 1}};
        for (const auto& range : ranges) {
            for (int d = range.from; d <= range.to; ++d)
                resolutionByIndex[d + 1] = std::int8_t(range.resolution);
        }
    }
};

const Tables& GetTables()
{
    static const Tables tables;
    return tables;
}

constexpr int kBitsPerResolution[16] = {0, 2, 3, 3, 4, 4, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct PrefixCode {
    std::int8_t value[16];
    std::int8_t length[16];
};

// Resolutions 1 to 7, indexed by the next (bits per resolution) bits.
constexpr PrefixCode kPrefixCodes[8] = {
    {},
    {{0, 0, 1, -1}, {1, 1, 2, 2}},
    {{0, 0, 1, 1, -1, -1, 2, -2}, {2, 2, 2, 2, 2, 2, 3, 3}},
    {{0, 0, 1, -1, 2, -2, 3, -3}, {2, 2, 3, 3, 3, 3, 3, 3}},
    {{0, 0, 1, 1, -1, -1, 2, 2, -2, -2, 3, 3, -3, -3, 4, -4}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4}},
    {{0, 0, 1, 1, -1, -1, 2, 2, -2, -2, 3, -3, 4, -4, 5, -5}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4}},
    {{0, 0, 1, 1, -1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6}, {3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    {{0, 0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7}, {3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
};

std::atomic<int> g_references{0};
std::mutex g_libraryLock;
std::uint8_t g_substitution[256];

} // namespace

struct alignas(8) QivXpaHandle {
    std::int32_t capacity;
    std::int32_t spectrumOnly;
    QivXpaHeader header;
    std::int32_t headerSize; // 0 while no header has been decoded
    std::int32_t majorVersion;
    std::int32_t groupCount;
    std::int32_t subFrame;
    std::uint32_t noise;
    std::int64_t discard;
    std::int64_t deliver;
    std::int32_t frameSize; // the current one; a 0xFFFE frame may lower it
    std::int32_t frameBytes; // of the accepted frame, without its check value
    std::int64_t bitPosition;
    std::int32_t noiseLevel;
    std::int32_t boundary;
    Channel** channels;
    float** coefficients;
    Transform** transforms;
    std::uint8_t* assembly;
    std::int32_t assemblySize;
    const std::uint8_t* substitution;
};

namespace {

std::int64_t AlignUp8(std::int64_t value)
{
    return (value + 7) & ~std::int64_t(7);
}

std::int64_t LayoutBytes(int channels, bool spectrumOnly)
{
    return AlignUp8(sizeof(QivXpaHandle)) + 3 * AlignUp8(std::int64_t(sizeof(void*)) * channels) +
        std::int64_t(channels) * (sizeof(Channel) + (spectrumOnly ? 0 : sizeof(Transform)));
}

std::int64_t MinimumAssembly(int channels)
{
    return 512 * std::int64_t(channels) + 96;
}

bool NameIs(const std::uint8_t* bytes, const char* name)
{
    for (int i = 0; i < 4; ++i) {
        if ((bytes[i] & 0x7F) != std::uint8_t(name[i]))
            return false;
    }
    return true;
}

// Bytes after the first one before the next whose low 7 bits are `mark`
// (to the end when there is none), plus the first one.
std::int32_t SkipCount(const Pieces& in, bool (*isMark)(std::uint8_t))
{
    const std::int64_t total = in.Total();
    std::int64_t at = 1;
    while (at < total && !isMark(in.At(at)))
        ++at;
    return std::int32_t(at);
}

bool IsHeaderMark(std::uint8_t byte)
{
    return (byte & 0x7F) == 'X';
}

bool IsFrameMark(std::uint8_t byte)
{
    return byte == 0xFF;
}

bool ValidHeader(const QivXpaHeader& h)
{
    const bool loopFits = !h.hasLoop ||
        (std::int32_t(h.loopStartFrame) >= 0 && h.loopEndFrame >= h.loopStartFrame &&
         (std::int32_t(h.frameCount) <= 0 || h.loopEndFrame < h.frameCount));
    return h.numChannels > 0 && h.numChannels >= h.trackCount && h.samplingRate >= 1 &&
        h.samplingRate <= 0x7FFFFF && h.frameSize >= 8 && h.frameSize <= 0xFFFF && h.minResolution >= 0 &&
        h.maxResolution < 32 && h.maxResolution >= h.minResolution && std::int32_t(h.frameCount) >= 0 && loopFits &&
        (h.cipherType == 0 || h.cipherType == 1 || h.cipherType == 56) &&
        // The decoder's tables and buffers stop at resolution 15 and 128
        // bands.
        h.maxResolution <= kMaxResolution && h.totalBands <= kBands && h.baseBands + h.stereoBands <= h.totalBands;
}

int ChannelsPerTrack(const QivXpaHeader& h)
{
    return h.numChannels / std::max(h.trackCount, 1);
}

void SetChannelTypes(QivXpaHn handle)
{
    const QivXpaHeader& h = handle->header;
    const int perTrack = ChannelsPerTrack(h);
    const int config = h.channelConfig;
    std::int8_t pattern[16] = {};
    if (h.stereoBands > 0 && perTrack > 1) {
        auto set = [&](std::initializer_list<int> types) {
            int i = 0;
            for (int t : types)
                pattern[i++] = std::int8_t(t);
        };
        auto pairsFrom = [&](int from, int pairs) {
            for (int p = 0; p < pairs; ++p) {
                pattern[from + 2 * p] = 1;
                pattern[from + 2 * p + 1] = 2;
            }
        };
        switch (perTrack) {
        case 2: set({1, 2}); break;
        case 3: set({1, 2, 0}); break;
        case 4: config == 0 ? set({1, 2, 1, 2}) : set({1, 2, 0, 0}); break;
        case 5: config < 3 ? set({1, 2, 0, 1, 2}) : set({1, 2, 0, 0, 0}); break;
        case 6: set({1, 2, 0, 0, 1, 2}); break;
        case 7: set({1, 2, 0, 0, 1, 2, 0}); break;
        case 8: set({1, 2, 0, 0, 1, 2, 1, 2}); break;
        case 10:
        case 12:
        case 16:
            if (config == 3) {
                set({1, 2, 0, 0});
                pairsFrom(4, (perTrack - 4) / 2);
            }
            break;
        default: break;
        }
    }
    for (int c = 0; c < h.numChannels; ++c) {
        Channel* channel = handle->channels[c];
        const int inTrack = perTrack > 0 ? c % perTrack : 0;
        const bool inWholeTrack = perTrack > 0 && c < perTrack * std::max(h.trackCount, 1);
        channel->type = inWholeTrack && inTrack < 16 ? pattern[inTrack] : 0;
        channel->codedCount = channel->type == 2 ? h.baseBands : h.baseBands + h.stereoBands;
    }
}

// Bits of the accepted frame, most significant first; reading past its end
// gives zeros, so a corrupt frame decodes to something but never reads
// outside the buffer.
std::uint32_t PeekBits(const QivXpaHandle* h, int count)
{
    std::uint32_t value = 0;
    const std::int64_t end = std::int64_t(h->frameBytes) * 8;
    for (int i = 0; i < count; ++i) {
        const std::int64_t bit = h->bitPosition + i;
        std::uint32_t b = 0;
        if (bit < end)
            b = (h->assembly[bit >> 3] >> (7 - (bit & 7))) & 1u;
        value = value << 1 | b;
    }
    return value;
}

std::uint32_t ReadBits(QivXpaHandle* h, int count)
{
    const std::uint32_t value = PeekBits(h, count);
    h->bitPosition += count;
    return value;
}

void ReadScaleFactors(QivXpaHn h, Channel* ch)
{
    const int groups = h->groupCount;
    const bool withGroups = h->majorVersion >= 3 && ch->type != 2;
    const int count = ch->codedCount + (withGroups ? groups : 0);
    std::uint8_t values[2 * kBands] = {};
    const int width = int(ReadBits(h, 3));
    const std::uint32_t first = ReadBits(h, 6);
    if (width != 0 && count > 0) {
        values[0] = std::uint8_t(first);
        const std::uint32_t allOnes = (1u << width) - 1;
        for (int i = 1; i < count; ++i) {
            if (width > 5) {
                values[i] = std::uint8_t(ReadBits(h, 6));
                continue;
            }
            const std::uint32_t x = ReadBits(h, width);
            if (x == allOnes)
                values[i] = std::uint8_t(ReadBits(h, 6));
            else
                values[i] = std::uint8_t((values[i - 1] + x - (allOnes >> 1)) & 63);
        }
    }
    std::memset(ch->scale, 0, sizeof(ch->scale));
    std::memcpy(ch->scale, values, std::size_t(ch->codedCount));
    if (withGroups)
        std::memcpy(ch->reconstructionScale, values + ch->codedCount, std::size_t(groups));
}

void ReadIntensity(QivXpaHn h, Channel* ch)
{
    if (h->majorVersion >= 3) {
        const int first = int(ReadBits(h, 4));
        const int code = int(ReadBits(h, 2));
        if (first == 15) {
            std::memset(ch->intensity, 7, sizeof(ch->intensity));
            return;
        }
        ch->intensity[0] = std::uint8_t(first);
        for (int i = 1; i < kSubFramesPerFrame; ++i) {
            if (code == 3) {
                ch->intensity[i] = std::uint8_t(ReadBits(h, 4));
                continue;
            }
            const int width = code + 1;
            const int allOnes = (1 << width) - 1;
            const int x = int(ReadBits(h, width));
            if (x == allOnes)
                ch->intensity[i] = std::uint8_t(ReadBits(h, 4));
            else
                ch->intensity[i] = std::uint8_t(std::clamp(ch->intensity[i - 1] + x - (allOnes >> 1), 0, 15));
        }
        return;
    }
    if (PeekBits(h, 4) == 15) {
        ch->intensity[0] = 15;
        return;
    }
    for (int i = 0; i < kSubFramesPerFrame; ++i)
        ch->intensity[i] = std::uint8_t(ReadBits(h, 4));
}

void ComputeResolutions(QivXpaHn h, Channel* ch)
{
    const Tables& t = GetTables();
    const int minimum = h->header.minResolution;
    const int maximum = h->header.maxResolution;
    std::int8_t resolution[kBands] = {};
    for (int j = 0; j < ch->codedCount; ++j) {
        const int f = ch->scale[j];
        if (f == 0)
            continue;
        const int d = ((256 * h->noiseLevel + j - h->boundary) >> 8) - ((5 * f) >> 1);
        int r = d < -1 ? 15 : d > 64 ? 0 : t.resolutionByIndex[d + 1];
        r = std::max(std::min(r, maximum), minimum);
        resolution[j] = std::int8_t(r);
    }
    ch->codedListCount = 0;
    ch->noiseListCount = 0;
    for (int j = 0; j < ch->codedCount; ++j) {
        ch->resolution[j] = std::uint8_t(resolution[j]);
        ch->gain[j] = t.scaleGain[ch->scale[j]] * t.step[resolution[j]];
        if (ch->scale[j] != 0 && resolution[j] == 0)
            ch->noiseList[ch->noiseListCount++] = std::uint8_t(j);
    }
    for (int j = ch->codedCount - 1; j >= 0; --j) {
        if (ch->scale[j] != 0 && resolution[j] > 0)
            ch->codedList[ch->codedListCount++] = std::uint8_t(j);
    }
}

void UnpackSideInformation(QivXpaHn h)
{
    h->noiseLevel = int(ReadBits(h, 9));
    h->boundary = int(ReadBits(h, 7));
    for (int c = 0; c < h->header.numChannels; ++c) {
        Channel* ch = h->channels[c];
        ReadScaleFactors(h, ch);
        if (ch->type == 2) {
            ReadIntensity(h, ch);
        } else if (h->majorVersion < 3 && h->groupCount > 0) {
            for (int g = 0; g < h->groupCount; ++g)
                ch->reconstructionScale[g] = std::uint8_t(ReadBits(h, 6));
        }
        ComputeResolutions(h, ch);
    }
}

int ReadValue(QivXpaHn h, int r)
{
    const int bits = kBitsPerResolution[r];
    if (r <= 7) {
        const std::uint32_t index = PeekBits(h, bits);
        h->bitPosition += kPrefixCodes[r].length[index];
        return kPrefixCodes[r].value[index];
    }
    const std::uint32_t z = ReadBits(h, bits);
    const int value = int(z >> 1);
    if (value == 0)
        h->bitPosition -= 1;
    return (z & 1) != 0 ? -value : value;
}

void Dequantize(QivXpaHn h, Channel* ch)
{
    std::memset(ch->coefficients, 0, sizeof(ch->coefficients));
    for (int i = 0; i < ch->codedListCount; ++i) {
        const int j = ch->codedList[i];
        ch->coefficients[j] = float(ReadValue(h, ch->resolution[j])) * ch->gain[j];
    }
}

void FillNoise(QivXpaHn h, int index, Channel* ch)
{
    const QivXpaHeader& header = h->header;
    if (header.minResolution != 0 || ch->codedListCount == 0)
        return;
    if ((header.channelConfig & 0x80) != 0 && index != 0)
        return;
    if (header.midSide != 0 && ch->type != 1)
        return;
    const Tables& t = GetTables();
    for (int i = 0; i < ch->noiseListCount; ++i) {
        const int p = ch->noiseList[i];
        h->noise = h->noise * 214013u + 2531011u;
        const std::uint32_t pick = (std::uint32_t(ch->codedListCount) * ((h->noise >> 16) & 0x7FFF)) >> 15;
        const int source = ch->codedList[pick];
        const int g = std::max(0, int(ch->scale[p]) - int(ch->scale[source]) + 62);
        ch->coefficients[p] = t.bandGain[g] * ch->coefficients[source];
    }
}

void ReconstructBands(QivXpaHn h, Channel* ch)
{
    const QivXpaHeader& header = h->header;
    if (header.bandsPerGroup <= 0 || ch->type == 2)
        return;
    const Tables& t = GetTables();
    const int half = h->majorVersion < 3 ? h->groupCount : h->groupCount / 2;
    int target = header.baseBands + header.stereoBands;
    if (target == 0)
        return; // nothing below to copy from
    int source = target - 1;
    int written = -1;
    for (int k = 0; k < h->groupCount && target < header.totalBands; ++k) {
        const bool upwards = k >= half && k < 2 * half;
        for (int band = 0; band < header.bandsPerGroup && target < header.totalBands; ++band) {
            const int from = std::clamp(source, 0, target - 1);
            const int g = std::max(0, int(ch->reconstructionScale[k]) - int(ch->scale[from]) + 63);
            ch->coefficients[target] = t.bandGain[g] * ch->coefficients[from];
            written = target;
            ++target;
            source += upwards ? 1 : -1;
        }
    }
    if (written >= 0)
        ch->coefficients[written] = 0.0f;
}

void ApplyStereo(QivXpaHn h, int subFrame)
{
    const QivXpaHeader& header = h->header;
    const Tables& t = GetTables();
    for (int c = 0; c + 1 < header.numChannels; ++c) {
        Channel* primary = h->channels[c];
        if (primary->type != 1)
            continue;
        Channel* partner = h->channels[c + 1];
        const float ratio = t.intensityRatio[partner->intensity[subFrame] & 15];
        for (int j = header.baseBands; j < header.totalBands; ++j) {
            const float v = primary->coefficients[j];
            partner->coefficients[j] = v * (2.0f - ratio);
            primary->coefficients[j] = v * ratio;
        }
    }
    if (header.midSide == 0)
        return;
    for (int c = 0; c + 1 < header.numChannels; ++c) {
        if (h->channels[c]->type != 1)
            continue;
        float* a = h->channels[c]->coefficients;
        float* b = h->channels[c + 1]->coefficients;
        for (int j = 0; j < header.baseBands; ++j) {
            const float sum = (a[j] + b[j]) * 0.70710677f;
            const float difference = (a[j] - b[j]) * 0.70710677f;
            a[j] = sum;
            b[j] = difference;
        }
    }
}

// Windowed inverse MDCT of 128 coefficients, overlap-added. Scaled by 2/128
// so that it inverts the transform X[k] = sum of w[n] x[n] cos(pi/128
// (n + 64.5)(k + 0.5)) over 256 samples: full-scale input comes back at full
// scale.
void InverseTransform(const Channel* ch, Transform* state, float* out)
{
    qivXpa_InverseTransform(ch->coefficients, state->overlap, out);
}

void AdvanceSubFrame(QivXpaHn h, bool skipped)
{
    if (skipped && h->subFrame == kFrameAccepted)
        h->subFrame = 3;
    else
        ++h->subFrame;
    if (h->subFrame >= kLastSubFrameDone)
        h->subFrame = kFrameFinished;
}

enum class Work { Dequantize, Transform };

// The coefficients of the next sub-frame, and with Transform its samples in
// `out` (channel buffers of 128).
void DecodeOne(QivXpaHn h, Work work, float** out)
{
    if (h->subFrame == kFrameAccepted) {
        UnpackSideInformation(h);
        h->subFrame = 2;
    }
    const int index = h->subFrame - 2;
    const int channels = h->header.numChannels;
    for (int c = 0; c < channels; ++c)
        Dequantize(h, h->channels[c]);
    for (int c = 0; c < channels; ++c) {
        FillNoise(h, c, h->channels[c]);
        ReconstructBands(h, h->channels[c]);
    }
    ApplyStereo(h, index);
    if (work == Work::Transform) {
        for (int c = 0; c < channels; ++c) {
            if (h->spectrumOnly)
                std::memset(out[c], 0, kSubFrame * sizeof(float)); // no transform state to make samples with
            else
                InverseTransform(h->channels[c], h->transforms[c], out[c]);
        }
    }
    AdvanceSubFrame(h, false);
}

void ClearDecodeState(QivXpaHn h)
{
    for (int c = 0; c < h->capacity; ++c) {
        if (h->transforms[c] != nullptr)
            std::memset(h->transforms[c], 0, sizeof(Transform));
        std::memset(h->channels[c]->coefficients, 0, sizeof(h->channels[c]->coefficients));
        std::memset(h->channels[c]->intensity, 0, sizeof(h->channels[c]->intensity));
    }
    h->subFrame = kIdle;
    h->discard = 0;
    h->deliver = std::numeric_limits<std::int64_t>::max();
    h->noise = 1;
}

} // namespace

void qivXpa_InverseTransform(const float* coefficients, float* overlap, float* out)
{
    const Tables& t = GetTables();
    float block[2 * kSubFrame];
    for (int n = 0; n < 2 * kSubFrame; ++n) {
        float sum = 0.0f;
        const float* row = t.cosine[n];
        for (int k = 0; k < kSubFrame; ++k)
            sum += coefficients[k] * row[k];
        block[n] = sum * t.window[n] * (2.0f / kSubFrame);
    }
    for (int n = 0; n < kSubFrame; ++n) {
        out[n] = block[n] + overlap[n];
        overlap[n] = block[kSubFrame + n];
    }
}

int qivXpa_ParseHeader(const std::uint8_t* b, std::int64_t length, QivXpaHeader* header)
{
    if (header == nullptr || length < 0 || (b == nullptr && length > 0))
        return -1;
    static const char kMagic[4] = {'X', 'P', 'A', 0};
    for (int i = 0; i < 4 && i < length; ++i) {
        if ((b[i] & 0x7F) != std::uint8_t(kMagic[i]))
            return -1;
    }
    if (length < 40)
        return 0;
    if (!NameIs(b + 8, "fmt\0"))
        return -1;
    QivXpaHeader h{};
    h.version = std::int32_t(Be16(b + 4));
    h.headerSize = std::int32_t(Be16(b + 6));
    h.numChannels = b[12];
    h.samplingRate = std::int32_t(std::uint32_t(b[13]) << 16 | std::uint32_t(b[14]) << 8 | b[15]);
    h.frameCount = Be32(b + 16);
    h.insertedSamples = std::int32_t(Be16(b + 20));
    h.appendedSamples = std::int32_t(Be16(b + 22));
    std::int64_t at = 0;
    if (NameIs(b + 24, "comp")) {
        h.frameSize = std::int32_t(Be16(b + 28));
        h.minResolution = b[30];
        h.maxResolution = b[31];
        h.trackCount = b[32];
        h.channelConfig = b[33];
        h.totalBands = b[34];
        h.baseBands = b[35];
        h.stereoBands = b[36];
        h.bandsPerGroup = b[37];
        h.midSide = b[38];
        at = 40;
    } else if (NameIs(b + 24, "dec\0")) {
        h.frameSize = std::int32_t(Be16(b + 28));
        h.minResolution = b[30];
        h.maxResolution = b[31];
        h.totalBands = b[32] + 1;
        h.baseBands = b[33] + 1;
        h.trackCount = b[34] >> 4;
        h.channelConfig = b[34] & 0x0F;
        if (b[35] == 0)
            h.baseBands = h.totalBands;
        h.stereoBands = h.totalBands - h.baseBands;
        at = 36;
    } else {
        return -1;
    }
    if (h.trackCount == 0)
        h.trackCount = 1;
    h.loopEndOffset = QIVXPA_FRAME_SAMPLES;
    // The check value takes the header's last two bytes.
    if (h.headerSize < at + 2)
        return -1;
    const std::int64_t end = std::min<std::int64_t>(length, h.headerSize - 2);
    if (at + 6 <= end && NameIs(b + at, "ath\0"))
        at += 6;
    if (at + 16 <= end && NameIs(b + at, "loop")) {
        h.hasLoop = 1;
        h.loopStartFrame = Be32(b + at + 4);
        h.loopEndFrame = Be32(b + at + 8);
        h.loopStartOffset = std::int32_t(Be16(b + at + 12));
        h.loopEndOffset = std::int32_t(Be16(b + at + 14));
        at += 16;
    }
    if (at + 6 <= end && NameIs(b + at, "ciph")) {
        h.cipherType = std::int32_t(Be16(b + at + 4));
        at += 6;
    }
    if (at + 8 <= end && NameIs(b + at, "rva\0")) {
        const std::uint32_t bits = Be32(b + at + 4);
        std::memcpy(&h.volume, &bits, sizeof(h.volume));
        h.hasVolume = 1;
        at += 8;
    }
    *header = h;
    return 1;
}

std::uint16_t qivXpa_Crc16(const std::uint8_t* bytes, std::size_t length, std::uint16_t crc)
{
    static const auto table = [] {
        struct {
            std::uint16_t entries[256];
        } t{};
        for (int i = 0; i < 256; ++i) {
            std::uint16_t value = std::uint16_t(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                value = std::uint16_t((value & 0x8000) != 0 ? (value << 1) ^ 0x8005 : value << 1);
            t.entries[i] = value;
        }
        return t;
    }();
    for (std::size_t i = 0; i < length; ++i)
        crc = std::uint16_t((crc << 8) ^ table.entries[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

int qivXpa_InitializeLibrary()
{
    std::lock_guard<std::mutex> guard(g_libraryLock);
    if (g_references.load() == 0) {
        // The identity: frames pass unchanged, as the encoder side expects.
        for (int i = 0; i < 256; ++i)
            g_substitution[i] = std::uint8_t(i);
        GetTables();
    }
    g_references.fetch_add(1);
    return 0;
}

int qivXpa_FinalizeLibrary()
{
    std::lock_guard<std::mutex> guard(g_libraryLock);
    if (g_references.load() > 0 && g_references.fetch_sub(1) == 1)
        std::memset(g_substitution, 0, sizeof(g_substitution));
    return 0;
}

int qivXpa_CalculateWorkSize(int numChannels, int spectrumOnly, std::int32_t* workSize)
{
    if (workSize == nullptr)
        return QIVXPA_ERR_INVALID;
    if (numChannels <= 0 || numChannels >= 256)
        return QIVXPA_ERR_RANGE;
    *workSize = std::int32_t(8 + LayoutBytes(numChannels, spectrumOnly != 0) + MinimumAssembly(numChannels));
    return QIVXPA_OK;
}

int qivXpa_Create(int numChannels, int spectrumOnly, void* work, std::int32_t workSize, QivXpaHn* handle)
{
    if (handle == nullptr)
        return QIVXPA_ERR_INVALID;
    if (g_references.load() <= 0)
        return QIVXPA_ERR_NOT_REFERENCED;
    std::int32_t needed = 0;
    const int sized = qivXpa_CalculateWorkSize(numChannels, spectrumOnly, &needed);
    if (sized != QIVXPA_OK)
        return sized;
    if (work == nullptr || workSize < needed)
        return QIVXPA_ERR_WORK;
    std::memset(work, 0, std::size_t(workSize));
    const auto start = reinterpret_cast<std::uintptr_t>(work);
    const std::uintptr_t end = start + std::uintptr_t(workSize);
    std::uintptr_t cursor = (start + 7) & ~std::uintptr_t(7);
    auto* h = reinterpret_cast<QivXpaHandle*>(cursor);
    cursor += std::uintptr_t(AlignUp8(sizeof(QivXpaHandle)));
    h->channels = reinterpret_cast<Channel**>(cursor);
    cursor += std::uintptr_t(AlignUp8(std::int64_t(sizeof(void*)) * numChannels));
    h->coefficients = reinterpret_cast<float**>(cursor);
    cursor += std::uintptr_t(AlignUp8(std::int64_t(sizeof(void*)) * numChannels));
    h->transforms = reinterpret_cast<Transform**>(cursor);
    cursor += std::uintptr_t(AlignUp8(std::int64_t(sizeof(void*)) * numChannels));
    for (int c = 0; c < numChannels; ++c) {
        h->channels[c] = reinterpret_cast<Channel*>(cursor);
        h->coefficients[c] = h->channels[c]->coefficients;
        cursor += sizeof(Channel);
        if (spectrumOnly == 0) {
            h->transforms[c] = reinterpret_cast<Transform*>(cursor);
            cursor += sizeof(Transform);
        }
    }
    if (cursor > end)
        return QIVXPA_ERR_LAYOUT;
    if (std::int64_t(end - cursor) < MinimumAssembly(numChannels))
        return QIVXPA_ERR_WORK;
    h->assembly = reinterpret_cast<std::uint8_t*>(cursor);
    h->assemblySize = std::int32_t(std::min<std::uintptr_t>(end - cursor, 0x7FFFFFFF));
    h->capacity = numChannels;
    h->spectrumOnly = spectrumOnly != 0 ? 1 : 0;
    h->substitution = g_substitution;
    qivXpa_Reset(h);
    *handle = h;
    return QIVXPA_OK;
}

int qivXpa_Destroy(QivXpaHn handle)
{
    if (handle == nullptr)
        return QIVXPA_ERR_INVALID;
    for (int c = 0; c < handle->capacity; ++c) {
        if (handle->transforms[c] != nullptr)
            std::memset(handle->transforms[c], 0, sizeof(Transform));
    }
    return QIVXPA_OK;
}

int qivXpa_Reset(QivXpaHn handle)
{
    if (handle == nullptr)
        return QIVXPA_ERR_INVALID;
    ClearDecodeState(handle);
    handle->headerSize = 0;
    std::memset(&handle->header, 0, sizeof(handle->header));
    return QIVXPA_OK;
}

int qivXpa_SetKey(QivXpaHn, const void*)
{
    // The cipher type of the header does not change decoding.
    return QIVXPA_ERR_KEY_UNSUPPORTED;
}

int qivXpa_DecodeHeader(QivXpaHn handle, const void* piece1, std::int32_t size1, const void* piece2,
                        std::int32_t size2, std::int32_t* out)
{
    if (handle == nullptr || out == nullptr)
        return QIVXPA_ERR_INVALID;
    *out = 0;
    Pieces in;
    if (!in.Set(piece1, size1, piece2, size2))
        return QIVXPA_ERR_INVALID;
    if (in.firstLength == 0) {
        in.first = in.second;
        in.firstLength = in.secondLength;
        in.second = nullptr;
        in.secondLength = 0;
    }
    if (in.Total() == 0)
        return QIVXPA_NEED_MORE_DATA;
    if (!IsHeaderMark(in.first[0])) {
        *out = SkipCount(in, IsHeaderMark);
        return QIVXPA_ERR_NOT_START;
    }
    QivXpaHeader h{};
    const std::uint8_t* bytes = in.first;
    std::int64_t available = std::min<std::int64_t>(in.firstLength, handle->assemblySize);
    int parsed = qivXpa_ParseHeader(bytes, available, &h);
    if (parsed == 1 && h.headerSize > available && available < in.Total()) {
        available = std::min<std::int64_t>(in.Total(), handle->assemblySize);
        in.Copy(handle->assembly, 0, available);
        bytes = handle->assembly;
        parsed = qivXpa_ParseHeader(bytes, available, &h);
    } else if (parsed == 0 && in.Total() > available) {
        available = std::min<std::int64_t>(in.Total(), handle->assemblySize);
        in.Copy(handle->assembly, 0, available);
        bytes = handle->assembly;
        parsed = qivXpa_ParseHeader(bytes, available, &h);
    }
    if (parsed < 0) {
        *out = SkipCount(in, IsHeaderMark);
        return QIVXPA_ERR_NOT_START;
    }
    // A header larger than the assembly buffer would never complete.
    if (parsed == 1 && h.headerSize > handle->assemblySize)
        return QIVXPA_ERR_HEADER_REFUSED;
    if (parsed == 0 || h.headerSize > available)
        return QIVXPA_NEED_MORE_DATA;
    if (qivXpa_Crc16(bytes, std::size_t(h.headerSize)) != 0 || !ValidHeader(h) || h.numChannels > handle->capacity ||
        h.frameSize > handle->assemblySize)
        return QIVXPA_ERR_HEADER_REFUSED;
    ClearDecodeState(handle);
    handle->header = h;
    handle->headerSize = h.headerSize;
    handle->majorVersion = h.version >> 8;
    const int upper = h.totalBands - h.baseBands - h.stereoBands;
    handle->groupCount = h.bandsPerGroup > 0 ? (upper + h.bandsPerGroup - 1) / h.bandsPerGroup : 0;
    handle->frameSize = h.frameSize;
    SetChannelTypes(handle);
    *out = h.headerSize;
    return QIVXPA_OK;
}

int qivXpa_FeedFrame(QivXpaHn handle, const void* piece1, std::int32_t size1, const void* piece2, std::int32_t size2,
                     std::int32_t* out)
{
    if (handle == nullptr || out == nullptr)
        return QIVXPA_ERR_INVALID;
    *out = 0;
    Pieces in;
    if (!in.Set(piece1, size1, piece2, size2))
        return QIVXPA_ERR_INVALID;
    if (handle->headerSize == 0)
        return QIVXPA_ERR_NO_HEADER;
    const std::int64_t total = in.Total();
    if (total == 0)
        return QIVXPA_NEED_MORE_DATA;
    if (in.At(0) != 0xFF) {
        *out = SkipCount(in, IsFrameMark);
        return QIVXPA_ERR_NOT_START;
    }
    if (total < 8)
        return QIVXPA_NEED_MORE_DATA;
    std::int32_t size = handle->frameSize;
    int syncBits = 16;
    const std::uint8_t second = in.At(1);
    if (second == 0xFE) {
        size = std::int32_t(std::uint32_t(in.At(2)) << 8 | in.At(3));
        syncBits = 32;
        if (size > handle->frameSize || size < 8) {
            *out = SkipCount(in, IsFrameMark);
            return QIVXPA_ERR_SYNC;
        }
    } else if (second != 0xFF) {
        *out = SkipCount(in, IsFrameMark);
        return QIVXPA_ERR_SYNC;
    }
    if (total < size)
        return QIVXPA_NEED_MORE_DATA;
    in.Copy(handle->assembly, 0, size);
    if (qivXpa_Crc16(handle->assembly, std::size_t(size)) != 0) {
        *out = SkipCount(in, IsFrameMark);
        return QIVXPA_ERR_CHECK;
    }
    for (std::int32_t i = 0; i < size; ++i)
        handle->assembly[i] = handle->substitution[handle->assembly[i]];
    handle->frameSize = size;
    handle->frameBytes = size - 2;
    handle->bitPosition = syncBits;
    handle->subFrame = kFrameAccepted;
    *out = size;
    return QIVXPA_OK;
}

int qivXpa_DecodeSubFrame(QivXpaHn handle, float** buffers, std::int32_t bufferCount, std::int32_t room,
                          std::int32_t* samples)
{
    if (handle == nullptr || buffers == nullptr || bufferCount < 0 || room < 0 || samples == nullptr)
        return QIVXPA_ERR_INVALID;
    *samples = 0;
    if (handle->headerSize == 0)
        return QIVXPA_ERR_NO_HEADER;
    const int channels = handle->header.numChannels;
    if (bufferCount < channels || room < kSubFrame)
        return QIVXPA_ERR_RANGE;
    for (int c = 0; c < channels; ++c) {
        if (buffers[c] == nullptr)
            return QIVXPA_ERR_INVALID;
    }
    if (handle->subFrame == kIdle || handle->subFrame == kFrameFinished)
        return QIVXPA_OK;
    if (handle->deliver <= 0) {
        handle->subFrame = kFrameFinished;
        return QIVXPA_OK;
    }
    const std::int64_t discard = handle->discard;
    if (discard < 1 && handle->deliver >= kSubFrame) {
        DecodeOne(handle, Work::Transform, buffers);
        handle->deliver -= kSubFrame;
        *samples = kSubFrame;
    } else if (discard >= 1153) {
        AdvanceSubFrame(handle, true);
        handle->discard -= kSubFrame;
    } else if (discard >= 257) {
        DecodeOne(handle, Work::Dequantize, buffers);
        handle->discard -= kSubFrame;
    } else if (discard >= 128) {
        // Decoded for the overlap of the next sub-frame; the samples land in
        // the caller's room but are not delivered.
        DecodeOne(handle, Work::Transform, buffers);
        handle->discard -= kSubFrame;
    } else {
        DecodeOne(handle, Work::Transform, buffers);
        const std::int64_t delivered = std::min<std::int64_t>(discard + handle->deliver, kSubFrame) - discard;
        for (int c = 0; c < channels; ++c)
            std::memmove(buffers[c], buffers[c] + discard, std::size_t(delivered) * sizeof(float));
        handle->discard = 0;
        handle->deliver -= delivered;
        *samples = std::int32_t(delivered);
    }
    if (handle->deliver <= 0 && handle->subFrame != kFrameFinished)
        handle->subFrame = kFrameFinished;
    return QIVXPA_OK;
}

int qivXpa_DecodeSpectrum(QivXpaHn handle, std::int32_t* samples)
{
    if (handle == nullptr || samples == nullptr)
        return QIVXPA_ERR_INVALID;
    *samples = 0;
    if (handle->headerSize == 0)
        return QIVXPA_ERR_NO_HEADER;
    if (handle->subFrame == kIdle || handle->subFrame == kFrameFinished)
        return QIVXPA_OK;
    DecodeOne(handle, Work::Dequantize, nullptr);
    *samples = kSubFrame;
    return QIVXPA_OK;
}

int qivXpa_SetRange(QivXpaHn handle, std::int64_t discard, std::int64_t deliver)
{
    if (handle == nullptr || discard < 0 || deliver < 0)
        return QIVXPA_ERR_INVALID;
    handle->discard = discard;
    handle->deliver = deliver;
    return QIVXPA_OK;
}

int qivXpa_NeedsFrame(QivXpaHn handle, std::int32_t* flag)
{
    if (handle == nullptr || flag == nullptr)
        return QIVXPA_ERR_INVALID;
    *flag = handle->subFrame == kIdle || handle->subFrame == kFrameFinished ? 1 : 0;
    return QIVXPA_OK;
}

int qivXpa_GetDecodedSubFrames(QivXpaHn handle, std::int32_t* count)
{
    if (handle == nullptr || count == nullptr)
        return QIVXPA_ERR_INVALID;
    const int state = handle->subFrame;
    *count = state == kFrameFinished ? 8 : state <= kFrameAccepted ? 0 : state - 2;
    return QIVXPA_OK;
}

int qivXpa_IsFinished(QivXpaHn handle, std::int32_t* flag)
{
    if (handle == nullptr || flag == nullptr)
        return QIVXPA_ERR_INVALID;
    *flag = handle->deliver <= 0 && handle->subFrame == kFrameFinished ? 1 : 0;
    return QIVXPA_OK;
}

namespace {

int CheckGetter(QivXpaHn handle)
{
    if (handle == nullptr)
        return QIVXPA_ERR_INVALID;
    return handle->headerSize == 0 ? QIVXPA_ERR_NO_HEADER : QIVXPA_OK;
}

void Put(std::int32_t* out, std::int32_t value)
{
    if (out != nullptr)
        *out = value;
}

} // namespace

int qivXpa_GetFrameInfo(QivXpaHn handle, std::int32_t* frameCount, std::int32_t* inserted, std::int32_t* appended)
{
    const int result = CheckGetter(handle);
    const bool ok = result == QIVXPA_OK;
    Put(frameCount, ok ? std::int32_t(handle->header.frameCount) : -1);
    Put(inserted, ok ? handle->header.insertedSamples : -1);
    Put(appended, ok ? handle->header.appendedSamples : -1);
    return result;
}

int qivXpa_GetLoopInfo(QivXpaHn handle, std::int32_t* startFrame, std::int32_t* startOffset, std::int32_t* endFrame,
                       std::int32_t* endOffset)
{
    const int result = CheckGetter(handle);
    const bool ok = result == QIVXPA_OK;
    Put(startFrame, ok ? std::int32_t(handle->header.loopStartFrame) : -1);
    Put(startOffset, ok ? handle->header.loopStartOffset : -1);
    Put(endFrame, ok ? std::int32_t(handle->header.loopEndFrame) : -1);
    Put(endOffset, ok ? handle->header.loopEndOffset : -1);
    return result;
}

int qivXpa_GetNumChannels(QivXpaHn handle, std::int32_t* numChannels)
{
    const int result = CheckGetter(handle);
    Put(numChannels, result == QIVXPA_OK ? handle->header.numChannels : 0);
    return result;
}

int qivXpa_GetSamplingRate(QivXpaHn handle, std::int32_t* samplingRate)
{
    const int result = CheckGetter(handle);
    Put(samplingRate, result == QIVXPA_OK ? handle->header.samplingRate : 0);
    return result;
}

int qivXpa_GetFrameSize(QivXpaHn handle, std::int32_t* frameSize)
{
    const int result = CheckGetter(handle);
    Put(frameSize, result == QIVXPA_OK ? handle->frameSize : 0);
    return result;
}

int qivXpa_GetSpectra(QivXpaHn handle, float** table, std::int32_t tableSize, std::int32_t* numChannels,
                      std::int32_t* numBands)
{
    const int result = CheckGetter(handle);
    if (result != QIVXPA_OK) {
        Put(numChannels, 0);
        Put(numBands, 0);
        return result;
    }
    const int channels = handle->header.numChannels;
    if (table == nullptr || tableSize < channels)
        return QIVXPA_ERR_RANGE;
    for (int c = 0; c < channels; ++c)
        table[c] = handle->coefficients[c];
    Put(numChannels, channels);
    Put(numBands, handle->header.totalBands);
    return QIVXPA_OK;
}
