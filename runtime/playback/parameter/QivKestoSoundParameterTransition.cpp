#include "runtime/playback/parameter/QivKestoSoundParameterTransition.h"

#include "runtime/codec/QivKestoCurve.h"
#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"

#include <bit>

static_assert(sizeof(KestoSoundParameterTransition) <= QIVKESTOEX_PARAMETER_BLOCK_PAYLOAD);

namespace {

std::int32_t g_liveTransitions = 0;

bool IsBusParameter(std::int32_t parameter) { return parameter == 210 || parameter == 211; }

bool Same(const KestoSoundParameterTransition& entry, std::int32_t parameter, std::int16_t index)
{
    if (entry.parameter != parameter)
        return false;
    return !IsBusParameter(parameter) || entry.index == index;
}

void Write(KestoSoundParameter* set, std::int32_t parameter, float value, std::int16_t index)
{
    qivKestoSoundParameter_SetValue(set, parameter, std::bit_cast<std::uint32_t>(value),
                                    static_cast<std::int32_t>(index));
}

} // namespace

KestoSoundParameterTransition* qivKestoSoundParameter_FindTransition(const KestoSoundParameter* set,
                                                                     std::int32_t parameter, std::int16_t index)
{
    if (set == nullptr)
        return nullptr;
    for (KestoSoundParameterTransition* entry = set->transitions; entry != nullptr; entry = entry->next)
        if (Same(*entry, parameter, index))
            return entry;
    return nullptr;
}

void qivKestoSoundParameter_SetTransition(KestoSoundParameter* set, std::int32_t parameter,
                                          std::uint32_t startTime, float startValue, float endValue,
                                          std::uint32_t duration, std::int32_t curveType, float curveStrength,
                                          std::uint8_t looping, std::uint8_t paused, std::int16_t index)
{
    if (set == nullptr)
        return;
    KestoSoundParameterTransition* previous = nullptr;
    KestoSoundParameterTransition* entry = set->transitions;
    while (entry != nullptr && !Same(*entry, parameter, index)) {
        previous = entry;
        entry = entry->next;
    }
    if (duration == 0) {
        Write(set, parameter, endValue, index);
        if (entry != nullptr) {
            (previous != nullptr ? previous->next : set->transitions) = entry->next;
            qivKestoExParameterBlock_Free(entry);
            --g_liveTransitions;
        }
        return;
    }
    if (entry == nullptr) {
        Write(set, parameter, startValue, index);
        entry = static_cast<KestoSoundParameterTransition*>(qivKestoExParameterBlock_Allocate(set->block_pool));
        if (entry == nullptr)
            return;
        ++g_liveTransitions;
        entry->next = set->transitions;
        set->transitions = entry;
    }
    entry->change = endValue - startValue;
    entry->start_value = startValue;
    entry->curve_type = curveType;
    entry->curve_strength = curveStrength;
    entry->start_time = startTime;
    entry->duration = duration;
    entry->parameter = parameter;
    entry->looping = looping;
    entry->paused = paused;
    entry->index = index;
}

void qivKestoSoundParameter_CopyTransitions(KestoSoundParameter* destination, const KestoSoundParameter* source)
{
    if (destination == nullptr || source == nullptr || destination->transitions != nullptr)
        return;
    for (const KestoSoundParameterTransition* entry = source->transitions; entry != nullptr; entry = entry->next) {
        auto* copy =
            static_cast<KestoSoundParameterTransition*>(qivKestoExParameterBlock_Allocate(destination->block_pool));
        if (copy == nullptr)
            return;
        *copy = *entry;
        copy->next = destination->transitions;
        destination->transitions = copy;
        ++g_liveTransitions;
    }
}

std::int32_t qivKestoSoundParameter_GetTransitionCount() { return g_liveTransitions; }

void qivKestoSoundParameter_FreeTransitions(KestoSoundParameter* set)
{
    if (set == nullptr)
        return;
    KestoSoundParameterTransition* entry = set->transitions;
    while (entry != nullptr) {
        KestoSoundParameterTransition* next = entry->next;
        qivKestoExParameterBlock_Free(entry);
        --g_liveTransitions;
        entry = next;
    }
    set->transitions = nullptr;
}

void qivKestoSoundParameter_StepTransitions(KestoSoundParameter* set, std::uint32_t now, std::uint32_t delta)
{
    if (set == nullptr)
        return;
    KestoSoundParameterTransition* previous = nullptr;
    KestoSoundParameterTransition* entry = set->transitions;
    while (entry != nullptr) {
        KestoSoundParameterTransition* next = entry->next;
        if (entry->paused != 0) {
            entry->start_time += delta;
            previous = entry;
            entry = next;
            continue;
        }
        const std::uint32_t elapsed = now - entry->start_time;
        bool ended = false;
        float t = 0.0F;
        if (entry->looping != 0) {
            t = static_cast<float>(elapsed % entry->duration) / static_cast<float>(entry->duration);
        } else if (elapsed >= entry->duration) {
            t = 1.0F;
            ended = true;
        } else {
            t = static_cast<float>(elapsed) / static_cast<float>(entry->duration);
        }
        const float value =
            qivKesto_CalculateCurve(entry->curve_type, t, entry->curve_strength) * entry->change + entry->start_value;
        Write(set, entry->parameter, value, entry->index);
        if (ended) {
            (previous != nullptr ? previous->next : set->transitions) = next;
            qivKestoExParameterBlock_Free(entry);
            --g_liveTransitions;
        } else {
            previous = entry;
        }
        entry = next;
    }
}
