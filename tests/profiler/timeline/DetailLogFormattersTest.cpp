#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/timeline/DetailLogFormatters.h"
#include "tests/profiler/window/WindowRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Qivx::Zel2::Profiler {
namespace {

namespace O = Objects;
using QivProfilerTest::MakeCommand;

O::CommandBaseObjectPtr Float32(std::uint32_t id, float value)
{
    auto set = MakeCommand<O::ExPlayerParameter_SetParameterFloat32>(202, 1, 0);
    set->paramId = id;
    set->paramFloat32 = value;
    return set;
}

O::CommandBaseObjectPtr Sint32(std::uint32_t id, std::int32_t value)
{
    auto set = MakeCommand<O::ExPlayerParameter_SetParameterSint32>(203, 1, 0);
    set->paramId = id;
    set->paramSint32 = value;
    return set;
}

O::CommandBaseObjectPtr Uint32(std::uint32_t id, std::uint32_t value)
{
    auto set = MakeCommand<O::ExPlayerParameter_SetParameterUint32>(204, 1, 0);
    set->paramId = id;
    set->paramUint32 = static_cast<std::int32_t>(value);
    return set;
}

TEST(DetailLogFormattersTest, ParameterValuesAndTheirIds)
{
    const O::CommandBaseObjectPtr other = MakeCommand<O::ExPlayback_Pause>(56, 1, 0);
    const struct {
        const char* what;
        std::function<TextPair()> format;
        const char* value;
        const char* id;
    } cases[] = {
        {"float 0.1", [] { return FormatParameterFloat32(Float32(7, 0.1F)); }, "0.1", "7"},
        {"float six digits", [] { return FormatParameterFloat32(Float32(0, 1234567.0F)); }, "1.23457e+06", "0"},
        {"sint negative", [] { return FormatParameterSint32(Sint32(4294967295u, -5)); }, "-5", "4294967295"},
        {"uint all ones", [] { return FormatParameterUint32(Uint32(3, 4294967295u)); }, "-1", "3"},
        {"uint small", [] { return FormatParameterUint32(Uint32(3, 42)); }, "42", "3"},
        {"sint of a float record", [] { return FormatParameterSint32(Float32(7, 0.1F)); }, nullptr, nullptr},
        {"float of another class", [&] { return FormatParameterFloat32(other); }, nullptr, nullptr},
        {"uint of no record", [] { return FormatParameterUint32(nullptr); }, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const TextPair pair = c.format();
        QString value = "x";
        QString id = "x";
        pair.AssignTo(value, id);
        EXPECT_EQ(value, TextPair(c.value, c.id).value) << c.what;
        EXPECT_EQ(id, TextPair(c.value, c.id).id) << c.what;
        EXPECT_EQ(value.isNull(), c.value == nullptr) << c.what;
    }
}

TEST(DetailLogFormattersTest, SwitchesModesAndVoiceIdsByClass)
{
    auto playbackPause = MakeCommand<O::ExPlayback_Pause>(56, 1, 0);
    playbackPause->sw = 1;
    auto playerPause = MakeCommand<O::ExPlayer_Pause>(54, 1, 0);
    playerPause->sw = 1;
    EXPECT_TRUE(GetPlaybackPauseSwitch(playbackPause));
    EXPECT_FALSE(GetPlaybackPauseSwitch(playerPause));
    EXPECT_TRUE(GetPlayerPauseSwitch(playerPause));
    EXPECT_FALSE(GetPlayerPauseSwitch(playbackPause));

    auto playbackResume = MakeCommand<O::ExPlayback_Resume>(57, 1, 0);
    playbackResume->resumeMode = 1;
    auto playerResume = MakeCommand<O::ExPlayer_Resume>(55, 1, 0);
    playerResume->resumeMode = 2;
    EXPECT_EQ(FormatPlaybackResumeMode(playbackResume).toStdString(), ResumeModeToText(1));
    EXPECT_EQ(FormatPlayerResumeMode(playerResume).toStdString(), ResumeModeToText(2));
    EXPECT_TRUE(FormatPlaybackResumeMode(playerResume).isEmpty());
    EXPECT_TRUE(FormatPlayerResumeMode(playbackResume).isEmpty());

    auto allocate = MakeCommand<O::SoundVoice_Allocate>(131, 1, 0);
    allocate->playbackIdUnique64 = 11;
    allocate->soundVoiceIdUnique64 = 22;
    auto freed = MakeCommand<O::SoundVoice_FreeVoice>(126, 1, 0);
    freed->playbackIdUnique64 = 33;
    freed->soundVoiceIdUnique64 = 44;
    auto killed = MakeCommand<O::SoundVoice_KillByLimit>(151, 1, 0);
    killed->playbackIdUnique64 = 55;
    killed->soundVoiceIdUnique64 = 66;
    auto virtualized = MakeCommand<O::SoundVoice_Virtualize>(152, 1, 0);
    virtualized->playbackIdUnique64 = 1;
    virtualized->soundVoiceIdUnique64 = 2;
    auto back = MakeCommand<O::SoundVoice_UnVirtualize>(153, 1, 0);
    back->playbackIdUnique64 = 3;
    back->soundVoiceIdUnique64 = 4;
    using Ids = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(GetVoiceEventIds(allocate), Ids(11, 22));
    EXPECT_EQ(GetVoiceEventIds(freed), Ids(33, 44));
    EXPECT_EQ(GetVoiceEventIds(killed), Ids(55, 66));
    EXPECT_EQ(GetVoiceEventIds(virtualized), Ids(1, 2));
    EXPECT_EQ(GetVoiceEventIds(back), Ids(3, 4));
    EXPECT_EQ(GetVoiceEventIds(playbackPause), Ids(0, 0));
}

TEST(DetailLogFormattersTest, Unsigned16InEachBase)
{
    const struct {
        std::uint16_t value;
        int base;
        const char* text;
    } cases[] = {{255, 16, "ff"}, {8, 8, "10"}, {8, 10, "8"}, {65535, 16, "ffff"}, {65535, 8, "177777"},
                 {65535, 2, "65535"}, {0, 16, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatUnsigned16(c.value, c.base), c.text) << c.value << " in " << c.base;
}

TEST(DetailLogFormattersTest, CastToPlaybackIdTakesTheReferenceOnlyOnSuccess)
{
    auto playback = MakeCommand<O::ExPlaybackId>(86, 1, 0);
    O::CommandBaseObjectPtr record = playback;
    const auto cast = CastToPlaybackId(record);
    EXPECT_EQ(cast.get(), playback.get());
    EXPECT_EQ(record, nullptr);

    O::CommandBaseObjectPtr other = MakeCommand<O::ExPlayback_Pause>(56, 1, 0);
    const O::CommandBaseObject* before = other.get();
    EXPECT_EQ(CastToPlaybackId(other), nullptr);
    EXPECT_EQ(other.get(), before);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
