#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/playback/player/QivKestoExComplexInfo.h"
#include "runtime/voice/QivKestoSlotInfo.h"

// The engine under every high-level player: a list of elements (waveform
// sources with their settings) started together as one playback, the
// running playbacks, and the four execution groups that step them.

struct KestoSoundPlayer {
    QivKestoSlotInfoPool* slot_pool;
    KestoComplexInfoPool* complex_pool;
    KestoElementInfoPool* element_pool;
    // The step of a settled group walks its players through these two.
    KestoSoundPlayer* group_next;
    KestoComplexInfo* playing_head;
    KestoComplexInfo* playing_tail;
    std::int32_t playing_count;
    std::atomic<std::int32_t> group;
    KestoSoundPlayer* group_payload;
    QivKestoSlotInfo* elements_head;
    QivKestoSlotInfo* elements_tail;
    std::int32_t element_count;
    KestoSoundPlaybackRequest element_defaults;
    std::int32_t last_playback_id;
    std::uint8_t started;
    std::uint8_t error;
    std::uint8_t sync_with_audio;
    QivKestoPlayerDataEndCbFunc voice_callback;
    void* voice_callback_user;
    QivKestoPlayerStatusCbFunc second_voice_callback;
    void* second_voice_callback_user;
    std::uint64_t allocation_value;
};

inline constexpr std::int32_t KESTO_SOUND_PLAYER_GROUPS = 4;

void qivKestoSoundPlayer_Initialize(KestoSoundPlayer* player, std::uint64_t configValue);
// Each returns the new element's index, or -1 when no slot info was left.
std::int32_t qivKestoSoundPlayer_AddWaveId(KestoSoundPlayer* player, void* source, std::int32_t id);
std::int32_t qivKestoSoundPlayer_AddFile(KestoSoundPlayer* player, void* binder, const char* path);
std::int32_t qivKestoSoundPlayer_AddContentId(KestoSoundPlayer* player, void* source, std::int32_t id);
std::int32_t qivKestoSoundPlayer_AddBankWave(KestoSoundPlayer* player, QivKestoKwbHn bank, std::int32_t id);
std::int32_t qivKestoSoundPlayer_AddBankWavePair(KestoSoundPlayer* player, QivKestoKwbHn bank, std::int32_t id,
                                                 QivKestoKwbHn second, std::int32_t secondId);
std::int32_t qivKestoSoundPlayer_AddSourceObject(KestoSoundPlayer* player, void* source);
std::int32_t qivKestoSoundPlayer_AddSourceByHandle(KestoSoundPlayer* player, void* handle);
std::int32_t qivKestoSoundPlayer_AddData(KestoSoundPlayer* player, const void* description40);
std::int32_t qivKestoSoundPlayer_AddValue(KestoSoundPlayer* player, std::int32_t value, std::int64_t value64);
void qivKestoSoundPlayer_ClearElements(KestoSoundPlayer* player);
// Every running playback's voices write their allocation records again.
void qivKestoSoundPlayer_RelogVoices(const KestoSoundPlayer* player);
std::int32_t qivKestoSoundPlayer_GetNumElements(const KestoSoundPlayer* player);

void qivKestoSoundPlayer_SetElementFormat(KestoSoundPlayer* player, std::int32_t index, std::uint32_t format);
void qivKestoSoundPlayer_SetElementChannelCount(KestoSoundPlayer* player, std::int32_t index, std::int32_t channels);
void qivKestoSoundPlayer_SetElementSamplingRate(KestoSoundPlayer* player, std::int32_t index, std::int32_t rate);
void qivKestoSoundPlayer_SetElementVoiceLimitGroup(KestoSoundPlayer* player, std::int32_t index, std::int32_t group);
void qivKestoSoundPlayer_SetElementParameter(KestoSoundPlayer* player, std::int32_t index, KestoSoundParameter* set);
void qivKestoSoundPlayer_SetElementFloatSetting(KestoSoundPlayer* player, std::int32_t index, float value);
void qivKestoSoundPlayer_SetElementIntSetting(KestoSoundPlayer* player, std::int32_t index, std::int32_t value);
void qivKestoSoundPlayer_SetElementSelectionFlag(KestoSoundPlayer* player, std::int32_t index, std::uint8_t flag);
void qivKestoSoundPlayer_SetElementControlByte(KestoSoundPlayer* player, std::int32_t index, std::uint8_t control);
void qivKestoSoundPlayer_SetElementIntPair(KestoSoundPlayer* player, std::int32_t index, std::int32_t a,
                                           std::int32_t b);
void qivKestoSoundPlayer_SetElementPointerSetting(KestoSoundPlayer* player, std::int32_t index,
                                                  const KestoSoundVoiceSettings* settings, std::int32_t value);

std::int32_t qivKestoSoundPlayer_Start(KestoSoundPlayer* player, KestoSoundParameter* set, std::uint32_t pauseMask,
                                       std::uint32_t pauseValue);
std::int32_t qivKestoSoundPlayer_StartDefault(KestoSoundPlayer* player, KestoSoundParameter* set);
std::int32_t qivKestoSoundPlayer_StartWithPause(KestoSoundPlayer* player, KestoSoundParameter* set,
                                                std::uint32_t paused);
void qivKestoSoundPlayer_StopPlayback(KestoSoundPlayer* player, std::int32_t id, std::int32_t reason);
void qivKestoSoundPlayer_StopAll(KestoSoundPlayer* player, std::int32_t reason);
void qivKestoSoundPlayer_StopAllElements(KestoSoundPlayer* player, std::int32_t reason);

std::int32_t qivKestoSoundPlayer_GetPlaybackStatus(const KestoSoundPlayer* player, std::int32_t id);
std::int64_t qivKestoSoundPlayer_GetPlaybackTime(const KestoSoundPlayer* player, std::int32_t id);
QivKestoPlayerHn qivKestoSoundPlayer_GetFirstStreamPlayer(const KestoSoundPlayer* player, std::int32_t id);
// The complex info of a sound that plays on this sound player, else null.
KestoComplexInfo* qivKestoSoundPlayer_GetComplexInfo(const KestoSoundPlayer* player, std::int32_t id);
std::int32_t qivKestoSoundPlayer_IsElementActive(const KestoSoundPlayer* player, std::int32_t id,
                                                 std::int32_t index);
void qivKestoSoundPlayer_SetPlaybackPause(KestoSoundPlayer* player, std::int32_t id, std::uint32_t mask,
                                          std::uint32_t value);
void qivKestoSoundPlayer_StopElements(KestoSoundPlayer* player, std::int32_t id, std::int32_t reason);
void qivKestoSoundPlayer_StopElement(KestoSoundPlayer* player, std::int32_t id, std::int32_t index,
                                     std::int32_t reason);
std::int32_t qivKestoSoundPlayer_GetStatus(const KestoSoundPlayer* player);
void qivKestoSoundPlayer_ClearError(KestoSoundPlayer* player);
void qivKestoSoundPlayer_ClearGroupLink(KestoSoundPlayer* player);
bool qivKestoSoundPlayer_IsFilePathInUse(const char* path);
void qivKestoSoundPlayer_StopVoicesOfSource(const void* source, std::int32_t reason);

void qivKestoSoundPlayer_JoinGroup(KestoSoundPlayer* player);
void qivKestoSoundPlayer_LeaveGroup(KestoSoundPlayer* player);
bool qivKestoSoundPlayer_IsInGroup(const KestoSoundPlayer* player);
void qivKestoSoundPlayer_InitializeGroups();
void qivKestoSoundPlayer_ExecuteGroup(std::int32_t index);
void qivKestoSoundPlayer_ExecuteAllGroups();
void qivKestoSoundPlayer_CheckGroupsAtFinalize();
std::int32_t qivKestoSoundPlayer_GetGroupCount(std::int32_t index);
