#include "tests/runtime/OfflineHarness.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>

#include "runtime/data/QivKestoRandom.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/output/QivKestoDeviceOutput.h"
#include "runtime/voice/QivKestoKwbRelease.h"
#include "runtime/voice/QivKestoPlayer.h"
#include "runtime/voice/QivKestoVoiceInterface.h"
#include "tests/runtime/CountingAllocator.h"

namespace {

// A small linear congruential generator, started from the same seed by
// every test so that random choices repeat.
struct SeededRng {
    std::uint32_t state;
};

std::int32_t SeededWorkSize() { return static_cast<std::int32_t>(sizeof(SeededRng)); }

QivKestoExRngHn SeededCreate(void* work, std::int32_t workSize)
{
    if (work == nullptr || workSize < SeededWorkSize())
        return nullptr;
    auto* rng = static_cast<SeededRng*>(work);
    rng->state = 12345U;
    return reinterpret_cast<QivKestoExRngHn>(rng);
}

void SeededDestroy(QivKestoExRngHn) {}

std::int32_t SeededRange(QivKestoExRngHn generator, std::int32_t low, std::int32_t high)
{
    auto* rng = reinterpret_cast<SeededRng*>(generator);
    rng->state = rng->state * 1664525U + 1013904223U;
    if (high <= low)
        return low;
    const auto span = static_cast<std::uint32_t>(high - low) + 1U;
    return low + static_cast<std::int32_t>((rng->state >> 8) % span);
}

void SeededSeed(QivKestoExRngHn generator, std::uint32_t seed) { reinterpret_cast<SeededRng*>(generator)->state = seed; }

const QivKestoRandomInterface kSeeded{SeededWorkSize, SeededCreate, SeededDestroy, SeededRange, SeededSeed};

std::uint64_t ReadClock(void* user) { return static_cast<std::atomic<std::uint64_t>*>(user)->load(); }

} // namespace

OfflineHarness::OfflineHarness()
{
    qivKesto_SetUserMallocFunction(QivTest::CountingAllocate, nullptr);
    qivKesto_SetUserFreeFunction(QivTest::CountingFree, nullptr);
    qivKestoLog_SetTimerCallback(ReadClock, &clockUs_);
    qivKestoLog_UpdateTimeStamp();
    qivKestoOutput_ResetForTest();
    qivKestoDeviceOutput_SetDevice(&device_);
}

OfflineHarness::~OfflineHarness()
{
    StopPlatform();
    StopLibrary();
    qivKestoDeviceOutput_SetDevice(nullptr);
    qivKestoOutput_ResetForTest();
    qivKestoLog_SetTimerCallback(nullptr, nullptr);
    qivKestoRandom_SetInterface(nullptr);
}

QivKestoExConfig OfflineHarness::Config()
{
    QivKestoExConfig config;
    config.thread_model = QIVKESTOEX_THREAD_MODEL_SINGLE;
    config.rng_if = &kSeeded;
    return config;
}

bool OfflineHarness::StartLibrary(const QivKestoExConfig& config)
{
    // Refused frequencies (not a number, too low) are tried too: no period then.
    const double frequency = static_cast<double>(config.server_frequency);
    periodUs_ = frequency >= 1.0 ? static_cast<std::uint64_t>(1000000.0 / frequency) : 0;
    return qivKestoEx_Initialize(&config, nullptr, 0) == 1;
}

void OfflineHarness::StopLibrary()
{
    if (qivKestoEx_IsInitialized() != 0)
        qivKestoEx_Finalize();
}

QivKestoExConfig_WASAPI OfflineHarness::PlatformConfig()
{
    QivKestoExConfig_WASAPI config;
    config.kesto_ex = Config();
    return config;
}

void OfflineHarness::StartPlatform(const QivKestoExConfig_WASAPI* config, void* work, std::int32_t workSize)
{
    periodUs_ = static_cast<std::uint64_t>(
        1000000.0 / static_cast<double>(config != nullptr ? config->kesto_ex.server_frequency : 60.0F));
    qivKestoEx_InitializeWASAPI(config, work, workSize);
}

void OfflineHarness::StopPlatform()
{
    if (qivKesto_GetInitializationMethod() == QIVKESTO_INITIALIZATION_METHOD_PLATFORM)
        qivKestoEx_FinalizeWASAPI();
}

// For a core driven without the platform's offline device: a step is run
// only once the reads asked for by the previous step have landed.
void OfflineHarness::WaitForFileReads()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        bool reading = false;
        qivKesto_EnterServerLock();
        for (QivKestoPlayerHn p = qivKestoPlayer_First(); p != nullptr && !reading; p = qivKestoPlayer_Next(p))
            reading = qivKestoPlayer_IsReadingFile(p);
        qivKesto_LeaveServerLock();
        if (!reading || std::chrono::steady_clock::now() > deadline)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool OfflineHarness::WaitForBank(QivKestoKwbHn bank)
{
    if (bank == nullptr)
        return false;
    // Each status query advances the read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::int32_t status = qivKestoKwb_GetStatus(bank);
    while (status == 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        status = qivKestoKwb_GetStatus(bank);
    }
    return status == 2;
}

void OfflineHarness::Execute(std::int32_t count)
{
    // No wait for the disk here: with this thread model and device the
    // runtime's own steps wait for the stream reads they asked for.
    for (std::int32_t i = 0; i < count; ++i) {
        clockUs_ += periodUs_;
        qivKestoEx_ExecuteMain();
    }
}

std::int64_t OfflineHarness::BlocksHeld() const { return QivTest::CountingBlocksHeld(); }
std::int64_t OfflineHarness::AllocatorCalls() const { return QivTest::CountingAllocatorCalls(); }
