#include "runtime/codec/QivKestoXpaMxCore.h"
#include "runtime/base/QivAlign.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

constexpr int kBlock = QIVXPA_SUBFRAME_SAMPLES;
constexpr int kBands = QIVXPA_MAX_BANDS;
constexpr float kSilentGain = 1.0f / 16777216.0f; // 2^-24

std::atomic<int> g_references{0};


struct Layout {
    std::int64_t record;
    std::int64_t accumulators;
    std::int64_t transforms;
    std::int64_t slots;
    std::int64_t gains;
    std::int64_t total;
};

} // namespace

struct alignas(8) QivXpaMxMixer {
    std::int32_t outputs;
    std::int32_t channelsPerStream;
    std::int32_t slotCount;
    std::uint32_t blockCounter;
    float* accumulators; // outputs x 128
    float* transforms; // outputs x 128 of overlap
    QivXpaMxSlot* slots;
};

namespace {

Layout MakeLayout(std::int32_t slots, std::int32_t channels, std::int32_t outputs)
{
    Layout l{};
    std::int64_t at = 0;
    l.record = at;
    at = qivAlign_Up8(at + std::int64_t(sizeof(QivXpaMxMixer)));
    l.accumulators = at;
    at = qivAlign_Up8(at + std::int64_t(outputs) * kBlock * std::int64_t(sizeof(float)));
    l.transforms = at;
    at = qivAlign_Up8(at + std::int64_t(outputs) * kBlock * std::int64_t(sizeof(float)));
    l.slots = at;
    at = qivAlign_Up8(at + std::int64_t(slots) * std::int64_t(sizeof(QivXpaMxSlot)));
    l.gains = at;
    at = qivAlign_Up8(at + std::int64_t(slots) * channels * outputs * std::int64_t(sizeof(float)));
    l.total = at + 7; // room to align the start of the caller's area
    return l;
}

bool ValidCounts(std::int32_t slots, std::int32_t channels, std::int32_t outputs)
{
    return slots >= 0 && channels >= 1 && channels <= QIVXPAMX_MAX_CHANNELS_PER_STREAM && outputs >= 1;
}

void ClearTransforms(QivXpaMxMixer* m)
{
    std::memset(m->transforms, 0, std::size_t(m->outputs) * kBlock * sizeof(float));
}

void ClearSlot(QivXpaMxSlot* slot, std::int32_t gainCount)
{
    float* gains = slot->gains;
    const std::int32_t index = slot->index;
    QivXpaMxMixer* mixer = slot->mixer;
    *slot = QivXpaMxSlot{};
    slot->gains = gains;
    slot->index = index;
    slot->mixer = mixer;
    std::fill(gains, gains + gainCount, 0.0f);
}

// Adds one stream's sub-frame into the accumulators, limited to the channels
// the slot has gains for and the coefficients an accumulator holds, whatever
// the stream's header claims.
void Accumulate(QivXpaMxMixer* m, const QivXpaMxSlot& slot, float* const* spectra, std::int32_t streamChannels,
                std::int32_t bands)
{
    const std::int32_t channels = std::min(streamChannels, m->channelsPerStream);
    const std::int32_t total = std::clamp(bands, 0, kBands);
    const std::int32_t start = std::clamp(slot.firstCoefficient, 0, total);
    const std::int32_t length = std::clamp(slot.coefficientCount, 0, total - start);
    if (length <= 0)
        return;
    for (std::int32_t i = 0; i < channels; ++i) {
        const float* source = spectra[i] + start;
        for (std::int32_t j = 0; j < m->outputs; ++j) {
            const float g = slot.volume * slot.gains[i * m->outputs + j];
            if (g <= kSilentGain)
                continue;
            float* target = m->accumulators + std::int64_t(j) * kBlock + start;
            if (g == 1.0f) {
                for (std::int32_t k = 0; k < length; ++k)
                    target[k] += source[k];
            } else {
                for (std::int32_t k = 0; k < length; ++k)
                    target[k] += source[k] * g;
            }
        }
    }
}

bool MixSlot(QivXpaMxMixer* m, const QivXpaMxSlot& slot)
{
    if (slot.decoder == nullptr || slot.paused != 0)
        return false;
    std::int32_t needsFrame = 1;
    if (qivXpa_NeedsFrame(slot.decoder, &needsFrame) != QIVXPA_OK || needsFrame != 0)
        return false;
    std::int32_t produced = 0;
    if (qivXpa_DecodeSpectrum(slot.decoder, &produced) != QIVXPA_OK || produced <= 0)
        return false;
    // Room for every channel a decoder can have, so that a stream with more
    // channels than the slot has gains for still plays its first ones.
    float* spectra[QIVXPAMX_MAX_CHANNELS_PER_STREAM] = {};
    std::int32_t channels = 0;
    std::int32_t bands = 0;
    if (qivXpa_GetSpectra(slot.decoder, spectra, QIVXPAMX_MAX_CHANNELS_PER_STREAM, &channels, &bands) != QIVXPA_OK)
        return false;
    Accumulate(m, slot, spectra, channels, bands);
    return true;
}

} // namespace

int qivXpaMx_InitializeLibrary()
{
    if (g_references.fetch_add(1) == 0)
        qivXpa_InitializeLibrary();
    return QIVXPAMX_OK;
}

int qivXpaMx_FinalizeLibrary()
{
    int current = g_references.load();
    while (current > 0 && !g_references.compare_exchange_weak(current, current - 1)) {
    }
    if (current == 1)
        qivXpa_FinalizeLibrary();
    return QIVXPAMX_OK;
}

int qivXpaMx_CalculateWorkSize(std::int32_t slots, std::int32_t channelsPerStream, std::int32_t outputs,
                               std::int32_t* workSize)
{
    if (workSize == nullptr)
        return QIVXPAMX_ERR_INVALID;
    *workSize = 0;
    if (!ValidCounts(slots, channelsPerStream, outputs))
        return QIVXPAMX_ERR_RANGE;
    const Layout l = MakeLayout(slots, channelsPerStream, outputs);
    if (l.total > 0x7FFFFFFF)
        return QIVXPAMX_ERR_LAYOUT;
    *workSize = std::int32_t(l.total);
    return QIVXPAMX_OK;
}

int qivXpaMx_Create(std::int32_t slots, std::int32_t channelsPerStream, std::int32_t outputs, void* work,
                    std::int32_t workSize, QivXpaMxMixer** mixer)
{
    if (g_references.load() <= 0)
        return QIVXPAMX_ERR_NOT_INITIALIZED;
    if (work == nullptr || mixer == nullptr)
        return QIVXPAMX_ERR_INVALID;
    *mixer = nullptr;
    std::int32_t needed = 0;
    const int sized = qivXpaMx_CalculateWorkSize(slots, channelsPerStream, outputs, &needed);
    if (sized != QIVXPAMX_OK)
        return sized;
    if (workSize < needed)
        return QIVXPAMX_ERR_NO_ROOM;
    std::memset(work, 0, std::size_t(workSize));
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    auto* base = reinterpret_cast<std::uint8_t*>((address + 7) & ~std::uintptr_t(7));
    const Layout l = MakeLayout(slots, channelsPerStream, outputs);
    auto* m = new (base + l.record) QivXpaMxMixer{};
    m->outputs = outputs;
    m->channelsPerStream = channelsPerStream;
    m->slotCount = slots;
    m->accumulators = reinterpret_cast<float*>(base + l.accumulators);
    m->transforms = reinterpret_cast<float*>(base + l.transforms);
    m->slots = reinterpret_cast<QivXpaMxSlot*>(base + l.slots);
    auto* gains = reinterpret_cast<float*>(base + l.gains);
    const std::int32_t gainCount = channelsPerStream * outputs;
    for (std::int32_t s = 0; s < slots; ++s) {
        QivXpaMxSlot* slot = new (&m->slots[s]) QivXpaMxSlot{};
        slot->gains = gains + std::int64_t(s) * gainCount;
        slot->index = s;
        slot->mixer = m;
    }
    qivXpaMx_Reset(m);
    *mixer = m;
    return QIVXPAMX_OK;
}

int qivXpaMx_Destroy(QivXpaMxMixer* mixer)
{
    if (mixer == nullptr)
        return QIVXPAMX_ERR_INVALID;
    ClearTransforms(mixer);
    mixer->transforms = nullptr;
    mixer->outputs = 0;
    mixer->slotCount = 0;
    return QIVXPAMX_OK;
}

int qivXpaMx_Reset(QivXpaMxMixer* mixer)
{
    if (mixer == nullptr)
        return QIVXPAMX_ERR_INVALID;
    if (mixer->transforms != nullptr)
        ClearTransforms(mixer);
    mixer->blockCounter = 0;
    return QIVXPAMX_OK;
}

int qivXpaMx_AddStream(QivXpaMxMixer* mixer, QivXpaHn decoder, std::int32_t* slotIndex)
{
    if (slotIndex != nullptr)
        *slotIndex = -1;
    if (mixer == nullptr || decoder == nullptr)
        return QIVXPAMX_ERR_INVALID;
    for (std::int32_t s = 0; s < mixer->slotCount; ++s) {
        QivXpaMxSlot* slot = &mixer->slots[s];
        if (slot->decoder != nullptr)
            continue;
        ClearSlot(slot, mixer->channelsPerStream * mixer->outputs);
        slot->decoder = decoder;
        slot->volume = 1.0f;
        slot->firstCoefficient = 0;
        slot->coefficientCount = kBands;
        if (slotIndex != nullptr)
            *slotIndex = s;
        return QIVXPAMX_OK;
    }
    return QIVXPAMX_ERR_NO_ROOM;
}

int qivXpaMx_RemoveStream(QivXpaMxMixer* mixer, std::int32_t slotIndex)
{
    if (mixer == nullptr || slotIndex < 0 || slotIndex >= mixer->slotCount)
        return QIVXPAMX_ERR_INVALID;
    ClearSlot(&mixer->slots[slotIndex], mixer->channelsPerStream * mixer->outputs);
    return QIVXPAMX_OK;
}

int qivXpaMx_SetStreamBand(QivXpaMxMixer* mixer, std::int32_t slotIndex, std::int32_t firstCoefficient,
                           std::int32_t coefficientCount)
{
    if (mixer == nullptr)
        return QIVXPAMX_ERR_INVALID;
    if (slotIndex < 0 || slotIndex >= mixer->slotCount)
        return QIVXPAMX_ERR_RANGE;
    mixer->slots[slotIndex].firstCoefficient = firstCoefficient;
    mixer->slots[slotIndex].coefficientCount = coefficientCount;
    return QIVXPAMX_OK;
}

int qivXpaMx_Mix(QivXpaMxMixer* mixer, float** outputs, std::int32_t outputCount, std::int32_t blockLength,
                 std::int32_t* samples)
{
    if (mixer == nullptr || outputs == nullptr || samples == nullptr || outputCount < 0 || blockLength < 0)
        return QIVXPAMX_ERR_INVALID;
    *samples = 0;
    if (outputCount < mixer->outputs || blockLength < kBlock)
        return QIVXPAMX_ERR_RANGE;
    for (std::int32_t j = 0; j < mixer->outputs; ++j) {
        if (outputs[j] == nullptr)
            return QIVXPAMX_ERR_INVALID;
    }
    std::memset(mixer->accumulators, 0, std::size_t(mixer->outputs) * kBlock * sizeof(float));
    // Alternating the visiting order spreads the float rounding of the sums
    // evenly over the streams.
    const bool reverse = (mixer->blockCounter & 1U) != 0;
    bool mixed = false;
    for (std::int32_t n = 0; n < mixer->slotCount; ++n) {
        const std::int32_t s = reverse ? mixer->slotCount - 1 - n : n;
        mixed = MixSlot(mixer, mixer->slots[s]) || mixed;
    }
    if (!mixed) {
        ClearTransforms(mixer);
        return QIVXPAMX_OK;
    }
    for (std::int32_t j = 0; j < mixer->outputs; ++j)
        qivXpa_InverseTransform(mixer->accumulators + std::int64_t(j) * kBlock,
                                mixer->transforms + std::int64_t(j) * kBlock, outputs[j]);
    ++mixer->blockCounter;
    *samples = kBlock;
    return QIVXPAMX_OK;
}

QivXpaMxSlot* qivXpaMx_GetSlot(QivXpaMxMixer* mixer, std::int32_t slotIndex)
{
    if (mixer == nullptr || slotIndex < 0 || slotIndex >= mixer->slotCount)
        return nullptr;
    return &mixer->slots[slotIndex];
}

std::int32_t qivXpaMx_GetSlotCount(const QivXpaMxMixer* mixer) { return mixer != nullptr ? mixer->slotCount : 0; }

std::int32_t qivXpaMx_GetChannelsPerStream(const QivXpaMxMixer* mixer)
{
    return mixer != nullptr ? mixer->channelsPerStream : 0;
}

std::int32_t qivXpaMx_GetOutputCount(const QivXpaMxMixer* mixer) { return mixer != nullptr ? mixer->outputs : 0; }

const float* qivXpaMx_GetTransformState(const QivXpaMxMixer* mixer, std::int32_t output)
{
    if (mixer == nullptr || mixer->transforms == nullptr || output < 0 || output >= mixer->outputs)
        return nullptr;
    return mixer->transforms + std::int64_t(output) * kBlock;
}
