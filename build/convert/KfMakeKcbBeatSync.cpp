#include "build/convert/KfMakeKcbBeatSync.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

// Regions that start within this many milliseconds start the track.
constexpr double kStartTolerance = 0.01;
constexpr std::int64_t kOpenEnd = -1;

// Milliseconds as whole microseconds, toward zero, held to the range.
std::int64_t Microseconds(double milliseconds)
{
    const double value = milliseconds * 1000.0;
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= 9.2e18) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(value);
}

std::vector<KfCore::KfOoBeatSyncParam*> SortedParameters(const KfCore::KfOoBeatSync* sync)
{
    auto parameters = TreeWalk::DescendantsOf<KfCore::KfOoBeatSyncParam>(sync);
    std::stable_sort(parameters.begin(), parameters.end(), [](const auto* left, const auto* right) {
        return left->GetDelayTimeMS() < right->GetDelayTimeMS();
    });
    return parameters;
}

bool StartsTrack(const KfCore::KfOoCueSynthWaveform* region)
{
    return !region->GetOmit() && region->GetDelayTimeMS() <= kStartTolerance;
}

} // namespace

KfTomBeatSyncInfo* KfMakeKcbBeatSyncInfo::MakeBeatSyncInfo(const KfCore::KfOoBeatSyncParam* parameter)
{
    auto* info = NewBuildObject<KfTomBeatSyncInfo>();
    if (info == nullptr) {
        return nullptr;
    }
    info->SetBpm(static_cast<float>(parameter->GetBpm()));
    info->SetNumBeats(parameter->GetBeatNumerator());
    info->SetBeatDenominator(parameter->GetBeatDenominator());
    info->SetNumWaitStartAction(static_cast<std::int32_t>(parameter->GetNumWaitStartAction()));
    info->SetEnableCallback(parameter->GetEnableCallback() ? 1 : 0);
    const auto* sync = TreeWalk::AncestorOf<KfCore::KfOoBeatSync>(parameter);
    if (sync != nullptr && sync->GetTargetLabel() != nullptr) {
        info->SetLabel(FindOrAddStringValue(sync->GetTargetLabel()->GetName()));
    }
    std::uint32_t flags = 0;
    const std::vector<int>& beats = parameter->GetBeatList();
    for (std::size_t index = 0; index < beats.size(); ++index) {
        if (beats[index] == 1) {
            flags |= 1u << (index % 32);
        }
    }
    info->SetSyncBeatFlags(static_cast<std::int32_t>(flags));
    return info;
}

const KfCore::KfOoCueSynthWaveform* KfMakeKcbBeatSyncInfo::FindBeatSyncRegion(const KfCore::KfOoCueSynth* object)
{
    const KfCore::KfOoCueSynthTrack* first = nullptr;
    for (const auto* track : TreeWalk::ChildrenOf<KfCore::KfOoCueSynthTrack>(object)) {
        if (!track->GetOmit() && IsForLanguage(track, GetLanguageSetting())) {
            first = track;
            break;
        }
    }
    if (first == nullptr) {
        return nullptr;
    }
    const auto regions = TreeWalk::ChildrenOf<KfCore::KfOoCueSynthWaveform>(first);
    const std::string path = const_cast<KfCore::KfOoCueSynth*>(object)->GetPath();
    if (regions.empty()) {
        Fail(BuildMessage::BeatSyncNoWaveform, {path});
        return nullptr;
    }
    const auto starting = std::count_if(regions.begin(), regions.end(), StartsTrack);
    if (starting != 1) {
        Fail(starting == 0 ? BuildMessage::BeatSyncNoWaveformAtStart : BuildMessage::BeatSyncSeveralWaveforms, {path});
        return nullptr;
    }
    return *std::find_if(regions.begin(), regions.end(), StartsTrack);
}

const KfCore::KfOoCueSynthWaveform* KfMakeKcbBeatSyncInfo::FindTrackBeatSyncRegion(const KfCore::KfOoCueSynth* track)
{
    const auto regions = TreeWalk::ChildrenOf<KfCore::KfOoCueSynthWaveform>(track);
    if (regions.empty()) {
        return nullptr;
    }
    const std::string path = const_cast<KfCore::KfOoCueSynth*>(track)->GetPath();
    const auto starting = std::count_if(regions.begin(), regions.end(), StartsTrack);
    if (starting != 1) {
        Fail(starting == 0 ? BuildMessage::BeatSyncNoWaveformAtStart : BuildMessage::BeatSyncSeveralWaveforms, {path});
        return nullptr;
    }
    return *std::find_if(regions.begin(), regions.end(), StartsTrack);
}

KfTomBeatSyncInfo* KfMakeKcbBeatSyncInfo::MakeRegionBeatSyncInfo(const KfCore::KfOoCueSynthWaveform* region)
{
    auto* info = NewBuildObject<KfTomBeatSyncInfo>();
    const KfCore::KfOoWaveform* waveform = region != nullptr ? ResolveWaveform(region->GetLinkWaveform()) : nullptr;
    if (info == nullptr || waveform == nullptr) {
        return info;
    }
    KfCore::KfOoWaveformEncodeParam::LoopType type{};
    long long start = 0;
    long long end = 0;
    const long long frames = waveform->GetLoopRange(type, start, end);
    const double rate = waveform->GetSamplingRate();
    const long long samples = type == KfCore::KfOoWaveformEncodeParam::LoopType::Loop ? end : frames;
    // A rate of 0 has no length to give.
    const double milliseconds = rate > 0.0 ? static_cast<double>(samples) * 1000.0 / rate : 0.0;
    info->SetEndTime(Microseconds(milliseconds) / 1000);
    return info;
}

void KfMakeKcbBeatSyncInfo::Convert(const KfCore::KfOoCueSynth* object)
{
    if (object == nullptr || !GetCueSheet()) {
        return;
    }
    if (!TreeWalk::ChildrenOf<KfCore::KfOoBlock>(object).empty()) {
        ConvertBlockCue(object);
        return;
    }
    const auto syncs = TreeWalk::DescendantsOf<KfCore::KfOoBeatSync>(object);
    if (syncs.empty() || FindBeatSyncRegion(object) == nullptr) {
        return;
    }
    std::vector<KfTomBeatSyncInfo*> infos = GetCueSheet()->GetBeatSyncInfos();
    for (const KfCore::KfOoBeatSync* sync : syncs) {
        const auto parameters = SortedParameters(sync);
        for (std::size_t index = 0; index < parameters.size(); ++index) {
            KfTomBeatSyncInfo* info = MakeBeatSyncInfo(parameters[index]);
            if (info == nullptr) {
                continue;
            }
            info->SetStartTime(Microseconds(parameters[index]->GetDelayTimeMS()));
            info->SetEndTime(index + 1 < parameters.size() ? Microseconds(parameters[index + 1]->GetDelayTimeMS())
                                                           : kOpenEnd);
            infos.push_back(info);
        }
    }
    GetCueSheet()->SetBeatSyncInfos(std::move(infos));
}

void KfMakeKcbBeatSyncInfo::ConvertBlockCue(const KfCore::KfOoCueSynth* object)
{
    const auto syncs = TreeWalk::DescendantsOf<KfCore::KfOoBeatSync>(object);
    if (syncs.empty()) {
        return;
    }
    struct Span {
        double start;
        double end;
    };
    std::vector<Span> blocks;
    double total = 0.0;
    for (const KfCore::KfOoBlock* block : TreeWalk::ChildrenOf<KfCore::KfOoBlock>(object)) {
        const double end = std::trunc(total + block->GetBlockDuration());
        blocks.push_back({total, end});
        total = end;
    }
    std::vector<KfTomBeatSyncInfo*> infos = GetCueSheet()->GetBeatSyncInfos();
    for (const Span& block : blocks) {
        for (const KfCore::KfOoBeatSync* sync : syncs) {
            std::vector<const KfCore::KfOoBeatSyncParam*> inBlock;
            for (const KfCore::KfOoBeatSyncParam* parameter : SortedParameters(sync)) {
                const double time = parameter->GetDelayTimeMS();
                if (time >= total) {
                    Fail(BuildMessage::BeatSyncAfterBlockEnd,
                         {const_cast<KfCore::KfOoBeatSyncParam*>(parameter)->GetPath()});
                    return;
                }
                if (time >= block.end) {
                    break;
                }
                if (time >= block.start) {
                    inBlock.push_back(parameter);
                }
            }
            for (std::size_t index = 0; index < inBlock.size(); ++index) {
                KfTomBeatSyncInfo* info = MakeBeatSyncInfo(inBlock[index]);
                if (info == nullptr) {
                    continue;
                }
                info->SetStartTime(Microseconds(inBlock[index]->GetDelayTimeMS()));
                info->SetEndTime(index + 1 < inBlock.size() ? Microseconds(inBlock[index + 1]->GetDelayTimeMS()) - 1
                                                            : kOpenEnd);
                infos.push_back(info);
            }
        }
    }
    GetCueSheet()->SetBeatSyncInfos(std::move(infos));
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
