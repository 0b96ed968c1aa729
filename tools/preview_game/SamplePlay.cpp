#include "tools/preview_game/SamplePlay.h"

#include "platform/file/ReadingFile.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/category/QivKestoExCategory.h"
#include "runtime/playback/player/QivKestoExPlayer.h"
#include "runtime/playback/player/QivKestoExPlayerStart.h"
#include "runtime/voice/QivKestoPerfMon.h"
#include "tools/preview_game/LoadedCueSheet.h"
#include "tools/preview_game/LocalPacket.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kPlayPlayers = 3;
constexpr std::int32_t kPlayVoices = 16;
constexpr std::int64_t kCueInterval = 700;
constexpr std::int64_t kVolumeInterval = 2000;

// A KCF or KCB is a regular file of at most 4 GiB: a folder, a FIFO or a
// device at its name is refused, the reason in `why`.
constexpr std::uint64_t kMostBuiltFileBytes = 0xFFFFFFFFull;

bool ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>* bytes, std::string* why)
{
    std::vector<char> read;
    if (!Qivx::Platform::ReadWholeFile(path.string(), kMostBuiltFileBytes, read, *why))
        return false;
    bytes->assign(read.begin(), read.end());
    return true;
}

} // namespace

bool SamplePlay::Start(std::string* error)
{
    std::error_code failure;
    std::filesystem::path kcf;
    std::vector<std::filesystem::path> kcbs;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, failure)) {
        if (entry.path().extension() == ".kcf")
            kcf = entry.path();
        else if (entry.path().extension() == ".kcb")
            kcbs.push_back(entry.path());
    }
    if (failure) {
        *error = "cannot read the folder " + folder_.string() + ": " + failure.message();
        return false;
    }
    if (kcf.empty() || kcbs.empty()) {
        *error = folder_.string() + " holds no built KCF and cue sheets";
        return false;
    }
    std::sort(kcbs.begin(), kcbs.end());
    if (!ReadFile(kcf, &kcf_, error))
        return false;
    if (!SetUpOwnRuntime(kPlayVoices)) {
        *error = "the game's runtime could not be set up";
        return false;
    }
    if (qivKestoEx_RegisterKcfData(kcf_.data(), static_cast<std::int64_t>(kcf_.size())) == 0) {
        *error = "the runtime refused " + kcf.string();
        return false;
    }
    registered_ = true;
    if (!GameMixer::Start(mixer_, error)) {
        *error += " (" + kcf.string() + ")";
        return false;
    }
    sheets_.resize(kcbs.size());
    for (std::size_t i = 0; i < kcbs.size(); ++i) {
        Sheet& sheet = sheets_[i];
        sheet.name = kcbs[i].stem().string();
        if (!ReadFile(kcbs[i], &sheet.bytes, error))
            return false;
        const auto size = static_cast<std::int64_t>(sheet.bytes.size());
        const std::int32_t workSize = qivKestoExKcb_CalculateWorkSize(sheet.bytes.data(), size);
        sheet.work.resize(static_cast<std::size_t>(std::max(workSize, 0)));
        sheet.kcb = qivKestoExKcb_LoadKcbData(sheet.bytes.data(), size, nullptr, nullptr, sheet.work.data(),
                                              static_cast<std::int32_t>(sheet.work.size()));
        if (sheet.kcb == nullptr) {
            *error = "the runtime refused " + kcbs[i].string();
            return false;
        }
        // A file replaced by another cue sheet's still plays, but is said.
        if (const std::string other = LoadedCueSheet::DescribeOtherName(sheet.kcb, sheet.name); !other.empty())
            std::fprintf(stderr, "preview_game: %s (%s)\n", other.c_str(), kcbs[i].c_str());
        // Each stream bank the cue sheet names is attached from the folder,
        // there or not: a missing or unreadable one fails the run rather
        // than playing silent cues. The first cue starts at once and may
        // stream from it.
        for (std::int32_t index = 0; const char* name = qivKestoExKcb_GetStreamBankName(sheet.kcb, index); ++index) {
            const std::filesystem::path kwb = folder_ / (std::string(name) + ".kwb");
            if (!LoadedCueSheet::AttachStreamBank(sheet.kcb, kwb, name)) {
                *error = "cannot read the stream bank " + kwb.string() + " of " + kcbs[i].string();
                return false;
            }
        }
        for (std::int32_t cue = 0; cue < qivKestoExKcb_GetNumCues(sheet.kcb); ++cue)
            if (const char* name = qivKestoExKcb_GetCueNameByIndex(sheet.kcb, cue))
                cues_.push_back({sheet.kcb, name});
    }
    if (cues_.empty()) {
        *error = folder_.string() + " holds no cues";
        return false;
    }
    qivKestoPerfMon_Attach();
    for (int i = 0; i < kPlayPlayers; ++i) {
        QivKestoExPlayerHn player = qivKestoExPlayer_Create(nullptr, nullptr, 0);
        QivKestoEx3dSourceHn source = qivKestoEx3dSource_Create(nullptr, nullptr, 0);
        if (player == nullptr) {
            *error = "the runtime made no player";
            return false;
        }
        if (source != nullptr)
            qivKestoExPlayer_Set3dSourceHn(player, source);
        players_.push_back(player);
        sources_.push_back(source);
    }
    return true;
}

SamplePlay::~SamplePlay()
{
    for (QivKestoExPlayerHn player : players_)
        qivKestoExPlayer_StopImmediately(player, 0);
    for (QivKestoExPlayerHn player : players_)
        qivKestoExPlayer_Destroy(player);
    for (QivKestoEx3dSourceHn source : sources_)
        if (source != nullptr)
            qivKestoEx3dSource_Destroy(source);
    if (!players_.empty())
        qivKestoPerfMon_Detach();
    for (Sheet& sheet : sheets_)
        if (sheet.kcb != nullptr)
            qivKestoExKcb_Release(sheet.kcb);
    // The runtime reads the KCF's bytes (the mixer's transitions among them)
    // until it is unregistered.
    if (registered_)
        qivKestoEx_UnregisterKcf();
}

void SamplePlay::Step(std::int64_t nowMs)
{
    if (players_.empty())
        return;
    // The sources circle the listener, each at its own phase.
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i] == nullptr)
            continue;
        const double angle = static_cast<double>(nowMs) / 1000.0 + static_cast<double>(i) * 2.0;
        const QivKestoExVector position{static_cast<float>(5.0 * std::cos(angle)), 0.0F,
                                        static_cast<float>(5.0 * std::sin(angle))};
        qivKestoEx3dSource_SetPosition(sources_[i], &position);
        qivKestoEx3dSource_Update(sources_[i]);
    }
    if (nowMs >= nextStart_) {
        nextStart_ = nowMs + kCueInterval;
        const Cue& cue = cues_[nextCue_ % cues_.size()];
        QivKestoExPlayerHn player = players_[nextCue_ % players_.size()];
        ++nextCue_;
        qivKestoExPlayer_Stop(player);
        qivKestoExPlayer_SetCueName(player, cue.kcb, cue.name.c_str());
        if (qivKestoExPlayer_Start(player) != QIVKESTOEX_INVALID_PLAYBACK_ID)
            GameMixer::ApplySnapshot(mixer_, &snapshotApplied_);
    }
    if (nowMs >= nextVolume_) {
        nextVolume_ = nowMs + kVolumeInterval;
        quieter_ = !quieter_;
        qivKestoExCategory_SetVolumeByIndex(0, quieter_ ? 0.5F : 1.0F);
        // A game's typical slip: a cue name the sheet lacks.
        if (provokeErrors_) {
            const LoadedCueSheet::Provoking provoking;
            qivKestoExPlayer_SetCueName(players_.back(), cues_.front().kcb, "NoSuchCue");
        }
    }
}
