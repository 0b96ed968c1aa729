#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExPlaybackControl.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/playback/player/QivKestoExSoundPlayer.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/QivKestoVoicePool.h"
#include "tests/runtime/OfflineHarness.h"
#include "tests/runtime/playback/PcmCueSheet.h"
#include "tests/runtime/voice/VoiceTestSupport.h"

// The sound-player groups step twice per frame, and a group whose voices
// all play on settled only moves its playbacks' clocks until something they
// read changes. A change made between the two steps of a frame (here from
// the stage between them, as a game's thread could between two groups'
// steps) still reaches the voices in that frame: a playback paused there
// renders as one paused before the frame's first steps, not as one paused a
// frame later. A change the server's own steps make to a settled playback
// without an API call (as the sequencer stops a sound whose duration ran
// out) reaches the voices in the next frame.
namespace {

// One PCM cue playing on a player of its own, settled: the frames rendered
// after the set-up find its voice idle.
class SettledCue {
public:
    SettledCue()
        : bytes_(QivTest::PcmCueSheet(2, 48000, Ramp(2, 48000 * 4, 5))), taken_(48000 * 2)
    {
        QivKestoExConfig_WASAPI config = OfflineHarness::PlatformConfig();
        harness_.StartPlatform(&config);
        EXPECT_NE(qivKestoEx_IsInitialized(), 0);
        QivKestoExWaveVoicePoolConfig pool;
        pool.num_voices = 4;
        pool.player_config.max_channels = 2;
        pool.player_config.max_sampling_rate = 48000;
        EXPECT_NE(qivKestoExVoicePool_AllocateWaveVoicePool(&pool, nullptr, 0), nullptr);
        const auto size = static_cast<std::int64_t>(bytes_.size());
        work_.resize(static_cast<std::size_t>(qivKestoExKcb_CalculateWorkSize(bytes_.data(), size)));
        kcb_ = qivKestoExKcb_LoadKcbData(bytes_.data(), size, nullptr, nullptr, work_.data(),
                                         static_cast<std::int32_t>(work_.size()));
        EXPECT_NE(kcb_, nullptr);
        player_ = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        qivKestoExPlayer_SetCueId(player_, kcb_, 1);
        id_ = qivKestoExPlayer_Start(player_);
        EXPECT_NE(id_, QIVKESTOEX_INVALID_PLAYBACK_ID);
        for (int s = 0; s < 20; ++s)
            Frame();
    }
    ~SettledCue()
    {
        qivKestoExPlayer_Destroy(player_);
        if (kcb_ != nullptr)
            qivKestoExKcb_Release(kcb_);
        harness_.StopPlatform();
    }
    SettledCue(const SettledCue&) = delete;
    SettledCue& operator=(const SettledCue&) = delete;

    QivKestoExPlayerHn Player() const { return player_; }
    QivKestoExPlaybackId Id() const { return id_; }
    std::vector<std::string> Errors() const { return harness_.ErrorIds(); }
    // One server frame; the interleaved stereo samples the device took.
    std::vector<float> Frame()
    {
        harness_.Execute(1);
        const std::int32_t got = harness_.Device().Take(taken_.data(), 48000);
        return std::vector<float>(taken_.begin(), taken_.begin() + got * 2);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<float> taken_;
    OfflineHarness harness_;
    std::vector<unsigned char> work_;
    QivKestoExKcbHn kcb_ = nullptr;
    QivKestoExPlayerHn player_ = nullptr;
    QivKestoExPlaybackId id_ = QIVKESTOEX_INVALID_PLAYBACK_ID;
};

struct PauseAt {
    QivKestoExPlaybackId id = QIVKESTOEX_INVALID_PLAYBACK_ID;
    int framesToWait = 0;
    bool pause = false;
};

void PauseNow(void* user, std::int32_t)
{
    auto* at = static_cast<PauseAt*>(user);
    if (!at->pause || at->framesToWait-- > 0)
        return;
    qivKestoExPlayback_Pause(at->id, 1);
    at->pause = false;
}

// Four frames rendered once the playback plays settled, the playback paused
// at `stage` of the first of them (of the second with `late`).
std::vector<float> RenderPausedAt(QivKestoExFrameStage stage, int late)
{
    SettledCue cue;
    PauseAt at;
    at.id = cue.Id();
    at.framesToWait = late;
    at.pause = true;
    qivKestoEx_SetFrameHook(stage, PauseNow, &at);
    std::vector<float> rendered;
    for (int s = 0; s < 4; ++s) {
        const std::vector<float> frame = cue.Frame();
        rendered.insert(rendered.end(), frame.begin(), frame.end());
    }
    qivKestoEx_SetFrameHook(stage, nullptr, nullptr);
    return rendered;
}

enum class ServerAction { StopSounds, PauseSounds, StopPlayback };

struct ServerChange {
    QivKestoExPlayerHn player = nullptr;
    QivKestoExPlaybackId id = QIVKESTOEX_INVALID_PLAYBACK_ID;
    ServerAction action = ServerAction::StopSounds;
    bool armed = false;
};

void ChangeFromTheServer(void* user, std::int32_t)
{
    auto* change = static_cast<ServerChange*>(user);
    if (!change->armed)
        return;
    change->armed = false;
    auto* sp = static_cast<KestoSoundPlayer*>(qivKestoExPlayer_GetSoundPlayer(change->player));
    switch (change->action) {
    case ServerAction::StopSounds:
        qivKestoSoundPlayer_StopElements(sp, sp->last_playback_id, 0);
        break;
    case ServerAction::PauseSounds:
        qivKestoSoundPlayer_SetPlaybackPause(sp, sp->last_playback_id, 1, 1);
        break;
    case ServerAction::StopPlayback:
        // As a cue limit or a fade's end stops a playback: its sequence too.
        qivKestoExPlaybackInfo_Stop(qivKestoExPlaybackId_GetInfo(change->id), 0);
        break;
    }
}

struct AfterServerChange {
    std::vector<float> loudest; // of each frame
    QivKestoExPlayerStatus status = QIVKESTOEXPLAYER_STATUS_STOP;
};

// The loudest sample of each of `frames` frames after a settled playback
// was stopped or paused by the server's own step, with no API call between
// the frames, and the player's status after them.
AfterServerChange RenderAfterServerChange(ServerAction action, int frames)
{
    SettledCue cue;
    ServerChange change;
    change.player = cue.Player();
    change.id = cue.Id();
    change.action = action;
    change.armed = true;
    // After the frame's group steps, before the next frame's.
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_VOICE_RECOUNT, ChangeFromTheServer, &change);
    AfterServerChange after;
    for (int s = 0; s < frames; ++s) {
        float loudest = 0.0F;
        for (const float sample : cue.Frame())
            loudest = std::max(loudest, std::fabs(sample));
        after.loudest.push_back(loudest);
    }
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_VOICE_RECOUNT, nullptr, nullptr);
    after.status = qivKestoExPlayer_GetStatus(cue.Player());
    return after;
}

} // namespace

TEST(QivKestoSoundGroupStepTest, AServerStepsStopOrPauseOfASettledPlaybackSilencesIt)
{
    const struct {
        ServerAction action;
        const char* name;
        QivKestoExPlayerStatus status;
    } cases[] = {{ServerAction::StopSounds, "stop of the sounds", QIVKESTOEXPLAYER_STATUS_PLAYEND},
                 {ServerAction::PauseSounds, "pause of the sounds", QIVKESTOEXPLAYER_STATUS_PLAYING},
                 {ServerAction::StopPlayback, "stop of the playback", QIVKESTOEXPLAYER_STATUS_PLAYEND}};
    for (const auto& c : cases) {
        const AfterServerChange after = RenderAfterServerChange(c.action, 8);
        ASSERT_EQ(after.loudest.size(), 8U);
        EXPECT_GT(after.loudest.front(), 0.0F) << c.name << ": the playback did not play before";
        EXPECT_EQ(after.loudest.back(), 0.0F) << c.name << ": still sounding 8 frames after";
        EXPECT_EQ(after.status, c.status) << c.name;
    }
}

TEST(QivKestoSoundGroupStepTest, APauseBetweenTheGroupsTwoStepsTakesEffectInTheSameFrame)
{
    const std::vector<float> before = RenderPausedAt(QIVKESTOEX_STAGE_PLAYER_UPDATES, 0);
    const std::vector<float> between = RenderPausedAt(QIVKESTOEX_STAGE_3D, 0);
    const std::vector<float> nextFrame = RenderPausedAt(QIVKESTOEX_STAGE_PLAYER_UPDATES, 1);
    ASSERT_FALSE(before.empty());
    // The comparison sees a frame's delay.
    ASSERT_NE(before, nextFrame);
    EXPECT_TRUE(between == before) << "a pause made between the two steps reached the voice a frame late";
}

namespace {

float Loudest(const std::vector<float>& frame)
{
    float loudest = 0.0F;
    for (const float sample : frame)
        loudest = std::max(loudest, std::fabs(sample));
    return loudest;
}

int CountOf(const std::vector<std::string>& ids, const std::string& id)
{
    return static_cast<int>(std::count(ids.begin(), ids.end(), id));
}

void StopPlayer(void* user, std::int32_t)
{
    auto* player = static_cast<QivKestoExPlayerHn*>(user);
    if (*player != nullptr)
        qivKestoExPlayer_Stop(*player);
    *player = nullptr;
}

} // namespace

// A stop that comes between the groups' two steps of a frame (here from the
// stage between them, as the tool's thread may) reaches the cue's voice in
// the frame's second step; the next frame's first step, which runs before
// the voices do, finds that stop still running and does not ask again.
TEST(QivKestoSoundGroupStepTest, AStopBetweenTheGroupsTwoStepsIsAskedOfTheVoiceOnce)
{
    SettledCue cue;
    QivKestoExPlayerHn stop = cue.Player();
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_3D, StopPlayer, &stop);
    std::vector<float> loudest;
    for (int s = 0; s < 6; ++s)
        loudest.push_back(Loudest(cue.Frame()));
    qivKestoEx_SetFrameHook(QIVKESTOEX_STAGE_3D, nullptr, nullptr);
    EXPECT_EQ(stop, nullptr);
    EXPECT_GT(loudest.front(), 0.0F);
    EXPECT_EQ(loudest.back(), 0.0F) << "still sounding after the stop";
    EXPECT_EQ(CountOf(cue.Errors(), "E2009010525"), 0);
}

// A pool freed while a cue plays on one of its voices: the voice stops, the
// cue does not start it again, and the pool goes in the first passes of its
// free instead of after the free's 30 seconds of waiting.
TEST(QivKestoSoundGroupStepTest, APoolFreedUnderAPlayingCueLetsItsVoiceGo)
{
    SettledCue cue;
    QivKestoVoicePoolHn pool = qivKestoVoicePool_First();
    ASSERT_NE(pool, nullptr);
    ASSERT_GT(Loudest(cue.Frame()), 0.0F);
    qivKestoExVoicePool_Free(pool);
    EXPECT_EQ(qivKestoVoicePool_First(), nullptr);
    ASSERT_EQ(CountOf(cue.Errors(), "W2026121901"), 0);
    EXPECT_EQ(CountOf(cue.Errors(), "E2009010525"), 0);
    std::vector<float> loudest;
    for (int s = 0; s < 4; ++s)
        loudest.push_back(Loudest(cue.Frame()));
    EXPECT_EQ(loudest.back(), 0.0F) << "the cue plays on without a pool";
}
