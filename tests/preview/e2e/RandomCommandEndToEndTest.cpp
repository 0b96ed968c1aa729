#include <gtest/gtest.h>

#include "tests/preview/e2e/PreviewE2eSupport.h"
#include "tests/preview/e2e/RandomCommandRun.h"
#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/e2e/SampleProjectBuild.h"

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// Peers that send a bounded, seeded run of valid commands in random order,
// six connections of 150 commands each, as a tool under development or a
// stress script does: neither the runtime in this process nor a game over
// TCP reports a second stop of a voice as an error, frees a voice pool while
// its voices play or leaves a session's sequences running, and the game
// listens for the next peer as soon as one has gone.
namespace {

using namespace QivPreviewE2e;
using QivTest::SampleProjectBuild;

constexpr int kConnections = 6;
constexpr int kCommands = 150;
constexpr std::uint32_t kSeed = 155;

// What a teardown reports when one of its bounded waits ran out, or when a
// voice was asked twice to stop.
constexpr const char* kFaults[] = {
    "E2009010525", // a second stop of a low-level player
    "W2026121901", // a pool destroyed while its voices play
    "W2025011517", // a session's sequences outlived its teardown
    "W2025011518", // the next peer came before the last one's session ended
};

class RandomCommandRunEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)SampleProjectBuild::Get(); }
    void SetUp() override { ASSERT_TRUE(SampleProjectBuild::Get().ok) << SampleProjectBuild::Get().log; }
};

TEST_F(RandomCommandRunEndToEnd, TheRuntimeInProcessEndsEverySessionCleanly)
{
    RandomRunMaterial material = SampleMaterial();
    // Nothing here runs the server for the application: the models of the
    // runtime's own server thread.
    material.threadModels = {0, 4};
    ::setenv("QIV_AUDIO_OUT", "null", 1);
    ErrorCapture errors;
    for (int connection = 0; connection < kConnections; ++connection) {
        PumpedConnector peer(PumpedConnector::kInProcess);
        ASSERT_NE(peer.Get(), nullptr);
        SendRandomCommands(peer.Get(), kSeed + connection, kCommands, material);
        peer.Close();
    }
    for (const char* fault : kFaults)
        EXPECT_EQ(errors.Count(fault), 0) << fault << ", seeds from " << kSeed;
}

TEST_F(RandomCommandRunEndToEnd, AGameLetsEachPeerGoAtOnceAndListensAgain)
{
    const RandomRunMaterial material = SampleMaterial();
    GameProcess game(0, "null");
    ASSERT_TRUE(game.Started());
    const std::string listening = game.WaitForLine("listening on");
    const std::uint16_t port = LoopbackPortOf(listening);
    ASSERT_NE(port, 0) << listening << game.Errors();
    for (int connection = 0; connection < kConnections; ++connection) {
        PumpedConnector peer(port);
        ASSERT_NE(peer.Get(), nullptr) << game.Errors();
        ASSERT_EQ(game.WaitForLine("peer connected"), "peer connected from 127.0.0.1") << game.Errors();
        SendRandomCommands(peer.Get(), kSeed + connection, kCommands, material);
        // It goes without a word, as a tool that crashed or a script that ended.
        peer.Close();
        ASSERT_EQ(game.WaitForLine("peer disconnected"), "peer disconnected") << game.Errors();
        ASSERT_EQ(game.WaitForLine("listening on"), listening) << "seed " << kSeed + connection << "\n"
                                                               << game.Errors();
    }
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Finish(), 0) << game.Errors();
    const std::string errors = game.Errors();
    for (const char* fault : kFaults)
        EXPECT_FALSE(Has(errors, fault)) << fault << ", seeds from " << kSeed << "\n" << errors;
    EXPECT_FALSE(Has(errors, "runtime error")) << errors;
    EXPECT_FALSE(Has(errors, "Sanitizer")) << errors;
}

}  // namespace
