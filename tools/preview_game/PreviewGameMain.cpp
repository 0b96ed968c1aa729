// preview_game [--port <n>] [--ingame] [--address <a>]
//
// Starts the runtime's monitor with its packet server on 127.0.0.1 (or the
// address named) at the port named (2001 by default, 2003 with --ingame),
// executes what a connected tool sends at the pace of the server steps, and
// plays on the device QIV_AUDIO_OUT names. It prints "listening on
// <address>:<port>" once it listens and "peer connected from <address>"
// for each peer, and ends cleanly on a disconnect packet, at the end of its
// input or on SIGTERM. Exit code 0 on a clean end, 1 on any failure.
#include "platform/audio/AudioOutput.h"
#include "platform/signal/Interrupts.h"
#include "runtime/base/QivErr.h"
#include "runtime/monitor/QivKestoExMonitor.h"
#include "runtime/monitor/QivKestoMonitorPreview.h"
#include "runtime/playback/QivKestoEx.h"
#include "runtime/voice/QivKestoCore.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

std::atomic<bool> gInputEnded{false};

void PrintLine(const char* format, const char* text)
{
    std::printf(format, text);
    std::printf("\n");
    std::fflush(stdout);
}

// The runtime formats a message's values before it reports it.
void ReportRuntimeMessage(const char* message, std::int64_t, std::int64_t, const void*)
{
    std::fprintf(stderr, "preview_game: %s\n", message != nullptr ? message : "");
    std::fflush(stderr);
}

void OnServerEvent(void*, int event, const char* text)
{
    switch (event) {
    case 0: PrintLine("listening on %s", text); break;
    case 1: PrintLine("peer connected from %s", text); break;
    case 2: PrintLine("peer disconnected%s", ""); break;
    case 3: PrintLine("peer disconnected: protocol error%s", ""); break;
    default: break;
    }
}

void* Allocate(void*, std::uint32_t size) { return std::malloc(size); }
void Free(void*, void* block) { std::free(block); }

// The input is only watched for its end, which ends the game.
void WatchInput()
{
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    gInputEnded = true;
}

int Usage(const char* why)
{
    std::fprintf(stderr, "preview_game: %s\nusage: preview_game [--port <n>] [--ingame] [--address <a>]\n", why);
    return 1;
}

bool ParsePort(const char* text, std::uint16_t* port)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.1";
    bool portGiven = false;
    bool inGame = false;
    std::uint16_t port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ingame") {
            inGame = true;
        } else if (arg == "--port" && i + 1 < argc) {
            if (!ParsePort(argv[++i], &port))
                return Usage("the port must be a number from 0 to 65535");
            portGiven = true;
        } else if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else {
            return Usage(("unknown argument \"" + arg + "\"").c_str());
        }
    }
    if (!portGiven)
        port = inGame ? 2003 : 2001;

    std::string error;
    std::unique_ptr<Qivx::Platform::AudioOutputDevice> device =
        Qivx::Platform::CreateAudioOutputFromEnvironment(&error);
    if (device == nullptr) {
        std::fprintf(stderr, "preview_game: %s\n", error.c_str());
        return 1;
    }
    // SIGTERM is kept for the loop, which then ends as cleanly as a
    // disconnect does.
    Qivx::Platform::InterruptDeferral deferral;
    qivKesto_SetUserMallocFunction(Allocate, nullptr);
    qivKesto_SetUserFreeFunction(Free, nullptr);
    qivErr_SetCallback(ReportRuntimeMessage);
    QivKestoExMonitorConfig monitorConfig;
    monitorConfig.communicationBufferSize = 0x400000;
    if (!qivKestoExMonitor_Initialize(&monitorConfig, nullptr, 0, false)) {
        std::fprintf(stderr, "preview_game: the monitor could not be started\n");
        return 1;
    }
    qivKestoMonitor_SetPreviewDevice(device.get());
    qivKestoExMonitor_SetServerCallback(OnServerEvent, nullptr);
    if (!qivKestoExMonitor_StartServer(address.c_str(), port)) {
        std::fprintf(stderr, "preview_game: cannot listen on %s:%u\n", address.c_str(), static_cast<unsigned>(port));
        qivKestoExMonitor_Finalize();
        return 1;
    }
    std::thread(WatchInput).detach();

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(16667);
    auto next = Clock::now();
    bool ended = false;
    while (!ended) {
        qivKestoExMonitor_ExecuteReceivedPackets();
        const std::int32_t model = qivKestoMonitor_GetPreviewThreadModel();
        // Models 1 and 2 leave the server steps to the application.
        if ((model == 1 || model == 2) && qivKestoEx_IsInitialized() != 0)
            qivKestoEx_ExecuteMain();
        ended = qivKestoExMonitor_TakeDisconnectRequest() || gInputEnded.load() ||
                Qivx::Platform::TakePendingInterrupt() != 0;
        next += period;
        std::this_thread::sleep_until(next);
    }

    qivKestoExMonitor_StopServer();
    if (QivKestoMonitorLoc* monitor = qivKestoExMonitor_GetMonitor())
        monitor->TearDownPreview();
    qivKestoMonitor_SetPreviewDevice(nullptr);
    qivKestoExMonitor_Finalize();
    device->Close();
    auto* wav = dynamic_cast<Qivx::Platform::WavFileAudioOutput*>(device.get());
    if (wav != nullptr && !wav->IsHealthy()) {
        std::fprintf(stderr, "preview_game: %s\n", wav->GetFailure().c_str());
        return 1;
    }
    std::printf("ended\n");
    std::fflush(stdout);
    return 0;
}
