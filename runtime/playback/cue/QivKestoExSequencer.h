#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/playback/cue/QivKestoExCueEngineContext.h"

// The sequencer: fixed pools of every record a playing sequence needs,
// the list of running sequences and their step once per server step
// against the default rack's clock.

struct QivKestoExConfig;
struct QivKestoExModuleHooks;
struct QivKestoExSeqTrackItem;

inline constexpr std::int32_t QIVKESTOEX_SEQ_ITEM_ID_IN_USE = 0x10000;
inline constexpr std::int64_t QIVKESTOEX_SEQ_NEVER = 0x7FFFFFFFFFFFFFFFLL;

// Playlist item kinds.
inline constexpr std::int32_t QIVKESTOEX_SEQ_ITEM_VOICE = 1;
inline constexpr std::int32_t QIVKESTOEX_SEQ_ITEM_LOOP = 2;
inline constexpr std::int32_t QIVKESTOEX_SEQ_ITEM_SEQUENCE = 3;
inline constexpr std::int32_t QIVKESTOEX_SEQ_ITEM_BLOCK_SEQUENCE = 4;
inline constexpr std::int32_t QIVKESTOEX_SEQ_ITEM_TIMER = 5;
inline constexpr std::int32_t QIVKESTOEX_SEQ_ITEM_RANDOM_DELAY = 6;
inline constexpr std::int32_t QIVKESTOEX_SEQ_ITEM_INSTRUMENT = 7;
inline constexpr std::int32_t QIVKESTOEX_SEQ_ITEM_GENERATED = 8;
inline constexpr std::int32_t QIVKESTOEX_SEQ_ITEM_MIDI_VOICE = 10;

// Something a track started or waits for.
struct QivKestoExSeqPlaylistItem {
    QivKestoExSeqPlaylistItem* next;      // in the track's list or a pool list
    QivKestoExSeqPlaylistItem* self;
    std::int32_t kind;
    void* voice;                          // the sound player of the voice
    std::int32_t voice_id;                // what the voice request returned
    std::int32_t id;                      // loop, timer, sequence or voice id by kind
    std::int64_t count_or_delay;          // loops: remaining count; timers: µs
    std::uint32_t item;                   // timers: type << 16 | index
    std::int32_t interval_ms;
    std::int32_t repeat_count;            // -1 endless
    std::int32_t random_range_ms;
    std::uint8_t element_stop;
    std::uint8_t note;
    std::int64_t duration_us;             // 0 or less: unlimited
    QivKestoExSeqTrackItem* owner;
    QivKestoCueParameter* parameter_block;
    QivKestoCueSourceRecord sources[2];
    const std::uint8_t* position;         // loops: the loop-start command
    std::int64_t delivered;               // the value handed over at delivery
};

// A TAVEN's automatic modulation held by a track or sequence until one of
// its playback's categories raises the key (trigger types other than 0).
struct QivKestoExSeqAutoModulation {
    std::uint8_t active;
    std::uint8_t trigger_type;
    std::uint16_t taven_id;
    std::uint32_t time_ms;
    std::uint32_t key;
    std::uint32_t mode; // 2 repeats
};
static_assert(sizeof(QivKestoExSeqAutoModulation) == 16, "the TAVEN areas hold 16 bytes per TAVEN");

// One track of a playing sequence.
struct QivKestoExSeqTrackItem {
    QivKestoExSeqTrackItem* next;         // in its sequence's list
    std::uint32_t index;
    // Read by every step of a settled sequence: kept in the first lines.
    std::int32_t state;                   // 0 idle, 1 and 2 running, 3 finished
    QivKestoExSeqPlaylistItem* items_head;
    QivKestoExSeqPlaylistItem* items_tail;
    std::int32_t item_count;
    std::int16_t pending_item;            // -1 none
    std::uint16_t time_taven;             // 0xFFFF none
    std::int64_t stop_timer_us;           // QIVKESTOEX_SEQ_NEVER: never
    void* instrument_voice;
    // What the sequence step that last found the track settled saw of it:
    // its sequence's settled mark (0: none), state, pending item and items.
    std::uint64_t settled_mark;
    const QivKestoExSeqPlaylistItem* settled_head;
    const QivKestoExSeqPlaylistItem* settled_tail;
    std::int32_t settled_count;
    std::int32_t settled_state;
    std::int16_t settled_pending;
    QivKestoExCommandTrackItem command;   // what set-up streams write
    QivKestoExSeqAutoModulation* auto_modulations; // max_tavens entries
    std::int16_t* taven_ids;              // max_tavens entries, -1 unused
    std::uint16_t* taven_values;          // max_tavens entries
    std::uint8_t taven_count;
    void* parameter_area;
    KestoSoundParameter* parameters;
    void* beat_sync;
    void* action_target;
    void* instrument_player;
    std::int32_t instrument_player_id;
    const std::uint8_t* stream_start;
    const std::uint8_t* stream_cursor;
    const std::uint8_t* stream_end;
    std::int32_t active;                  // items delivered since the last age
    std::int32_t pending_offset_us;
    std::int64_t time_balance_us;
    std::uint32_t command_index;          // 0xFFFF none
    std::uint32_t selector_label;         // 0xFFFFFFFF none
    std::uint16_t track_number;
    std::uint16_t depth;
    std::uint32_t pending_item_type;
    std::uint8_t rack_ids[QIVKESTO_CUE_RACK_IDS];
    const char* output_port_name;
    std::uint8_t stop_requested;
    std::uint8_t transition_role;
    std::uint8_t auto_modulation;
    std::uint8_t waiting;
    std::uint8_t cuts_previous;           // a new sound cuts the track's older ones
    std::uint8_t midi_volume;
    std::uint8_t midi_expression;
    std::uint8_t pitch_bend_range;
    std::uint8_t midi_channel;
    std::uint32_t us_per_quarter;
    std::uint16_t ticks_per_quarter;
    std::int16_t program_number;
    std::int32_t row_refs[2];
    std::int16_t extra_ids[2];
    // Action tracks that mute this track, one bit per action-track number.
    std::uint32_t mute_mask;
    // Room for the interpreter's own per-track state (loop stack and the like).
    std::uint64_t user[16];
};

// A playing sequence, or with kind 1 a block container.
struct QivKestoExSequenceItem {
    // What the step of a settled sequence reads and writes, in its first two
    // cache lines (the records start on a line).
    QivKestoExSequenceItem* next;         // in the parent's list
    std::int32_t kind;
    std::int32_t lookahead_offset_us;
    float speed;
    std::uint16_t time_taven;             // 0xFFFF none
    std::uint8_t stopped;
    std::uint8_t stopping;
    std::uint8_t paused;
    std::uint8_t seeking;
    std::uint8_t fade_state;
    std::uint8_t sequence_type;
    std::uint8_t stepped;                 // its first step has run
    std::uint8_t stop_reason;
    std::uint8_t looping;
    std::uint8_t child;
    QivKestoExPlaybackInfo* playback;
    QivKestoExKcbObj* cue_sheet;
    QivKestoExSequenceItem* children_head;
    QivKestoExSeqTrackItem* tracks_head;
    KestoSoundParameter* parameters;
    // The change count + 1 and the complex infos' count its last step read
    // when it found the sequence settled (0: not settled).
    std::uint64_t settled_changes;
    std::uint64_t settled_generation;
    std::int64_t lookahead_reference_us;
    std::int64_t start_offset_us;
    std::int64_t start_delay_us;
    double carried_fraction;
    std::int64_t position_us;             // -1 before the first step
    // Read by every step that is not settled.
    std::int64_t start_time_us;
    std::uint32_t id;                     // bit 16 set while in use; index low 16
    std::uint32_t generation;
    std::uint16_t condition_start;
    std::uint16_t condition_count;
    std::uint8_t waiting;
    std::uint8_t forced_track_start;
    std::uint8_t time_parameter_changed;
    // Read by the steps that run commands or change the tree.
    std::uint32_t playback_id;
    std::uint8_t depth;
    QivKestoExSequenceItem* children_tail;
    std::int32_t child_count;
    QivKestoExSeqTrackItem* tracks_tail;
    std::int32_t track_count;
    std::uint16_t sequence_index;         // 0xFFFF none
    std::uint8_t item_type;               // the item it plays: its row's table
    std::uint8_t action_track_number;
    void* parameter_area;
    void* taven_area;                     // max_tavens QivKestoExSeqAutoModulation
    std::uint32_t block_length_us;
    std::int64_t block_start_time_us;
    std::int16_t beat_count;
    std::uint16_t block_repeat_counter;
    std::uint16_t block_loop_value;
    std::uint8_t default_track_selection;
    std::uint8_t block_timing;            // 1 on beats, 2 at once
    std::uint8_t transition_type;
    std::uint8_t previous_block_behaviour;
    std::uint8_t beat_indexed_start;
    std::uint8_t condition_states[4];
    const std::uint8_t* track_selection;
    std::uint16_t command_blocks[2];
    // Block containers: the current block and two indexes.
    QivKestoExSequenceItem* current_block;
    std::int16_t block_indexes[2];
};

// The running sequences of one playback.
struct QivKestoExSequenceInfo {
    // One cache line: every frame reads it for each running sequence.
    QivKestoExSequenceInfo* next;
    QivKestoExPlaybackInfo* playback;
    QivKestoExSequenceItem* items_head;
    QivKestoExSequenceItem* items_tail;
    std::int64_t time_us;
    std::uint32_t index;
    std::uint32_t playback_id;
    std::int32_t item_count;
    std::uint8_t running;
};

struct QivKestoExSeqActionTargetItem {
    QivKestoExSeqActionTargetItem* next;
    QivKestoExSeqActionTargetItem* self;
    void* targets;
    std::uint16_t state;
    std::uint8_t reserved[70];
};

// What an action hands to the tracks of its targets' sequences: the track
// of `track_number` sets (on) or clears `bit` in its mute mask and fades
// its mute level over `fade_ms`.
struct QivKestoExSeqActionParameterItem {
    QivKestoExSeqActionParameterItem* next;
    std::uint32_t index;
    std::int32_t target;
    std::uint16_t track_number;
    std::uint16_t fade_ms;
    std::uint8_t on;
    std::uint32_t bit;
    std::uint8_t reserved[20];
};

// Sizes of the sequencer (from the library configuration).
struct QivKestoExSequencerConfig {
    std::int32_t num_sequences;   // max_virtual_voices + max_sequences
    std::int32_t num_tracks;      // max_virtual_voices + max_tracks
    std::int32_t num_track_items; // max_virtual_voices + max_track_items
    std::int32_t categories_per_playback;
    std::uint8_t max_tavens;
    std::uint8_t max_bus_sends;
};
QivKestoExSequencerConfig qivKestoExSequencer_ConfigOf(const QivKestoExConfig* config);

std::int64_t qivKestoExSequencer_CalculateWorkSize(const QivKestoExSequencerConfig* config);
// 1 when built; nothing is built for a work size that is not positive.
std::int32_t qivKestoExSequencer_Initialize(const QivKestoExSequencerConfig* config, void* work, std::int64_t size,
                                            float serverFrequency);
void qivKestoExSequencer_Finalize();
std::int32_t qivKestoExSequencer_IsInitialized();
// A count that moves whenever a running sequence's list of items, an item's
// playback or an item's start time changes (what a playback's sequence time
// is read from): while it stands, qivKestoExPlaybackInfo_GetSequenceOrigin
// gives what it gave. Under the library's lock; it never goes back.
std::uint64_t qivKestoExSequencer_GetLayoutGeneration();
void qivKestoExSequencer_NoteLayoutChange();
void qivKestoExSequencer_ExecuteServerStep();
// The library core's hooks for carving the pools.
const QivKestoExModuleHooks* qivKestoExSequencer_GetModuleHooks();

QivKestoExSequenceInfo* qivKestoExSequencer_AllocateSequenceInfo(QivKestoExPlaybackInfo* playback);
void qivKestoExSequencer_StartSequenceInfo(QivKestoExSequenceInfo* info);
void qivKestoExSequencer_FreeSequenceInfo(QivKestoExSequenceInfo* info);
// Appends a sequence item (or block container) to the info's list.
void qivKestoExSequencer_AddItem(QivKestoExSequenceInfo* info, QivKestoExSequenceItem* item);

QivKestoExSequenceItem* qivKestoExSequencer_AllocateSequenceItem(QivKestoExKcbObj* cueSheet,
                                                                 QivKestoExPlaybackInfo* playback);
void qivKestoExSequencer_FreeSequenceItem(QivKestoExSequenceItem* item);
QivKestoExSequenceItem* qivKestoExSequencer_AllocateBlockItem();
void qivKestoExSequencer_FreeBlockItem(QivKestoExSequenceItem* item);
QivKestoExSequenceItem* qivKestoExSequencer_GetSequenceItem(std::uint32_t id);
QivKestoExSequenceItem* qivKestoExSequencer_GetBlockItem(std::uint32_t id);
// Frees a sequence item or a block container by its kind.
void qivKestoExSequencer_FreeAnyItem(QivKestoExSequenceItem* item);

QivKestoExSeqTrackItem* qivKestoExSequencer_AllocateTrackItem();
void qivKestoExSequencer_FreeTrackItem(QivKestoExSeqTrackItem* track, QivKestoExPlaybackInfo* playback);
// Appends a track to a sequence.
void qivKestoExSequencer_AddTrack(QivKestoExSequenceItem* sequence, QivKestoExSeqTrackItem* track);

QivKestoExSeqPlaylistItem* qivKestoExSequencer_AllocatePlaylistItem();
void qivKestoExSequencer_FreePlaylistItem(QivKestoExSeqPlaylistItem* item);
void qivKestoExSequencer_QueuePlaylistItem(QivKestoExSeqPlaylistItem* item);
void qivKestoExSequencer_CommitPlaylistItems();
void qivKestoExSequencer_DeliverPlaylistItems(std::int64_t value);
// Whether items are queued or committed and not delivered yet.
std::int32_t qivKestoExSequencer_HasQueuedItems();
// Releases every queued item that no voice took (a start that failed).
void qivKestoExSequencer_DropQueuedItems();
// Appends an item to its owner track's list.
void qivKestoExSequencer_AppendToTrack(QivKestoExSeqTrackItem* track, QivKestoExSeqPlaylistItem* item);

QivKestoExSeqActionTargetItem* qivKestoExSequencer_AllocateActionTargetItem();
void qivKestoExSequencer_FreeActionTargetItem(QivKestoExSeqActionTargetItem* item);
QivKestoExSeqActionParameterItem* qivKestoExSequencer_AllocateActionParameterItem();
void qivKestoExSequencer_FreeActionParameterItem(QivKestoExSeqActionParameterItem* item);

using QivKestoExSequenceItemFunc = void (*)(QivKestoExSequenceItem* item, void* user);
void qivKestoExSequencer_ForEachSequenceItem(QivKestoExSequenceItem* head, QivKestoExSequenceItemFunc function,
                                             void* user);
// Sequences playing from a cue sheet that is being released stop with the
// reason and no longer read its data.
void qivKestoExSequencer_NotifyCueSheet(QivKestoExKcbObj* cueSheet, std::int32_t reason);
// The reason given when the cue sheet itself was released.
inline constexpr std::int32_t kQivKestoExSeqReasonCueSheetReleased = 0;
// After a loaded cue sheet changed in place: the running sequences of that
// sequence row (0xFFFF: every row) read their parameters from it again.
void qivKestoExSequencer_NotifyAll(QivKestoExKcbObj* cueSheet, std::uint16_t sequenceIndex);
// Starts each active modulation (up to the TAVEN limit) whose key one of
// the playback's categories has raised, on the parameter set.
void qivKestoExSequencer_AttachTavens(std::int32_t count, const QivKestoExSeqAutoModulation* items,
                                      const QivKestoExPlaybackInfo* playback, KestoSoundParameter* set);
// The running sequence infos, in order.
QivKestoExSequenceInfo* qivKestoExSequencer_GetFirstRunning();

// Clock of the last step: the default rack's time in µs, sample count and rate.
std::int64_t qivKestoExSequencer_GetCurrentTime();
std::int64_t qivKestoExSequencer_GetServerPeriod();
std::uint64_t qivKestoExSequencer_GetRackSampleCount();
std::uint32_t qivKestoExSequencer_GetRackSamplingRate();
void qivKestoExSequencer_SetPrepareRatio(float ratio);
float qivKestoExSequencer_GetPrepareRatio();
// What a sequence's clock moves by in a server step before its lookahead and
// speed: the prepare ratio times the server period, in µs.
double qivKestoExSequencer_GetStepWindowUs();
void qivKestoExSequencer_SetCategoryOverride(std::int32_t enabled);
// Counter of sounds started in the current sequence step.
void qivKestoExSequencer_ClearStartedCount();
void qivKestoExSequencer_CountStarted();
std::int32_t qivKestoExSequencer_GetStartedCount();
KestoSoundParameter* qivKestoExSequencer_CreateParameterSet(void* memory, std::int32_t ownerKind);
std::size_t qivKestoExSequencer_GetParameterSetSize();

// Capacities and free counts for the monitor's resource report.
std::int32_t qivKestoExSequencer_GetNumSequences();
std::int32_t qivKestoExSequencer_GetNumTracks();
std::int32_t qivKestoExSequencer_GetNumTrackItems();
std::int32_t qivKestoExSequencer_GetNumFreeSequenceInfos();
std::int32_t qivKestoExSequencer_GetNumFreeSequenceItems();
std::int32_t qivKestoExSequencer_GetNumFreeTrackItems();
std::int32_t qivKestoExSequencer_GetNumFreePlaylistItems();
std::int32_t qivKestoExSequencer_GetNumFreeActionTargetItems();
std::int32_t qivKestoExSequencer_GetNumFreeActionParameterItems();

// What tracks do while they play: the command interpreter and the ageing
// of playlist items install these. Without them a track has no commands,
// its voice items leave when their voices end, and it lives while it has
// items.
struct QivKestoExSeqTrackHooks {
    // Runs the track's commands for the elapsed time; returns the time the
    // track advanced (negative: it jumped back).
    std::int64_t (*run)(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* sequence,
                        QivKestoCueEngineContext* context, std::int64_t elapsedUs);
    void (*age)(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* sequence, std::int64_t elapsedUs);
    std::int32_t (*is_alive)(QivKestoExSeqTrackItem* track);
    void (*stop_all)(QivKestoExSeqTrackItem* track, std::int32_t reason);
    // Optional: 1 when the track has nothing to run for the elapsed time, in
    // which case it has done what run would have (advancing by the elapsed
    // time, no command, no context read) and run is not called; 0 changes
    // nothing. A sequence whose tracks are all quiet needs no cue context.
    std::int32_t (*quiet)(QivKestoExSeqTrackItem* track, QivKestoExSequenceItem* sequence, std::int64_t elapsedUs);
    // Optional: 1 when the track is quiet, its ageing would change nothing
    // and it stays alive, for any elapsed time: a step that finds every track
    // so, and the sequence as its last step left it, only moves the
    // sequence's clock.
    std::int32_t (*settled)(const QivKestoExSeqTrackItem* track, const QivKestoExSequenceItem* sequence);
};
void qivKestoExSequencer_SetTrackHooks(const QivKestoExSeqTrackHooks* hooks);
const QivKestoExSeqTrackHooks* qivKestoExSequencer_GetTrackHooks();
