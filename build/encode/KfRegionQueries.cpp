#include "build/encode/KfRegionQueries.h"

#include <algorithm>
#include <cmath>

#include "model/KfObjectQueries.h"
#include "model/KfOoEncodeJob.h"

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

using T3 = double (*)(double);
constexpr T3 Cut = TruncateToThousandths;

} // namespace

double TruncateToThousandths(double milliseconds) { return std::trunc(milliseconds * 1000.0) / 1000.0; }

KfOoCueSynthWaveformTrimmer* FindTrimmer(const KfOoCueSynthWaveform* region)
{
    return FirstChildOf<KfOoCueSynthWaveformTrimmer>(region);
}

KfOoCueSynthWaveformFade* FindFade(const KfOoCueSynthWaveform* region)
{
    return FirstChildOf<KfOoCueSynthWaveformFade>(region);
}

double GetRegionFullLength(const KfOoCueSynthWaveform* region)
{
    return region != nullptr && region->GetLinkWaveform() != nullptr ? region->GetLinkWaveform()->GetLengthMsec() : 0.0;
}

bool IsTrimEffective(const KfOoCueSynthWaveform* region, const KfOoCueSynthWaveformTrimmer* trimmer)
{
    return trimmer != nullptr && (Cut(trimmer->GetTrimmingStartPosition()) > 0.0 ||
                                  Cut(GetRegionFullLength(region)) > Cut(trimmer->GetTrimmingEndPosition()));
}

bool IsTrimInEffect(const KfOoCueSynthWaveform* region) { return IsTrimEffective(region, FindTrimmer(region)); }

bool IsFadeEffective(const KfOoCueSynthWaveformFade* fade)
{
    return fade != nullptr && (Cut(fade->GetFadeInTime()) > 0.0 || Cut(fade->GetFadeOutTime()) > 0.0);
}

bool IsFadeInEffect(const KfOoCueSynthWaveform* region) { return IsFadeEffective(FindFade(region)); }

bool AreTrimmersEquivalent(const KfOoCueSynthWaveformTrimmer* a, const KfOoCueSynthWaveformTrimmer* b)
{
    if (a == nullptr && b == nullptr) {
        return true;
    }
    if (a != nullptr && b != nullptr) {
        return Cut(a->GetTrimmingStartPosition()) == Cut(b->GetTrimmingStartPosition()) &&
               Cut(a->GetTrimmingEndPosition()) == Cut(b->GetTrimmingEndPosition());
    }
    const auto* present = a != nullptr ? a : b;
    return !IsTrimEffective(dynamic_cast<const KfOoCueSynthWaveform*>(present->GetParent()), present);
}

bool AreFadesEquivalent(const KfOoCueSynthWaveformFade* a, const KfOoCueSynthWaveformFade* b)
{
    if (a == nullptr && b == nullptr) {
        return true;
    }
    if (a != nullptr && b != nullptr) {
        return Cut(a->GetFadeInTime()) == Cut(b->GetFadeInTime()) &&
               Cut(a->GetFadeOutTime()) == Cut(b->GetFadeOutTime()) &&
               a->GetFadeInCurveType() == b->GetFadeInCurveType() &&
               a->GetFadeOutCurveType() == b->GetFadeOutCurveType() &&
               a->GetFadeInCurveStrength() == b->GetFadeInCurveStrength() &&
               a->GetFadeOutCurveStrength() == b->GetFadeOutCurveStrength();
    }
    return !IsFadeEffective(a != nullptr ? a : b);
}

bool HasFlaggedWaveformFolderAncestor(const KfOoBase* object)
{
    return KfCore::KfObjectQueries::HasFlaggedWaveformFolderAncestor(object);
}

bool CanRegionTrim(const KfOoCueSynthWaveform* region)
{
    return region != nullptr && region->GetEncodeJob() == nullptr && region->GetLinkWaveform() != nullptr &&
           !HasFlaggedWaveformFolderAncestor(region->GetLinkWaveform()) &&
           region->GetLinkWaveform()->GetSourceFileSize() != 0;
}

double GetRegionPlaybackLength(const KfOoCueSynthWaveform* region, bool applyTrim)
{
    double full = GetRegionFullLength(region);
    const KfOoCueSynthWaveformTrimmer* trimmer = FindTrimmer(region);
    if (!applyTrim || !IsTrimEffective(region, trimmer)) {
        return full;
    }
    double end = std::min(full, trimmer->GetTrimmingEndPosition());
    return std::max(0.0, end - std::max(0.0, trimmer->GetTrimmingStartPosition()));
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
    if (range.Type != KfOoWaveformEncodeParam::LoopType::Loop || !IsTrimEffective(region, trimmer)) {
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
