// Parameter command streams of any bytes through the interpreter in every
// mode, with and without a cue engine, on a parameter set whose blocks come
// from a pool of their own; then the same stream cut short where the first
// control byte says, and the volume and single-value readers. The stream is
// a copy of exactly its bytes and may be written to (time stamps), so any
// read or write past it is a finding, and so is a parameter block that a
// released set leaves behind.
#include "fuzz/FuzzSupport.h"
#include "runtime/base/QivErr.h"
#include "runtime/playback/command/QivKestoExCommandStream.h"
#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/playback/parameter/QivKestoExParameterBlock.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kBlocks = 256;
constexpr std::size_t kControlBytes = 1;

std::vector<std::uint64_t> g_blockWork;
std::vector<std::uint64_t> g_rngWork;
QivKestoExRngHn g_rng = nullptr;

void Quiet(const char*, std::int64_t, std::int64_t, const void*) {}

void Record(std::string& out, std::uint16_t code, std::initializer_list<std::uint8_t> payload)
{
    out.push_back(char(code >> 8));
    out.push_back(char(code));
    out.push_back(char(payload.size()));
    for (std::uint8_t byte : payload)
        out.push_back(char(byte));
}

void WriteSeeds(const std::string& folder)
{
    std::string levels(1, '\x80');
    Record(levels, 87, {0, 50});
    Record(levels, 4, {0x09, 0xC4});
    Record(levels, 8, {0x0B, 0xB8});
    Record(levels, 146, {0x3F, 0, 0, 0});
    Record(levels, 64, {2, 0x27, 0x10, 0, 0x10, 0, 0x32, 0, 0x05, 0, 0x19});
    Record(levels, 67, {0x03, 0xE8, 0x07, 0xD0});
    QivFuzz::WriteSeed(folder, levels);
    std::string cue(1, '\x07');
    Record(cue, 43, {50});
    Record(cue, 72, {200});
    Record(cue, 80, {1, 100});
    Record(cue, 73, {0, 2, 0, 5});
    Record(cue, 65, {0, 0, 0, 1, 0, 0, 0, 2});
    Record(cue, 120, {0x01, 0xF4, 0, 0, 0, 0, 0, 0, 0, 0});
    Record(cue, 94, {0, 0, 0, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    Record(cue, 98, {0x42, 0xF0, 0, 0, 4, 4, 0, 0, 0, 1});
    Record(cue, 149, {0, 1, 0, 2, 0, 0});
    Record(cue, 109, {3});
    Record(cue, 200, {1, 2, 3});
    Record(cue, 119, {0, 0, 9, 9});
    Record(cue, 4051, {});
    QivFuzz::WriteSeed(folder, cue);
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void RunModes(const std::vector<std::uint8_t>& source)
{
    const KestoSoundParameterConfig config{4, 4, 8, 0};
    alignas(8) unsigned char memory[1024];
    Check(qivKestoSoundParameter_CalculateWorkSize(config) <= sizeof memory);
    for (std::int32_t mode = 0; mode <= QIVKESTO_COMMAND_MODE_PLAIN; ++mode) {
        for (int withEngine = 0; withEngine < 2; ++withEngine) {
            std::vector<std::uint8_t> stream = source;
            KestoSoundParameter* set = qivKestoSoundParameter_Create(config, memory, sizeof memory);
            Check(set != nullptr);
            std::uint16_t categories[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
            QivKestoExPlaybackInfo playback{};
            playback.categories = categories;
            QivKestoExCommandTrackItem track{};
            QivKestoCueEngineContext engine{};
            engine.playback = &playback;
            engine.current_track = &track;
            engine.rng = g_rng;
            engine.register_cue_limit = 1;
            for (std::uint8_t& rack : engine.rack_ids)
                rack = 0xFF;
            QivKestoExCueLimitRecord record{};
            const QivKestoExCommandBytes bytes{stream.data(), static_cast<std::uint32_t>(stream.size()), stream.data()};
            std::int32_t proceeds = -1;
            qivKestoExParameterCommand_Apply(set, &bytes, withEngine != 0 ? &engine : nullptr, &record, mode, &proceeds);
            Check(proceeds == 0 || proceeds == 1);
            if (track.data_position != nullptr)
                Check(track.data_position >= stream.data() && track.data_position <= stream.data() + stream.size());
            qivKestoSoundParameter_Release(set);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const std::string folder = QivFuzz::SeedFolder(); !folder.empty()) {
        WriteSeeds(folder);
        std::exit(0);
    }
    qivErr_SetCallback(Quiet);
    const std::size_t size = qivKestoSoundParameter_CalculateModuleWorkSize(kBlocks);
    g_blockWork.assign(size / 8 + 1, 0);
    qivKestoSoundParameter_InitializeModule(kBlocks, g_blockWork.data(), size);
    g_rngWork.assign(static_cast<std::size_t>(qivKestoRandom_CalculateWorkSize()) / 8 + 1, 0);
    g_rng = qivKestoRandom_Create(g_rngWork.data(), static_cast<std::int32_t>(g_rngWork.size() * 8));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kControlBytes || size > 4096)
        return 0;
    const std::vector<std::uint8_t> stream(data + kControlBytes, data + size);
    RunModes(stream);
    const std::size_t cut = stream.empty() ? 0 : data[0] % (stream.size() + 1);
    const std::vector<std::uint8_t> truncated(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
    RunModes(truncated);

    const KestoSoundParameterConfig config{0, 0, 8, 0};
    alignas(8) unsigned char memory[1024];
    KestoSoundParameter* set = qivKestoSoundParameter_Create(config, memory, sizeof memory);
    const QivKestoExCommandBytes bytes{stream.data(), static_cast<std::uint32_t>(stream.size()), nullptr};
    qivKestoExParameterCommand_ApplyVolume(&bytes, set, g_rng);
    std::int32_t proceeds = -1;
    qivKestoExParameterCommand_ApplyRelativeVolume(&bytes, nullptr, set, g_rng, &proceeds);
    Check(proceeds == 1);
    qivKestoSoundParameter_Release(set);
    qivKestoExParameterCommand_ReadVolume(stream.data(), static_cast<std::uint32_t>(stream.size()));
    QivKestoExKcbCuePriority priority{};
    qivKestoExKcb_ReadCuePriority(stream.data(), static_cast<std::uint32_t>(stream.size()), &priority);
    QivKestoExKcbTrackReferences references{};
    qivKestoExKcb_ReadTrackReferences(nullptr, stream.data(), static_cast<std::uint32_t>(stream.size()), &references);

    // Every released set gave its parameter blocks back.
    Check(qivKestoExParameterBlock_GetLibraryPool()->numUsed == 0);
    return 0;
}
