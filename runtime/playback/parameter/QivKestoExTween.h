#pragma once

#include <atomic>
#include <cstdint>

struct KestoSoundParameter;

// An application object that animates its own parameter set; sets that
// have it attached link that set into their chains.
struct QivKestoExTween {
    KestoSoundParameter* parameter;
    std::atomic<std::int32_t> uses;
};

void qivKestoExTween_AddRef(QivKestoExTween* tween);
void qivKestoExTween_Release(QivKestoExTween* tween);
// Null with "E2013102356" for a null tween.
KestoSoundParameter* qivKestoExTween_GetParameter(QivKestoExTween* tween);
