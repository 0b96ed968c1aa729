#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/ParameterSetFixture.h"

namespace {

using SendList = std::vector<std::pair<std::uint32_t, float>>;

class QivKestoSoundParameterBusTest : public ParameterSetFixture {
protected:
    // (bus or key, level) of every entry in order.
    static std::vector<std::pair<std::uint32_t, float>> Sends(const KestoSoundParameter* set)
    {
        std::vector<std::pair<std::uint32_t, float>> out;
        for (std::int32_t i = 0; i < qivKestoSoundParameter_GetBusSendCount(set); ++i) {
            KestoBusSend send{};
            qivKestoSoundParameter_GetBusSend(set, i, &send);
            out.emplace_back(send.bus != KESTO_BUS_BY_KEY ? send.bus : 0x10000U + send.key, send.level);
        }
        return out;
    }
};


TEST_F(QivKestoSoundParameterBusTest, EntriesStayOrderedByBusThenByKey)
{
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_SetBusSendLevel(set, KESTO_BUS_BY_KEY, 0.1F, 5);
    for (std::uint16_t bus : {3, 1, 65534, 2})
        qivKestoSoundParameter_SetBusSendLevel(set, bus, 1.0F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_SetBusSendLevel(set, KESTO_BUS_BY_KEY, 0.2F, 2);
    EXPECT_EQ(Sends(set), (SendList{{1, 1.0F}, {2, 1.0F}, {3, 1.0F}, {65534, 1.0F}, {0x10002, 0.2F}, {0x10005, 0.1F}}));
}

TEST_F(QivKestoSoundParameterBusTest, MultiplyActsOnlyOnAnExistingEntry)
{
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_UpdateBusSend(set, 2, 0, 1, 1, 0.5F, 0, 0.0F);
    EXPECT_EQ(Sends(set), (SendList{{2, 0.5F}}));
    qivKestoSoundParameter_SetBusSendLevel(set, 2, 1.0F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_UpdateBusSend(set, 2, 0, 1, 1, 0.5F, 0, 0.0F);
    qivKestoSoundParameter_UpdateBusSend(set, 2, 0, 1, 1, 0.5F, 0, 0.0F);
    EXPECT_EQ(Sends(set), (SendList{{2, 0.25F}}));
}

TEST_F(QivKestoSoundParameterBusTest, FullListRefusesANewBus)
{
    ErrorCapture errors;
    KestoSoundParameter* set = MakeSet(4, 4, 1);
    EXPECT_EQ(qivKestoSoundParameter_SetBusSendLevel(set, 1, 1.0F, KESTO_BUS_BY_KEY), 1);
    EXPECT_EQ(qivKestoSoundParameter_SetBusSendLevel(set, 2, 1.0F, KESTO_BUS_BY_KEY), 0);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2014080131"});
    EXPECT_EQ(Sends(set), (SendList{{1, 1.0F}}));
}

TEST_F(QivKestoSoundParameterBusTest, MergeCombinesEqualBusesAndKeepsOrder)
{
    KestoSoundParameter* target = MakeSet();
    KestoSoundParameter* incoming = MakeSet();
    qivKestoSoundParameter_SetBusSendLevel(target, 1, 0.5F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_SetBusSendLevel(incoming, 4, 1.0F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_SetBusSendLevel(incoming, 1, 0.5F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_SetBusSendLevel(incoming, KESTO_BUS_BY_KEY, 0.3F, 9);
    qivKestoSoundParameter_MergeBusSends(target, incoming);
    EXPECT_EQ(Sends(target), (SendList{{1, 0.25F}, {4, 1.0F}, {0x10009, 0.3F}}));

    // An empty target takes the incoming list as it is.
    KestoSoundParameter* empty = MakeSet();
    qivKestoSoundParameter_MergeBusSends(empty, incoming);
    EXPECT_EQ(Sends(empty), Sends(incoming));
}

TEST_F(QivKestoSoundParameterBusTest, MergeOverflowReportsAndKeepsTheTarget)
{
    ErrorCapture errors;
    KestoSoundParameter* target = MakeSet(4, 4, 2);
    KestoSoundParameter* incoming = MakeSet(4, 4, 2);
    qivKestoSoundParameter_SetBusSendLevel(target, 1, 0.5F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_SetBusSendLevel(target, 2, 0.5F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_SetBusSendLevel(incoming, 0, 1.0F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_SetBusSendLevel(incoming, 5, 1.0F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_SetCurrentCueName("footstep_grass", "Field");
    qivKestoSoundParameter_MergeBusSends(target, incoming);
    ASSERT_EQ(errors.Ids(), std::vector<std::string>{"E2014080431"});
    EXPECT_NE(errors.Messages()[0].find("(Cue:footstep_grass)"), std::string::npos) << errors.Messages()[0];
    EXPECT_EQ(Sends(target), (SendList{{1, 0.5F}, {2, 0.5F}}));

    // The rest of either list that does not fit has its own report.
    errors.Clear();
    KestoSoundParameter* small = MakeSet(4, 4, 2);
    KestoSoundParameter* more = MakeSet(4, 4, 3);
    qivKestoSoundParameter_SetBusSendLevel(small, 1, 0.5F, KESTO_BUS_BY_KEY);
    for (std::uint16_t bus : {2, 3, 4})
        qivKestoSoundParameter_SetBusSendLevel(more, bus, 1.0F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_MergeBusSends(small, more);
    KestoSoundParameter* late = MakeSet(4, 4, 2);
    qivKestoSoundParameter_SetBusSendLevel(late, 0, 1.0F, KESTO_BUS_BY_KEY);
    qivKestoSoundParameter_MergeBusSends(more, late);
    EXPECT_EQ(errors.Ids(), (std::vector<std::string>{"E2014080432", "E2014080433"}));
    EXPECT_EQ(Sends(small), (SendList{{1, 0.5F}}));
}

TEST_F(QivKestoSoundParameterBusTest, CategoryGroupEntryModes)
{
    ErrorCapture errors;
    KestoCategoryGroupEntry list[2] = {};
    std::uint8_t count = 0;
    EXPECT_EQ(qivKestoSoundParameter_AddCategoryGroupEntry(list, 2, &count, 5, 1, 2), 1);
    EXPECT_EQ(qivKestoSoundParameter_AddCategoryGroupEntry(list, 2, &count, 6, 1, 2), 0);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2013102177"});
    EXPECT_EQ(qivKestoSoundParameter_AddCategoryGroupEntry(list, 2, &count, 6, 1, 1), 1);
    EXPECT_EQ(list[0].category, 5);
    EXPECT_EQ(qivKestoSoundParameter_AddCategoryGroupEntry(list, 2, &count, 6, 1, 0), 1);
    EXPECT_EQ(list[0].category, 6);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(qivKestoSoundParameter_AddCategoryGroupEntry(list, 2, &count, 9, 2, 2), 1);
    EXPECT_EQ(qivKestoSoundParameter_AddCategoryGroupEntry(list, 2, &count, 9, 3, 2), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(QivKestoSoundParameterBusTest, CategoryGroupSlots)
{
    KestoSoundParameter* set = MakeSet();
    for (std::uint16_t group = 0; group < 9; ++group)
        qivKestoSoundParameter_SetCategoryGroupSlot(set, group, static_cast<std::uint16_t>(10 + group));
    EXPECT_EQ(qivKestoSoundParameter_HasCategoryGroupSlot(set, (7 << 16) | 1), 1);
    EXPECT_EQ(qivKestoSoundParameter_HasCategoryGroupSlot(set, (8 << 16) | 18), 0); // ninth dropped
    EXPECT_EQ(qivKestoSoundParameter_IsCategorySelected(set, nullptr, (3 << 16) | 13), 1);
    EXPECT_EQ(qivKestoSoundParameter_IsCategorySelected(set, nullptr, (3 << 16) | 14), 0);

    // 0xFFFF empties an existing slot; for a new group it takes a slot that
    // selects no real category.
    qivKestoSoundParameter_SetCategoryGroupSlot(set, 3, 0xFFFF);
    EXPECT_EQ(qivKestoSoundParameter_HasCategoryGroupSlot(set, 3 << 16), 0);
    qivKestoSoundParameter_SetCategoryGroupSlot(set, 20, 0xFFFF);
    EXPECT_EQ(qivKestoSoundParameter_IsCategorySelected(set, nullptr, (20 << 16) | 4), 0);

    // A group the set does not name is looked up in the other set.
    KestoSoundParameter* other = MakeSet();
    qivKestoSoundParameter_SetCategoryGroupSlot(other, 30, 2);
    EXPECT_EQ(qivKestoSoundParameter_IsCategorySelected(set, other, (30 << 16) | 2), 1);
    EXPECT_EQ(qivKestoSoundParameter_IsCategorySelected(set, other, -1), 1);
}

TEST_F(QivKestoSoundParameterBusTest, IgnoredCategoriesNeedBothArrays)
{
    ErrorCapture errors;
    const std::int32_t values[1] = {4};
    qivKestoSoundParameter_SetIgnoredCategories(nullptr, values, 1);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"W2023062600"});
    qivKestoSoundParameter_ClearIgnoredCategories();
    EXPECT_EQ(qivKestoSoundParameter_GetIgnoredCategoryValue(0), 0);
}

} // namespace
