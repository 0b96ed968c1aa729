#include "runtime/mixer/QivKsrRackVoice.h"

#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/mixer/QivKsrSendRouter.h"

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/mixer/KsrRenderHarness.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// An object-based rack (16 object slots) whose output voice records what it
// is given, beside rack 0; `fallback` names the rack it falls back to.
class ObjectRack {
public:
    explicit ObjectRack(std::int32_t fallback) : harness_(2), capture_(16), fallback_(fallback)
    {
        QivKestoExKsrRackConfig config;
        config.sound_renderer_type = 0x30004;
        config.speaker_mapping = 12;
        config.output_channels = 16;
        config.context = fallback_ >= 0 ? &fallback_ : nullptr;
        work_.resize(std::size_t(qivKestoKsr_ValidateConfig(&config)) + 16);
        id = qivKestoKsrRack_CreateForKcfLinkage(&config, work_.data(), std::int32_t(work_.size()));
    }
    // A rack voice set up for the object rack.
    QivKsrVoice* Voice(std::int32_t channels = 1)
    {
        QivKestoVoiceConfig config{};
        config.channels = channels;
        config.samplingRate = 48000;
        works_.emplace_back(std::size_t(qivKestoVoice_CalculateWorkSize(2, &config)) + 16);
        QivKestoVoice* voice = qivKestoVoice_Create(2, &config, works_.back().data(), std::int32_t(works_.back().size()));
        voices_.push_back(voice);
        std::int32_t rack = id;
        EXPECT_EQ(voice->ops->setUp(voice->handle, channels, 48000, &rack), 1);
        return static_cast<QivKsrVoice*>(voice->handle);
    }
    ~ObjectRack()
    {
        for (QivKestoVoice* voice : voices_)
            qivKestoVoice_Destroy(voice);
        // The rack lives in this object's work.
        qivKestoKsr_DestroyKcfLinkedRacks();
    }
    QivKsrVoiceList* List(std::int32_t rackId) { return &qivKestoKsr_GetRack(rackId)->mixer->voices; }

    std::int32_t id = -1;

private:
    KsrRenderHarness harness_;
    CaptureOutput capture_;
    std::int32_t fallback_;
    std::vector<std::uint8_t> work_;
    std::vector<std::vector<std::uint8_t>> works_;
    std::vector<QivKestoVoice*> voices_;
};

} // namespace

TEST(QivKsrRackVoice, MonoVoiceWaitsOnTheFallbackRackForAnObjectSlot)
{
    ObjectRack racks(0);
    ASSERT_GE(racks.id, 0);
    std::vector<std::int32_t> slots;
    for (int i = 0; i < 16; ++i)
        slots.push_back(qivKestoKsr_AllocateObjectSlot(racks.id));
    EXPECT_EQ(qivKestoKsr_GetFreeObjectSlots(racks.id), 0);

    QivKsrVoice* v = racks.Voice();
    EXPECT_EQ(v->objectMode, 0u);
    EXPECT_EQ(v->objectRack, racks.id);
    EXPECT_EQ(qivKsrRackVoice_GetRackId(v), 0);
    qivKsrRackVoice_Start(v);
    EXPECT_EQ(v->list, racks.List(0));
    qivKsrRackVoice_Execute(v);
    EXPECT_EQ(v->list, racks.List(0));

    qivKestoKsr_FreeObjectSlot(racks.id, slots[5]);
    qivKsrRackVoice_Execute(v);
    EXPECT_EQ(v->objectMode, 1u);
    EXPECT_EQ(v->objectSlot, 5);
    EXPECT_EQ(qivKsrRackVoice_GetRackId(v), racks.id);
    EXPECT_EQ(v->list, racks.List(racks.id));
    EXPECT_EQ(qivKestoKsr_GetFreeObjectSlots(racks.id), 0);

    // Its end gives the slot back.
    qivKsrVoice_Stop(v);
    qivKsrRackVoice_Execute(v);
    EXPECT_EQ(qivKestoKsr_GetFreeObjectSlots(racks.id), 1);
    qivKsrRackVoice_Execute(v);
    EXPECT_EQ(qivKestoKsr_GetFreeObjectSlots(racks.id), 1);
}

TEST(QivKsrRackVoice, WithoutSlotOrFallbackTheVoiceFinishesWithCodeTwo)
{
    ObjectRack racks(-1);
    ASSERT_GE(racks.id, 0);
    for (int i = 0; i < 16; ++i)
        qivKestoKsr_AllocateObjectSlot(racks.id);
    QivKsrVoice* v = racks.Voice();
    qivKsrRackVoice_Start(v);
    qivKsrRackVoice_Execute(v);
    EXPECT_EQ(v->finishCode, QIVKSR_FINISH_NO_OBJECT_SLOT);
    qivKsrRackVoice_Execute(v);
    EXPECT_EQ(v->status & QIVKSR_VOICE_PLAYING, 0u);
    EXPECT_EQ(qivKsrRackVoice_GetInterface()->isFinished(v), 1);
    EXPECT_EQ(qivKsrRackVoice_GetInterface()->getFinishCode(v), 2);
}

TEST(QivKsrRackVoice, ObjectVoiceSendsItsFirstColumnToItsSlot)
{
    ErrorCapture errors;
    ObjectRack racks(0);
    ASSERT_GE(racks.id, 0);
    for (int i = 0; i < 3; ++i)
        qivKestoKsr_AllocateObjectSlot(racks.id);
    QivKsrVoice* v = racks.Voice(2);
    EXPECT_EQ(errors.Count("W2023101001"), 1);
    EXPECT_EQ(errors.Messages().back(), "W2023101001:2 ch audio is played as Object based audio.");
    ASSERT_EQ(v->objectSlot, 3);
    const float left[2] = {0.5F, 0.25F}, right[2] = {0.75F, 0.0F};
    const float* rows[2] = {left, right};
    qivKsrRackVoice_SetSendLevels(v, 2, 2, rows);
    const float* matrix = v->staged.router->targetMatrix;
    const std::int32_t outputs = v->staged.router->numOutputs;
    EXPECT_EQ(matrix[0], 0.0F);
    EXPECT_EQ(matrix[3], 0.5F);
    EXPECT_EQ(matrix[1], 0.25F);
    EXPECT_EQ(matrix[outputs + 0], 0.0F);
    EXPECT_EQ(matrix[outputs + 3], 0.75F);
    EXPECT_EQ(qivKsrRackVoice_GetInterface()->getLayoutCode(v), 17);
}
