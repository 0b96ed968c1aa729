// An AAC encoder library of the bridge tests: it records what it is given and
// answers as the probe says. Built once with both functions and once, with
// QIV_FAKE_AAC_CALC_ONLY, without the encode function.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "build/encode/AacEncoderInterface.h"
#include "tests/plugins/fakes/FakePluginProbe.h"

using Qivx::Zel2::Codecs::AacEncodeConfig;

extern "C" __attribute__((visibility("default"))) std::int32_t qivAACEncoder_CalcBufferSize(const AacEncodeConfig* config,
                                                                                            std::int32_t frames)
{
    QivFakePlugins::LoadSharedAac();
    std::memcpy(QivFakePlugins::AacCalls().config, config, sizeof QivFakePlugins::AacCalls().config);
    QivFakePlugins::AacCalls().frames = frames;
    return QivFakePlugins::Aac().bufferUnits;
}

#ifndef QIV_FAKE_AAC_CALC_ONLY
extern "C" __attribute__((visibility("default"))) std::int32_t qivAACEncoder_Encode(
    const AacEncodeConfig*, const std::int16_t* samples, std::int32_t frames, std::uint16_t* output, std::int32_t units,
    std::int32_t* size)
{
    QivFakePlugins::AacSeen& seen = QivFakePlugins::AacCalls();
    const QivFakePlugins::AacConfig& config = QivFakePlugins::Aac();
    ++seen.calls;
    const std::int32_t channels = *reinterpret_cast<const std::int32_t*>(seen.config + 12);
    seen.samples.assign(samples, samples + static_cast<std::ptrdiff_t>(frames) * channels);
    seen.outputUnits = units;
    const std::size_t room = static_cast<std::size_t>(units) * 2;
    std::memcpy(output, config.encoded.data(), std::min(room, config.encoded.size()));
    *size = config.claimedSize >= 0 ? config.claimedSize : static_cast<std::int32_t>(config.encoded.size());
    QivFakePlugins::SaveAacSeen();
    if (const char* hold = std::getenv(QivFakePlugins::kAacHoldVariable)) {
        const std::filesystem::path folder(hold);
        std::ofstream(folder / "started") << "started\n";
        // Not a test's timing: a library that takes as long as it is told,
        // with a bound so that a process left behind ends by itself.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!std::filesystem::exists(folder / "release") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return config.result;
}
#endif
