#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread/Processors.h"
#include "runtime/fs/QivFs.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"
#include "tests/runtime/e2e/SampleSession.h"

namespace {

using QivTest::SampleProjectBuild;
using QivTest::SampleSession;

// Threads that keep every other core busy while they live, so that a
// stream read on the file layer's own thread is late whenever a render lets
// it be. The cores are those the test may run on, not the machine's: bound
// to two of many, a spinner per core of the machine would starve the render
// and every test beside it. The flag is read once in a while only: under a
// thread sanitizer each read is costly.
class BusyCores {
public:
    BusyCores()
    {
        const unsigned count = std::max(1U, Qivx::Platform::UsableProcessorCount() - 1);
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                unsigned spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    for (int step = 0; step < 1 << 16; ++step)
                        spin = spin * 1664525U + 1013904223U;
                sink_.fetch_add(spin, std::memory_order_relaxed);
            });
    }
    ~BusyCores()
    {
        stop_ = true;
        for (std::thread& thread : threads_)
            thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> sink_{0};
    std::vector<std::thread> threads_;
};

// Server frames the test has begun. While reads are late, the load hook
// holds each read back, as a disk slower than the server would, until
// several frames after the one that asked for it have begun or a frame
// waits for the read (bounded, so that a read is late, never lost).
std::atomic<std::int64_t> gFramesBegun{0};
std::atomic<bool> gReadsLate{false};

void ReadFramesLate(QivFsLoaderHn loader)
{
    const std::int64_t asked = gFramesBegun.load();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gReadsLate && gFramesBegun.load() < asked + 8 && !qivFsLoader_IsWaitedFor(loader) &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
}

struct Render {
    std::vector<float> frames;
    int underruns = 0;
};

// Every frame of the device from the cue's start, on a fresh session; with
// `lateReads`, each stream read lands only after the next frame has begun.
Render RenderCue(const char* sheet, const char* cue, std::int32_t serverFrames, bool lateReads)
{
    SampleSession session(SampleProjectBuild::Get());
    EXPECT_TRUE(session.Started());
    session.ClearErrors();
    QivKestoExPlayerHn player = session.NewPlayer();
    qivKestoExPlayer_SetCueName(player, session.CueSheet(sheet), cue);
    const std::int64_t start = session.Now();
    gReadsLate = lateReads;
    qivFs_SetLoadHookForTest(ReadFramesLate);
    EXPECT_NE(qivKestoExPlayer_Start(player), QIVKESTOEX_INVALID_PLAYBACK_ID) << sheet << "/" << cue;
    for (std::int32_t frame = 0; frame < serverFrames; ++frame) {
        ++gFramesBegun;
        session.Execute(1);
    }
    gReadsLate = false;
    qivFs_SetLoadHookForTest(nullptr);
    const auto from = session.Frames().begin() + static_cast<std::ptrdiff_t>(start * session.Channels());
    const std::vector<std::string> errors = session.ErrorIds();
    return {std::vector<float>(from, session.Frames().end()),
            static_cast<int>(std::count(errors.begin(), errors.end(), "W2015080610"))};
}

// With the application driving the server and a device that takes frames
// at the server's pace, a frame that needs stream data waits for its read:
// a streamed cue renders the same bytes on every run, however late the
// reads land and however busy the machine, and never runs dry.
TEST(StreamedRenderRepeat, AStreamedCueRendersTheSameBytesOnEveryRunWithLateReadsAndEveryCoreBusy)
{
    const SampleProjectBuild& build = SampleProjectBuild::Get();
    ASSERT_TRUE(build.ok) << build.log;
    struct Case {
        const char* sheet;
        const char* cue;
        std::int32_t frames;
    };
    const Case cases[] = {{"Jingles", "Win", 40}, {"BGM", "ForestAmbience", 150}, {"BGM", "Title", 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + "/" + c.cue);
        const Render reference = RenderCue(c.sheet, c.cue, c.frames, false);
        ASSERT_TRUE(std::any_of(reference.frames.begin(), reference.frames.end(), [](float v) { return v != 0.0F; }))
            << "silent";
        EXPECT_EQ(reference.underruns, 0) << "the stream ran dry";
        BusyCores busy;
        for (int run = 0; run < 10; ++run) {
            const Render again = RenderCue(c.sheet, c.cue, c.frames, run % 2 == 0);
            ASSERT_EQ(again.frames.size(), reference.frames.size()) << "run " << run;
            const auto differs = std::mismatch(reference.frames.begin(), reference.frames.end(), again.frames.begin());
            ASSERT_TRUE(differs.first == reference.frames.end())
                << "run " << run << " differs at device sample " << (differs.first - reference.frames.begin());
            EXPECT_EQ(again.underruns, 0) << "run " << run << ": the stream ran dry";
        }
    }
}

}  // namespace
