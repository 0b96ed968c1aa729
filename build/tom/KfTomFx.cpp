#include "build/tom/KfTomFx.h"

#include <cmath>

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

KfTomFx::KfTomFx(std::string&& dspName)
{
    SetDspName(std::move(dspName));
    SetEffectType(kNamedEffectType);
}

std::uint16_t KfTomFx::GetBackupWorkSize()
{
    const std::size_t bytes = GetParameters().size() * sizeof(float);
    const auto aligned = static_cast<std::uint16_t>(bytes & 0xFFFCu);
    return static_cast<std::uint16_t>(aligned + 1);
}

FxValues& KfTomFx::GetConfigParameters() { return mConfigParameters; }

FxValues& KfTomFx::GetParameters() { return mParameters; }

void KfTomFx::Reserved() {}

void KfTomFx::Identify(const char* dspName, std::uint8_t effectType)
{
    SetDspName(dspName);
    SetEffectType(effectType);
}

namespace FxUnits {

float DbToLinear(float decibels) { return std::pow(10.0f, decibels / 20.0f); }

float NormalizedToHz(float normalized)
{
    // The ends are pinned so that the round trip from Hz never leaves the
    // range the runtime accepts.
    if (normalized <= 1.0f / 65536.0f) {
        return 24.0f;
    }
    if (normalized >= 0.99998474f) {
        return 24000.0f;
    }
    return 24.0f * std::pow(1000.0f, normalized);
}

float CentsToRatio(float cents) { return std::pow(2.0f, cents / 1200.0f); }

} // namespace FxUnits

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
