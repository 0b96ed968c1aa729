#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoRandom.h"
#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/parameter/QivKestoExParameterChain.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTransition.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTween.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/ParameterSetFixture.h"
#include "tests/runtime/playback/SyntheticCueSheet.h"

namespace {



// TAVENs of the cue sheet below, by index.
enum : std::uint16_t {
    kVolumeByControl0,  // control 0 drives the volume one to one
    kControl0ByControl1, // control 1 drives control 0 ...
    kControl1ByControl0, // ... and control 0 drives control 1: a ring
    kRandomVolume,      // control 2, random range 0.3, drives the volume
    kSelfDriven,        // control 5 drives control 5
};

std::unique_ptr<QivTest::SyntheticCueSheet> TavenSheet()
{
    // Graph rows: 0 volume, 1 control 0, 2 control 1, 3 control 5; each the
    // identity line from (0, 0) to (1, 1).
    const std::string line = QivTest::BigFloats({0.0F, 1.0F});
    return std::make_unique<QivTest::SyntheticCueSheet>(
        "Tavens",
        std::vector<std::pair<const char*, std::vector<std::uint8_t>>>{
            {"TavenTable",
             QivTest::WriteTable("Taven",
                        {QivTest::IntColumn("ControlId", QIVUTF_TYPE_U16, {0, 1, 0, 2, 5}),
                         QivTest::FloatColumn("RandomRange", {0.0F, 0.0F, 0.0F, 0.3F, 0.0F}),
                         QivTest::IntColumn("AutoModulationIndex", QIVUTF_TYPE_U16, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}),
                         QivTest::DataColumn("GraphIndexes", {QivTest::Big16({0}), QivTest::Big16({1}), QivTest::Big16({2}), QivTest::Big16({0}), QivTest::Big16({3})}),
                         QivTest::DataColumn("GraphTypeIndexes", std::vector<std::string>(5, std::string(1, '\x01')))},
                        5)},
            {"GraphTable", QivTest::WriteTable("Graph",
                                      {QivTest::IntColumn("Type", QIVUTF_TYPE_U16, {1, 20, 21, 25}),
                                       QivTest::DataColumn("Controls", {line, line, line, line}),
                                       QivTest::DataColumn("Destinations", {line, line, line, line}),
                                       QivTest::DataColumn("Curve", std::vector<std::string>(4, std::string(4, '\0'))),
                                       QivTest::IntColumn("TypeValue", QIVUTF_TYPE_U16, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF})},
                                      4)}});
}

class QivKestoExTavenTest : public ParameterSetFixture {
protected:
    void SetUp() override
    {
        ParameterSetFixture::SetUp();
        qivKestoExKcb_InitializeRegistry();
        sheet_ = TavenSheet();
        ASSERT_NE(sheet_->Get(), nullptr);
    }
    void TearDown() override
    {
        sheet_.reset();
        qivKestoExKcb_FinalizeRegistry();
        qivKestoSoundParameter_SetCategoryParameterFunc(nullptr);
        ParameterSetFixture::TearDown();
    }
    const void* Sheet() const { return sheet_->Get(); }

    std::unique_ptr<QivTest::SyntheticCueSheet> sheet_;
};

TEST_F(QivKestoExTavenTest, ControlReadsAsThePlayerLevelsValue)
{
    KestoSoundParameter* player = MakeSet(4, 4, 8, KESTO_PARAMETER_TYPE_PLAYER);
    KestoSoundParameter* track = MakeSet();
    qivKestoSoundParameter_SetChild(player, track);
    qivKestoSoundParameter_SetControl(player, 0x10003, 0.8F, 1);
    qivKestoSoundParameter_SetControl(track, 0x10003, 0.2F, 1);
    KestoSoundParameterChainInfo chain{};
    qivKestoSoundParameter_BuildChain(player, &chain);
    ASSERT_EQ(chain.head, track);
    float value = -1.0F;
    EXPECT_EQ(qivKestoSoundParameter_GetControlValue(track, 0x10003, 0, &value), 1);
    EXPECT_EQ(value, 0.8F);
    EXPECT_EQ(qivKestoSoundParameter_GetControlValue(track, 0x10004, 0, &value), 0);
    EXPECT_EQ(value, 0.0F);
}

TEST_F(QivKestoExTavenTest, TavensThatDriveEachOtherStopAtTheDepthLimit)
{
    struct Case {
        const char* name;
        std::vector<std::uint16_t> tavens;
        std::int32_t control;
        int warnings;
    };
    for (const Case& c : {Case{"ring of two", {kControl0ByControl1, kControl1ByControl0}, 0x10000, 1},
                          Case{"self-driven", {kSelfDriven}, 0x10005, 0}}) {
        ErrorCapture errors;
        KestoSoundParameter* set = MakeSet();
        for (std::uint16_t taven : c.tavens)
            ASSERT_EQ(qivKestoSoundParameter_AttachTaven(set, taven, Sheet()), 1);
        float value = -1.0F;
        EXPECT_EQ(qivKestoSoundParameter_GetControlValue(set, c.control, 0, &value), 0) << c.name;
        EXPECT_EQ(value, 0.0F) << c.name;
        EXPECT_EQ(errors.Count("W2021032300"), c.warnings) << c.name;
    }
}

TEST_F(QivKestoExTavenTest, ControlDrivenThroughAnotherTaven)
{
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_AttachTaven(set, kControl0ByControl1, Sheet());
    qivKestoSoundParameter_SetControl(set, 0x10001, 0.4F, 1);
    float value = 0.0F;
    ASSERT_EQ(qivKestoSoundParameter_GetControlValue(set, 0x10000, 0, &value), 1);
    EXPECT_FLOAT_EQ(value, 0.4F);
}

TEST_F(QivKestoExTavenTest, AttachingKeepsOneEntryAndStopsAtCapacity)
{
    KestoSoundParameter* set = MakeSet(2);
    EXPECT_EQ(qivKestoSoundParameter_AttachTaven(set, 1, Sheet()), 1);
    EXPECT_EQ(qivKestoSoundParameter_AttachTaven(set, 1, Sheet()), 1);
    EXPECT_EQ(qivKestoSoundParameter_AttachTaven(set, 2, Sheet()), 1);
    EXPECT_EQ(qivKestoSoundParameter_AttachTaven(set, 3, Sheet()), 0);
    EXPECT_EQ(qivKestoSoundParameter_GetAttachedTavenIndex(set, 1), 2);
    EXPECT_EQ(qivKestoSoundParameter_GetAttachedTavenIndex(set, 2), 0xFFFF);
    qivKestoSoundParameter_SetControl(set, 7, 1.0F, 1);
    qivKestoSoundParameter_SetControl(set, 0x10002, 1.0F, 1);
    qivKestoSoundParameter_RemoveAllControls(set);
    EXPECT_EQ(qivKestoSoundParameter_FindControl(set, 7), 0);
    EXPECT_EQ(qivKestoSoundParameter_FindControl(set, 0x10002), -1);
}

TEST_F(QivKestoExTavenTest, MergedChainAppliesAttachedTavens)
{
    KestoSoundParameter* player = MakeSet(4, 4, 8, KESTO_PARAMETER_TYPE_PLAYER);
    KestoSoundParameter* voice = MakeSet();
    qivKestoSoundParameter_AttachTaven(player, kVolumeByControl0, Sheet());
    qivKestoSoundParameter_SetControl(player, 0x10000, 0.25F, 1);
    qivKestoSoundParameter_SetFloat(player, 3, 100.0F);
    KestoSoundParameterChainInfo chain{};
    qivKestoSoundParameter_BuildChain(player, &chain);
    qivKestoSoundParameter_AttachChain(voice, &chain);
    qivKestoSoundParameter_SetFloat(voice, 3, 50.0F);
    qivKestoSoundParameter_MergeChain(voice);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(qivKestoSoundParameter_GetRaw(voice, 0)), 0.25F);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(qivKestoSoundParameter_GetRaw(voice, 3)), 150.0F);
}

TEST_F(QivKestoExTavenTest, RandomTavenStaysWithinItsRange)
{
    std::vector<std::uint64_t> work(static_cast<std::size_t>(qivKestoRandom_CalculateWorkSize()) / 8 + 1);
    QivKestoExRngHn rng = qivKestoRandom_Create(work.data(), static_cast<std::int32_t>(work.size() * 8));
    ASSERT_NE(rng, nullptr);
    qivKestoRandom_SetSeed(rng, 12345);
    float low = 1.0F;
    float high = 0.0F;
    for (int i = 0; i < 2000; ++i) {
        const float v = qivKestoSoundParameter_Randomize(0.9F, 0.3F, rng);
        ASSERT_GE(v, 0.6F);
        ASSERT_LE(v, 1.0F);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_LT(low, 0.65F);
    EXPECT_GT(high, 0.95F);

    KestoSoundParameter* player = MakeSet(4, 4, 8, KESTO_PARAMETER_TYPE_PLAYER);
    qivKestoSoundParameter_AttachTaven(player, kRandomVolume, Sheet());
    qivKestoSoundParameter_SetControl(player, 0x10002, 0.9F, 1);
    KestoSoundParameter* voice = MakeSet();
    KestoSoundParameterChainInfo chain{};
    qivKestoSoundParameter_BuildChain(player, &chain);
    qivKestoSoundParameter_ApplyRandomTavens(voice, &chain, rng);
    const float volume = std::bit_cast<float>(qivKestoSoundParameter_GetRaw(voice, 0));
    EXPECT_GE(volume, 0.6F);
    EXPECT_LE(volume, 1.0F);
    // The random TAVEN is left out of the ordinary application.
    KestoSoundParameter* other = MakeSet();
    qivKestoSoundParameter_AttachChain(other, &chain);
    qivKestoSoundParameter_MergeChain(other);
    EXPECT_EQ(qivKestoSoundParameter_GetRaw(other, 0), KESTO_PARAMETER_UNSET);
    qivKestoRandom_Destroy(rng);
}

TEST_F(QivKestoExTavenTest, AutoModulationKeysChooseTheControlSpace)
{
    struct Case {
        std::uint16_t key;
        std::int32_t control;
    };
    for (const Case c : {Case{0x8005, 0x40005}, Case{0x4005, 0x50005}, Case{5, 0x30005}}) {
        KestoSoundParameter* set = MakeSet();
        const KestoAutoModulationRecord record{2, 1000};
        EXPECT_EQ(qivKestoSoundParameter_StartAutoModulation(set, c.key, &record), c.control);
        float value = -1.0F;
        ASSERT_EQ(qivKestoSoundParameter_GetControlValue(set, c.control, 0, &value), 1) << c.key;
        EXPECT_EQ(value, 0.0F);
        EXPECT_EQ(qivKestoSoundParameter_GetTransitionState(set, c.control), 1) << c.key;
        qivKestoSoundParameter_Reset(set);
    }
}

TEST_F(QivKestoExTavenTest, GraphTypesAndParametersMapBothWays)
{
    for (std::int32_t type = 1; type <= 56; ++type) {
        std::int32_t arbitrary = 0;
        const std::int32_t id = qivKestoSoundParameter_GraphTypeToParameter(type, &arbitrary);
        if (arbitrary != 0) {
            EXPECT_TRUE(type == 54 || type == 55);
            continue;
        }
        ASSERT_GE(id, 0) << type;
        EXPECT_EQ(qivKestoSoundParameter_ParameterToGraphType(id), type) << type;
    }
    EXPECT_EQ(qivKestoSoundParameter_GraphTypeToParameter(57, nullptr), -1);
    EXPECT_EQ(qivKestoSoundParameter_ParameterToGraphType(0x10010), 0);
}

// Category sets the chain tests hand to the builder.
std::map<std::uint16_t, KestoSoundParameter*> g_categories;
KestoSoundParameter* CategorySet(std::uint16_t category)
{
    auto it = g_categories.find(category);
    return it == g_categories.end() ? nullptr : it->second;
}

std::vector<KestoSoundParameter*> ChainOf(KestoSoundParameter* head)
{
    std::vector<KestoSoundParameter*> chain;
    for (KestoSoundParameter* set = head; set != nullptr && chain.size() < 32; set = set->parent)
        chain.push_back(set);
    return chain;
}

TEST_F(QivKestoExTavenTest, ChainRunsFromTheDeepestChildToTheGlobalSet)
{
    qivKestoExGlobalParameter_Initialize();
    KestoSoundParameter* global = qivKestoExGlobalParameter_Get();
    KestoSoundParameter* player = MakeSet(4, 4, 8, KESTO_PARAMETER_TYPE_PLAYER);
    KestoSoundParameter* sequence = MakeSet();
    KestoSoundParameter* track = MakeSet();
    KestoSoundParameter* music = MakeSet(1, 0, 8, 4);
    KestoSoundParameter* musicLink = MakeSet(1, 0, 8, 4);
    KestoSoundParameter* voices = MakeSet(1, 0, 8, 4);
    g_categories = {{1, music}, {2, voices}};
    qivKestoSoundParameter_SetCategoryParameterFunc(CategorySet);
    qivKestoSoundParameter_AddCategoryLink(music, musicLink);
    qivKestoSoundParameter_SetOwner(sequence, player);
    qivKestoSoundParameter_SetChild(sequence, track);
    // The sequence names category 2 of group 0; the player level replaces it.
    qivKestoSoundParameter_AddCategory(sequence, 2, 0);
    qivKestoSoundParameter_AddCategory(player, 1, 0);

    KestoSoundParameterChainInfo chain{};
    qivKestoSoundParameter_BuildChain(sequence, &chain);
    EXPECT_EQ(ChainOf(chain.head), (std::vector<KestoSoundParameter*>{track, sequence, player, music, musicLink}));

    qivKestoSoundParameter_SetChild(sequence, nullptr);
    track->global_link = 1;
    qivKestoSoundParameter_SetChild(sequence, track);
    qivKestoSoundParameter_BuildChain(sequence, &chain);
    EXPECT_EQ(ChainOf(chain.head).back(), global);

    // A player-level start is its own player level.
    qivKestoSoundParameter_SetChild(player, track);
    track->global_link = 0;
    qivKestoSoundParameter_BuildChain(player, &chain);
    EXPECT_EQ(ChainOf(chain.head), (std::vector<KestoSoundParameter*>{track, player, music, musicLink}));
    g_categories.clear();
    qivKestoExGlobalParameter_Finalize();
}

TEST_F(QivKestoExTavenTest, MergeFollowsTheRulesOfEachGroup)
{
    KestoSoundParameter* target = MakeSet();
    KestoSoundParameter* deep = MakeSet();
    KestoSoundParameter* root = MakeSet();
    target->parent = deep;
    deep->parent = root;
    qivKestoSoundParameter_SetFloat(deep, 0, 0.5F);
    qivKestoSoundParameter_SetFloat(root, 0, 0.5F);
    qivKestoSoundParameter_SetFloat(deep, 1, 10.0F);
    qivKestoSoundParameter_SetFloat(root, 1, 20.0F);
    // A filter without a biquad brings no biquad values along.
    qivKestoSoundParameter_SetInt(deep, 82, 0);
    qivKestoSoundParameter_SetFloat(deep, 83, 1000.0F);
    qivKestoSoundParameter_SetFloat(deep, 80, 0.5F);
    qivKestoSoundParameter_SetBusSendLevel(deep, 1, 0.5F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_SetBusSendLevel(root, 1, 0.5F, KESTO_BUS_BY_KEY);
    deep->volume_factor = 0.5F;
    root->priority_offset = 3;
    qivKestoSoundParameter_MergeChain(target);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(qivKestoSoundParameter_GetRaw(target, 0)), 0.25F);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(qivKestoSoundParameter_GetRaw(target, 1)), 20.0F);
    EXPECT_EQ(qivKestoSoundParameter_GetRaw(target, 83), KESTO_PARAMETER_UNSET);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(qivKestoSoundParameter_GetRaw(target, 80)), 0.5F);
    KestoBusSend send{};
    qivKestoSoundParameter_GetBusSend(target, 0, &send);
    EXPECT_FLOAT_EQ(send.level, 0.25F);
    EXPECT_FLOAT_EQ(target->volume_factor, 0.5F);
    EXPECT_EQ(target->priority_offset, 3);
}

TEST_F(QivKestoExTavenTest, WrappedControlTakesTheShortWayAroundTheCircle)
{
    struct Case {
        float current;
        float target;
        float maxDelta;
        float expected;
    };
    for (const Case c : {Case{0.95F, 0.05F, 0.1F, 0.05F}, Case{0.95F, 0.5F, 0.1F, 0.85F},
                         Case{0.2F, 0.25F, 0.1F, 0.25F}, Case{0.2F, 0.9F, 1.0F, 0.9F}}) {
        KestoSoundParameter* set = MakeSet();
        KestoSoundParameter* parent = MakeSet();
        set->parent = parent;
        qivKestoSoundParameter_SetControl(set, 0x10007, c.current, 1);
        qivKestoSoundParameter_SetWrappedControl(set, 0x10007, c.target, c.maxDelta);
        EXPECT_NEAR(std::bit_cast<float>(qivKestoSoundParameter_GetRaw(parent, 0x10007)), c.expected, 1e-5F) << c.target;
    }
}

TEST_F(QivKestoExTavenTest, ChainEditsInsertAndRemoveLevels)
{
    KestoSoundParameter* voice = MakeSet();
    KestoSoundParameter* track = MakeSet();
    KestoSoundParameter* player = MakeSet(4, 4, 8, KESTO_PARAMETER_TYPE_PLAYER);
    KestoSoundParameter* once = MakeSet(4, 4, 8, 28);
    voice->parent = track;
    track->parent = player;
    qivKestoSoundParameter_InsertBeforePlayerLevel(voice, once);
    EXPECT_EQ(ChainOf(voice), (std::vector<KestoSoundParameter*>{voice, track, once, player}));
    qivKestoSoundParameter_RemoveType28(voice);
    EXPECT_EQ(ChainOf(voice), (std::vector<KestoSoundParameter*>{voice, track, player}));
    qivKestoSoundParameter_AddCategoryLink(player, track);
    qivKestoSoundParameter_AddCategoryLink(player, once);
    EXPECT_EQ(qivKestoSoundParameter_RemoveCategoryLink(player, once), track);
    EXPECT_EQ(qivKestoSoundParameter_RemoveCategoryLink(player, once), nullptr);
}

TEST_F(QivKestoExTavenTest, ThreeDResultsBecomeControlValuesOfTheParent)
{
    auto source = std::make_unique<QivKestoEx3dSourceObj>();
    auto listener = std::make_unique<QivKestoEx3dListenerObj>();
    qivKestoEx3dSource_InitParameters(&source->current);
    for (std::uint32_t& value : source->currentOverrides.values)
        value = QIVKESTOEX_3D_UNSET;
    source->current.position = {0.0F, 0.0F, 6.0F};
    source->current.maxAngleTavenDelta = 1.0F;
    qivKestoEx3d_CopyListenerDefaults(&listener->current);

    KestoSoundParameter* voice = MakeSet();
    KestoSoundParameter* parent = MakeSet();
    voice->parent = parent;
    QivKestoEx3dResult result{};
    EXPECT_EQ(qivKestoSoundParameter_Calculate3dControls(voice, &result), 0);
    voice->source3d = source.get();
    voice->listener3d = listener.get();
    EXPECT_EQ(qivKestoSoundParameter_Is3dActive(voice), 1);
    qivKestoSoundParameter_SetFloat(voice, 89, 1.0F);
    qivKestoSoundParameter_SetFloat(voice, 90, 11.0F);
    qivKestoSoundParameter_SetInt(voice, 94, 3); // distance control
    qivKestoSoundParameter_SetInt(voice, 95, 4); // listener-based azimuth control
    ASSERT_EQ(qivKestoSoundParameter_Calculate3dControls(voice, &result), 1);
    EXPECT_FLOAT_EQ(result.normalizedDistance, 0.5F);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(qivKestoSoundParameter_GetRaw(parent, 0x10003)), 0.5F);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(qivKestoSoundParameter_GetRaw(parent, 0x10004)), 0.5F);
    // Controls the set does not name stay untouched.
    EXPECT_EQ(qivKestoSoundParameter_FindControl(parent, 0x10005), -1);

    // A random offset moves the source when the settings follow it.
    qivKestoSoundParameter_SetInt(voice, 189, 1);
    const QivKestoExVector offset{1.0F, 0.0F, 0.0F};
    QivKestoExVector moved{};
    ASSERT_TRUE(qivKestoSoundParameter_GetRandomOffsetPosition(voice, &offset, &moved));
    EXPECT_FLOAT_EQ(moved.x, 1.0F);
    EXPECT_FLOAT_EQ(moved.z, 6.0F);
    static QivKestoExVector reported{};
    source->resultCallback = [](void*, const QivKestoEx3dRandomPositionInfo* info) { reported = info->offset; };
    qivKestoSoundParameter_CallRandomPositionResultHook(voice, &offset);
    EXPECT_FLOAT_EQ(reported.x, 1.0F);
}

} // namespace
