#include "build/encode/AacEncoderBridge.h"

#include <QLibrary>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "WaveTestImages.h"
#include "framework/utilities/FileUtility.h"
#include "platform/process/ProcessRunner.h"
#include "platform/signal/Interrupts.h"
#include "tests/plugins/FakePluginSupport.h"
#include "tests/plugins/FakeVst3Support.h"
#include "tests/support/Patience.h"

namespace {

using namespace Qivx::Zel2::Codecs;
using Qivx::SprockQt::FileUtility;
using QivFakePlugins::AacCalls;

// Every message the bridge gives its caller.
void Collect(void* userData, const char* text) { static_cast<std::vector<std::string>*>(userData)->push_back(text); }

// Sample (frame, channel): frame * 10 + channel, left-aligned.
std::int32_t Counting(std::int64_t frame, std::int32_t channel)
{
    return static_cast<std::int32_t>((frame * 10 + channel) << 16);
}

class AacEncoderBridgeTest : public QivTest::FakePluginTest {
protected:
    void SetUp() override
    {
        FakePluginTest::SetUp();
        ASSERT_TRUE(FileUtility::WriteAllBytes(Wave(), QivTest::MakeWaveImage(48000, 2, 16, 5, Counting)));
        // The library runs in the bridge's child process, which inherits it.
        qputenv(QivFakePlugins::kAacProbeVariable, dir.path().toLocal8Bit());
    }
    void TearDown() override
    {
        qunsetenv(QivFakePlugins::kAacProbeVariable);
        qunsetenv(QivFakePlugins::kAacHoldVariable);
        SetAacEncoderLibrary(nullptr);
        FakePluginTest::TearDown();
    }
    // Kept loaded for the process, as the encoder registry keeps its
    // libraries.
    static QLibrary* Library(const std::string& path)
    {
        static std::map<std::string, std::unique_ptr<QLibrary>> loaded;
        std::unique_ptr<QLibrary>& library = loaded[path];
        if (!library) {
            library = std::make_unique<QLibrary>(QString::fromStdString(path));
            EXPECT_TRUE(library->load()) << library->errorString().toStdString();
        }
        return library.get();
    }
    int Encode(std::int32_t channels = 2, const std::string& input = {}, const std::string& output = {})
    {
        const std::string probe = dir.path().toStdString();
        QivFakePlugins::ShareAac(probe);
        const int result = EncodeAacFile(input.empty() ? Wave() : input, output.empty() ? Output() : output, 4,
                                         channels, 48000, 11, 22, 0x0102030405060708ull, Collect, &messages);
        QivFakePlugins::TakeAacSeen(probe);
        return result;
    }
    std::string Wave() const { return dir.path().toStdString() + "/in.wav"; }
    std::string Output() const { return dir.path().toStdString() + "/out.m4a"; }

    QTemporaryDir dir;
    std::vector<std::string> messages;
};

TEST_F(AacEncoderBridgeTest, EachMissingPartFailsWithItsCodeAndItsMessages)
{
    QLibrary* const plain = Library(QivTest::PlainLibraryPath());
    QLibrary* const calcOnly = Library(QivTest::FakeAacCalcOnlyLibraryPath());
    QLibrary* const full = Library(QivTest::FakeAacLibraryPath());
    struct Case {
        QLibrary* library;
        std::string input;
        int result;
        std::string message;
        std::string error;
    } cases[] = {
        {nullptr, Wave(), -257, "can't load dylib", "can't load dylib\n"},
        {plain, Wave(), -258, "can't load dylib : ", "can't load qivAACEncoder_CalcBufferSize\n"},
        {calcOnly, Wave(), -259, "", "can't load qivAACEncoder_Encode\n"},
        {full, Wave() + ".missing", -273, "", "can't open " + Wave() + ".missing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        messages.clear();
        SetAacEncoderLibrary(c.library);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Encode(2, c.input), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            // The library's own error text follows the colon.
            EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
            EXPECT_EQ(messages[0].size() > c.message.size(), c.result == -258) << messages[0];
        }
        EXPECT_FALSE(FileUtility::Exists(Output()));
    }
    EXPECT_EQ(AacCalls().calls, 0);
}

TEST_F(AacEncoderBridgeTest, TheLibraryGetsTheSettingsAndTheSamplesAndItsBytesGoToTheFile)
{
    SetAacEncoderLibrary(Library(QivTest::FakeAacLibraryPath()));
    EXPECT_EQ(Encode(), 0);
    const QivFakePlugins::AacSeen& seen = AacCalls();
    std::int32_t values[6];
    std::memcpy(values, seen.config + 8, sizeof values);
    EXPECT_EQ(std::vector<std::int32_t>(values, values + 5), (std::vector<std::int32_t>{4, 2, 48000, 11, 22}));
    std::uint64_t sixth = 0;
    std::memcpy(&sixth, seen.config + 32, sizeof sixth);
    EXPECT_EQ(sixth, 0x0102030405060708ull);
    EXPECT_EQ(seen.frames, 5);
    EXPECT_EQ(seen.samples, (std::vector<std::int16_t>{0, 1, 10, 11, 20, 21, 30, 31, 40, 41}));
    EXPECT_EQ(seen.outputUnits, 16);
    EXPECT_EQ(FileUtility::ReadAllBytes(Output()), (std::vector<unsigned char>{'f', 'a', 'k', 'e'}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(AacEncoderBridgeTest, AFailedEncodeStillLeavesItsEmptyFile)
{
    SetAacEncoderLibrary(Library(QivTest::FakeAacLibraryPath()));
    QivFakePlugins::Aac().result = 5;
    QivFakePlugins::Aac().claimedSize = 0;
    EXPECT_EQ(Encode(), 5);
    EXPECT_TRUE(FileUtility::Exists(Output()));
    EXPECT_TRUE(FileUtility::ReadAllBytes(Output()).empty());
}

TEST_F(AacEncoderBridgeTest, NeitherSideGoesPastItsBuffer)
{
    SetAacEncoderLibrary(Library(QivTest::FakeAacLibraryPath()));
    // A size claimed past the output buffer writes what the buffer holds.
    QivFakePlugins::Aac().claimedSize = 1000;
    EXPECT_EQ(Encode(), 0);
    EXPECT_EQ(FileUtility::ReadAllBytes(Output()).size(), 32u);

    // The samples are laid out for the channel count the library is told:
    // a file's further channels are left out, missing ones are silent.
    EXPECT_EQ(Encode(1), 0);
    EXPECT_EQ(AacCalls().samples, (std::vector<std::int16_t>{0, 10, 20, 30, 40}));
    EXPECT_EQ(Encode(3), 0);
    EXPECT_EQ(AacCalls().samples, (std::vector<std::int16_t>{0, 1, 0, 10, 11, 0, 20, 21, 0, 30, 31, 0, 40, 41, 0}));
}

TEST_F(AacEncoderBridgeTest, AnOutputThatCannotBeWrittenIsNoSuccess)
{
    SetAacEncoderLibrary(Library(QivTest::FakeAacLibraryPath()));
    const std::string output = dir.path().toStdString() + "/missing/out.m4a";
    testing::internal::CaptureStderr();
    EXPECT_EQ(Encode(2, {}, output), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't write " + output + "\n");
}

// Ctrl+C or SIGTERM held back by the program while the library's call runs
// (it cannot be cut short): the process making it is ended, and nothing it
// would have written is there.
TEST_F(AacEncoderBridgeTest, AHeldInterruptEndsTheLibrarysCall)
{
    SetAacEncoderLibrary(Library(QivTest::FakeAacLibraryPath()));
    const std::filesystem::path hold = dir.path().toStdString() + "/hold";
    std::filesystem::create_directories(hold);
    qputenv(QivFakePlugins::kAacHoldVariable, QByteArray::fromStdString(hold.string()));
    {
        Qivx::Platform::InterruptDeferral deferral;
        std::future<int> encoded = std::async(std::launch::async, [this] { return Encode(); });
        const auto patience = std::chrono::steady_clock::now() + QivTest::kPatience;
        while (!std::filesystem::exists(hold / "started") && std::chrono::steady_clock::now() < patience)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(hold / "started"));
        std::raise(Qivx::Platform::TerminateSignal());
        // Without the child's end this waits until the file below appears.
        if (encoded.wait_until(patience) != std::future_status::ready)
            std::ofstream(hold / "release") << "";
        EXPECT_EQ(encoded.get(), Qivx::Platform::kProcessInterruptedCode);
        EXPECT_EQ(Qivx::Platform::TakePendingInterrupt(), Qivx::Platform::TerminateSignal());
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Interrupted"}));
    EXPECT_FALSE(FileUtility::Exists(Output()));
}

TEST_F(AacEncoderBridgeTest, FunctionsOfALibraryGoWithIt)
{
    SetAacEncoderLibrary(Library(QivTest::FakeAacLibraryPath()));
    EXPECT_EQ(Encode(), 0);
    // Another library's functions are resolved from that library.
    SetAacEncoderLibrary(Library(QivTest::FakeAacCalcOnlyLibraryPath()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Encode(), -259);
    testing::internal::GetCapturedStderr();
}

} // namespace
