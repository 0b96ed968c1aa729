#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "runtime/playback/parameter/QivKestoSoundParameterTransition.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/ParameterSetFixture.h"

namespace {

std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }
float Float(std::uint32_t v) { return std::bit_cast<float>(v); }

TEST(QivKestoExParameterBlockTest, TinyPoolHasNoBlockAndReportsAtFirstAllocation)
{
    ErrorCapture errors;
    alignas(8) unsigned char work[8] = {};
    QivKestoExParameterBlockPool pool{};
    qivKestoExParameterBlock_SetupPool(&pool, work, sizeof(work));
    EXPECT_EQ(pool.numBlocks, 0);
    EXPECT_EQ(qivKestoExParameterBlock_Allocate(&pool), nullptr);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2013102377"});
}

TEST(QivKestoExParameterBlockTest, FreedBlockGoesBackToThePoolThatGaveIt)
{
    std::vector<std::uint64_t> workA(40), workB(40);
    QivKestoExParameterBlockPool a{}, b{};
    qivKestoExParameterBlock_SetupPool(&a, workA.data(), workA.size() * 8);
    qivKestoExParameterBlock_SetupPool(&b, workB.data(), workB.size() * 8);
    ASSERT_EQ(a.numBlocks, 3);
    void* first = qivKestoExParameterBlock_Allocate(&b);
    void* second = qivKestoExParameterBlock_Allocate(&b);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(b.numUsed, 2);
    static_cast<unsigned char*>(first)[71] = 0xAB;
    qivKestoExParameterBlock_Free(first);
    EXPECT_EQ(b.numUsed, 1);
    EXPECT_EQ(a.numUsed, 0);
    // The block comes back cleared, from the head of its own pool.
    void* again = qivKestoExParameterBlock_Allocate(&b);
    EXPECT_EQ(again, first);
    EXPECT_EQ(static_cast<unsigned char*>(again)[71], 0);
    qivKestoExParameterBlock_Free(again);
    qivKestoExParameterBlock_Free(second);
    qivKestoExParameterBlock_Free(nullptr);
    EXPECT_EQ(b.numUsed, 0);
}

class QivKestoSoundParameterTest : public ParameterSetFixture {};

TEST_F(QivKestoSoundParameterTest, FreshSetReadsUnsetAndHasNoLinks)
{
    KestoSoundParameter* set = MakeSet();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(set) % 8, 0U);
    EXPECT_EQ(qivKestoSoundParameter_IsChanged(set), 1);
    EXPECT_EQ(qivKestoSoundParameter_GetVolumeFactor(set), 1.0F);
    EXPECT_EQ(set->owner, nullptr);
    EXPECT_EQ(set->child, nullptr);
    EXPECT_EQ(qivKestoSoundParameter_GetStartPosition(set), -1);
    EXPECT_EQ(qivKestoSoundParameter_GetStartTime(set), 0);
    for (std::int32_t id : {0, 3, 80, 126, 150, 94, 184, 200, 40})
        EXPECT_EQ(qivKestoSoundParameter_GetRaw(set, id), KESTO_PARAMETER_UNSET) << id;
    float volume = 0.0F;
    EXPECT_EQ(qivKestoSoundParameter_GetVolume(set, &volume, 0), 0);
    EXPECT_EQ(volume, 1.0F);
    KestoBiquad biquad{};
    EXPECT_EQ(qivKestoSoundParameter_GetBiquad(set, &biquad, 1), 0);
}

TEST_F(QivKestoSoundParameterTest, SettersMarkChangedOnlyForNewValues)
{
    KestoSoundParameter* set = MakeSet();
    KestoSoundParameter* owner = MakeSet();
    qivKestoSoundParameter_ClearAllChangedFlags();
    qivKestoSoundParameter_SetOwner(set, owner);
    EXPECT_EQ(qivKestoSoundParameter_IsChanged(set), 1);
    qivKestoSoundParameter_ClearAllChangedFlags();
    qivKestoSoundParameter_SetOwner(set, owner);
    qivKestoSoundParameter_SetVolumeFactor(set, 1.0F);
    qivKestoSoundParameter_SetFloat(set, 0, 0.5F);
    qivKestoSoundParameter_ClearAllChangedFlags();
    qivKestoSoundParameter_SetFloat(set, 0, 0.5F);
    EXPECT_EQ(qivKestoSoundParameter_IsChanged(set), 0);
    qivKestoSoundParameter_Set3dSource(nullptr, owner); // ignored
}

TEST_F(QivKestoSoundParameterTest, ClearingAllChangedFlagsLeavesNoChangeAnywhere)
{
    KestoSoundParameter* a = MakeSet();
    KestoSoundParameter* b = MakeSet();
    qivKestoSoundParameter_SetFloat(a, 0, 0.5F);
    qivKestoSoundParameter_SetFloat(a, 40, 0.5F);
    qivKestoSoundParameter_SetInt(a, 150, 2);
    qivKestoSoundParameter_SetControl(a, 0x10001, 0.3F, 1);
    qivKestoSoundParameter_SetBusSendLevel(b, 2, 0.5F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_ClearAllChangedFlags();
    float volume = 0.0F;
    EXPECT_EQ(qivKestoSoundParameter_GetVolume(a, &volume, 0), 0);
    EXPECT_EQ(volume, 0.5F);
    EXPECT_EQ(qivKestoSoundParameter_AnyChanged16To79(a), 0);
    EXPECT_EQ(a->field_flags[0], 0);
    EXPECT_EQ(a->control_flags[0], 0);
    KestoBusSend send{};
    ASSERT_EQ(qivKestoSoundParameter_GetBusSend(b, 0, &send), 1);
    EXPECT_EQ(send.changed, 0);
    EXPECT_EQ(qivKestoSoundParameter_IsChanged(a) + qivKestoSoundParameter_IsChanged(b), 0);
}

// The clearing visits the sets marked since the last one; a set released
// while marked leaves that list whole, first, in the middle or last.
TEST_F(QivKestoSoundParameterTest, ReleasingAMarkedSetLeavesTheOthersToTheClearing)
{
    const KestoSoundParameterConfig config{4, 4, 8, 0};
    std::vector<std::uint64_t> memory(qivKestoSoundParameter_CalculateWorkSize(config) / 8 + 1);
    KestoSoundParameter* a = MakeSet();
    KestoSoundParameter* c = MakeSet();
    for (const int position : {0, 1, 2}) {
        SCOPED_TRACE(position);
        qivKestoSoundParameter_ClearAllChangedFlags();
        if (position == 2)
            qivKestoSoundParameter_SetFloat(a, 0, 0.5F + 0.125F * position);
        KestoSoundParameter* b = qivKestoSoundParameter_Create(config, memory.data(), memory.size() * 8);
        ASSERT_NE(b, nullptr);
        qivKestoSoundParameter_SetFloat(b, 0, 0.25F);
        if (position == 1)
            qivKestoSoundParameter_SetFloat(a, 0, 0.5F + 0.125F * position);
        qivKestoSoundParameter_SetFloat(c, 0, 0.5F + 0.125F * position);
        if (position == 0)
            qivKestoSoundParameter_SetFloat(a, 0, 0.5F + 0.125F * position);
        qivKestoSoundParameter_Release(b);
        EXPECT_TRUE(qivKestoSoundParameter_AnyMarkedChanged());
        qivKestoSoundParameter_ClearAllChangedFlags();
        EXPECT_EQ(qivKestoSoundParameter_IsChanged(a) + qivKestoSoundParameter_IsChanged(c), 0);
        EXPECT_FALSE(qivKestoSoundParameter_AnyMarkedChanged());
    }
    // With nothing marked the epoch stands still; a mark and its clearing
    // each move it.
    const std::uint64_t settled = qivKestoSoundParameter_GetChangeEpoch();
    qivKestoSoundParameter_ClearAllChangedFlags();
    qivKestoSoundParameter_SetFloat(c, 0, 0.75F);
    EXPECT_EQ(qivKestoSoundParameter_GetChangeEpoch(), settled);
    qivKestoSoundParameter_SetFloat(c, 0, 0.25F);
    const std::uint64_t marked = qivKestoSoundParameter_GetChangeEpoch();
    EXPECT_GT(marked, settled);
    qivKestoSoundParameter_ClearAllChangedFlags();
    EXPECT_GT(qivKestoSoundParameter_GetChangeEpoch(), marked);
}

TEST_F(QivKestoSoundParameterTest, AccumulationFollowsEachIdsRule)
{
    struct Case {
        std::int32_t id;
        float first;
        float second;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {80, 0.5F, 0.5F, Bits(0.75F)},  {0, 0.5F, 0.5F, Bits(0.25F)},
        {3, 0.5F, 0.5F, Bits(1.0F)},    {6, 0.5F, 0.25F, Bits(0.25F)}, // replaces at one level
        {150, 2.5F, 0.0F, 3U},          {150, -2.5F, 0.0F, static_cast<std::uint32_t>(-3)},
        {150, 1.0F, 1.5F, 3U},          {122, 0.0F, 5.0F, 0U}, // first value stays
    };
    for (const Case& c : cases) {
        KestoSoundParameter* set = MakeSet();
        qivKestoSoundParameter_Accumulate(set, c.id, Bits(c.first));
        if (c.second != 0.0F)
            qivKestoSoundParameter_Accumulate(set, c.id, Bits(c.second));
        EXPECT_EQ(qivKestoSoundParameter_GetRaw(set, c.id), c.expected) << c.id;
    }
}

TEST_F(QivKestoSoundParameterTest, ModifierIdsNeedAValueFromTheData)
{
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_Accumulate(set, 12, Bits(0.5F));
    EXPECT_EQ(qivKestoSoundParameter_GetRaw(set, 12), KESTO_PARAMETER_UNSET);
    qivKestoSoundParameter_SetFloat(set, 12, 0.8F);
    qivKestoSoundParameter_Accumulate(set, 12, Bits(0.5F));
    EXPECT_EQ(Float(qivKestoSoundParameter_GetRaw(set, 12)), 0.4F);
}

TEST_F(QivKestoSoundParameterTest, MergeAcrossLevelsFollowsItsOwnRules)
{
    struct Case {
        std::int32_t id;
        std::uint32_t cell;
        std::uint32_t incoming;
        std::int32_t incomingType;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {6, Bits(0.5F), Bits(0.25F), 0, Bits(0.75F)},
        {0, Bits(0.5F), Bits(0.5F), 0, Bits(0.25F)},
        {153, 0U, 1U, 0, 1U},
        {153, 1U, 0U, 0, 1U},
        {126, Bits(1.0F), Bits(2.0F), 0, Bits(1.0F)},
        {126, Bits(1.0F), Bits(2.0F), KESTO_PARAMETER_TYPE_PLAYER, Bits(2.0F)},
        {137, Bits(0.5F), Bits(0.5F), 0, Bits(0.25F)},
        {150, 2U, 3U, 0, 5U},
        {3, KESTO_PARAMETER_UNSET, Bits(100.0F), 0, Bits(100.0F)},
        {3, Bits(100.0F), KESTO_PARAMETER_UNSET, 0, Bits(100.0F)},
    };
    for (const Case& c : cases) {
        std::uint32_t cell = c.cell;
        std::uint8_t flag = 0;
        qivKestoSoundParameter_MergeCell(c.id, &cell, &flag, c.incoming, 1, c.incomingType);
        EXPECT_EQ(cell, c.expected) << c.id;
    }
}

TEST_F(QivKestoSoundParameterTest, IdsWithoutSlotChangeNothingAndReportNothing)
{
    ErrorCapture errors;
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_ClearAllChangedFlags();
    for (std::int32_t id : {100, 125, 154, 9}) {
        qivKestoSoundParameter_SetFloat(set, id, 0.5F);
        qivKestoSoundParameter_SetInt(set, id, 2);
        qivKestoSoundParameter_Accumulate(set, id, Bits(0.5F));
        EXPECT_EQ(qivKestoSoundParameter_GetRaw(set, id), KESTO_PARAMETER_UNSET) << id;
    }
    EXPECT_EQ(qivKestoSoundParameter_IsChanged(set), 0);
    EXPECT_EQ(BlocksInUse(), 0);
    EXPECT_TRUE(errors.Ids().empty());
}

TEST(QivKestoSoundParameterIdsTest, PublicIdsMapOntoInternalOnes)
{
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0}, {1, 3}, {6, 102}, {8, 2}, {9, 106}, {16, 113}, {17, 80}, {22, 85}, {23, 126}, {27, 133},
        {28, -1}, {29, -1}, {30, -1}, {31, 150}, {32, 152}, {33, 137}, {44, 148}, {45, -1}, {-1, -1}};
    for (const auto& [publicId, internal] : cases)
        EXPECT_EQ(qivKestoSoundParameter_MapPublicId(publicId), internal) << publicId;
}

TEST(QivKestoSoundParameterIdsTest, DefaultsOfEachKind)
{
    EXPECT_EQ(qivKestoSoundParameter_GetDefault(0), Bits(1.0F));
    EXPECT_EQ(qivKestoSoundParameter_GetDefault(3), 0U);
    EXPECT_EQ(qivKestoSoundParameter_GetDefault(96), 0xFFFFU);
    EXPECT_EQ(qivKestoSoundParameter_GetDefault(157), 0xFFFFFFFFU);
    EXPECT_EQ(qivKestoSoundParameter_GetDefault(9), KESTO_PARAMETER_UNSET);
    EXPECT_EQ(qivKestoSoundParameter_GetDefault(195), KESTO_PARAMETER_UNSET);
    EXPECT_EQ(qivKestoSoundParameter_GetDefault(211), 0U);
    EXPECT_EQ(qivKestoSoundParameter_GetDefault(212), KESTO_PARAMETER_UNSET);
    EXPECT_EQ(qivKestoSoundParameter_GetDefault(0x10005), 0U);
    EXPECT_EQ(qivKestoSoundParameter_GetDefault(86), Bits(3.1415927F));
    EXPECT_EQ(qivKestoSoundParameter_GetDefault(100), 2U);
}

TEST_F(QivKestoSoundParameterTest, FilterReadersTellWhetherTheFilterActs)
{
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_SetInt(set, 82, 0);
    qivKestoSoundParameter_SetFloat(set, 83, 0.5F);
    KestoBiquad biquad{};
    EXPECT_EQ(qivKestoSoundParameter_GetBiquad(set, &biquad, 0), 1);
    EXPECT_EQ(biquad.enabled, 0);
    qivKestoSoundParameter_SetFloat(set, 80, 0.0F);
    qivKestoSoundParameter_SetFloat(set, 81, 1.0F);
    KestoBandpass bandpass{};
    EXPECT_EQ(qivKestoSoundParameter_GetBandpass(set, &bandpass, 0), 1);
    EXPECT_EQ(bandpass.low_hz, 24.0F);
    EXPECT_EQ(bandpass.high_hz, 24000.0F);
    EXPECT_EQ(bandpass.enabled, 0);
    qivKestoSoundParameter_SetFloat(set, 80, 0.5F);
    qivKestoSoundParameter_GetBandpass(set, &bandpass, 0);
    EXPECT_EQ(bandpass.enabled, 1);
    EXPECT_NEAR(bandpass.low_hz, qivKestoSoundParameter_CutoffToHz(0.5F), 1e-3);
}

TEST_F(QivKestoSoundParameterTest, ExhaustedPoolDropsTheWrite)
{
    ErrorCapture errors;
    KestoSoundParameter* set = MakeSet();
    std::vector<void*> taken;
    while (void* block = qivKestoExParameterBlock_Allocate(nullptr))
        taken.push_back(block);
    errors.Clear();
    qivKestoSoundParameter_SetFloat(set, 0, 0.5F);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2013102377"});
    for (void* block : taken)
        qivKestoExParameterBlock_Free(block);
    EXPECT_EQ(qivKestoSoundParameter_GetRaw(set, 0), KESTO_PARAMETER_UNSET);
}

TEST_F(QivKestoSoundParameterTest, CopyDuplicatesGroupsListsAndTransitions)
{
    KestoSoundParameter* src = MakeSet(4, 4, 8, 6);
    KestoSoundParameter* dst = MakeSet(4, 4, 8, 3);
    qivKestoSoundParameter_SetFloat(src, 0, 0.5F);
    qivKestoSoundParameter_SetFloat(src, 20, 0.25F);
    qivKestoSoundParameter_SetInt(src, 150, 4);
    qivKestoSoundParameter_SetBusSendLevel(src, 3, 0.5F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_AddCategory(src, 7, 1);
    qivKestoSoundParameter_SetTransition(src, 3, 0, 0.0F, 100.0F, 1000, 0, 1.0F, 0, 0, -1);
    qivKestoSoundParameter_SetFloat(dst, 126, 2.0F); // a group the source lacks
    qivKestoSoundParameter_Copy(dst, src);
    EXPECT_EQ(dst->type, 3);
    EXPECT_EQ(Float(qivKestoSoundParameter_GetRaw(dst, 0)), 0.5F);
    EXPECT_EQ(Float(qivKestoSoundParameter_GetRaw(dst, 20)), 0.25F);
    EXPECT_EQ(qivKestoSoundParameter_GetRaw(dst, 150), 4U);
    EXPECT_EQ(dst->groups[KESTO_GROUP_ENVELOPE], nullptr);
    EXPECT_EQ(qivKestoSoundParameter_HasSendGroups(dst), 1U);
    EXPECT_EQ(qivKestoSoundParameter_GetBusSendCount(dst), 1);
    EXPECT_EQ(qivKestoSoundParameter_GetCategoryGroupCount(dst), 1);
    EXPECT_EQ(qivKestoSoundParameter_GetTransitionCount(), 2);
    // The copy owns its groups: changing the source leaves it alone.
    qivKestoSoundParameter_SetFloat(src, 0, 0.75F);
    EXPECT_EQ(Float(qivKestoSoundParameter_GetRaw(dst, 0)), 0.5F);
}

TEST_F(QivKestoSoundParameterTest, GlobalSetLivesWhileItIsUsed)
{
    qivKestoExGlobalParameter_Initialize();
    KestoSoundParameter* global = qivKestoExGlobalParameter_Get();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->type, KESTO_PARAMETER_TYPE_GLOBAL);
    qivKestoExGlobalParameter_Initialize();
    qivKestoExGlobalParameter_Finalize();
    EXPECT_EQ(qivKestoExGlobalParameter_Get(), global);
    qivKestoSoundParameter_ClearAllChangedFlags();
    qivKestoExGlobalParameter_MarkChanged();
    EXPECT_EQ(qivKestoSoundParameter_IsChanged(global), 1);
    qivKestoExGlobalParameter_Finalize();
    EXPECT_EQ(qivKestoExGlobalParameter_Get(), nullptr);
    EXPECT_EQ(qivKestoExGameVariable_IsControlId(0x5FFFF), 0);
}

} // namespace
