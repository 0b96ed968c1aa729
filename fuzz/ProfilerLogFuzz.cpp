// A stored profiler log whose four files come from the input: opened,
// queried, exported to CSV and repaired. Nothing may be read outside the
// files' mappings, and no damage may crash or hang the core.
//
// Input: three 16-bit big-endian lengths, then the header, playback and
// dependency files of those lengths; the rest is the page file.
#include "fuzz/FuzzSupport.h"
#include "profiler/core/LogFolder.h"
#include "profiler/core/ProfilerImpl.h"
#include "profiler/objects/CommandRecord.h"
#include "tests/profiler/core/LogTestSupport.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace Qivx::Zel2::Profiler;

const char* const kFiles[] = {kHeaderFileName, kPlaybackFileName, kDependentFileName, kPageFileName};

std::string Encode(const std::string& folder)
{
    std::string parts[4];
    for (int i = 0; i < 4; ++i)
        parts[i] = QivFuzz::ReadBytes(folder + "/" + kFiles[i]);
    std::string input;
    for (int i = 0; i < 3; ++i) {
        input += static_cast<char>(parts[i].size() >> 8);
        input += static_cast<char>(parts[i].size() & 0xFF);
    }
    return input + parts[0] + parts[1] + parts[2] + parts[3];
}

void WriteSeeds(const std::string& seeds)
{
    QivProfilerTest::TempFolder root;
    const std::string folder = QivProfilerTest::RecordLog(root.Path(), "seed", QivProfilerTest::SessionRecords());
    const std::string whole = Encode(folder);
    QivFuzz::WriteSeed(seeds, whole);
    // The same log with its header cut, and with its side files missing.
    std::string cut = whole;
    const std::size_t header = std::size_t(std::uint8_t(whole[0])) << 8 | std::uint8_t(whole[1]);
    cut[0] = static_cast<char>((header / 2) >> 8);
    cut[1] = static_cast<char>((header / 2) & 0xFF);
    cut.erase(6 + header / 2, header - header / 2);
    QivFuzz::WriteSeed(seeds, cut);
    std::string bare(6, '\0');
    QivFuzz::WriteSeed(seeds, bare + QivFuzz::ReadBytes(folder + "/" + kPageFileName));
}

std::string gFolder;
std::string gFolderName;
std::unique_ptr<ProfilerImpl_v1_2> gProfiler;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    Objects::SetRecordReport([](const char*) {});
    const std::string seeds = QivFuzz::SeedFolder();
    if (!seeds.empty()) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    gFolder = QivFuzz::ScratchPath("log");
    gFolderName = gFolder;
    gProfiler = std::make_unique<ProfilerImpl_v1_2>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::filesystem::remove_all(gFolder);
    std::filesystem::create_directories(gFolder);
    if (size < 6) {
        QivFuzz::WriteBytes(gFolder + "/" + kPageFileName, data, size);
    } else {
        std::size_t at = 6;
        for (int i = 0; i < 4; ++i) {
            const std::size_t left = size - at;
            const std::size_t length =
                i < 3 ? std::min<std::size_t>(left, std::size_t(data[2 * i]) << 8 | data[2 * i + 1]) : left;
            QivFuzz::WriteBytes(gFolder + "/" + kFiles[i], data + at, length);
            at += length;
        }
    }
    ProfilerImpl_v1_2& profiler = *gProfiler;
    ProfilerManager& core = profiler.GetCore();
    core.CheckLogRepair(gFolder);
    profiler.Notify(4, {gFolderName.data()});
    profiler.Notify(2, {});
    const CommandObjects all = core.GetAllLogs();
    core.GetLogsByIdRange(0, 16);
    core.GetLogsInTimeRange(0, ~std::uint64_t(0));
    if (!all.empty()) {
        core.FindLogById(all.back()->GetLogId());
        core.FindLogAtTime(all.front()->GetTimeStamp());
    }
    core.ReadBufferedPage();
    if (const std::shared_ptr<PlaybackManager> playbacks = core.GetPlaybackManager()) {
        for (const PlaybackInfo& info : playbacks->GetPlaybackRecords()) {
            playbacks->GetPlaybackInfo(info.key);
            playbacks->GetPlaybackInfo(info.logIndex);
        }
    }
    if (const std::shared_ptr<DependentManager> dependents = core.GetDependentManager())
        for (const Dependency& relation : dependents->GetRelations())
            dependents->GetChildren(relation.kind, relation.parent);
    profiler.Notify(5, {});
    profiler.Notify(7, {});
    RepairProgress progress = [](std::uint64_t, std::uint64_t, std::string) { return true; };
    profiler.Notify(12, {gFolderName.data(), &progress});
    core.CheckLogRepair(gFolder);
    return 0;
}
