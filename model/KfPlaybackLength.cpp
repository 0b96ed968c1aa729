#include "model/KfPlaybackLength.h"

#include <algorithm>

#include "model/KfFadeTrimQueries.h"
#include "model/KfLanguageMaterialResolver.h"
#include "model/KfObjectQueries.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using LoopType = KfOoWaveformEncodeParam::LoopType;

constexpr double kMissingMaterialLength = 1000.0;

// The region's material, when it can be played at all.
const KfOoWaveform* PlayedMaterial(const KfOoCueSynthWaveform* region, const IKfWaveformResolver& lookup)
{
    const KfOoWaveform* waveform = KfObjectQueries::GetPlayedWaveform(region, lookup);
    return waveform && waveform->GetSourceFileSize() != 0 ? waveform : nullptr;
}

// The trimmer that the trimmed lengths take: any trimmer child, when
// trimming may apply to the region.
const KfOoCueSynthWaveformTrimmer* ApplicableTrimmer(const KfOoCueSynthWaveform* region, bool trimmed)
{
    if (!trimmed || !CanApplyTrimmer(region))
        return nullptr;
    return FindChildObject<KfOoCueSynthWaveformTrimmer>(region, false, true);
}

KfSilenceSamples SilenceOf(const KfOoCueSynthWaveform* region)
{
    KfOoEncodeJob* job = region->GetEncodeJob();
    return job ? KfSilenceSamples{KfObjectQueries::GetInsertSilenceOutroSamples(job),
                                  KfObjectQueries::GetInsertSilenceIntroSamples(job)}
               : KfSilenceSamples{};
}

// A non-negative double as an unsigned 64-bit count. A negative span (a trim
// ending before it starts) or NaN counts nothing rather than wrapping round
// to a huge count.
std::uint64_t ToSampleCount(double value)
{
    constexpr double kTop = 9223372036854775808.0;
    if (!(value > 0.0))
        return 0;
    if (value >= kTop * 2.0)
        return ~std::uint64_t{0};
    if (value >= kTop)
        return static_cast<std::uint64_t>(value - kTop) | (std::uint64_t{1} << 63);
    return static_cast<std::uint64_t>(value);
}

} // namespace

double GetWaveformRegionLength(const KfOoCueSynthWaveform* region, bool trimmed)
{
    if (!region)
        return kMissingMaterialLength;
    return GetWaveformRegionLength(region, trimmed,
                                   KfLanguageMaterialResolver(const_cast<KfOoCueSynthWaveform*>(region)));
}

double GetWaveformRegionLength(const KfOoCueSynthWaveform* region, bool trimmed, const IKfWaveformResolver& lookup)
{
    const KfOoWaveform* waveform = region ? PlayedMaterial(region, lookup) : nullptr;
    if (!waveform)
        return kMissingMaterialLength;
    const double rate = waveform->GetSamplingRate();
    const KfSilenceSamples silence = SilenceOf(region);
    double length = waveform->GetLengthMsec();
    if (const KfOoCueSynthWaveformTrimmer* trimmer = ApplicableTrimmer(region, trimmed))
        length = std::max(0.0, trimmer->GetTrimmingEndPosition() - trimmer->GetTrimmingStartPosition());
    // Frames as milliseconds; a material without a rate has no frame length.
    const auto ms = [perMs = rate / 1000.0](double frames) { return perMs > 0.0 ? frames / perMs : 0.0; };
    const double intro = ms(silence.intro);
    if (!region->GetIgnoreLoop()) {
        if (waveform->GetReloopEnableFlag()) {
            if (waveform->GetReloopType() == LoopType::Loop)
                return ms(static_cast<double>(waveform->GetReloopEnd())) + intro;
        } else if (waveform->GetIsLoop()) {
            return ms(static_cast<double>(waveform->GetLoopEnd())) + intro;
        }
    }
    return length + intro + ms(silence.outro);
}

std::uint64_t GetWaveformRegionSampleCount(const KfOoCueSynthWaveform* region, bool trimmed,
                                           const IKfWaveformResolver& lookup)
{
    const KfOoWaveform* waveform = region ? PlayedMaterial(region, lookup) : nullptr;
    if (!waveform)
        return 0;
    const KfSilenceSamples silence = SilenceOf(region);
    std::uint64_t frames = static_cast<std::uint64_t>(std::max(waveform->GetSampleFrames(), 0LL));
    if (const KfOoCueSynthWaveformTrimmer* trimmer = ApplicableTrimmer(region, trimmed))
        frames = ToSampleCount((trimmer->GetTrimmingEndPosition() - trimmer->GetTrimmingStartPosition()) / 1000.0 *
                               waveform->GetSamplingRate());
    const std::uint64_t all = frames + silence.intro + silence.outro;
    if (region->GetIgnoreLoop() ||
        waveform->GetWaveformAfterLoopEndPosition() != EncodingWaveformAfterLoopEndPosition{})
        return all;
    long long loopEnd = 0;
    if (waveform->GetReloopEnableFlag()) {
        if (waveform->GetReloopType() != LoopType::Loop)
            return all;
        loopEnd = waveform->GetReloopEnd();
    } else if (waveform->GetIsLoop()) {
        loopEnd = waveform->GetLoopEnd();
    } else {
        return all;
    }
    return std::min(frames, static_cast<std::uint64_t>(std::max(loopEnd, 0LL))) + silence.intro;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
