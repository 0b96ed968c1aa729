#include <gtest/gtest.h>

#include "runtime/playback/parameter/QivKestoExCueParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/runtime/SampleKcf.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/player/QivKestoExPlaybackCancel.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/cue/QivKestoExSequencer.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoKwb.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"
#include "tests/runtime/LogCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/UtfTestTables.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

namespace {

std::int32_t CatTestCount(const std::vector<std::string>& ids, const std::string& id)
{
    return static_cast<std::int32_t>(std::count(ids.begin(), ids.end(), id));
}

class QivKestoExCategoryTest : public ::testing::Test {
protected:
    void Start(QivKestoExConfig config = OfflineHarness::Config())
    {
        if (kcf_.empty())
            kcf_ = QivTest::ReadSampleKcf();
        ASSERT_FALSE(kcf_.empty());
        location_ = QivTest::KcfInMemory(kcf_);
        config.kcf_info = &location_;
        ASSERT_TRUE(harness_.StartLibrary(config)) << ::testing::PrintToString(harness_.ErrorIds());
        harness_.ClearErrors();
        bgm_ = qivKestoExKcf_FindCategoryByName("BGM");
        se_ = qivKestoExKcf_FindCategoryByName("SE");
        voice_ = qivKestoExKcf_FindCategoryByName("Voice");
    }
    void TearDown() override
    {
        for (QivKestoExPlaybackInfo* info : playbacks_)
            qivKestoExPlaybackInfo_Free(info);
        playbacks_.clear();
        harness_.StopLibrary();
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }

    // A playback of the given priority in the given categories.
    QivKestoExPlaybackInfo* Playback(std::uint32_t priority, std::initializer_list<std::uint16_t> categories = {})
    {
        QivKestoExPlaybackInfo* info = qivKestoExPlaybackInfo_Allocate(nullptr, nullptr, 0);
        EXPECT_NE(info, nullptr);
        if (info == nullptr)
            return nullptr;
        info->cue_priority = priority;
        std::int32_t slot = 0;
        for (std::uint16_t category : categories)
            info->categories[slot++] = category;
        playbacks_.push_back(info);
        return info;
    }
    std::vector<std::string> Errors() const { return harness_.ErrorIds(); }

    OfflineHarness harness_;
    std::vector<std::uint8_t> kcf_;
    QivKestoExKcfLocation location_{};
    std::vector<QivKestoExPlaybackInfo*> playbacks_;
    std::uint16_t bgm_ = 0xFFFF;
    std::uint16_t se_ = 0xFFFF;
    std::uint16_t voice_ = 0xFFFF;
};

constexpr std::int32_t kCatTestPanType = 101;

float CatTestVolume(KestoSoundParameter* set)
{
    float volume = -1.0F;
    qivKestoSoundParameter_GetVolume(set, &volume, 1);
    return volume;
}

float CatTestControl(KestoSoundParameter* set, std::int32_t id)
{
    const std::int32_t entry = qivKestoSoundParameter_FindControl(set, id);
    return entry < 0 ? -1.0F : set->control_values[entry];
}

TEST_F(QivKestoExCategoryTest, TheTableFollowsTheRegisteredConfiguration)
{
    Start();
    ASSERT_EQ(qivKestoExCategory_GetNumCategories(), 4);
    for (std::uint16_t index : {bgm_, se_, voice_, qivKestoExKcf_FindCategoryByName("Limited")}) {
        QivKestoExCategory* category = qivKestoExCategory_GetCategory(index);
        ASSERT_NE(category, nullptr);
        QivKestoExKcfCategoryInfo info{};
        ASSERT_EQ(qivKestoExKcf_GetCategoryInfo(index, &info), 1);
        // The configuration's volume, or full level for a category without one.
        EXPECT_FLOAT_EQ(category->volume, info.volume);
        EXPECT_FLOAT_EQ(CatTestVolume(category->parameters), info.volume);
        EXPECT_EQ(category->controlState, QIVKESTOEX_CATEGORY_SETTLED);
        EXPECT_EQ(qivKestoExCategory_GetParameterSet(index), category->parameters);
    }
    // SE's configuration sets no volume.
    EXPECT_FLOAT_EQ(qivKestoExCategory_GetCategory(se_)->volume, 1.0F);
    EXPECT_EQ(qivKestoExCategory_GetCategory(4), nullptr);
    EXPECT_EQ(qivKestoExCategory_GetParameterSet(0x8000), nullptr);
    EXPECT_EQ(CatTestCount(Errors(), "E2019013022"), 1);

    // Unregistering releases the table, and every lookup then reports it.
    qivKestoEx_UnregisterKcfCore();
    EXPECT_EQ(qivKestoExCategory_GetNumCategories(), 0);
    harness_.ClearErrors();
    EXPECT_EQ(qivKestoExCategory_GetCategory(0), nullptr);
    EXPECT_EQ(qivKestoExCategory_IsStartProhibited(nullptr), 0);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"E2017122158", "E2017122171"}));
}

TEST_F(QivKestoExCategoryTest, UnregisteringTheConfigurationStopsEveryPlayer)
{
    Start();
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    ASSERT_NE(player, nullptr);
    QivKestoExPlaybackInfo* playback = qivKestoExPlaybackInfo_Allocate(nullptr, nullptr, 0);
    ASSERT_NE(playback, nullptr);
    const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(playback);
    player->playbackHead = player->playbackTail = playback;
    player->playbackCount = 1;
    player->status = QIVKESTOEXPLAYER_STATUS_PLAYING;
    qivKestoEx_UnregisterKcfCore();
    EXPECT_EQ(player->status, QIVKESTOEXPLAYER_STATUS_STOP);
    EXPECT_EQ(player->playbackCount, 0);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(id), nullptr);
    qivKestoExPlayer_Destroy(player);
}

TEST_F(QivKestoExCategoryTest, TheConfigurationsCueLimitGivesTheCategoryItsNodes)
{
    Start();
    // The voice category's parameters set a cue limit of 4.
    ASSERT_EQ(qivKestoExCategory_GetCueLimit(voice_), 4);
    EXPECT_EQ(qivKestoExCategory_GetCueLimit(bgm_), 0);
    EXPECT_EQ(qivKestoExCategory_GetCueLimit(0x8001), 0);
    std::vector<QivKestoExPlaybackInfo*> playing;
    for (int i = 0; i < 4; ++i) {
        playing.push_back(Playback(5, {voice_}));
        EXPECT_EQ(qivKestoExCategory_AcquireCueLimit(voice_, playing.back()), 1);
    }
    QivKestoExPlaybackInfo* fifth = Playback(5, {voice_});
    EXPECT_EQ(qivKestoExCategory_AcquireCueLimit(voice_, fifth), 1);
    EXPECT_NE(playing[0]->stop_requested, 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(playing[i]->stop_requested, 0);
    // A category without a limit admits every playback.
    EXPECT_EQ(qivKestoExCategory_AcquireCueLimit(bgm_, Playback(0, {bgm_})), 1);
}

TEST_F(QivKestoExCategoryTest, ATavenBeyondTheCategorysSlotsIsReportedAndSkipped)
{
    // The voice category attaches one TAVEN; with no slots it is one too many.
    QivKestoExConfig config = OfflineHarness::Config();
    config.max_tavens = 0;
    kcf_ = QivTest::ReadSampleKcf();
    location_ = QivTest::KcfInMemory(kcf_);
    config.kcf_info = &location_;
    ASSERT_TRUE(harness_.StartLibrary(config));
    const std::uint16_t voice = qivKestoExKcf_FindCategoryByName("Voice");
    EXPECT_EQ(CatTestCount(Errors(), "W2011092808"), 1);
    EXPECT_EQ(qivKestoSoundParameter_GetAttachedTavenCount(qivKestoExCategory_GetParameterSet(voice)), 0);
}

TEST_F(QivKestoExCategoryTest, ACategoryTavenDrivenByAGameVariableFollowsTheGlobalSet)
{
    Start();
    KestoSoundParameter* set = qivKestoExCategory_GetParameterSet(voice_);
    ASSERT_EQ(qivKestoSoundParameter_GetAttachedTavenCount(set), 1);
    const std::uint16_t taven = qivKestoSoundParameter_GetAttachedTavenIndex(set, 0);
    ASSERT_EQ(taven & 0x8000, 0) << "the voice category's TAVEN is one of the configuration's own table";
    std::uint32_t variable = 0;
    float value = 0.0F;
    ASSERT_EQ(qivKestoEx_GetGameVariableInfo(0, &variable, &value), 1);
    EXPECT_EQ(set->global_link, 0) << "a TAVEN control is no game variable";
    harness_.StopLibrary();

    const std::vector<std::uint8_t> original = kcf_;
    struct Case {
        std::uint32_t controlType;
        std::uint32_t controlId;
        std::uint8_t linked;
    };
    const Case cases[] = {{6, variable, 1}, {6, variable + 77, 0}, {1, variable, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.controlType << " id " << c.controlId);
        kcf_ = original;
        QivTest::Patch(kcf_, "TavenTable", taven & 0x3FFF, "ControlType", c.controlType);
        QivTest::Patch(kcf_, "TavenTable", taven & 0x3FFF, "ControlId", c.controlId);
        Start();
        EXPECT_EQ(qivKestoExCategory_GetParameterSet(voice_)->global_link, c.linked);
        harness_.StopLibrary();
    }
    kcf_ = original;
    Start();
}

// Cues 0 to 3 reference a synth, a sequence, a block sequence and a
// waveform; the commands of the first three give priorities 6, 7 and 8
// (code 72) and the block sequence's the cue-limit flag too (code 81).
std::vector<std::uint8_t> CatTestPriorityCueSheet()
{
    using QivTest::IntColumn;
    std::vector<QivTest::Column> header = {QivTest::TextColumn("Name", {"Priorities"}),
                                           IntColumn("Version", QIVUTF_TYPE_U32, {0x01420000})};
    const auto add = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        header.push_back(QivTest::DataColumn(name, {QivTest::AsBlob(bytes)}));
    };
    const auto commands = [](const char* table, std::string command) {
        return QivTest::WriteTable(table, {QivTest::DataColumn("Command", {std::move(command)})}, 1);
    };
    add("CueTable", QivTest::WriteTable("Cue", {IntColumn("CueId", QIVUTF_TYPE_U32, {10, 11, 12, 13}),
                                                IntColumn("ReferenceType", QIVUTF_TYPE_U8, {2, 3, 8, 1}),
                                                IntColumn("ReferenceIndex", QIVUTF_TYPE_U16, {0, 0, 0, 0})},
                                        4));
    // No tracks: only the commands count.
    add("SynthTable", QivTest::WriteTable("Synth", {IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0}),
                                                    QivTest::DataColumn("ReferenceItems", {""})},
                                          1));
    add("SequenceTable", QivTest::WriteTable("Sequence", {IntColumn("CommandIndex", QIVUTF_TYPE_U16, {0}),
                                                          IntColumn("NumTracks", QIVUTF_TYPE_U16, {0}),
                                                          QivTest::DataColumn("TrackIndex", {""})},
                                             1));
    add("BlockSequenceTable",
        QivTest::WriteTable("BlockSequence", {IntColumn("CommandIndex", QIVUTF_TYPE_U16, {1}),
                                              IntColumn("NumBlocks", QIVUTF_TYPE_U16, {0}),
                                              QivTest::DataColumn("BlockIndex", {""})},
                            1));
    add("WaveformTable", QivTest::PlaceholderRows("Waveform", 1));
    add("SynthCommandTable", commands("SynthCommand", std::string{0, 72, 1, 6}));
    add("SeqCommandTable", QivTest::WriteTable("SeqCommand",
                                               {QivTest::DataColumn("Command", {std::string{0, 72, 1, 7},
                                                                                std::string{0, 72, 1, 8, 0, 81, 1, 1}})},
                                               2));
    return QivTest::WriteCueSheetHeader(header);
}

// A cue sheet loaded from its bytes for as long as the object lives.
class CatTestLoadedSheet {
public:
    explicit CatTestLoadedSheet(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes))
    {
        const auto size = static_cast<std::int64_t>(bytes_.size());
        work_.assign(static_cast<std::size_t>(std::max(qivKestoExKcb_CalculateWorkSize(bytes_.data(), size), 0)), 0);
        kcb_ = qivKestoExKcb_LoadKcbData(bytes_.data(), size, nullptr, nullptr, work_.data(),
                                         static_cast<std::int32_t>(work_.size()));
    }
    ~CatTestLoadedSheet()
    {
        if (kcb_ != nullptr)
            qivKestoExKcb_Release(kcb_);
    }
    CatTestLoadedSheet(const CatTestLoadedSheet&) = delete;
    CatTestLoadedSheet& operator=(const CatTestLoadedSheet&) = delete;
    QivKestoExKcbHn Get() const { return kcb_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<unsigned char> work_;
    QivKestoExKcbHn kcb_ = nullptr;
};

TEST_F(QivKestoExCategoryTest, ACuesPriorityComesFromItsSynthOrSequenceCommand)
{
    Start();
    const CatTestLoadedSheet sheet(CatTestPriorityCueSheet());
    QivKestoExKcbHn kcb = sheet.Get();
    ASSERT_NE(kcb, nullptr);
    struct Case {
        std::int32_t cueIndex;
        bool found;
        std::uint8_t priority;
        std::uint8_t mode;
    };
    // A waveform cue and a cue the sheet lacks have no command to read.
    const Case cases[] = {{0, true, 6, 0}, {1, true, 7, 0}, {2, true, 8, 1}, {3, false, 0, 0}, {4, false, 0, 0}};
    for (const Case& c : cases) {
        QivKestoExKcbCuePriority priority{9, 9};
        EXPECT_EQ(qivKestoExKcb_ReadCuePriorityOfCue(kcb, c.cueIndex, &priority), c.found) << c.cueIndex;
        EXPECT_EQ(priority.priority, c.priority) << c.cueIndex;
        EXPECT_EQ(priority.mode, c.mode) << c.cueIndex;
    }
    QivKestoExKcbCuePriority none{};
    EXPECT_FALSE(qivKestoExKcb_ReadCuePriorityOfCue(nullptr, 0, &none));
}

TEST_F(QivKestoExCategoryTest, TheCuesCommandGivesItsPriorityAgainstTheCategoryLimitAtStart)
{
    Start();
    const CatTestLoadedSheet sheet(CatTestPriorityCueSheet());
    QivKestoExKcbHn kcb = sheet.Get();
    ASSERT_NE(kcb, nullptr);
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    qivKestoExPlayerParameter_AddCategory(qivKestoExPlayer_GetParameter(player), voice_);
    struct Case {
        std::int32_t cueId;
        std::uint32_t playing; // priority of the four playing cues
        bool admitted;
    };
    // The voice category holds 4; a new cue replaces a lower one only.
    const Case cases[] = {{10, 5, true}, {10, 6, true}, {10, 7, false}, {11, 6, true}, {11, 7, true},
                          {12, 7, true}, {12, 8, false}, {13, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cue " << c.cueId << " against " << c.playing);
        std::vector<QivKestoExPlaybackInfo*> playing;
        for (int i = 0; i < 4; ++i) {
            playing.push_back(Playback(c.playing));
            EXPECT_EQ(qivKestoExCategory_AcquireCueLimit(voice_, playing.back()), 1);
        }
        qivKestoExPlayer_SetCueId(player, kcb, c.cueId);
        QivKestoExPlaybackInfo* started = Playback(0);
        EXPECT_EQ(qivKestoExCategory_AttachAtPlayerStart(player, started, 1), c.admitted ? 1 : 0);
        EXPECT_EQ(playing[0]->stop_requested, c.admitted ? 1 : 0);
        playing.push_back(started);
        for (QivKestoExPlaybackInfo* info : playing) {
            qivKestoExCategory_ReleaseCueLimit(voice_, info);
            qivKestoExPlaybackInfo_Free(info);
        }
        playbacks_.clear();
    }
    qivKestoExPlayer_Destroy(player);
}

TEST_F(QivKestoExCategoryTest, CountsNeverGoBelowZero)
{
    Start();
    QivKestoExCategory* category = qivKestoExCategory_GetCategory(se_);
    ASSERT_NE(category, nullptr);
    qivKestoExCategory_IncrementNumPlaybackCues(se_, 1, 1, nullptr);
    EXPECT_EQ(category->NumAllPlaybacksForKavun, 1);
    EXPECT_EQ(category->NumPlaybacks, 1);
    qivKestoExCategory_DecrementNumPlaybackCues(se_, 1, 1, nullptr);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());

    qivKestoExCategory_DecrementNumPlaybackCues(se_, 1, 1, nullptr);
    EXPECT_EQ(category->NumAllPlaybacksForKavun, 0);
    EXPECT_EQ(category->NumPlaybacks, 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2012092800"});

    harness_.ClearErrors();
    qivKestoExCategory_SubNumAllPlaybacks(se_);
    EXPECT_EQ(category->NumAllPlaybacks, 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2015090400"});

    // Counting a paused cue into the playing count alone is illegal.
    harness_.ClearErrors();
    qivKestoExCategory_IncrementNumPlaybackCues(se_, 1, 0, nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2018060101"});
}

TEST_F(QivKestoExCategoryTest, AProhibitionTimeRefusesEarlyStartsWithoutRenewingTheStamp)
{
    Start();
    QivKestoExCategory* category = qivKestoExCategory_GetCategory(se_);
    ASSERT_NE(category, nullptr);
    std::uint8_t stamp[8] = {};
    category->prohibitionMs = 200;
    category->prohibitionStamp = stamp;
    auto stored = [&stamp] {
        std::uint64_t value = 0;
        for (std::uint8_t byte : stamp)
            value = (value << 8) | byte;
        return value;
    };
    QivKestoExPlaybackInfo* playback = Playback(0, {se_});

    harness_.Execute(1);
    EXPECT_EQ(qivKestoExCategory_IsStartProhibited(playback), 0);
    const std::uint64_t first = stored();
    EXPECT_EQ(first, harness_.NowUs());

    harness_.Execute(9); // 150 ms
    EXPECT_EQ(qivKestoExCategory_IsStartProhibited(playback), 1);
    EXPECT_EQ(stored(), first);

    harness_.Execute(6); // 250 ms after the first
    EXPECT_EQ(qivKestoExCategory_IsStartProhibited(playback), 0);
    EXPECT_EQ(stored(), harness_.NowUs());

    // A category without a prohibition time never refuses.
    EXPECT_EQ(qivKestoExCategory_IsStartProhibited(Playback(0, {bgm_})), 0);
}

// Two nodes on a pair of lists, as a category with cue limit 2 holds them.
struct TwoSlotLimit {
    QivKestoExKcfCueLimitList playing{};
    QivKestoExKcfCueLimitList free{};
    QivKestoExKcfCueLimitNode nodes[2]{};
    QivKestoExCategoryCueLimitLists lists{&playing, &free, 2, 0};
    TwoSlotLimit()
    {
        nodes[0].next = &nodes[1];
        nodes[1].previous = &nodes[0];
        free.head = &nodes[0];
        free.tail = &nodes[1];
    }
    std::vector<QivKestoExPlaybackInfo*> Playing() const
    {
        std::vector<QivKestoExPlaybackInfo*> out;
        for (QivKestoExKcfCueLimitNode* node = playing.head; node != nullptr; node = node->next)
            out.push_back(static_cast<QivKestoExPlaybackInfo*>(node->item));
        return out;
    }
};

TEST_F(QivKestoExCategoryTest, ACueLimitRefusesOrReplacesByPriority)
{
    Start();
    struct Case {
        const char* name;
        std::uint32_t older, newer, incoming;
        std::uint8_t flag;
        bool admitted;
        std::int32_t victim; // 0 older, 1 newer, -1 none
    };
    const Case cases[] = {
        {"equal priority replaces the older", 5, 5, 5, 0, true, 0},
        {"the cue-limit flag refuses at equal priority", 5, 5, 5, 1, false, -1},
        {"a lower priority is refused", 5, 5, 4, 0, false, -1},
        {"a higher priority replaces the lowest", 5, 4, 6, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoSlotLimit limit;
        QivKestoExPlaybackInfo* playing[2] = {Playback(c.older), Playback(c.newer)};
        for (QivKestoExPlaybackInfo* p : playing)
            ASSERT_EQ(qivKestoExCategoryCueLimit_Acquire(&limit.lists, p), 1);
        QivKestoExPlaybackInfo* incoming = Playback(c.incoming);
        incoming->cue_limit_flag = c.flag;
        EXPECT_EQ(qivKestoExCategoryCueLimit_Acquire(&limit.lists, incoming), c.admitted ? 1 : 0);
        std::vector<QivKestoExPlaybackInfo*> expected;
        for (std::int32_t i = 0; i < 2; ++i) {
            if (i != c.victim)
                expected.push_back(playing[i]);
            EXPECT_EQ(playing[i]->stop_requested != 0, i == c.victim) << i;
        }
        if (c.admitted)
            expected.push_back(incoming);
        EXPECT_EQ(limit.Playing(), expected);
        EXPECT_EQ(limit.free.head, nullptr);
    }
}

TEST_F(QivKestoExCategoryTest, UnderTheDistanceRuleTheFartherCueGivesWay)
{
    Start();
    QivKestoEx3dListenerHn listener = qivKestoEx3dListener_Create(nullptr, nullptr, 0);
    ASSERT_NE(listener, nullptr);
    std::vector<QivKestoEx3dSourceHn> sources;
    auto at = [&](QivKestoExPlaybackInfo* playback, float x) {
        QivKestoEx3dSourceHn source = qivKestoEx3dSource_Create(nullptr, nullptr, 0);
        const QivKestoExVector position{x, 0.0F, 0.0F};
        qivKestoEx3dSource_SetPosition(source, &position);
        qivKestoEx3dSource_Update(source);
        qivKestoSoundParameter_Set3dSource(playback->parameters, source);
        qivKestoSoundParameter_Set3dListener(playback->parameters, listener);
        qivKestoSoundParameter_SetInt(playback->parameters, kCatTestPanType, 1);
        sources.push_back(source);
        return playback;
    };
    static const QivKestoExPlaybackParameterSource kWithSet{[](KestoSoundParameter*, const void*) {}, nullptr, nullptr,
                                                            nullptr};
    auto playback = [&](float x) {
        QivKestoExPlaybackInfo* info = qivKestoExPlaybackInfo_Allocate(nullptr, &kWithSet, 0);
        info->cue_priority = 5;
        playbacks_.push_back(info);
        return at(info, x);
    };

    TwoSlotLimit limit;
    limit.lists.distanceRule = 1;
    QivKestoExPlaybackInfo* near = playback(1.0F);
    QivKestoExPlaybackInfo* far = playback(9.0F);
    ASSERT_EQ(qivKestoExCategoryCueLimit_Acquire(&limit.lists, near), 1);
    ASSERT_EQ(qivKestoExCategoryCueLimit_Acquire(&limit.lists, far), 1);
    // Farther than the farthest playing cue: refused.
    EXPECT_EQ(qivKestoExCategoryCueLimit_Acquire(&limit.lists, playback(12.0F)), 0);
    // Nearer: the farther of the two equal cues gives way, not the older.
    QivKestoExPlaybackInfo* nearer = playback(5.0F);
    EXPECT_EQ(qivKestoExCategoryCueLimit_Acquire(&limit.lists, nearer), 1);
    EXPECT_EQ(limit.Playing(), (std::vector<QivKestoExPlaybackInfo*>{near, nearer}));
    EXPECT_NE(far->stop_requested, 0);
    EXPECT_EQ(near->stop_requested, 0);

    for (QivKestoExPlaybackInfo* info : playbacks_) {
        qivKestoSoundParameter_Set3dSource(info->parameters, nullptr);
        qivKestoSoundParameter_Set3dListener(info->parameters, nullptr);
    }
    for (QivKestoEx3dSourceHn source : sources)
        qivKestoEx3dSource_Destroy(source);
    qivKestoEx3dListener_Destroy(listener);
}

struct CatTestNotice {
    std::int32_t type;
    QivKestoExPlaybackId id;
    bool operator==(const CatTestNotice&) const = default;
};

// Collects the playback-cancel notices while it lives.
struct CatTestNotices {
    std::vector<CatTestNotice> seen;
    CatTestNotices()
    {
        qivKestoEx_SetPlaybackCancelCallback(
            [](void* user, std::int32_t type, QivKestoExPlayerHn, QivKestoExPlaybackId id) {
                static_cast<CatTestNotices*>(user)->seen.push_back({type, id});
            },
            this);
    }
    ~CatTestNotices() { qivKestoEx_SetPlaybackCancelCallback(nullptr, nullptr); }
};

constexpr std::int32_t kCatTestApiCancel = 117;
constexpr std::int32_t kCatTestApiStopByLimit = 118;

TEST_F(QivKestoExCategoryTest, ARefusalAndAVictimGiveTheirCancelNoticesAndRecords)
{
    Start();
    CatTestNotices notices;
    LogCapture log(1U << 5);
    TwoSlotLimit limit;
    QivKestoExPlaybackInfo* older = Playback(5);
    QivKestoExPlaybackInfo* newer = Playback(5);
    ASSERT_EQ(qivKestoExCategoryCueLimit_Acquire(&limit.lists, older), 1);
    ASSERT_EQ(qivKestoExCategoryCueLimit_Acquire(&limit.lists, newer), 1);
    QivKestoExPlaybackInfo* refused = Playback(4);
    EXPECT_EQ(qivKestoExCategoryCueLimit_Acquire(&limit.lists, refused), 0);
    QivKestoExPlaybackInfo* stealing = Playback(6);
    EXPECT_EQ(qivKestoExCategoryCueLimit_Acquire(&limit.lists, stealing), 1);
    EXPECT_EQ(notices.seen, (std::vector<CatTestNotice>{
                                {QIVKESTOEX_CANCEL_BY_CATEGORY_CUE_LIMIT, qivKestoExPlaybackId_FromInfo(refused)},
                                {QIVKESTOEX_CANCEL_STOPPED_BY_CUE_LIMIT, qivKestoExPlaybackId_FromInfo(older)}}));
    EXPECT_EQ(older->stopped_by_limit, 1);
    EXPECT_EQ(log.TakeApiIds(), (std::vector<std::int32_t>{kCatTestApiCancel, kCatTestApiStopByLimit}));
}

TEST(QivKestoExCategoryStartTest, PlayersJoinTheirCategoryAtStartAndTheOldestGivesWay)
{
    std::vector<std::uint8_t> kcf = QivTest::ReadSampleKcf();
    ASSERT_FALSE(kcf.empty());
    OfflineHarness harness;
    QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
    config.kesto_ex.max_virtual_voices = 8;
    QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, kcf.data(), nullptr, 0,
                                   static_cast<std::int64_t>(kcf.size())};
    config.kesto_ex.kcf_info = &location;
    harness.StartPlatform(&config);
    ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
    QivKestoExWaveVoicePoolConfig pool;
    pool.num_voices = 8;
    ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
    std::vector<std::uint8_t> kwb = MakeKwb({1}, {MakeWav16(1, 48000, {std::vector<std::int16_t>(48000, 1000)})});
    QivKestoKwbHn bank = qivKestoKwb_CreateOnMemory(kwb.data(), static_cast<std::int64_t>(kwb.size()), nullptr, 0);
    ASSERT_NE(bank, nullptr);
    CatTestNotices notices;
    // The voice category is limited to 4.
    const std::uint16_t voice = qivKestoExKcf_FindCategoryByName("Voice");
    QivKestoExCategory* category = qivKestoExCategory_GetCategory(voice);
    ASSERT_NE(category, nullptr);
    auto playing = [category] {
        std::int32_t count = 0;
        for (QivKestoExKcfCueLimitNode* node = category->cueLimit.playing->head; node != nullptr; node = node->next)
            ++count;
        return count;
    };
    std::vector<QivKestoExPlayerHn> players;
    std::vector<QivKestoExPlaybackId> ids;
    for (int i = 0; i < 5; ++i) {
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        player->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank, 1, nullptr};
        qivKestoExPlayer_SetFormat(player, 5); // waveform data
        qivKestoExPlayer_SetNumChannels(player, 1);
        qivKestoExPlayer_SetSamplingRate(player, 48000);
        qivKestoExPlayerParameter_AddCategory(qivKestoExPlayer_GetParameter(player), voice);
        players.push_back(player);
        ids.push_back(qivKestoExPlayer_Start(player));
        ASSERT_NE(ids.back(), QIVKESTOEX_INVALID_PLAYBACK_ID);
        // Counted and limited at the start, before any frame.
        EXPECT_EQ(playing(), std::min(i + 1, 4));
    }
    EXPECT_EQ(category->NumAllPlaybacks, 4);
    EXPECT_EQ(notices.seen, (std::vector<CatTestNotice>{{QIVKESTOEX_CANCEL_STOPPED_BY_CUE_LIMIT, ids[0]}}));
    EXPECT_NE(qivKestoExPlaybackId_GetInfo(ids[0])->stop_requested, 0);
    EXPECT_EQ(qivKestoExPlaybackId_GetInfo(ids[4])->stop_requested, 0);
    for (QivKestoExPlayerHn player : players)
        qivKestoExPlayer_Destroy(player);
    EXPECT_EQ(playing(), 0);
    EXPECT_EQ(category->NumAllPlaybacks, 0);
    harness.StopPlatform();
    qivKestoKwb_Destroy(bank);
    EXPECT_EQ(harness.BlocksHeld(), 0);
}

TEST_F(QivKestoExCategoryTest, ResumingAHeldPlaybackCountsItAgainOrStopsItWhenItsCategoryIsFull)
{
    Start();
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    QivKestoExPlayerParameter* parameter = qivKestoExPlayer_GetParameter(player);
    qivKestoExPlayerParameter_AddCategory(parameter, voice_);
    QivKestoExCategory* category = qivKestoExCategory_GetCategory(voice_);
    std::vector<QivKestoExPlaybackInfo*> playing;
    for (int i = 0; i < 4; ++i) {
        playing.push_back(Playback(5));
        ASSERT_EQ(qivKestoExPlayback_AttachCategories(playing.back(), parameter), 1);
    }
    auto held = [&] {
        QivKestoExPlaybackInfo* info = Playback(4);
        info->pause_flags = QIVKESTOEX_PAUSE_PREPARED;
        EXPECT_EQ(qivKestoExPlayback_AttachCategories(info, parameter), 1);
        EXPECT_EQ(info->category_registration, 2);
        return info;
    };
    // Held playbacks take no place and are not counted.
    QivKestoExPlaybackInfo* refused = held();
    EXPECT_EQ(category->NumAllPlaybacks, 4);
    qivKestoExPlaybackInfo_SetPauseFlags(refused, QIVKESTOEX_PAUSE_PREPARED, false);
    EXPECT_NE(refused->stop_requested, 0);
    EXPECT_EQ(category->NumAllPlaybacks, 4);

    qivKestoExCategory_ReleaseCueLimit(voice_, playing[0]);
    QivKestoExPlaybackInfo* admitted = held();
    qivKestoExPlaybackInfo_SetPauseFlags(admitted, QIVKESTOEX_PAUSE_PREPARED, false);
    EXPECT_EQ(admitted->stop_requested, 0);
    EXPECT_EQ(admitted->category_registration, 1);
    EXPECT_EQ(category->cueLimit.playing->tail->item, admitted);
    EXPECT_EQ(category->NumAllPlaybacks, 5);
    for (QivKestoExPlaybackInfo* info : playbacks_)
        qivKestoExPlaybackInfo_Free(info);
    playbacks_.clear();
    qivKestoExPlayer_Destroy(player);
    EXPECT_EQ(category->NumAllPlaybacks, 0);
}

TEST_F(QivKestoExCategoryTest, ADistanceIsTakenFromTheSequencesSourceAndTheNearestListenerWhenUnset)
{
    Start();
    static const QivKestoExPlaybackParameterSource kWithSet{[](KestoSoundParameter*, const void*) {}, nullptr, nullptr,
                                                            nullptr};
    auto playback = [&] {
        QivKestoExPlaybackInfo* info = qivKestoExPlaybackInfo_Allocate(nullptr, &kWithSet, 0);
        playbacks_.push_back(info);
        return info;
    };
    auto source = [](float x) {
        QivKestoEx3dSourceHn s = qivKestoEx3dSource_Create(nullptr, nullptr, 0);
        const QivKestoExVector position{x, 0.0F, 0.0F};
        qivKestoEx3dSource_SetPosition(s, &position);
        qivKestoEx3dSource_Update(s);
        return s;
    };
    QivKestoEx3dSourceHn own = source(3.0F);
    QivKestoEx3dSourceHn ofSequence = source(4.0F);
    QivKestoExPlaybackInfo* direct = playback();
    qivKestoSoundParameter_Set3dSource(direct->parameters, own);
    qivKestoSoundParameter_SetInt(direct->parameters, kCatTestPanType, 1);
    // A playback whose sequence carries the source (and the pan type).
    QivKestoExPlaybackInfo* holder = playback();
    qivKestoSoundParameter_Set3dSource(holder->parameters, ofSequence);
    qivKestoSoundParameter_SetInt(holder->parameters, kCatTestPanType, 2);
    // As the sequencer links them: the playback names its sequences'
    // record, whose item holds the set.
    QivKestoExSequenceItem item{};
    item.parameters = holder->parameters;
    QivKestoExSequenceInfo sequences{};
    sequences.items_head = sequences.items_tail = &item;
    sequences.item_count = 1;
    QivKestoExPlaybackInfo* sequenced = playback();
    sequenced->sequence = &sequences;

    float distance = 0.0F;
    EXPECT_EQ(qivKestoExPlayback_GetDistanceForCueLimit(direct, &distance), 0) << "no listener yet";
    EXPECT_EQ(distance, -1.0F);
    QivKestoEx3dListenerHn listener = qivKestoEx3dListener_Create(nullptr, nullptr, 0);
    ASSERT_NE(listener, nullptr);
    qivKestoEx3dListener_Update(listener);
    EXPECT_EQ(qivKestoExPlayback_GetDistanceForCueLimit(direct, &distance), 1);
    EXPECT_FLOAT_EQ(distance, 3.0F);
    EXPECT_EQ(qivKestoExPlayback_GetDistanceForCueLimit(sequenced, &distance), 1);
    EXPECT_FLOAT_EQ(distance, 4.0F);
    // Only a 3D pan type makes the distance count: unset and 0 do not.
    for (const std::int32_t type : {-1, 0}) {
        QivKestoExPlaybackInfo* flat = playback();
        qivKestoSoundParameter_Set3dSource(flat->parameters, own);
        if (type >= 0)
            qivKestoSoundParameter_SetInt(flat->parameters, kCatTestPanType, type);
        EXPECT_EQ(qivKestoExPlayback_GetDistanceForCueLimit(flat, &distance), 0) << type;
        EXPECT_EQ(distance, -1.0F);
        qivKestoSoundParameter_Set3dSource(flat->parameters, nullptr);
    }

    sequenced->sequence = nullptr;
    qivKestoSoundParameter_Set3dSource(direct->parameters, nullptr);
    qivKestoSoundParameter_Set3dSource(holder->parameters, nullptr);
    qivKestoEx3dSource_Destroy(own);
    qivKestoEx3dSource_Destroy(ofSequence);
    qivKestoEx3dListener_Destroy(listener);
}

TEST_F(QivKestoExCategoryTest, ReleasingAPlaybackReturnsItsCueLimitNodeAndCounts)
{
    Start();
    TwoSlotLimit limit;
    QivKestoExPlaybackInfo* first = Playback(5);
    ASSERT_EQ(qivKestoExCategoryCueLimit_Acquire(&limit.lists, first), 1);
    qivKestoExCategoryCueLimit_Release(&limit.lists, first);
    qivKestoExCategoryCueLimit_Release(&limit.lists, first);
    EXPECT_EQ(limit.playing.head, nullptr);
    std::int32_t free = 0;
    for (QivKestoExKcfCueLimitNode* node = limit.free.head; node != nullptr; node = node->next)
        ++free;
    EXPECT_EQ(free, 2);

    // A playback counted in a category leaves its counts when it is freed.
    QivKestoExCategory* category = qivKestoExCategory_GetCategory(se_);
    QivKestoExPlaybackInfo* counted = Playback(5, {se_});
    qivKestoExPlayback_UpdateCategoryCounts(counted);
    EXPECT_EQ(category->NumPlaybacks, 1);
    EXPECT_EQ(category->NumAllPlaybacksForKavun, 1);
    playbacks_.pop_back();
    qivKestoExPlaybackInfo_Free(counted);
    EXPECT_EQ(category->NumPlaybacks, 0);
    EXPECT_EQ(category->NumAllPlaybacksForKavun, 0);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(QivKestoExCategoryTest, TavenControlsAreClampedAndBadTargetsReported)
{
    Start();
    QivKestoExCategory* category = qivKestoExCategory_GetCategory(se_);
    QivKestoExKcfCategoryInfo info{};
    ASSERT_EQ(qivKestoExKcf_GetCategoryInfo(se_, &info), 1);
    struct Case {
        float value;
        float stored;
    };
    for (const Case& c : {Case{1.7F, 1.0F}, Case{-0.5F, 0.0F}, Case{std::numeric_limits<float>::quiet_NaN(), 0.0F},
                          Case{0.25F, 0.25F}}) {
        qivKestoExCategory_SetTavenControlById(info.id, 3, c.value);
        EXPECT_FLOAT_EQ(CatTestControl(category->parameters, 0x10003), c.stored) << c.value;
    }
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());

    qivKestoExCategory_SetTavenControlById(info.id, 0x10000, 0.5F);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2011051720"});
    harness_.ClearErrors();
    qivKestoExCategory_SetTavenControlById(0x7777, 3, 0.5F);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"W2013013001", "E2011051724"}));
    harness_.ClearErrors();
    qivKestoExCategory_SetTavenControlByIndex(se_, 5, 0.5F);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2011051723"});
    EXPECT_FLOAT_EQ(CatTestControl(category->parameters, 0x10003), 0.25F);
}

TEST_F(QivKestoExCategoryTest, ControlCallsWriteTheirRecordsOnlyOnceTheirArgumentsPass)
{
    Start();
    QivKestoExKcfCategoryInfo info{};
    ASSERT_EQ(qivKestoExKcf_GetCategoryInfo(se_, &info), 1);
    LogCapture log(1U << 7);
    qivKestoExCategory_SetTavenControlById(info.id, 3, 0.5F);
    qivKestoExCategory_SetTavenControlById(info.id, 0x10000, 0.5F); // refused: no record
    qivKestoExCategory_SetTavenControlByName("SE", "no such control", 0.5F); // refused: no record
    qivKestoExCategorySetVolumeById(info.id, 0.5F);
    qivKestoExCategorySetVolumeByName("SE", 0.5F);
    qivKestoExCategory_StopById(info.id);
    qivKestoExCategory_StopByName("SE");
    EXPECT_EQ(log.TakeApiIds(), (std::vector<std::int32_t>{221, 210, 211, 487, 488}));
}

TEST_F(QivKestoExCategoryTest, AMutedCategoryRemembersItsVolumeWithoutApplyingIt)
{
    Start();
    QivKestoExCategory* category = qivKestoExCategory_GetCategory(se_);
    QivKestoExKcfCategoryInfo info{};
    ASSERT_EQ(qivKestoExKcf_GetCategoryInfo(se_, &info), 1);
    qivKestoExCategorySetVolumeById(info.id, 0.5F);
    EXPECT_FLOAT_EQ(CatTestVolume(category->parameters), 0.5F);
    category->mute = 1;
    qivKestoExCategorySetVolumeByName("SE", 0.125F);
    EXPECT_FLOAT_EQ(category->volume, 0.125F);
    EXPECT_FLOAT_EQ(CatTestVolume(category->parameters), 0.5F);
}

float CatTestFadeLevel(KestoSoundParameter* set)
{
    float level = -1.0F;
    qivKestoSoundParameter_GetLevel151(set, &level, 1);
    return level;
}

std::int32_t CatTestPauseFlag(KestoSoundParameter* set)
{
    std::uint32_t value = 0;
    qivKestoSoundParameter_GetCurrent(set, QIVKESTOEX_CATEGORY_PARAMETER_PAUSE, -1, &value);
    return static_cast<std::int32_t>(value);
}

TEST_F(QivKestoExCategoryTest, PauseAndStopWithFadeSettleOnTheFrameAfterTheFade)
{
    Start();
    QivKestoExCategory* category = qivKestoExCategory_GetCategory(bgm_);
    KestoSoundParameter* set = category->parameters;

    // Pausing with a fade pauses only when the level reaches 0.
    ASSERT_EQ(qivKestoExCategory_PauseWithFadeByIndex(bgm_, 100, 0, 1.0F, 1), 1);
    harness_.Execute(3);
    EXPECT_EQ(category->controlState, QIVKESTOEX_CATEGORY_FADING_TO_PAUSE);
    EXPECT_EQ(CatTestPauseFlag(set), 0);
    harness_.Execute(6);
    EXPECT_EQ(category->controlState, QIVKESTOEX_CATEGORY_SETTLED);
    EXPECT_EQ(CatTestPauseFlag(set), 1);
    EXPECT_FLOAT_EQ(CatTestFadeLevel(set), 0.0F);

    // Resuming clears the flag at once and fades back in.
    ASSERT_EQ(qivKestoExCategory_PauseWithFadeByIndex(bgm_, 100, 0, 1.0F, 0), 1);
    EXPECT_EQ(CatTestPauseFlag(set), 0);
    harness_.Execute(9);
    EXPECT_FLOAT_EQ(CatTestFadeLevel(set), 1.0F);

    // A stop with fade stays in its state until the fade ends, then the
    // category is at full level again.
    qivKestoExCategory_StopWithFadeByIndex(bgm_, 200, 0, 1.0F);
    harness_.Execute(6);
    EXPECT_EQ(category->controlState, QIVKESTOEX_CATEGORY_FADING_TO_STOP);
    EXPECT_LT(CatTestFadeLevel(set), 1.0F);
    EXPECT_GT(CatTestFadeLevel(set), 0.0F);
    harness_.Execute(10);
    EXPECT_EQ(category->controlState, QIVKESTOEX_CATEGORY_SETTLED);
    harness_.Execute(1);
    EXPECT_FLOAT_EQ(CatTestFadeLevel(set), 1.0F);

    EXPECT_EQ(qivKestoExCategory_PauseByIndex(0x7FFF, 1), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2019013022"});
}

} // namespace

namespace {

std::uint32_t CatTestBits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The sample's KAVUN rule (voices duck the music) turned into a volume
// ducking to 0.25 with entry 100 ms, hold 500 ms and exit 200 ms.
class QivKestoExKavunTest : public QivKestoExCategoryTest {
protected:
    void StartDucking(std::uint32_t holdType)
    {
        kcf_ = QivTest::ReadSampleKcf();
        for (const auto& [column, value] :
             std::initializer_list<std::pair<const char*, std::uint32_t>>{{"ParameterId", 0},
                                                                          {"TargetType", 0},
                                                                          {"DecrementTime", 100},
                                                                          {"HoldTime", 500},
                                                                          {"IncrementTime", 200},
                                                                          {"HoldType", holdType},
                                                                          {"CountPausingCue", 0},
                                                                          {"Level", CatTestBits(0.25F)}})
            QivTest::Patch(kcf_, "KavunTable", 0, column, value);
        Start();
    }
    // The level the rule's own set, linked into the music's set, holds; 1.0
    // without one.
    float Ducking()
    {
        KestoSoundParameter* linked = qivKestoExCategory_GetParameterSet(bgm_)->category_next;
        if (linked == nullptr)
            return 1.0F;
        float volume = 1.0F;
        qivKestoSoundParameter_GetVolume(linked, &volume, 1);
        return volume;
    }
};

TEST_F(QivKestoExKavunTest, HoldTypeZeroHoldsUntilTheLastSourceCueEndedPlusTheHoldTime)
{
    StartDucking(0);
    harness_.Execute(1);
    qivKestoExCategory_IncrementNumPlaybackCues(voice_, 1, 1, nullptr);
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 1);
    harness_.Execute(3); // 50 ms: half way
    EXPECT_NEAR(Ducking(), 0.625F, 0.05F);
    harness_.Execute(3); // 100 ms
    EXPECT_FLOAT_EQ(Ducking(), 0.25F);

    // A second source cue does not restart the entry.
    qivKestoExCategory_IncrementNumPlaybackCues(voice_, 1, 1, nullptr);
    harness_.Execute(1);
    EXPECT_FLOAT_EQ(Ducking(), 0.25F);
    harness_.Execute(60);
    EXPECT_FLOAT_EQ(Ducking(), 0.25F);
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 1);

    qivKestoExCategory_DecrementNumPlaybackCues(voice_, 1, 1, nullptr);
    harness_.Execute(10);
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 1);
    qivKestoExCategory_DecrementNumPlaybackCues(voice_, 1, 1, nullptr);
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 2);
    harness_.Execute(29); // 483 ms after the last cue ended
    EXPECT_FLOAT_EQ(Ducking(), 0.25F);
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 2);
    harness_.Execute(3); // the hold has run out: the exit fade begins
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 3);
    harness_.Execute(6);
    EXPECT_GT(Ducking(), 0.25F);
    EXPECT_LT(Ducking(), 1.0F);
    harness_.Execute(8); // 200 ms of exit
    EXPECT_FLOAT_EQ(Ducking(), 1.0F);
    harness_.Execute(2);
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 0);
    EXPECT_EQ(qivKestoExCategory_GetParameterSet(bgm_)->category_next, nullptr);
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(QivKestoExKavunTest, HoldTypeOneReleasesAfterTheHoldEvenWhileTheSourcePlays)
{
    StartDucking(1);
    harness_.Execute(1);
    qivKestoExCategory_IncrementNumPlaybackCues(voice_, 1, 1, nullptr);
    harness_.Execute(7);
    EXPECT_FLOAT_EQ(Ducking(), 0.25F);
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 2);
    harness_.Execute(33);
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 3);
    harness_.Execute(14);
    EXPECT_FLOAT_EQ(Ducking(), 1.0F);
    EXPECT_EQ(qivKestoExCategory_GetParameterSet(bgm_)->category_next, nullptr);
}

TEST_F(QivKestoExKavunTest, AKeyRuleRaisesItsKeysForTwoSteps)
{
    kcf_ = QivTest::ReadSampleKcf();
    for (const auto& [column, value] : std::initializer_list<std::pair<const char*, std::uint32_t>>{
             {"ParameterId", 0xFFFF}, {"TargetType", 0}, {"DecrementTime", 7}, {"IncrementTime", 9},
             {"HoldTime", 20}, {"HoldType", 0}})
        QivTest::Patch(kcf_, "KavunTable", 0, column, value);
    Start();
    EXPECT_EQ(qivKestoExCategory_HasModulationKey(bgm_, -1), 0);
    qivKestoExCategory_IncrementNumPlaybackCues(voice_, 1, 1, nullptr);
    EXPECT_EQ(qivKestoExCategory_HasModulationKey(bgm_, 7), 1);
    EXPECT_EQ(qivKestoExCategory_HasModulationKey(voice_, 7), 0);
    harness_.Execute(1);
    EXPECT_EQ(qivKestoExCategory_HasModulationKey(bgm_, 7), 1);
    harness_.Execute(1);
    EXPECT_EQ(qivKestoExCategory_HasModulationKey(bgm_, 7), 0);

    // The hold runs out after the source ended: the exit key goes up.
    qivKestoExCategory_DecrementNumPlaybackCues(voice_, 1, 1, nullptr);
    harness_.Execute(1);
    EXPECT_EQ(qivKestoExCategory_HasModulationKey(bgm_, 9), 0);
    harness_.Execute(1);
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 0);
    EXPECT_EQ(qivKestoExCategory_HasModulationKey(bgm_, 9), 1);
    EXPECT_EQ(qivKestoExCategory_HasModulationKey(0x8000, 9), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2012051005"});
}

TEST_F(QivKestoExKavunTest, PausingTheOnlySourceCueEndsItWhenPausedCuesDoNotCount)
{
    StartDucking(0);
    QivKestoExPlaybackInfo* cue = Playback(0, {voice_});
    qivKestoExPlayback_UpdateCategoryCounts(cue);
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 1);
    cue->pause_flags = 0x1;
    qivKestoExPlayback_UpdateCategoryCounts(cue);
    EXPECT_EQ(qivKestoExCategory_GetKavunState(0), 2);
    QivKestoExCategory* voice = qivKestoExCategory_GetCategory(voice_);
    EXPECT_EQ(voice->NumPlaybacks, 0);
    EXPECT_EQ(voice->NumAllPlaybacksForKavun, 1);
}

} // namespace

namespace {

constexpr std::int32_t kKavunFormatWave = 5;

std::vector<std::vector<std::int16_t>> CatTestConstant(std::int32_t frames, std::int16_t value)
{
    return {std::vector<std::int16_t>(static_cast<std::size_t>(frames), value),
            std::vector<std::int16_t>(static_cast<std::size_t>(frames), value)};
}

// Players of the sample configuration's categories rendered through the
// offline device: the music (BGM) plays a constant half-scale wave, the
// voice cue (Voice) 300 ms of silence. The first channel is kept.
class QivKestoExCategoryRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kcf_ = QivTest::ReadSampleKcf();
        ASSERT_FALSE(kcf_.empty());
        // The sample's KAVUN rule becomes a volume ducking to 0.25 with entry
        // 100 ms, hold 500 ms and exit 200 ms.
        for (const auto& [column, value] : std::initializer_list<std::pair<const char*, std::uint32_t>>{
                 {"ParameterId", 0}, {"TargetType", 0}, {"DecrementTime", 100}, {"HoldTime", 500},
                 {"IncrementTime", 200}, {"HoldType", 0}, {"CountPausingCue", 0}, {"Level", CatTestBits(0.25F)}})
            QivTest::Patch(kcf_, "KavunTable", 0, column, value);
        kwb_ = MakeKwb({1, 2}, {MakeWav16(2, 48000, CatTestConstant(3 * 48000, 16384)),
                                MakeWav16(2, 48000, CatTestConstant(48000 * 3 / 10, 0))});
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        config.kesto_ex.max_virtual_voices = 4;
        location_ = QivTest::KcfInMemory(kcf_);
        config.kesto_ex.kcf_info = &location_;
        harness_.StartPlatform(&config);
        ASSERT_EQ(qivKestoEx_IsInitialized(), 1);
        ASSERT_EQ(qivKestoExCategory_GetNumCategories(), 4);
        QivKestoExWaveVoicePoolConfig poolConfig;
        poolConfig.num_voices = 2;
        ASSERT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&poolConfig, nullptr, 0), nullptr);
        bank_ = qivKestoKwb_CreateOnMemory(kwb_.data(), static_cast<std::int64_t>(kwb_.size()), nullptr, 0);
        ASSERT_NE(bank_, nullptr);
        music_ = Player(1, "BGM");
        voice_ = Player(2, "Voice");
        out_ = static_cast<std::size_t>(harness_.Device().GetChannels());
        frames_.resize(48000 * out_);
    }
    void TearDown() override
    {
        qivKestoExPlayer_Destroy(voice_);
        qivKestoExPlayer_Destroy(music_);
        harness_.StopPlatform();
        qivKestoKwb_Destroy(bank_);
        EXPECT_EQ(harness_.BlocksHeld(), 0);
    }
    QivKestoExPlayerHn Player(std::int32_t wave, const char* category)
    {
        QivKestoExPlayerHn p = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        p->selection = QivKestoExPlayerDataSelection{QIVKESTOEXPLAYER_DATA_BANK_WAVE, bank_, wave, nullptr};
        qivKestoExPlayer_SetFormat(p, kKavunFormatWave);
        qivKestoExPlayer_SetNumChannels(p, 2);
        qivKestoExPlayer_SetSamplingRate(p, 48000);
        qivKestoExPlayerParameter_AddCategory(qivKestoExPlayer_GetParameter(p),
                                              qivKestoExKcf_FindCategoryByName(category));
        // The configuration's buses are not in the mixer: send to bus 0.
        qivKestoExPlayer_SetBusSendLevel(p, 0, 1.0F);
        return p;
    }
    void Run(std::int32_t steps)
    {
        for (std::int32_t step = 0; step < steps; ++step) {
            harness_.Execute(1);
            const std::int32_t got = harness_.Device().Take(frames_.data(), 48000);
            for (std::int32_t f = 0; f < got; ++f)
                rendered_.push_back(frames_[static_cast<std::size_t>(f) * out_]);
        }
    }
    // Starts the music and returns its settled level: half scale times the
    // music category's own volume.
    float StartMusic()
    {
        EXPECT_NE(qivKestoExPlayer_Start(music_), QIVKESTOEX_INVALID_PLAYBACK_ID);
        Run(30);
        return rendered_.empty() ? 0.0F : rendered_.back();
    }
    // The gain `ms` after `origin` (an index of the rendered frames).
    float GainAt(std::size_t origin, double ms, float full)
    {
        const auto at = origin + static_cast<std::size_t>(ms * 48.0);
        EXPECT_LT(at, rendered_.size());
        return at < rendered_.size() ? rendered_[at] / full : -1.0F;
    }

    OfflineHarness harness_;
    std::vector<std::uint8_t> kcf_;
    std::vector<std::uint8_t> kwb_;
    QivKestoExKcfLocation location_{};
    QivKestoKwbHn bank_ = nullptr;
    QivKestoExPlayerHn music_ = nullptr;
    QivKestoExPlayerHn voice_ = nullptr;
    std::size_t out_ = 0;
    std::vector<float> frames_;
    std::vector<float> rendered_;
};

// Rendering runs some steps behind the server step; the instants below
// allow for it with a margin of three steps (50 ms).
TEST_F(QivKestoExCategoryRenderTest, TheDuckedGainFollowsEntryHoldAndExit)
{
    const float full = StartMusic();
    ASSERT_GT(full, 0.0F);
    ASSERT_NE(qivKestoExPlayer_Start(voice_), QIVKESTOEX_INVALID_PLAYBACK_ID);
    const std::size_t sourceStart = rendered_.size();
    Run(120);
    EXPECT_GT(GainAt(sourceStart, 20.0, full), 0.9F);
    EXPECT_NEAR(GainAt(sourceStart, 100.0 + 50.0, full), 0.25F, 1e-3F);
    // The voice cue ends at 300 ms; the hold lasts 500 ms more.
    EXPECT_NEAR(GainAt(sourceStart, 300.0 + 500.0 - 20.0, full), 0.25F, 1e-3F);
    const float exiting = GainAt(sourceStart, 300.0 + 500.0 + 100.0 + 50.0, full);
    EXPECT_GT(exiting, 0.26F);
    EXPECT_LT(exiting, 0.99F);
    EXPECT_NEAR(GainAt(sourceStart, 300.0 + 500.0 + 200.0 + 150.0, full), 1.0F, 1e-3F);
}

TEST_F(QivKestoExCategoryRenderTest, AStopWithFadeStopsTheCuesWhenTheFadeEndsAndRestoresTheLevel)
{
    const float full = StartMusic();
    ASSERT_GT(full, 0.0F);
    const std::uint16_t bgm = qivKestoExKcf_FindCategoryByName("BGM");
    qivKestoExCategory_StopWithFadeByIndex(bgm, 300, 0, 1.0F);
    const std::size_t fadeStart = rendered_.size();
    Run(12); // 200 ms: still playing, fading
    EXPECT_EQ(qivKestoExPlayer_GetStatus(music_), QIVKESTOEXPLAYER_STATUS_PLAYING);
    const float fading = GainAt(fadeStart, 100.0, full);
    EXPECT_GT(fading, 0.3F);
    EXPECT_LT(fading, 0.95F);
    Run(12);
    EXPECT_NE(qivKestoExPlayer_GetStatus(music_), QIVKESTOEXPLAYER_STATUS_PLAYING);
    EXPECT_EQ(qivKestoExCategory_GetCategory(bgm)->controlState, QIVKESTOEX_CATEGORY_SETTLED);
    Run(1);
    // The category is at full level again for the next cue.
    EXPECT_FLOAT_EQ(CatTestFadeLevel(qivKestoExCategory_GetParameterSet(bgm)), 1.0F);
}

} // namespace
