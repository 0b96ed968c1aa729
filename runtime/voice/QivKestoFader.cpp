#include "runtime/voice/QivKestoFader.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

struct FaderModule {
    // Re-entrant: a callback of the step may create or destroy a fader.
    QivCsMutex lock;
    std::int32_t useCount = 0;
    QivKestoFader* head = nullptr;
    QivKestoFader* tail = nullptr;
    // The record the step visits next, moved on when it is unregistered.
    QivKestoFader* visitNext = nullptr;
    bool hasLastStep = false;
    std::uint64_t lastStepMs = 0;
};

FaderModule g_faders;

using FaderGuard = std::lock_guard<QivCsMutex>;

bool HasFadeOutSide(const QivKestoFader& f) { return f.sides.fadeOutVolume != nullptr; }
bool HasFadeInSide(const QivKestoFader& f) { return f.sides.fadeInVolume != nullptr; }

float Clamp01(float v) { return std::clamp(v, 0.0F, 1.0F); }

void Unregister(QivKestoFader* f)
{
    if (!f->registered)
        return;
    if (g_faders.visitNext == f)
        g_faders.visitNext = f->next;
    (f->prev != nullptr ? f->prev->next : g_faders.head) = f->next;
    (f->next != nullptr ? f->next->prev : g_faders.tail) = f->prev;
    f->prev = f->next = nullptr;
    f->registered = false;
}

void ReportVolumes(QivKestoFader& f)
{
    if (HasFadeInSide(f))
        f.sides.fadeInVolume(f.sides.fadeInUser, f.workFadeInTime < 1 ? 1.0F : f.fadeInVolume);
    if (HasFadeOutSide(f))
        f.sides.fadeOutVolume(f.sides.fadeOutUser, f.fadeOutVolume);
}

void Fade(QivKestoFader& f, std::int64_t stepMs)
{
    const std::int64_t t = f.elapsed + stepMs;
    if (HasFadeOutSide(f) && f.workFadeOutTime >= 0 && t >= f.workFadeOutOffset) {
        const float v = f.workFadeOutTime < 1
                            ? 0.0F
                            : Clamp01((1.0F - static_cast<float>(t - f.workFadeOutOffset) /
                                                  static_cast<float>(f.workFadeOutTime)) *
                                      f.sides.startVolume);
        f.sides.fadeOutVolume(f.sides.fadeOutUser, v);
        f.fadeOutVolume = v;
    }
    if (HasFadeInSide(f) && t >= f.workFadeInOffset) {
        const float v = f.workFadeInTime < 1 ? Clamp01(f.sides.endVolume)
                                             : Clamp01(static_cast<float>(t - f.workFadeInOffset) /
                                                       static_cast<float>(f.workFadeInTime) * f.sides.endVolume);
        f.sides.fadeInVolume(f.sides.fadeInUser, v);
        const float before = f.fadeInVolume;
        f.fadeInVolume = v;
        if (before <= 0.0F && v > 0.0F && f.sides.fadeInStart != nullptr)
            f.sides.fadeInStart(f.sides.fadeInUser);
    }
    f.elapsed = t;
    if (HasFadeOutSide(f)) {
        // The fading-out side keeps playing for the end delay after its
        // fade, then is told to finish, and the fade is done once it has.
        if (t - f.workFadeOutOffset < static_cast<std::int64_t>(f.workFadeOutEndDelay) + f.workFadeOutTime)
            return;
        if (!f.finishedCalled) {
            f.finishedCalled = true;
            if (f.sides.fadeOutFinished != nullptr)
                f.sides.fadeOutFinished(f.sides.fadeOutUser);
        }
        if (f.sides.fadeOutDone != nullptr && !f.sides.fadeOutDone(f.sides.fadeOutUser))
            return;
    }
    if (!HasFadeInSide(f) || t - f.workFadeInOffset >= f.workFadeInTime)
        f.status = QIVKESTO_FADER_STATUS_DONE;
}

void StepOne(QivKestoFader& f, std::int64_t stepMs)
{
    if (f.status != QIVKESTO_FADER_STATUS_STARTING && f.status != QIVKESTO_FADER_STATUS_FADING)
        return;
    ReportVolumes(f);
    if (f.status == QIVKESTO_FADER_STATUS_STARTING) {
        // A fade-in side that still prepares would fade in unheard.
        if (!HasFadeInSide(f) || f.sides.fadeInReady == nullptr || f.sides.fadeInReady(f.sides.fadeInUser)) {
            f.elapsed = 0;
            f.status = QIVKESTO_FADER_STATUS_FADING;
        }
        return;
    }
    if (f.pause == 0)
        Fade(f, stepMs);
}

} // namespace

void qivKestoFader_InitializeModule()
{
    FaderGuard guard(g_faders.lock);
    if (g_faders.useCount++ > 0)
        return;
    g_faders.head = g_faders.tail = g_faders.visitNext = nullptr;
    g_faders.hasLastStep = false;
}

void qivKestoFader_FinalizeModule()
{
    FaderGuard guard(g_faders.lock);
    if (g_faders.useCount == 0 || --g_faders.useCount > 0)
        return;
    while (g_faders.head != nullptr)
        Unregister(g_faders.head);
}

void qivKestoFader_ExecuteServer(std::uint64_t nowMs)
{
    FaderGuard guard(g_faders.lock);
    if (g_faders.useCount == 0)
        return;
    std::int64_t stepMs = 0;
    if (g_faders.hasLastStep && nowMs > g_faders.lastStepMs)
        stepMs = std::min<std::int64_t>(static_cast<std::int64_t>(nowMs - g_faders.lastStepMs),
                                        QIVKESTO_FADER_MAX_STEP_MS);
    g_faders.lastStepMs = nowMs;
    g_faders.hasLastStep = true;
    for (QivKestoFader* f = g_faders.head; f != nullptr; f = g_faders.visitNext) {
        g_faders.visitNext = f->next;
        StepOne(*f, stepMs);
    }
    g_faders.visitNext = nullptr;
}

QivKestoFaderHn qivKestoFader_Create(QivKestoFader* record)
{
    if (record == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010052203:Failed to register fader.");
        return nullptr;
    }
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    record->fadeOutTime = record->workFadeOutTime = QIVKESTO_FADER_DEFAULT_FADE_OUT_MS;
    record->fadeOutEndDelay = record->workFadeOutEndDelay = QIVKESTO_FADER_DEFAULT_FADE_OUT_MS;
    FaderGuard guard(g_faders.lock);
    if (g_faders.useCount == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010052203:Failed to register fader.");
        return nullptr;
    }
    record->prev = g_faders.tail;
    (g_faders.tail != nullptr ? g_faders.tail->next : g_faders.head) = record;
    g_faders.tail = record;
    record->registered = true;
    return record;
}

void qivKestoFader_Destroy(QivKestoFaderHn fader)
{
    if (fader == nullptr)
        return;
    void* owned = nullptr;
    {
        FaderGuard guard(g_faders.lock);
        Unregister(fader);
        owned = fader->ownedBlock;
        std::memset(static_cast<void*>(fader), 0, sizeof *fader);
    }
    // The block may hold the record itself, so it goes last.
    qivKesto_SafeFree(owned);
}

void qivKestoFader_SetInterface(QivKestoFaderHn fader, const QivKestoFaderInterface* sides)
{
    FaderGuard guard(g_faders.lock);
    if (fader == nullptr)
        return;
    fader->sides = sides != nullptr ? *sides : QivKestoFaderInterface{};
    fader->hasInterface = sides != nullptr;
}

void qivKestoFader_SetFadeInTime(QivKestoFaderHn fader, std::int32_t ms)
{
    FaderGuard guard(g_faders.lock);
    if (fader == nullptr || ms < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010052503", -2);
        return;
    }
    fader->fadeInTime = ms;
}

void qivKestoFader_SetFadeOutTime(QivKestoFaderHn fader, std::int32_t ms)
{
    FaderGuard guard(g_faders.lock);
    if (fader != nullptr)
        fader->fadeOutTime = ms;
}

void qivKestoFader_SetFadeOutEndDelay(QivKestoFaderHn fader, std::int32_t ms)
{
    FaderGuard guard(g_faders.lock);
    if (fader == nullptr || ms < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010052509", -2);
        return;
    }
    fader->fadeOutEndDelay = ms;
}

void qivKestoFader_SetStartOffset(QivKestoFaderHn fader, std::int32_t ms)
{
    FaderGuard guard(g_faders.lock);
    if (fader == nullptr)
        return;
    fader->fadeOutOffset = ms < 0 ? -ms : 0;
    fader->fadeInOffset = ms < 0 ? 0 : ms;
}

void qivKestoFader_SetPause(QivKestoFaderHn fader, std::int32_t flags)
{
    FaderGuard guard(g_faders.lock);
    if (fader != nullptr)
        fader->pause = flags;
}

void qivKestoFader_Start(QivKestoFaderHn fader)
{
    FaderGuard guard(g_faders.lock);
    if (fader == nullptr)
        return;
    if (!fader->hasInterface) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010052633:Needs to set the interface.");
        fader->status = QIVKESTO_FADER_STATUS_ERROR;
        return;
    }
    fader->workFadeInTime = fader->fadeInTime;
    fader->workFadeOutTime = fader->fadeOutTime;
    fader->workFadeOutEndDelay = fader->fadeOutEndDelay;
    fader->workFadeInOffset = fader->fadeInOffset;
    fader->workFadeOutOffset = fader->fadeOutOffset;
    fader->fadeInVolume = 0.0F;
    fader->fadeOutVolume = fader->sides.startVolume;
    fader->elapsed = 0;
    fader->finishedCalled = false;
    fader->status = QIVKESTO_FADER_STATUS_STARTING;
}

void qivKestoFader_Stop(QivKestoFaderHn fader)
{
    FaderGuard guard(g_faders.lock);
    if (fader != nullptr)
        fader->status = QIVKESTO_FADER_STATUS_STOP;
}

std::int32_t qivKestoFader_GetStatus(QivKestoFaderHn fader)
{
    if (fader == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010052427", -2);
        return QIVKESTO_FADER_STATUS_ERROR;
    }
    return fader->status;
}

float qivKestoFader_GetFadeInVolume(QivKestoFaderHn fader) { return fader != nullptr ? fader->fadeInVolume : 0.0F; }
float qivKestoFader_GetFadeOutVolume(QivKestoFaderHn fader) { return fader != nullptr ? fader->fadeOutVolume : 0.0F; }
