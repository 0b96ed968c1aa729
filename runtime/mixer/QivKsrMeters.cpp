#include "runtime/mixer/QivKsrMeters.h"

#include "runtime/dsp/QivKfxIirFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr std::int32_t kMaxChannels = 16;
constexpr float kHoldDecay = 0.95F;
constexpr float kHoldFloor = 0.000001F;

void PassThrough(std::int32_t channels, std::int32_t samples, const float* const* in, std::int32_t* outChannels,
                 std::int32_t* outSamples, float* const* out)
{
    if (outChannels != nullptr)
        *outChannels = channels;
    if (outSamples != nullptr)
        *outSamples = samples;
    if (in == nullptr || out == nullptr)
        return;
    for (std::int32_t c = 0; c < channels; ++c)
        if (in[c] != nullptr && out[c] != nullptr && in[c] != out[c])
            std::memcpy(out[c], in[c], sizeof(float) * std::size_t(samples));
}

void* Aligned16(void* work)
{
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    return reinterpret_cast<void*>((address + 15) & ~std::uintptr_t(15));
}

float Decibels(float amplitude)
{
    return amplitude > 0.0F ? std::max(20.0F * std::log10(amplitude), QIVKSR_METER_FLOOR_DB) : QIVKSR_METER_FLOOR_DB;
}

// A held peak: after its hold time it falls by a twentieth per call.
void AgeHold(float& hold, std::int32_t& counter, std::int32_t holdTime, std::int32_t samples)
{
    if (counter < holdTime) {
        counter += samples;
        return;
    }
    hold *= kHoldDecay;
    if (hold < kHoldFloor)
        hold = 0.0F;
}

// ---- level analyser ----

struct LevelChannel {
    float sumOfSquares;
    float peak;
    float hold;
    std::int32_t holdCounter;
};

struct LevelAnalyzer {
    QivKsrMeter header;
    LevelChannel channels[kMaxChannels];
    float results[3 * kMaxChannels];
    std::int32_t numChannels;
    std::int32_t samplingRate;
    std::int32_t counter;
    std::int32_t interval;
    std::int32_t holdTime;
};
static_assert(sizeof(LevelAnalyzer) + 15 <= QIVKSR_LEVEL_ANALYZER_WORK_SIZE);

std::int32_t LevelWorkSize(const void*) { return QIVKSR_LEVEL_ANALYZER_WORK_SIZE; }

void LevelReset(QivKsrMeter* meter)
{
    auto* a = reinterpret_cast<LevelAnalyzer*>(meter);
    std::memset(a->channels, 0, sizeof a->channels);
    std::memset(a->results, 0, sizeof a->results);
    a->counter = 0;
}

QivKsrMeter* LevelCreate(const void* config, void* work, std::int32_t workSize);

void LevelDestroy(QivKsrMeter*) {}

void LevelProcess(QivKsrMeter* meter, std::int32_t channels, std::int32_t samples, const float* const* in,
                  std::int32_t* outChannels, std::int32_t* outSamples, float* const* out)
{
    qivKsrLevelAnalyzer_Analyze(meter, channels, samples, samples, in);
    PassThrough(channels, samples, in, outChannels, outSamples, out);
}

void Unused(QivKsrMeter*) {}

const QivKsrMeterInterface kLevelInterface = {LevelWorkSize, LevelCreate, LevelDestroy,
                                              LevelReset,    LevelProcess, Unused};

QivKsrMeter* LevelCreate(const void* config, void* work, std::int32_t workSize)
{
    if (work == nullptr || workSize < QIVKSR_LEVEL_ANALYZER_WORK_SIZE)
        return nullptr;
    const QivKsrLevelAnalyzerConfig defaults;
    const auto& c = config != nullptr ? *static_cast<const QivKsrLevelAnalyzerConfig*>(config) : defaults;
    auto* a = static_cast<LevelAnalyzer*>(Aligned16(work));
    std::memset(static_cast<void*>(a), 0, sizeof *a);
    a->header = {&kLevelInterface, QIVKSR_METER_KIND_LEVEL, 3 * kMaxChannels, a->results};
    a->numChannels = std::clamp(c.channels, 0, kMaxChannels);
    a->samplingRate = std::max(c.samplingRate, 1);
    qivKsrLevelAnalyzer_SetTimes(&a->header, 50.0F, 1000.0F);
    return &a->header;
}

// ---- loudness meter ----

constexpr std::int32_t kBlockSamples = 192;
constexpr std::int32_t kBlocksPerStep = 25;
constexpr std::int32_t kPartials = 4;
constexpr std::int32_t kLoudnessFixedBytes = 12408;

struct HistoryEntry {
    float power;
    float loudness;
};

struct LoudnessMeter {
    QivKsrMeter header;
    QivKfxIirMatrix preFilter;
    QivKfxIirMatrix highPass;
    QivKfxBiquadState states[2][kMaxChannels];
    float partial[kMaxChannels][kPartials];
    float blockSum[kMaxChannels];
    float results[4];
    std::int32_t numChannels;
    std::int32_t blockFill;   // samples in the current block
    std::int32_t blocks;      // blocks in the current step
    std::int32_t partialIndex;
    std::int32_t totalBlocks;
    std::int32_t historySize;
    std::int32_t historyWrite;
    std::int32_t historyFill;
    std::int32_t shortTermEntries;
    std::uint8_t stepped;
    HistoryEntry* history;
};
static_assert(sizeof(LoudnessMeter) + 15 <= kLoudnessFixedBytes);

std::int32_t HistoryEntries(const QivKsrLoudnessMeterConfig& c)
{
    return std::max(1, static_cast<std::int32_t>(std::max(c.shortTermSeconds, c.integratedSeconds) * 1000.0F / 100.0F));
}

const QivKsrLoudnessMeterConfig& LoudnessConfig(const void* config)
{
    static const QivKsrLoudnessMeterConfig defaults;
    return config != nullptr ? *static_cast<const QivKsrLoudnessMeterConfig*>(config) : defaults;
}

std::int32_t LoudnessWorkSize(const void* config)
{
    const QivKsrLoudnessMeterConfig& c = LoudnessConfig(config);
    if (!(c.shortTermSeconds >= 0.0F) || !(c.integratedSeconds >= 0.0F) ||
        std::max(c.shortTermSeconds, c.integratedSeconds) > 86400.0F)
        return -1;
    return kLoudnessFixedBytes + 8 * HistoryEntries(c);
}

void LoudnessReset(QivKsrMeter* meter)
{
    auto* m = reinterpret_cast<LoudnessMeter*>(meter);
    std::memset(m->states, 0, sizeof m->states);
    std::memset(m->partial, 0, sizeof m->partial);
    std::memset(m->blockSum, 0, sizeof m->blockSum);
    m->results[0] = 0.0F;
    m->results[1] = m->results[2] = m->results[3] = QIVKSR_METER_FLOOR_DB;
    m->blockFill = m->blocks = m->partialIndex = m->totalBlocks = 0;
    m->historyWrite = m->historyFill = 0;
    m->stepped = 0;
}

float Lufs(float power)
{
    return power > 0.0F ? std::max(10.0F * std::log10(power) - 0.691F, QIVKSR_METER_FLOOR_DB) : QIVKSR_METER_FLOOR_DB;
}

// Channel weights by measured channel: the surround pair counts 1.41.
float Weight(std::int32_t measured) { return measured == 3 || measured == 4 ? 1.41F : 1.0F; }

void CloseStep(LoudnessMeter& m)
{
    float sum = 0.0F;
    for (std::int32_t c = 0; c < m.numChannels; ++c) {
        float total = 0.0F;
        for (float p : m.partial[c])
            total += p;
        sum += Weight(c) * total * (1.0F / float(kPartials * kBlocksPerStep * kBlockSamples));
    }
    const float momentary = Lufs(sum);
    m.results[1] = momentary;
    m.history[m.historyWrite] = {sum, momentary};
    m.historyWrite = (m.historyWrite + 1) % m.historySize;
    m.historyFill = std::min(m.historyFill + 1, m.historySize);
    m.partialIndex = (m.partialIndex + 1) % kPartials;
    for (std::int32_t c = 0; c < m.numChannels; ++c)
        m.partial[c][m.partialIndex] = 0.0F;
    m.stepped = 1;
}

// Mean power of the entries at or above the gate; false when none is.
bool GatedMean(const LoudnessMeter& m, float gate, float& mean)
{
    double total = 0.0;
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < m.historyFill; ++i) {
        const HistoryEntry& e = m.history[i];
        if (e.loudness >= gate) {
            total += e.power;
            ++count;
        }
    }
    if (count == 0)
        return false;
    mean = static_cast<float>(total / count);
    return true;
}

void UpdateWindows(LoudnessMeter& m)
{
    const std::int32_t entries = std::min(m.historyFill, m.shortTermEntries);
    double total = 0.0;
    for (std::int32_t i = 1; i <= entries; ++i)
        total += m.history[(m.historyWrite - i + m.historySize) % m.historySize].power;
    m.results[2] = entries > 0 ? Lufs(static_cast<float>(total / entries)) : QIVKSR_METER_FLOOR_DB;
    float mean = 0.0F;
    float integrated = QIVKSR_METER_FLOOR_DB;
    if (GatedMean(m, -70.0F, mean)) {
        const float ungated = Lufs(mean);
        integrated = ungated;
        if (ungated >= -70.0F && GatedMean(m, std::max(ungated - 10.0F, -70.0F), mean))
            integrated = Lufs(mean);
    }
    m.results[3] = integrated;
}

void LoudnessProcess(QivKsrMeter* meter, std::int32_t channels, std::int32_t samples, const float* const* in,
                     std::int32_t* outChannels, std::int32_t* outSamples, float* const* out)
{
    auto& m = *reinterpret_cast<LoudnessMeter*>(meter);
    // Measured channels skip the LFE (input 3).
    const float* measured[kMaxChannels] = {};
    std::int32_t count = 0;
    for (std::int32_t c = 0; c < channels && count < m.numChannels; ++c) {
        if (c == 3)
            continue;
        measured[count++] = in != nullptr ? in[c] : nullptr;
    }
    alignas(16) float filtered[kBlockSamples];
    std::int32_t done = 0;
    while (done < samples) {
        const std::int32_t piece = std::min(kBlockSamples - m.blockFill, samples - done);
        for (std::int32_t c = 0; c < m.numChannels; ++c) {
            const float* x = c < count ? measured[c] : nullptr;
            if (x == nullptr)
                std::fill(filtered, filtered + piece, 0.0F);
            else
                std::memcpy(filtered, x + done, sizeof(float) * std::size_t(piece));
            const float* from[1] = {filtered};
            float* to[1] = {filtered};
            if (piece % 8 == 0) {
                qivkfx_iir_filter_process(&m.preFilter, &m.states[0][c], 1, std::uint32_t(piece), from, to);
                qivkfx_iir_filter_process(&m.highPass, &m.states[1][c], 1, std::uint32_t(piece), from, to);
            } else {
                const QivKfxBiquadCoefs pre{-m.preFilter.v[7][0], -m.preFilter.v[6][0], m.preFilter.v[3][0],
                                            m.preFilter.v[5][0], m.preFilter.v[4][0]};
                const QivKfxBiquadCoefs high{-m.highPass.v[7][0], -m.highPass.v[6][0], m.highPass.v[3][0],
                                             m.highPass.v[5][0], m.highPass.v[4][0]};
                qivkfx_biquad_process(&pre, &m.states[0][c], 1, std::uint32_t(piece), from, to);
                qivkfx_biquad_process(&high, &m.states[1][c], 1, std::uint32_t(piece), from, to);
            }
            float sum = 0.0F;
            for (std::int32_t i = 0; i < piece; ++i)
                sum += filtered[i] * filtered[i];
            m.blockSum[c] += sum;
        }
        m.blockFill += piece;
        done += piece;
        if (m.blockFill < kBlockSamples)
            continue;
        m.blockFill = 0;
        for (std::int32_t c = 0; c < m.numChannels; ++c) {
            m.partial[c][m.partialIndex] += m.blockSum[c];
            m.blockSum[c] = 0.0F;
        }
        m.results[0] = float(++m.totalBlocks);
        if (++m.blocks == kBlocksPerStep) {
            m.blocks = 0;
            CloseStep(m);
        }
    }
    // The windows change only with a new step.
    if (m.stepped != 0) {
        UpdateWindows(m);
        m.stepped = 0;
    }
    PassThrough(channels, samples, in, outChannels, outSamples, out);
}

void LoudnessDestroy(QivKsrMeter*) {}

QivKsrMeter* LoudnessCreate(const void* config, void* work, std::int32_t workSize);

const QivKsrMeterInterface kLoudnessInterface = {LoudnessWorkSize, LoudnessCreate,  LoudnessDestroy,
                                                 LoudnessReset,    LoudnessProcess, Unused};

void KWeighting(LoudnessMeter& m, float rate)
{
    // The two stages at 48 kHz; other rates keep them (the blocks are fixed
    // in samples too).
    (void)rate;
    const float preNum[3] = {1.53512485958697F, -2.69169618940638F, 1.19839281085285F};
    const float preDen[3] = {1.0F, -1.69065929318241F, 0.73248077421585F};
    const float highNum[3] = {1.0F, -2.0F, 1.0F};
    const float highDen[3] = {1.0F, -1.99004745483398F, 0.99007225036621F};
    qivkfx_iir_filter_calc_matrix(&m.preFilter, preDen, preNum);
    qivkfx_iir_filter_calc_matrix(&m.highPass, highDen, highNum);
}

QivKsrMeter* LoudnessCreate(const void* config, void* work, std::int32_t workSize)
{
    const std::int32_t needed = LoudnessWorkSize(config);
    if (work == nullptr || needed < 0 || workSize < needed)
        return nullptr;
    const QivKsrLoudnessMeterConfig& c = LoudnessConfig(config);
    auto* m = static_cast<LoudnessMeter*>(Aligned16(work));
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    m->header = {&kLoudnessInterface, QIVKSR_METER_KIND_LOUDNESS, 4, m->results};
    m->numChannels = std::clamp(c.channels, 0, kMaxChannels);
    m->historySize = HistoryEntries(c);
    m->shortTermEntries = std::max(1, static_cast<std::int32_t>(c.shortTermSeconds * 10.0F));
    m->history = reinterpret_cast<HistoryEntry*>(reinterpret_cast<std::uint8_t*>(m) + sizeof *m);
    KWeighting(*m, float(c.samplingRate));
    LoudnessReset(&m->header);
    return &m->header;
}

// ---- true-peak meter ----

constexpr std::int32_t kTaps = 12;
constexpr std::int32_t kPhases = 4;
constexpr std::int32_t kTruePeakWorkSize = 5248;
constexpr std::int32_t kPiece = 256;

// The four-phase interpolation filter of the true-peak measurement.
constexpr float kInterpolation[kPhases][kTaps] = {
    {0.0017089843750F, 0.0109863281250F, -0.0196533203125F, 0.0332031250000F, -0.0594482421875F, 0.1373291015625F,
     0.9721679687500F, -0.1022949218750F, 0.0476074218750F, -0.0266113281250F, 0.0148925781250F, -0.0083007812500F},
    {-0.0291748046875F, 0.0292968750000F, -0.0517578125000F, 0.0891113281250F, -0.1665039062500F, 0.4650878906250F,
     0.7797851562500F, -0.2003173828125F, 0.1015625000000F, -0.0582275390625F, 0.0330810546875F, -0.0189208984375F},
    {-0.0189208984375F, 0.0330810546875F, -0.0582275390625F, 0.1015625000000F, -0.2003173828125F, 0.7797851562500F,
     0.4650878906250F, -0.1665039062500F, 0.0891113281250F, -0.0517578125000F, 0.0292968750000F, -0.0291748046875F},
    {-0.0083007812500F, 0.0148925781250F, -0.0266113281250F, 0.0476074218750F, -0.1022949218750F, 0.9721679687500F,
     0.1373291015625F, -0.0594482421875F, 0.0332031250000F, -0.0196533203125F, 0.0109863281250F, 0.0017089843750F}};

struct PeakChannel {
    float history[kTaps]; // the last inputs, newest last
    float intervalMax;
    float hold;
    std::int32_t holdCounter;
};

struct TruePeakMeter {
    QivKsrMeter header;
    PeakChannel channels[kMaxChannels];
    float results[2 * kMaxChannels];
    std::int32_t clip;
    std::int32_t counter;
    std::int32_t interval;
    std::int32_t holdTime;
};
static_assert(sizeof(TruePeakMeter) + 15 <= kTruePeakWorkSize);

std::int32_t TruePeakWorkSize(const void*) { return kTruePeakWorkSize; }

void TruePeakReset(QivKsrMeter* meter)
{
    auto* m = reinterpret_cast<TruePeakMeter*>(meter);
    std::memset(m->channels, 0, sizeof m->channels);
    std::fill(std::begin(m->results), std::end(m->results), QIVKSR_METER_FLOOR_DB);
    m->counter = 0;
}

// The largest absolute value of the four-times oversampled piece.
float OversampledPeak(PeakChannel& ch, const float* x, std::int32_t n, bool clip)
{
    float peak = 0.0F;
    for (std::int32_t i = 0; i < n; ++i) {
        float v = x != nullptr ? x[i] : 0.0F;
        if (clip)
            v = std::clamp(v, -1.0F, 1.0F);
        std::memmove(ch.history, ch.history + 1, sizeof(float) * (kTaps - 1));
        ch.history[kTaps - 1] = v;
        for (const auto& phase : kInterpolation) {
            float y = 0.0F;
            for (std::int32_t k = 0; k < kTaps; ++k)
                y += phase[k] * ch.history[kTaps - 1 - k];
            peak = std::max(peak, std::fabs(y));
        }
    }
    return peak;
}

void TruePeakProcess(QivKsrMeter* meter, std::int32_t channels, std::int32_t samples, const float* const* in,
                     std::int32_t* outChannels, std::int32_t* outSamples, float* const* out)
{
    auto& m = *reinterpret_cast<TruePeakMeter*>(meter);
    const std::int32_t measured = std::min(channels, kMaxChannels);
    for (std::int32_t done = 0; done < samples; done += kPiece) {
        const std::int32_t piece = std::min(kPiece, samples - done);
        for (std::int32_t c = 0; c < measured; ++c) {
            PeakChannel& ch = m.channels[c];
            const float* x = in != nullptr && in[c] != nullptr ? in[c] + done : nullptr;
            const float b = OversampledPeak(ch, x, piece, m.clip != 0);
            ch.intervalMax = std::max(ch.intervalMax, b);
            if (b > ch.hold) {
                ch.hold = b;
                ch.holdCounter = 0;
            }
        }
        m.counter += piece;
        if (m.counter >= m.interval) {
            m.counter = 0;
            for (std::int32_t c = 0; c < kMaxChannels; ++c) {
                m.results[c] = Decibels(m.channels[c].intervalMax);
                m.channels[c].intervalMax = 0.0F;
            }
        }
        for (std::int32_t c = 0; c < kMaxChannels; ++c) {
            PeakChannel& ch = m.channels[c];
            AgeHold(ch.hold, ch.holdCounter, m.holdTime, piece);
            m.results[kMaxChannels + c] = Decibels(ch.hold);
        }
    }
    PassThrough(channels, samples, in, outChannels, outSamples, out);
}

void TruePeakDestroy(QivKsrMeter*) {}

QivKsrMeter* TruePeakCreate(const void* config, void* work, std::int32_t workSize);

const QivKsrMeterInterface kTruePeakInterface = {TruePeakWorkSize, TruePeakCreate,  TruePeakDestroy,
                                                 TruePeakReset,    TruePeakProcess, Unused};

QivKsrMeter* TruePeakCreate(const void* config, void* work, std::int32_t workSize)
{
    if (work == nullptr || workSize < kTruePeakWorkSize)
        return nullptr;
    const QivKsrTruePeakMeterConfig defaults;
    const auto& c = config != nullptr ? *static_cast<const QivKsrTruePeakMeterConfig*>(config) : defaults;
    auto* m = static_cast<TruePeakMeter*>(Aligned16(work));
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    m->header = {&kTruePeakInterface, QIVKSR_METER_KIND_TRUE_PEAK, 2 * kMaxChannels, m->results};
    m->clip = c.clip;
    const float rate = float(std::max(c.samplingRate, 1));
    m->interval = std::max(1, static_cast<std::int32_t>(c.intervalMs * rate / 1000.0F));
    m->holdTime = std::max(0, static_cast<std::int32_t>(c.holdMs * rate / 1000.0F));
    TruePeakReset(&m->header);
    return &m->header;
}

} // namespace

const QivKsrMeterInterface* qivKsrLevelAnalyzer_GetInterface() { return &kLevelInterface; }
const QivKsrMeterInterface* qivKsrLoudnessMeter_GetInterface() { return &kLoudnessInterface; }
const QivKsrMeterInterface* qivKsrTruePeakMeter_GetInterface() { return &kTruePeakInterface; }

void qivKsrLevelAnalyzer_SetTimes(QivKsrMeter* meter, float intervalMs, float holdMs)
{
    auto* a = reinterpret_cast<LevelAnalyzer*>(meter);
    a->interval = std::max(1, static_cast<std::int32_t>(intervalMs * float(a->samplingRate) / 1000.0F));
    a->holdTime = std::max(0, static_cast<std::int32_t>(holdMs * float(a->samplingRate) / 1000.0F));
}

void qivKsrLevelAnalyzer_Analyze(QivKsrMeter* meter, std::int32_t channels, std::int32_t valid, std::int32_t total,
                                 const float* const* in)
{
    auto& a = *reinterpret_cast<LevelAnalyzer*>(meter);
    const std::int32_t measured = std::min(channels, kMaxChannels);
    for (std::int32_t c = 0; c < measured && in != nullptr; ++c) {
        const float* x = in[c];
        if (x == nullptr)
            continue;
        LevelChannel& ch = a.channels[c];
        float sum = 0.0F;
        float peak = 0.0F;
        for (std::int32_t i = 0; i < valid; ++i) {
            sum += x[i] * x[i];
            peak = std::max(peak, std::fabs(x[i]));
        }
        ch.sumOfSquares += sum;
        ch.peak = std::max(ch.peak, peak);
        if (peak > ch.hold) {
            ch.hold = peak;
            ch.holdCounter = 0;
        }
    }
    for (LevelChannel& ch : a.channels)
        AgeHold(ch.hold, ch.holdCounter, a.holdTime, total);
    a.counter += total;
    if (a.counter < a.interval)
        return;
    for (std::int32_t c = 0; c < kMaxChannels; ++c) {
        LevelChannel& ch = a.channels[c];
        a.results[c] = std::sqrt(ch.sumOfSquares / float(a.counter));
        a.results[kMaxChannels + c] = ch.peak;
        a.results[2 * kMaxChannels + c] = ch.hold;
        ch.sumOfSquares = 0.0F;
        ch.peak = 0.0F;
    }
    a.counter = 0;
}
