#include "runtime/monitor/command/QivKestoMonitorCapture.h"

#include "runtime/fs/QivFs.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/mixer/QivKestoBounce.h"
#include "runtime/voice/QivKestoCore.h"

#include "tests/runtime/ErrorCapture.h"
#include "tests/runtime/mixer/KsrRenderHarness.h"
#include "tests/support/OwnHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A command packet with its parameter items.
class Packet {
public:
    Packet(std::uint16_t kind, std::uint16_t code) : bytes_(32, 0)
    {
        bytes_[5] = std::uint8_t(kind);
        bytes_[4] = std::uint8_t(kind >> 8);
        bytes_[6] = 8;
        bytes_[16] = std::uint8_t(code >> 8);
        bytes_[17] = std::uint8_t(code);
    }
    Packet& Int32(std::uint16_t id, std::int32_t value)
    {
        Id(id);
        for (int i = 3; i >= 0; --i)
            bytes_.push_back(std::uint8_t(std::uint32_t(value) >> (8 * i)));
        return *this;
    }
    Packet& Int8(std::uint16_t id, std::uint8_t value)
    {
        Id(id);
        bytes_.push_back(value);
        return *this;
    }
    Packet& Text(std::uint16_t id, const std::string& text)
    {
        Id(id);
        bytes_.push_back(std::uint8_t(text.size() >> 8));
        bytes_.push_back(std::uint8_t(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    int Execute()
    {
        const std::size_t size = bytes_.size();
        for (int i = 0; i < 4; ++i)
            bytes_[std::size_t(i)] = std::uint8_t(size >> (24 - 8 * i));
        return qivKestoExMonitor_GetMonitor()->ExecuteCommand(bytes_.data(), std::int64_t(size));
    }

private:
    void Id(std::uint16_t id)
    {
        bytes_.push_back(std::uint8_t(id >> 8));
        bytes_.push_back(std::uint8_t(id));
    }
    std::vector<std::uint8_t> bytes_;
};

constexpr std::uint16_t kNumLoaders = 131, kPath = 57, kNumCh = 130, kRackId = 250;

class QivKestoMonitorCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qivKesto_SetUserMallocFunction([](void*, std::uint32_t size) { return std::malloc(size); }, nullptr);
        qivKesto_SetUserFreeFunction([](void*, void* block) { std::free(block); }, nullptr);
        QivKestoExMonitorConfig config;
        config.communicationBufferSize = 4096;
        ASSERT_TRUE(qivKestoExMonitor_Initialize(&config, nullptr, 0, true));
        folder = QivTest::OwnFolder("capture");
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        qivKestoExMonitor_Finalize();
        qivKesto_SetUserMallocFunction(nullptr, nullptr);
        qivKesto_SetUserFreeFunction(nullptr, nullptr);
        fs::remove_all(folder);
    }
    QivKestoMonitorLoc* Monitor() { return qivKestoExMonitor_GetMonitor(); }
    fs::path folder;
};

TEST_F(QivKestoMonitorCaptureTest, FileSystemCommandSetsUpOnceAndTearsDown)
{
    EXPECT_EQ(Packet(QIVKESTO_COMMAND_FILE_SYSTEM, QIVKESTO_FS_CODE_TEAR_DOWN).Execute(), 1);
    EXPECT_EQ(Packet(QIVKESTO_COMMAND_FILE_SYSTEM, 7).Execute(), 0);

    EXPECT_EQ(Packet(QIVKESTO_COMMAND_FILE_SYSTEM, QIVKESTO_FS_CODE_SET_UP).Execute(), 1);
    EXPECT_TRUE(Monitor()->fsSetUp);
    EXPECT_EQ(Monitor()->fsCount, 96);
    EXPECT_TRUE(qivFs_IsInitialized());
    EXPECT_EQ(Packet(QIVKESTO_COMMAND_FILE_SYSTEM, QIVKESTO_FS_CODE_SET_UP).Int32(kNumLoaders, 10).Execute(), 1);
    EXPECT_EQ(Monitor()->fsCount, 96);
    EXPECT_EQ(Packet(QIVKESTO_COMMAND_FILE_SYSTEM, 7).Execute(), 1);
    qivKestoMonitor_ExecuteFsServer(Monitor());

    EXPECT_EQ(Packet(QIVKESTO_COMMAND_FILE_SYSTEM, QIVKESTO_FS_CODE_TEAR_DOWN).Execute(), 1);
    EXPECT_FALSE(Monitor()->fsSetUp);
    EXPECT_FALSE(qivFs_IsInitialized());

    EXPECT_EQ(Packet(QIVKESTO_COMMAND_FILE_SYSTEM, QIVKESTO_FS_CODE_SET_UP).Int32(kNumLoaders, 4).Execute(), 1);
    EXPECT_EQ(Monitor()->fsCount, 100);
    // The monitor's teardown takes its file system with it.
    qivKestoExMonitor_Finalize();
    EXPECT_FALSE(qivFs_IsInitialized());
    QivKestoExMonitorConfig config;
    config.communicationBufferSize = 4096;
    ASSERT_TRUE(qivKestoExMonitor_Initialize(&config, nullptr, 0, true));
}

TEST_F(QivKestoMonitorCaptureTest, LoaderCountsOutOfRangeAreRefused)
{
    ErrorCapture errors;
    for (std::int32_t count : {-1, 4001, 2147483647}) {
        EXPECT_EQ(Packet(QIVKESTO_COMMAND_FILE_SYSTEM, QIVKESTO_FS_CODE_SET_UP).Int32(kNumLoaders, count).Execute(), 1);
        EXPECT_FALSE(Monitor()->fsSetUp) << count;
    }
    EXPECT_EQ(errors.Count("E2026121701"), 3);
    EXPECT_EQ(Packet(QIVKESTO_COMMAND_FILE_SYSTEM, QIVKESTO_FS_CODE_SET_UP).Int32(kNumLoaders, 4000).Execute(), 1);
    EXPECT_EQ(Monitor()->fsCount, 4096);
    Packet(QIVKESTO_COMMAND_FILE_SYSTEM, QIVKESTO_FS_CODE_TEAR_DOWN).Execute();
}

TEST_F(QivKestoMonitorCaptureTest, CaptureCommandsRecordARackIntoAFile)
{
    ErrorCapture errors;
    const std::string path = (folder / "capture.wav").string();
    KsrRenderHarness harness(2);
    ASSERT_EQ(Packet(QIVKESTO_COMMAND_START_CAPTURE, 0).Text(kPath, path).Int8(kNumCh, 2).Int32(kRackId, 0).Execute(), 1);
    harness.Step();
    // Without "RackId" the stop names rack -1, which records nothing.
    EXPECT_EQ(Packet(QIVKESTO_COMMAND_STOP_CAPTURE, 0).Execute(), 1);
    EXPECT_EQ(errors.Count("W2023011601"), 1);
    harness.Step();
    harness.Step();
    EXPECT_EQ(Packet(QIVKESTO_COMMAND_STOP_CAPTURE, 0).Int32(kRackId, 0).Execute(), 1);
    std::int32_t rate = 0;
    const auto file = ReadWaveChannels(path, &rate);
    ASSERT_EQ(file.size(), 2U);
    EXPECT_EQ(file[0].size(), 3U * 800U);
    EXPECT_EQ(rate, 48000);
}

TEST_F(QivKestoMonitorCaptureTest, CaptureIsRefusedFromAPeerOutsideTheProcess)
{
    Monitor()->SetInProcessMode(false);
    const std::string path = (folder / "remote.wav").string();
    EXPECT_EQ(Packet(QIVKESTO_COMMAND_START_CAPTURE, 0).Text(kPath, path).Int8(kNumCh, 2).Int32(kRackId, 0).Execute(), 0);
    EXPECT_EQ(Packet(QIVKESTO_COMMAND_STOP_CAPTURE, 0).Execute(), 0);
    EXPECT_FALSE(fs::exists(path));
    Monitor()->SetInProcessMode(true);
}

TEST_F(QivKestoMonitorCaptureTest, ServerStepsRunTheMonitorsFileSystemStepWithoutRecursing)
{
    ASSERT_EQ(Packet(QIVKESTO_COMMAND_FILE_SYSTEM, QIVKESTO_FS_CODE_SET_UP).Execute(), 1);
    QivKestoCoreConfig core;
    core.threadModel = 2;
    ASSERT_TRUE(qivKesto_Initialize(&core));
    // Until the server manager has taken the core's slot, a step runs the
    // core's frame directly.
    qivKesto_ExecuteServer();
    int steps = 0;
    const QivKestoServerStepFunc count = [](void* user) { ++*static_cast<int*>(user); };
    qivKesto_AddServerStep(count, &steps);
    // The monitor's step runs inside each execution; it must not start
    // another one from there.
    for (int i = 0; i < 3; ++i)
        qivKesto_ExecuteServer();
    EXPECT_EQ(steps, 3);
    // From outside an execution the file system's step is one execution.
    qivKestoMonitor_ExecuteFsServer(Monitor());
    EXPECT_EQ(steps, 4);
    qivKesto_RemoveServerStep(count, &steps);
    qivKesto_Finalize();
}

}  // namespace
