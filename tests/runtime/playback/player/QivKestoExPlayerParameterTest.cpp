#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/playback/spatial/QivKestoEx3dObjects.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerParameter.h"
#include "runtime/playback/parameter/QivKestoExTaven.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/ParameterSetFixture.h"

namespace {


class QivKestoExPlayerParameterTest : public ParameterSetFixture {
protected:
    QivKestoExPlayerParameter* MakeStore(const QivKestoExPlayerConfig* config = nullptr)
    {
        memory_.assign(qivKestoExPlayerParameter_CalculateWorkSize(config) / 8 + 1, 0);
        // An odd start shows that the store aligns itself and its TAVEN list.
        return qivKestoExPlayerParameter_Create(config, reinterpret_cast<unsigned char*>(memory_.data()) + 1);
    }

private:
    std::vector<std::uint64_t> memory_;
};

TEST_F(QivKestoExPlayerParameterTest, OneEntryPerIdAndSixtyFourAtMost)
{
    ErrorCapture errors;
    QivKestoExPlayerParameter* store = MakeStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(qivKestoExPlayerParameter_SetFloat32(store, 0, 0.5F), 1);
    EXPECT_EQ(qivKestoExPlayerParameter_SetFloat32(store, 0, 0.25F), 1);
    EXPECT_EQ(store->entryCount, 1);
    EXPECT_EQ(qivKestoExPlayerParameter_GetValue(store, 0), std::bit_cast<std::uint32_t>(0.25F));
    for (std::int32_t id = 1; id < 64; ++id)
        ASSERT_EQ(qivKestoExPlayerParameter_SetInt32(store, 1000 + id, id), 1);
    EXPECT_EQ(qivKestoExPlayerParameter_SetInt32(store, 5000, 1), 0);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2013100924"});
    // A held id still changes when the table is full.
    EXPECT_EQ(qivKestoExPlayerParameter_SetFloat32(store, 0, 1.0F), 1);
    // Removing moves the last entry into the hole.
    qivKestoExPlayerParameter_RemoveParameter(store, 0);
    EXPECT_EQ(store->entryCount, 63);
    EXPECT_EQ(store->entries[0].id, 1063);
    EXPECT_EQ(store->entries[63].id, -1);
}

TEST_F(QivKestoExPlayerParameterTest, BusSendsUpdateHeldBusesWhenFull)
{
    ErrorCapture errors;
    QivKestoExPlayerParameter* store = MakeStore();
    for (std::int32_t bus = 0; bus < 8; ++bus)
        ASSERT_EQ(qivKestoExPlayerParameter_SetBusSendLevel(store, bus, 0.5F, -1), 1);
    EXPECT_EQ(qivKestoExPlayerParameter_SetBusSendLevel(store, 8, 0.5F, -1), 0);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2014080530"});
    EXPECT_EQ(qivKestoExPlayerParameter_SetBusSendLevel(store, 3, 0.75F, -1), 1);
    EXPECT_EQ(store->busSendCount, 8);
    EXPECT_EQ(store->busSends[3].level, 0.75F);
}

TEST_F(QivKestoExPlayerParameterTest, NinthSelectorFailsAndKnownSelectorTakesTheNewLabel)
{
    ErrorCapture errors;
    QivKestoExPlayerParameter* store = MakeStore();
    for (std::uint16_t selector = 0; selector < 8; ++selector)
        ASSERT_EQ(qivKestoExPlayerParameter_SetSelectorLabel(store, selector, 1), 1);
    EXPECT_EQ(qivKestoExPlayerParameter_SetSelectorLabel(store, 2, 7), 1);
    EXPECT_EQ(store->selectorLabels[2], 0x00020007U);
    EXPECT_EQ(qivKestoExPlayerParameter_SetSelectorLabel(store, 9, 1), 0);
    EXPECT_EQ(errors.Ids(), std::vector<std::string>{"E2013101051"});
}

TEST_F(QivKestoExPlayerParameterTest, TavenListTakesItsCapacityFromTheConfiguration)
{
    QivKestoExPlayerConfig config;
    config.max_tavens = 3;
    QivKestoExPlayerParameter* store = MakeStore(&config);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(store) % 8, 0U);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(store->tavens) % 8, 0U);
    EXPECT_EQ(store->tavenCapacity, 3);
    EXPECT_EQ(store->tavens[2], 0xFFFF);
    for (std::uint16_t id : {4, 5, 4, 6})
        EXPECT_EQ(qivKestoExPlayerParameter_AttachTaven(store, id), 1);
    EXPECT_EQ(qivKestoExPlayerParameter_AttachTaven(store, 7), 0);
    EXPECT_EQ(store->tavenCount, 3);
}

TEST_F(QivKestoExPlayerParameterTest, PartialResetKeepsSoundParametersOnly)
{
    QivKestoExPlayerParameter* store = MakeStore();
    qivKestoExPlayerParameter_SetFloat32(store, 0x10003, 0.5F);
    qivKestoExPlayerParameter_SetFloat32(store, 0, 0.5F);
    qivKestoExPlayerParameter_SetFloat32(store, 0x60001, 0.5F);
    qivKestoExPlayerParameter_SetFloat32(store, 3, 1200.0F);
    qivKestoExPlayerParameter_SetBusSendLevel(store, 1, 0.5F, -1);
    qivKestoExPlayerParameter_AttachTaven(store, 2);
    qivKestoExPlayerParameter_SetStartTime(store, 7000);
    qivKestoExPlayerParameter_PartialReset(store);
    ASSERT_EQ(store->entryCount, 2);
    EXPECT_EQ(store->entries[0].id, 0);
    EXPECT_EQ(store->entries[1].id, 3);
    EXPECT_EQ(store->entries[2].id, -1);
    EXPECT_EQ(qivKestoExPlayerParameter_GetValue(store, 0x10003), KESTO_PARAMETER_UNSET);
    EXPECT_EQ(store->busSendCount, 0);
    EXPECT_EQ(store->tavenCount, 0);
    EXPECT_EQ(store->startTime, 7000);
}

TEST_F(QivKestoExPlayerParameterTest, ApplyCopiesWhatIsSetAndSkipsTheUnsetMarker)
{
    QivKestoExPlayerParameter* store = MakeStore();
    qivKestoExPlayerParameter_SetFloat32(store, 0, 0.5F);
    qivKestoExPlayerParameter_SetValue(store, 3, KESTO_PARAMETER_UNSET);
    qivKestoExPlayerParameter_SetFloat32(store, 0x10004, 0.75F);
    qivKestoExPlayerParameter_SetBusSendLevel(store, 2, 0.25F, -1);
    qivKestoExPlayerParameter_AttachTaven(store, 9);
    qivKestoExPlayerParameter_SetSamplePosition(store, 480);
    qivKestoExPlayerParameter_SetStartTime(store, 2000);
    KestoSoundParameter* set = MakeSet();
    qivKestoSoundParameter_ClearChangedFlags(set);
    qivKestoExPlayerParameter_ApplyTo(set, store, 1);
    EXPECT_EQ(qivKestoSoundParameter_GetRaw(set, 0), std::bit_cast<std::uint32_t>(0.5F));
    EXPECT_EQ(qivKestoSoundParameter_GetRaw(set, 3), KESTO_PARAMETER_UNSET);
    EXPECT_EQ(qivKestoSoundParameter_GetRaw(set, 0x10004), std::bit_cast<std::uint32_t>(0.75F));
    KestoBusSend send{};
    ASSERT_EQ(qivKestoSoundParameter_GetBusSendCount(set), 1);
    qivKestoSoundParameter_GetBusSend(set, 0, &send);
    EXPECT_EQ(send.bus, 2);
    EXPECT_EQ(send.level, 0.25F);
    EXPECT_EQ(qivKestoSoundParameter_GetAttachedTavenIndex(set, 0), 9);
    EXPECT_EQ(qivKestoSoundParameter_GetStartPosition(set), 480);
    EXPECT_EQ(qivKestoSoundParameter_GetStartTime(set), 2000);
    EXPECT_EQ(qivKestoSoundParameter_IsChanged(set), 1);
}

TEST_F(QivKestoExPlayerParameterTest, ThreeDReferencesAreCountedAndReleasedByReset)
{
    auto first = std::make_unique<QivKestoEx3dSourceObj>();
    auto second = std::make_unique<QivKestoEx3dSourceObj>();
    auto listener = std::make_unique<QivKestoEx3dListenerObj>();
    QivKestoExPlayerParameter* store = MakeStore();
    qivKestoExPlayerParameter_Set3dSource(store, first.get());
    qivKestoExPlayerParameter_Set3dSource(store, first.get());
    qivKestoExPlayerParameter_Set3dListener(store, listener.get());
    EXPECT_EQ(first->playerReferences.load(), 1);
    qivKestoExPlayerParameter_Set3dSource(store, second.get());
    EXPECT_EQ(first->playerReferences.load(), 0);
    EXPECT_EQ(second->playerReferences.load(), 1);
    qivKestoExPlayerParameter_PartialReset(store);
    EXPECT_EQ(second->playerReferences.load(), 1);
    qivKestoExPlayerParameter_Reset(store);
    EXPECT_EQ(second->playerReferences.load(), 0);
    EXPECT_EQ(listener->playerReferences.load(), 0);
    EXPECT_EQ(store->source, nullptr);
}

} // namespace
