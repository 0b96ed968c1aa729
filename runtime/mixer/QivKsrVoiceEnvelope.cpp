#include "runtime/mixer/QivKsrVoiceEnvelope.h"

#include "runtime/codec/QivKestoCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

void EnterStage(QivKsrVoiceEnvelope* e, std::int32_t state, std::int32_t curve, float strength, float start,
                float delta, float ms)
{
    e->state = state;
    e->stageCurve = curve;
    e->stageStrength = strength;
    e->stageStart = start;
    e->stageDelta = delta;
    e->level = start;
    e->position = 0;
    e->stageLength = ms > 0.0F ? std::uint32_t(double(ms) * double(e->rate) * 0.001) : 0;
}

// Moves through the current stage; the samples it took.
std::uint32_t StepStage(QivKsrVoiceEnvelope* e, std::uint32_t n)
{
    if (e->stageLength == 0)
        return 0;
    const std::uint32_t m = std::min<std::uint64_t>(std::uint64_t(e->position) + n, e->stageLength);
    e->level = qivKesto_CalculateCurve(e->stageCurve, float(double(m) / double(e->stageLength)), e->stageStrength) *
                   e->stageDelta +
               e->stageStart;
    const std::uint32_t advanced = m - e->position;
    e->position = m;
    return advanced;
}

bool StageComplete(const QivKsrVoiceEnvelope* e) { return e->position >= e->stageLength; }

} // namespace

QivKsrVoiceEnvelope* qivKsrVoiceEnvelope_Initialize(void* work, float rate)
{
    if (work == nullptr)
        return nullptr;
    auto* e = new (work) QivKsrVoiceEnvelope{};
    e->rate = rate;
    qivKsrVoiceEnvelope_Reset(e);
    return e;
}

void qivKsrVoiceEnvelope_Reset(QivKsrVoiceEnvelope* e)
{
    const float rate = e->rate;
    *e = QivKsrVoiceEnvelope{};
    e->rate = rate;
    e->attackStrength = e->decayStrength = e->releaseStrength = 1.0F;
    e->sustainLevel = 1.0F;
    e->stageStrength = 1.0F;
}

void qivKsrVoiceEnvelope_SetRate(QivKsrVoiceEnvelope* e, float rate) { e->rate = rate; }

void qivKsrVoiceEnvelope_SetParameter(QivKsrVoiceEnvelope* e, std::int32_t index, float value)
{
    switch (index) {
    case QIVKSR_ENVELOPE_ATTACK_MS: e->attackMs = value; break;
    case QIVKSR_ENVELOPE_ATTACK_CURVE: e->attackCurve = std::int32_t(value); break;
    case QIVKSR_ENVELOPE_ATTACK_STRENGTH: e->attackStrength = value; break;
    case QIVKSR_ENVELOPE_HOLD_MS: e->holdMs = value; break;
    case QIVKSR_ENVELOPE_DECAY_MS: e->decayMs = value; break;
    case QIVKSR_ENVELOPE_DECAY_CURVE: e->decayCurve = std::int32_t(value); break;
    case QIVKSR_ENVELOPE_DECAY_STRENGTH: e->decayStrength = value; break;
    case QIVKSR_ENVELOPE_SUSTAIN_LEVEL: e->sustainLevel = value; break;
    case QIVKSR_ENVELOPE_RELEASE_MS: e->releaseMs = value; break;
    case QIVKSR_ENVELOPE_RELEASE_CURVE: e->releaseCurve = std::int32_t(value); break;
    case QIVKSR_ENVELOPE_RELEASE_STRENGTH: e->releaseStrength = value; break;
    case QIVKSR_ENVELOPE_DELAY_MS: e->delayMs = value; break;
    case QIVKSR_ENVELOPE_DELAY_US: e->delayUs = value; break;
    default: break;
    }
}

void qivKsrVoiceEnvelope_Start(QivKsrVoiceEnvelope* e)
{
    const double ms = double(e->delayMs) * double(e->rate) * 0.001;
    const double whole = std::floor(std::max(ms, 0.0));
    const double us = double(e->delayUs) * double(e->rate) * 0.000001 + (std::max(ms, 0.0) - whole);
    e->state = QIVKSR_ENVELOPE_DELAY;
    e->stageCurve = 0;
    e->stageStrength = 1.0F;
    e->stageLength = std::uint32_t(whole) + std::uint32_t(std::max(std::round(us), 0.0));
    e->stageStart = e->attackMs <= 0.0F ? 1.0F : 0.0F;
    e->stageDelta = 0.0F;
    e->level = e->stageStart;
    e->position = 0;
    qivKsrVoiceEnvelope_Advance(e, 0);
}

void qivKsrVoiceEnvelope_Release(QivKsrVoiceEnvelope* e)
{
    if (e->state > QIVKSR_ENVELOPE_SUSTAIN)
        return;
    const float level = e->level;
    EnterStage(e, QIVKSR_ENVELOPE_RELEASE, e->releaseCurve, e->releaseStrength, level, -level,
               std::max(e->releaseMs, 5.0F));
}

void qivKsrVoiceEnvelope_Advance(QivKsrVoiceEnvelope* e, std::uint32_t n)
{
    for (;;) {
        switch (e->state) {
        case QIVKSR_ENVELOPE_DELAY:
            n -= StepStage(e, n);
            if (!StageComplete(e))
                return;
            EnterStage(e, QIVKSR_ENVELOPE_ATTACK, e->attackCurve, e->attackStrength, 0.0F, 1.0F, e->attackMs);
            break;
        case QIVKSR_ENVELOPE_ATTACK:
            n -= StepStage(e, n);
            if (!StageComplete(e))
                return;
            EnterStage(e, QIVKSR_ENVELOPE_HOLD, 0, 1.0F, 1.0F, 0.0F, e->holdMs);
            break;
        case QIVKSR_ENVELOPE_HOLD:
            n -= StepStage(e, n);
            if (!StageComplete(e))
                return;
            EnterStage(e, QIVKSR_ENVELOPE_DECAY, e->decayCurve, e->decayStrength, 1.0F, e->sustainLevel - 1.0F,
                       e->decayMs);
            break;
        case QIVKSR_ENVELOPE_DECAY:
            n -= StepStage(e, n);
            if (!StageComplete(e))
                return;
            EnterStage(e, QIVKSR_ENVELOPE_SUSTAIN, 0, 1.0F, e->sustainLevel, 0.0F, 0.0F);
            return;
        case QIVKSR_ENVELOPE_RELEASE:
            if (e->stageLength != 0) {
                StepStage(e, n);
                if (StageComplete(e))
                    EnterStage(e, QIVKSR_ENVELOPE_FINISHED, 0, 1.0F, 0.0F, 0.0F, 0.0F);
            }
            return;
        default: return; // idle, sustain, finished
        }
    }
}

float qivKsrVoiceEnvelope_GetLevel(const QivKsrVoiceEnvelope* e) { return e->level; }

bool qivKsrVoiceEnvelope_IsSilentEnd(const QivKsrVoiceEnvelope* e)
{
    return e->state > QIVKSR_ENVELOPE_DECAY && e->level == 0.0F;
}
