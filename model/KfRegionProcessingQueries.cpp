#include "model/KfRegionProcessingQueries.h"

#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::KfRegionProcessingQueries {

namespace {

template <class T>
const T* FirstEnabledChild(const KfOoCueSynthWaveform* region)
{
    if (region == nullptr) {
        return nullptr;
    }
    for (Selka::Selka2Object* child = region->GetFirstChild(); child; child = child->GetNextSibling()) {
        const auto* match = dynamic_cast<const T*>(child);
        if (match != nullptr && match->GetIsEnableParameter()) {
            return match;
        }
    }
    return nullptr;
}

bool Fades(const KfOoCueSynthWaveformFade* fade)
{
    return fade != nullptr && (fade->GetFadeInTime() > 0.0 || fade->GetFadeOutTime() > 0.0);
}

bool Trims(const KfOoCueSynthWaveformTrimmer* trimmer)
{
    return trimmer != nullptr && (trimmer->GetTrimmingStartPosition() > 0.0 || trimmer->GetTrimmingEndPosition() > 0.0);
}

} // namespace

const KfOoCueSynthWaveformFade* GetActiveFade(const KfOoCueSynthWaveform* region)
{
    return FirstEnabledChild<KfOoCueSynthWaveformFade>(region);
}

const KfOoCueSynthWaveformTrimmer* GetActiveTrimmer(const KfOoCueSynthWaveform* region)
{
    return FirstEnabledChild<KfOoCueSynthWaveformTrimmer>(region);
}

bool HasFadeOrTrimming(const KfOoCueSynthWaveform* region)
{
    return Fades(GetActiveFade(region)) || Trims(GetActiveTrimmer(region));
}

bool HasSameFadeAndTrimming(const KfOoCueSynthWaveform* left, const KfOoCueSynthWaveform* right)
{
    const KfOoCueSynthWaveformFade* leftFade = GetActiveFade(left);
    const KfOoCueSynthWaveformFade* rightFade = GetActiveFade(right);
    bool sameFade = Fades(leftFade) == Fades(rightFade);
    if (sameFade && Fades(leftFade)) {
        sameFade = leftFade->GetFadeInTime() == rightFade->GetFadeInTime() &&
                   leftFade->GetFadeOutTime() == rightFade->GetFadeOutTime() &&
                   leftFade->GetFadeInCurveType() == rightFade->GetFadeInCurveType() &&
                   leftFade->GetFadeOutCurveType() == rightFade->GetFadeOutCurveType() &&
                   leftFade->GetFadeInCurveStrength() == rightFade->GetFadeInCurveStrength() &&
                   leftFade->GetFadeOutCurveStrength() == rightFade->GetFadeOutCurveStrength();
    }
    const KfOoCueSynthWaveformTrimmer* leftTrim = GetActiveTrimmer(left);
    const KfOoCueSynthWaveformTrimmer* rightTrim = GetActiveTrimmer(right);
    bool sameTrim = Trims(leftTrim) == Trims(rightTrim);
    if (sameTrim && Trims(leftTrim)) {
        sameTrim = leftTrim->GetTrimmingStartPosition() == rightTrim->GetTrimmingStartPosition() &&
                   leftTrim->GetTrimmingEndPosition() == rightTrim->GetTrimmingEndPosition();
    }
    return sameFade && sameTrim;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::KfRegionProcessingQueries
