#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

// Edits while a cue plays, as a user makes them from a script: the master
// bus's volume and then the cue's volume are halved; the program's own
// runtime plays on and the render follows each edit. The script makes each
// edit once the test heard the render reach the point it waits for (files
// pass the word), so however slowly the machine renders, each level lasts
// its frames of the render.
namespace {

using namespace QivPreviewE2e;
using QivTest::SampleProjectBuild;

const std::string kLiveEditScript = std::string(kWaitingScript) + R"(
cue = kf.call('get_object_from_path', object_path='/WorkUnits/Music/CueSheetFolder/BGM/TitleLoop')
mixer = kf.call('find_object', type='DspSetting', name='Mixer')
master = kf.call('get_child_object', parent=mixer, type='DspBusMaster', name='MasterOut')

def wait_for(wanted):
    for _ in range(300):
        if kf.request('get_playback_status', {'cue': cue}).get('data') == wanted:
            return
        time.sleep(0.05)
    raise SystemExit('The cue never reached status ' + wanted)

kf.call('start_playback_cue', cue=cue)
wait_for('2')
wait('heard')
kf.call('set_value', target=master, field='Volume', value='0.5011872')
wait('heard bus')
kf.call('set_value', target=cue, field='Volume', value='0.5011872')
wait('heard cue')
kf.call('stop_all')
wait_for('4')
)";

// Frames each level is heard for before the next step.
constexpr std::size_t kHold = 50;

// The longest run of samples that are all silent.
std::size_t LongestSilentRun(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = from; i < to && i < out.size(); ++i) {
        run = std::abs(out[i]) < 1e-6F ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

class LiveUpdateEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)SampleProjectBuild::Get(); }
    void SetUp() override { ASSERT_TRUE(SampleProjectBuild::Get().ok) << SampleProjectBuild::Get().log; }
};

TEST_F(LiveUpdateEndToEnd, ABusAndACueVolumeSetWhileTheCuePlaysLowerItWithoutAGap)
{
    ToolRun tool(kLiveEditScript);
    const std::filesystem::path wav = tool.Work() / "preview.wav";
    tool.SetEnvironment("QIV_AUDIO_OUT", "wav:" + wav.string());
    const std::vector<float> material = LoopMaterial(SampleProjectBuild::Get());
    ASSERT_TRUE(tool.Start());

    GrowingRender growing(wav);
    const auto heard = [&](std::function<bool(const Segment&)> reached) {
        return tool.WaitFor(PlaybackReaches(growing, material, 0, std::move(reached)));
    };
    // A wait that runs out says how far the render got.
    const auto rendered = [&] { return std::to_string(growing.Frames()) + " frames rendered\n" + tool.Output(); };
    ASSERT_TRUE(heard([](const Segment& s) { return s.gains.size() >= kHold; })) << "the cue was never heard, "
                                                                                  << rendered();
    tool.MakeFile("heard");
    EXPECT_TRUE(heard(HeardFor(-6.02, kHold))) << "the master bus's volume was never heard, " << rendered();
    tool.MakeFile("heard bus");
    EXPECT_TRUE(heard(HeardFor(-12.04, kHold))) << "the cue's volume was never heard, " << rendered();
    tool.MakeFile("heard cue");
    ASSERT_EQ(tool.Finish(), 0) << tool.Output();
    EXPECT_FALSE(Has(tool.Output(), "ERR#")) << tool.Output();

    const Render render = ReadRender(wav);
    ASSERT_GT(render.channels, 0) << tool.Output();
    const std::vector<float> out = render.Channel(LoudestChannel(render));
    const std::vector<Segment> segments = FindSegments(out, material);
    ASSERT_EQ(segments.size(), 1u) << "one playback, never restarted";
    const Segment& s = segments.front();
    ASSERT_GT(s.gains.size(), 3 * kHold) << "the three levels of the loop";
    ASSERT_EQ(s.gains.size(), s.frames) << "the material covers the whole playback";
    // Frame by frame the render is the material from where the playback
    // began, up to the stop's release in the last frames.
    for (std::size_t j = 0; j + 2 < s.matches.size(); ++j)
        ASSERT_GT(s.matches[j], 0.9) << "the playback left the material at frame " << j << " of " << s.frames;
    const double first = GainOver(s, 2, kHold);
    // Each edit gives a plateau of its own: 6 dB, then 12 dB down.
    const auto reaches = [&](double db) {
        for (std::size_t at = kHold; at + 10 <= s.gains.size(); ++at)
            if (std::abs(Db(GainOver(s, at, at + 10) / first) - db) < 0.5)
                return true;
        return false;
    };
    EXPECT_TRUE(reaches(-6.02)) << "the master bus's volume";
    EXPECT_TRUE(reaches(-12.04)) << "the cue's volume on top";
    const std::size_t end = s.start + s.frames * std::size_t(kFrame);
    EXPECT_LE(LongestSilentRun(out, s.start, end - std::size_t(kFrame)), 256u) << "the sound went on through the edits";
}

} // namespace
