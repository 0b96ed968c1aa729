#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/KfObjectTreeSearch.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewUpdateCore.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreEventArgs.h"
#include "runtime/log/QivKestoMonitorInGame.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/playback/player/QivKestoExNoteOnPlayer.h"
#include "tests/preview/manager/PreviewManagerTestSupport.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/runtime/ErrorCapture.h"

// What the in-process previewer really plays: MIDI notes reach the linked
// runtime's note-on players, and a bounce raised through the preview events
// records what a playing cue sounds like.
namespace {

using namespace QivPreviewManagerTest;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfPreview;

class KfPreviewInProcessPlayTest : public PreviewManagerTest {
protected:
    void SetUp() override
    {
        PreviewManagerTest::SetUp();
        if (HasFatalFailure())
            return;
        bank_ = AddSoundProgramBank("Strings", 130);
        Settings()->SetSingleCueBuildPreviewFlag(false);
        ASSERT_TRUE(manager_->Connect(true)) << context_.Problems();
    }
    void TearDown() override
    {
        if (manager_ != nullptr)
            manager_->Disconnect();
        PreviewManagerTest::TearDown();
    }
    // The runtime's note-on player of a channel, null when it has none.
    QivKestoExNoteOnPlayerObj* NoteOnPlayerOf(int channel)
    {
        const std::shared_ptr<KfPreviewPlayerInfo> player = manager_->GetMidiChannelPlayer(channel);
        return player != nullptr ? qivKestoMonitor_GetPreviewNoteOnPlayer(static_cast<std::uint32_t>(player->playerId))
                                 : nullptr;
    }
    KfOoCueSynthCue* Cue(const std::string& name)
    {
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
            if (cue->GetName() == name)
                return cue;
        return nullptr;
    }
    KfOoSoundProgramBank* bank_ = nullptr;
};

// A PCM WAV file as the bounce writes it: channels, rate and the samples
// scaled to -1..1.
struct BounceWav {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<float> samples;
};

BounceWav ReadBounce(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BounceWav wav;
    auto u16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return wav;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(at + 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            wav.channels = u16(at + 10);
            wav.rate = static_cast<int>(u32(at + 12));
            wav.bits = u16(at + 22);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0 && (wav.bits == 16 || wav.bits == 32)) {
            const std::size_t step = static_cast<std::size_t>(wav.bits / 8);
            for (std::size_t s = at + 8; s + step <= at + 8 + size && s + step <= bytes.size(); s += step)
                wav.samples.push_back(wav.bits == 16 ? static_cast<float>(static_cast<std::int16_t>(u16(s))) / 32768.0F
                                                     : static_cast<float>(static_cast<std::int32_t>(u32(s))) /
                                                           2147483648.0F);
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

// The frequency of the strongest bin sox finds in the file.
double StrongestFrequency(const std::string& path)
{
    QProcess sox;
    sox.start("sox", {QString::fromStdString(path), "-n", "remix", "1", "stat", "-freq"});
    if (!sox.waitForFinished(60000))
        return -1.0;
    std::istringstream lines(sox.readAllStandardError().toStdString());
    double best = -1.0;
    double bestPower = -1.0;
    for (std::string line; std::getline(lines, line);) {
        double frequency = 0.0;
        double power = 0.0;
        std::istringstream fields(line);
        if (fields >> frequency >> power && frequency > 20.0 && power > bestPower) {
            best = frequency;
            bestPower = power;
        }
    }
    return best;
}

TEST_F(KfPreviewInProcessPlayTest, ANoteReachesTheRuntimesNoteOnPlayerOfItsChannel)
{
    for (int channel = 0; channel < 16; ++channel)
        ASSERT_NE(NoteOnPlayerOf(channel), nullptr) << channel;
    ASSERT_NE(manager_->GetSoundProgramPlayer(), nullptr);

    ErrorCapture errors;
    KfPreviewEventArgs event(101);
    for (int field : {176, 2, 0, 1, 176, 2, 32, 2, 192, 2, 0, 0, 144, 2, 60, 100, 144, 2, 60, 0})
        event.values.emplace_back(field);
    manager_->updateCore->PreviewMessage(nullptr, nullptr, &event);
    ASSERT_TRUE(event.GetResult());

    // The channel holds the bank's KCB as the runtime registered it.
    const std::shared_ptr<KfPreviewKcbInfo> record = manager_->BankKcbInfo(130);
    ASSERT_NE(record, nullptr);
    ASSERT_GT(record->runtimeId, 0);
    QivKestoExKcbObj* kcb = qivKestoMonitor_GetPreviewKcb(static_cast<std::uint32_t>(record->runtimeId));
    ASSERT_NE(kcb, nullptr);
    EXPECT_EQ(NoteOnPlayerOf(2)->kcb, kcb);
    EXPECT_EQ(manager_->GetMidiChannelPlayer(2)->bankIndex, 130);
    // The build writes no program tables yet: the runtime looked the note up
    // and reports it cannot be found.
    const std::vector<std::string> messages = errors.Messages();
    int notFound = 0;
    for (const std::string& message : messages)
        if (message.rfind("E2023021401AP:", 0) == 0) {
            ++notFound;
            EXPECT_NE(message.find("/0/60'"), std::string::npos) << message;
        }
    EXPECT_EQ(notFound, 1) << ::testing::PrintToString(messages);

    // A reset bank is released on the runtime while later channels still
    // name it: their note-on players let go of it too, and a note asks for
    // a KCB instead of reading a released one.
    manager_->ResetBankChannels(bank_, -1);
    EXPECT_EQ(manager_->GetMidiChannelPlayer(2)->bankIndex, 130);
    EXPECT_EQ(NoteOnPlayerOf(2)->kcb, nullptr);
    errors.Clear();
    ASSERT_TRUE(manager_->ProcessMidiMessages({{144, 2, 61, 90}}));
    EXPECT_EQ(errors.Count("W2021052000"), 1) << ::testing::PrintToString(errors.Messages());
}

TEST_F(KfPreviewInProcessPlayTest, ABounceRaisedByThePreviewEventsRecordsThePlayingCue)
{
    KfOoCueSynthCue* loop = Cue("TitleLoop");
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(manager_->Play(loop, 0)) << context_.Problems();
    const std::string path = folder_.filePath("bounce.wav").toStdString();

    // What rack 0 rendered before the start and until the stop: the bounce
    // holds the frames rendered between the two events, however fast or slow
    // the machine renders them.
    std::int64_t before = 0;
    std::int64_t afterStart = 0;
    std::int64_t beforeStop = 0;
    std::int64_t afterStop = 0;
    std::int32_t rate = 0;
    KfPreviewEventArgs start(35);
    start.text = path;
    start.word2 = 2;
    qivKestoExKsrRack_GetSampleCount(0, &before, &rate);
    manager_->updateCore->PreviewMessage(nullptr, nullptr, &start);
    ASSERT_TRUE(start.GetResult());
    qivKestoExKsrRack_GetSampleCount(0, &afterStart, &rate);
    // A second and a half of the render, instead of a second and a half of
    // the clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (beforeStop < afterStart + 3 * rate / 2 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        qivKestoExKsrRack_GetSampleCount(0, &beforeStop, &rate);
    }
    KfPreviewEventArgs stop(37);
    manager_->updateCore->PreviewMessage(nullptr, nullptr, &stop);
    qivKestoExKsrRack_GetSampleCount(0, &afterStop, &rate);

    const BounceWav wav = ReadBounce(path);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.rate, rate);
    const auto frames = static_cast<std::int64_t>(wav.samples.size()) / wav.channels;
    // Everything rendered while it recorded, nothing from before the start
    // or after the stop (give or take the 256-frame chunk being rendered as
    // it started or stopped).
    EXPECT_GE(frames, beforeStop - afterStart - 256) << afterStart - before << " " << afterStop - beforeStop;
    EXPECT_LE(frames, afterStop - before + 256) << afterStart - before << " " << afterStop - beforeStop;
    float peak = 0.0F;
    for (float sample : wav.samples)
        peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 0.05F) << "not silent";
    // The loop's material is a 220 Hz tone.
    const double frequency = StrongestFrequency(path);
    EXPECT_NEAR(frequency, 220.0, 25.0);
}

}  // namespace
