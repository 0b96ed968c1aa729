#pragma once

#include <cstdint>
#include <span>
#include <string>

// What a log record is about (its item type) and what happened (its action),
// their display texts, and the texts of the codes records carry. Texts are
// UTF-8 in the interface language; an unknown code gives the empty text.
// Everything here is fixed data: safe from any thread.
namespace Qivx::Zel2::Profiler {

enum LogItemType : std::uint8_t {
    kLogItemNone = 0,
    kLogItemPlayer = 1,
    kLogItemCue = 2,
    kLogItemVoice = 3,
    kLogItemCueSheet = 4,
    kLogItemError = 5,
    kLogItemUserLog = 6,
    kLogItemCategory = 7,
    kLogItemVoicePool = 8,
    kLogItemGameVariable = 9,
    kLogItemListener = 10,
    kLogItemSource3d = 11,
    kLogItemUndefined = 12,
    kLogItemCpuLoad = 13,
    kLogItemVoiceCount = 14,
    kLogItemAverageServerTime = 15,
    kLogItemAverageServerInterval = 16,
    kLogItemPeakServerTime = 17,
    kLogItemPeakServerInterval = 18,
    kLogItemCueCountInCategory = 19,
    kLogItemLoudnessMomentary = 20,
    kLogItemLoudnessShortTerm = 21,
    kLogItemLoudnessIntegrated = 22,
    kLogItemStreamingVoiceCount = 23,
    kLogItemStreamingTotalMbps = 24,
    kLogItemVoiceCountPerVoicePool = 25,
    kLogItemBusPeaksAndRms = 26,
    kLogItemBusLevel = 27,
    kLogItemCategoryVoiceNum = 28,
    kLogItemKsrRack = 29,
    kLogItemChangesIgnored = 30,
    kLogItemTween = 31,
    kLogItemWarning = 32,
    kLogItemUnsupported = 34,
    kLogItemUnknown = 35,
    kLogItemStartLogging = 36,
};

enum LogActionType : std::uint8_t {
    kLogActionNone = 0,
    kLogActionPlay = 1,
    kLogActionStop = 2,
    kLogActionCreate = 3,
    kLogActionDestroy = 4,
    kLogActionUpdateValue = 5,
    kLogActionLocationUpdate = 6,
    kLogActionOrientationUpdate = 7,
    kLogActionStopByLimitation = 8,
    kLogActionCancelByLimitation = 9,
    kLogActionVirtualize = 10,
    kLogActionUnVirtualize = 11,
    kLogActionKillByVoiceLimitation = 12,
    kLogActionHnInfo = 13,
    kLogActionSetTavenControlValue = 14,
    kLogActionUpdateVolume = 15,
    kLogActionCancelByVoiceLimitation = 16,
    kLogActionSetCueId = 17,
    kLogActionSetCueName = 18,
    kLogActionSetCueIndex = 19,
    kLogActionStart = 20,
    kLogActionPrepare = 21,
    kLogActionPause = 22,
    kLogActionResume = 23,
    kLogActionSetNextBlockIndex = 24,
    kLogActionSetData = 25,
    kLogActionSetFile = 26,
    kLogActionSetContentId = 27,
    kLogActionSetWaveId = 28,
    kLogActionSetParameter = 29,
    kLogActionAction = 30,
    kLogActionAttach = 31,
    kLogActionReset = 32,
    kLogActionStopWithoutReleaseTime = 33,
    // The rows of records that have no display form.
    kLogActionNoDisplay = 35,
};

// The language of the texts: 0 English, 1 Japanese. Japanese texts are not
// built yet, so both languages read the English ones.
void SetVocabularyLanguage(int language);
int GetVocabularyLanguage();

std::string ItemTypeToText(std::uint8_t itemType);
std::string ActionTypeToText(std::uint8_t action);
inline std::string ActionToText(std::uint8_t action) { return ActionTypeToText(action); }

// The item type and action of a monitor command (its index, record code
// minus 2000); (0, 0) for a command without a display form.
std::uint8_t ItemTypeOf(std::uint32_t commandIndex);
std::uint8_t ActionTypeOf(std::uint32_t commandIndex);
inline std::uint8_t CommandIdToItemType(std::uint32_t commandIndex) { return ItemTypeOf(commandIndex); }

// Why a change was ignored (ChangesIgnored records).
std::string IgnoreReasonToText(std::uint32_t reason);
// The voice-pool type of an ExVoicePoolHn record: the runtime's format bit.
std::string VoicePoolTypeToText(std::uint32_t type);
// The runtime's resume modes (ExPlayer_Resume, ExPlayback_Resume).
std::string ResumeModeToText(std::uint32_t mode);
// The monitor's sound-renderer types (low 16 bits the type, high 16 bits
// its variant).
std::string RendererTypeToText(std::uint32_t type);
// The renderer's speaker-mapping (layout) codes.
std::string SpeakerMappingToText(std::uint32_t mapping);
// The pan types a sound voice runs with.
std::string PanTypeToText(std::uint32_t panType);
// Memory or streamed playback of a voice.
std::string StreamTypeToText(std::uint32_t streamType);
// Why a voice was freed (SoundVoice_FreeVoice).
std::string VoiceStopCauseToText(std::int32_t cause);
std::string VoiceLimitGroupExceededText();
std::string VoicePoolExceededText();

// The console's keywords for item types and actions, each naming one or
// more codes, in the tables' order.
struct LogKeyword {
    const char* keyword;
    std::uint8_t codes[4];
    std::uint8_t count;
    std::span<const std::uint8_t> Codes() const { return {codes, count}; }
};
std::span<const LogKeyword> ItemKeywords();
std::span<const LogKeyword> ActionKeywords();

} // namespace Qivx::Zel2::Profiler
