#include "runtime/dsp/QivKfxIrReverbInternal.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/dsp/QivKfxFft.h"
#include "runtime/dsp/QivKfxMixing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

using Qivx::Kfx::BlockedRealIndex;
using Qivx::Kfx::qivkfx_complex_multiply_blocked;
using Qivx::Kfx::qivkfx_fft_execute;

namespace {

constexpr float kSumWeight = 0.70794576F; // -3 dB
constexpr float kGainTolerance = 1e-6F;

QivCsMutex& ListLock()
{
    static QivCsMutex lock;
    return lock;
}

QivKfxIrList g_list{nullptr, 0, 0};
// Threads waiting for the list outside the worker's passes. The worker takes
// the list again as soon as a pass ends and the lock does not queue its
// waiters, so a pass starts only once none is waiting.
std::atomic<int> g_listWaiters{0};

float Real(const float* blocked, std::uint32_t i) { return blocked[BlockedRealIndex(int(i))]; }
float Imag(const float* blocked, std::uint32_t i) { return blocked[BlockedRealIndex(int(i)) + 4]; }
void Set(float* blocked, std::uint32_t i, float re, float im)
{
    blocked[BlockedRealIndex(int(i))] = re;
    blocked[BlockedRealIndex(int(i)) + 4] = im;
}

// Complex values of the list's spectra; the list may lie anywhere in a
// configuration binary, so it is read without assuming alignment.
void ReadPair(const float* spectra, std::uint64_t complexIndex, float& re, float& im)
{
    std::memcpy(&re, spectra + 2 * complexIndex, sizeof re);
    std::memcpy(&im, spectra + 2 * complexIndex + 1, sizeof im);
}

// Channel 1's start in complex values.
std::uint64_t ChannelStride(const QivKfxIrEntry& entry, std::uint32_t n)
{
    if (entry.bytes != 0 && entry.channels != 0)
        return entry.bytes / entry.channels / 8;
    return std::uint64_t(entry.partitions) * n;
}

// Whether partition k of the channel lies inside the spectra.
bool Inside(const QivKfxIrEntry& entry, std::uint32_t channel, std::uint32_t k, std::uint32_t n)
{
    if (entry.spectra == nullptr || k >= entry.partitions)
        return false;
    if (entry.bytes == 0)
        return true;
    const std::uint64_t end = channel * ChannelStride(entry, n) + (std::uint64_t(k) + 1) * n;
    return end * 8 <= entry.bytes;
}

} // namespace

void qivKfxIrReverb_LockList()
{
    g_listWaiters.fetch_add(1, std::memory_order_acq_rel);
    ListLock().lock();
    g_listWaiters.fetch_sub(1, std::memory_order_acq_rel);
}
void qivKfxIrReverb_UnlockList() { ListLock().unlock(); }

void qivKfxIrReverb_LockListForPass()
{
    while (g_listWaiters.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    ListLock().lock();
}

void qivKfxIrReverb_TransformResponse(const float* samples, std::uint32_t frames, std::uint32_t n,
                                      std::uint32_t partitions, float* spectra)
{
    std::vector<float> input(std::size_t(4) * n);
    std::vector<float> output(input.size());
    for (std::uint32_t k = 0; k < partitions; ++k) {
        std::fill(input.begin(), input.end(), 0.0F);
        for (std::uint64_t i = 0; i < n && std::uint64_t(k) * n + i < frames; ++i)
            input[std::size_t(BlockedRealIndex(int(i)))] = samples[std::uint64_t(k) * n + i];
        qivkfx_fft_execute(output.data(), input.data(), int(2 * n), -1);
        float* at = spectra + std::size_t(2) * k * n;
        for (std::uint32_t b = 0; b < n; ++b) {
            at[2 * b] = Real(output.data(), b);
            at[2 * b + 1] = Imag(output.data(), b);
        }
        // Bins 0 and n of a real signal are both real: n's rides in 0's
        // imaginary place.
        at[1] = Real(output.data(), n);
    }
}

void qivKfxIrReverb_SetIrList(const QivKfxIrEntry* entries, std::uint32_t count)
{
    qivKfxIrReverb_LockList();
    g_list = {entries, entries != nullptr ? count : 0, g_list.generation + 1};
    qivKfxIrReverb_UnlockList();
}

QivKfxIrList qivKfxIrReverb_GetIrList()
{
    qivKfxIrReverb_LockList();
    const QivKfxIrList list = g_list;
    qivKfxIrReverb_UnlockList();
    return list;
}

void qivKfxIrReverb_ResetConvolver(QivKfxIrConvolver* c)
{
    for (std::uint32_t k = 0; k < c->partitions; ++k) {
        c->slotIndex[k] = -1;
        c->slotList[k] = 0;
        c->slotGain[k] = 1.0F;
        c->slotChanged[k] = 0;
        c->slotActive[k] = 0;
    }
    c->position = 0;
    c->valid = 0;
    for (float* overlap : c->overlap)
        std::fill(overlap, overlap + c->size, 0.0F);
}

void qivKfxIrReverb_LoadPartition(QivKfxIrConvolver* c, const QivKfxIrEntry& entry, std::uint32_t k, float gain)
{
    const std::uint32_t n = c->size;
    if (entry.channels != 1 && entry.channels != 2) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2022121522:The number of IR Channel(%d) is invalid",
                       std::int64_t(entry.channels));
        return;
    }
    for (std::uint32_t side = 0; side < 2; ++side) {
        const std::uint32_t channel = entry.channels == 1 ? 0 : side;
        float* to = c->irSpectra[side] + std::size_t(k) * 2 * n;
        if (!Inside(entry, channel, k, n)) {
            std::fill(to, to + 2 * n, 0.0F);
            continue;
        }
        const std::uint64_t first = channel * ChannelStride(entry, n) + std::uint64_t(k) * n;
        for (std::uint32_t i = 0; i < n; ++i) {
            float re = 0.0F;
            float im = 0.0F;
            ReadPair(entry.spectra, first + i, re, im);
            Set(to, i, re * gain, im * gain);
        }
    }
}

void qivKfxIrReverb_UpdateIrSlots(QivKfxIrConvolver* c, const QivKfxIrList& list, const QivKfxIrLevels& levels)
{
    const std::uint32_t p = c->partitions;
    for (std::uint32_t k = p - 1; k >= 1; --k) {
        const bool changed = c->slotIndex[k] != c->slotIndex[k - 1] || c->slotList[k] != c->slotList[k - 1] ||
                             std::fabs(c->slotGain[k] - c->slotGain[k - 1]) > kGainTolerance;
        c->slotIndex[k] = c->slotIndex[k - 1];
        c->slotList[k] = c->slotList[k - 1];
        c->slotGain[k] = c->slotGain[k - 1];
        c->slotChanged[k] = changed ? 1 : 0;
    }
    c->slotChanged[0] = 0;
    if (levels.irIndex != c->slotIndex[0]) {
        std::int32_t index = levels.irIndex;
        if (index >= 0 && std::uint32_t(index) >= list.count) {
            qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                          "W2020111901:Set IR index is out of range of the list. 0 is set for IR index instead.");
            index = 0;
        }
        if (index != c->slotIndex[0]) {
            c->slotIndex[0] = index;
            c->slotChanged[0] = 1;
        }
    }
    // The same index in another list is another response.
    if (list.generation != c->slotList[0]) {
        c->slotList[0] = list.generation;
        c->slotChanged[0] = 1;
    }
    if (std::fabs(levels.irGain - c->slotGain[0]) > kGainTolerance) {
        c->slotGain[0] = levels.irGain;
        c->slotChanged[0] = 1;
    }
    for (std::uint32_t k = 0; k < p; ++k) {
        const std::int32_t index = c->slotIndex[k];
        const bool listed = index >= 0 && std::uint32_t(index) < list.count;
        if (c->slotChanged[k] != 0 && listed)
            qivKfxIrReverb_LoadPartition(c, list.entries[index], k, c->slotGain[k]);
        c->slotActive[k] = listed && list.entries[index].partitions > k ? 1 : 0;
    }
}

void qivKfxIrReverb_MixInput(QivKfxIrConvolver* c, const QivKfxIrLevels& levels)
{
    const std::uint32_t n = c->size;
    const std::uint32_t channels = c->channels;
    float* const* ch = c->block;
    float* left = c->mixed[0];
    float* right = c->mixed[1];
    // A mono bus feeds both sides.
    qivkfx_mixing_scale(left, ch[0], n, levels.frontSend);
    qivkfx_mixing_scale(right, ch[channels > 1 ? 1 : 0], n, levels.frontSend);
    const float s = levels.furtherSend;
    if (channels >= 16) {
        qivkfx_mixing_add_scaled(left, ch[12], n, s);
        qivkfx_mixing_add_scaled(left, ch[14], n, s);
        qivkfx_mixing_add_scaled(right, ch[13], n, s);
        qivkfx_mixing_add_scaled(right, ch[15], n, s);
    }
    if (channels >= 12) {
        for (std::uint32_t c0 : {8U, 10U, 6U})
            qivkfx_mixing_add_scaled(left, ch[c0], n, s);
        for (std::uint32_t c1 : {9U, 11U, 7U})
            qivkfx_mixing_add_scaled(right, ch[c1], n, s);
    } else if (channels >= 8) {
        qivkfx_mixing_add_scaled(left, ch[6], n, s);
        qivkfx_mixing_add_scaled(right, ch[7], n, s);
    }
    if (channels >= 6) {
        qivkfx_mixing_add_scaled(left, ch[4], n, levels.surroundSend);
        qivkfx_mixing_add_scaled(right, ch[5], n, levels.surroundSend);
        qivkfx_mixing_add_scaled(left, ch[2], n, levels.centreSend);
        qivkfx_mixing_add_scaled(right, ch[2], n, levels.centreSend);
    }
    // Channel 3 (the LFE) is never sent.
    const float w = levels.separation;
    for (std::uint32_t at = 0; at < n; at += 16)
        for (std::uint32_t i = at; i < at + 16 && i < n; ++i) {
            const float m = kSumWeight * (left[i] + right[i]);
            left[i] = w * left[i] + (1.0F - w) * m;
            right[i] = w * right[i] + (1.0F - w) * m;
        }
}

void qivKfxIrReverb_MixOutput(float* dst, const float* src, std::uint32_t count, float gain)
{
    if (!QIVKFX_CHECK(dst != nullptr && src != nullptr, "dst != NULL && src != NULL"))
        return;
    qivkfx_mixing_add_scaled(dst, src, count, gain);
}

namespace {

// One side: the block's spectrum enters the delay line, every active
// partition multiplies the spectrum it meets, and the inverse transform of
// the sum plus the last block's overlap is the wet output.
void Convolve(QivKfxIrConvolver* c, std::uint32_t side)
{
    const std::uint32_t n = c->size;
    const std::uint32_t p = c->partitions;
    float* input = c->transform[0];
    float* spectrum = c->transform[1];
    std::fill(input, input + 4 * n, 0.0F);
    const float* samples = c->mixed[side];
    for (std::uint32_t i = 0; i < n; ++i)
        input[BlockedRealIndex(int(i))] = samples[i];
    qivkfx_fft_execute(spectrum, input, int(2 * n), -1);
    float* line = c->inputSpectra[side] + std::size_t(c->position) * 2 * n;
    std::memcpy(line, spectrum, sizeof(float) * 2 * n);
    line[4] = Real(spectrum, n); // bin n rides in bin 0's imaginary place

    float* sum = c->transform[0];
    float* product = c->transform[1];
    std::fill(sum, sum + 4 * n, 0.0F);
    float nyquist = 0.0F;
    for (std::uint32_t j = 0; j < c->valid; ++j) {
        if (c->slotActive[j] == 0)
            continue;
        const float* x = c->inputSpectra[side] + std::size_t((c->position + p - j) % p) * 2 * n;
        const float* h = c->irSpectra[side] + std::size_t(j) * 2 * n;
        qivkfx_complex_multiply_blocked(product, x, h, int(n));
        // Bins 0 and n are real; their values were packed together.
        Set(product, 0, Real(x, 0) * Real(h, 0), 0.0F);
        nyquist += Imag(x, 0) * Imag(h, 0);
        qivkfx_mixing_add(sum, product, 2 * n);
    }
    Set(sum, n, nyquist, 0.0F);
    for (std::uint32_t k = n + 1; k < 2 * n; ++k)
        Set(sum, k, Real(sum, 2 * n - k), -Imag(sum, 2 * n - k));
    float* result = c->transform[1];
    qivkfx_fft_execute(result, sum, int(2 * n), 1);
    const float scale = 1.0F / float(2 * n);
    float* wet = c->wet[side];
    float* overlap = c->overlap[side];
    for (std::uint32_t i = 0; i < n; ++i) {
        wet[i] = Real(result, i) * scale + overlap[i];
        overlap[i] = Real(result, n + i) * scale;
    }
}

} // namespace

void qivKfxIrReverb_ProcessBlock(QivKfxIrConvolver* c, const QivKfxIrLevels& levels)
{
    std::lock_guard<QivCsMutex> guard(ListLock());
    if (g_list.count == 0) {
        // The block passes unchanged.
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W20220202:IR Reverb is not initialized correctly.");
        return;
    }
    qivKfxIrReverb_UpdateIrSlots(c, g_list, levels);
    qivKfxIrReverb_MixInput(c, levels);
    c->valid = std::min(c->valid + 1, c->partitions);
    for (std::uint32_t side = 0; side < 2; ++side)
        Convolve(c, side);
    c->position = (c->position + 1) % c->partitions;

    const std::uint32_t n = c->size;
    const std::uint32_t channels = c->channels;
    float* const* ch = c->block;
    for (std::uint32_t k = 0; k < channels; ++k)
        qivkfx_mixing_scale(ch[k], ch[k], n, levels.dry);
    float* left = c->wet[0];
    float* right = c->wet[1];
    qivkfx_mixing_scale(left, left, n, levels.wet);
    qivkfx_mixing_scale(right, right, n, levels.wet);
    if (channels == 1) {
        qivKfxIrReverb_MixOutput(ch[0], left, n, 0.5F * levels.frontReturn);
        qivKfxIrReverb_MixOutput(ch[0], right, n, 0.5F * levels.frontReturn);
        return;
    }
    qivKfxIrReverb_MixOutput(ch[0], left, n, levels.frontReturn);
    qivKfxIrReverb_MixOutput(ch[1], right, n, levels.frontReturn);
    if (channels > 5) {
        qivKfxIrReverb_MixOutput(ch[2], left, n, levels.centreReturn);
        qivKfxIrReverb_MixOutput(ch[2], right, n, levels.centreReturn);
        qivKfxIrReverb_MixOutput(ch[4], left, n, levels.surroundReturn);
        qivKfxIrReverb_MixOutput(ch[5], right, n, levels.surroundReturn);
    }
    const float r = levels.furtherReturn;
    const auto pairs = [&](std::initializer_list<std::uint32_t> lefts, std::initializer_list<std::uint32_t> rights) {
        for (std::uint32_t k : lefts)
            qivKfxIrReverb_MixOutput(ch[k], left, n, r);
        for (std::uint32_t k : rights)
            qivKfxIrReverb_MixOutput(ch[k], right, n, r);
    };
    if (channels > 7)
        pairs({6}, {7});
    if (channels > 11)
        pairs({8, 10}, {9, 11});
    if (channels > 15)
        pairs({12, 14}, {13, 15});
}
