#include <gtest/gtest.h>

#include <cmath>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/QivKestoExPlayer.h"
#include "runtime/playback/QivKestoExPlayerStart.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/runtime/e2e/SampleSession.h"

namespace {

using QivTest::SampleProjectBuild;
using QivTest::SampleSession;

TEST(SampleProjectRender, Probe)
{
    const SampleProjectBuild& build = SampleProjectBuild::Get();
    ASSERT_TRUE(build.ok) << build.log;
    SampleSession session(build);
    ASSERT_TRUE(session.Started()) << ::testing::PrintToString(session.ErrorIds());
    for (const char* sheet : {"BGM", "ForestSE", "HeroLines"}) {
        QivKestoExKcbHn kcb = session.CueSheet(sheet);
        ASSERT_NE(kcb, nullptr);
        for (std::int32_t i = 0; i < qivKestoExKcb_GetNumCues(kcb); ++i) {
            QivKestoExKcbCueRow row{};
            qivKestoExKcb_GetCueRow(kcb, i, &row);
            session.ClearErrors();
            QivKestoExPlayerHn player = session.NewPlayer();
            qivKestoExPlayer_SetCueIndex(player, kcb, i);
            const std::int64_t start = session.Now();
            qivKestoExPlayer_Start(player);
            session.Execute(40);
            double peak[8] = {};
            std::int64_t first = -1;
            for (std::int32_t c = 0; c < session.Channels() && c < 8; ++c) {
                const auto ch = session.Channel(c, start);
                for (std::size_t f = 0; f < ch.size(); ++f) {
                    peak[c] = std::max(peak[c], double(std::fabs(ch[f])));
                    if (ch[f] != 0 && (first < 0 || std::int64_t(f) < first))
                        first = std::int64_t(f);
                }
            }
            std::printf("%s cue %d id %u ch %d first %lld peaks %g %g %g errors %s\n", sheet, i, row.cueId,
                        session.Channels(), (long long)first, peak[0], peak[1], peak[2],
                        ::testing::PrintToString(session.ErrorIds()).c_str());
            qivKestoExPlayer_Stop(player);
            session.Execute(10);
        }
    }
}

} // namespace
