#pragma once

#include <cstdint>

#include "runtime/utf/QivUtf.h"
#include "runtime/voice/QivKestoKwb.h"

struct QivKestoExUtfRow;

// Cue-sheet binaries (KCB) loaded by the runtime: a registry of loaded cue
// sheets and readers of their tables. The data are big-endian "@UTF" tables
// read in place; every index a reader is given, and every index or length
// the data hold, is checked against its table before use, so damaged data
// give a reader's "not found" result, never a read outside the data.
// Playback writes a few values back into the loaded data (current indexes),
// which is why loading takes writable memory.

struct QivKestoExKcbTables;
struct QivKestoCueLimitWork;

// The nested tables of a cue sheet, by number.
enum QivKestoExKcbTable : std::int32_t {
    QIVKESTOEX_KCB_TABLE_CUE = 0,
    QIVKESTOEX_KCB_TABLE_CUE_NAME,
    QIVKESTOEX_KCB_TABLE_WAVEFORM,
    QIVKESTOEX_KCB_TABLE_TAVEN,
    QIVKESTOEX_KCB_TABLE_GRAPH,
    QIVKESTOEX_KCB_TABLE_GLOBAL_TAVEN_REFERENCE,
    QIVKESTOEX_KCB_TABLE_SYNTH,
    QIVKESTOEX_KCB_TABLE_SEQUENCE,
    QIVKESTOEX_KCB_TABLE_TRACK,
    QIVKESTOEX_KCB_TABLE_ACTION_TRACK,
    QIVKESTOEX_KCB_TABLE_BLOCK_SEQUENCE,
    QIVKESTOEX_KCB_TABLE_BLOCK,
    QIVKESTOEX_KCB_TABLE_STRING_VALUE,
    QIVKESTOEX_KCB_TABLE_OUTSIDE_LINK,
    QIVKESTOEX_KCB_TABLE_KCF_REFERENCE,
    QIVKESTOEX_KCB_TABLE_WAVEFORM_EXTENSION,
    QIVKESTOEX_KCB_TABLE_BEAT_SYNC_INFO,
    QIVKESTOEX_KCB_TABLE_CONDITION = 17, // the comparisons that conditions test
    QIVKESTOEX_KCB_TABLE_PARAMETER_ACTION,
    QIVKESTOEX_KCB_TABLE_STOP_ACTION,
    QIVKESTOEX_KCB_TABLE_AUTO_MODULATION,
    QIVKESTOEX_KCB_TABLE_SOUND_GENERATOR,
    QIVKESTOEX_KCB_TABLE_INSTRUMENT_PLUGIN_TRACK,
    QIVKESTOEX_KCB_TABLE_INSTRUMENT_PLUGIN_PARAMETER,
    QIVKESTOEX_KCB_TABLE_MIDI_TRACK,
    QIVKESTOEX_KCB_TABLE_SEQ_COMMAND,
    QIVKESTOEX_KCB_TABLE_TRACK_COMMAND,
    QIVKESTOEX_KCB_TABLE_SYNTH_COMMAND,
    QIVKESTOEX_KCB_TABLE_TRACK_EVENT,
    QIVKESTOEX_KCB_TABLE_SEQ_PARAMETER_PALLET,
    QIVKESTOEX_KCB_TABLE_TRACK_PARAMETER_PALLET,
    QIVKESTOEX_KCB_TABLE_SYNTH_PARAMETER_PALLET,
    QIVKESTOEX_KCB_TABLE_SOUND_PROGRAM_BANK_COMMAND,
    QIVKESTOEX_KCB_TABLE_STREAM_KWB,
    QIVKESTOEX_KCB_TABLE_COUNT
};

// Format versions that playback compares with.
inline constexpr std::uint32_t QIVKESTOEX_KCB_VERSION_1_13 = 0x01130000;
inline constexpr std::uint32_t QIVKESTOEX_KCB_VERSION_1_24 = 0x01240000;
inline constexpr std::uint32_t QIVKESTOEX_KCB_VERSION_1_26 = 0x01260000;
inline constexpr std::uint32_t QIVKESTOEX_KCB_VERSION_1_40_1 = 0x01400100;
inline constexpr std::uint32_t QIVKESTOEX_KCB_VERSION_1_41_FF = 0x014100FF;
inline constexpr std::uint32_t QIVKESTOEX_KCB_VERSION_1_42 = 0x01420000;
// The newest format this runtime reads; a newer file is refused.
inline constexpr std::uint32_t QIVKESTOEX_KCB_VERSION_NEWEST = 0x01440100;

inline constexpr std::int32_t QIVKESTOEX_KCB_MAX_ATTACHED_BANKS = 16;
inline constexpr std::int32_t QIVKESTOEX_KCB_MAX_BANK_NAME = 256;

struct QivKestoExKcbObj {
    // Read directly by playback.
    std::uint16_t NumCueLimit;
    std::uint8_t CuePriorityType;
    float KcbVolume; // 1.0 when the header has none
    std::uint32_t formatVersion;
    // Players that play from this cue sheet; a release waits for 0.
    std::int32_t users;
    QivKestoExKcbTables* tables;
    // The key its waveforms are read with; 0 for none. Kept across updates.
    std::uint64_t key;
};
using QivKestoExKcbHn = QivKestoExKcbObj*;

// A data cell: where its bytes lie in the loaded data, and how many.
struct QivKestoExKcbBytes {
    const std::uint8_t* data;
    std::uint32_t size;
};

// --- Registry and loading ----------------------------------------------------

// The registry's lock and list; the library initialises it.
void qivKestoExKcb_InitializeRegistry();
void qivKestoExKcb_FinalizeRegistry();
std::int32_t qivKestoExKcb_IsRegistryInitialized();
// Releases every registered cue sheet.
void qivKestoExKcb_ReleaseAll();
void qivKestoExKcb_LockList();
void qivKestoExKcb_UnlockList();
// Calls back with each registered cue sheet until the callback gives 0; the
// number visited, -1 with "E2014120501" for a null callback.
std::int32_t qivKestoExKcb_ForEachRegistered(std::int32_t (*callback)(void* user, QivKestoExKcbHn kcb), void* user);
// Changes whenever a cue sheet is registered or leaves the registry.
std::uint32_t qivKestoExKcb_GetRegistryGeneration();

// Work that loading the data needs; -1 when they are no cue sheet.
std::int32_t qivKestoExKcb_CalculateWorkSize(const void* data, std::int64_t size);
// Loads the cue sheet held in `data` (writable; it must stay valid while the
// cue sheet is loaded) and registers it. A null work area with size 0 takes
// the memory from the runtime allocator. The binder and wave-bank path name
// a stream bank attached under the cue sheet's first stream-bank name.
QivKestoExKcbHn qivKestoExKcb_LoadKcbData(void* data, std::int64_t size, void* binder, const char* kwbPath, void* work,
                                          std::int32_t workSize);
// Reads the loaded cue sheet from new bytes under the same handle: what
// starts later plays the new data, and running sequences read their
// parameters from it once qivKestoExSequencer_NotifyAll is called. The
// earlier bytes must stay valid until the cue sheet is freed, as voices
// still play from them. 1 on success, 0 (reported) for damaged bytes.
// Callers hold the API lock, under which the sequencer runs.
std::int32_t qivKestoExKcb_ReplaceData(QivKestoExKcbHn kcb, void* data, std::int64_t size);
// Unregisters and frees the cue sheet; one still in use by players is
// released at the next frame after its last player leaves.
void qivKestoExKcb_Release(QivKestoExKcbHn kcb);
// Waits in 10 ms steps until no player uses the cue sheet, then releases it.
void qivKestoExKcb_ReleaseWhenIdle(QivKestoExKcbHn kcb);
void qivKestoExKcb_ExecuteFrame();
void qivKestoExKcb_ExecuteDeferredReleases();
// What the cue sheets ask of the players above them: whether a playback of
// a cue sheet's cues or notes exists, that players forget a cue sheet
// being released, and that what still plays from it lets go of it just
// before it is freed (its handle may come back for the next sheet loaded in
// its place). The player registry installs them when it starts (the table
// must outlive every use); without them no player uses a cue sheet.
struct QivKestoExKcbPlayerHooks {
    bool (*inUse)(QivKestoExKcbObj* kcb);
    void (*forget)(QivKestoExKcbObj* kcb);
    void (*freeing)(QivKestoExKcbObj* kcb);
};
void qivKestoExKcb_SetPlayerHooks(const QivKestoExKcbPlayerHooks* hooks);

const void* qivKestoExKcb_GetData(QivKestoExKcbHn kcb);
// The cue-limit groups and nodes laid out when the cue sheet loaded; null
// when it has no cue limits.
QivKestoCueLimitWork* qivKestoExKcb_GetCueLimitWork(QivKestoExKcbObj* kcb);
// The cue sheet's name; "" for null.
const char* qivKestoExKcb_GetName(QivKestoExKcbHn kcb);
// Called with a cue sheet's name each time one is loaded; the mixer (which
// sits above the readers) installs it to warn again of that sheet's buses.
void qivKestoExKcb_SetLoadedHook(void (*loaded)(const char* cueSheetName));
void qivKestoExKcb_SetKey(QivKestoExKcbHn kcb, std::uint64_t key);
std::uint64_t qivKestoExKcb_GetKey(QivKestoExKcbHn kcb);
std::uint32_t qivKestoExKcb_GetFormatVersion(QivKestoExKcbHn kcb);
// An instrument note: its waveform in the cue sheet's bank and the format.
struct QivKestoExKcbNoteInfo {
    std::int32_t waveId;
    std::int32_t format;
    std::int32_t numChannels;
    std::int32_t samplingRate;
};
// True when the cue sheet knows the note of the program.
bool qivKestoExKcb_FindNote(QivKestoExKcbHn kcb, std::uint32_t program, std::uint32_t note,
                            QivKestoExKcbNoteInfo* out);
// The wave bank of the cue sheet's "KwbFile" cell; null when it has none.
QivKestoKwbHn qivKestoExKcb_GetMemoryBank(QivKestoExKcbHn kcb);
// 1 with the table's handle when the cue sheet has the table.
std::int32_t qivKestoExKcb_HasTable(QivKestoExKcbHn kcb, std::int32_t table, QivUtfHn* handle);

// Stream banks are attached by name: the KWB file is opened as a streamed
// wave bank (in the caller's work area, or in runtime memory with none).
// Detaching stops the bank's players, waits for them and releases it.
std::int32_t qivKestoExKcb_AttachKwbFile(QivKestoExKcbHn kcb, void* binder, const char* path, const char* name,
                                         void* work, std::int32_t workSize);
std::int32_t qivKestoExKcb_DetachKwbFile(QivKestoExKcbHn kcb, const char* name);
// The streamed bank attached under the stream bank's name; null when none.
QivKestoKwbHn qivKestoExKcb_GetStreamBank(QivKestoExKcbHn kcb, std::int32_t index);
// The stream bank's name (the cue sheet's name before format 1.26); null
// for an index out of range.
const char* qivKestoExKcb_GetStreamBankName(QivKestoExKcbHn kcb, std::int32_t index);
std::int32_t qivKestoExKcb_IsStreamBankAttached(QivKestoExKcbHn kcb, std::int32_t index);
// An attached stream bank reads its table in the background; a cue started
// before that is refused ("E2010100706"). Waits until the banks attached
// under the name, or every attached bank for none, are read or cannot be,
// however long their reads take: 1 when each of them can be read (a bank
// of the cue sheet that is not attached is not waited for), 0 when one
// cannot be.
std::int32_t qivKestoExKcb_AwaitStreamBanks(QivKestoExKcbHn kcb, const char* name);

// --- Cues ------------------------------------------------------------------

QivKestoExKcbHn qivKestoExKcb_FindByCueId(std::int32_t cueId);
QivKestoExKcbHn qivKestoExKcb_FindByCueIndex(std::int32_t cueIndex);
QivKestoExKcbHn qivKestoExKcb_FindByCueName(const char* cueName);
// The registered cue sheet of that name; with a cue id (not -1) its cue
// index too, -1 when the cue sheet has no such cue.
QivKestoExKcbHn qivKestoExKcb_FindByName(const char* name, std::int32_t cueId, std::int32_t* cueIndex);
std::int32_t qivKestoExKcb_GetNumCues(QivKestoExKcbHn kcb);
std::int32_t qivKestoExKcb_FindCueById(QivKestoExKcbHn kcb, std::int32_t cueId, std::int32_t* cueIndex);
// Reports "E2015121605" when the cue sheet has cues but no cue names.
std::int32_t qivKestoExKcb_FindCueByName(QivKestoExKcbHn kcb, const char* cueName, std::int32_t* cueIndex);
std::int32_t qivKestoExKcb_FindCueByReference(QivKestoExKcbHn kcb, std::int32_t type, std::int32_t index,
                                              std::int32_t* cueId);
// With a null cue sheet the registered ones are searched; -1 when not found.
std::int32_t qivKestoExKcb_FindCueIndexById(QivKestoExKcbHn kcb, std::int32_t cueId);
std::int32_t qivKestoExKcb_FindCueIndexByName(QivKestoExKcbHn kcb, const char* cueName);
// 0xFFFF when not found.
std::int32_t qivKestoExKcb_GetCueIndexById(QivKestoExKcbHn kcb, std::int32_t cueId);
std::int32_t qivKestoExKcb_GetCueIndexByName(QivKestoExKcbHn kcb, const char* cueName);
const char* qivKestoExKcb_GetCueNameById(QivKestoExKcbHn kcb, std::int32_t cueId);
const char* qivKestoExKcb_GetCueNameByIndex(QivKestoExKcbHn kcb, std::int32_t cueIndex);
std::int32_t qivKestoExKcb_HasCue(QivKestoExKcbHn kcb, std::int32_t cueIndex);
std::int32_t qivKestoExKcb_HasCueId(QivKestoExKcbHn kcb, std::int32_t cueId);
std::int32_t qivKestoExKcb_HasCueIndex(QivKestoExKcbHn kcb, std::int32_t cueIndex);
std::int32_t qivKestoExKcb_HasCueName(QivKestoExKcbHn kcb, const char* cueName);
std::int32_t qivKestoExKcb_CheckCueIndex(QivKestoExKcbHn kcb, std::int32_t cueIndex);
// The block of that name in a block-sequence cue; -1 otherwise.
std::int32_t qivKestoExKcb_GetBlockIndexByName(QivKestoExKcbHn kcb, std::int32_t cueIndex, const char* name);

// --- Rows ------------------------------------------------------------------

struct QivKestoExKcbCueRow {
    std::uint32_t cueId;
    std::uint8_t referenceType; // 3 sequence, 8 block sequence
    std::uint16_t referenceIndex;
    const char* userData;
    std::uint16_t workSize;
    QivKestoExKcbBytes tavenControlMap;
    std::uint32_t length;
    std::uint8_t numTavenControlMaps;
    std::uint8_t headerVisibility;
    std::uint16_t numRelatedWaveforms;
};

struct QivKestoExKcbSynthRow {
    std::uint8_t type;
    const char* voiceLimitGroupName;
    std::uint16_t commandIndex;
    QivKestoExKcbBytes referenceItems; // (type, index) pairs, 16 bits each
    QivKestoExKcbBytes localTavens;
    std::uint16_t globalTavenStart;
    std::uint16_t globalTavenCount;
    std::uint16_t currentIndex; // ControlWorkArea1
    std::uint16_t secondWork;   // ControlWorkArea2
    QivKestoExKcbBytes weights;
    std::uint16_t parameterPallet;
    std::uint16_t actionTrackStart;
    std::uint16_t actionTrackCount;
    QivKestoExKcbBytes guid;
};

struct QivKestoExKcbSequenceRow {
    std::uint16_t playbackRatio;
    std::uint16_t numTracks;
    QivKestoExKcbBytes trackIndexes;
    std::uint16_t commandIndex;
    QivKestoExKcbBytes localTavens;
    std::uint16_t globalTavenStart;
    std::uint16_t globalTavenCount;
    std::uint16_t parameterPallet;
    std::uint16_t actionTrackStart;
    std::uint16_t actionTrackCount;
    QivKestoExKcbBytes weights;
    std::uint8_t type;
    std::uint16_t currentIndex;
    std::uint16_t secondWork;      // before format 1.40
    QivKestoExKcbBytes recentList; // from format 1.40
    std::uint16_t instrumentTrackStart;
    std::uint16_t instrumentTrackCount;
    std::uint16_t midiTrackStart;
    std::uint16_t midiTrackCount;
    std::uint16_t watchActionStart;
    std::uint16_t watchActionCount;
    std::uint16_t stopActionStart;
    std::uint16_t stopActionCount;
    // Block sequences only.
    std::uint16_t numBlocks;
    QivKestoExKcbBytes blockIndexes;
    QivKestoExKcbBytes guid;
};

struct QivKestoExKcbBlockRow {
    std::uint16_t numTracks;
    QivKestoExKcbBytes trackIndexes;
    std::uint8_t playbackType; // the next-block rule
    std::uint16_t numLoops;
    std::uint8_t transitionTiming;
    std::uint16_t transitionTimingValue;
    std::uint8_t jumpPreviousBehavior;
    std::uint8_t jumpDestination;
    std::uint16_t nameString;
    std::uint32_t lengthMs;
    std::uint32_t startPositionMs;
    QivKestoExKcbBytes tavens;
    std::uint16_t actionTrackStart;
    std::uint16_t actionTrackCount;
    std::uint16_t numDestinationBlocks;
    QivKestoExKcbBytes destinationBlocks;
    QivKestoExKcbBytes destinationWeights;
    std::uint16_t currentIndex; // LastTransitionBlockNo
    std::uint8_t transitionMode;
    std::uint16_t lengthUs;
    std::uint16_t startPositionUs;
    std::uint16_t numForbiddenBlocks;
    QivKestoExKcbBytes forbiddenBlocks;
};

struct QivKestoExKcbTrackRow {
    std::uint16_t eventIndex;
    std::uint16_t commandIndex;
    QivKestoExKcbBytes localTavens;
    std::uint16_t globalTavenStart;
    std::uint16_t globalTavenCount;
    std::uint16_t parameterPallet;
    std::uint8_t targetType;
    const char* targetName;
    std::uint32_t targetId;
    const char* targetKcbName;
    std::uint8_t scope;
    std::uint16_t targetTrackNo;
    std::uint16_t beatSyncLabel;
    std::uint8_t targetIdentificationCondition;
};

struct QivKestoExKcbWaveformRow {
    std::uint16_t memoryKwbId;
    std::uint8_t encodeType;
    std::uint8_t streaming; // 0 memory, 1 stream, 2 both
    std::uint8_t numChannels;
    std::uint8_t loopFlag;
    std::uint32_t samplingRate;
    std::uint32_t numSamples;
    std::uint16_t extensionIndex;
    std::uint16_t streamKwbPortNo;
    std::uint16_t streamKwbId;
    std::uint16_t lipMorphIndex;
    std::uint32_t channelConfig;
    std::uint8_t hrtfType;
    // From the waveform extension, format 1.24 on; 0 without one.
    std::uint32_t loopStart;
    std::uint32_t loopEnd;
};

struct QivKestoExKcbInstrumentTrackRow {
    std::uint16_t eventIndex;
    std::uint16_t commandIndex;
    const char* pluginName;
    QivKestoExKcbBytes localTavens;
    std::uint16_t numConfigParameters;
    QivKestoExKcbBytes configParameters;
    std::uint16_t numParameters;
    // The tool's instance id of the plug-in (preview builds only; 0 else).
    std::uint32_t pluginIndex;
};

struct QivKestoExKcbMidiTrackRow {
    std::uint16_t eventIndex;
    std::uint16_t commandIndex;
    QivKestoExKcbBytes localTavens;
    std::uint16_t globalTavenStart;
    std::uint16_t globalTavenCount;
    std::uint16_t parameterPallet;
    std::uint16_t ticksPerQuarter;
    std::uint16_t program;
    std::uint16_t channel;
};

struct QivKestoExKcbSoundGeneratorRow {
    std::uint8_t type;
    float frequency;
};

struct QivKestoExKcbOutsideLinkRow {
    std::int32_t cueId;       // -1: linked by name
    std::int32_t cueNameString;
    std::int32_t kcbNameString; // -1 none
};

struct QivKestoExKcbBeatSyncInfo {
    float bpm;
    std::int32_t numBeats;
    std::int32_t beatDenominator;
    std::uint32_t syncBeatFlags;
    std::int64_t startTimeUs;
    std::int64_t endTimeUs;
    std::int32_t numWaitStartAction;
    std::int32_t enableCallback;
    std::uint16_t label; // string index, 0xFFFF none
};

struct QivKestoExKcbComparison {
    std::uint16_t parameter;
    float threshold;
    std::uint8_t op;
    std::uint8_t combine;
};

struct QivKestoExKcbCondition {
    std::uint16_t command;
    std::uint8_t type;
    std::uint16_t comparisonStart;
    std::uint16_t comparisonCount;
    std::uint16_t resetComparisonStart;
    std::uint16_t resetComparisonCount;
    std::uint8_t outOfBoundsReset;
    const char* targetName;
    std::uint32_t targetId;
    const char* targetKcbName;
    std::uint8_t targetScope;
    std::uint16_t targetTrackNo;
};

struct QivKestoExKcbAutoModulation {
    std::uint8_t type;
    std::uint8_t keyTrigger;
    std::uint32_t time;
    std::uint32_t key;
};

struct QivKestoExKcbTavenRow {
    std::int16_t id;
    std::uint8_t type;
    std::uint16_t controlId;
    std::uint8_t controlType;
    float randomRange;
    std::uint16_t autoModulationIndex;
    std::uint8_t defaultControlFlag;
    float defaultControl;
    std::uint8_t graphBitFlag;
    std::int32_t graphCount;
    QivKestoExKcbBytes graphIndexes;     // 16-bit graph rows
    QivKestoExKcbBytes graphTypeIndexes; // one byte per graph
};

struct QivKestoExKcbGraphRow {
    std::uint16_t type;
    QivKestoExKcbBytes controls;     // big-endian floats
    QivKestoExKcbBytes destinations; // 16-bit values, or floats
    QivKestoExKcbBytes curve;        // (curve type, strength × 100) per point
    std::uint16_t typeValue;
};

// Each reader: 1 with the row filled, 0 (row untouched) when the cue sheet,
// its table or the row is missing.
std::int32_t qivKestoExKcb_GetCueRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbCueRow* row);
std::int32_t qivKestoExKcb_GetSynthRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbSynthRow* row);
std::int32_t qivKestoExKcb_GetSequenceRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbSequenceRow* row);
std::int32_t qivKestoExKcb_GetBlockSequenceRow(QivKestoExKcbHn kcb, std::int32_t index,
                                               QivKestoExKcbSequenceRow* row);
std::int32_t qivKestoExKcb_GetBlockRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbBlockRow* row);
std::int32_t qivKestoExKcb_GetTrackRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbTrackRow* row);
std::int32_t qivKestoExKcb_GetActionTrackRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbTrackRow* row);
std::int32_t qivKestoExKcb_ReadActionTrack(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbTrackRow* row);
std::int32_t qivKestoExKcb_GetWaveformRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbWaveformRow* row);
std::int32_t qivKestoExKcb_GetInstrumentTrackRow(QivKestoExKcbHn kcb, std::int32_t index,
                                                 QivKestoExKcbInstrumentTrackRow* row);
std::int32_t qivKestoExKcb_GetMidiTrackRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbMidiTrackRow* row);
std::int32_t qivKestoExKcb_GetSoundGeneratorRow(QivKestoExKcbHn kcb, std::int32_t index,
                                                QivKestoExKcbSoundGeneratorRow* row);
std::int32_t qivKestoExKcb_GetOutsideLinkRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbOutsideLinkRow* row);
std::int32_t qivKestoExKcb_GetBeatSyncInfo(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbBeatSyncInfo* info);
std::int32_t qivKestoExKcb_GetSelectorLabelRef(QivKestoExKcbHn kcb, std::int32_t index, const char** selector,
                                               const char** label);
// The global TAVEN's name, null when out of range.
const char* qivKestoExKcb_GetGlobalTavenReference(QivKestoExKcbHn kcb, std::int32_t index);
std::int32_t qivKestoExKcb_GetComparison(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbComparison* comparison);
std::int32_t qivKestoExKcb_GetCondition(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbCondition* condition);
std::int32_t qivKestoExKcb_GetAutoModulation(QivKestoExKcbHn kcb, std::int32_t index,
                                             QivKestoExKcbAutoModulation* modulation);
std::int32_t qivKestoExKcb_GetSequenceCount(QivKestoExKcbHn kcb);
std::int32_t qivKestoExKcb_GetNumSequences(QivKestoExKcbHn kcb);
std::int32_t qivKestoExKcb_GetSequence(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbSequenceRow* row);
// The bytes of a row of one of the command tables.
std::int32_t qivKestoExKcb_GetCommandStream(QivKestoExKcbHn kcb, std::int32_t table, std::int32_t row,
                                            QivKestoExKcbBytes* stream);
// The text of a string-table entry; null for -1 or out of range.
const char* qivKestoExKcb_GetString(QivKestoExKcbHn kcb, std::int32_t index);

// TAVENs and their graphs.
std::int32_t qivKestoExKcb_GetTavenRow(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbTavenRow* row);
// A TAVEN row of either binary (the KCF's global TAVENs share the layout).
void qivKestoExKcb_ReadTavenRow(const QivKestoExUtfRow& row, QivKestoExKcbTavenRow* out);
std::int32_t qivKestoExKcb_GetTavenControlId(QivKestoExKcbHn kcb, std::int32_t index);
std::int32_t qivKestoExKcb_GetGraphCount(QivKestoExKcbHn kcb, std::int32_t tavenIndex);
// The graph row of a TAVEN's graph, -1 when none.
std::int32_t qivKestoExKcb_GetGraph(QivKestoExKcbHn kcb, std::int32_t tavenIndex, std::int32_t graphNumber);
std::int32_t qivKestoExKcb_GetGraphRow(QivKestoExKcbHn kcb, std::int32_t graphIndex, QivKestoExKcbGraphRow* row);
// A graph row of either binary (the KCF's graphs share the layout).
void qivKestoExKcb_ReadGraphRow(const QivKestoExUtfRow& row, QivKestoExKcbGraphRow* out);
// The graph's type, 0 for a disabled or missing graph.
std::uint16_t qivKestoExKcb_GetTavenGraphType(QivKestoExKcbHn kcb, std::int32_t tavenIndex, std::int32_t graphNumber);
// The graph's destination value at the control value, between its points
// (clamped to the first and last); 1 when the graph has points.
std::int32_t qivKestoExKcb_EvaluateCurve(const QivKestoExKcbGraphRow* graph, float control, float* value);

struct QivKestoExKcbTavenInfo {
    QivKestoExKcbBytes graphIndexes;
    std::uint16_t graphCountDoubled;
    float randomRange;
    std::uint16_t controlId;
    std::uint8_t reportCountdown;
};

// What the last graph evaluation used, for the arbitrary-target lookup.
struct QivKestoExKcbGraphAux {
    std::int32_t graphIndex;
    std::uint16_t type;
    std::uint16_t typeValue;
};

// The record of a cue-sheet TAVEN; indexes from 0x4000 name configuration
// TAVENs, which come with the configuration binary.
std::int32_t qivKestoExKcb_GetTavenInfo(QivKestoExKcbHn kcb, std::int32_t index, QivKestoExKcbTavenInfo* info);
// The output of the TAVEN's graph at the control value; 0 without the cue
// sheet, the info, or when the control id is not the TAVEN's.
std::int32_t qivKestoExKcb_EvaluateTavenGraph(QivKestoExKcbHn kcb, std::int32_t tavenIndex, std::int32_t controlId,
                                              std::int32_t graphNumber, float control,
                                              const QivKestoExKcbTavenInfo* info, QivKestoExKcbGraphAux* aux,
                                              float* value);

// --- Write-back --------------------------------------------------------------

// Writes a current index into the ControlWorkArea1 of a synth or sequence
// row (table SYNTH, SEQUENCE or BLOCK_SEQUENCE) or the LastTransitionBlockNo
// of a block row. 0 when the cell is missing or shared by all rows.
std::int32_t qivKestoExKcb_WriteCurrentIndex(QivKestoExKcbHn kcb, std::int32_t table, std::int32_t row,
                                             std::uint16_t value);
