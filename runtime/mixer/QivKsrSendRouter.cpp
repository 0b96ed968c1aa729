#include "runtime/mixer/QivKsrSendRouter.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/mixer/QivKsrBusMixer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t kMaxChannels = 16;

void SetIdentity(float* matrix, std::int32_t inputs, std::int32_t outputs)
{
    std::fill(matrix, matrix + inputs * outputs, 0.0F);
    for (std::int32_t i = 0; i < std::min(inputs, outputs); ++i)
        matrix[i * outputs + i] = 1.0F;
}

bool IsIdentity(const float* matrix, std::int32_t inputs, std::int32_t outputs)
{
    for (std::int32_t i = 0; i < inputs; ++i)
        for (std::int32_t j = 0; j < outputs; ++j)
            if (matrix[i * outputs + j] != (i == j ? 1.0F : 0.0F))
                return false;
    return true;
}

// The gain of input i into output j through slot s, from a level, a volume
// and a matrix.
inline float Gain(std::uint8_t type, float level, float volume, const float* matrix, std::int32_t outputs,
                  std::int32_t i, std::int32_t j)
{
    switch (type) {
    case QIVKSR_SEND_POST_PAN:
        return level * volume * matrix[i * outputs + j];
    case QIVKSR_SEND_POST_VOLUME:
        return i == j ? level * volume : 0.0F;
    case QIVKSR_SEND_PRE_VOLUME:
        return i == j ? level : 0.0F;
    default:
        return 0.0F;
    }
}

// The bus that slot `s` adds into, or null when the slot mixes nothing: no
// destination, a level of 0 that no ramp moves, a bus the mixer lacks.
QivKsrBus* RoutedBus(const QivKsrSendRouter* r, QivKsrBusMixer* mixer, std::int32_t s, bool ramp)
{
    const std::int32_t d = r->destinations[s];
    if (d < 0 || (!ramp && r->currentLevels[s] == 0.0F))
        return nullptr;
    return qivKsrBusMixer_GetBus(mixer, d);
}

std::int32_t FindSlot(const QivKsrSendRouter* r, std::int32_t destination)
{
    for (std::int32_t s = 0; s < r->numSlots; ++s)
        if (r->destinations[s] == destination)
            return s;
    return -1;
}

} // namespace

std::int32_t qivKsrSendRouter_CalculateWorkSize(std::int32_t slots, std::int32_t inputs, std::int32_t outputs)
{
    if (inputs > kMaxChannels || outputs > kMaxChannels) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024082701", -2);
        return -1;
    }
    return slots * 10 + 84 + inputs * outputs * 8;
}

QivKsrSendRouter* qivKsrSendRouter_Create(std::int32_t slots, std::int32_t inputs, std::int32_t outputs, void* work,
                                          std::int32_t workSize)
{
    if (inputs > kMaxChannels || outputs > kMaxChannels) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024082702", -2);
        return nullptr;
    }
    if (slots < 0 || inputs < 0 || outputs < 0)
        return nullptr;
    QivWorkArea area;
    qivWorkArea_Initialize(work, std::size_t(std::max(workSize, 0)), &area);
    auto* r = static_cast<QivKsrSendRouter*>(qivWorkArea_Allocate(&area, sizeof(QivKsrSendRouter), 16));
    auto* floats = static_cast<float*>(
        qivWorkArea_Allocate(&area, sizeof(float) * std::size_t(2 * slots + 2 * inputs * outputs), 4));
    auto* bytes = static_cast<std::int8_t*>(qivWorkArea_Allocate(&area, std::size_t(2 * slots), 1));
    if (r == nullptr || floats == nullptr || bytes == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(r), 0, sizeof(QivKsrSendRouter));
    r->numSlots = slots;
    r->numInputs = inputs;
    r->numOutputs = outputs;
    r->currentLevels = floats;
    r->targetLevels = floats + slots;
    r->currentMatrix = floats + 2 * slots;
    r->targetMatrix = r->currentMatrix + inputs * outputs;
    r->destinations = bytes;
    r->types = reinterpret_cast<std::uint8_t*>(bytes + slots);
    std::fill(r->currentLevels, r->currentLevels + 2 * slots, 0.0F);
    std::fill(r->types, r->types + slots, std::uint8_t{0});
    qivKsrSendRouter_ClearSends(r);
    r->currentVolume = r->targetVolume = 1.0F;
    SetIdentity(r->currentMatrix, inputs, outputs);
    SetIdentity(r->targetMatrix, inputs, outputs);
    return r;
}

void qivKsrSendRouter_Reset(QivKsrSendRouter* r)
{
    r->currentVolume = r->targetVolume = 1.0F;
    SetIdentity(r->currentMatrix, r->numInputs, r->numOutputs);
    SetIdentity(r->targetMatrix, r->numInputs, r->numOutputs);
}

void qivKsrSendRouter_ClearSends(QivKsrSendRouter* r) { std::fill(r->destinations, r->destinations + r->numSlots, std::int8_t{-1}); }

// Setters mark the router changed only when a target moves: the voices'
// owners set the same levels every frame, and a change costs the next block
// a ramp.
void qivKsrSendRouter_SetMatrix(QivKsrSendRouter* r, std::int32_t rows, std::int32_t columns, const float* values)
{
    const std::int32_t usedRows = std::min(rows, r->numInputs);
    const std::int32_t usedColumns = std::min(columns, r->numOutputs);
    bool moved = false;
    for (std::int32_t i = 0; i < r->numInputs; ++i)
        for (std::int32_t j = 0; j < r->numOutputs; ++j) {
            const float value = i < usedRows && j < usedColumns ? values[i * columns + j] : 0.0F;
            float& target = r->targetMatrix[i * r->numOutputs + j];
            moved = moved || target != value;
            target = value;
        }
    if (moved)
        r->changed = 1;
}

std::int32_t qivKsrSendRouter_SetSend(QivKsrSendRouter* r, std::int32_t destination, std::int32_t type, float level)
{
    std::int32_t s = FindSlot(r, destination);
    if (s >= 0) {
        if (r->types[s] != std::uint8_t(type) || r->targetLevels[s] != level)
            r->changed = 1;
        r->types[s] = std::uint8_t(type);
        r->targetLevels[s] = level;
        return 1;
    }
    r->changed = 1;
    s = FindSlot(r, -1);
    if (s < 0)
        return 0;
    r->destinations[s] = std::int8_t(destination);
    r->types[s] = std::uint8_t(type);
    r->currentLevels[s] = r->targetLevels[s] = level;
    return 1;
}

void qivKsrSendRouter_SetSendLevel(QivKsrSendRouter* r, std::int32_t destination, float level)
{
    const std::int32_t s = FindSlot(r, destination);
    if (s < 0 || r->targetLevels[s] == level)
        return;
    r->targetLevels[s] = level;
    r->changed = 1;
}

void qivKsrSendRouter_SetVolume(QivKsrSendRouter* r, float volume)
{
    if (volume == r->targetVolume)
        return;
    r->targetVolume = volume;
    r->changed = 1;
}

void qivKsrSendRouter_Commit(QivKsrSendRouter* r)
{
    r->currentVolume = r->targetVolume;
    std::copy(r->targetMatrix, r->targetMatrix + r->numInputs * r->numOutputs, r->currentMatrix);
    std::copy(r->targetLevels, r->targetLevels + r->numSlots, r->currentLevels);
    r->changed = 0;
    r->unity = (r->currentVolume == 1.0F && IsIdentity(r->currentMatrix, r->numInputs, r->numOutputs)) ? 1 : 0;
}

void qivKsrSendRouter_Mix(QivKsrSendRouter* r, QivKsrBusMixer* mixer, std::int32_t channels, std::int32_t samples,
                          const float* const* sources)
{
    if (channels == 0 || samples == 0) {
        if (r->changed)
            qivKsrSendRouter_Commit(r);
        return;
    }
    const std::int32_t n = std::min({channels, kMaxChannels, r->numInputs});
    const bool ramp = r->changed != 0;
    for (std::int32_t s = 0; s < r->numSlots; ++s) {
        QivKsrBus* bus = RoutedBus(r, mixer, s, ramp);
        if (bus == nullptr)
            continue;
        const std::int32_t outChannels = std::min(bus->numChannels, r->numOutputs);
        std::int32_t highest = -1;
        for (std::int32_t i = 0; i < n; ++i) {
            for (std::int32_t j = 0; j < outChannels; ++j) {
                const float g0 = Gain(r->types[s], r->currentLevels[s], r->currentVolume, r->currentMatrix,
                                      r->numOutputs, i, j);
                const float g1 = ramp ? Gain(r->types[s], r->targetLevels[s], r->targetVolume, r->targetMatrix,
                                             r->numOutputs, i, j)
                                      : g0;
                if (g0 == 0.0F && g1 == 0.0F)
                    continue;
                float* out = bus->channels[j];
                const float* in = sources[i];
                if (g0 == g1) {
                    if (g0 == 1.0F)
                        for (std::int32_t k = 0; k < samples; ++k)
                            out[k] += in[k];
                    else
                        for (std::int32_t k = 0; k < samples; ++k)
                            out[k] += in[k] * g0;
                } else {
                    const float delta = (g1 - g0) / float(samples);
                    for (std::int32_t k = 0; k < samples; ++k)
                        out[k] += in[k] * (g0 + delta * float(k + 1));
                }
                highest = std::max(highest, j);
            }
        }
        if (highest >= 0) {
            const QivKsrMixedBus mixed{bus, highest};
            qivKsrSendRouter_MarkMixed(&mixed, 1, samples);
        }
    }
    if (ramp)
        qivKsrSendRouter_Commit(r);
}

std::int32_t qivKsrSendRouter_GetTaps(const QivKsrSendRouter* r, QivKsrBusMixer* mixer, std::int32_t channels,
                                      QivKestoMixTap* taps, std::int32_t maxTaps, QivKsrMixedBus* buses,
                                      std::int32_t maxBuses, std::int32_t* busCount)
{
    *busCount = 0;
    if (r->changed != 0)
        return -1;
    const std::int32_t n = std::min({channels, kMaxChannels, r->numInputs});
    std::int32_t count = 0;
    for (std::int32_t s = 0; s < r->numSlots; ++s) {
        QivKsrBus* bus = RoutedBus(r, mixer, s, false);
        if (bus == nullptr)
            continue;
        const std::int32_t outChannels = std::min(bus->numChannels, r->numOutputs);
        std::int32_t highest = -1;
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = 0; j < outChannels; ++j) {
                const float g =
                    Gain(r->types[s], r->currentLevels[s], r->currentVolume, r->currentMatrix, r->numOutputs, i, j);
                if (g == 0.0F)
                    continue;
                if (count == maxTaps)
                    return -1;
                taps[count++] = QivKestoMixTap{bus->channels[j], i, g};
                highest = std::max(highest, j);
            }
        if (highest >= 0) {
            if (*busCount == maxBuses)
                return -1;
            buses[(*busCount)++] = QivKsrMixedBus{bus, highest};
        }
    }
    return count;
}

float qivKsrSendRouter_GetSendLevel(const QivKsrSendRouter* r, std::int32_t destination)
{
    const std::int32_t s = r != nullptr ? FindSlot(r, destination) : -1;
    if (s < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2021012700:Specified Bus Route cannot be found.");
        return 0.0F;
    }
    return r->targetLevels[s];
}

float qivKsrSendRouter_GetVolume(const QivKsrSendRouter* r) { return r->targetVolume; }
float qivKsrSendRouter_GetCurrentVolume(const QivKsrSendRouter* r) { return r->currentVolume; }

std::int32_t qivKsrSendRouter_GetNumSends(const QivKsrSendRouter* r)
{
    std::int32_t n = 0;
    for (std::int32_t s = 0; s < r->numSlots; ++s)
        n += r->destinations[s] >= 0 ? 1 : 0;
    return n;
}

std::int32_t qivKsrSendRouter_GetDestination(const QivKsrSendRouter* r, std::int32_t slot)
{
    if (r == nullptr || slot < 0 || slot >= r->numSlots)
        return -1;
    return r->destinations[slot];
}

std::int32_t qivKsrSendRouter_IsChanged(const QivKsrSendRouter* r) { return r->changed; }
std::int32_t qivKsrSendRouter_IsUnity(const QivKsrSendRouter* r) { return r->unity; }
