#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"

#include "runtime/base/QivErr.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/parameter/QivKestoExTween.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTransition.h"

#include <bit>
#include <cmath>

std::int32_t qivKestoSoundParameter_AttachTween(KestoSoundParameter* set, QivKestoExTween* tween)
{
    if (set == nullptr || tween == nullptr)
        return 0;
    for (std::int32_t i = 0; i < set->tween_count; ++i)
        if (set->tweens[i] == tween)
            return 1;
    if (set->tween_count >= KESTO_PARAMETER_MAX_TWEENS) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2013102360:Failed to add Tween. The maximum size of Tweens is %d.",
                       KESTO_PARAMETER_MAX_TWEENS);
        return 0;
    }
    set->tweens[set->tween_count++] = tween;
    qivKestoExTween_AddRef(tween);
    qivKestoSoundParameter_MarkChanged(set);
    return 1;
}

void qivKestoSoundParameter_DetachAllTweens(KestoSoundParameter* set)
{
    if (set == nullptr || set->tween_count == 0)
        return;
    for (std::int32_t i = 0; i < set->tween_count; ++i) {
        qivKestoExTween_Release(set->tweens[i]);
        set->tweens[i] = nullptr;
    }
    set->tween_count = 0;
    qivKestoSoundParameter_MarkChanged(set);
}

namespace {

std::uint32_t NowMs() { return static_cast<std::uint32_t>(qivKestoLog_GetTimeStamp() / 1000U); }

void Start(KestoSoundParameter* set, std::int32_t id, float target, std::uint32_t duration,
           std::int32_t curveType, float curveStrength, std::uint8_t repeat, std::uint8_t paused,
           std::int32_t bus)
{
    std::uint32_t current = 0;
    if (qivKestoSoundParameter_GetCurrent(set, id, bus, &current) == 0)
        return;
    qivKestoSoundParameter_SetTransition(set, id, NowMs(), std::bit_cast<float>(current), target, duration,
                                         curveType, curveStrength, repeat, paused, static_cast<std::int16_t>(bus));
}

} // namespace

void qivKestoSoundParameter_StartTransition(KestoSoundParameter* set, std::int32_t id, float target,
                                            std::uint32_t duration, std::int32_t curveType, float curveStrength)
{
    Start(set, id, target, duration, curveType, curveStrength, 0, 0, -1);
}

void qivKestoSoundParameter_StartTransitionEx(KestoSoundParameter* set, std::int32_t id, float target,
                                              std::uint32_t duration, std::int32_t curveType, float curveStrength,
                                              std::uint8_t repeat, std::uint8_t paused)
{
    Start(set, id, target, duration, curveType, curveStrength, repeat, paused, -1);
}

void qivKestoSoundParameter_StartTransitionAtVelocity(KestoSoundParameter* set, std::int32_t id, float target,
                                                      float velocity, std::int32_t curveType, float curveStrength,
                                                      std::int32_t bus)
{
    std::uint32_t current = 0;
    if (qivKestoSoundParameter_GetCurrent(set, id, bus, &current) == 0)
        return;
    // Not-a-number fails this test too, so no duration is made from it.
    if (!(velocity >= 0.0001F)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2013102477:Velocity must be higher than +0.");
        return;
    }
    // In single precision 0.8 / 0.4 stays exactly 2000 ms.
    const float duration = std::fabs((target - std::bit_cast<float>(current)) / velocity * 1000.0F);
    const auto ms = static_cast<std::uint32_t>(duration < 4294967040.0F ? duration : 4294967040.0F);
    qivKestoSoundParameter_SetTransition(set, id, NowMs(), std::bit_cast<float>(current), target, ms, curveType,
                                         curveStrength, 0, 0, static_cast<std::int16_t>(bus));
}

std::int32_t qivKestoSoundParameter_GetTransitionState(const KestoSoundParameter* set, std::int32_t id)
{
    if (set == nullptr)
        return 0;
    for (const KestoSoundParameterTransition* entry = set->transitions; entry != nullptr; entry = entry->next)
        if (entry->parameter == id)
            return entry->paused != 0 ? 2 : 1;
    return 0;
}

void qivKestoSoundParameter_AdvanceAllTransitions(std::uint32_t now, std::uint32_t timeValue)
{
    const std::int32_t live = qivKestoSoundParameter_GetTransitionCount();
    if (live <= 0)
        return;
    std::int32_t stepped = 0;
    for (KestoSoundParameter* set = qivKestoSoundParameter_GetFirst(); set != nullptr && stepped < live;
         set = set->registry_next) {
        if (set->transitions == nullptr)
            continue;
        qivKestoSoundParameter_StepTransitions(set, now, timeValue);
        ++stepped;
    }
}
