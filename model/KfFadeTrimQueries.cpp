#include "model/KfFadeTrimQueries.h"

#include <cmath>

#include "model/KfObjectQueries.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoWaveformRegion.h"
#include "model/KfPlaybackLength.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Fl3 = double (*)(double);
constexpr Fl3 Cut = FloorToThreeDecimals;

} // namespace

double FloorToThreeDecimals(double value)
{
    const double thousandths = std::floor(value * 1000.0);
    // Values past the 64-bit range (and NaN) have no integer form to pass
    // through; the floor is already whole there.
    if (!(std::fabs(thousandths) < 9.2e18))
        return thousandths / 1000.0;
    return static_cast<double>(static_cast<long long>(thousandths)) / 1000.0;
}

KfOoCueSynthWaveformFade* GetWaveformFade(const KfOoCueSynthWaveform* region)
{
    return FindChildObject<KfOoCueSynthWaveformFade>(region, false, false);
}

KfOoCueSynthWaveformTrimmer* GetWaveformTrimmer(const KfOoCueSynthWaveform* region)
{
    return FindChildObject<KfOoCueSynthWaveformTrimmer>(region, false, false);
}

bool CanApplyTrimmer(const KfOoCueSynthWaveform* region)
{
    if (!region || region->GetEncodeJob())
        return false;
    const KfOoWaveform* material = region->GetLinkWaveform();
    return material && !KfObjectQueries::HasFlaggedWaveformFolderAncestor(material) &&
           material->GetSourceFileSize() != 0;
}

bool IsFadeEffective(const KfOoCueSynthWaveformFade* fade)
{
    return fade && (Cut(fade->GetFadeInTime()) > 0.0 || Cut(fade->GetFadeOutTime()) > 0.0);
}

bool HasEffectiveFade(const KfOoCueSynthWaveform* region)
{
    return region && IsFadeEffective(GetWaveformFade(region));
}

bool IsTrimmerEffective(const KfOoCueSynthWaveform* region, const KfOoCueSynthWaveformTrimmer* trimmer)
{
    if (!trimmer)
        return false;
    if (Cut(trimmer->GetTrimmingStartPosition()) > 0.0)
        return true;
    return Cut(GetWaveformRegionLength(region, false)) > Cut(trimmer->GetTrimmingEndPosition());
}

bool HasEffectiveTrimmer(const KfOoCueSynthWaveform* region)
{
    return region && IsTrimmerEffective(region, GetWaveformTrimmer(region));
}

bool IsSameFade(const KfOoCueSynthWaveformFade* a, const KfOoCueSynthWaveformFade* b)
{
    if (!a && !b)
        return true;
    if (a && b)
        return Cut(a->GetFadeInTime()) == Cut(b->GetFadeInTime()) &&
               a->GetFadeInCurveStrength() == b->GetFadeInCurveStrength() &&
               a->GetFadeInCurveType() == b->GetFadeInCurveType() &&
               Cut(a->GetFadeOutTime()) == Cut(b->GetFadeOutTime()) &&
               a->GetFadeOutCurveStrength() == b->GetFadeOutCurveStrength() &&
               a->GetFadeOutCurveType() == b->GetFadeOutCurveType();
    // The region of the one given decides, by its own fade.
    const auto* region = dynamic_cast<const KfOoCueSynthWaveform*>((a ? a : b)->GetParent());
    return !region || !HasEffectiveFade(region);
}

bool IsSameTrimmer(const KfOoCueSynthWaveformTrimmer* a, const KfOoCueSynthWaveformTrimmer* b)
{
    if (!a && !b)
        return true;
    if (a && b)
        return Cut(a->GetTrimmingStartPosition()) == Cut(b->GetTrimmingStartPosition()) &&
               Cut(a->GetTrimmingEndPosition()) == Cut(b->GetTrimmingEndPosition());
    const auto* region = dynamic_cast<const KfOoCueSynthWaveform*>((a ? a : b)->GetParent());
    return !region || !HasEffectiveTrimmer(region);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
