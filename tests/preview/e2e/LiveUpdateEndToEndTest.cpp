#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

// Edits while a cue plays, as a user makes them from a script: the master
// bus's volume and then the cue's volume are halved; the program's own
// runtime plays on and the render follows each edit.
namespace {

using namespace QivPreviewE2e;
using QivTest::SampleProjectBuild;

const char* const kLiveEditScript = R"(import time
import qivkfscript as kf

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
time.sleep(1.0)
kf.call('set_value', target=master, field='Volume', value='0.5011872')
time.sleep(1.0)
kf.call('set_value', target=cue, field='Volume', value='0.5011872')
time.sleep(1.0)
kf.call('stop_all')
wait_for('4')
)";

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
    const std::string wav = (tool.Work() / "preview.wav").string();
    tool.SetEnvironment("QIV_AUDIO_OUT", "wav:" + wav);
    ASSERT_TRUE(tool.Start());
    ASSERT_EQ(tool.Finish(), 0) << tool.Output();
    EXPECT_FALSE(Has(tool.Output(), "ERR#")) << tool.Output();

    const Render render = ReadRender(wav);
    ASSERT_GT(render.channels, 0) << tool.Output();
    const std::vector<float> out = render.Channel(LoudestChannel(render));
    std::vector<Segment> segments = FindSegments(out, LoopMaterial(SampleProjectBuild::Get()));
    // The stop's release tail may match a few frames on its own; a restart
    // would be a run of its own lasting far longer.
    std::erase_if(segments, [](const Segment& segment) { return segment.gains.size() < 10; });
    ASSERT_EQ(segments.size(), 1u) << "one playback, never restarted";
    const Segment& s = segments.front();
    ASSERT_GT(s.gains.size(), 150u) << "about three seconds of the loop";
    const double first = GainOver(s, 2, 30);
    // Each edit gives a plateau of its own: 6 dB, then 12 dB down.
    const auto reaches = [&](double db) {
        for (std::size_t at = 30; at + 10 <= s.gains.size(); ++at)
            if (std::abs(Db(GainOver(s, at, at + 10) / first) - db) < 0.5)
                return true;
        return false;
    };
    EXPECT_TRUE(reaches(-6.02)) << "the master bus's volume";
    EXPECT_TRUE(reaches(-12.04)) << "the cue's volume on top";
    const std::size_t end = s.start + s.gains.size() * std::size_t(kFrame);
    EXPECT_LE(LongestSilentRun(out, s.start, end - std::size_t(kFrame)), 256u) << "the sound went on through the edits";
}

} // namespace
