#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

class HostConnector;

// A peer that sends a bounded run of valid commands in random order: the
// monitor's (logging, the file system, bounces, uploads) and the preview's
// (kind 26, every code a peer may send, with arguments drawn within their
// ranges), addressing what it created before and, now and then, what it
// did not. A seed makes a run repeatable.
namespace QivPreviewE2e {

// What the commands name: the sample's binaries and names, and a folder
// for the files a run asks the runtime to write.
struct RandomRunMaterial {
    std::vector<std::uint8_t> kcf;
    std::vector<std::vector<std::uint8_t>> kcbs;
    std::vector<std::filesystem::path> waveBanks; // stream banks a cue sheet may attach
    std::filesystem::path waveFile;               // a file a player plays directly
    std::filesystem::path scratch;
    // The set-ups' thread models: those that leave the server steps to the
    // application only where one drives them.
    std::vector<std::uint8_t> threadModels;
};

// The sample's build, as the runs use it.
RandomRunMaterial SampleMaterial();

// A connector with a thread that lets it receive and dispatch, as the
// preview client's process thread does, so the peer's replies never back
// up. TCP connects to 127.0.0.1 at the port; in process takes the runtime
// linked into this program.
class PumpedConnector {
public:
    static constexpr std::uint16_t kInProcess = 0;
    explicit PumpedConnector(std::uint16_t port);
    ~PumpedConnector();
    PumpedConnector(const PumpedConnector&) = delete;
    PumpedConnector& operator=(const PumpedConnector&) = delete;
    // Connected and the peer's version accepted.
    HostConnector* Get() const { return connector_; }
    // Ends the connection without a goodbye, as a peer that goes away; in
    // process, the connector's end tears the preview down.
    void Close();

private:
    HostConnector* connector_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread pump_;
};

// Sends `count` commands drawn from `seed` on the connector.
void SendRandomCommands(HostConnector* connector, std::uint32_t seed, int count, const RandomRunMaterial& material);

} // namespace QivPreviewE2e
