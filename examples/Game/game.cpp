// game <built data folder> <cue sheet> <cue> [<seconds>]
//
// Plays one cue of a project built for PC through the KCF's first DSP bus
// setting on rack 0, until it ends or for the seconds given of its playing
// time (default 2), into the device QIV_AUDIO_OUT names; exits 1, saying
// why, when the cue does not play. Ctrl+C or SIGTERM stops it at once, and
// the device is closed as at the end: a WAV file counts what was written.
#include "platform/audio/AudioOutput.h"
#include "platform/file/ReadingFile.h"
#include "platform/signal/FileSizeLimit.h"
#include "platform/signal/Interrupts.h"
#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"
#include "runtime/output/QivKestoDeviceOutput.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoExVoicePool.h"
#include "runtime/voice/platform/QivKestoExPlatform.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

void* Allocate(void*, std::uint32_t size) { return std::malloc(size); }
void Release(void*, void* block) { std::free(block); }
std::atomic<int> errors{0};                             // errors the runtime reported ("E...")
void Report(const char* message, std::int64_t, std::int64_t, const void*)
{
    std::fprintf(stderr, "%s\n", message);
    if (message[0] == 'E')
        errors.fetch_add(1);
}

// A KCF or KCB is a regular file of at most 4 GiB: a folder, a FIFO or a
// device at its name is refused.
constexpr std::uint64_t kMostBuiltFileBytes = 0xFFFFFFFFull;

// The file's bytes; false, with the reason, when it cannot be read.
bool ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>* bytes, std::string* reason)
{
    Qivx::Platform::ReadingFile file;
    if (!file.Open(path.string(), kMostBuiltFileBytes) || !file.ReadAll(*bytes)) {
        *reason = file.GetReason();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Ctrl+C and SIGTERM are held from the first line for the playing loop,
    // which stops and closes the device whenever they came.
    Qivx::Platform::InterruptDeferral deferral;
    Qivx::Platform::FailWritesPastFileSizeLimit();  // a write past `ulimit -f` fails, not the program
    const char* const usage = "usage: game <built data folder> <cue sheet> <cue> [<seconds>]\n";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        // Every argument is a name or a number: "-" and a letter is an
        // option mistyped.
        if (argument.size() > 1 && argument[0] == '-' && !std::isdigit(static_cast<unsigned char>(argument[1]))) {
            std::fprintf(stderr, "game: unknown option %s\n%s", argument.c_str(), usage);
            return 1;
        }
    }
    if (argc < 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string sheet = argv[2];
    const double seconds = argc > 4 ? std::atof(argv[4]) : 2.0;
    std::filesystem::path kcfPath;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure))
        if (entry.path().extension() == ".kcf")
            kcfPath = entry.path();
    if (failure) {
        std::fprintf(stderr, "game: cannot read %s: %s\n", folder.c_str(), failure.message().c_str());
        return 1;
    }

    qivKesto_SetUserMallocFunction(Allocate, nullptr);   // the runtime's allocator
    qivKesto_SetUserFreeFunction(Release, nullptr);
    qivErr_SetCallback(Report);                          // the runtime's errors and warnings
    std::string error;                                   // the device QIV_AUDIO_OUT names
    std::unique_ptr<Qivx::Platform::AudioOutputDevice> device =
        Qivx::Platform::CreateAudioOutputFromEnvironment(&error);
    if (!device) {
        std::fprintf(stderr, "game: %s\n", error.c_str());
        return 1;
    }
    qivKestoDeviceOutput_SetDevice(device.get());

    std::vector<std::uint8_t> kcf;                       // must stay valid and writable
    std::string reason;
    if (kcfPath.empty()) {
        std::fprintf(stderr, "game: %s holds no KCF\n", folder.c_str());
        return 1;
    }
    if (!ReadFile(kcfPath, &kcf, &reason) || kcf.empty()) {
        std::fprintf(stderr, "game: cannot read %s: %s\n", kcfPath.c_str(),
                     reason.empty() ? "it is empty" : reason.c_str());
        return 1;
    }
    QivKestoExKcfLocation location{QIVKESTOEX_KCF_LOCATION_MEMORY, nullptr, kcf.data(), nullptr, 0,
                                   static_cast<std::int64_t>(kcf.size())};
    QivKestoExConfig_WASAPI config;                      // thread model 4: the server runs on its own thread
    config.kesto_ex.kcf_info = &location;
    qivKestoEx_InitializeWASAPI(&config, nullptr, 0);    // null work, size 0: from the allocator
    if (qivKestoEx_IsInitialized() == 0) {               // the reason went to the error callback
        std::fprintf(stderr, "game: the runtime did not start on %s\n", kcfPath.c_str());
        return 1;
    }

    QivKestoExWaveVoicePoolConfig pcm;                   // voices for PCM; ZEL likewise
    pcm.num_voices = 16;
    pcm.player_config.max_sampling_rate = 48000;
    pcm.player_config.streaming_flag = 1;                // may play from stream banks
    qivKestoExVoicePool_AllocateWaveVoicePool(&pcm, nullptr, 0);
    QivKestoExZelVoicePoolConfig zel = pcm;
    qivKestoExVoicePool_AllocateZelVoicePool(&zel, nullptr, 0);

    QivKestoExKcfDspSettingName mixer{};                 // the KCF's first DSP bus setting on rack 0
    if (qivKestoExKcf_GetDspBusSettingName(0, &mixer) != 0)
        qivKestoExKsrRack_AttachDspBusSetting(0, mixer.name, nullptr, 0);

    const std::filesystem::path kcbPath = folder / (sheet + ".kcb");
    std::vector<std::uint8_t> bytes;                     // must stay valid while loaded
    if (!ReadFile(kcbPath, &bytes, &reason)) {
        std::fprintf(stderr, "game: cannot read the cue sheet %s: %s\n", kcbPath.c_str(), reason.c_str());
        qivKestoEx_FinalizeWASAPI();
        return 1;
    }
    QivKestoExKcbHn kcb =
        qivKestoExKcb_LoadKcbData(bytes.data(), static_cast<std::int64_t>(bytes.size()), nullptr, nullptr, nullptr, 0);
    if (kcb == nullptr) {
        std::fprintf(stderr, "game: the runtime refused the cue sheet %s\n", kcbPath.c_str());
        qivKestoEx_FinalizeWASAPI();
        return 1;
    }
    // The cue sheet names the stream banks it plays from: each is attached
    // from the folder whether or not it is there, so a missing one is named
    // rather than played as silence. Its table of contents is read in the
    // background: a cue started before it is read is refused ("E2010100706").
    std::string banks;                                   // the banks attached, for the messages
    for (std::int32_t index = 0; const char* name = qivKestoExKcb_GetStreamBankName(kcb, index); ++index) {
        const std::filesystem::path kwb = folder / (std::string(name) + ".kwb");
        banks += (banks.empty() ? "" : ", ") + kwb.string();
        if (qivKestoExKcb_AttachKwbFile(kcb, nullptr, kwb.c_str(), name, nullptr, 0) == 0 ||
            qivKestoExKcb_AwaitStreamBanks(kcb, name) == 0) {
            std::fprintf(stderr, "game: cannot read the stream bank %s of %s\n", kwb.c_str(), kcbPath.c_str());
            qivKestoExKcb_Release(kcb);
            qivKestoEx_FinalizeWASAPI();
            return 1;
        }
    }
    QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
    qivKestoExPlayer_SetCueName(player, kcb, argv[3]);
    bool failed = qivKestoExPlayer_Start(player) == QIVKESTOEX_INVALID_PLAYBACK_ID;  // the reason went to the callback
    // The seconds are the player's playing time, which follows the sound
    // rendered: a loaded machine renders later, not less.
    const auto until = static_cast<std::int64_t>(seconds * 1000.0);
    int interrupt = 0;
    while (!failed && qivKestoExPlayer_GetTime(player) < until &&
           qivKestoExPlayer_GetStatus(player) != QIVKESTOEXPLAYER_STATUS_PLAYEND &&
           qivKestoExPlayer_GetStatus(player) != QIVKESTOEXPLAYER_STATUS_ERROR &&
           (interrupt = Qivx::Platform::TakePendingInterrupt()) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    failed = failed || qivKestoExPlayer_GetStatus(player) == QIVKESTOEXPLAYER_STATUS_ERROR;
    const std::string through = mixer.name != nullptr ? mixer.name : "no mixer";
    const std::string played =
        std::string(argv[3]) + " of " + kcbPath.string() + (banks.empty() ? "" : " (" + banks + ")");
    if (interrupt != 0) {
        std::fprintf(stderr, "game: stopped by %s while the cue %s played\n", Qivx::Platform::InterruptName(interrupt),
                     played.c_str());
        failed = true;
    } else if (failed) {
        std::fprintf(stderr, "game: the cue %s did not play\n", played.c_str());
    } else if (errors.load() != 0) {                        // a stream read or the output failed meanwhile
        std::fprintf(stderr, "game: the runtime reported an error while the cue %s played\n", played.c_str());
        failed = true;
    }
    qivKestoExPlayer_Destroy(player);
    qivKestoExKcb_Release(kcb);
    qivKestoEx_FinalizeWASAPI();
    // Only a closed file is known to hold every frame and its header.
    device->Close();
    const std::string lost = device->GetWriteFailure();
    if (!lost.empty()) {
        std::fprintf(stderr, "game: %s\n", lost.c_str());
        failed = true;
    }
    if (!failed)
        std::printf("played %s/%s through %s\n", sheet.c_str(), argv[3], through.c_str());
    // A request that came while the game was ending asks for what is done.
    Qivx::Platform::TakePendingInterrupt();
    return failed ? 1 : 0;
}
