// preview_game [--port <n>] [--ingame] [--address <a>]
//              [--cuesheet <name>:<guid>]... [--cue <name>] [--rounds <n>]
//              [--reserve <bytes>] [--categories <n>] [--kcf-name <name>]
//              [--play-ms <ms>] [--step] [--banks <folder>]
//              [--play <built data folder>] [--mixer <name>]
//              [--snapshot <name> [<ms>]] [--provoke-error]
// preview_game --help
//
// Starts the runtime's monitor with its packet server on 127.0.0.1 (or the
// address named) at the port named (2001 by default, 2003 with --ingame),
// executes what a connected tool sends at the pace of the server steps, and
// plays on the device QIV_AUDIO_OUT names. It prints "listening on
// <address>:<port>" each time it listens (at its start, and once a peer has
// gone and its session ended) and "peer connected from <address>" for each
// peer. A peer's session ends with its disconnect packet or its closed
// connection, after what it sent before is answered; the game listens on and
// takes a peer that connected meanwhile. It ends cleanly on SIGTERM or
// SIGINT and, when its standard input is a terminal or a pipe, at the end
// of its input (from the null device, a file or no input at all, as a
// service manager or a script's background job starts it, the input is
// not read). Exit code 0 on a clean end, 1 on any failure.
//
// With --play it is a game someone profiles: it loads the KCF and cue sheets
// of the built data folder itself and plays their cues in turn on a few
// players (3D sources moving, a category's volume changing; with
// --provoke-error one error every two seconds) until its input ends or
// SIGTERM, then ends the session (kinds 5 and 4) for a connected tool before
// it goes. An error the runtime reports meanwhile (one provoked aside) makes
// it exit with 1.
//
// With --ingame it is a game in in-game preview: it sets its own runtime
// up, and once a tool has connected asks it for the KCF and for each cue
// sheet named (its GUID's digits in text order), loads them, plays the cue
// for the time given and, with --rounds, releases the cue sheets, asks for
// them again and plays again (after a line on its input with --step). Each
// request reserves the bytes given. The stream banks a cue sheet names are
// attached from the folder --banks names or below it (the tool's in-game
// preview cache, where it put the banks it built); a bank that is not there
// or cannot be read, and a cue sheet that holds another one than asked for,
// are said. Its lines: "requested the KCF", "kcf result <r>", "requested
// cue sheet <name>", "cue sheet <name> result <r>", "attached stream bank
// <bank> from <path>", "cannot read the stream bank <bank> of cue sheet
// <name>: <why>", "playing <cue> round <n>", "released cue sheet <name>",
// "rounds done".
//
// Both play through the KCF's mixer: the DSP bus setting --mixer names (the
// KCF's first by default) attached to rack 0 ("mixer <name>"), and with
// --snapshot the snapshot applied over <ms> (0 by default) once the first
// cue plays ("snapshot <name>").
#include "platform/audio/AudioOutput.h"
#include "platform/console/ConsoleInput.h"
#include "platform/signal/FileSizeLimit.h"
#include "tools/preview_game/GameMixer.h"
#include "tools/preview_game/InGameSession.h"
#include "tools/preview_game/LoadedCueSheet.h"
#include "tools/preview_game/SamplePlay.h"
#include "platform/signal/Interrupts.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivSjRbf.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/monitor/command/QivKestoMonitorPreview.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/voice/QivKestoCore.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

std::atomic<bool> gInputEnded{false};
std::atomic<std::int32_t> gInputLines{0};

void PrintLine(const char* format, const char* text)
{
    std::printf(format, text);
    std::printf("\n");
    std::fflush(stdout);
}

// The runtime formats a message's values before it reports it.
void ReportRuntimeMessage(const char* message, std::int64_t, std::int64_t, const void*)
{
    LoadedCueSheet::CountReport(message);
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

// The input's lines pace the rounds of --step; its end ends the game.
void WatchInput()
{
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin))
        if (c == '\n')
            ++gInputLines;
    gInputEnded = true;
}

constexpr const char* kUsage =
    "usage: preview_game [--port <n>] [--ingame] [--address <a>] [--cuesheet <name>:<guid>]... [--cue <name>] "
    "[--rounds <n>] [--reserve <bytes>] [--categories <n>] [--kcf-name <name>] [--play-ms <ms>] [--step] "
    "[--banks <folder>] [--play <built data folder>] [--mixer <name>] [--snapshot <name> [<ms>]] "
    "[--provoke-error]\n";

int Usage(const char* why)
{
    std::fprintf(stderr, "preview_game: %s\n%s", why, kUsage);
    return 1;
}

bool ParseNumber(const char* text, long low, long high, long* number)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < low || value > high)
        return false;
    *number = value;
    return true;
}

bool ParsePort(const char* text, std::uint16_t* port)
{
    long value = 0;
    if (!ParseNumber(text, 0, 65535, &value))
        return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

// Lets the send thread take what the monitor wrote (at most a second), so a
// tool receives the last packets before the server stops.
void FlushToPeer()
{
    QivKestoMonitorLoc* monitor = qivKestoExMonitor_GetMonitor();
    if (monitor == nullptr || monitor->GetSendRingBuffer() == nullptr)
        return;
    for (int i = 0; i < 100; ++i) {
        qivKestoMonitor_LockSendBuffer();
        const std::int32_t waiting = qivSjRbf_GetNumData(monitor->GetSendRingBuffer(), QIVSJ_LINE_DATA);
        qivKestoMonitor_UnlockSendBuffer();
        if (waiting <= 0)
            break;
        qivKestoMonitor_NotifyPacketWritten();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace

int main(int argc, char** argv)
{
    // SIGTERM and SIGINT are kept for the loop from the first moment, which
    // then ends the game cleanly whenever they came.
    Qivx::Platform::InterruptDeferral deferral;
    Qivx::Platform::FailWritesPastFileSizeLimit();  // a write past `ulimit -f` fails, not the program
    std::string address = "127.0.0.1";
    bool portGiven = false;
    bool inGame = false;
    std::uint16_t port = 0;
    InGameSession::Options game;
    std::string playFolder;
    bool provokeErrors = false;
    const auto number = [&](int& i, long low, long high, const char* what, std::int32_t* out) {
        long value = 0;
        if (i + 1 >= argc || !ParseNumber(argv[++i], low, high, &value)) {
            Usage(what);
            return false;
        }
        *out = static_cast<std::int32_t>(value);
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--ingame") {
            inGame = true;
        } else if (arg == "--port" && i + 1 < argc) {
            if (!ParsePort(argv[++i], &port))
                return Usage("the port must be a number from 0 to 65535");
            portGiven = true;
        } else if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if (arg == "--cuesheet" && i + 1 < argc) {
            InGameSession::CueSheet sheet;
            if (!InGameSession::ParseCueSheet(argv[++i], &sheet))
                return Usage("a cue sheet is given as <name>:<32 hexadecimal digits of its GUID>");
            game.cueSheets.push_back(sheet);
        } else if (arg == "--cue" && i + 1 < argc) {
            game.cue = argv[++i];
        } else if (arg == "--banks" && i + 1 < argc) {
            game.banks = argv[++i];
        } else if (arg == "--kcf-name" && i + 1 < argc) {
            game.kcfName = argv[++i];
        } else if (arg == "--rounds") {
            if (!number(i, 1, 1000, "the rounds must be a number from 1 to 1000", &game.rounds))
                return 1;
        } else if (arg == "--reserve") {
            if (!number(i, 0, 0x7FFFFFFF, "the reserved bytes must be a number from 0 to 2147483647", &game.reserve))
                return 1;
        } else if (arg == "--categories") {
            if (!number(i, -1, 32767, "the categories must be a number from -1 to 32767", &game.categories))
                return 1;
        } else if (arg == "--play-ms") {
            if (!number(i, 0, 600000, "the play time must be a number of milliseconds up to 600000",
                        &game.playMilliseconds))
                return 1;
        } else if (arg == "--step") {
            game.step = true;
        } else if (arg == "--play" && i + 1 < argc) {
            playFolder = argv[++i];
        } else if (arg == "--provoke-error") {
            provokeErrors = true;
        } else if (arg == "--mixer" && i + 1 < argc) {
            game.mixer.setting = argv[++i];
        } else if (arg == "--snapshot" && i + 1 < argc) {
            game.mixer.snapshot = argv[++i];
            long ms = 0;
            if (i + 1 < argc && ParseNumber(argv[i + 1], 0, 600000, &ms)) {
                game.mixer.snapshotMs = static_cast<std::int32_t>(ms);
                ++i;
            }
        } else {
            return Usage(((arg.size() > 1 && arg[0] == '-' ? "unknown option \"" : "unknown argument \"") + arg + "\"")
                             .c_str());
        }
    }
    if (inGame && !playFolder.empty())
        return Usage("--play and --ingame exclude each other");
    if (!portGiven)
        port = inGame ? 2003 : 2001;

    std::string error;
    std::unique_ptr<Qivx::Platform::AudioOutputDevice> device =
        Qivx::Platform::CreateAudioOutputFromEnvironment(&error);
    if (device == nullptr) {
        std::fprintf(stderr, "preview_game: %s\n", error.c_str());
        return 1;
    }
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
    std::unique_ptr<InGameSession> session;
    if (inGame) {
        session = std::make_unique<InGameSession>(std::move(game));
        if (!session->Start()) {
            std::fprintf(stderr, "preview_game: the game's runtime could not be set up\n");
            qivKestoExMonitor_StopServer();
            qivKestoExMonitor_Finalize();
            return 1;
        }
    }
    std::unique_ptr<SamplePlay> play;
    if (!playFolder.empty()) {
        play = std::make_unique<SamplePlay>(playFolder, game.mixer, provokeErrors);
        std::string why;
        if (!play->Start(&why)) {
            std::fprintf(stderr, "preview_game: %s\n", why.c_str());
            play.reset();
            qivKestoExMonitor_StopServer();
            if (QivKestoMonitorLoc* monitor = qivKestoExMonitor_GetMonitor())
                monitor->TearDownPreview();
            qivKestoMonitor_SetPreviewDevice(nullptr);
            qivKestoExMonitor_Finalize();
            return 1;
        }
        PrintLine("playing %s", playFolder.c_str());
    }
    // Only someone at the other end of a terminal or pipe paces or ends the
    // game by its input; the end of the null device means nothing.
    const Qivx::Platform::StandardInputKind input = Qivx::Platform::GetStandardInputKind();
    if (input != Qivx::Platform::StandardInputKind::Other)
        std::thread(WatchInput).detach();

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(16667);
    const auto begin = Clock::now();
    auto next = begin;
    bool ended = false;
    bool toldToStop = false;
    while (!ended) {
        qivKestoExMonitor_ExecuteReceivedPackets();
        if (play != nullptr)
            play->Step(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count());
        if (session != nullptr)
            session->Step(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count(),
                          gInputLines.load());
        const std::int32_t model = qivKestoMonitor_GetPreviewThreadModel();
        // Models 1 and 2 leave the server steps to the application, model 3
        // their timing: its server thread steps when the application asks.
        if (model >= 1 && model <= 3 && qivKestoEx_IsInitialized() != 0)
            qivKestoEx_ExecuteMain();
        // The interrupt is taken whatever else ends the loop: left pending,
        // it would end the process when the deferral goes.
        const bool interrupted = Qivx::Platform::TakePendingInterrupt() != 0;
        // A disconnect ends the peer's session only, as its close does.
        qivKestoExMonitor_TakeDisconnectRequest();
        toldToStop = gInputEnded.load() || interrupted;
        ended = toldToStop;
        next += period;
        std::this_thread::sleep_until(next);
    }

    if (play != nullptr && toldToStop) {
        // The game goes: a connected tool learns that the session ended.
        if (qivKestoMonitor_IsConnected() || qivKestoMonitor_IsLogging())
            qivKestoMonitor_SendClosePackets();
        FlushToPeer();
    }
    const bool playRan = play != nullptr;
    const bool bankRefused = session != nullptr && session->RefusedABank();
    play.reset();
    qivKestoExMonitor_StopServer();
    if (QivKestoMonitorLoc* monitor = qivKestoExMonitor_GetMonitor())
        monitor->TearDownPreview();
    qivKestoMonitor_SetPreviewDevice(nullptr);
    qivKestoExMonitor_Finalize();
    device->Close();
    if (const std::string failure = device->GetWriteFailure(); !failure.empty()) {
        std::fprintf(stderr, "preview_game: %s\n", failure.c_str());
        return 1;
    }
    // As a game would: a stream read or the output that failed while the
    // cues played fails the run (the errors provoked on purpose aside).
    if (playRan && LoadedCueSheet::ErrorCount() != 0) {
        std::fprintf(stderr, "preview_game: the runtime reported %d error(s) while the cues of %s played\n",
                     static_cast<int>(LoadedCueSheet::ErrorCount()), playFolder.c_str());
        return 1;
    }
    // A refused stream bank was said, naming its file, when it was refused.
    if (bankRefused)
        return 1;
    std::printf("ended\n");
    std::fflush(stdout);
    // A request that came while the game was ending asks for what is done.
    Qivx::Platform::TakePendingInterrupt();
    return 0;
}
