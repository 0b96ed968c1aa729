#include <gtest/gtest.h>

#include "preview/client/QivKestoPreviewInterface.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/PreviewTestSupport.h"

#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace QivPreviewTest;
using Iface = QivKestoPreviewInterface;
using Call = std::function<std::int32_t(Iface*, std::int32_t)>;

enum class Gate { Connected, Pc, InProcess, None };

// One operation and the packet it sends when its gate holds: kind 26 with
// the code, or another kind (and its code) for the transfers.
struct Row {
    const char* name;
    Gate gate;
    std::uint16_t kind;
    std::uint16_t code;
    Call call;
    // What the operation answers when its gate does not hold.
    std::int32_t notMet = 0;
};

constexpr std::uint16_t kCommand = QIVKESTO_PACKET_COMMAND;
constexpr std::uint16_t kNone = 0;

class QivKestoPreviewOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qivKestoPreview_Initialize(&iface), 1);
        HostConnector_PC::SetPortOverrideForTest(pcTarget.Port());
        pc = qivKestoPreview_Open(&iface, "127.0.0.1", 0, 0);
        ASSERT_GT(pc, 0);
        HostConnector_PC::SetPortOverrideForTest(androidTarget.Port());
        android = qivKestoPreview_OpenAndroid(&iface, "127.0.0.1", 1);
        ASSERT_GT(android, 0);
        HostConnector_PC::SetPortOverrideForTest(0);
        file = folder.path().toStdString() + "/data.bin";
        std::ofstream(file, std::ios::binary) << std::string(100, 'k');
    }
    void TearDown() override { qivKestoPreview_Finalize(&iface); }

    // Calls the operation, then a marker operation; once the marker arrived
    // everything the call sent has arrived before it.
    std::size_t SentBy(FakeTarget& target, std::int32_t id, const Call& call, std::uint16_t kind, std::uint16_t code,
                       std::int32_t* result)
    {
        target.ClearPackets();
        *result = call(&iface, id);
        qivKestoPreview_Update3dListener(&iface, &target == &pcTarget ? pc : android);
        const auto count = [&](std::uint16_t k, std::uint16_t c) {
            std::size_t n = 0;
            for (const Bytes& packet : target.Packets()) {
                const QivKestoPacketHeader h = HeaderOf(packet);
                if (h.kind == k && (k != kCommand || h.code == c))
                    ++n;
            }
            return n;
        };
        EXPECT_TRUE(WaitUntil([&] { return count(kCommand, 1055) > 0; }));
        return kind == kNone ? 0 : count(kind, code) - (kind == kCommand && code == 1055 ? 1 : 0);
    }

    Iface iface;
    FakeTarget pcTarget{QIVKESTO_PROTOCOL_VERSION};
    FakeTarget androidTarget{QIVKESTO_PROTOCOL_VERSION};
    std::int32_t pc = 0;
    std::int32_t android = 0;
    QTemporaryDir folder;
    std::string file;
};

TEST_F(QivKestoPreviewOperationsTest, EveryOperationForwardsOnceWhenItsGateHoldsAndOnlyThen)
{
    const std::int32_t player = qivKestoPreview_CreatePlayer(&iface, pc);
    const std::int32_t pool = qivKestoPreview_AllocateWaveVoicePool(&iface, pc, 8);
    const std::int32_t item = qivKestoPreview_LoadCueSheetFile(&iface, pc, file.c_str(), 0);
    ASSERT_GT(player, 0);
    ASSERT_GT(pool, 0);
    ASSERT_GT(item, 0);
    ASSERT_EQ(qivKestoPreview_LoadConfigurationFile(&iface, pc, file.c_str()), 1);
    const char* path = file.c_str();
    const float xyz[3] = {1.0F, 2.0F, 3.0F};
    const float angles[8] = {};
    const KfPreviewRuntimeConfig config;
    const std::vector<Row> rows = {
        {"SendBinary KCB", Gate::Connected, QIVKESTO_PACKET_REQUESTED_KCB, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SendBinary(i, id, 0, path, 7); }},
        {"SendBinary KCF", Gate::Connected, QIVKESTO_PACKET_REQUESTED_KCF, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SendBinary(i, id, 1, path, 7); }},
        {"SendOverwriteResult KCB", Gate::Connected, QIVKESTO_PACKET_KCB_REPLY, 0,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SendOverwriteResult(i, id, 0, 7, 1); }},
        {"SendOverwriteResult KCF", Gate::Connected, QIVKESTO_PACKET_KCF_REPLY, 0,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SendOverwriteResult(i, id, 1, 7, 1); }},
        {"LoadCueSheetFile", Gate::Connected, QIVKESTO_PACKET_NEW_KCB_DATA, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_LoadCueSheetFile(i, id, path, 0); }},
        {"LoadCueSheetFileByPacket", Gate::Connected, QIVKESTO_PACKET_NEW_KCB_DATA, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_LoadCueSheetFileByPacket(i, id, path, 0); }},
        {"UpdateCueSheetData", Gate::Connected, QIVKESTO_PACKET_KCB_UPDATE, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_UpdateCueSheetData(i, id, item, "abc", 3); }},
        {"LoadConfigurationFile", Gate::Connected, QIVKESTO_PACKET_KCF_DATA, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_LoadConfigurationFile(i, id, path); }, 1},
        {"UpdateConfigurationData", Gate::Connected, QIVKESTO_PACKET_KCF_UPDATE, 0,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_UpdateConfigurationData(i, id, "abc", 3); }},
        {"UnregisterConfiguration", Gate::Connected, kCommand, 1002,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_UnregisterConfiguration(i, id); }, 1},
        {"SetCueSheetKey", Gate::Connected, kCommand, 1069,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetCueSheetKey(i, id, item, 9); }},
        {"AttachWaveBank", Gate::Pc, kCommand, 1036,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_AttachWaveBank(i, id, item, path, "bank"); }},
        {"AttachWaveBankByPacket", Gate::Pc, kCommand, 1036,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_AttachWaveBankByPacket(i, id, item, path, "bank"); }},
        {"DetachWaveBank", Gate::Connected, kCommand, 1037,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_DetachWaveBank(i, id, item, "bank"); }},
        {"DetachWaveBankByPacket", Gate::Connected, kCommand, 1037,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_DetachWaveBankByPacket(i, id, item, "bank"); }},
        {"InitializeRuntime", Gate::Connected, kCommand, 1000,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_InitializeRuntime(i, id, config); }, 1},
        {"FinalizeRuntime", Gate::Connected, kCommand, 1001,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_FinalizeRuntime(i, id); }, 1},
        {"InitializeFileSystem", Gate::Connected, QIVKESTO_PACKET_FILE_SYSTEM, 0,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_InitializeFileSystem(i, id, 8); }, 1},
        {"AllocateStandardVoicePool", Gate::Connected, kCommand, 1003,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_AllocateStandardVoicePool(i, id, 8); }},
        {"AllocateXpaVoicePool", Gate::Connected, kCommand, 1004,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_AllocateXpaVoicePool(i, id, 8); }},
        {"AllocateXpaMxVoicePool", Gate::Connected, kCommand, 1018,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_AllocateXpaMxVoicePool(i, id, 8); }},
        {"AllocateWaveVoicePool", Gate::Connected, kCommand, 1047,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_AllocateWaveVoicePool(i, id, 8); }},
        {"AllocateInstrumentVoicePool", Gate::Connected, kCommand, 1072,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_AllocateInstrumentVoicePool(i, id, 8); }},
        {"AllocateVibrationVoicePool", Gate::None, kCommand, 1044,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_AllocateVibrationVoicePool(i, id); }},
        {"FreeVoicePool", Gate::Connected, kCommand, 1005,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_FreeVoicePool(i, id, pool); }},
        {"SetSpeakerAngles", Gate::Connected, kCommand, 1042,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetSpeakerAngles(i, id, 0, angles); }},
        {"ChangeDefaultPanSpeakerType", Gate::Connected, kCommand, 1043,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_ChangeDefaultPanSpeakerType(i, id, 10); }},
        {"EnableBinauralizer", Gate::Connected, kCommand, 1092,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_EnableBinauralizer(i, id, 1); }},
        {"RegisterSoundxR", Gate::Connected, kCommand, 1093,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_RegisterSoundxR(i, id, 0); }, 1},
        {"SetAudioOutputSwitch", Gate::Connected, kCommand, 1095,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SetAudioOutputSwitch(i, id, 0); }, 1},
        {"CreatePlayer", Gate::Connected, kCommand, 1006,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_CreatePlayer(i, id); }},
        {"CreatePlayerWithout3d", Gate::Connected, kCommand, 1056,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_CreatePlayerWithout3d(i, id); }},
        {"StartPlayer", Gate::Connected, kCommand, 1026,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_StartPlayer(i, id, player); }},
        {"StopPlayer", Gate::Connected, kCommand, 1008,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_StopPlayer(i, id, player); }},
        {"StopPlayerWithoutReleaseTime", Gate::Connected, kCommand, 1009,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_StopPlayerWithoutReleaseTime(i, id, player); }},
        {"PausePlayer", Gate::Connected, kCommand, 1045,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_PausePlayer(i, id, player, 1); }},
        {"ResetPlayerParameters", Gate::Connected, kCommand, 1025,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_ResetPlayerParameters(i, id, player); }},
        {"SetPlayerCueById", Gate::Connected, kCommand, 1013,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerCueById(i, id, player, item, 5); }},
        {"SetPlayerCueByIndex", Gate::Connected, kCommand, 1084,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerCueByIndex(i, id, player, item, 2); }},
        {"SetPlayerFirstBlock", Gate::Connected, kCommand, 1024,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerFirstBlock(i, id, player, "B"); }},
        {"SetPlayerSelectorLabel", Gate::Connected, kCommand, 1035,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerSelectorLabel(i, id, player, "S", "L"); }},
        {"SetPlayerStartTime", Gate::Connected, kCommand, 1016,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerStartTime(i, id, player, 500); }},
        {"SetPlayerVolume", Gate::Connected, kCommand, 1040,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerVolume(i, id, player, 0.5F); }},
        {"SetPlayerTavenControl", Gate::Connected, kCommand, 1010,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerTavenControl(i, id, player, 3, 0.5F); }},
        {"SetPlayerFadeInTime", Gate::Connected, kCommand, 1067,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerFadeInTime(i, id, player, 10); }},
        {"SetPlayerFadeOutTime", Gate::Connected, kCommand, 1068,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerFadeOutTime(i, id, player, 10); }},
        {"SetPlayerFile", Gate::Connected, kCommand, 1089,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerFile(i, id, player, path); }},
        {"SetPlayerFormat", Gate::Connected, kCommand, 1086,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerFormat(i, id, player, 5); }},
        {"SetPlayerNumChannels", Gate::Connected, kCommand, 1088,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerNumChannels(i, id, player, 2); }},
        {"SetPlayerSamplingRate", Gate::Connected, kCommand, 1087,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerSamplingRate(i, id, player, 48000); }},
        {"SetPlayerMaterialPreviewOutputPort", Gate::Connected, kCommand, 1090,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerMaterialPreviewOutputPort(i, id, player); }},
        {"SetPlayerAmbisonicsOutputPort", Gate::Connected, kCommand, 1091,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetPlayerAmbisonicsOutputPort(i, id, player); }},
        {"AttachPlayerFader", Gate::Connected, kCommand, 1065,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_AttachPlayerFader(i, id, player); }},
        {"DetachPlayerFader", Gate::Connected, kCommand, 1066,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_DetachPlayerFader(i, id, player); }},
        {"AttachPlayer3dListener", Gate::Connected, kCommand, 1063,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_AttachPlayer3dListener(i, id, player); }},
        {"DetachPlayer3dListener", Gate::Connected, kCommand, 1064,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_DetachPlayer3dListener(i, id, player); }},
        {"AttachPlayer3dSource", Gate::Connected, kCommand, 1061,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_AttachPlayer3dSource(i, id, player); }},
        {"DetachPlayer3dSource", Gate::Connected, kCommand, 1062,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_DetachPlayer3dSource(i, id, player); }},
        {"GetPlayerStatus", Gate::Connected, kNone, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_GetPlayerStatus(i, id, player); }},
        {"StopPlayback", Gate::Connected, kCommand, 1038,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_StopPlayback(i, id, 11); }},
        {"PausePlayback", Gate::Connected, kCommand, 1039,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_PausePlayback(i, id, 11, 1); }},
        {"SetPreviewTrackNo", Gate::Connected, kCommand, 1034,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SetPreviewTrackNo(i, id, 2); }},
        {"SetCurrentObject", Gate::Connected, kCommand, 1022,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SetCurrentObject(i, id, 5, 1); }},
        {"ClearCurrentObject", Gate::Connected, kCommand, 1023,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_ClearCurrentObject(i, id); }},
        {"Set3dListenerPosition", Gate::Connected, kCommand, 1052,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_Set3dListenerPosition(i, id, xyz); }},
        {"Set3dListenerVelocity", Gate::Connected, kCommand, 1053,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_Set3dListenerVelocity(i, id, xyz); }},
        {"Set3dListenerOrientation", Gate::Connected, kCommand, 1054,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_Set3dListenerOrientation(i, id, xyz, xyz); }},
        {"Set3dSourcePosition", Gate::Connected, kCommand, 1048,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_Set3dSourcePosition(i, id, player, xyz); }},
        {"Set3dSourceVelocity", Gate::Connected, kCommand, 1049,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_Set3dSourceVelocity(i, id, player, xyz); }},
        {"Set3dSourceConeOrientation", Gate::Connected, kCommand, 1050,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_Set3dSourceConeOrientation(i, id, player, xyz); }},
        {"Update3dSource", Gate::Connected, kCommand, 1051,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_Update3dSource(i, id, player); }},
        {"SetCategoryVolume", Gate::Connected, kCommand, 1057,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SetCategoryVolume(i, id, 4, 0.5F); }},
        {"SetCategoryTavenControl", Gate::Connected, kCommand, 1029,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SetCategoryTavenControl(i, id, 4, 3, 0.5F); }},
        {"StopCategory", Gate::Connected, kCommand, 1059,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_StopCategory(i, id, 4); }},
        {"SetGameVariableById", Gate::Connected, kCommand, 1031,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SetGameVariableById(i, id, 4, 0.5F); }},
        {"SetGameVariableByName", Gate::Connected, kCommand, 1032,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SetGameVariableByName(i, id, "g", 0.5F); }},
        {"AttachDspBusSetting", Gate::Connected, kCommand, 1017,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_AttachDspBusSetting(i, id, "DspSetting_0"); }},
        {"DetachDspBusSetting", Gate::Connected, kCommand, 1028,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_DetachDspBusSetting(i, id); }},
        {"ApplyDspBusSnapshot", Gate::Connected, kCommand, 1033,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_ApplyDspBusSnapshot(i, id, 0, "Snap", 100); }},
        {"SetRackTavenControl", Gate::Connected, kCommand, 1075,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SetRackTavenControl(i, id, 0, 3, 0.5F); }},
        {"StartBounce", Gate::Connected, QIVKESTO_PACKET_START_BOUNCE, 0,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_StartBounce(i, id, "/tmp/b.wav", 2); }},
        {"StopBounce", Gate::Connected, QIVKESTO_PACKET_STOP_BOUNCE, 0,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_StopBounce(i, id); }},
        {"StartProfiling", Gate::Connected, QIVKESTO_PACKET_LOG_START, 0,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_StartProfiling(i, id, 1); }},
        {"StopProfiling", Gate::Connected, QIVKESTO_PACKET_LOG_STOP, 0,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_StopProfiling(i, id); }},
        // Addresses of this program never leave it.
        {"SetDspObject", Gate::Pc, kNone, 0,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SetDspObject(i, id, &id); }},
        {"SetBusDspPlugin", Gate::Pc, kNone, 0,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_SetBusDspPlugin(i, id, 0, "b", "d", 0, 1, &id); }},
        {"AttachInstrumentInstance", Gate::Pc, kNone, 0,
         [](Iface* i, std::int32_t id) { return qivKestoPreview_AttachInstrumentInstance(i, id, &id, &id); }},
        {"GetRackChannelLayout", Gate::InProcess, kNone, 0,
         [](Iface* i, std::int32_t id) {
             std::int32_t layout = 0;
             return qivKestoPreview_GetRackChannelLayout(i, id, 0, &layout);
         }},
        {"CreateNotePlayer", Gate::InProcess, kNone, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_CreateNotePlayer(i, id, player); }},
        {"SetNotePlayerCueSheet", Gate::InProcess, kNone, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetNotePlayerCueSheet(i, id, player, item); }},
        {"ClearNotePlayerCueSheet", Gate::InProcess, kNone, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_ClearNotePlayerCueSheet(i, id, player); }},
        {"NoteOn", Gate::InProcess, kNone, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_NoteOn(i, id, player, 60, 100); }},
        {"NoteOff", Gate::InProcess, kNone, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_NoteOff(i, id, player, 60); }},
        {"NoteControlChange", Gate::InProcess, kNone, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_NoteControlChange(i, id, player, 1, 2); }},
        {"NotePitchBend", Gate::InProcess, kNone, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_NotePitchBend(i, id, player, 100); }},
        {"NoteProgramChange", Gate::InProcess, kNone, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_NoteProgramChange(i, id, player, 3); }},
        {"SetNotePlayerTavenControl", Gate::InProcess, kNone, 0,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SetNotePlayerTavenControl(i, id, player, 3, 0.5F); }},
        // Run last: it forgets the player.
        {"DestroyPlayer", Gate::Connected, kCommand, 1007,
         [&](Iface* i, std::int32_t id) { return qivKestoPreview_DestroyPlayer(i, id, player); }},
    };
    for (const Row& row : rows) {
        std::int32_t result = 0;
        // No slot carries the id.
        EXPECT_EQ(SentBy(pcTarget, 9999, row.call, row.kind, row.code, &result), 0u) << row.name;
        EXPECT_EQ(result, -1) << row.name;
        // The PC gate does not hold on the Android connection, the
        // in-process one on neither.
        if (row.gate == Gate::Pc || row.gate == Gate::InProcess) {
            EXPECT_EQ(SentBy(androidTarget, android, row.call, row.kind, row.code, &result), 0u) << row.name;
            EXPECT_EQ(result, row.notMet) << row.name;
        }
        if (row.gate == Gate::InProcess) {
            EXPECT_EQ(SentBy(pcTarget, pc, row.call, row.kind, row.code, &result), 0u) << row.name;
            EXPECT_EQ(result, row.notMet) << row.name;
            continue;
        }
        EXPECT_EQ(SentBy(pcTarget, pc, row.call, row.kind, row.code, &result), row.kind == kNone ? 0u : 1u)
            << row.name;
        EXPECT_NE(result, -1) << row.name;
    }
}

TEST_F(QivKestoPreviewOperationsTest, PoolsOfOtherPlatformsAndMissingFilesSendNothing)
{
    std::int32_t result = 0;
    EXPECT_EQ(SentBy(pcTarget, pc, [](Iface* i, std::int32_t id) { return qivKestoPreview_AllocateAt9VoicePool(i, id, 16); },
                     kCommand, 1021, &result),
              0u);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(SentBy(pcTarget, pc, [](Iface* i, std::int32_t id) { return qivKestoPreview_AllocateOpusVoicePool(i, id, 50); },
                     kCommand, 1073, &result),
              0u);
    EXPECT_EQ(result, 1);
    const std::string missing = folder.path().toStdString() + "/missing.kcb";
    for (std::int32_t kind : {0, 1}) {
        EXPECT_EQ(SentBy(pcTarget, pc,
                         [&](Iface* i, std::int32_t id) { return qivKestoPreview_SendBinary(i, id, kind, missing.c_str(), 1); },
                         kind == 0 ? QIVKESTO_PACKET_REQUESTED_KCB : QIVKESTO_PACKET_REQUESTED_KCF, 0, &result),
                  0u);
        EXPECT_EQ(result, 0) << kind;
    }
    // A file that is missing gives 0 before the id is looked at.
    EXPECT_EQ(qivKestoPreview_SendBinary(&iface, 9999, 0, missing.c_str(), 1), 0);
    EXPECT_EQ(qivKestoPreview_LoadConfigurationFile(&iface, pc, missing.c_str()), 0);
}

TEST_F(QivKestoPreviewOperationsTest, ReadingsComeFromTheConnectorsCaches)
{
    static const std::uint8_t kGuid[16] = {9, 8, 7};
    EXPECT_FLOAT_EQ(qivKestoPreview_GetAutoModulationValue(&iface, pc, kGuid), -1.0F);
    EXPECT_FLOAT_EQ(qivKestoPreview_GetAutoModulationValue(&iface, 9999, kGuid), -1.0F);
    float levels[3] = {7.0F, 7.0F, 7.0F};
    EXPECT_EQ(qivKestoPreview_GetBusLevel(&iface, pc, 0, 64, 0, &levels[0], &levels[1], &levels[2]), 0);
    EXPECT_EQ(levels[0] + levels[1] + levels[2], 0.0F);
    EXPECT_EQ(qivKestoPreview_GetBusLevel(&iface, pc, 0, 3, 1, &levels[0], &levels[1], &levels[2]), 1);
    EXPECT_EQ(qivKestoPreview_GetBusLevel(&iface, 9999, 0, 3, 1, &levels[0], &levels[1], &levels[2]), -1);
    EXPECT_EQ(qivKestoPreview_GetPlayerStatus(&iface, pc, 12345), 0);
}

TEST_F(QivKestoPreviewOperationsTest, APlayerGivenASourceIsNotStoppedUntilTheTargetSaysSo)
{
    const std::int32_t player = qivKestoPreview_CreatePlayer(&iface, pc);
    ASSERT_GT(player, 0);
    EXPECT_EQ(qivKestoPreview_GetPlayerStatus(&iface, pc, player), 0);
    ASSERT_EQ(qivKestoPreview_SetPlayerMaterialPreviewOutputPort(&iface, pc, player), 1);
    EXPECT_EQ(qivKestoPreview_GetPlayerStatus(&iface, pc, player), 1);
}

TEST(QivKestoPreviewPs4Test, APs4ConnectionAllocatesItsAt9Pool)
{
    QivKestoPreviewInterface iface;
    ASSERT_EQ(qivKestoPreview_Initialize(&iface), 1);
    FakeTarget target(QIVKESTO_PROTOCOL_VERSION);
    HostConnector_PC::SetPortOverrideForTest(target.Port());
    const std::int32_t id = qivKestoPreview_OpenPs4(&iface, "127.0.0.1", 1);
    HostConnector_PC::SetPortOverrideForTest(0);
    ASSERT_GT(id, 0);
    EXPECT_GT(qivKestoPreview_AllocateAt9VoicePool(&iface, id, 16), 0);
    EXPECT_TRUE(WaitUntil([&] {
        for (const Bytes& packet : target.Packets())
            if (HeaderOf(packet).kind == QIVKESTO_PACKET_COMMAND && HeaderOf(packet).code == 1021)
                return true;
        return false;
    }));
    qivKestoPreview_Finalize(&iface);
}

}  // namespace
