#pragma once

#include "runtime/voice/QivKestoPlayer.h"

#include <cstdint>

// Per-block rendering of Sound Generator voices, their filter reset and
// immediate stop, and the player that carries a generator voice.

struct QivKestoSgVoice;

// Writes up to `count` samples: oscillator, envelope ramp (one step per
// block), then the filter in place. Fewer when the envelope ends; the voice
// is then stopped and its real voice told that no more data comes.
std::int32_t qivKestoSoundGenerator_Render(QivKestoSgVoice* voice, float* output, std::int32_t count);
// Q 1, cutoff at half the rate less 100 Hz, coefficients designed again,
// state cleared, filter off.
void qivKestoSoundGenerator_ResetFilter(QivKestoSgVoice* voice);
// Stopped at once: envelope cleared, filter reset when on, real voice stopped.
void qivKestoSoundGenerator_Stop(QivKestoSgVoice* voice);

// One channel at 48000 Hz for the sound renderer's rack voice; flag 1.
void qivKestoSoundGenerator_GetFormat(QivKestoPlayerConfig* config, std::int32_t* flag);
// A player with a generator voice and the generator's data source; -1 when
// either cannot be sized.
std::int32_t qivKestoSoundGenerator_CalculateWorkSize(const QivKestoPlayerConfig* config);
// In the caller's work, or in a block of the runtime allocator (freed with
// the player) when neither work nor size is given; "E2017090506" (code -3)
// for a work area that is too small.
QivKestoPlayerHn qivKestoSoundGenerator_Create(const QivKestoPlayerConfig* config, void* work,
                                                     std::int32_t workSize);
