#pragma once

#include <cstdint>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/fs/QivFs.h"
#include "runtime/utf/QivUtf.h"

// The sound configuration (KCF) that the library registers at start: a
// one-row "@UTF" header whose data cells nest the configuration's tables.
// Opening checks every nested table, every index that one table holds into
// another, and every string and data cell, so a damaged configuration is
// refused whole with a message and the readers never leave its bytes. Only
// a configuration opened over bytes the caller lets be written takes the
// write-backs (game-variable values, selector labels, graph caches).

// The nested tables, by number.
enum QivKestoExKcfTable : std::int32_t {
    QIVKESTOEX_KCF_TABLE_VOICE_LIMIT_GROUP = 0,
    QIVKESTOEX_KCF_TABLE_DSP_SETTING,
    QIVKESTOEX_KCF_TABLE_DSP_SETTING_SNAPSHOT,
    QIVKESTOEX_KCF_TABLE_BUS,
    QIVKESTOEX_KCF_TABLE_DSP_FX,
    QIVKESTOEX_KCF_TABLE_BUS_LINK,
    QIVKESTOEX_KCF_TABLE_TAVEN_CONTROL_NAME,
    QIVKESTOEX_KCF_TABLE_TAVEN_CONTROL_ID,
    QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN,
    QIVKESTOEX_KCF_TABLE_GLOBAL_TAVEN_NAME,
    QIVKESTOEX_KCF_TABLE_TAVEN,
    QIVKESTOEX_KCF_TABLE_GRAPH,
    QIVKESTOEX_KCF_TABLE_AUTO_MODULATION,
    QIVKESTOEX_KCF_TABLE_CATEGORY,
    QIVKESTOEX_KCF_TABLE_CATEGORY_NAME,
    QIVKESTOEX_KCF_TABLE_COMMAND,
    QIVKESTOEX_KCF_TABLE_KAVUN,
    QIVKESTOEX_KCF_TABLE_GAME_VARIABLE,
    QIVKESTOEX_KCF_TABLE_GAME_VARIABLE_NAME,
    QIVKESTOEX_KCF_TABLE_SELECTOR,
    QIVKESTOEX_KCF_TABLE_STRING_VALUE,
    QIVKESTOEX_KCF_TABLE_BUS_NAME,
    QIVKESTOEX_KCF_TABLE_BUS_FOR_GRAPH_TYPE,
    QIVKESTOEX_KCF_TABLE_REGISTRATION_OPTION,
    QIVKESTOEX_KCF_TABLE_IMPULSES,
    QIVKESTOEX_KCF_TABLE_MIXER_TAVEN,
    QIVKESTOEX_KCF_TABLE_MIXER_TAVEN_GRAPH,
    QIVKESTOEX_KCF_TABLE_OUTPUT_PORT,
    QIVKESTOEX_KCF_TABLE_CH_CONFIG,
    QIVKESTOEX_KCF_TABLE_BEHAVIOR_AT_REGISTRATION,
    QIVKESTOEX_KCF_TABLE_COUNT
};

// Format versions that the readers compare with.
inline constexpr std::uint32_t QIVKESTOEX_KCF_VERSION_OLDEST = 0x01000000;
inline constexpr std::uint32_t QIVKESTOEX_KCF_VERSION_1_09 = 0x01090000;
inline constexpr std::uint32_t QIVKESTOEX_KCF_VERSION_1_19 = 0x01190000;
inline constexpr std::uint32_t QIVKESTOEX_KCF_VERSION_1_27 = 0x01270000;
// The newest format this runtime reads; a newer file is refused.
inline constexpr std::uint32_t QIVKESTOEX_KCF_VERSION_NEWEST = 0x01330000;

// Room for the handles of the header and every nested table; a
// configuration whose tables need more is refused.
inline constexpr std::int32_t QIVKESTOEX_KCF_READER_WORK_SIZE = 32768;
// The most that a count of the registration options may ask for: the
// library's own limit on virtual voices. Each pool such a count raises holds
// the virtual voices and the count together and is reached by 16-bit
// indexes (a playback id keeps its record's in 16 bits).
inline constexpr std::int32_t QIVKESTOEX_KCF_MAX_REGISTRATION_COUNT = 32767;

// A reader over KCF bytes; the caller zeroes it before opening.
struct QivKestoExKcfReader {
    const std::uint8_t* data;
    std::int64_t size;
    std::uint32_t formatVersion;
    std::int32_t writable;
    QivUtfHn header;
    QivUtfHn tables[QIVKESTOEX_KCF_TABLE_COUNT];
    alignas(8) unsigned char work[QIVKESTOEX_KCF_READER_WORK_SIZE];
};

// The counts and sizes of a configuration's tables.
struct QivKestoExKcfSummary {
    std::uint32_t formatVersion;
    std::int32_t numCategories;
    std::int32_t categoriesPerPlayback;
    std::int32_t numVoiceLimitGroups;
    std::int32_t numGameVariables;
    std::int32_t numSelectors;
    std::int32_t numKavunRules;
    std::int32_t numGlobalTavens;
    std::int32_t numTavens;
    std::int32_t numGraphs;
    std::int32_t numDspSettings;
    std::int32_t numBuses;
    std::int32_t numBusNames;
    std::int32_t numCommands;
    std::int32_t numCueLimitListWorks;
    std::int32_t numCueLimitNodeWorks;
    std::int32_t numMixerTavens;
    std::int32_t numImpulses;
    std::int64_t size;
};

// The first row of the registration-option table, columns 0 to 15.
struct QivKestoExKcfConfigurationRow {
    std::int32_t maxVirtualVoices;
    std::int32_t maxParameterBlocks;
    std::int32_t maxSequences;
    std::int32_t maxTracks;
    std::int32_t maxTrackItems;
    std::uint32_t maxPitchBits; // the float's bytes as stored
    std::int32_t maxFaders;
    std::int32_t xpamxOmitFlag;
    std::int32_t xpamxNumMixers;
    std::int32_t xpamxMaxVoices;
    std::int32_t xpamxMaxInputChannels;
    std::int32_t xpamxMaxSamplingRate;
    std::int32_t xpamxOutputChannels;
    std::int32_t xpamxOutputSamplingRate;
    const char* defaultDspBusSettingName; // null when the table is shorter
    std::int32_t maxAmbisonicsChConfig;
};

// What the library sizes its pools from before it starts.
struct QivKestoExKcfInitRecord {
    std::int32_t present;
    std::int32_t hasBinauralizerType;
    std::int32_t binauralizerType;
    std::int32_t numBuses;
    std::int32_t maxCategories;
    std::int32_t categoriesPerPlayback;
    std::int32_t maxVoiceLimitGroups;
    std::int32_t maxVirtualVoices;
    std::int32_t maxParameterBlocks;
    std::int32_t maxSequences;
    std::int32_t maxTracks;
    std::int32_t maxTrackItems;
    float maxPitch;
    std::int32_t maxFaders;
};

// Where the KCF to register at start lies: type 3 is bytes in memory (data
// and size; they must stay valid and be writable while registered), other
// types a file by path, or by id when the path is null, through the binder.
inline constexpr std::uint32_t QIVKESTOEX_KCF_LOCATION_MEMORY = 3;
struct QivKestoExKcfLocation {
    std::uint32_t type;
    QivFsBinderHn binder;
    void* data;
    const char* path;
    std::int32_t id;
    std::int64_t size;
};

// --- Opening and registration -----------------------------------------------

// 1 when the bytes are a readable KCF ("E2015042302" for none, "E2010031601"
// for a format too old, a message naming the fault for a damaged one).
std::int32_t qivKestoExKcf_OpenReader(QivKestoExKcfReader* reader, const void* data, std::int64_t size);
std::int32_t qivKestoExKcf_GetSummary(const QivKestoExKcfReader* reader, QivKestoExKcfSummary* summary);
// The configuration row of the reader's registration-option table.
std::int32_t qivKestoExKcf_GetConfigurationRow(const QivKestoExKcfReader* reader, std::int32_t row,
                                               QivKestoExKcfConfigurationRow* out);
// The initialisation record of the bytes; 0 (record cleared) when they are
// no readable KCF.
std::int32_t qivKestoExKcf_ReadConfiguration(const void* data, std::int64_t size, QivKestoExKcfInitRecord* record);
// The reader that later reads go to before registration; refused once the
// library runs ("E2015042310").
std::int32_t qivKestoExKcf_SetCurrentReader(QivKestoExKcfReader* reader);
QivKestoExKcfReader* qivKestoExKcf_GetCurrentReader();
// Whether the library runs; the library core sets it.
void qivKestoExKcf_SetLibraryRunning(std::int32_t running);

// Loads the KCF the location names; true with its bytes.
bool qivKestoExKcf_LoadForInitialize(const QivKestoExKcfLocation* location, void** data, std::int64_t* size);
// Registers and applies the KCF loaded at initialisation.
bool qivKestoExKcf_RegisterLoaded(void* work, std::int32_t workSize);
bool qivKestoExKcf_ApplyLoaded();
// Marks the loaded KCF as not yet registered.
void qivKestoExKcf_ResetLoadState();
void qivKestoExKcf_ResetRegistration();
// Releases what depends on the registered KCF and frees its loaded bytes.
void qivKestoEx_UnregisterKcfCore();
// Reads the registered KCF from new bytes in place, without stopping what
// plays: 1 when the bytes are a readable KCF with the same table sizes as
// the registered one, else 0 and nothing changes. The new bytes must stay
// valid and writable while registered; the old ones too, since readers may
// still hold texts of them.
std::int32_t qivKestoExKcf_ReplaceRegisteredData(void* data, std::int64_t size);
// What registration tells the modules built from the KCF: after it is
// registered, and before it is released.
struct QivKestoExKcfRegistrationHooks {
    void (*registered)();
    void (*unregistering)();
};
void qivKestoExKcf_SetRegistrationHooks(const QivKestoExKcfRegistrationHooks* hooks);
// What the KCF asks of the modules above it, each installed by its module
// when it starts and kept (a table must outlive every use): the sound voices
// take the voice-limit groups (without them registration reports that the
// library must run first), a category's command stream gives its volume (1.0
// without a reader), and the mixer drops what it built from the KCF before
// the KCF goes.
struct QivKestoExKcfVoiceLimitTarget {
    bool (*isReady)();
    bool (*setGroupLimits)(std::int32_t count, const std::int32_t* limits);
};
void qivKestoExKcf_SetVoiceLimitTarget(const QivKestoExKcfVoiceLimitTarget* target);
using QivKestoExKcfVolumeReader = float (*)(const std::uint8_t* stream, std::uint32_t size);
void qivKestoExKcf_SetVolumeReader(QivKestoExKcfVolumeReader reader);
void qivKestoExKcf_SetMixerUnregistering(void (*unregistering)());
// 1 when registered; with `report` set "E2010091600" when not.
std::int32_t qivKestoExKcf_IsRegistered(std::int32_t report);
const QivKestoExKcfReader* qivKestoExKcf_GetRegistered();
std::uint32_t qivKestoExKcf_GetFormatVersion();
// A table of the registered KCF, null when it has none.
QivUtfHn qivKestoExKcf_GetTable(std::int32_t table);

// --- Categories --------------------------------------------------------------

std::uint16_t qivKestoExKcf_FindCategoryById(std::uint32_t categoryId);
std::uint16_t qivKestoExKcf_FindCategoryByName(const char* name);

struct QivKestoExKcfCategoryRow {
    std::uint32_t id;
    const char* name;
    std::uint16_t groupIndex;
    std::int32_t commandIndex; // -1 none
    QivKestoExKcbBytes tavens; // 16-bit TAVEN ids
    std::int32_t secondCommandIndex; // -1 none
};
std::int32_t qivKestoExKcf_GetCategoryRow(std::int32_t index, QivKestoExKcfCategoryRow* row);

struct QivKestoExKcfCategoryInfo {
    std::uint32_t id;
    std::uint16_t groupIndex;
    std::uint16_t commandIndex;
    const char* groupName;
    float volume;
    std::int32_t cueLimit; // -1 none
};
std::int32_t qivKestoExKcf_GetCategoryInfo(std::int32_t index, QivKestoExKcfCategoryInfo* info);
std::uint16_t qivKestoExKcf_GetCategoryGroupDefault(std::int32_t groupIndex);
std::int32_t qivKestoExKcf_IsChildCategoryLimitEnabled();
std::int32_t qivKestoExKcf_GetLinkedCueCategoryLimitFlag();

// --- Game variables ----------------------------------------------------------

struct QivKestoExKcfGameVariable {
    std::int32_t index;
    float value;
};
std::int32_t qivKestoExKcf_GetGameVariableById(std::uint32_t id, QivKestoExKcfGameVariable* out);
std::int32_t qivKestoExKcf_GetGameVariableByName(const char* name, QivKestoExKcfGameVariable* out);
// 0.0 when unknown.
float qivKestoExKcf_GetGameVariableValueById(std::uint32_t id);
float qivKestoExKcf_GetGameVariableValueByName(const char* name);
std::int32_t qivKestoExKcf_GetGameVariableInfo(const QivKestoExKcfReader* reader, std::int32_t index,
                                               std::uint32_t* id, float* value);
// The registered KCF's count; -1 with a warning without one.
std::int32_t qivKestoEx_GetNumGameVariables();
std::int32_t qivKestoEx_GetGameVariableInfo(std::int32_t index, std::uint32_t* id, float* value);
std::int32_t qivKestoExKcf_SetGameVariableById(std::uint32_t id, float value);
std::int32_t qivKestoExKcf_SetGameVariableByName(const char* name, float value);

// --- Selectors ---------------------------------------------------------------

struct QivKestoExKcfSelectorRow {
    const char* name;
    std::uint16_t numLabels;
    std::uint16_t firstLabel;   // row in the string-value table
    std::uint16_t currentLabel; // among its own labels, 0xFFFF none
};
// The selector's index into `index`; -1 ("W2020120107") when absent.
std::int32_t qivKestoExKcf_FindSelector(const char* name, std::uint16_t* index);
std::int32_t qivKestoExKcf_FindSelectorByName(const char* name, std::int32_t* index, QivKestoExKcfSelectorRow* row);
std::int32_t qivKestoExKcf_FindSelectorLabel(const char* selector, const char* label, std::int32_t* selectorIndex,
                                             std::int32_t* labelIndex);
std::int32_t qivKestoExKcf_GetSelectorNames(std::int32_t selectorIndex, std::int32_t labelIndex,
                                            const char** selector, const char** label);
std::int32_t qivKestoExKcf_GetSelectorRow(std::int32_t selectorIndex, QivKestoExKcfSelectorRow* row);
// Writes the row's current label back into the KCF ("E2019040803" when the
// cell cannot take it).
std::int32_t qivKestoExKcf_SetSelectorCurrentLabel(std::int32_t selectorIndex, const QivKestoExKcfSelectorRow* row);

// --- KAVUN rules -------------------------------------------------------------

struct QivKestoExKcfKavunRule {
    std::uint16_t sourceCategory;
    std::uint16_t targetCategory;
    std::uint16_t entryValue; // decrement time, or a modulation key
    std::uint16_t exitValue;  // increment time, or a modulation key
    float duckerLevel;
    std::uint8_t holdType;
    std::uint16_t holdTimeMs;
    std::uint8_t enablePausingCue;
    std::uint32_t parameterId;
    std::uint8_t startCurveType;
    float startCurveStrength;
    std::uint8_t endCurveType;
    float endCurveStrength;
    const char* name;
};
// 0xFFFF with a warning without KCF.
std::int32_t qivKestoExKcf_GetNumKavunRules();
std::int32_t qivKestoExKcf_GetKavunRule(std::int32_t index, QivKestoExKcfKavunRule* rule);

// --- TAVENs --------------------------------------------------------------------

struct QivKestoExKcfTavenInfo {
    std::uint16_t controlId;
    std::uint8_t controlType; // 6: controlId is a game variable's id
    std::int32_t hasDefault;
    float defaultControl;
    std::int32_t autoModulationIndex; // -1 none
};
// Ids with bit 0x8000 are global TAVENs.
std::int32_t qivKestoExKcf_GetTaven(std::int32_t tavenId, QivKestoExKcfTavenInfo* info);
std::int32_t qivKestoExKcf_GetGlobalTaven(std::int32_t index, QivKestoExKcbTavenRow* row);
std::uint16_t qivKestoExKcf_FindGlobalTaven(const char* name);
// A row of the graph table that the TAVENs' graph lists name; evaluated
// with qivKestoExKcb_EvaluateCurve.
std::int32_t qivKestoExKcf_GetGraphRow(std::int32_t graphIndex, QivKestoExKcbGraphRow* row);
std::int32_t qivKestoExKcf_FindControlIdByName(const QivKestoExKcfReader* reader, const char* name);
const char* qivKestoExKcf_GetTavenControlName(const QivKestoExKcfReader* reader, std::int32_t controlId);
// Graph types 7 to 14, send parameters 106 to 113; 0xFFFF without KCF.
std::uint16_t qivKestoExKcf_GetTavenBusSendBus(std::int32_t graphType);
std::uint16_t qivKestoExKcf_GetSendParameterBus(std::int32_t parameterId);

// --- Voice limits and cue limits -----------------------------------------------

std::uint16_t qivKestoExKcf_FindVoiceLimitGroup(const char* name);
// The groups' voice limits, built once; null without KCF.
const std::uint32_t* qivKestoExKcf_GetVoiceLimitGroupTable(std::int32_t* count);

struct QivKestoExKcfCueLimitNode {
    QivKestoExKcfCueLimitNode* next;
    QivKestoExKcfCueLimitNode* previous;
    void* item;
};
struct QivKestoExKcfCueLimitList {
    QivKestoExKcfCueLimitNode* head;
    QivKestoExKcfCueLimitNode* tail;
};
void qivKestoExKcf_GetCueLimitWorkCounts(std::int32_t* lists, std::int32_t* nodes);
QivKestoExKcfCueLimitList* qivKestoExKcf_GetCueLimitListPool();
QivKestoExKcfCueLimitNode* qivKestoExKcf_TakeCueLimitNode();

// --- Configuration values ----------------------------------------------------------

std::uint32_t qivKestoExKcf_GetDefaultVoiceOption();
struct QivKestoExKcfDspSettingName {
    const char* name;
    std::uint16_t firstSnapshot;
    std::uint16_t numSnapshots;
};
std::uint16_t qivKestoExKcf_FindDspSetting(const char* name);
std::int32_t qivKestoExKcf_GetDspBusSettingName(std::int32_t index, QivKestoExKcfDspSettingName* row);
std::int32_t qivKestoExKcf_GetDspBusSnapshotName(std::int32_t index, const char** name);
std::int32_t qivKestoExKcf_GetCommand(std::int32_t index, QivKestoExKcbBytes* stream);
// -1 when no bus has the name.
std::int32_t qivKestoExKcf_GetBusIndexByName(const char* name);
// Bus-name indexes from QIVKESTOEX_KCF_UNKNOWN_BUS_FIRST on stand for names
// that cue sheets or players send to and the KCF has no bus of (a cue sheet
// built against an older mixer): such a send is heard on the rack's output
// rather than dropped. The names are kept for the process's life.
inline constexpr std::uint16_t QIVKESTOEX_KCF_UNKNOWN_BUS_FIRST = 0xFF00;
inline constexpr std::uint16_t QIVKESTOEX_KCF_UNKNOWN_BUS_COUNT = 64;
// The KCF's index of the name, else its stand-in; -1 for no name (or no room
// left for one more).
std::int32_t qivKestoExKcf_GetSendBusIndexByName(const char* name);
inline bool qivKestoExKcf_IsUnknownBusIndex(std::uint32_t index)
{
    return index >= QIVKESTOEX_KCF_UNKNOWN_BUS_FIRST &&
           index < std::uint32_t(QIVKESTOEX_KCF_UNKNOWN_BUS_FIRST) + QIVKESTOEX_KCF_UNKNOWN_BUS_COUNT;
}
// The name a stand-in index was given; null for any other index.
const char* qivKestoExKcf_GetUnknownBusName(std::uint32_t index);
// The position of "MasterOut" (else "BUS0") in the KCF's bus table, 0xFFFF
// for neither; no rack's bus number (see qivKestoExKsrRack_GetBusNumber).
std::uint16_t qivKestoExKcf_GetDefaultBusIndex();
std::int32_t qivKestoExKcf_GetBinauralizerType(const QivKestoExKcfReader* reader, std::int32_t* type);
