#include "registry/metadata/MetaKfOoDspFxBuiltinRenderer.h"

#include <string>

#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "registry/KfClassRegistration.h"
#include "registry/metadata/MetaKfOoDspFxRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

using LevelGetter = const float& (KfOoDspFxMatrix::*)() const;
using LevelSetter = void (KfOoDspFxMatrix::*)(float);
struct LevelAccessors {
    LevelGetter get;
    LevelSetter set;
};

#define QIV_LEVEL(r, c) {&KfOoDspFxMatrix::GetIo##r##c, &KfOoDspFxMatrix::SetIo##r##c}
#define QIV_LEVEL_ROW(r)                                                                                   \
    {QIV_LEVEL(r, 0), QIV_LEVEL(r, 1), QIV_LEVEL(r, 2), QIV_LEVEL(r, 3), QIV_LEVEL(r, 4), QIV_LEVEL(r, 5), \
     QIV_LEVEL(r, 6), QIV_LEVEL(r, 7)}

// Io<X><Y>: the level from channel X to channel Y.
const LevelAccessors kLevels[KfOoDspFxMatrix::kChannels][KfOoDspFxMatrix::kChannels] = {
    QIV_LEVEL_ROW(0), QIV_LEVEL_ROW(1), QIV_LEVEL_ROW(2), QIV_LEVEL_ROW(3),
    QIV_LEVEL_ROW(4), QIV_LEVEL_ROW(5), QIV_LEVEL_ROW(6), QIV_LEVEL_ROW(7),
};

#undef QIV_LEVEL_ROW
#undef QIV_LEVEL

const char* const kMatrixChannels[KfOoDspFxMatrix::kChannels] = {"L", "R", "C", "LFE", "Ls", "Rs", "Ex1", "Ex2"};

using RowGetter = const FloatFieldValues& (KfOoDspFxMatrix16::*)() const;
using RowSetter = void (KfOoDspFxMatrix16::*)(FloatFieldValues);
struct RowAccessors {
    RowGetter get;
    RowSetter set;
};

#define QIV_ROUTING(i) {&KfOoDspFxMatrix16::GetRouting##i, &KfOoDspFxMatrix16::SetRouting##i}

const RowAccessors kRoutingRows[KfOoDspFxMatrix16::kChannels] = {
    QIV_ROUTING(0),  QIV_ROUTING(1),  QIV_ROUTING(2),  QIV_ROUTING(3),  QIV_ROUTING(4),  QIV_ROUTING(5),
    QIV_ROUTING(6),  QIV_ROUTING(7),  QIV_ROUTING(8),  QIV_ROUTING(9),  QIV_ROUTING(10), QIV_ROUTING(11),
    QIV_ROUTING(12), QIV_ROUTING(13), QIV_ROUTING(14), QIV_ROUTING(15),
};

#undef QIV_ROUTING


// The dynamics effects' envelope times, output gain and surround link, in
// the order both register them; the link is a float, not a switch.
template <class C>
void AddEnvelopeAndOutput(KfClassRegistration<C>& meta)
{
    meta.Field("AttackTime", &C::GetAttackTime, &C::SetAttackTime, SavedOmitDefault);
    meta.Field("ReleaseTime", &C::GetReleaseTime, &C::SetReleaseTime, SavedOmitDefault);
    meta.Field("Gain", &C::GetGain, &C::SetGain, SavedOmitDefault);
    meta.Field("SurroundLink", &C::GetSurroundLink, &C::SetSurroundLink, SavedOmitDefault);
}
} // namespace

void MetaKfOoDspFxComp_Register()
{
    using C = KfOoDspFxComp;
    KfClassRegistration<C> meta(MetaKfOoDspFxComp::kTranslationContext);
    meta.Enum<C::EqType>({{0, "Off", "Off"},
                          {1, "LowPass", "Low Pass"},
                          {2, "HiPass", "Hi Pass"},
                          {3, "BandPass", "Band Pass"},
                          {4, "Notch", "Notch"}});
    // Without display attributes: no range applies and scripts cannot set them.
    meta.Field("Threshold", &C::GetThreshold, &C::SetThreshold, SavedOmitDefault);
    meta.Field("Ratio", &C::GetRatio, &C::SetRatio, SavedOmitDefault);
    AddEnvelopeAndOutput(meta);
    meta.Field("EqType", &C::GetEqType, &C::SetEqType, SavedOmitDefault);
    meta.Field("Frequency", &C::GetFrequency, &C::SetFrequency, SavedOmitDefault);
    meta.Field("Q", &C::GetQ, &C::SetQ, SavedOmitDefault);
    AddRendererPluginBases(meta);
    meta.ClassAttributes(LocalizeText("Compressor"));
    meta.Register();
}

void MetaKfOoDspFxLimiter_Register()
{
    using C = KfOoDspFxLimiter;
    KfClassRegistration<C> meta(MetaKfOoDspFxLimiter::kTranslationContext);
    meta.Enum<C::LimiterType>({{0, "Peak", "Peak"}, {1, "RMS", "RMS"}});
    // Its vendor name and side-chain bus are the plug-in bases' fields.
    meta.Field("LimiterType", &C::GetLimiterType, &C::SetLimiterType, SavedOmitDefault);
    meta.Field("Threshold", &C::GetThreshold, &C::SetThreshold, SavedOmitDefault);
    AddEnvelopeAndOutput(meta);
    AddRendererPluginBases(meta);
    meta.ClassAttributes(LocalizeText("Limiter"));
    meta.Register();
}

void MetaKfOoDspFxMatrix_Register()
{
    KfClassRegistration<KfOoDspFxMatrix> meta(MetaKfOoDspFxMatrix::kTranslationContext);
    AddReadOnlyVendorName(meta);
    // Row by row; the range stands in the descriptions only.
    for (int from = 0; from < KfOoDspFxMatrix::kChannels; ++from) {
        for (int to = 0; to < KfOoDspFxMatrix::kChannels; ++to) {
            const std::string digits = std::to_string(from) + std::to_string(to);
            const std::string key = "Io" + digits;
            const std::string name = "io" + digits;
            // Io07 alone reads "Level"; translations look the text up as it stands.
            const char* level = from == 0 && to == 7 ? " Level" : " level";
            const std::string description =
                std::string(kMatrixChannels[from]) + " -> " + kMatrixChannels[to] + level + " (0.00 - 1.00)";
            meta.Field(key.c_str(), kLevels[from][to].get, kLevels[from][to].set, SavedOmitDefault,
                       Display(100 + 20 * from + to, 200, FieldType::None, name.c_str(), description.c_str()));
        }
    }
    AddOwnSideChainInputBus(meta);
    AddRendererPluginBases(meta);
    meta.ClassAttributes(LocalizeText("Matrix"));
    meta.Register();
}

void MetaKfOoDspFxMatrix16_Register()
{
    KfClassRegistration<KfOoDspFxMatrix16> meta(MetaKfOoDspFxMatrix16::kTranslationContext);
    AddReadOnlyVendorName(meta);
    // Each row is saved whole once it differs from the identity row.
    for (int row = 0; row < KfOoDspFxMatrix16::kChannels; ++row) {
        const std::string key = "Routing" + std::to_string(row);
        meta.Field(key.c_str(), kRoutingRows[row].get, kRoutingRows[row].set, SavedOmitDefault);
    }
    AddOwnSideChainInputBus(meta);
    AddRendererPluginBases(meta);
    meta.ClassAttributes(LocalizeText("Matrix16"));
    meta.Register();
}

void MetaKfOoDspFxSurrounder_Register()
{
    using C = KfOoDspFxSurrounder;
    KfClassRegistration<C> meta(MetaKfOoDspFxSurrounder::kTranslationContext);
    meta.Enum<C::Mode>({{0, "EnumMode_Straight", "Straight"}, {1, "EnumMode_Cross", "Cross"},
                        {2, "EnumMode_Matrix", "Matrix"}});
    AddReadOnlyVendorName(meta);
    meta.Field("ConfigMaxDelayTime", &C::GetConfigMaxDelayTime, &C::SetConfigMaxDelayTime, SavedOmitDefault);
    meta.Field("DelayTime", &C::GetDelayTime, &C::SetDelayTime, SavedOmitDefault);
    meta.Field("Gain", &C::GetGain, &C::SetGain, SavedOmitDefault);
    meta.Field("FrontGain", &C::GetFrontGain, &C::SetFrontGain, SavedOmitDefault);
    meta.Field("SurroundGain", &C::GetSurroundGain, &C::SetSurroundGain, SavedOmitDefault);
    meta.Field("Mode", &C::GetMode, &C::SetMode, SavedOmitDefault);
    // Each band list is compared with the prototype's and saved whole.
    meta.Field("FrontBand1", &C::GetFrontBand1, &C::SetFrontBand1, SavedOmitDefault);
    meta.Field("FrontBand2", &C::GetFrontBand2, &C::SetFrontBand2, SavedOmitDefault);
    meta.Field("FrontBand3", &C::GetFrontBand3, &C::SetFrontBand3, SavedOmitDefault);
    meta.Field("SurroundBand1", &C::GetSurroundBand1, &C::SetSurroundBand1, SavedOmitDefault);
    meta.Field("SurroundBand2", &C::GetSurroundBand2, &C::SetSurroundBand2, SavedOmitDefault);
    meta.Field("SurroundBand3", &C::GetSurroundBand3, &C::SetSurroundBand3, SavedOmitDefault);
    AddOwnSideChainInputBus(meta);
    AddRendererPluginBases(meta);
    meta.ClassAttributes(LocalizeText("Surrounder"));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
