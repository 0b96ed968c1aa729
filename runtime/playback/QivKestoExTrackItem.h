#pragma once

#include <cstdint>

#include "runtime/data/QivKestoRandom.h"

struct KestoSoundParameter;
struct QivKestoExSeqTrack;

// Tracks of a playing sequence and the playlist items each track owns: the
// sounds, loops, timers and child sequences it started or waits for. The
// records come from the sequencer's fixed pools; what the items point at
// (voices, sequences, the cue engine) is reached through the services.

inline constexpr std::int32_t QIVKESTO_SEQ_ITEM_WAVEFORM = 1;
inline constexpr std::int32_t QIVKESTO_SEQ_ITEM_LOOP = 2;
inline constexpr std::int32_t QIVKESTO_SEQ_ITEM_SEQUENCE = 3;
inline constexpr std::int32_t QIVKESTO_SEQ_ITEM_BLOCK_SEQUENCE = 4;
inline constexpr std::int32_t QIVKESTO_SEQ_ITEM_TIMER = 5;
inline constexpr std::int32_t QIVKESTO_SEQ_ITEM_RANDOM_DELAY = 6;
inline constexpr std::int32_t QIVKESTO_SEQ_ITEM_INSTRUMENT = 7;
inline constexpr std::int32_t QIVKESTO_SEQ_ITEM_GENERATED = 8;
inline constexpr std::int32_t QIVKESTO_SEQ_ITEM_MIDI_WAVEFORM = 10;

inline constexpr std::int64_t QIVKESTO_SEQ_NEVER = INT64_MAX;

// Stop reasons given here.
inline constexpr std::int32_t QIVKESTO_STOP_KEEP_TIMERS = 52;
inline constexpr std::int32_t QIVKESTO_STOP_DURATION_END = 67;
inline constexpr std::int32_t QIVKESTO_STOP_INSTRUMENT_IDLE = 70;

struct QivKestoExSeqItem {
    QivKestoExSeqItem* next;
    std::int32_t kind;
    void* voice;            // waveform, instrument and generated voices
    std::int32_t voiceId;
    void* sequence;         // child or block sequence
    std::int32_t id;        // loop, timer or sequence id
    std::int32_t count;     // loop: remaining count, -1 endless
    std::int64_t delayUs;   // timers: delay to the next firing
    std::uint32_t item;     // timers: sound item, type << 16 | index
    std::uint32_t intervalMs;
    std::int32_t repeatCount; // -1 endless
    std::uint32_t randomRangeMs;
    std::uint8_t elementStop;
    std::uint8_t midiNote;
    std::int64_t remainingUs; // 0 or less: unlimited
    QivKestoExSeqTrack* owner;
    void* parameterBlock;
    const std::uint8_t* sourceData[2]; // wrapping synth's command and parameter streams
    std::uint32_t sourceSize[2];
    const std::uint8_t* position;      // loops: the loop-start record
};

struct QivKestoExSeqAutoModulation {
    std::uint8_t active;
    std::uint8_t source;
    std::int32_t control; // -1 unused
};

struct QivKestoExSeqTrack {
    QivKestoExSeqAutoModulation* autoModulations; // tavenCapacity entries
    std::int16_t* tavenIds;                       // tavenCapacity entries, -1 unused
    std::int32_t tavenCapacity;
    std::uint8_t tavenCount;
    KestoSoundParameter* parameters;
    void* beatSync;
    void* actionTarget;
    void* instrumentSoundPlayer;
    std::int32_t instrumentPlayerId;
    void* instrumentVoice;
    const std::uint8_t* commandStart;
    const std::uint8_t* commandEnd; // one past the stream's last byte
    const std::uint8_t* cursor;
    // The stream lies in loaded data that playback may write back into.
    std::uint8_t commandWritable;
    QivKestoExSeqItem* head;
    QivKestoExSeqItem* tail;
    std::int32_t itemCount;
    std::int32_t state; // 0 idle, 1 and 2 running, 3 finished
    std::int32_t pendingStartOffsetUs;
    std::int64_t stopTimerUs;
    std::int64_t balanceUs;
    std::uint32_t commandIndex;
    std::uint32_t selectorLabel;
    std::uint16_t trackNumber;
    std::uint16_t depth;
    std::uint16_t timeTaven; // 0xFFFF none
    std::int16_t pendingItem;
    std::uint8_t rackIds[8];
    const char* outputPortName;
    std::uint8_t stopRequested;
    std::uint8_t transitionRole;
    std::uint8_t autoModulationFlag;
    std::uint8_t waiting;
    std::uint8_t midiVolume;
    std::uint8_t midiExpression;
    std::uint8_t pitchBendRange;
    std::uint8_t midiChannel;
    std::uint32_t usPerQuarter;
    std::uint16_t ticksPerQuarter;
    std::int16_t program;
    std::int32_t rowReferences[2];
    std::int16_t ids[2];
    QivKestoExSeqTrack* nextInSequence;
};

// What the items reach outside this file. Null hooks mean "not there":
// a voice without a hook counts as ended, a sequence as gone.
struct QivKestoExSeqItemServices {
    QivKestoExSeqItem* (*allocate)(void* user);
    void (*release)(void* user, QivKestoExSeqItem* item);
    std::int32_t (*voiceIsPlaying)(void* user, QivKestoExSeqItem* item);
    // `now` stops at once instead of with release.
    void (*stopVoice)(void* user, QivKestoExSeqItem* item, std::int32_t reason, std::int32_t now);
    void (*releaseElement)(void* user, QivKestoExSeqItem* item);
    std::int32_t (*sequenceExists)(void* user, QivKestoExSeqItem* item);
    void (*stopSequence)(void* user, QivKestoExSeqItem* item, std::int32_t reason, std::int32_t now);
    std::int32_t (*sequenceVoiceCount)(void* user, QivKestoExSeqItem* item);
    // Starts a sound item through the cue engine with a start offset.
    void (*startItem)(void* user, QivKestoExSeqTrack* track, std::uint32_t item, std::int64_t offsetUs);
    std::int32_t (*instrumentIsPlaying)(void* user, QivKestoExSeqTrack* track);
    void (*releaseInstrument)(void* user, QivKestoExSeqTrack* track, std::int32_t reason);
    void (*destroyParameters)(void* user, QivKestoExSeqTrack* track);
    void* user;
};
void qivKestoSeqItem_SetServices(const QivKestoExSeqItemServices* services);
const QivKestoExSeqItemServices* qivKestoSeqItem_GetServices();

// Binds the track to its TAVEN arrays and resets it.
void qivKestoSeqTrack_Bind(QivKestoExSeqTrack* track, QivKestoExSeqAutoModulation* autoModulations,
                           std::int16_t* tavenIds, std::int32_t tavenCapacity);
void qivKestoSeqTrack_Reset(QivKestoExSeqTrack* track);
std::int32_t qivKestoSeqTrack_AddTaven(QivKestoExSeqTrack* track, std::int16_t tavenId);

// Playlist list operations.
QivKestoExSeqItem* qivKestoSeqItem_Allocate(QivKestoExSeqTrack* owner, std::int32_t kind);
void qivKestoSeqTrack_Append(QivKestoExSeqTrack* track, QivKestoExSeqItem* item);
void qivKestoSeqTrack_Remove(QivKestoExSeqTrack* track, QivKestoExSeqItem* item);
void qivKestoSeqItem_Release(QivKestoExSeqItem* item);
QivKestoExSeqItem* qivKestoSeqTrack_FindItem(const QivKestoExSeqTrack* track, std::int32_t kind, std::int32_t id);

// What ageing needs of the step and the sequence.
struct QivKestoExSeqAgeStep {
    std::int64_t elapsedUs;
    std::int64_t lookAheadUs; // the sequence's look-ahead offset
    QivKestoExRngHn rng;      // the player's generator
};
void qivKestoSeqTrack_AgeItems(QivKestoExSeqTrack* track, const QivKestoExSeqAgeStep* step);

void qivKestoSeqItem_Stop(QivKestoExSeqItem* item, std::int32_t reason);
void qivKestoSeqItem_StopNow(QivKestoExSeqItem* item, std::int32_t reason);
void qivKestoSeqTrack_StopItems(QivKestoExSeqTrack* track, std::int32_t reason);
void qivKestoSeqTrack_StopAll(QivKestoExSeqTrack* track, std::int32_t reason, std::int32_t type);
void qivKestoSeqTrack_StopAllNow(QivKestoExSeqTrack* track, std::int32_t reason);
std::int32_t qivKestoSeqTrack_CountVoices(const QivKestoExSeqTrack* track);
std::int32_t qivKestoSeqTrack_IsSounding(const QivKestoExSeqTrack* track);
std::int32_t qivKestoSeqTrack_IsAlive(QivKestoExSeqTrack* track);
void* qivKestoSeqTrack_GetBeatSync(const QivKestoExSeqTrack* track);
