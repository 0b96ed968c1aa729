#pragma once

#include "build/tom/KfTomBase.h"

// The base of the effect build objects. An effect's row carries two value
// lists that the effect computes from its members, in the order and units
// that the runtime's effect reads.
namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

using FxValues = std::vector<float>;

class KfTomFx : public KfTomBase {
public:
    using List = std::vector<KfTomFx*>;
    // Effect type of the effects that construct with their name.
    static constexpr std::uint8_t kNamedEffectType = 255;

    KfTomFx() = default;
    explicit KfTomFx(std::string&& dspName);

    // Four bytes per parameter value, rounded down to a multiple of four
    // within 16 bits, plus one.
    virtual std::uint16_t GetBackupWorkSize();
    // Effects that compute a list rebuild the member in place and return it.
    virtual FxValues& GetConfigParameters();
    virtual FxValues& GetParameters();
    virtual void Reserved();

    void SetConfigParameters(FxValues values) { mConfigParameters = std::move(values); }
    void SetParameters(FxValues values) { mParameters = std::move(values); }

    QIV_TOM_FIELD(std::uint8_t, SrType, 0)
    QIV_TOM_FIELD(std::uint8_t, EffectType, 0)
    QIV_TOM_FIELD(std::string, DspName, {})
    QIV_TOM_FIELD(std::uint8_t, Bypass, 0)
    QIV_TOM_FIELD(std::int16_t, BackupWorkOffset, -1)
    QIV_TOM_FIELD(std::uint8_t, PluginType, 1)

protected:
    FxValues mConfigParameters;
    FxValues mParameters;

    // Names the effect and sets its default type, for the effects that
    // construct through the default constructor.
    void Identify(const char* dspName, std::uint8_t effectType);
};

// The unit conversions of the parameter lists.
namespace FxUnits {
// 10 to the power of dB / 20.
float DbToLinear(float decibels);
// 24 Hz to 24,000 Hz on a logarithmic scale of t from 0 to 1.
float NormalizedToHz(float normalized);
// 2 to the power of cents / 1200.
float CentsToRatio(float cents);
} // namespace FxUnits

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
