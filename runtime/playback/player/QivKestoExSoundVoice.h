#pragma once

#include <cstdint>

#include "runtime/data/QivKestoExPan.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/parameter/QivKestoExParameterChain.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/voice/QivKestoVoicePool.h"

// Sound voices: the high-level side of one waveform of a playback. A sound
// voice holds a voice of a voice pool while it is audible, or runs on
// virtually without one and asks for a voice again on later server steps.
// Voice-limit groups cap how many voices a group of sounds may hold.

struct KestoSoundParameter;

// Source kinds as the low-level player takes them.
inline constexpr std::int32_t KESTO_SOUND_SOURCE_NONE = 0;
inline constexpr std::int32_t KESTO_SOUND_SOURCE_WAVE_ID = 1;
inline constexpr std::int32_t KESTO_SOUND_SOURCE_DATA = 2;
inline constexpr std::int32_t KESTO_SOUND_SOURCE_FILE = 3;
inline constexpr std::int32_t KESTO_SOUND_SOURCE_BANK_WAVE = 4;
inline constexpr std::int32_t KESTO_SOUND_SOURCE_BANK_WAVE_PAIR = 5;
inline constexpr std::int32_t KESTO_SOUND_SOURCE_INPUT = 8;

// A volume at or below this counts as silent.
inline constexpr float KESTO_SOUND_SILENCE_THRESHOLD = 1.0F / 65536.0F;
inline constexpr std::int32_t KESTO_SOUND_NO_STOP_REASON = 0x7FFFFFFE;

// Answers of the server requests.
enum KestoSoundAnswer : std::int32_t {
    KESTO_SOUND_DONE = 0,
    KESTO_SOUND_BUSY = 1,
    KESTO_SOUND_VIRTUAL_LENGTH_PASSED = 2,
    KESTO_SOUND_NO_VOICE_AT_END = 4,
    KESTO_SOUND_NO_VOICE_NOT_VIRTUAL = 5,
    KESTO_SOUND_NO_VOICE_LENGTH_PASSED = 6,
    KESTO_SOUND_VOICE_ENDED = 7,
    KESTO_SOUND_VOICE_ERROR = 8,
    KESTO_SOUND_STOPPED = 10,
    KESTO_SOUND_INVALID_REQUEST = 11,
    KESTO_SOUND_SILENT_STOP = 12,
    KESTO_SOUND_ENDED_QUEUED = 18,
    KESTO_SOUND_ENDED_QUEUED_DECODER = 19,
};

// Request types of the server step.
enum KestoSoundRequest : std::int32_t {
    KESTO_SOUND_REQUEST_IDLE_QUERY = 1,
    KESTO_SOUND_REQUEST_START = 2,
    KESTO_SOUND_REQUEST_UPDATE = 3,
    KESTO_SOUND_REQUEST_STOP = 4,
};

// Per-sound voice settings that travel with a waveform selection through
// the element's pointer setting; null means all defaults.
struct KestoSoundVoiceSettings {
    std::uint8_t silent_mode = 0;      // 0 none, 1 stop when silent, 2-4 virtual when silent
    std::int32_t length_limit_ms = -1; // -1 none
    std::uint32_t pool_identifier = 0;
    std::int32_t stream_type = 0;
    std::int32_t priority = 0;
    float max_pitch_cents = -1.0F;     // negative: the library's limit
    std::int32_t loop_limit = -1;
};

// One waveform of a sound player's element list.
struct KestoSoundElement {
    std::int32_t kind;
    union {
        struct {
            void* source;
            std::int32_t id;
        } wave;
        struct {
            void* binder;
            const char* path;
        } file;
        struct {
            void* bank;
            void* second;
            std::int32_t id;
            std::int32_t second_id;
        } pair;
        struct {
            const void* address;
            std::int32_t size;
        } data;
        struct {
            std::int32_t value;
            std::int32_t unused;
            std::int64_t value64;
        } value;
        unsigned char bytes[40];
    } args;
    std::int32_t group;
    float float_setting;
    std::uint32_t format; // the voice pool's format bit
    std::int32_t streaming;
    std::int32_t channels;
    std::int32_t int_setting;
    std::int32_t sampling_rate;
    std::int64_t value64;
    KestoSoundParameter* parameter;
    const KestoSoundVoiceSettings* settings; // the pointer setting
    std::uint16_t settings_value;
    std::uint8_t selection_flag;
    std::uint8_t control;
    std::int32_t int_pair[2];
};

// What a playback hands to every sound voice it starts.
struct KestoSoundPlaybackRequest {
    std::uint8_t may_be_virtual = 0;
    std::int64_t streaming_cache = 0;
    void* playback_info = nullptr;
    std::uint32_t playback_id = 0xFFFFFFFFU;
    std::uint64_t unique_id = 0;
};

// A voice's envelope (times in ms) and its two filters as the merged
// parameters give them; a part that no set names stays off.
struct KestoSoundVoiceShaping {
    std::int32_t envelope;
    KestoEnvelopeStage attack, decay, release;
    float hold_ms;
    float sustain;
    KestoBiquad biquad;
    KestoBandpass bandpass;
};

struct KestoSoundVoice {
    // What the update of every server step reads comes first, in few cache
    // lines: with thousands of playbacks no voice stays in the cache from
    // one step to the next.
    KestoSoundVoice* next;
    KestoSoundVoice* prev;
    QivKestoPoolVoice* voice;
    KestoSoundParameter* parameter;
    std::uint8_t computed;
    std::uint8_t valid;
    std::uint8_t started;
    // Everything last pushed to the voice equals the final values, which
    // have not been computed again since: the next push compares nothing.
    std::uint8_t push_settled;
    std::uint8_t may_be_virtual;
    std::uint8_t is_virtual;
    std::uint8_t silent_mode;
    std::uint8_t hold;
    std::uint8_t pushed_hold;
    std::uint8_t has_3d;
    std::uint8_t pan_changed;
    std::uint8_t multi_position;
    std::int32_t rack_id;
    std::int32_t channels;
    std::int32_t length_limit_ms;
    // The sets' change epoch when the chain was last walked.
    std::uint64_t final_epoch;
    // The chain and the outside inputs the final parameters were last
    // computed from; an unchanged chain keeps them as they are.
    std::uint64_t final_inputs;
    KestoSoundParameterChainInfo final_chain;
    std::int32_t group;
    std::int32_t source_kind;
    KestoSoundElement source;
    std::uint64_t pool_key;
    std::int32_t priority;
    QivKestoVoiceSpec spec;
    std::int32_t entry_value;
    std::int64_t streaming_cache;
    std::int32_t stream_type;
    std::uint64_t playback_key;
    std::uint32_t playback_id;
    std::uint64_t unique_id;
    void* playback_info;
    float accumulated_volume;
    float silent_volumes[3];
    std::int32_t mixer_id;
    std::uint8_t layout[2];
    float send_levels[32];
    std::int16_t send_buses[32];
    std::int64_t position_at_virtualisation_ms;
    std::uint16_t serial;
    std::uint8_t control;
    std::uint64_t thread_id;
    std::uint64_t time_stamp;
    std::uint64_t id;
    // Values of the last calculation, kept because the scratch set serves
    // every sound voice in turn.
    float volume;
    float fader_volume;
    float further_volume; // negative: not set
    std::int32_t mute;
    float ratio;
    std::int64_t start_time_us;
    std::int64_t start_position;
    float start_delay_ms; // parameter 149 of the merged set, 0 when unset
    std::int32_t start_delay_us; // the merged set's start delay
    std::int32_t final_send_count;
    std::int16_t final_buses[32];
    float final_levels[32];
    std::int32_t send_count; // slots of send_buses and send_levels in use
    // Values last handed to the voice, so that only changes are pushed.
    float pushed_volume;
    float pushed_ratio;
    float max_ratio;
    std::int32_t pushed_priority;
    // 3D result of the kept position and the send matrix of every position
    // (volume not applied); `pan_changed` until the matrix reaches the voice.
    QivKestoEx3dResult result3d;
    QivKestoExPanMatrix pan;
    // Where the voice-limit group counts when not globally; null: globally.
    const void* group_scope;
    // The envelope and filters of the merged set, handed to the voice at
    // its start.
    KestoSoundVoiceShaping shaping;
};

// Voice-limit groups that count inside a scope of their own (a sound
// object): the scope of a new sound voice, and the limit and held count of
// a group in that scope (false: the group counts globally).
struct KestoSoundVoiceGroupScope {
    const void* (*scope_of)(const KestoSoundVoice* sv);
    bool (*counter)(const void* scope, std::int32_t group, std::int32_t** held, std::int32_t* limit);
};
void qivKestoSoundVoice_SetGroupScope(const KestoSoundVoiceGroupScope* scope);

std::int32_t qivKestoSoundVoice_CalculateWorkSize(std::int32_t virtualVoices, std::int32_t groups,
                                                  std::int32_t maxTavens, std::int32_t maxBusSends);
bool qivKestoSoundVoice_Initialize(std::int32_t virtualVoices, std::int32_t groups, std::int32_t maxTavens,
                                   std::int32_t maxBusSends, void* work, std::int64_t size);
void qivKestoSoundVoice_Finalize();
bool qivKestoSoundVoice_IsInitialized();
bool qivKestoSoundVoice_SetGroupLimits(std::int32_t count, const std::int32_t* limits);
std::int32_t qivKestoSoundVoice_GetGroupLimit(std::int32_t group);
std::int32_t qivKestoSoundVoice_GetGroupFreeCount(std::int32_t group);
bool qivKestoSoundVoice_SetMaxPitch(float cents);
float qivKestoSoundVoice_GetMaxFrequencyRatio();
std::int32_t qivKestoSoundVoice_GetNumAllocated();

// Outcome of the last allocation: 0 none, 1 virtual by silence, 3 cancelled
// for 3D, 12 silent with silent mode 1.
KestoSoundVoice* qivKestoSoundVoice_Allocate(KestoSoundVoice* sv, const KestoSoundPlaybackRequest* request,
                                             const KestoSoundElement* entry, KestoSoundParameter* fallback,
                                             std::uint64_t playbackKey, std::int32_t* outcome);
QivKestoPoolVoice* qivKestoSoundVoice_AcquireVoice(KestoSoundVoice* sv, std::int32_t requestNumber,
                                                   std::uint8_t control, std::int32_t* reason);
void qivKestoSoundVoice_BindVoice(KestoSoundVoice* sv, QivKestoPoolVoice* voice);
void qivKestoSoundVoice_FreeVoice(KestoSoundVoice* sv, std::int32_t reason);
void qivKestoSoundVoice_Unlink(KestoSoundVoice* sv, std::int32_t reason);
void qivKestoSoundVoice_Virtualize(KestoSoundVoice* sv);
bool qivKestoSoundVoice_IsActive(const KestoSoundVoice* sv);
void qivKestoSoundVoice_SetPriority(KestoSoundVoice* sv, std::int32_t priority);
void qivKestoSoundVoice_SetPlayerCallbacks(KestoSoundVoice* sv, QivKestoPlayerDataEndCbFunc dataEnd, void* dataEndUser,
                                           QivKestoPlayerStatusCbFunc status, void* statusUser);
bool qivKestoSoundVoice_IsDataInUse(const void* address);
bool qivKestoSoundVoice_IsFilePathInUse(const char* path);
void qivKestoSoundVoice_ReleaseWaveBank(const void* bank, std::int32_t reason);
std::int32_t qivKestoSoundVoice_NextRequestNumber();
// After a DSP bus setting came or went: the bus sends of every sound are
// resolved by name again at its next update and their levels applied.
void qivKestoEx_ResolvePlayerBusSends();
// After the bus layout changed: every started voice gets its first eight
// stored sends again, for the buses its rack still has.
void qivKestoSoundVoice_ReapplySends();
// The allocation record again, with the allocation's time stamp and thread.
void qivKestoSoundVoice_RelogAllocation(const KestoSoundVoice* sv);

// The record of a final-parameter calculation whose 3D source changed: the
// sound voice, its playback and the source's position.
void qivKestoLog_WriteCalcFinalVoiceParam(const KestoSoundVoice* sv, const KestoSoundParameter* values);

// Final parameters (computed at most once per server step unless forced).
bool qivKestoSoundVoice_UpdateParameters(KestoSoundVoice* sv, bool force);
// An update request for a voice that plays on with everything pushed and
// nothing its final parameters come from changed: true, and the voice as the
// request would leave it (it answers 0), without the request's walk; false,
// with nothing changed, for any other voice.
bool qivKestoSoundVoice_TakeIdleUpdate(KestoSoundVoice* sv, bool paused);
// Inside an open run (a group's steps under the library lock), idle updates
// in a row share one reading of what every voice's final parameters read
// beyond the voice; a false answer, or Forget, ends the row. Outside a run
// each update reads them afresh.
void qivKestoSoundVoice_OpenIdleRun(bool open);
void qivKestoSoundVoice_ForgetIdleRun();
// What every voice's final parameters read beyond the voice itself (the
// racks' epoch, the pan defaults, the bus layout, the parameter sets' change
// epoch and whether any set is marked changed), as one comparable record.
struct KestoSoundVoiceSharedInputs {
    std::uint32_t rackEpoch = 0;
    std::uint32_t panDefaults = 0;
    std::uint32_t busLayout = 0;
    std::uint64_t changeEpoch = 0;
    bool anyMarked = false;
    bool operator==(const KestoSoundVoiceSharedInputs&) const = default;
};
KestoSoundVoiceSharedInputs qivKestoSoundVoice_ReadSharedInputs();
void qivKestoSoundVoice_CalcFinalParameters(KestoSoundVoice* sv);
// The volume the voice gets: fader volume x volume x the further factor,
// 0 while muted.
// The 3D passes and the send matrix of the merged set `values`; sets the
// silent volumes and the 3D result.
void qivKestoSoundVoice_CalcPositions(KestoSoundVoice* sv, KestoSoundParameter* values);
float qivKestoSoundVoice_GetFinalVolume(const KestoSoundVoice* sv);
float qivKestoSoundVoice_GetFinalRatio(const KestoSoundVoice* sv);

// Server requests.
std::int32_t qivKestoSoundVoice_ExecuteRequest(KestoSoundVoice* sv, std::int32_t request, bool lengthReached,
                                               bool paused, std::int64_t elapsedUs, std::int32_t elements,
                                               std::int32_t stopReason, bool* error);
std::int32_t qivKestoSoundVoice_CheckSilence(KestoSoundVoice* sv, float volume);
