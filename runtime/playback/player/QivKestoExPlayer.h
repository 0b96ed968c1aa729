#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/base/QivAlign.h"
#include "runtime/data/QivKestoRandom.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"

// Players: the application's handles for playing cues. A player remembers
// what to play (its data selection) and with which parameters, and sits on
// one of two lists, stopped or playing, that the server step walks every
// full frame to run requested starts, update playing players and retire
// finished ones.
//
// Starting, updating and stopping playbacks, and the sound player embedded
// in every player, belong to the playback layer; it installs them with
// qivKestoExPlayer_SetBackend. Until it does, a player has no sound player,
// a start gives -1 and stops only reset the status.

struct QivKestoExKcbObj;
struct QivFsBinderObj;
struct QivKestoExOutputPortObj;
struct QivKestoEx3dSourceObj;
struct QivKestoEx3dListenerObj;


inline constexpr std::uint32_t QIVKESTOEXPLAYER_ALLOCATE_VOICE_ONCE = 0;
inline constexpr std::uint32_t QIVKESTOEXPLAYER_RETRY_VOICE_ALLOCATION = 1;
inline constexpr std::int32_t QIVKESTOEX_PLAYER_NUM_RACKS = 8;
inline constexpr std::int32_t QIVKESTOEX_PLAYER_NUM_OUTPUT_PORTS = 8;
inline constexpr std::int32_t QIVKESTOEX_PLAYER_MAX_PATH_SLOTS = 32767;

struct QivKestoExPlayerConfig {
    std::uint32_t voice_allocation_method = QIVKESTOEXPLAYER_ALLOCATE_VOICE_ONCE;
    std::int32_t max_path_strings = 1;
    std::int32_t max_path = 0; // 0 or less: no path slots
    std::uint8_t max_tavens = 8;
    bool updates_time = true;
    bool enable_audio_synced_timer = false;
};

enum QivKestoExPlayerStatus : std::int32_t {
    QIVKESTOEXPLAYER_STATUS_STOP = 0,
    QIVKESTOEXPLAYER_STATUS_PREP = 1,
    QIVKESTOEXPLAYER_STATUS_PLAYING = 2,
    QIVKESTOEXPLAYER_STATUS_PLAYEND = 3,
    QIVKESTOEXPLAYER_STATUS_ERROR = 4,
};

// Kinds of data selection.
enum : std::int32_t {
    QIVKESTOEXPLAYER_DATA_NONE = 0,
    QIVKESTOEXPLAYER_DATA_CUE_ID = 1,
    QIVKESTOEXPLAYER_DATA_CUE_NAME = 2,
    QIVKESTOEXPLAYER_DATA_CUE_INDEX = 3,
    QIVKESTOEXPLAYER_DATA_FILE = 5,
    QIVKESTOEXPLAYER_DATA_BANK_WAVE = 7,
    QIVKESTOEXPLAYER_DATA_SEQUENCE_INDEX = 0x7FFFFFFE,
};

struct QivKestoExPlayerDataSelection {
    std::int32_t kind;
    // The cue sheet (cue and sequence kinds), the file binder (file, may be
    // null) or the wave bank (bank wave).
    void* handle;
    // Cue id, cue index, sequence index or wave id.
    std::int32_t value;
    // Cue name (the cue sheet's own copy) or path (the player's copy).
    const char* text;
};

struct QivKestoExPlayerNote {
    std::int32_t set;
    QivKestoExKcbObj* kcb;
    std::uint32_t program;
    std::uint32_t note;
};

struct QivKestoExPlayerObj;
using QivKestoExPlayerHn = QivKestoExPlayerObj*;

// The cue engine's last resolution of the player's selection: the
// selection it was made for, the cue sheet's tables it was read from then
// (new data under the same handle may place the cue elsewhere) and the cue
// sheet and index it gave. The selection setters reset it.
struct QivKestoExPlayerCueLookup {
    std::int32_t valid;
    QivKestoExPlayerDataSelection selection;
    QivKestoExKcbObj* kcb;
    std::int32_t index;
    std::int32_t found;
    const void* data;
};

// One entry of a list of players.
struct QivKestoExPlayerLink {
    QivKestoExPlayerObj* player;
    QivKestoExPlayerLink* next;
    QivKestoExPlayerLink* previous;
    void* list;
};

using QivKestoExPlayerTrackInfoFunc = void (*)(void* user, const void* info);
using QivKestoExPlayerBlockTransitionFunc = void (*)(void* user, const void* info);

using QivKestoExPlayerFaderStartFunc = void (*)(QivKestoExPlayerHn player, void* user, QivKestoExPlaybackId id);
using QivKestoExPlayerFaderStopFunc = void (*)(QivKestoExPlayerHn player, void* user);

// What a player's last update read of its one playback when it found it
// playing on unchanged, for the next update to compare (`generation` is
// the complex infos' count + the sequencer's layout count + 1, 0 when
// nothing is kept; while it stands, the playback's sequence still reads its
// time from `sequenceStart` as qivKestoExPlaybackInfo_GetSequenceOrigin
// gave it).
struct QivKestoExPlayerSettledUpdate {
    std::uint64_t generation;
    const void* playback;
    const void* soundsHead;
    const void* soundsTail;
    const void* sequence;
    std::int64_t sequenceStart;
    std::int32_t soundCount;
    // The player's last playback id when it named that playback, else the
    // invalid id.
    std::uint32_t lastPlaybackId;
};

// Players start on a cache line (the work area is aligned to one): the
// server's step of every frame reads the first line of a playing player and
// the second when it plays one settled playback.
struct alignas(kQivCacheLine) QivKestoExPlayerObj {
    QivKestoExPlayerLink link;
    std::int32_t status;
    std::uint8_t isPlayed;
    std::uint8_t paused;
    std::uint8_t updatesTime;
    std::uint8_t audioSyncedTimer;
    // The player's playbacks, kept by the playback layer.
    void* playbackHead;
    std::int32_t playbackCount;
    QivKestoExPlaybackId lastPlaybackId;
    // Requests from any thread, exchanged atomically.
    std::atomic<std::int32_t> startRequested;
    std::atomic<std::int32_t> stopRequested;
    QivKestoExPlayerSettledUpdate settled;
    std::int64_t playingTimeMs;
    void* playbackTail;
    void* soundPlayer; // inside the player's work area, null without a backend
    std::int32_t formatBit;
    std::int32_t numChannels;
    std::int32_t samplingRate;
    std::int32_t maxPath;
    std::int32_t numPathSlots;
    char** pathSlots;
    std::int32_t poolIndex;
    std::uint8_t rackIds[QIVKESTOEX_PLAYER_NUM_RACKS]; // 255 not set
    QivKestoExOutputPortObj* outputPorts[QIVKESTOEX_PLAYER_NUM_OUTPUT_PORTS];
    QivKestoExOutputPortObj* preferredOutputPorts[QIVKESTOEX_PLAYER_NUM_OUTPUT_PORTS];
    QivKestoExPlayerDataSelection selection;
    std::int64_t startTimeUs;
    QivKestoExPlayerParameter* parameter;
    void* fader;
    QivKestoExPlayerFaderStartFunc faderStart;
    void* faderStartUser;
    QivKestoExPlayerFaderStopFunc faderStop;
    void* faderStopUser;
    void* allocated;
    QivKestoExRngHn rng;
    QivKestoExRngHn serverRng;
    // Requests from any thread, as the two above.
    std::atomic<std::int32_t> updateRequested;
    std::atomic<std::int32_t> firstBlockIndex;
    void* soundObject;
    QivKestoExPlayerLink soundObjectLink;
    QivKestoExPlaybackId* asyncResult;
    QivKestoExPlayerNote note;
    QivKestoExPlayerConfig config;
    std::int32_t previewContext;
    QivKestoExPlayerTrackInfoFunc trackInfoCallback;
    void* trackInfoUser;
    QivKestoExPlayerBlockTransitionFunc blockTransitionCallback;
    void* blockTransitionUser;
    // The creation's arguments as given, for the log's state dump.
    const QivKestoExPlayerConfig* givenConfig;
    const void* givenWork;
    std::int32_t givenWorkSize;
    QivKestoExPlayerCueLookup cueLookup;
};

// What the playback layer provides. Every member may be null; the player
// then does what the comment says.
struct QivKestoExPlayerBackend {
    // Bytes of the embedded sound player (0 without one).
    std::int32_t (*soundPlayerWorkSize)();
    // Builds the sound player in `work`; null fails the creation.
    void* (*createSoundPlayer)(QivKestoExPlayerHn player, void* work, std::int32_t size, QivKestoExRngHn rng);
    void (*destroySoundPlayer)(void* soundPlayer);
    // Whether the sound player is in an execution group; without it a
    // player moves between lists freely.
    std::int32_t (*isInGroup)(void* soundPlayer);
    void (*leaveGroup)(void* soundPlayer);
    std::int32_t (*hasError)(void* soundPlayer);
    void (*clearElements)(void* soundPlayer);
    // Whether the sound player still reads from the path buffer.
    std::int32_t (*isPathInUse)(void* soundPlayer, const char* path);
    // Hands raw-data settings to the first element of the sound player.
    void (*applyRawSettings)(QivKestoExPlayerHn player);
    // Puts the selected file (kind 5) or bank wave (kind 7) on the sound
    // player as an element with the player's raw-data settings, voice-limit
    // group -1 and its other two settings 0; the element index or -1.
    std::int32_t (*addDataElement)(QivKestoExPlayerHn player);
    // The start (called inside the API lock); -1 without.
    QivKestoExPlaybackId (*start)(QivKestoExPlayerHn player);
    // The per-frame update of a playing player.
    void (*update)(QivKestoExPlayerHn player);
    // Stop with release time; without it the status becomes stopped.
    void (*stop)(QivKestoExPlayerHn player);
    // Immediate stop with a reason; without it the status becomes stopped.
    void (*stopImmediately)(QivKestoExPlayerHn player, std::int32_t reason);
    // Every playback takes the player's parameters again.
    void (*updateAll)(QivKestoExPlayerHn player);
    // Whether the attached fader still prepares a playback.
    std::int32_t (*isFaderPreparing)(void* fader);
    // Takes the player out of its sound object and releases its fader.
    void (*detachForDestroy)(QivKestoExPlayerHn player);
};
void qivKestoExPlayer_SetBackend(const QivKestoExPlayerBackend* backend);
const QivKestoExPlayerBackend& qivKestoExPlayer_GetBackend();

// --- Configuration, creation, registry -----------------------------------

std::int32_t qivKestoExPlayer_CalculateWorkSize(const QivKestoExPlayerConfig* config);
QivKestoExPlayerHn qivKestoExPlayer_Create(const QivKestoExPlayerConfig* config, void* work, std::int32_t workSize);
void qivKestoExPlayer_Destroy(QivKestoExPlayerHn player);
// Counted; the library core calls them. The registry also installs the
// players' stages of the full frame.
void qivKestoExPlayer_InitializeRegistry();
void qivKestoExPlayer_FinalizeRegistry();
std::int32_t qivKestoExPlayer_IsRegistryInitialized();
// The players' server step; does nothing when already running.
void qivKestoExPlayer_ExecuteServer();
void qivKestoExPlayer_ExecuteRequestedUpdates();
QivKestoExPlayerStatus qivKestoExPlayer_GetStatus(QivKestoExPlayerHn player);

// Asynchronous requests that the next server step carries out; `result`
// receives the playback id of the start (it may be null).
void qivKestoExPlayer_RequestStart(QivKestoExPlayerHn player, QivKestoExPlaybackId* result);
void qivKestoExPlayer_RequestStop(QivKestoExPlayerHn player);
void qivKestoExPlayer_RequestUpdate(QivKestoExPlayerHn player);

// The lists: 0 stopped, 1 playing. The first entry, or null.
QivKestoExPlayerLink* qivKestoExPlayer_GetListHead(std::int32_t list);
std::int32_t qivKestoExPlayer_GetListCount(std::int32_t list);
// 0 stopped, 1 playing, -1 neither.
std::int32_t qivKestoExPlayer_GetListOf(QivKestoExPlayerHn player);
void qivKestoExPlayer_LockRegistry();
void qivKestoExPlayer_UnlockRegistry();

// For other modules.
void* qivKestoExPlayer_GetSoundPlayer(QivKestoExPlayerHn player);
QivKestoExPlayerParameter* qivKestoExPlayer_GetParameter(QivKestoExPlayerHn player);
void* qivKestoExPlayer_GetFader(QivKestoExPlayerHn player);
void qivKestoExPlayer_SetFader(QivKestoExPlayerHn player, void* fader);
void* qivKestoExPlayer_GetSoundObject(QivKestoExPlayerHn player);
std::int32_t qivKestoExPlayer_IsPlayed(QivKestoExPlayerHn player);
std::int32_t qivKestoExPlayer_GetFirstBlockIndex(QivKestoExPlayerHn player);
std::int64_t* qivKestoExPlayer_GetPlayingTimeField(QivKestoExPlayerHn player);
// The second generator on the server manager's thread, the first elsewhere.
QivKestoExRngHn qivKestoExPlayer_GetRng(QivKestoExPlayerHn player);
std::int32_t qivKestoExPlayer_GetPreviewContext(QivKestoExPlayerHn player);
void qivKestoExPlayer_SetPreviewContext(QivKestoExPlayerHn player, std::int32_t context);
QivKestoExPlayerLink* qivKestoExPlayer_AttachToSoundObject(QivKestoExPlayerHn player, void* object);
QivKestoExPlayerLink* qivKestoExPlayer_DetachFromSoundObject(QivKestoExPlayerHn player, void* object);

// --- Data selection ---------------------------------------------------------

void qivKestoExPlayer_SetCueId(QivKestoExPlayerHn player, QivKestoExKcbObj* kcb, std::int32_t cueId);
void qivKestoExPlayer_SetCueName(QivKestoExPlayerHn player, QivKestoExKcbObj* kcb, const char* cueName);
void qivKestoExPlayer_SetCueIndex(QivKestoExPlayerHn player, QivKestoExKcbObj* kcb, std::int32_t cueIndex);
bool qivKestoExPlayer_SetSequenceIndex(QivKestoExPlayerHn player, QivKestoExKcbObj* kcb, std::uint32_t index);
void qivKestoExPlayer_SetFile(QivKestoExPlayerHn player, QivFsBinderObj* binder, const char* path);
void qivKestoExPlayer_SetFormat(QivKestoExPlayerHn player, std::int32_t format);
void qivKestoExPlayer_SetNumChannels(QivKestoExPlayerHn player, std::int32_t numChannels);
void qivKestoExPlayer_SetSamplingRate(QivKestoExPlayerHn player, std::int32_t samplingRate);
void qivKestoExPlayer_SetNote(QivKestoExPlayerHn player, QivKestoExKcbObj* kcb, std::uint32_t programNo,
                              std::uint32_t noteNo);
void qivKestoExPlayer_ClearDataSelection(QivKestoExPlayerHn player);
void qivKestoExPlayer_GetDataSelection(QivKestoExPlayerHn player, QivKestoExPlayerDataSelection* out);
// The cue sheet of a cue or sequence selection, else null.
QivKestoExKcbObj* qivKestoExPlayer_GetSelectedKcb(QivKestoExPlayerHn player);
// The cue index that a cue selection resolves to, -1 otherwise.
std::int32_t qivKestoExPlayer_GetSelectedCueIndex(QivKestoExPlayerHn player);
std::int32_t qivKestoExPlayer_HasCue(QivKestoExPlayerHn player);
// For a selection that resolves to a cue, 1 with the cue's row (the item it
// refers to); 0 otherwise.
struct QivKestoExKcbCueRow;
std::int32_t qivKestoExPlayer_GetCueReference(QivKestoExPlayerHn player, QivKestoExKcbCueRow* out);
// Every playback of the player whose cue is the current selection (the same
// cue sheet and the same id, name or index) takes the block as its next.
void qivKestoExPlayer_SetNextBlockIndexOfCurrentCue(QivKestoExPlayerHn player, std::int32_t blockIndex);
// The sequence row of a sequence selection; false for other selections.
struct QivKestoExKcbSequenceRow;
bool qivKestoExPlayer_GetSequence(QivKestoExPlayerHn player, QivKestoExKcbSequenceRow* out);
// At a start of a file or bank-wave selection: the element goes on the
// sound player and parameter 188 of the player's store becomes 0. The
// element index, or -1.
std::int32_t qivKestoExPlayer_ApplyDataToSoundPlayer(QivKestoExPlayerHn player);
std::int64_t qivKestoExPlayer_GetTime(QivKestoExPlayerHn player);
// The internal format bit of an API format value, 0 when unknown.
std::int32_t qivKestoExPlayer_FormatToBit(std::int32_t format);

// --- Parameters and output ports --------------------------------------------

void qivKestoExPlayer_SetVolume(QivKestoExPlayerHn player, float volume);
void qivKestoExPlayer_SetPitch(QivKestoExPlayerHn player, float cents);
void qivKestoExPlayer_SetPan3dAngle(QivKestoExPlayerHn player, float angle);
void qivKestoExPlayer_SetParameterFloat32(QivKestoExPlayerHn player, std::int32_t id, float value);
void qivKestoExPlayer_SetTavenControlValue(QivKestoExPlayerHn player, std::uint32_t controlId, float value);
void qivKestoExPlayer_SetKsrRackId(QivKestoExPlayerHn player, std::int32_t rackId);
// `busIndex` is a bus number of the DSP bus setting attached to the player's
// rack (the master 0; without a setting "BUS0" to "BUS7"), not a position in
// the KCF's bus table such as qivKestoExKcf_GetDefaultBusIndex gives:
// qivKestoExKsrRack_GetBusNumber turns a bus name into the number.
void qivKestoExPlayer_SetBusSendLevel(QivKestoExPlayerHn player, std::int32_t busIndex, float level);
void qivKestoExPlayer_SetStartTime(QivKestoExPlayerHn player, std::int64_t milliseconds);
void qivKestoExPlayer_SetFirstBlockIndex(QivKestoExPlayerHn player, std::int32_t blockIndex);
void qivKestoExPlayer_SetSelectorLabel(QivKestoExPlayerHn player, const char* selector, const char* label);
void qivKestoExPlayer_ResetParameters(QivKestoExPlayerHn player);
std::int32_t qivKestoExPlayer_GetNumCategories(QivKestoExPlayerHn player);
struct QivKestoExKcfCategoryInfo;
bool qivKestoExPlayer_GetCategoryInfo(QivKestoExPlayerHn player, std::uint32_t index, QivKestoExKcfCategoryInfo* out);
void qivKestoExPlayer_Set3dListenerHn(QivKestoExPlayerHn player, QivKestoEx3dListenerObj* listener);
void qivKestoExPlayer_Set3dSourceHn(QivKestoExPlayerHn player, QivKestoEx3dSourceObj* source);
void qivKestoExPlayer_AddOutputPort(QivKestoExPlayerHn player, QivKestoExOutputPortObj* port);
void qivKestoExPlayer_ClearOutputPorts(QivKestoExPlayerHn player);
void qivKestoExPlayer_ClearPreferredOutputPorts(QivKestoExPlayerHn player);
// Releases and empties the eight slots of a port array.
void qivKestoExPlayer_ReleaseOutputPortSlots(QivKestoExOutputPortObj** ports);
QivKestoExOutputPortObj* const* qivKestoExPlayer_GetPreferredOutputPorts(QivKestoExPlayerHn player);
void qivKestoExPlayer_ChangeDefaultPanSpeakerType(std::int32_t type);
void qivKestoExPlayer_ReleaseKcfDependentParameters();
void qivKestoExPlayer_ForgetKcb(QivKestoExKcbObj* kcb);
// Callbacks that track starts and block transitions report through; kept
// in the player.
void qivKestoExPlayer_SetPlaybackTrackInfoNotificationCallback(QivKestoExPlayerHn player,
                                                               QivKestoExPlayerTrackInfoFunc callback, void* user);
void qivKestoExPlayer_SetBlockTransitionCallback(QivKestoExPlayerHn player, QivKestoExPlayerBlockTransitionFunc callback,
                                                 void* user);
