// The item type and action of each monitor command, by command index: the
// one place where a command's classification is set. Commands missing here
// have no display form.
#include "profiler/core/LogVocabulary.h"

#include <array>

namespace Qivx::Zel2::Profiler {

namespace {

struct Classification {
    std::uint16_t command;
    std::uint8_t item;
    std::uint8_t action;
};

constexpr Classification kCommands[] = {
    // Players.
    {81, kLogItemPlayer, kLogActionCreate},               // ExPlayerHn
    {26, kLogItemPlayer, kLogActionDestroy},              // ExPlayer_Destroy
    {48, kLogItemPlayer, kLogActionStart},                // ExPlayer_Start
    {495, kLogItemPlayer, kLogActionStart},               // ExPlayer_StartAsync
    {49, kLogItemPlayer, kLogActionPrepare},              // ExPlayer_Prepare
    {50, kLogItemPlayer, kLogActionStop},                 // ExPlayer_Stop
    {51, kLogItemPlayer, kLogActionStopWithoutReleaseTime}, // ExPlayer_StopWithoutReleaseTime
    {54, kLogItemPlayer, kLogActionPause},                // ExPlayer_Pause
    {55, kLogItemPlayer, kLogActionResume},               // ExPlayer_Resume
    {71, kLogItemPlayer, kLogActionSetCueId},             // ExPlayer_SetCueId
    {72, kLogItemPlayer, kLogActionSetCueName},           // ExPlayer_SetCueName
    {73, kLogItemPlayer, kLogActionSetCueIndex},          // ExPlayer_SetCueIndex
    {74, kLogItemPlayer, kLogActionSetData},              // ExPlayer_SetData
    {75, kLogItemPlayer, kLogActionSetFile},              // ExPlayer_SetFile
    {76, kLogItemPlayer, kLogActionSetContentId},         // ExPlayer_SetContentId
    {77, kLogItemPlayer, kLogActionSetWaveId},            // ExPlayer_SetWaveId
    {164, kLogItemPlayer, kLogActionSetTavenControlValue}, // ExPlayer_SetTavenControlValue
    {202, kLogItemPlayer, kLogActionSetParameter},        // ExPlayer_SetParameterFloat32
    {203, kLogItemPlayer, kLogActionSetParameter},        // ExPlayer_SetParameterSint32
    {204, kLogItemPlayer, kLogActionSetParameter},        // ExPlayer_SetParameterUint32
    {212, kLogItemPlayer, kLogActionAttach},              // ExPlayer_AttachTween
    {496, kLogItemPlayer, kLogActionSetNextBlockIndex},   // ExPlayer_SetNextBlockIndex
    // Cue playbacks.
    {86, kLogItemCue, kLogActionPlay},                    // ExPlaybackId
    {59, kLogItemCue, kLogActionStop},                    // ExPlaybackInfo_FreeInfo
    {52, kLogItemCue, kLogActionStop},                    // ExPlayback_Stop
    {53, kLogItemCue, kLogActionStopWithoutReleaseTime},  // ExPlayback_StopWithoutReleaseTime
    {56, kLogItemCue, kLogActionPause},                   // ExPlayback_Pause
    {57, kLogItemCue, kLogActionResume},                  // ExPlayback_Resume
    {205, kLogItemCue, kLogActionSetNextBlockIndex},      // ExPlayback_SetNextBlockIndex
    {117, kLogItemCue, kLogActionCancelByLimitation},     // ExCategory_CancelCuePlayback
    {119, kLogItemCue, kLogActionCancelByLimitation},     // ExCue_CancelCuePlayback
    {118, kLogItemCue, kLogActionStopByLimitation},       // ExCue_StopByLimit
    // Voices.
    {131, kLogItemVoice, kLogActionPlay},                 // SoundVoice_Allocate
    {126, kLogItemVoice, kLogActionStop},                 // SoundVoice_FreeVoice
    {125, kLogItemVoice, kLogActionUpdateVolume},         // SoundVoice_Volume
    {152, kLogItemVoice, kLogActionVirtualize},           // SoundVoice_Virtualize
    {153, kLogItemVoice, kLogActionUnVirtualize},         // SoundVoice_UnVirtualize
    {151, kLogItemVoice, kLogActionKillByVoiceLimitation}, // SoundVoice_KillByLimit
    {114, kLogItemVoice, kLogActionCancelByVoiceLimitation}, // PlayerPoolPlayerInfo
    // Cue sheets.
    {112, kLogItemCueSheet, kLogActionCreate},            // ExKcbHn
    {46, kLogItemCueSheet, kLogActionDestroy},            // ExKcb_Release
    // Monitoring.
    {60, kLogItemError, kLogActionNone},                  // Error (a "W" text makes a Warning row)
    {149, kLogItemUserLog, kLogActionNone},               // ExMonitor_OutputUserLog
    {138, kLogItemCpuLoad, kLogActionUpdateValue},        // MakePerformanceInfoPacket (six rows)
    {141, kLogItemStartLogging, kLogActionNoDisplay},     // MakeLoggingStartTimePacket
    {155, kLogItemLoudnessIntegrated, kLogActionUpdateValue}, // LoudnessInfo (three rows)
    {191, kLogItemLoudnessIntegrated, kLogActionUpdateValue}, // LoudnessInfoWithRackId (three rows)
    {156, kLogItemStreamingVoiceCount, kLogActionUpdateValue}, // StreamingInfo (two rows)
    {163, kLogItemBusPeaksAndRms, kLogActionUpdateValue}, // KsrBusAnalyzeInfoAllCh
    {192, kLogItemBusPeaksAndRms, kLogActionUpdateValue}, // KsrBusAnalyzeInfoAllChWithRackId
    {207, kLogItemChangesIgnored, kLogActionNone},        // ChangesIgnored
    // Categories, voice pools, game variables.
    {150, kLogItemCategory, kLogActionCreate},            // ExCategoryConfig
    {123, kLogItemCueCountInCategory, kLogActionUpdateValue}, // ExCategory_IncrementNumPlaybackCues
    {124, kLogItemCueCountInCategory, kLogActionUpdateValue}, // ExCategory_DecrementNumPlaybackCues
    {80, kLogItemVoicePool, kLogActionCreate},            // ExVoicePoolHn
    {157, kLogItemVoiceCountPerVoicePool, kLogActionUpdateValue}, // PlayerPool_NumVoices
    {168, kLogItemGameVariable, kLogActionCreate},        // ExGameVariableConfig
    {169, kLogItemGameVariable, kLogActionUpdateValue},   // SetGameVariable
    // 3D.
    {85, kLogItemListener, kLogActionCreate},             // Ex3dListenerHn
    {34, kLogItemListener, kLogActionDestroy},            // Ex3dListener_Destroy
    {144, kLogItemListener, kLogActionLocationUpdate},    // Ex3dListenerUpdate (two rows)
    {143, kLogItemSource3d, kLogActionLocationUpdate},    // Ex3dSourceUpdate
    // Racks.
    {193, kLogItemKsrRack, kLogActionNone},               // KsrRackConfig
    {194, kLogItemKsrRack, kLogActionCreate},             // KsrRack_Create
    {195, kLogItemKsrRack, kLogActionDestroy},            // KsrRack_Destroy
    // Tweens.
    {27, kLogItemTween, kLogActionCreate},                // ExTween_Create
    {28, kLogItemTween, kLogActionDestroy},               // ExTween_Destroy
    {213, kLogItemTween, kLogActionAction},               // ExTween_MoveTo
    {214, kLogItemTween, kLogActionAction},               // ExTween_MoveFrom
    {215, kLogItemTween, kLogActionStop},                 // ExTween_Stop
    {216, kLogItemTween, kLogActionReset},                // ExTween_Reset
};

constexpr std::size_t kNumCommands = 545;

constexpr std::array<Classification, kNumCommands> Index()
{
    std::array<Classification, kNumCommands> byCommand{};
    for (const Classification& c : kCommands)
        byCommand[c.command] = c;
    return byCommand;
}

constexpr std::array<Classification, kNumCommands> kByCommand = Index();

} // namespace

std::uint8_t ItemTypeOf(std::uint32_t commandIndex)
{
    return commandIndex < kNumCommands ? kByCommand[commandIndex].item : std::uint8_t(kLogItemNone);
}

std::uint8_t ActionTypeOf(std::uint32_t commandIndex)
{
    return commandIndex < kNumCommands ? kByCommand[commandIndex].action : std::uint8_t(kLogActionNone);
}

} // namespace Qivx::Zel2::Profiler
