#include "build/encode/KfRegionQueries.h"

#include <algorithm>
#include <cmath>

#include "model/KfObjectQueries.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfPlaybackLength.h"

namespace Qivx::Zel2::QivKestoForge::KfObjectUtility {

using namespace KfCore;

namespace {

template <class T>
T* FirstChildOf(const Selka::Selka2Object* parent)
{
    if (parent == nullptr) {
        return nullptr;
    }
    for (Selka::Selka2Object* child = parent->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (auto* found = dynamic_cast<T*>(child)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

double TruncateToThousandths(double milliseconds) { return KfCore::FloorToThreeDecimals(milliseconds); }

KfOoCueSynthWaveformTrimmer* FindTrimmer(const KfOoCueSynthWaveform* region)
{
    return KfCore::GetWaveformTrimmer(region);
}

KfOoCueSynthWaveformFade* FindFade(const KfOoCueSynthWaveform* region)
{
    return KfCore::GetWaveformFade(region);
}

double GetRegionFullLength(const KfOoCueSynthWaveform* region)
{
    return region != nullptr && region->GetLinkWaveform() != nullptr ? region->GetLinkWaveform()->GetLengthMsec() : 0.0;
}

bool IsTrimEffective(const KfOoCueSynthWaveform* region, const KfOoCueSynthWaveformTrimmer* trimmer)
{
    return KfCore::IsTrimmerEffective(region, trimmer);
}

bool IsTrimInEffect(const KfOoCueSynthWaveform* region) { return KfCore::HasEffectiveTrimmer(region); }

bool IsFadeInEffect(const KfOoCueSynthWaveform* region) { return KfCore::HasEffectiveFade(region); }

bool AreTrimmersEquivalent(const KfOoCueSynthWaveformTrimmer* a, const KfOoCueSynthWaveformTrimmer* b)
{
    return KfCore::IsSameTrimmer(a, b);
}

bool AreFadesEquivalent(const KfOoCueSynthWaveformFade* a, const KfOoCueSynthWaveformFade* b)
{
    return KfCore::IsSameFade(a, b);
}

bool HasFlaggedWaveformFolderAncestor(const KfOoBase* object)
{
    return KfCore::KfObjectQueries::HasFlaggedWaveformFolderAncestor(object);
}

bool CanRegionTrim(const KfOoCueSynthWaveform* region) { return KfCore::CanApplyTrimmer(region); }

std::pair<double, double> FitFadeLengths(const KfOoCueSynthWaveformFade& fade, double length)
{
    double in = fade.GetFadeInTime();
    double out = fade.GetFadeOutTime();
    if (in + out > length && in + out > 0.0) {
        double scale = std::max(length, 0.0) / (in + out);
        in *= scale;
        out *= scale;
    }
    return {out, in};
}

std::pair<double, double> GetRegionFadeLengths(const KfOoCueSynthWaveform* region,
                                               const KfOoCueSynthWaveformFade& fade)
{
    const KfOoCueSynthWaveformTrimmer* trimmer = FindTrimmer(region);
    return FitFadeLengths(fade, trimmer != nullptr
                                    ? trimmer->GetTrimmingEndPosition() - trimmer->GetTrimmingStartPosition()
                                    : GetRegionFullLength(region));
}

double GetRegionPlaybackLength(const KfOoCueSynthWaveform* region, bool applyTrim)
{
    return KfCore::GetWaveformRegionLength(region, applyTrim);
}

std::pair<std::int64_t, std::int64_t> GetTrimRangeInSamples(const KfOoCueSynthWaveformTrimmer* trimmer,
                                                            const KfOoCueSynthWaveform* region)
{
    if (trimmer == nullptr || region == nullptr || region->GetLinkWaveform() == nullptr) {
        return {0, 0};
    }
    double rate = region->GetLinkWaveform()->GetSamplingRate();
    return {std::llround(trimmer->GetTrimmingEndPosition() * rate / 1000.0),
            std::llround(trimmer->GetTrimmingStartPosition() * rate / 1000.0)};
}

LoopRange GetRegionLoopRange(const KfOoWaveform& material, const KfOoCueSynthWaveform* region,
                             const KfOoCueSynthWaveformTrimmer* trimmer, bool keepLoop)
{
    LoopRange range;
    long long start = 0, end = 0;
    material.GetLoopRange(range.Type, start, end);
    range.Start = start;
    range.End = end;
    if (region != nullptr && !keepLoop && region->GetIgnoreLoop()) {
        return {};
    }
    // Only a trimmer the encode applies moves the loop: a region with an
    // encode job, or one whose material the encode does not trim, plays
    // the material's own loop.
    if (range.Type != KfOoWaveformEncodeParam::LoopType::Loop || !CanRegionTrim(region) ||
        !IsTrimEffective(region, trimmer)) {
        return range.Type == KfOoWaveformEncodeParam::LoopType::Loop ? range : LoopRange{};
    }
    double rate = material.GetSamplingRate();
    std::int64_t first = std::llround(trimmer->GetTrimmingStartPosition() * rate / 1000.0);
    std::int64_t last = std::llround(trimmer->GetTrimmingEndPosition() * rate / 1000.0);
    if (range.End <= first || range.Start >= last) {
        return {};
    }
    range.End = std::min(range.End, last);
    return range;
}

std::pair<std::uint32_t, std::uint32_t> GetEncodeJobSilence(const KfOoEncodeJob* job)
{
    std::uint32_t outro = 0, intro = 0;
    if (job != nullptr) {
        if (auto* step = FirstChildOf<KfOoEncodeJobParamInsertSilenceOutro>(job)) {
            outro = step->GetSilenceSamples();
        }
        if (auto* step = FirstChildOf<KfOoEncodeJobParamInsertSilenceIntro>(job)) {
            intro = step->GetSilenceSamples();
        }
    }
    return {outro, intro};
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjectUtility
