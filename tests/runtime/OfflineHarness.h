#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/voice/platform/QivKestoExPlatform.h"
#include "runtime/voice/QivKestoKwb.h"
#include "tests/runtime/ErrorCapture.h"

// Runs the library without a device or a server thread: the application
// thread drives every server execution, the log's clock advances by one
// server period per execution, random draws follow a fixed seed, every
// allocation is counted and every reported message is kept.
class OfflineHarness {
public:
    OfflineHarness();
    ~OfflineHarness();
    OfflineHarness(const OfflineHarness&) = delete;
    OfflineHarness& operator=(const OfflineHarness&) = delete;

    // The configuration with the application-driven thread model.
    static QivKestoExConfig Config();
    // Starts the library with its memory from the counting allocator.
    bool StartLibrary(const QivKestoExConfig& config);
    void StopLibrary();
    // The platform start and stop with the application-driven thread model
    // and the offline device.
    static QivKestoExConfig_WASAPI PlatformConfig();
    void StartPlatform(const QivKestoExConfig_WASAPI* config, void* work = nullptr, std::int32_t workSize = 0);
    void StopPlatform();
    Qivx::Platform::OfflineAudioOutput& Device() { return device_; }
    // `count` server executions from this thread.
    void Execute(std::int32_t count);
    static void WaitForFileReads();
    // Waits, without running the server, until a bank's table of contents
    // has been read in the background; true when the bank can be used.
    // Server steps run meanwhile would fill the device with frames nobody
    // takes, and the rack would then lag the device by its held-back chunk.
    static bool WaitForBank(QivKestoKwbHn bank);

    std::int64_t BlocksHeld() const;
    // Allocations and frees through the counting allocator so far.
    std::int64_t AllocatorCalls() const;
    std::uint64_t NowUs() const { return clockUs_.load(); }
    std::vector<std::string> ErrorIds() const { return errors_.Ids(); }
    const ErrorCapture& Errors() const { return errors_; }
    void ClearErrors() { errors_.Clear(); }

private:
    ErrorCapture errors_;
    Qivx::Platform::OfflineAudioOutput device_;
    // Read by the log from a server thread of the library's own.
    std::atomic<std::uint64_t> clockUs_ = 1000000;
    std::uint64_t periodUs_ = 16667;
};
