// Records the runtime itself writes while the monitor logs in process, read
// back as command objects.
#include "profiler/objects/CommandFactory.h"
#include "profiler/objects/generated/Commands.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/log/QivKestoLogRecord.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "tests/profiler/RuntimeRecordMix.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/support/FixturePath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using namespace Qivx::Zel2::Profiler::Objects;

std::vector<std::uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(QivTest::FixturePath(name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A game's runtime started offline, with a pool of wave voices and the BGM
// cue sheet loaded from memory, and the sample project's configuration when
// asked for.
class GameSession {
public:
    void Start(bool withConfiguration)
    {
        kcbBytes_ = ReadFixture("kcb/BGM-newest.kcb");
        ASSERT_FALSE(kcbBytes_.empty());
        const auto size = static_cast<std::int64_t>(kcbBytes_.size());
        work_.resize(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(kcbBytes_.data(), size)));
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        if (withConfiguration) {
            kcf_ = ReadFixture("kcf/SampleGame-1.33.kcf");
            ASSERT_FALSE(kcf_.empty());
            kcfLocation_ = QivKestoExKcfLocation{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, kcf_.data(), nullptr, 0,
                                                 static_cast<std::int64_t>(kcf_.size())};
            config.kesto_ex.kcf_info = &kcfLocation_;
        }
        harness_.StartPlatform(&config);
        started_ = true;
        ASSERT_NE(qivKestoEx_IsInitialized(), 0);
        QivKestoExWaveVoicePoolConfig wave;
        wave.num_voices = 4;
        wave.player_config.max_sampling_rate = 48000;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&wave, nullptr, 0), nullptr);
        kcb_ = qivKestoExKcb_LoadKcbData(kcbBytes_.data(), size, nullptr, nullptr, work_.data(),
                                         static_cast<std::int32_t>(work_.size()));
        ASSERT_NE(kcb_, nullptr);
    }
    ~GameSession()
    {
        if (kcb_ != nullptr)
            qivKestoExKcb_Release(kcb_);
        if (started_)
            harness_.StopPlatform();
    }

    OfflineHarness& Harness() { return harness_; }
    QivKestoExKcbHn Kcb() const { return kcb_; }
    const std::vector<std::uint8_t>& KcbBytes() const { return kcbBytes_; }

private:
    // Declared before the harness, whose teardown releases what the library
    // still holds of them.
    std::vector<std::uint8_t> kcbBytes_;
    std::vector<unsigned char> work_;
    std::vector<std::uint8_t> kcf_;
    QivKestoExKcfLocation kcfLocation_{};
    OfflineHarness harness_;
    bool started_ = false;
    QivKestoExKcbHn kcb_ = nullptr;
};

template <typename T>
std::vector<const T*> All(const std::vector<CommandBaseObjectPtr>& objects)
{
    std::vector<const T*> found;
    for (const CommandBaseObjectPtr& o : objects)
        if (const auto* t = dynamic_cast<const T*>(o.get()))
            found.push_back(t);
    return found;
}

std::uint64_t HandleOf(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

// The records of a drained send buffer as objects, each checked against the
// code its header gives: of the class its slot holds, or plain where the slot
// is empty, with log ids counting up. Returns how often each index came.
std::map<std::uint32_t, int> ReadBack(const std::vector<std::uint8_t>& bytes, std::vector<CommandBaseObjectPtr>& objects)
{
    // The records as their headers lay them out, read here on their own.
    std::vector<std::uint16_t> codes;
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += QivTest::ReadBigEndian(&bytes[at], 4))
        codes.push_back(static_cast<std::uint16_t>(QivTest::ReadBigEndian(&bytes[at + 16], 2)));
    testing::internal::CaptureStderr();
    objects = CommandFactory::CreateList(bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::map<std::uint32_t, int> seen;
    if (objects.size() != codes.size()) {
        ADD_FAILURE() << objects.size() << " objects from " << codes.size() << " records";
        return seen;
    }
    const CommandFactory::CreatorTable& creators = CommandFactory::Creators();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::uint32_t index = codes[i] - 2000U;
        const bool typed = index < CommandFactory::kNumSlots && creators[index] != nullptr;
        EXPECT_EQ(objects[i]->GetCommandId(), typed ? index : 0U) << i;
        EXPECT_EQ(objects[i]->GetLogId(), objects[0]->GetLogId() + i) << "log ids count up one per record";
        // Only the classes that drop their list once their fields are taken
        // show an empty one.
        if (index != 143 && index != 118 && index != 119) {
            EXPECT_FALSE(objects[i]->GetParameters().empty()) << index;
        }
        ++seen[index];
    }
    return seen;
}

} // namespace

TEST(RuntimeRecordsTest, ARuntimeSessionReadsBackAsObjectsOfTheClassesItsCodesName)
{
    GameSession session;
    ASSERT_NO_FATAL_FAILURE(session.Start(false));
    OfflineHarness& harness = session.Harness();
    const QivKestoExKcbHn kcb = session.Kcb();
    // The title as looped PCM in the sheet's memory bank: it plays until stopped.
    QivKestoExKcbCueRow cue{};
    ASSERT_EQ(qivKestoExKcb_GetCueRow(kcb, qivKestoExKcb_GetCueIndexByName(kcb, "TitleLoop"), &cue), 1);

    std::vector<std::uint8_t> bytes;
    QivKestoExPlayerHn player = nullptr;
    QivKestoEx3dSourceHn source = nullptr;
    QivKestoExPlaybackId playback = 0;
    {
        LogCapture log(0xFFFFFFFFU);
        player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(player, nullptr);
        qivKestoExPlayer_SetCueId(player, kcb, static_cast<std::int32_t>(cue.cueId));
        playback = qivKestoExPlayer_Start(player);
        ASSERT_NE(playback, QIVKESTOEX_INVALID_PLAYBACK_ID);
        harness.Execute(4);
        // The players' part of the state dump that opens a logging session
        // reports the playback's ids again.
        qivKestoLog_DumpPlayers();
        const QivKestoEx3dSourceConfig sourceConfig{0, 0};
        source = qivKestoEx3dSource_Create(&sourceConfig, nullptr, 0);
        ASSERT_NE(source, nullptr);
        const QivKestoExVector position{1.0F, 2.0F, -3.0F};
        qivKestoEx3dSource_SetPosition(source, &position);
        qivKestoEx3dSource_Update(source);
        QivKestoLogRecord(1)
            .Float("CpuLoad", 3.5)
            .Int("NumUsedVoices", 2)
            .Int("AverageServerTime", 1500)
            .Int("AverageServerInterval", 16667)
            .Int("MaxServerTime", 2500)
            .Int("MaxServerInterval", 17000)
            .Write("MakePerformanceInfoPacket");
        qivKestoExPlayback_Stop(playback);
        harness.Execute(4);
        bytes = QivTest::DrainMonitorSendBuffer();
    }

    std::vector<CommandBaseObjectPtr> objects;
    std::map<std::uint32_t, int> seen = ReadBack(bytes, objects);
    ASSERT_GT(objects.size(), 8U);
    for (const std::uint32_t index : {48U, 71U, 81U, 86U, 131U, 138U, 143U, 52U})
        EXPECT_GT(seen[index], 0) << "no record of command " << index;

    // The dump repeats the player's records.
    const auto cueSets = All<ExPlayer_SetCueId>(objects);
    ASSERT_FALSE(cueSets.empty());
    for (const ExPlayer_SetCueId* set : cueSets) {
        EXPECT_EQ(set->playerHn, HandleOf(player));
        EXPECT_EQ(set->cueId, cue.cueId);
        EXPECT_EQ(set->kcbHn, HandleOf(kcb));
    }
    const auto starts = All<ExPlayer_Start>(objects);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts[0]->playerHn, HandleOf(player));
    // Once by the start, once by the dump, alike.
    const auto ids = All<ExPlaybackId>(objects);
    ASSERT_EQ(ids.size(), 2U);
    for (const ExPlaybackId* id : ids) {
        EXPECT_EQ(id->playbackId, playback);
        EXPECT_EQ(id->playerHn, HandleOf(player));
        EXPECT_EQ(id->parentPlaybackId, QIVKESTOEX_INVALID_PLAYBACK_ID);
        EXPECT_EQ(id->kcbHn, HandleOf(kcb));
        EXPECT_EQ(std::string(id->kcbName), qivKestoExKcb_GetName(kcb));
        EXPECT_EQ(std::string(id->cueName), qivKestoExKcb_GetCueNameById(kcb, static_cast<std::int32_t>(cue.cueId)));
        EXPECT_EQ(id->playbackIdUnique64, ids[0]->playbackIdUnique64);
    }
    const auto stops = All<ExPlayback_Stop>(objects);
    ASSERT_EQ(stops.size(), 1U);
    EXPECT_EQ(stops[0]->playbackId, playback);
    EXPECT_EQ(stops[0]->playbackIdUnique64, ids[0]->playbackIdUnique64);
    const auto voices = All<SoundVoice_Allocate>(objects);
    ASSERT_FALSE(voices.empty());
    EXPECT_EQ(voices[0]->playbackIdUnique64, ids[0]->playbackIdUnique64);
    const auto updates = All<Ex3dSourceUpdate>(objects);
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0]->sourceHn, HandleOf(source));
    EXPECT_EQ(updates[0]->posVectorPosition, (Vector3{1.0F, 2.0F, -3.0F}));
    const auto performance = All<CpuLoadAndUseVoicesObject>(objects);
    ASSERT_EQ(performance.size(), 1U);
    EXPECT_EQ(performance[0]->cpuLoad, 3.5F);
    EXPECT_EQ(performance[0]->numUsedVoices, 2);
    EXPECT_EQ(performance[0]->averageServerTime, 1.5F);
    EXPECT_EQ(performance[0]->maxServerInterval, 17.0F);

    qivKestoEx3dSource_Destroy(source);
    qivKestoExPlayer_Destroy(player);
}

namespace {

// Records of the calls this runtime makes no record of, written through its
// log writer by the names of the monitor's tables as a game's runtime would.
constexpr std::uint8_t kRackCategory = 4;
constexpr std::uint8_t kCreateCategory = 5;
constexpr std::uint8_t kSetterCategory = 10;

void WriteVectorRecord(std::int32_t api, const void* transceiver, std::uint16_t vectorId, const float (&vector)[3])
{
    const QivKestoLogParam params[] = {{232, &transceiver}, {vectorId, vector}};
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kSetterCategory, 0, 1, qivKestoLog_GetTimeStamp(), api,
                            static_cast<std::int32_t>(std::size(params)), params);
}

} // namespace

TEST(RuntimeRecordsTest, AGameSettingUpItsMixerSoundsAndCategoriesReadsBackAsTheClassesItsCodesName)
{
    GameSession session;
    ASSERT_NO_FATAL_FAILURE(session.Start(true));
    const QivKestoExKcbHn kcb = session.Kcb();
    constexpr std::int32_t kRack = 3;
    const int rackConfig = 0;
    const int transceiverConfig = 0;
    const void* transceiver = &transceiverConfig;

    std::vector<std::uint8_t> bytes;
    QivKestoExPlayerHn player = nullptr;
    QivKestoEx3dSourceHn source = nullptr;
    {
        LogCapture log(0xFFFFFFFFU);
        // A rack and its bus volumes.
        QivKestoLogRecord(kRackCategory).Pointer("ExKsrRackConfig", &rackConfig).Pointer("work", nullptr).Int("work_size", 0)
            .Write("ExKsrRack_Create");
        QivKestoLogRecord(kRackCategory).Float("server_frequency", 60).Int("num_buses", 8).Int("output_channels", 2)
            .Int("RackId", kRack).Write("ExKsrRackConfig");
        QivKestoLogRecord(kRackCategory).Int("RackId", kRack).Int("BusNo", 1).Float("volume", 0.5).Write("ExKsrRack_SetBusVolume");
        QivKestoLogRecord(kRackCategory).Int("RackId", kRack).Text("BusName", "Reverb").Float("volume", 0.25)
            .Write("ExKsrRack_SetBusVolumeByName");
        // A 3D source created and moved.
        const QivKestoEx3dSourceConfig sourceConfig{0, 0};
        source = qivKestoEx3dSource_Create(&sourceConfig, nullptr, 0);
        ASSERT_NE(source, nullptr);
        const QivKestoExVector position{1.0F, 2.0F, -3.0F};
        const QivKestoExVector velocity{0.0F, 0.0F, 1.5F};
        qivKestoEx3dSource_SetPosition(source, &position);
        qivKestoEx3dSource_SetVelocity(source, &velocity);
        // A transceiver created and moved.
        QivKestoLogRecord(kCreateCategory).Pointer("QivKestoEx3dTransceiverConfig", &transceiverConfig)
            .Pointer("work", nullptr).Int("work_size", 0).Write("Ex3dTransceiver_Create");
        WriteVectorRecord(358, transceiver, 164, {4.0F, 0.0F, -1.0F});
        WriteVectorRecord(181, transceiver, 166, {0.0F, 0.0F, 1.0F});
        // The cue sheet registered, its wave bank attached and detached, and released.
        QivKestoLogRecord(kCreateCategory).Pointer("kcb_data", session.KcbBytes().data())
            .Int("kcb_data_size", std::int64_t(session.KcbBytes().size())).Write("ExKcb_LoadKcbData");
        qivKestoExKcb_AttachKwbFile(kcb, nullptr, "missing.kwb", "Streamed", nullptr, 0);
        qivKestoExKcb_DetachKwbFile(kcb, "Streamed");
        QivKestoLogRecord(kCreateCategory).Pointer("QivKestoExKcbHn", kcb).Text("Kcb Name", "BGM").Write("ExKcb_Release");
        // Categories changed.
        qivKestoExCategorySetVolumeByName("BGM", 0.5F);
        qivKestoExCategory_StopByName("SE");
        // A player's parameters set.
        player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        ASSERT_NE(player, nullptr);
        qivKestoExPlayer_SetVolume(player, 0.75F);
        qivKestoExPlayer_SetPan3dAngle(player, 30.0F);
        qivKestoExPlayer_SetKsrRackId(player, kRack);
        qivKestoExPlayer_SetBusSendLevel(player, 1, 0.5F);
        qivKestoExPlayer_SetStartTime(player, 250);
        bytes = QivTest::DrainMonitorSendBuffer();
    }

    std::vector<CommandBaseObjectPtr> objects;
    std::map<std::uint32_t, int> seen = ReadBack(bytes, objects);
    for (const std::uint32_t index : {433U, 434U, 466U, 420U, 31U, 318U, 319U, 176U, 358U, 181U, 42U, 476U, 477U, 46U,
                                      211U, 488U, 25U, 105U, 536U, 242U, 245U, 238U, 508U, 239U})
        EXPECT_GT(seen[index], 0) << "no record of command " << index;

    // What the game set.
    const auto configs = All<ExKsrRackConfig>(objects);
    ASSERT_EQ(configs.size(), 1U);
    EXPECT_EQ(configs[0]->rackId, std::uint32_t(kRack));
    EXPECT_EQ(configs[0]->numBuses, 8U);
    const auto volumes = All<ExKsrRackSetBusVolume>(objects);
    ASSERT_EQ(volumes.size(), 1U);
    EXPECT_EQ(volumes[0]->rackId, kRack);
    EXPECT_EQ(volumes[0]->busNo, 1U);
    EXPECT_EQ(volumes[0]->volume, 0.5F);
    const auto named = All<ExKsrRackSetBusVolumeByName>(objects);
    ASSERT_EQ(named.size(), 1U);
    EXPECT_EQ(named[0]->rackId, kRack);
    EXPECT_EQ(named[0]->busName, "Reverb");
    const auto positions = All<Ex3dSourceSetPosition>(objects);
    ASSERT_EQ(positions.size(), 1U);
    EXPECT_EQ(positions[0]->sourceHn, HandleOf(source));
    EXPECT_EQ(positions[0]->posVectorPosition, (Vector3{1.0F, 2.0F, -3.0F}));
    EXPECT_EQ(All<Ex3dSourceSetVelocity>(objects).at(0)->posVectorVelocity, (Vector3{0.0F, 0.0F, 1.5F}));
    EXPECT_EQ(All<Ex3dSourceCreateSuccess>(objects).at(0)->sourceHn, HandleOf(source));
    const auto moved = All<Ex3dTransceiverSetInputPosition>(objects);
    ASSERT_EQ(moved.size(), 1U);
    EXPECT_EQ(moved[0]->transceiverHn, HandleOf(transceiver));
    EXPECT_EQ(moved[0]->posVectorPosition, (Vector3{4.0F, 0.0F, -1.0F}));
    EXPECT_EQ(All<Ex3dTransceiverUpdateOutput>(objects).at(0)->posVectorForward, (Vector3{0.0F, 0.0F, 1.0F}));
    EXPECT_EQ(All<ExKcbLoadKcbData>(objects).at(0)->kcbDataSize, session.KcbBytes().size());
    const auto attached = All<ExKcbAttachKwbFile>(objects);
    ASSERT_EQ(attached.size(), 1U);
    EXPECT_EQ(attached[0]->kcbHn, HandleOf(kcb));
    EXPECT_EQ(attached[0]->kwbPath, "missing.kwb");
    EXPECT_EQ(attached[0]->kwbName, "Streamed");
    EXPECT_EQ(All<ExKcbDetachKwbFile>(objects).at(0)->kwbName, "Streamed");
    EXPECT_EQ(All<ExCategory_SetVolumeByName>(objects).at(0)->categoryName, "BGM");
    EXPECT_EQ(All<ExCategoryStopByName>(objects).at(0)->categoryName, "SE");
    EXPECT_EQ(All<ExPlayerCreateSuccess>(objects).at(0)->playerHn, HandleOf(player));
    EXPECT_EQ(All<ExPlayerConfig>(objects).at(0)->playerHn, HandleOf(player));
    const auto setters = All<ExPlayerObject>(objects);
    ASSERT_GE(setters.size(), 5U);
    for (const ExPlayerObject* setter : setters)
        EXPECT_EQ(setter->playerHn, HandleOf(player)) << setter->GetCommandId();
    EXPECT_EQ(All<ExPlayerSetVolume>(objects).at(0)->volume, 0.75F);
    EXPECT_EQ(All<ExPlayerSetPan3dAngle>(objects).at(0)->panAngle, 30.0F);
    EXPECT_EQ(All<ExPlayerSetKsrRackId>(objects).at(0)->rackId, std::uint32_t(kRack));
    const auto sends = All<ExPlayerSetBusSendLevel>(objects);
    ASSERT_EQ(sends.size(), 1U);
    EXPECT_EQ(sends[0]->busIndex, 1U);
    EXPECT_EQ(sends[0]->busSendLevel, 0.5F);
    EXPECT_EQ(All<ExPlayerSetStartTime>(objects).at(0)->timeMs, 250U);

    qivKestoEx3dSource_Destroy(source);
    qivKestoExPlayer_Destroy(player);
}

TEST(RuntimeRecordsTest, AMixOfTheRuntimesRecordsDecodesWhole)
{
    constexpr std::size_t kCount = 12000;
    const std::vector<std::uint8_t> bytes = QivProfilerTest::WriteRuntimeRecordMix(kCount);
    const std::vector<CommandBaseObjectPtr> objects = CommandFactory::CreateList(bytes);
    ASSERT_EQ(objects.size(), kCount);
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
        const CommandBaseObject& o = *objects[i];
        EXPECT_EQ(o.GetLogId(), i);
        // What each record spends on its items, from its entries alone.
        std::size_t itemBytes = kRecordHeaderSize;
        for (const ParameterEntry& entry : o.GetParameters())
            itemBytes += GetEncodedSize(entry);
        if (o.GetCommandId() != 143) {
            EXPECT_EQ((itemBytes + 7) / 8 * 8, RecordLength(o.GetRecord())) << i;
        }
        decoded += dynamic_cast<const CpuLoadAndUseVoicesObject*>(&o) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(decoded, kCount / 8);
    const auto* voice = dynamic_cast<const SoundVoice_FreeVoice*>(objects[3].get());
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->soundVoiceIdUnique64, 5000003U);
    EXPECT_EQ(voice->voiceStopReason, 3);
    const auto* update = dynamic_cast<const Ex3dSourceUpdate*>(objects[5].get());
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->posVectorPosition, (Vector3{5.0F, 1.5F, -2.0F}));
    EXPECT_EQ(update->maxAngleTavenDelta, 0.25F);
    const auto* bus = dynamic_cast<const ExKsrRackSetBusVolumeByName*>(objects[6].get());
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->rackId, 2);
    EXPECT_EQ(bus->busName, "Master");
    EXPECT_EQ(bus->volume, 0.5F);
    const auto* volume = dynamic_cast<const ExPlayerSetVolume*>(objects[7].get());
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->playerHn, 0x7F3A10000000U + 0x400 * 7);
    EXPECT_EQ(volume->volume, 0.07F);

    // One record of each family of the mixer, renderer, 3D, registration,
    // category, voice-pool, player, port, sound-object, global and library
    // commands, each whole and of its class.
    const std::vector<std::vector<std::uint8_t>> samples = QivProfilerTest::WriteCommandFamilySamples();
    EXPECT_EQ(samples.size(), 14U);
    for (const std::vector<std::uint8_t>& sample : samples) {
        const CommandBaseObjectPtr object = CommandFactory::Create(sample.data(), sample.size());
        EXPECT_EQ(object->GetCommandId(), RecordCode(sample.data()) - 2000U);
        std::size_t itemBytes = kRecordHeaderSize;
        for (const ParameterEntry& entry : object->GetParameters())
            itemBytes += GetEncodedSize(entry);
        EXPECT_EQ((itemBytes + 7) / 8 * 8, sample.size()) << object->GetCommandId();
    }
}
