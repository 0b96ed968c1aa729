#include "runtime/playback/parameter/QivKestoExParameterChain.h"

#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"

#include <array>
#include <bit>
#include <cstring>

// The 3D positioning inputs of a parameter set and its results written back
// as TAVEN control values.

namespace {

constexpr std::int32_t kAttributeWords = 10;
constexpr std::int32_t kControlOverrideFirst = QIVKESTOEX_3D_OVERRIDE_DISTANCE_TAVEN;
constexpr std::int32_t kNoControl = 0xFFFF;
constexpr std::int32_t kSourceRadiusWord = 6;
constexpr std::int32_t kInteriorDistanceWord = 7;
constexpr std::int32_t kMinDistanceWord = 4;
constexpr std::int32_t kFirstRandomPositionId = 189;
constexpr std::int32_t kRandomPositionIds = 5;

QivKestoEx3dSourceObj* SourceOf(const KestoSoundParameter* set)
{
    return set == nullptr ? nullptr : static_cast<QivKestoEx3dSourceObj*>(set->source3d);
}

// What the source's Update published, copied under the 3D lock: the server
// reads while an application thread moves the source.
struct SourceNow {
    QivKestoEx3dSourceParameter current{};
    QivKestoEx3dOverrides overrides{};
};

bool CopySource(const KestoSoundParameter* set, SourceNow* now)
{
    return qivKestoEx3dSource_CopyCurrent(SourceOf(set), &now->current, &now->overrides);
}

// The attribute record in the 3D group's layout (ids 99, 86 to 93, 100),
// overlaid by the set's group and then by the source's own values.
void OverlayAttributes(const KestoSoundParameter* set, const SourceNow& source, QivKestoEx3dAttributes* attributes)
{
    qivKestoEx3d_CopyDefaultAttributes(attributes);
    std::array<std::uint32_t, kAttributeWords> words{};
    std::memcpy(words.data(), attributes, sizeof(words));
    if (const std::uint32_t* group = set->groups[KESTO_GROUP_3D]; group != nullptr)
        for (std::int32_t i = 0; i < kAttributeWords; ++i)
            if (group[i] != KESTO_PARAMETER_UNSET)
                words[static_cast<std::size_t>(i)] = group[i];
    const std::uint32_t* own = source.overrides.values;
    for (std::int32_t i = 0; i < kControlOverrideFirst; ++i)
        if (own[i] != QIVKESTOEX_3D_UNSET)
            words[static_cast<std::size_t>(i)] = own[i];
    if (own[kSourceRadiusWord] == QIVKESTOEX_3D_UNSET || own[kInteriorDistanceWord] == QIVKESTOEX_3D_UNSET) {
        words[kSourceRadiusWord] = std::bit_cast<std::uint32_t>(0.0F);
        words[kInteriorDistanceWord] = words[kMinDistanceWord];
    }
    std::memcpy(attributes, words.data(), sizeof(words));
}

// The five control ids (distance, listener azimuth and elevation, source
// azimuth and elevation): the source's override, else the set's 94 to 98.
void ControlIds(const KestoSoundParameter* set, const SourceNow& source, std::int32_t* ids)
{
    for (std::int32_t i = 0; i < 5; ++i) {
        const std::uint32_t own = source.overrides.values[kControlOverrideFirst + i];
        std::int32_t number = -1;
        if (own != QIVKESTOEX_3D_UNSET && static_cast<std::int32_t>(own) != -1)
            number = static_cast<std::int32_t>(own);
        else if (static_cast<std::uint32_t>(set->fields[1 + i]) != KESTO_PARAMETER_UNSET &&
                 set->fields[1 + i] != kNoControl)
            number = set->fields[1 + i];
        ids[i] = number >= 0 ? KESTO_CONTROL_CUE_SHEET + (number & 0xFFFF) : -1;
    }
}

} // namespace

std::int32_t qivKestoSoundParameter_Is3dActive(const KestoSoundParameter* set)
{
    if (SourceOf(set) == nullptr)
        return 0;
    return set->listener3d != nullptr || qivKestoEx3d_HasAnyListener() != 0 ? 1 : 0;
}

std::int32_t qivKestoSoundParameter_HasRandomPosition(const KestoSoundParameter* set)
{
    return set != nullptr && set->groups[KESTO_GROUP_RANDOM_POSITION] != nullptr ? 1 : 0;
}

std::int32_t qivKestoSoundParameter_HasSourceUpVector(const KestoSoundParameter* set)
{
    SourceNow source;
    if (!CopySource(set, &source))
        return 0;
    const QivKestoExVector& up = source.current.upward;
    return up.x != 0.0F || up.y != 0.0F || up.z != 0.0F ? 1 : 0;
}

std::int32_t qivKestoSoundParameter_GetRandomPositionSettings(const KestoSoundParameter* set,
                                                              QivKestoEx3dSourceRandomPositionConfig* out)
{
    if (out == nullptr)
        return 0;
    qivKestoEx3d_GetDefaultRandomPositionSettings(out);
    std::int32_t changed = 0;
    std::array<std::uint32_t, kRandomPositionIds> words{};
    std::memcpy(words.data(), out, sizeof(words));
    for (std::int32_t i = 0; i < kRandomPositionIds; ++i) {
        const std::uint32_t* value = nullptr;
        const std::uint8_t* flag = nullptr;
        if (qivKestoSoundParameter_Find(set, kFirstRandomPositionId + i, &value, &flag) != 0 &&
            *value != KESTO_PARAMETER_UNSET) {
            words[static_cast<std::size_t>(i)] = *value;
            changed |= *flag;
        }
    }
    std::memcpy(out, words.data(), sizeof(words));
    return changed;
}

void qivKestoSoundParameter_CalculateRandomPosition(const KestoSoundParameter* set, QivKestoExRngObj* rng,
                                                    QivKestoEx3dRandomPositionResult* result)
{
    SourceNow source;
    if (result == nullptr || !CopySource(set, &source))
        return;
    QivKestoEx3dSourceRandomPositionConfig settings{};
    qivKestoSoundParameter_GetRandomPositionSettings(set, &settings);
    qivKestoEx3dSource_CalculateRandomPosition(&source.current, &settings, rng, result);
}

void qivKestoSoundParameter_ApplyRandomOffset(const KestoSoundParameter* set, const QivKestoExVector* offset,
                                              QivKestoEx3dSourceParameter* scratch)
{
    if (set == nullptr || offset == nullptr || scratch == nullptr)
        return;
    QivKestoEx3dSourceRandomPositionConfig settings{};
    qivKestoSoundParameter_GetRandomPositionSettings(set, &settings);
    qivKestoEx3d_ApplyRandomOffset(&settings, offset, scratch);
}

bool qivKestoSoundParameter_GetRandomOffsetPosition(const KestoSoundParameter* set, const QivKestoExVector* offset,
                                                    QivKestoExVector* position)
{
    SourceNow source;
    if (position == nullptr || !CopySource(set, &source))
        return false;
    QivKestoEx3dSourceParameter scratch{};
    qivKestoEx3dSource_InitParameters(&scratch);
    qivKestoEx3dSource_CopyOrientation(&source.current, &scratch);
    qivKestoSoundParameter_ApplyRandomOffset(set, offset, &scratch);
    *position = scratch.position;
    return true;
}

void qivKestoSoundParameter_CallRandomPositionResultHook(const KestoSoundParameter* set,
                                                         const QivKestoExVector* offset)
{
    QivKestoEx3dSourceObj* source = SourceOf(set);
    SourceNow now;
    if (offset == nullptr || !CopySource(set, &now) || source->resultCallback == nullptr)
        return;
    const QivKestoEx3dRandomPositionInfo info{source, now.current.position, *offset};
    source->resultCallback(source->resultUser, &info);
}

std::int32_t qivKestoSoundParameter_Calculate3dControls(KestoSoundParameter* set, QivKestoEx3dResult* result)
{
    if (result == nullptr || qivKestoSoundParameter_Is3dActive(set) == 0)
        return 0;
    SourceNow source;
    if (!CopySource(set, &source))
        return 0;
    auto* listener = static_cast<QivKestoEx3dListenerObj*>(set->listener3d);
    if (listener == nullptr)
        listener = qivKestoEx3d_FindNearestListener(&source.current);
    QivKestoEx3dListenerParameter heard{};
    if (!qivKestoEx3dListener_CopyCurrent(listener, &heard))
        return 0;
    QivKestoEx3dAttributes attributes{};
    OverlayAttributes(set, source, &attributes);
    ControlIds(set, source, attributes.tavenControlIds);
    *result = QivKestoEx3dResult{};
    qivKestoEx3d_Calculate(&heard, &source.current, &attributes, result);

    const std::int32_t* ids = attributes.tavenControlIds;
    if (ids[0] >= 0)
        qivKestoSoundParameter_SetValue(set->parent, ids[0], std::bit_cast<std::uint32_t>(result->normalizedDistance), -1);
    const float maxDelta = source.current.maxAngleTavenDelta;
    const std::array<float, 4> angles{result->azimuth * 0.0027777778F + 0.5F, result->elevation * 0.0055555557F + 0.5F,
                                      result->sourceAzimuth * 0.0055555557F,
                                      result->sourceElevation * 0.0055555557F + 0.5F};
    for (std::size_t i = 0; i < angles.size(); ++i)
        if (ids[i + 1] >= 0)
            qivKestoSoundParameter_SetWrappedControl(set, ids[i + 1], angles[i], maxDelta);
    return 1;
}
