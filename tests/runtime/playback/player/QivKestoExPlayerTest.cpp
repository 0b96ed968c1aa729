#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/SampleKcf.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/mixer/QivKestoExOutputPort.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"

namespace {


// A playback layer that starts by moving the player to preparing and stops
// by moving it back; its sound player is always in a group.
struct FakeLayer {
    static inline int starts = 0;
    static inline int stops = 0;
    static inline int updates = 0;
    static QivKestoExPlaybackId Start(QivKestoExPlayerHn player)
    {
        ++starts;
        player->status = QIVKESTOEXPLAYER_STATUS_PREP;
        player->isPlayed = 1;
        return 0x00010001;
    }
    static void Stop(QivKestoExPlayerHn player)
    {
        ++stops;
        player->status = QIVKESTOEXPLAYER_STATUS_STOP;
    }
    static QivKestoExPlayerBackend Backend()
    {
        QivKestoExPlayerBackend backend{};
        backend.start = Start;
        backend.stop = Stop;
        backend.updateAll = [](QivKestoExPlayerHn) { ++updates; };
        return backend;
    }
};

class QivKestoExPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kcf_ = QivTest::ReadSampleKcf();
        ASSERT_FALSE(kcf_.empty());
        location_ = QivTest::KcfInMemory(kcf_);
        QivKestoExConfig config = OfflineHarness::Config();
        config.kcf_info = &location_;
        ASSERT_TRUE(harness_.StartLibrary(config)) << ::testing::PrintToString(harness_.ErrorIds());
        harness_.ClearErrors();
    }
    void TearDown() override
    {
        sheets_.clear();
        harness_.StopLibrary();
        qivKestoExPlayer_SetBackend(nullptr);
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }

    QivKestoExPlayerHn Make(const QivKestoExPlayerConfig* config = nullptr)
    {
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(config, nullptr, 0);
        EXPECT_NE(player, nullptr);
        return player;
    }
    QivKestoExKcbHn Sheet(const char* name, std::vector<std::uint64_t> ids, std::vector<std::string> names)
    {
        sheets_.push_back(QivTest::SyntheticCueSheet::WithCues(name, std::move(ids), std::move(names)));
        return sheets_.back()->Get();
    }
    std::vector<std::string> Errors() const { return harness_.ErrorIds(); }

    OfflineHarness harness_;
    std::vector<std::uint8_t> kcf_;
    QivKestoExKcfLocation location_{};
    std::vector<std::unique_ptr<QivTest::SyntheticCueSheet>> sheets_;
};

TEST(QivKestoExPlayerWorkSizeTest, PathSlotAddsItsPointerAndBuffer)
{
    QivKestoExPlayerConfig config;
    const std::int32_t base = qivKestoExPlayer_CalculateWorkSize(&config);
    ASSERT_GT(base, 0);
    EXPECT_EQ(qivKestoExPlayer_CalculateWorkSize(nullptr), base);
    config.max_path = 255;
    EXPECT_EQ(qivKestoExPlayer_CalculateWorkSize(&config) - base, 8 + 256);
    config.max_path_strings = 3;
    EXPECT_EQ(qivKestoExPlayer_CalculateWorkSize(&config) - base, 3 * (8 + 256));
}

TEST(QivKestoExPlayerWorkSizeTest, CreationNeedsTheRegistry)
{
    OfflineHarness harness;
    EXPECT_EQ(qivKestoExPlayer_Create(nullptr, nullptr, 0), nullptr);
    qivKestoExPlayer_Destroy(nullptr);
    EXPECT_EQ(harness.ErrorIds(), (std::vector<std::string>{"E2012020821", "E2012020822"}));
}

TEST_F(QivKestoExPlayerTest, CueSelectionsAndTheirFailures)
{
    QivKestoExKcbHn forest = Sheet("Forest", {10, 11}, {"Wind", "Rain"});
    QivKestoExPlayerHn player = Make();
    QivKestoExPlayerDataSelection selection{};

    qivKestoExPlayer_SetCueId(player, forest, 11);
    qivKestoExPlayer_GetDataSelection(player, &selection);
    EXPECT_EQ(selection.kind, QIVKESTOEXPLAYER_DATA_CUE_ID);
    EXPECT_EQ(qivKestoExPlayer_GetSelectedCueIndex(player), 1);

    qivKestoExPlayer_SetCueId(player, forest, 12);
    qivKestoExPlayer_GetDataSelection(player, &selection);
    EXPECT_EQ(selection.kind, QIVKESTOEXPLAYER_DATA_NONE);

    qivKestoExPlayer_SetCueIndex(player, forest, 1);
    EXPECT_EQ(qivKestoExPlayer_HasCue(player), 1);
    qivKestoExPlayer_SetCueIndex(player, forest, 2);
    EXPECT_EQ(qivKestoExPlayer_HasCue(player), 0);
    qivKestoExPlayer_SetCueName(player, forest, "Nothing");
    qivKestoExPlayer_SetCueId(nullptr, forest, 1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"E2010040101", "E2010040103", "E2010040102", "E2010021531"}));
}

TEST_F(QivKestoExPlayerTest, CueNameWithoutCueSheetFindsTheFirstRegisteredOneThatHasIt)
{
    Sheet("One", {1}, {"B"});
    QivKestoExKcbHn two = Sheet("Two", {2}, {"A"});
    Sheet("Three", {3}, {"A"});
    QivKestoExPlayerHn player = Make();
    qivKestoExPlayer_SetCueName(player, nullptr, "A");
    QivKestoExPlayerDataSelection selection{};
    qivKestoExPlayer_GetDataSelection(player, &selection);
    EXPECT_EQ(selection.kind, QIVKESTOEXPLAYER_DATA_CUE_NAME);
    EXPECT_EQ(selection.handle, two);
    EXPECT_STREQ(selection.text, "A");
    EXPECT_EQ(qivKestoExPlayer_GetSelectedKcb(player), two);
    // Releasing the cue sheet forgets selections that point into it, notes
    // included.
    QivKestoExPlayerHn notes = Make();
    qivKestoExPlayer_SetNote(notes, two, 1, 60);
    EXPECT_EQ(notes->note.set, 1);
    qivKestoExPlayer_ForgetKcb(two);
    EXPECT_EQ(qivKestoExPlayer_GetSelectedKcb(player), nullptr);
    EXPECT_EQ(notes->note.set, 0);
}

TEST_F(QivKestoExPlayerTest, FileSelectionNeedsAPathSlot)
{
    QivKestoExKcbHn forest = Sheet("Forest", {10}, {"Wind"});
    QivKestoExPlayerHn plain = Make();
    qivKestoExPlayer_SetCueId(plain, forest, 10);
    qivKestoExPlayer_SetFile(plain, nullptr, "a.wav");
    QivKestoExPlayerDataSelection selection{};
    qivKestoExPlayer_GetDataSelection(plain, &selection);
    EXPECT_EQ(selection.kind, QIVKESTOEXPLAYER_DATA_NONE);

    QivKestoExPlayerConfig config;
    config.max_path = 255;
    QivKestoExPlayerHn withPath = Make(&config);
    const std::string path(255, 'p');
    qivKestoExPlayer_SetFile(withPath, nullptr, path.c_str());
    qivKestoExPlayer_GetDataSelection(withPath, &selection);
    EXPECT_EQ(selection.kind, QIVKESTOEXPLAYER_DATA_FILE);
    EXPECT_EQ(std::string(selection.text), path);
    // At a start the file becomes an element of the sound player.
    QivKestoExPlayerBackend backend{};
    backend.addDataElement = [](QivKestoExPlayerHn) { return std::int32_t{3}; };
    qivKestoExPlayer_SetBackend(&backend);
    EXPECT_EQ(qivKestoExPlayer_ApplyDataToSoundPlayer(withPath), 3);
    EXPECT_EQ(qivKestoExPlayerParameter_GetValue(qivKestoExPlayer_GetParameter(withPath), 188), 0U);
    EXPECT_EQ(qivKestoExPlayer_ApplyDataToSoundPlayer(plain), -1);
    qivKestoExPlayer_SetFile(withPath, nullptr, std::string(300, 'q').c_str());
    qivKestoExPlayer_GetDataSelection(withPath, &selection);
    EXPECT_EQ(selection.kind, QIVKESTOEXPLAYER_DATA_NONE);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"E2010021550", "E2010021550"}));
}

TEST_F(QivKestoExPlayerTest, RawDataSettingsAreCheckedAndKeptOnFailure)
{
    QivKestoExPlayerHn player = Make();
    struct Case {
        void (*set)(QivKestoExPlayerHn, std::int32_t);
        std::int32_t value;
        const char* error; // null when accepted
    };
    for (const Case& c : {Case{qivKestoExPlayer_SetFormat, 2, "E2010041912"}, Case{qivKestoExPlayer_SetFormat, 256, nullptr},
                          Case{qivKestoExPlayer_SetNumChannels, 128, "E2010021539"},
                          Case{qivKestoExPlayer_SetNumChannels, 127, nullptr},
                          Case{qivKestoExPlayer_SetSamplingRate, 0, "E2010021540"}}) {
        harness_.ClearErrors();
        c.set(player, c.value);
        EXPECT_EQ(Errors(), c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{})
            << c.value;
    }
    EXPECT_EQ(player->formatBit, 0x2000);
    EXPECT_EQ(player->numChannels, 127);
    EXPECT_EQ(player->samplingRate, 48000);
}

TEST_F(QivKestoExPlayerTest, ServerStepRunsRequestsAndMovesPlayersBetweenLists)
{
    const QivKestoExPlayerBackend backend = FakeLayer::Backend();
    qivKestoExPlayer_SetBackend(&backend);
    FakeLayer::starts = FakeLayer::stops = FakeLayer::updates = 0;
    QivKestoExPlayerHn player = Make();
    EXPECT_EQ(qivKestoExPlayer_GetListOf(player), 0);
    qivKestoExPlayer_RequestUpdate(player);
    harness_.Execute(2);
    EXPECT_EQ(FakeLayer::updates, 1);
    // A request after steps without any is still served, once.
    qivKestoExPlayer_RequestUpdate(player);
    harness_.Execute(3);
    EXPECT_EQ(FakeLayer::updates, 2);
    QivKestoExPlaybackId id = QIVKESTOEX_INVALID_PLAYBACK_ID;
    qivKestoExPlayer_RequestStart(player, &id);
    EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_PREP);
    EXPECT_EQ(FakeLayer::starts, 0);
    harness_.Execute(1);
    EXPECT_EQ(FakeLayer::starts, 1);
    EXPECT_EQ(id, 0x00010001U);
    EXPECT_EQ(qivKestoExPlayer_GetListOf(player), 1);
    qivKestoExPlayer_RequestStop(player);
    harness_.Execute(1);
    EXPECT_EQ(FakeLayer::stops, 1);
    EXPECT_EQ(qivKestoExPlayer_GetListOf(player), 0);
    EXPECT_EQ(qivKestoExPlayer_GetStatus(player), QIVKESTOEXPLAYER_STATUS_STOP);

    // A destroyed playing player leaves both lists.
    qivKestoExPlayer_RequestStart(player, nullptr);
    harness_.Execute(1);
    ASSERT_EQ(qivKestoExPlayer_GetListOf(player), 1);
    const std::int32_t stopped = qivKestoExPlayer_GetListCount(0);
    qivKestoExPlayer_Destroy(player);
    EXPECT_EQ(qivKestoExPlayer_GetListCount(1), 0);
    EXPECT_EQ(qivKestoExPlayer_GetListCount(0), stopped);
    EXPECT_EQ(qivKestoExPlayer_GetListHead(1), nullptr);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(QivKestoExPlayerTest, ServerStepOutsideTheApiLockIsCaught)
{
    // Starts and stops inside the step take the registry lock, which must
    // come after the API lock.
    EXPECT_DEBUG_DEATH(qivKestoExPlayer_ExecuteServer(), "");
    qivKestoEx_EnterLock();
    qivKestoExPlayer_ExecuteServer();
    qivKestoEx_LeaveLock();
}

TEST_F(QivKestoExPlayerTest, ParameterSettersCheckTheirValues)
{
    QivKestoExPlayerHn player = Make();
    QivKestoExPlayerParameter* store = qivKestoExPlayer_GetParameter(player);
    const std::int32_t volume = qivKestoSoundParameter_MapPublicId(0);
    qivKestoExPlayer_SetVolume(player, 0.5F);
    qivKestoExPlayer_SetVolume(player, std::nanf(""));
    EXPECT_EQ(qivKestoExPlayerParameter_GetValue(store, volume), std::bit_cast<std::uint32_t>(0.5F));
    qivKestoExPlayer_SetTavenControlValue(player, 4, 1.5F);
    EXPECT_EQ(qivKestoExPlayerParameter_GetValue(store, 0x10004), std::bit_cast<std::uint32_t>(1.0F));
    qivKestoExPlayer_SetTavenControlValue(player, 70000, 0.5F);
    qivKestoExPlayer_SetKsrRackId(player, 127);
    EXPECT_EQ(player->rackIds[0], 127);
    qivKestoExPlayer_SetKsrRackId(player, 128);
    EXPECT_EQ(player->rackIds[0], 127);
    qivKestoExPlayer_SetStartTime(player, 5000000000LL);
    EXPECT_EQ(player->startTimeUs, 4294967295LL * 1000);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"E2021102801", "E2010030905", "E2012061820"}));

    // Dropping what came from the KCF keeps volume and pitch.
    qivKestoExPlayer_SetPitch(player, 100.0F);
    qivKestoExPlayer_ReleaseKcfDependentParameters();
    EXPECT_EQ(qivKestoExPlayerParameter_GetValue(store, volume), std::bit_cast<std::uint32_t>(0.5F));
    EXPECT_EQ(qivKestoExPlayerParameter_GetValue(store, qivKestoSoundParameter_MapPublicId(1)), std::bit_cast<std::uint32_t>(100.0F));
    EXPECT_EQ(qivKestoExPlayerParameter_GetValue(store, 0x10004), KESTO_PARAMETER_UNSET);
}

TEST_F(QivKestoExPlayerTest, ConfigurationNamesResolveThroughTheRegisteredKcf)
{
    QivKestoExPlayerHn player = Make();
    QivKestoExPlayerParameter* store = qivKestoExPlayer_GetParameter(player);
    qivKestoExPlayer_SetSelectorLabel(player, "Surface", "Stone");
    ASSERT_EQ(store->selectorLabelCount, 1);
    EXPECT_EQ(store->selectorLabels[0] & 0xFFFFU, 1U);
    qivKestoExPlayer_SetBusSendLevel(player, 0, 0.5F);
    EXPECT_EQ(store->busSendCount, 1);
    harness_.ClearErrors();
    qivKestoExPlayer_SetBusSendLevel(player, 999, 0.5F);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2014101410"});

    // Categories reach a playback's set only when the caller asks for them.
    const std::uint16_t voice = qivKestoExKcf_FindCategoryByName("Voice");
    ASSERT_EQ(qivKestoExPlayerParameter_AddCategory(store, voice), 1);
    EXPECT_EQ(qivKestoExPlayer_GetNumCategories(player), 1);
    QivKestoExKcfCategoryInfo info{};
    ASSERT_TRUE(qivKestoExPlayer_GetCategoryInfo(player, 0, &info));
    EXPECT_EQ(info.id, 2U);
    harness_.ClearErrors();
    EXPECT_FALSE(qivKestoExPlayer_GetCategoryInfo(player, 1, &info));
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2013092742"});
    const KestoSoundParameterConfig config{8, 4, 8, KESTO_PARAMETER_TYPE_PLAYER};
    std::vector<std::uint64_t> memory(qivKestoSoundParameter_CalculateWorkSize(config) / 8 + 1);
    KestoSoundParameter* set = qivKestoSoundParameter_Create(config, memory.data(), memory.size() * 8);
    ASSERT_NE(set, nullptr);
    qivKestoExPlayerParameter_ApplyTo(set, store, 0);
    EXPECT_EQ(set->category_group_slots[0], -1);
    qivKestoExPlayerParameter_ApplyTo(set, store, 1);
    EXPECT_EQ(set->category_group_slots[0], static_cast<std::int32_t>((info.groupIndex << 16) | voice));
    qivKestoSoundParameter_Release(set);
}

TEST_F(QivKestoExPlayerTest, OutputPortsAreHeldOnceAndEightAtMost)
{
    QivKestoExPlayerHn player = Make();
    std::vector<QivKestoExOutputPortHn> ports;
    for (int i = 0; i < 9; ++i) {
        const std::string name = "Port" + std::to_string(i);
        QivKestoExOutputPortConfig config;
        config.name = name.c_str();
        ports.push_back(qivKestoExOutputPort_Create(&config, nullptr, 0));
        ASSERT_NE(ports.back(), nullptr);
    }
    qivKestoExPlayer_AddOutputPort(player, ports[0]);
    qivKestoExPlayer_AddOutputPort(player, ports[0]);
    EXPECT_EQ(player->outputPorts[1], nullptr);
    for (int i = 1; i < 9; ++i)
        qivKestoExPlayer_AddOutputPort(player, ports[static_cast<std::size_t>(i)]);
    EXPECT_EQ(Errors(), std::vector<std::string>{"W2021101403"});
    qivKestoExPlayer_ResetParameters(player);
    EXPECT_EQ(player->outputPorts[0], nullptr);
    for (QivKestoExOutputPortHn port : ports)
        qivKestoExOutputPort_Destroy(port);
    EXPECT_EQ(Errors(), std::vector<std::string>{"W2021101403"});
}

TEST_F(QivKestoExPlayerTest, CallsWriteTheirTextLines)
{
    std::vector<std::string> lines;
    ASSERT_TRUE(qivKestoLog_AddLogCallback(
        [](void* user, const char* line) { static_cast<std::vector<std::string>*>(user)->push_back(line); }, &lines,
        0xFFFFFFFFU));
    QivKestoExKcbHn forest = Sheet("Forest", {10}, {"Wind"});
    QivKestoExPlayerHn player = Make();
    qivKestoExPlayer_SetCueId(player, forest, 10);
    qivKestoExPlayer_SetParameterFloat32(player, 0, 0.5F);
    qivKestoExPlayer_Destroy(player);
    qivKestoLog_RemoveLogCallbacks();
    const std::vector<std::string> expected{"ExPlayer_Create, 0x00000000, 0x00000000, 0", "ExPlayerConfig, ",
                                            "ExPlayerHn, 0x", "ExPlayer_SetCueId, 0x", "SetParameter of id 0 for ",
                                            "ExPlayer_Destroy, 0x"};
    ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("#QIVKESTO, ", 0), 0U) << lines[i];
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    }
    EXPECT_NE(lines[3].find(", 10"), std::string::npos) << lines[3];
}

TEST_F(QivKestoExPlayerTest, ConcurrencySelectionWaitsForTheApiLock)
{
    QivKestoExKcbHn forest = Sheet("Forest", {10}, {"Wind"});
    QivKestoExPlayerHn player = Make();
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread holder([&] {
        qivKestoEx_EnterLock();
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        released = true;
        qivKestoEx_LeaveLock();
    });
    while (!held)
        std::this_thread::yield();
    // The player is idle, yet the selection waits for the lock holder.
    qivKestoExPlayer_SetCueId(player, forest, 10);
    EXPECT_TRUE(released.load());
    holder.join();
}

} // namespace
