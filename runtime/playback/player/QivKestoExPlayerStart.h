#pragma once

#include <cstdint>

#include "runtime/playback/player/QivKestoExPlayer.h"

// Starting a player's data selection as a playback, the per-frame update of
// a playing player, and stop and pause of a player.

// Starts a cue or sequence selection through the cue engine; installed by
// the cue engine. Returns false when the cue could not be started.
using QivKestoExCueStartFunc = bool (*)(QivKestoExPlayerHn player, QivKestoExPlaybackInfo* playback);
void qivKestoExPlayer_SetCueStarter(QivKestoExCueStartFunc function);
QivKestoExCueStartFunc qivKestoExPlayer_GetCueStarter();

// What a fader module does around a player's starts and stops; null
// members do nothing.
struct QivKestoExPlayerFaderHooks {
    // A playback was started and appended to the player.
    void (*started)(QivKestoExPlayerHn player, QivKestoExPlaybackInfo* playback);
    // The player's playbacks were stopped, with release or at once.
    void (*stopped)(QivKestoExPlayerHn player, bool immediate);
    // The update found no playback left.
    void (*emptied)(QivKestoExPlayerHn player);
};
void qivKestoExPlayer_SetFaderHooks(const QivKestoExPlayerFaderHooks* hooks);

// Gives the players their sound player and the operations of this file.
void qivKestoExPlayer_InstallPlaybackBackend();

QivKestoExPlaybackId qivKestoExPlayer_Start(QivKestoExPlayerHn player);
QivKestoExPlaybackId qivKestoExPlayer_StartCore(QivKestoExPlayerHn player);
void qivKestoExPlayer_Stop(QivKestoExPlayerHn player);
void qivKestoExPlayer_StopWithoutReleaseTime(QivKestoExPlayerHn player);
void qivKestoExPlayer_StopImmediately(QivKestoExPlayerHn player, std::int32_t reason);
void qivKestoExPlayer_StopAllWithReason(std::int32_t reason);
void qivKestoExPlayer_Pause(QivKestoExPlayerHn player, std::int32_t sw);
void qivKestoExPlayer_UpdateAll(QivKestoExPlayerHn player);
void qivKestoExPlayer_UpdateByPlaybackId(QivKestoExPlayerHn player, QivKestoExPlaybackId id);
void qivKestoExPlayer_Update(QivKestoExPlayerHn player);

// The send to the default bus at level 1.0 that a cue's playback gets when
// no KCF is registered (nothing then names the buses its data send to), the
// set sends nowhere and the player not to that bus. With a KCF a cue is heard
// through the sends its data give (old KCB formats add the default one).
void qivKestoExPlayer_AddCueDefaultBusSend(QivKestoExPlayerHn player, KestoSoundParameter* set);

// Starts the target cue of an action track on `player` as a playback of its
// own: `data` is the set-up stream the action carries (run on the started
// block sequence), `parameters` a set to start from (null: the player's
// stored parameters). `cueKind` is the data kind the target was found by.
QivKestoExPlaybackId qivKestoExPlayer_StartActionTrackTarget(QivKestoExPlayerHn player,
                                                             const KestoSoundParameter* parameters,
                                                             const std::uint8_t* data, std::uint32_t size,
                                                             QivKestoExKcbObj* kcb, std::int32_t cueIndex,
                                                             std::int32_t cueKind);

// Requests of the cue engine that put waveforms on the player's sound
// player: 0 a waveform of a wave bank, 1 a source object, 2 a source by
// handle, 3 data described in 40 bytes, 4 start the collected elements as
// one sound of the playback.
enum : std::int32_t {
    QIVKESTOEX_SOUND_REQUEST_BANK_WAVE = 0,
    QIVKESTOEX_SOUND_REQUEST_SOURCE_OBJECT = 1,
    QIVKESTOEX_SOUND_REQUEST_SOURCE_HANDLE = 2,
    QIVKESTOEX_SOUND_REQUEST_DATA = 3,
    QIVKESTOEX_SOUND_REQUEST_START = 4,
};
struct KestoSoundVoiceSettings;
struct QivKestoExSoundRequest {
    std::int32_t streaming_type; // 0 in memory, 1 streamed, 2 both
    QivKestoKwbHn memory_bank;
    std::int32_t memory_wave_id;
    QivKestoKwbHn stream_bank;
    std::int32_t stream_wave_id;
    std::int32_t codec;
    std::int32_t channels;
    std::int32_t sampling_rate;
    float float_setting;
    std::int32_t value;
    std::uint16_t group; // 65535: none
    KestoSoundParameter* parameter;
    void* sound_player; // out
    // Element settings: the first byte (selection flag), the second byte
    // (control), the pointer setting with its value and the pair of
    // 32-bit settings.
    std::uint8_t first_byte;
    std::uint8_t second_byte;
    const KestoSoundVoiceSettings* settings;
    std::uint16_t settings_value;
    std::int32_t settings_pair[2];
    // The output rack, written to the element's parameter set.
    std::int32_t rack;
    // Requests 1 and 2: the source object or handle; 3: the description.
    void* source;
    const void* data_description;
};
std::int32_t qivKestoExPlayer_HandleSoundRequest(std::int32_t request, QivKestoExSoundRequest* record,
                                                 QivKestoExPlaybackInfo* playback);
// The records of every player for the log's state dump, with each player's
// creation time stamp and thread; installed with the backend.
void qivKestoLog_DumpPlayers();

// The format bit of a waveform's codec number, 0 outside the table.
std::int32_t qivKestoExPlayer_CodecToFormatBit(std::int32_t codec);
