#include "profiler/core/LogVocabulary.h"

#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/playback/cue/QivKestoExBeatSync.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/category/QivKestoExCueLimit.h"
#include "runtime/playback/player/QivKestoExFader.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/category/QivKestoExSoundObject.h"
#include "runtime/voice/QivKestoVoicePool.h"

#include <array>
#include <atomic>
#include <cstring>

namespace Qivx::Zel2::Profiler {

namespace {

std::atomic<int> gLanguage{0};

constexpr std::array<const char*, 37> kItemTexts = {
    "None",
    "Player",
    "Cue",
    "Voice",
    "CueSheet",
    "Error",
    "User Log",
    "Category",
    "Voice Pool",
    "Game Variable",
    "Listener",
    "3D Source",
    "Undefined",
    "CPU Load",
    "Voice Count",
    "Average Server Executing Time",
    "Average Server Executing Interval",
    "Peak Server Executing Time",
    "Peak Server Executing Interval",
    "Cue count in Category",
    "Loudness (Momentary)",
    "Loudness (Short Term)",
    "Loudness (Integrated)",
    "Streaming voice count",
    "Streaming total Mbps",
    "Voice count per Voice Pool",
    "Bus Peaks and RMSs",
    "Bus Level",
    "Category Voice Num",
    "KSR Rack",
    "Value Changes Ignored",
    "Tween",
    "Warning",
    "",
    "Does not support GUI display",
    "Unknown",
    "",
};

constexpr std::array<const char*, 34> kActionTexts = {
    "",
    "Play",
    "Stop",
    "Create",
    "Destroy",
    "Update Performance",
    "Location Update",
    "Orientation Update",
    "Stop request by Limitation",
    "Cancel request by Limitation",
    "Virtualize",
    "Recover from virtualized",
    "Kill request due to the lack of voice resources",
    "Loaded",
    "Set TAVEN Control Value",
    "Update Volume",
    "Play cancellation by Voice Limit",
    "Set Cue by ID",
    "Set Cue by Name",
    "Set Cue by Index",
    "Start",
    "Prepare",
    "Pause",
    "Resume",
    "Set Next Block Index",
    "Set Memory Data",
    "Set Filename",
    "Set VFA file Content ID",
    "Set KWB Wave ID",
    "Set Parameter",
    "Action",
    "Attach",
    "Reset",
    "Stop without Release Time",
};

template <typename Code>
struct CodeText {
    Code code;
    const char* text;
};

template <typename Code, std::size_t N>
std::string Find(const CodeText<Code> (&table)[N], Code code)
{
    for (const CodeText<Code>& row : table)
        if (row.code == code)
            return row.text;
    return {};
}

constexpr CodeText<std::uint32_t> kIgnoreReasons[] = {
    {0, "Value did not change"},
    {1, "Library was not initialized"},
};

constexpr CodeText<std::uint32_t> kVoicePoolTypes[] = {
    {QIVKESTO_FORMAT_BIT_ZEL, "ZEL"},
    {QIVKESTO_FORMAT_BIT_XPA, "XPA"},
    {QIVKESTO_FORMAT_BIT_XPAMX, "XPA-MX"},
    {QIVKESTO_FORMAT_BIT_WAVE, "WAVE"},
    {QIVKESTO_FORMAT_BIT_AIFF, "AIFF"},
    {QIVKESTO_FORMAT_BIT_SOUND_GENERATOR, "Sound Generator"},
    {QIVKESTO_FORMAT_BIT_INSTRUMENT, "Instrument"},
};

constexpr CodeText<std::uint32_t> kResumeModes[] = {
    {QIVKESTOEX_RESUME_ALL_PLAYBACK, "All Playback"},
    {QIVKESTOEX_RESUME_PAUSED_PLAYBACK, "Paused Playback"},
    {QIVKESTOEX_RESUME_PREPARED_PLAYBACK, "Prepared Playback"},
};

// The renderer's layout codes, by the channel layouts they stand for.
constexpr CodeText<std::uint32_t> kSpeakerMappings[] = {
    {1, "Mono"},         {2, "Stereo"},       {3, "5.1ch"},        {4, "7.1ch"},
    {5, "5.1.2ch"},      {6, "7.1.2ch"},      {7, "7.1.4ch"},      {8, "7.1.4.4ch"},
    {9, "Ambisonics1P"}, {10, "Ambisonics2P"}, {11, "Ambisonics3P"},
};

constexpr CodeText<std::uint32_t> kPanTypes[] = {
    {0, "Pan3D"},
    {1, "3D Positioning"},
    {2, "Auto"},
};

constexpr CodeText<std::uint32_t> kStreamTypes[] = {
    {0, "Memory"},
    {1, "Stream"},
    {2, "Stream (server thread)"},
};

constexpr CodeText<std::int32_t> kStopCauses[] = {
    {QIVKESTOEX_STOP_REASON_PLAYER, "Player"},
    {QIVKESTOEX_STOP_REASON_IMMEDIATE, "Immediate"},
    {QIVKESTOEX_STOP_REASON_PLAYBACK_ID, "Playback ID"},
    {QIVKESTO_VOICE_REASON_GROUP_VICTIM_REUSED, "Voice limit group: voice reused"},
    {QIVKESTO_VOICE_REASON_GROUP_VICTIM_FREED, "Voice limit group: voice freed"},
    {QIVKESTO_VOICE_REASON_STOLEN, "Voice stolen"},
    {QIVKESTO_VOICE_REASON_STOLEN_GROUP, "Voice stolen by a voice limit group"},
    {QIVKESTOEX_STOP_REASON_BEAT_SYNC_JOB, "Beat sync job"},
    {QIVKESTOEX_STOP_REASON_BEAT_SYNC, "Beat sync"},
    {QIVKESTOEX_STOP_REASON_CUE_LIMIT, "Cue limit"},
    {QIVKESTOEX_STOP_REASON_FADER, "Fader"},
    {QIVKESTOEX_STOP_REASON_GROUP_CUE_LIMIT, "Category cue limit"},
    {QIVKESTOEX_STOP_REASON_SOUND_OBJECT_ADD, "Sound object: player added"},
    {QIVKESTOEX_STOP_REASON_SOUND_OBJECT_REMOVE, "Sound object: player removed"},
    {QIVKESTOEX_STOP_REASON_SOUND_OBJECT_REMOVE_ALL, "Sound object: all players removed"},
    {QIVKESTOEX_STOP_REASON_KCF_UNREGISTERED, "KCF unregistered"},
    {QIVKESTOEX_STOP_REASON_FADER_ATTACH, "Fader attached"},
    {QIVKESTOEX_STOP_REASON_FADER_DETACH, "Fader detached"},
    {QIVKESTOEX_STOP_REASON_CATEGORY, "Category"},
    {QIVKESTOEX_STOP_REASON_SEQUENCE_END_BY_ACTION, "Sequence end by action"},
    {QIVKESTOEX_STOP_REASON_CUE_LIMIT_PENDING, "Cue limit (pending)"},
    {QIVKESTO_VOICE_REASON_NONE_FOUND, "No voice found"},
};

constexpr LogKeyword kItemKeywords[] = {
    {"3d", {10, 11}, 2},
    {"bus", {26}, 1},
    {"category", {19, 7, 28}, 3},
    {"categorycuenum", {19}, 1},
    {"categoryinfo", {7}, 1},
    {"categoryvoicenum", {28}, 1},
    {"changesignored", {30}, 1},
    {"cpu", {13}, 1},
    {"cue", {2}, 1},
    {"cuesheet", {4}, 1},
    {"error", {5}, 1},
    {"gamevar", {9}, 1},
    {"ksrrack", {29}, 1},
    {"listener", {10}, 1},
    {"loudness", {22, 20, 21}, 3},
    {"loudnessintegrated", {22}, 1},
    {"loudnessmomentary", {20}, 1},
    {"loudnessshortterm", {21}, 1},
    {"numstreamvoice", {23}, 1},
    {"numusedvoice", {14}, 1},
    {"player", {1}, 1},
    {"server", {16, 15, 18, 17}, 4},
    {"serveraverageinterval", {16}, 1},
    {"serveraveragetime", {15}, 1},
    {"serverpeakinterval", {18}, 1},
    {"serverpeaktime", {17}, 1},
    {"source3d", {11}, 1},
    {"totalmbps", {24}, 1},
    {"tween", {31}, 1},
    {"userlog", {6}, 1},
    {"voice", {3}, 1},
    {"voicepoolinfo", {8}, 1},
    {"voicepoolvoicenum", {25}, 1},
};

constexpr LogKeyword kActionKeywords[] = {
    {"3d", {6, 7}, 2},
    {"action", {30}, 1},
    {"attach", {31}, 1},
    {"cancelbylimit", {9}, 1},
    {"create", {3}, 1},
    {"destroy", {4}, 1},
    {"handle", {13}, 1},
    {"killbyvoicelimit", {12}, 1},
    {"location", {6}, 1},
    {"orientation", {7}, 1},
    {"pause", {22}, 1},
    {"performance", {5}, 1},
    {"play", {1}, 1},
    {"prepare", {21}, 1},
    {"reset", {32}, 1},
    {"resume", {23}, 1},
    {"setcontentid", {27}, 1},
    {"setcue", {17, 18, 19}, 3},
    {"setcueid", {17}, 1},
    {"setcueindex", {19}, 1},
    {"setcuename", {18}, 1},
    {"setdata", {25}, 1},
    {"setfile", {26}, 1},
    {"setnextblockindex", {24}, 1},
    {"setparameter", {29}, 1},
    {"setwaveid", {28}, 1},
    {"start", {20}, 1},
    {"stop", {2}, 1},
    {"stopbylimit", {8}, 1},
    {"stopwithoutreleasetime", {33}, 1},
    {"tavenctrlvalue", {14}, 1},
    {"unvirtualize", {11}, 1},
    {"virtualize", {10}, 1},
    {"voicelimit", {9, 12, 8}, 3},
    {"volume", {15}, 1},
};

} // namespace

void SetVocabularyLanguage(int language) { gLanguage = language == 1 ? 1 : 0; }
int GetVocabularyLanguage() { return gLanguage; }

std::string ItemTypeToText(std::uint8_t itemType)
{
    return itemType < kItemTexts.size() ? kItemTexts[itemType] : "";
}

std::string ActionTypeToText(std::uint8_t action)
{
    return action < kActionTexts.size() ? kActionTexts[action] : "";
}

std::string IgnoreReasonToText(std::uint32_t reason) { return Find(kIgnoreReasons, reason); }
std::string VoicePoolTypeToText(std::uint32_t type) { return Find(kVoicePoolTypes, type); }
std::string ResumeModeToText(std::uint32_t mode) { return Find(kResumeModes, mode); }
std::string SpeakerMappingToText(std::uint32_t mapping) { return Find(kSpeakerMappings, mapping); }
std::string PanTypeToText(std::uint32_t panType) { return Find(kPanTypes, panType); }
std::string StreamTypeToText(std::uint32_t streamType) { return Find(kStreamTypes, streamType); }
std::string VoiceStopCauseToText(std::int32_t cause) { return Find(kStopCauses, cause); }

std::string RendererTypeToText(std::uint32_t type)
{
    // The monitor names every type it does not know alike.
    const char* name = qivKestoMonitor_GetSoundRendererName(type);
    return std::strcmp(name, qivKestoMonitor_GetSoundRendererName(0xFFFFu)) == 0 ? "" : name;
}

std::string VoiceLimitGroupExceededText() { return "The number of voices exceeds in the voice limit group"; }
std::string VoicePoolExceededText() { return "The number of voices exceeds in the voice pool"; }

std::span<const LogKeyword> ItemKeywords() { return kItemKeywords; }
std::span<const LogKeyword> ActionKeywords() { return kActionKeywords; }

} // namespace Qivx::Zel2::Profiler
