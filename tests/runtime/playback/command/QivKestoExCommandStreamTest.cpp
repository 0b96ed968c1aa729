#include "runtime/playback/command/QivKestoExCommandStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "build/tables/MakeCommandTable.h"
#include "build/tom/KfTomBase.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/ParameterSetFixture.h"
#include "tests/runtime/SampleKcf.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Ids = std::vector<std::string>;
using Qivx::Zel2::QivKestoForge::KfTomObjects::KfTomCommand;
namespace Tables = Qivx::Zel2::TomToBinary::MakeBinaryTable;

struct Spec {
    Spec(std::int32_t code, std::vector<std::int32_t> ints = {}, std::vector<float> floats = {}, float range = 0.0F)
        : code(code), ints(std::move(ints)), floats(std::move(floats)), range(range)
    {
    }
    std::int32_t code;
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
    float range;
};

// Streams as the build writes them.
Bytes Encode(std::initializer_list<Spec> specs, std::int32_t binaryType = Qivx::Zel2::TomToBinary::kBinaryNormal)
{
    Tables::MakeBinaryTableBase base;
    base.binaryType = binaryType;
    base.propertys = std::make_shared<Tables::Propertys>();
    std::vector<std::unique_ptr<KfTomCommand>> commands;
    KfTomCommand::List list;
    for (const Spec& spec : specs) {
        commands.push_back(std::make_unique<KfTomCommand>());
        commands.back()->SetCode(spec.code);
        commands.back()->SetIntParams(spec.ints);
        commands.back()->SetFloatParams(spec.floats);
        commands.back()->SetValue1(spec.range);
        list.push_back(commands.back().get());
    }
    Tables::MakeCommandTable maker(base);
    return maker.MakeCommandBytes(nullptr, list);
}

// A record of a code the build no longer writes.
Bytes Record(std::uint16_t code, Bytes payload)
{
    const auto size = static_cast<std::uint8_t>(payload.size());
    payload.insert(payload.begin(), {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), size});
    return payload;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

float ReadFloat(const KestoSoundParameter* set, std::int32_t id)
{
    const std::uint32_t* cell = nullptr;
    const std::uint8_t* flag = nullptr;
    if (qivKestoSoundParameter_Find(set, id, &cell, &flag) == 0 || *cell == KESTO_PARAMETER_UNSET)
        return NAN;
    float value = 0.0F;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

std::uint64_t g_clockUs = 0;
std::uint64_t ReadClock(void*) { return g_clockUs; }

class CommandStreamTest : public ParameterSetFixture {
protected:
    void SetUp() override
    {
        ParameterSetFixture::SetUp();
        rngWork_.assign(static_cast<std::size_t>(qivKestoRandom_CalculateWorkSize()) / 8 + 1, 0);
        rng_ = qivKestoRandom_Create(rngWork_.data(), static_cast<std::int32_t>(rngWork_.size() * 8));
        qivKestoRandom_SetSeed(rng_, 12345);
        engine_ = QivKestoCueEngineContext{};
        engine_.rng = rng_;
    }
    void TearDown() override
    {
        qivKestoRandom_Destroy(rng_);
        qivKestoLog_SetTimerCallback(nullptr, nullptr);
        ParameterSetFixture::TearDown();
    }

    std::int32_t Run(KestoSoundParameter* set, Bytes& stream, std::int32_t mode = QIVKESTO_COMMAND_MODE_LEVEL)
    {
        const QivKestoExCommandBytes bytes{stream.data(), static_cast<std::uint32_t>(stream.size()), stream.data()};
        std::int32_t proceed = -1;
        qivKestoExParameterCommand_Apply(set, &bytes, &engine_, nullptr, mode, &proceed);
        return proceed;
    }

    void At(std::uint64_t microseconds)
    {
        g_clockUs = microseconds;
        qivKestoLog_SetTimerCallback(ReadClock, nullptr);
        qivKestoLog_UpdateTimeStamp();
    }

    ErrorCapture errors_;
    std::vector<std::uint64_t> rngWork_;
    QivKestoExRngHn rng_ = nullptr;
    QivKestoCueEngineContext engine_{};
};

TEST_F(CommandStreamTest, CommandsSetTheirParametersWithinTheirRanges)
{
    struct Case {
        const char* what;
        Bytes stream;
        std::int32_t id;
        float lo, hi;
        std::int32_t proceeds;
    };
    const std::vector<Case> cases = {
        {"87 sets volume in hundredths", Record(87, {0, 50}), 0, 0.5F, 0.5F, 1},
        {"2 sets volume in ten-thousandths", Record(2, {0x13, 0x88}), 0, 0.5F, 0.5F, 1},
        {"146 sets volume as a float", Encode({{146, {}, {0.5F}}}), 0, 0.5F, 0.5F, 1},
        {"4 draws volume below 1", Record(4, {0x09, 0xC4}), 0, 0.75F, 1.0F, 1},
        {"8 draws pitch inside the pitch limits", Encode({{5, {}, {0.0F}, 3000.0F}}), 3, -2400.0F, 2400.0F, 1},
        {"43 at 100 always plays", Encode({{43, {}, {1.0F}}}, Qivx::Zel2::TomToBinary::kBinaryPreview), -1, 0, 0, 1},
        {"43 at 0 never plays", Encode({{43, {}, {0.0F}}}), -1, 0, 0, 0},
        {"code 0 ends the stream", Join({Encode({{146, {}, {0.5F}}, {0}}), Record(87, {0, 90})}), 0, 0.5F, 0.5F, 1},
        {"a cut record ends the stream", Join({Record(87, {0, 50}), Bytes{0x00, 0x57, 0x02, 0x00}}), 0, 0.5F, 0.5F,
         1},
        {"unknown code skipped by its length",
         Join({Record(200, {0x00, 0x92, 0x04}), Encode({{146, {}, {0.25F}}})}), 0, 0.25F, 0.25F, 1},
    };
    for (const Case& c : cases) {
        KestoSoundParameter* set = MakeSet();
        bool seenLow = false;
        bool seenHigh = false;
        for (int draw = 0; draw < 200; ++draw) {
            Bytes stream = c.stream;
            EXPECT_EQ(Run(set, stream), c.proceeds) << c.what;
            if (c.id < 0)
                continue;
            const float value = ReadFloat(set, c.id);
            ASSERT_GE(value, c.lo) << c.what;
            ASSERT_LE(value, c.hi) << c.what;
            const float middle = (c.lo + c.hi) / 2.0F;
            seenLow = seenLow || value <= middle;
            seenHigh = seenHigh || value >= middle;
        }
        if (c.id >= 0) {
            EXPECT_TRUE(seenLow && seenHigh) << c.what << ": draws do not spread over the range";
        }
    }
    EXPECT_EQ(errors_.Count("W2010022401"), 200);
    EXPECT_EQ(errors_.Messages().back(), "W2010022401:Not support parameter(200)");
}

TEST_F(CommandStreamTest, ProhibitionRefusesARepeatWithinItsTimeAndRenewsTheStamp)
{
    KestoSoundParameter* set = MakeSet();
    Bytes stream = Encode({{120, {500}}});
    ASSERT_EQ(stream.size(), 13U);
    At(10'000'000);
    EXPECT_EQ(Run(set, stream), 1);
    const Bytes firstStamp(stream.begin() + 5, stream.end());
    EXPECT_EQ(firstStamp, (Bytes{0, 0, 0, 0, 0, 0x98, 0x96, 0x80}));
    At(10'300'000);
    EXPECT_EQ(Run(set, stream), 0);
    EXPECT_EQ(Bytes(stream.begin() + 5, stream.end()), firstStamp);
    At(10'600'000);
    EXPECT_EQ(Run(set, stream), 1);
    EXPECT_EQ(Bytes(stream.begin() + 5, stream.end()), (Bytes{0, 0, 0, 0, 0, 0xA1, 0xBE, 0x40}));

    // Category set-up hands the stamp's place and time to its caller.
    Bytes category = Encode({{120, {250}}});
    QivKestoExCueLimitRecord record{};
    const QivKestoExCommandBytes categoryBytes{category.data(), static_cast<std::uint32_t>(category.size()),
                                               category.data()};
    std::int32_t proceeds = -1;
    qivKestoExParameterCommand_Apply(set, &categoryBytes, nullptr, &record, QIVKESTO_COMMAND_MODE_CATEGORY, &proceeds);
    EXPECT_EQ(proceeds, 1);
    EXPECT_EQ(record.stamp, category.data() + 5);
    EXPECT_EQ(record.prohibition_ms, 250);

    // Read-only data keeps its stamp: nothing is written, nothing refused.
    Bytes frozen = Encode({{120, {500}}});
    const QivKestoExCommandBytes bytes{frozen.data(), static_cast<std::uint32_t>(frozen.size()), nullptr};
    std::int32_t proceed = -1;
    for (int i = 0; i < 2; ++i) {
        qivKestoExParameterCommand_Apply(set, &bytes, &engine_, nullptr, QIVKESTO_COMMAND_MODE_LEVEL, &proceed);
        EXPECT_EQ(proceed, 1);
    }
    EXPECT_EQ(frozen, Encode({{120, {500}}}));
}

TEST_F(CommandStreamTest, CuePriorityAndLimitValuesReachThePlaybackAndRecord)
{
    KestoSoundParameter* set = MakeSet();
    QivKestoExPlaybackInfo playback{};
    engine_.playback = &playback;
    Bytes stream = Join({Encode({{80, {0, 200}}, {80, {0, 100}}, {80, {1, 3}}}), Record(73, {0, 2, 0, 5})});
    QivKestoExCueLimitRecord record{};
    const QivKestoExCommandBytes bytes{stream.data(), static_cast<std::uint32_t>(stream.size()), nullptr};
    std::int32_t proceed = -1;
    qivKestoExParameterCommand_Apply(set, &bytes, &engine_, &record, QIVKESTO_COMMAND_MODE_LEVEL, &proceed);
    EXPECT_EQ(proceed, 1);
    EXPECT_EQ(playback.cue_priority, 303U);
    EXPECT_EQ(playback.cue_limit_flag, 1);
    EXPECT_EQ(record.count, 2);
    EXPECT_EQ(record.list_index, 5);

    // Without cue context the playback is left alone.
    playback.cue_priority = 0;
    qivKestoExParameterCommand_Apply(set, &bytes, &engine_, &record, QIVKESTO_COMMAND_MODE_PLAIN, &proceed);
    EXPECT_EQ(playback.cue_priority, 0U);
}

TEST_F(CommandStreamTest, ARefusedCueLimitCancelsAndEndsTheStream)
{
    // The modules' own services come back afterwards for the tests that follow.
    const QivKestoExCommandServices installed = qivKestoExParameterCommand_GetServices();
    QivKestoExCommandServices services{};
    services.register_cue_limit = [](QivKestoCueEngineContext*, QivKestoExCueLimitRecord* record) {
        return record->count < 4 ? 1 : 0;
    };
    qivKestoExParameterCommand_SetServices(&services);
    KestoSoundParameter* set = MakeSet();
    QivKestoExPlaybackInfo playback{};
    engine_.playback = &playback;
    for (const std::uint8_t count : {std::uint8_t{3}, std::uint8_t{4}}) {
        Bytes stream = Join({Record(73, {0, count, 0, 0}), Encode({{80, {0, 9}}})});
        const QivKestoExCommandBytes bytes{stream.data(), static_cast<std::uint32_t>(stream.size()), nullptr};
        QivKestoExCueLimitRecord record{};
        std::int32_t proceeds = -1;
        playback.cue_priority = 0;
        qivKestoExParameterCommand_Apply(set, &bytes, &engine_, &record, QIVKESTO_COMMAND_MODE_LEVEL, &proceeds);
        EXPECT_EQ(proceeds, count < 4 ? 1 : 0);
        EXPECT_EQ(playback.cue_priority, count < 4 ? 9U : 0U) << "nothing after a cancel is read";
    }
    qivKestoExParameterCommand_SetServices(&installed);
}

TEST_F(CommandStreamTest, EndOfStreamDefaultsFollowTheMode)
{
    KestoSoundParameter* track = MakeSet();
    Bytes stream = Record(83, {0x13, 0x88});
    EXPECT_EQ(Run(track, stream, QIVKESTO_COMMAND_MODE_TRACK), 1);
    EXPECT_FLOAT_EQ(ReadFloat(track, 12), 0.5F);
    EXPECT_FLOAT_EQ(ReadFloat(track, 13), 0.0F);

    KestoSoundParameter* plain = MakeSet();
    Bytes empty;
    EXPECT_EQ(Run(plain, empty, QIVKESTO_COMMAND_MODE_PLAIN), 1);
    EXPECT_TRUE(std::isnan(ReadFloat(plain, 12)));
}

TEST_F(CommandStreamTest, VolumeFormsRunOnlyVolumeCommands)
{
    KestoSoundParameter* set = MakeSet();
    Bytes stream = Join({Record(87, {0, 50}), Record(5, {0, 3})});
    const QivKestoExCommandBytes bytes{stream.data(), static_cast<std::uint32_t>(stream.size()), nullptr};
    qivKestoExParameterCommand_ApplyVolume(&bytes, set, rng_);
    EXPECT_FLOAT_EQ(ReadFloat(set, 0), 0.5F);
    EXPECT_TRUE(std::isnan(ReadFloat(set, 3)));
    EXPECT_EQ(errors_.Ids(), Ids{"W2022040100"});

    std::int32_t proceed = -1;
    qivKestoExParameterCommand_ApplyRelativeVolume(&bytes, nullptr, set, rng_, &proceed);
    EXPECT_EQ(proceed, 1);
    EXPECT_FLOAT_EQ(ReadFloat(set, 0), 0.25F);
    EXPECT_EQ(errors_.Ids(), (Ids{"W2022040100", "W2021072803"}));

    EXPECT_FLOAT_EQ(qivKestoExParameterCommand_ReadVolume(stream.data(), static_cast<std::uint32_t>(stream.size())),
                    0.5F);
    EXPECT_FLOAT_EQ(qivKestoExParameterCommand_ReadVolume(nullptr, 0), 1.0F);
}

TEST(CommandStreamCategoryTest, CueCategoriesJoinThePlaybackAndUnknownIdsAreNamed)
{
    Bytes kcf = QivTest::ReadSampleKcf();
    QivKestoExKcfLocation location{};
    location.type = QIVKESTOEX_KCF_LOCATION_MEMORY;
    location.data = kcf.data();
    location.size = static_cast<std::int64_t>(kcf.size());
    OfflineHarness harness;
    QivKestoExConfig config = OfflineHarness::Config();
    config.kcf_info = &location;
    ASSERT_TRUE(harness.StartLibrary(config));
    harness.ClearErrors();

    QivKestoExPlaybackInfo* playback = qivKestoExPlaybackInfo_Allocate(nullptr, nullptr, 0);
    ASSERT_NE(playback, nullptr);
    const std::int32_t setsBefore = qivKestoSoundParameter_GetCount();
    QivKestoCueParameter* cue = qivKestoCueParameterPool_Allocate();
    ASSERT_NE(cue, nullptr);
    playback->cue_parameters = cue;
    QivKestoCueEngineContext engine{};
    engine.playback = playback;
    engine.cue_name = "Footsteps";
    Bytes stream = Encode({{65, {3, 1, 99, 2}}});
    const QivKestoExCommandBytes bytes{stream.data(), static_cast<std::uint32_t>(stream.size()), nullptr};
    QivKestoExCueLimitRecord record{};
    std::int32_t proceeds = -1;
    qivKestoExParameterCommand_Apply(cue->parameters, &bytes, &engine, &record, QIVKESTO_COMMAND_MODE_CUE, &proceeds);
    EXPECT_EQ(proceeds, 1);
    EXPECT_EQ(playback->categories[0], qivKestoExKcf_FindCategoryById(1));
    // Voice shares SE's group, which a cue cannot hold twice.
    EXPECT_EQ(playback->categories[1], QIVKESTOEX_CATEGORY_NONE);
    EXPECT_EQ(qivKestoSoundParameter_GetCategoryGroupCount(cue->parameters), 1);
    EXPECT_EQ(playback->category_playing_count, 1);
    EXPECT_EQ(playback->category_registration, 1);
    const auto messages = harness.ErrorIds();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "W2021061001"), messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "E2013102177"), messages.end());

    qivKestoExPlaybackInfo_Free(playback);
    EXPECT_EQ(qivKestoSoundParameter_GetCount(), setsBefore);

    // A track's game-variable reference reads the configuration's value, and
    // so does a cue's switch command.
    QivKestoExKcfGameVariable weather{};
    ASSERT_EQ(qivKestoExKcf_GetGameVariableByName("Weather", &weather), 1);
    std::uint32_t weatherId = 0;
    float weatherValue = 0.0F;
    ASSERT_EQ(qivKestoEx_GetGameVariableInfo(weather.index, &weatherId, &weatherValue), 1);
    ASSERT_EQ(qivKestoExKcf_SetGameVariableById(weatherId, 0.75F), 1);
    Bytes reference = Encode({{5, {}, {3.0F}}, {91, {static_cast<std::int32_t>(weatherId)}}});
    QivKestoExKcbTrackReferences references{};
    qivKestoExKcb_ReadTrackReferences(nullptr, reference.data(), static_cast<std::uint32_t>(reference.size()),
                                      &references);
    EXPECT_EQ(references.has_game_variable, 1);
    EXPECT_FLOAT_EQ(references.game_variable, 0.75F);
    const QivKestoExCommandBytes referenceBytes{reference.data(), static_cast<std::uint32_t>(reference.size()),
                                                nullptr};
    QivKestoCueEngineContext switching{};
    QivKestoCueParameter* sequence = qivKestoCueParameterPool_Allocate();
    ASSERT_NE(sequence, nullptr);
    qivKestoExParameterCommand_Apply(sequence->parameters, &referenceBytes, &switching, nullptr, QIVKESTO_COMMAND_MODE_SEQUENCE,
                                     &proceeds);
    EXPECT_EQ(proceeds, 1);
    EXPECT_FLOAT_EQ(switching.switch_value, 0.75F);
    qivKestoCueParameterPool_Free(sequence);
    harness.StopLibrary();
    EXPECT_EQ(harness.ErrorIds(), messages);
}

} // namespace
