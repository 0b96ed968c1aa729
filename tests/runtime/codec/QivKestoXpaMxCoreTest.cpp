#include <gtest/gtest.h>

#include "runtime/codec/QivKestoXpaMxCore.h"
#include "tests/runtime/codec/XpaMxTestStreams.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using XpaMxTestStreams::Make;
using XpaMxTestStreams::Player;

struct Input {
    std::vector<std::uint8_t> bytes;
    std::vector<float> gains; // stream channel major
    std::int32_t first = 0;
    std::int32_t count = 128;
};

class Library {
public:
    Library() { qivXpaMx_InitializeLibrary(); }
    ~Library() { qivXpaMx_FinalizeLibrary(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

struct Mixer {
    Mixer(std::int32_t slots, std::int32_t channels, std::int32_t outputs)
    {
        std::int32_t size = 0;
        qivXpaMx_CalculateWorkSize(slots, channels, outputs, &size);
        work.resize(std::size_t(size));
        result = qivXpaMx_Create(slots, channels, outputs, work.data(), size, &mixer);
    }
    std::vector<std::uint8_t> work;
    QivXpaMxMixer* mixer = nullptr;
    int result = -1;
};

// Every output of `blocks` mixed blocks, one after the other.
std::vector<std::vector<float>> Render(std::int32_t channels, std::int32_t outputs, const std::vector<Input>& inputs,
                                       int blocks)
{
    Library library;
    Mixer m(std::int32_t(inputs.size()), channels, outputs);
    EXPECT_EQ(m.result, QIVXPAMX_OK);
    std::vector<std::unique_ptr<Player>> players;
    for (const Input& in : inputs) {
        players.push_back(std::make_unique<Player>(in.bytes));
        std::int32_t slot = -1;
        EXPECT_EQ(qivXpaMx_AddStream(m.mixer, qivKestoXpaMxStream_GetDecoder(players.back()->get()), &slot),
                  QIVXPAMX_OK);
        QivXpaMxSlot* s = qivXpaMx_GetSlot(m.mixer, slot);
        std::copy(in.gains.begin(), in.gains.end(), s->gains);
        qivXpaMx_SetStreamBand(m.mixer, slot, in.first, in.count);
    }
    std::vector<std::vector<float>> out(static_cast<std::size_t>(outputs));
    std::vector<std::vector<float>> block(std::size_t(outputs), std::vector<float>(128));
    std::vector<float*> pointers;
    for (auto& b : block)
        pointers.push_back(b.data());
    for (int n = 0; n < blocks; ++n) {
        for (auto& p : players)
            qivKestoXpaMxStream_IsActive(p->get());
        std::int32_t samples = -1;
        EXPECT_EQ(qivXpaMx_Mix(m.mixer, pointers.data(), outputs, 128, &samples), QIVXPAMX_OK);
        for (std::int32_t j = 0; j < outputs; ++j)
            out[std::size_t(j)].insert(out[std::size_t(j)].end(), block[std::size_t(j)].begin(),
                                       block[std::size_t(j)].end());
    }
    return out;
}

float Peak(const std::vector<float>& v)
{
    float peak = 0.0f;
    for (float x : v)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

void ExpectClose(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    const float tolerance = 1e-5f * std::max(1.0f, Peak(expected));
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
}

TEST(QivKestoXpaMxCoreTest, CreationChecksItsArguments)
{
    std::vector<std::uint8_t> work(1 << 16);
    QivXpaMxMixer* mixer = nullptr;
    EXPECT_EQ(qivXpaMx_Create(4, 2, 2, work.data(), std::int32_t(work.size()), &mixer),
              QIVXPAMX_ERR_NOT_INITIALIZED);
    Library library;
    struct Case {
        std::int32_t channels;
        std::int32_t outputs;
        std::int32_t size;
        int result;
    };
    const Case cases[] = {
        {256, 2, std::int32_t(work.size()), QIVXPAMX_ERR_RANGE},
        {0, 2, std::int32_t(work.size()), QIVXPAMX_ERR_RANGE},
        {2, 0, std::int32_t(work.size()), QIVXPAMX_ERR_RANGE},
        {255, 1, std::int32_t(work.size()), QIVXPAMX_OK},
        {2, 2, 64, QIVXPAMX_ERR_NO_ROOM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qivXpaMx_Create(4, c.channels, c.outputs, work.data(), c.size, &mixer), c.result)
            << c.channels << " " << c.outputs << " " << c.size;
    EXPECT_EQ(qivXpaMx_Create(4, 2, 2, nullptr, 64, &mixer), QIVXPAMX_ERR_INVALID);
}

TEST(QivKestoXpaMxCoreTest, FullMixerRefusesAStreamWithIndexMinusOne)
{
    Library library;
    Mixer m(1, 2, 2);
    ASSERT_EQ(m.result, QIVXPAMX_OK);
    Player a(Make(2, 1, 1));
    Player b(Make(2, 1, 2));
    std::int32_t slot = -1;
    EXPECT_EQ(qivXpaMx_AddStream(m.mixer, qivKestoXpaMxStream_GetDecoder(a.get()), &slot), QIVXPAMX_OK);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(qivXpaMx_AddStream(m.mixer, qivKestoXpaMxStream_GetDecoder(b.get()), &slot), QIVXPAMX_ERR_NO_ROOM);
    EXPECT_EQ(slot, -1);
    // A freed slot is taken again, with its gains cleared.
    qivXpaMx_GetSlot(m.mixer, 0)->gains[0] = 0.5f;
    EXPECT_EQ(qivXpaMx_RemoveStream(m.mixer, 0), QIVXPAMX_OK);
    EXPECT_EQ(qivXpaMx_AddStream(m.mixer, qivKestoXpaMxStream_GetDecoder(b.get()), &slot), QIVXPAMX_OK);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(qivXpaMx_GetSlot(m.mixer, 0)->gains[0], 0.0f);
    EXPECT_EQ(qivXpaMx_GetSlot(m.mixer, 0)->volume, 1.0f);
    EXPECT_EQ(qivXpaMx_RemoveStream(m.mixer, 1), QIVXPAMX_ERR_INVALID);
    EXPECT_EQ(qivXpaMx_SetStreamBand(m.mixer, 1, 0, 128), QIVXPAMX_ERR_RANGE);
}

TEST(QivKestoXpaMxCoreTest, BlockWithoutStreamReportsNothingAndClearsTheTransforms)
{
    Library library;
    Mixer m(2, 1, 1);
    Player a(Make(1, 1, 3), 1);
    std::int32_t slot = -1;
    qivXpaMx_AddStream(m.mixer, qivKestoXpaMxStream_GetDecoder(a.get()), &slot);
    qivXpaMx_GetSlot(m.mixer, slot)->gains[0] = 1.0f;
    std::vector<float> out(128);
    float* outputs[] = {out.data()};
    std::int32_t samples = 0;
    ASSERT_EQ(qivKestoXpaMxStream_IsActive(a.get()), 1);
    ASSERT_EQ(qivXpaMx_Mix(m.mixer, outputs, 1, 128, &samples), QIVXPAMX_OK);
    EXPECT_EQ(samples, 128);
    EXPECT_GT(Peak(std::vector<float>(qivXpaMx_GetTransformState(m.mixer, 0),
                                      qivXpaMx_GetTransformState(m.mixer, 0) + 128)),
              0.0f);
    qivXpaMx_RemoveStream(m.mixer, slot);
    ASSERT_EQ(qivXpaMx_Mix(m.mixer, outputs, 1, 128, &samples), QIVXPAMX_OK);
    EXPECT_EQ(samples, 0);
    const float* state = qivXpaMx_GetTransformState(m.mixer, 0);
    EXPECT_EQ(Peak(std::vector<float>(state, state + 128)), 0.0f);
    EXPECT_EQ(qivXpaMx_Mix(m.mixer, outputs, 1, 127, &samples), QIVXPAMX_ERR_RANGE);
    EXPECT_EQ(qivXpaMx_Mix(m.mixer, outputs, 0, 128, &samples), QIVXPAMX_ERR_RANGE);
}

TEST(QivKestoXpaMxCoreTest, PausedStreamIsNotMixed)
{
    Library library;
    Mixer m(1, 1, 1);
    Player a(Make(1, 1, 4), 1);
    std::int32_t slot = -1;
    qivXpaMx_AddStream(m.mixer, qivKestoXpaMxStream_GetDecoder(a.get()), &slot);
    qivXpaMx_GetSlot(m.mixer, slot)->gains[0] = 1.0f;
    qivXpaMx_GetSlot(m.mixer, slot)->paused = 1;
    std::vector<float> out(128);
    float* outputs[] = {out.data()};
    std::int32_t samples = -1;
    qivKestoXpaMxStream_IsActive(a.get());
    ASSERT_EQ(qivXpaMx_Mix(m.mixer, outputs, 1, 128, &samples), QIVXPAMX_OK);
    EXPECT_EQ(samples, 0);
}

// A band reaching past the coefficients a stream has, and a stream with more
// channels than the slot has gains for, are mixed only over what exists.
TEST(QivKestoXpaMxCoreTest, StreamIsMixedOnlyOverItsSlotsBandAndChannels)
{
    const auto full = Make(2, 2, 5);
    const auto lowSilent = Make(2, 2, 5, 10);
    const auto banded = Render(2, 1, {{full, {1.0f, 0.0f}, 10, 200}}, 16);
    const auto reference = Render(2, 1, {{lowSilent, {1.0f, 0.0f}}}, 16);
    ASSERT_GT(Peak(reference[0]), 0.0f);
    ExpectClose(banded[0], reference[0]);

    const auto oneChannelSlot = Render(1, 2, {{full, {1.0f, 0.5f}}}, 16);
    const auto bothChannels = Render(2, 2, {{full, {1.0f, 0.5f, 0.0f, 0.0f}}}, 16);
    ExpectClose(oneChannelSlot[0], bothChannels[0]);
    ExpectClose(oneChannelSlot[1], bothChannels[1]);

    const auto negative = Render(2, 1, {{full, {1.0f, 0.0f}, -5, -3}}, 16);
    EXPECT_EQ(Peak(negative[0]), 0.0f);
}

} // namespace
