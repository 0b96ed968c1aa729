#pragma once

#include "runtime/dsp/QivKfxDelayBuffer.h"
#include "runtime/dsp/QivKfxIirFilter.h"
#include "runtime/dsp/QivKfxMixing.h"
#include "runtime/effects/QivKfxInterface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

// What the built-in effects share: the check of a creation record, the
// carving of a work area (the same walk sizes it and lays it out, so the two
// cannot disagree), parameter storage and the tail rule.

namespace QivKfx {

inline bool Usable(const KfxConfig* c)
{
    return c != nullptr && c->num_input_channels != 0 && c->num_output_channels != 0 && c->sampling_rate != 0 &&
           c->max_samples_per_process != 0;
}

inline std::uint32_t MaxChannels(const KfxConfig& c) { return std::max(c.num_input_channels, c.num_output_channels); }

inline float ConfigValue(const KfxConfig& c, std::uint32_t index, float fallback)
{
    return c.config_values != nullptr && index < c.num_config_values ? c.config_values[index] : fallback;
}

// A bump cursor: with no base it only counts, so CalculateWorkSize and
// Create walk the same layout.
class Carve {
public:
    // The handle starts at the area rounded up to 16 bytes: that slack is
    // part of every work size.
    explicit Carve(void* base = nullptr)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(base);
        const std::uintptr_t start = (address + 15) & ~std::uintptr_t(15);
        start_ = base != nullptr ? reinterpret_cast<std::uint8_t*>(start) : nullptr;
        slack_ = base != nullptr ? start - address : 15;
    }
    template <class T>
    T* Take(std::size_t count = 1, std::size_t alignment = 16)
    {
        offset_ = (offset_ + alignment - 1) & ~(alignment - 1);
        T* at = start_ != nullptr ? reinterpret_cast<T*>(start_ + offset_) : nullptr;
        offset_ += sizeof(T) * count;
        return at;
    }
    void* TakeBytes(std::size_t bytes) { return Take<std::uint8_t>(bytes); }
    // True for a sizing walk, which has no area.
    bool Counting() const { return start_ == nullptr; }
    std::size_t Used() const { return slack_ + offset_; }
    // What was taken, without the start's alignment slack.
    std::size_t Taken() const { return offset_; }

private:
    std::uint8_t* start_ = nullptr;
    std::size_t slack_ = 0;
    std::size_t offset_ = 0;
};

// Carves a delay line of `channels` x `length` samples and sets it up in
// place; a sizing walk passes no line.
inline void CarveDelayLine(Carve& carve, QivKfxDelayBuffer* line, std::uint32_t channels, std::uint32_t length)
{
    void* work = carve.TakeBytes(qivkfx_delay_buffer_calc_work_size(channels, length));
    if (line != nullptr)
        qivkfx_delay_buffer_init(line, channels, length, work);
}

inline std::int32_t SizeOrFail(std::size_t bytes)
{
    return bytes > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(bytes);
}

// The start of a creation: the handle at the start of the carved area with
// its first `clear` bytes zeroed, when the area of `size` bytes holds the
// `needed` bytes of the effect's work size; null when there is no area, it
// is short, or the work size refused the creation record (below 0).
template <class Handle>
Handle* TakeHandle(Carve& carve, std::int32_t size, std::int32_t needed, std::size_t clear = sizeof(Handle))
{
    if (carve.Counting() || needed < 0 || size < needed)
        return nullptr;
    Handle* h = carve.Take<Handle>();
    std::memset(static_cast<void*>(h), 0, clear);
    return h;
}

// Parameter counts that an effect's creation values decide: the matrices'
// rows x columns (0 for a shape they refuse) and the equalisers' bands x
// the values of one band.
std::uint32_t MatrixParameterCount(const KfxConfig& c);
std::uint32_t BandEqParameterCount(const KfxConfig& c, bool split);

// Parameters: stored as given, applied later.
struct Parameters {
    float* values;
    std::uint32_t count;

    void Set(std::uint32_t index, float value) const
    {
        if (index < count)
            values[index] = value;
    }
    float Get(std::uint32_t index) const { return index < count ? values[index] : 0.0F; }
};

// Effects with memory keep processing silence until their tail has rung
// out, then report silent results and clear their memory once.
// `deferClear` moves the clearing to the next non-silent block.
struct Tail {
    std::uint32_t silentSamples = 0;
    std::uint32_t length = 0;
    std::uint8_t holding = 0;
    std::uint8_t clearPending = 0;
    std::uint8_t deferClear = 0;

    // True when the block is to be processed; `clear` asks for the memory
    // to be cleared now.
    bool Step(bool silent, std::uint32_t samples, bool& clear)
    {
        clear = false;
        if (!silent) {
            silentSamples = 0;
            holding = 1;
            if (clearPending != 0) {
                clear = true;
                clearPending = 0;
            }
            return true;
        }
        if (silentSamples <= length) {
            silentSamples += samples;
            return true;
        }
        if (holding != 0) {
            holding = 0;
            if (deferClear != 0)
                clearPending = 1;
            else
                clear = true;
        }
        return false;
    }
    void Reset()
    {
        silentSamples = 0;
        holding = 0;
        clearPending = 0;
    }
};

// The reset of an effect whose memory rings out by its `tail`: the tail
// starts over and the memory is cleared.
template <class Handle, void (*ClearMemory)(Handle&)>
void ResetTail(KfxHn handle)
{
    Handle& h = *static_cast<Handle*>(handle);
    h.tail.Reset();
    ClearMemory(h);
}

// Steps the tail at the start of a block: clears the memory when the tail
// asks for it, and answers false (a silent result) when the block is skipped.
template <class ClearMemory>
bool EnterBlock(Tail& tail, std::int32_t silent, std::uint32_t samples, std::int32_t* result,
                ClearMemory&& clearMemory)
{
    bool clear = false;
    const bool run = tail.Step(silent != 0, samples, clear);
    if (clear)
        clearMemory();
    if (!run)
        *result = 1;
    return run;
}

inline void ClearChannels(float* const* out, std::uint32_t from, std::uint32_t to, std::uint32_t samples)
{
    for (std::uint32_t c = from; c < to; ++c)
        std::fill(out[c], out[c] + samples, 0.0F);
}

inline void CopyChannels(const float* const* in, float* const* out, std::uint32_t channels, std::uint32_t samples)
{
    for (std::uint32_t c = 0; c < channels; ++c)
        if (out[c] != in[c])
            std::memmove(out[c], in[c], sizeof(float) * samples);
}

inline float Clamp(float v, float lo, float hi) { return v >= hi ? hi : std::max(v, lo); }

// A level in millibels as a linear gain: 0 at or below -10000 mB; the
// capped form gives at most 1.
inline float MillibelLevel(float mB, bool capped)
{
    if (mB <= -10000.0F)
        return 0.0F;
    if (capped && mB >= 0.0F)
        return 1.0F;
    return std::pow(10.0F, mB / 2000.0F);
}

// The coefficients of a low or high shelf.
inline QivKfxBiquadCoefs ShelfCoefs(bool lowShelf, float rate, float hz, float q, float gain)
{
    float den[3];
    float num[3];
    if (lowShelf)
        qivkfx_iir_filter_calc_lowshelf(rate, hz, q, gain, den, num);
    else
        qivkfx_iir_filter_calc_highshelf(rate, hz, q, gain, den, num);
    QivKfxBiquadCoefs coefs;
    qivkfx_biquad_normalize(&coefs, den, num);
    return coefs;
}

// The parameter operations of a handle that keeps `Count` values in
// `params`: an index at or beyond the count is ignored and reads as 0.
template <class Handle, std::uint32_t Count>
void StoreParameter(KfxHn handle, std::uint32_t index, float value)
{
    if (index < Count)
        static_cast<Handle*>(handle)->params[index] = value;
}

template <class Handle, std::uint32_t Count>
float StoredParameter(KfxHn handle, std::uint32_t index)
{
    return index < Count ? static_cast<const Handle*>(handle)->params[index] : 0.0F;
}

// The same for a handle whose count depends on what it is.
template <class Handle, std::uint32_t (*Count)(const Handle&)>
void StoreCountedParameter(KfxHn handle, std::uint32_t index, float value)
{
    Handle& h = *static_cast<Handle*>(handle);
    if (index < Count(h))
        h.params[index] = value;
}

template <class Handle, std::uint32_t (*Count)(const Handle&)>
float StoredCountedParameter(KfxHn handle, std::uint32_t index)
{
    const Handle& h = *static_cast<const Handle*>(handle);
    return index < Count(h) ? h.params[index] : 0.0F;
}

// The channel count of a handle that takes and gives as many channels.
template <class Handle, std::uint32_t Handle::*Channels>
void EqualChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    *inputs = *outputs = static_cast<std::int32_t>(static_cast<const Handle*>(handle)->*Channels);
}

// The channel counts of a handle that keeps them in `inputs` and `outputs`.
template <class Handle>
void HandleChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    *inputs = static_cast<std::int32_t>(static_cast<const Handle*>(handle)->inputs);
    *outputs = static_cast<std::int32_t>(static_cast<const Handle*>(handle)->outputs);
}

// A bus buffer pool's shared slot: state 2, and per channel its published
// samples, how many are available and how many a reader consumed.
inline constexpr std::uint32_t QIVKFX_POOL_PUBLISHED = 2;

struct QivKfxPoolSlotChannel {
    float* samples;
    std::uint32_t available;
    std::uint32_t consumed;
};
static_assert(sizeof(QivKfxPoolSlotChannel) == 16);

inline QivKfxPoolSlotChannel PoolChannel(const QivKfxSharedBuffer& slot, std::uint32_t channel)
{
    QivKfxPoolSlotChannel entry;
    std::memcpy(&entry, slot.channels[channel], sizeof entry);
    return entry;
}

inline void SetPoolChannel(QivKfxSharedBuffer& slot, std::uint32_t channel, const QivKfxPoolSlotChannel& entry)
{
    std::memcpy(slot.channels[channel], &entry, sizeof entry);
}

} // namespace QivKfx
