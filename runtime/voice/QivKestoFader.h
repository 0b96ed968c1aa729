#pragma once

#include <cstdint>

// The low-level fader: the timing of a cross-fade between a side that fades
// out and a side that fades in, advanced once per server step through a
// registry of every created fader. The owner supplies both sides as
// callbacks and turns the reported volumes into sound.

// A side is present when its volume callback is set.
struct QivKestoFaderInterface {
    // Fade-out side.
    void* fadeOutUser = nullptr;
    float startVolume = 1.0F;
    void (*fadeOutVolume)(void* user, float volume) = nullptr;
    void (*fadeOutFinished)(void* user) = nullptr;
    bool (*fadeOutDone)(void* user) = nullptr;
    // Fade-in side.
    void* fadeInUser = nullptr;
    float endVolume = 1.0F;
    void (*fadeInVolume)(void* user, float volume) = nullptr;
    bool (*fadeInReady)(void* user) = nullptr;
    void (*fadeInStart)(void* user) = nullptr;
};

enum QivKestoFaderStatus : std::int32_t {
    QIVKESTO_FADER_STATUS_STOP = 0,
    QIVKESTO_FADER_STATUS_STARTING = 1,
    QIVKESTO_FADER_STATUS_FADING = 2,
    QIVKESTO_FADER_STATUS_DONE = 3,
    QIVKESTO_FADER_STATUS_ERROR = 4,
};

// Longest step the fade advances by in one server step, in milliseconds: a
// late step does not jump the fade.
inline constexpr std::int32_t QIVKESTO_FADER_MAX_STEP_MS = 67;
inline constexpr std::int32_t QIVKESTO_FADER_DEFAULT_FADE_OUT_MS = 500;

// Times in milliseconds. The record lives in caller memory; its fields are
// the module's own.
struct QivKestoFader {
    QivKestoFaderInterface sides;
    bool hasInterface;
    // Settings, copied into the working values at each start.
    std::int32_t fadeInTime;
    std::int32_t fadeOutTime;
    std::int32_t fadeOutEndDelay;
    std::int32_t fadeInOffset;
    std::int32_t fadeOutOffset;
    std::int32_t workFadeInTime;
    std::int32_t workFadeOutTime;
    std::int32_t workFadeOutEndDelay;
    std::int32_t workFadeInOffset;
    std::int32_t workFadeOutOffset;
    float fadeInVolume;
    float fadeOutVolume;
    std::int64_t elapsed;
    std::int32_t status;
    std::int32_t pause;
    bool finishedCalled;
    // A block to free with the record, or null.
    void* ownedBlock;
    QivKestoFader* prev;
    QivKestoFader* next;
    bool registered;
};
using QivKestoFaderHn = QivKestoFader*;

// Counted; the first start sets up the registry, the last stop removes it.
void qivKestoFader_InitializeModule();
void qivKestoFader_FinalizeModule();
// One server step at the clock value `nowMs`: every starting or fading
// record advances by the time since the previous step, at most 67 ms.
void qivKestoFader_ExecuteServer(std::uint64_t nowMs);

// Clears the record, sets the fade-out time and end delay to 500 ms and
// registers it; null with "E2010052203" when the module is not started.
QivKestoFaderHn qivKestoFader_Create(QivKestoFader* record);
// Unregisters and clears the record and frees a block it owns.
void qivKestoFader_Destroy(QivKestoFaderHn fader);
// Null clears both sides.
void qivKestoFader_SetInterface(QivKestoFaderHn fader, const QivKestoFaderInterface* sides);
void qivKestoFader_SetFadeInTime(QivKestoFaderHn fader, std::int32_t ms);
void qivKestoFader_SetFadeOutTime(QivKestoFaderHn fader, std::int32_t ms);
void qivKestoFader_SetFadeOutEndDelay(QivKestoFaderHn fader, std::int32_t ms);
// Negative: the fade-out starts -ms late; otherwise the fade-in starts ms
// late.
void qivKestoFader_SetStartOffset(QivKestoFaderHn fader, std::int32_t ms);
// Non-zero holds the fade where it is.
void qivKestoFader_SetPause(QivKestoFaderHn fader, std::int32_t flags);
void qivKestoFader_Start(QivKestoFaderHn fader);
void qivKestoFader_Stop(QivKestoFaderHn fader);
std::int32_t qivKestoFader_GetStatus(QivKestoFaderHn fader);
float qivKestoFader_GetFadeInVolume(QivKestoFaderHn fader);
float qivKestoFader_GetFadeOutVolume(QivKestoFaderHn fader);
