#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "preview/KfPreviewCodes.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewUpdateCore.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreEventArgs.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"
#include "tests/preview/manager/PreviewManagerTestSupport.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace QivPreviewManagerTest;
using namespace QivPreviewTest;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfPreview;

// Keeps the common events besides what the recording listener keeps.
class CommonEventListener : public KfPreviewManagerListener {
public:
    void OnCommonEventArgs(const KfCommonEventArgs& event) override
    {
        std::lock_guard<std::mutex> lock(lock_);
        events.emplace_back(event.GetCode(), event.GetRecord().firstText);
    }
    std::vector<std::pair<int, std::string>> events;

private:
    std::mutex lock_;
};

class KfPreviewSwitchesTest : public PreviewManagerTest {
protected:
    void SetUp() override
    {
        PreviewManagerTest::SetUp();
        if (!HasFatalFailure())
            manager_->AddListener(&common_);
    }
    void TearDown() override
    {
        if (manager_ != nullptr)
            manager_->RemoveListener(&common_);
        PreviewManagerTest::TearDown();
    }
    void ConnectTo(FakeTarget& target)
    {
        RouteTo(target);
        ASSERT_TRUE(manager_->Connect(false)) << context_.Problems();
        // The set-up's packets are not what these tests look at.
        ASSERT_TRUE(WaitUntilSentPacketsArrived(target));
        target.ClearPackets();
        listener_.Clear();
    }
    static std::vector<QivPreviewTest::Bytes> OfKind(FakeTarget& target, std::uint16_t kind)
    {
        std::vector<QivPreviewTest::Bytes> out;
        for (const QivPreviewTest::Bytes& packet : target.Packets())
            if (HeaderOf(packet).kind == kind)
                out.push_back(packet);
        return out;
    }
    CommonEventListener common_;
};

const char* const kNotConnected = "[Bounce]The previewer is not connected. Please playback a cue first "
                                  "before starting a bounce";

TEST_F(KfPreviewSwitchesTest, ProfilingNeedsAConnectionAndIsStartedAndStoppedOnce)
{
    EXPECT_FALSE(manager_->StopProfiling());
    EXPECT_TRUE(listener_.Lines().empty()) << "a stop with nothing running logs nothing";

    EXPECT_FALSE(manager_->StartProfiling(3));
    ASSERT_EQ(common_.events.size(), 1u);
    EXPECT_EQ(common_.events[0].first, 12);
    EXPECT_EQ(common_.events[0].second, "In-Game preview is required for profiling. Please select to "
                                        "[Preview] > [Start In-Game Preview] to "
                                        "preview in-game before starting profiling.");
    EXPECT_FALSE(manager_->profilingActive.load());

    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    ConnectTo(target);
    ASSERT_TRUE(manager_->StartProfiling(3));
    ASSERT_TRUE(QivPreviewTest::WaitUntil([&] { return !OfKind(target, QIVKESTO_PACKET_LOG_START).empty(); }));
    EXPECT_EQ(IntegerOf(OfKind(target, QIVKESTO_PACKET_LOG_START).front(), QIVKESTO_PARAM_LOG_RECORD_MODE), 3);
    EXPECT_TRUE(listener_.Has(2, "LogMode : 3"));

    target.ClearPackets();
    EXPECT_TRUE(manager_->StartProfiling(3)) << "already running";
    EXPECT_TRUE(manager_->StopProfiling());
    ASSERT_TRUE(QivPreviewTest::WaitUntil([&] { return !OfKind(target, QIVKESTO_PACKET_LOG_STOP).empty(); }));
    EXPECT_TRUE(OfKind(target, QIVKESTO_PACKET_LOG_START).empty()) << "the second start sent nothing";
    EXPECT_FALSE(manager_->StopProfiling());
    manager_->Disconnect();
}

TEST_F(KfPreviewSwitchesTest, ABounceGoesToTheConnectedPreviewerAndOtherwiseSaysWhy)
{
    // A target without a connect: nothing to send to.
    Settings()->SetCurrentPreviewTargetConfig(QivTest::AddChild<KfOoTargetConfigMacOSX>(pc_->GetParent(), "Mac"));
    EXPECT_FALSE(manager_->StartBounce("mix.wav", 2));
    EXPECT_TRUE(listener_.Has(4, kNotConnected));
    Settings()->SetCurrentPreviewTargetConfig(pc_);

    // While an attempt runs no second one starts.
    listener_.Clear();
    manager_->connecting = true;
    EXPECT_FALSE(manager_->StartBounce("mix.wav", 2));
    manager_->connecting = false;
    EXPECT_FALSE(manager_->connected.load());
    EXPECT_EQ(listener_.Count("Connect"), 0u);
    EXPECT_TRUE(listener_.Has(4, kNotConnected));

    FakeTarget target(QIVKESTO_PROTOCOL_VERSION, kRemoteAddress);
    ConnectTo(target);
    // The path is the target's: a remote previewer's folders are not checked here.
    ASSERT_TRUE(manager_->StartBounce("/on/the/target/mix.wav", 2));
    ASSERT_TRUE(manager_->StopBounce());
    ASSERT_TRUE(QivPreviewTest::WaitUntil([&] { return !OfKind(target, QIVKESTO_PACKET_STOP_BOUNCE).empty(); }));
    const std::vector<QivPreviewTest::Bytes> starts = OfKind(target, QIVKESTO_PACKET_START_BOUNCE);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(IntegerOf(starts[0], QIVKESTO_PARAM_RACK_ID), 0);
    EXPECT_EQ(IntegerOf(starts[0], QIVKESTO_PARAM_NUM_CH), 2);
    const std::string text(starts[0].begin(), starts[0].end());
    EXPECT_NE(text.find("/on/the/target/mix.wav"), std::string::npos);
    EXPECT_EQ(IntegerOf(OfKind(target, QIVKESTO_PACKET_STOP_BOUNCE)[0], QIVKESTO_PARAM_RACK_ID), 0);
    manager_->Disconnect();
}

TEST_F(KfPreviewSwitchesTest, AnInProcessBounceIntoAMissingFolderIsAFailureNamingThePath)
{
    ASSERT_TRUE(manager_->Connect(true)) << context_.Problems();
    listener_.Clear();
    const std::string path = "/no/such/folder/mix.wav";
    EXPECT_FALSE(manager_->StartBounce(path, 2));
    EXPECT_TRUE(listener_.Has(4, "[Bounce]The bounce file cannot be created: " + path));
    EXPECT_EQ(listener_.Count(kNotConnected), 0u);
    manager_->Disconnect();
}

TEST_F(KfPreviewSwitchesTest, AFailedInGameStartLeavesItInactiveAndTellsEveryListener)
{
    RecordingListener second;
    manager_->AddListener(&second);
    manager_->inGameTransferActive = true;
    EXPECT_FALSE(manager_->StartInGamePreview());
    manager_->inGameTransferActive = false;
    // A start by name without a target kind fails the same way.
    EXPECT_FALSE(manager_->StartInGamePreviewByName("", ""));
    manager_->RemoveListener(&second);
    EXPECT_FALSE(manager_->inGamePreviewActive.load());
    for (RecordingListener* each : {&listener_, &second}) {
        const std::vector<std::int32_t> codes = each->Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), KfPreviewCode::kInGameStopped), 2);
        EXPECT_EQ(each->Count("Failed to start in-game preview"), 2u);
    }
}

TEST_F(KfPreviewSwitchesTest, TheSwitchEventsAnswerTheResults)
{
    KfPreviewEventArgs profile(94);
    profile.inValue = 2;
    profile.outValue = 7;
    manager_->updateCore->PreviewMessage(nullptr, nullptr, &profile);
    EXPECT_EQ(profile.outValue, 0) << "no connection";

    Settings()->SetCurrentPreviewTargetConfig(QivTest::AddChild<KfOoTargetConfigMacOSX>(pc_->GetParent(), "Mac"));
    KfPreviewEventArgs bounce(35);
    bounce.text = "mix.wav";
    bounce.word2 = 2;
    bounce.SetResult(true);
    manager_->updateCore->PreviewMessage(nullptr, nullptr, &bounce);
    EXPECT_FALSE(bounce.GetResult());
    EXPECT_TRUE(listener_.Has(4, kNotConnected));
}

}  // namespace
