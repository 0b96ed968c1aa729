#include "registry/metadata/MetaKfOoDspFxBandEQ.h"

#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/metadata/MetaKfOoDspFxRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// The equalizer's own rows and its bases: its active bands are counted on
// every read.
template <class C>
void AddEqualizerFields(KfClassRegistration<C>& meta, int countOrder)
{
    AddReadOnlyVendorName(meta);
    meta.Getter("ActiveFilterCount", &KfDspFxBandEqualizerBase::GetActiveFilterCount,
                Display(countOrder, 100, FieldType::None, "Active Filters", "Number of Active Filters (0 - 32)"));
    AddOwnSideChainInputBus(meta);
    meta.template Bases<KfOoDspFxCustomPluginKsr, KfOoDspFxCustomPlugin, KfOoDspFxSideChainInput, KfOoDspFxBase,
                        KfOoBase>();
}

// The band's filter; its number and frequency are written whatever their
// values. Edits are held to the ranges of the value types.
template <class C>
void AddBandFilterFields(KfClassRegistration<C>& meta)
{
    using Band = KfDspFxEqBandBase;
    meta.template Enum<Band::FilterType>(
        {{0, "LowShelf", "Low Shelf"}, {1, "HiShelf", "Hi Shelf"}, {2, "Peaking", "Peaking"}});
    meta.Field("FilterNumber", &Band::GetFilterNumber, &Band::SetFilterNumber, Saved);
    meta.Field("UseFilter", &Band::GetUseFilter, &Band::SetUseFilter, SavedOmitDefault,
               Display(1, 100, FieldType::OnOff, "Use Filter", "Use this filter or not"));
    meta.Field("FilterType", &Band::GetFilterType, &Band::SetFilterType, SavedOmitDefault,
               Display(2, 100, FieldType::Enum, "Filter Type", "Type of filter"));
    meta.Field("Frequency", &Band::GetFrequency, &Band::SetFrequency, Saved,
               Display(3, 100, FieldType::Rate_0_24000, "Frequency",
                       "Center or cutoff frequency of filter (0 - 24000 [Hz])"));
    meta.Field("Gain", &Band::GetGain, &Band::SetGain, SavedOmitDefault,
               Display(4, 100, FieldType::Gain_24_M24, "Gain [dB]", "Gain value of filter (-24.00 - 24.00 [dB])"));
    meta.Field("Q", &Band::GetQ, &Band::SetQ, SavedOmitDefault,
               Display(5, 100, FieldType::BiquadQ, "Q", "Q value of biquad filter (0.10 - 10.00)"));
}

// The band's own display name, apart from its tree name, never saved; and
// the band's bases.
template <class C>
void AddBandDisplayName(KfClassRegistration<C>& meta)
{
    meta.Field("DisplayName", &C::GetDisplayName, &C::SetDisplayName, NotSaved,
               Display(0, 0, FieldType::None, "", ""));
    meta.template Bases<KfOoDspFxParamBase, KfOoBase>();
}

} // namespace

void MetaKfOoDspFx32BandEQ_Register()
{
    KfClassRegistration<KfOoDspFx32BandEQ> meta(MetaKfOoDspFx32BandEQ::kTranslationContext);
    AddEqualizerFields(meta, 10);
    meta.ClassAttributes(LocalizeText("32-Bands EQ"));
    meta.Register();
}

void MetaKfOoDspFx32BandEQFilter_Register()
{
    KfClassRegistration<KfOoDspFx32BandEQFilter> meta(MetaKfOoDspFx32BandEQFilter::kTranslationContext);
    AddBandFilterFields(meta);
    AddBandDisplayName(meta);
    meta.Register();
}

void MetaKfOoDspFxChannelSplitEQ_Register()
{
    KfClassRegistration<KfOoDspFxChannelSplitEQ> meta(MetaKfOoDspFxChannelSplitEQ::kTranslationContext);
    AddEqualizerFields(meta, 1000);
    meta.ClassAttributes(LocalizeText("ChannelSplit EQ"));
    meta.Register();
}

void MetaKfOoDspFxChannelSplitEQFilter_Register()
{
    using C = KfOoDspFxChannelSplitEQFilter;
    constexpr auto kOnOff = FieldType::OnOff;
    KfClassRegistration<C> meta(MetaKfOoDspFxChannelSplitEQFilter::kTranslationContext);
    AddBandFilterFields(meta);
    // Orders as shown: Lb shares 11 with Rs, and the later channels follow on from 12.
    meta.Field("ApplyL", &C::GetApplyL, &C::SetApplyL, SavedOmitDefault,
               Display(6, 100, kOnOff, "Apply L", "Apply this filter to channel L or not"));
    meta.Field("ApplyR", &C::GetApplyR, &C::SetApplyR, SavedOmitDefault,
               Display(7, 100, kOnOff, "Apply R", "Apply this filter to channel R or not"));
    meta.Field("ApplyC", &C::GetApplyC, &C::SetApplyC, SavedOmitDefault,
               Display(8, 100, kOnOff, "Apply C", "Apply this filter to channel C or not"));
    meta.Field("ApplyLFE", &C::GetApplyLFE, &C::SetApplyLFE, SavedOmitDefault,
               Display(9, 100, kOnOff, "Apply LFE", "Apply this filter to channel LFE or not"));
    meta.Field("ApplyLs", &C::GetApplyLs, &C::SetApplyLs, SavedOmitDefault,
               Display(10, 100, kOnOff, "Apply Ls", "Apply this filter to channel Ls or not"));
    meta.Field("ApplyRs", &C::GetApplyRs, &C::SetApplyRs, SavedOmitDefault,
               Display(11, 100, kOnOff, "Apply Rs", "Apply this filter to channel Rs or not"));
    meta.Field("ApplyLb", &C::GetApplyLb, &C::SetApplyLb, SavedOmitDefault,
               Display(11, 100, kOnOff, "Apply Lb", "Apply this filter to channel Lb or not"));
    meta.Field("ApplyRb", &C::GetApplyRb, &C::SetApplyRb, SavedOmitDefault,
               Display(12, 100, kOnOff, "Apply Rb", "Apply this filter to channel Rb or not"));
    meta.Field("ApplyLtf", &C::GetApplyLtf, &C::SetApplyLtf, SavedOmitDefault,
               Display(13, 100, kOnOff, "Apply Ltf", "Apply this filter to channel Ltf or not"));
    meta.Field("ApplyRtf", &C::GetApplyRtf, &C::SetApplyRtf, SavedOmitDefault,
               Display(14, 100, kOnOff, "Apply Rtf", "Apply this filter to channel Rtf or not"));
    meta.Field("ApplyLtb", &C::GetApplyLtb, &C::SetApplyLtb, SavedOmitDefault,
               Display(15, 100, kOnOff, "Apply Ltb", "Apply this filter to channel Ltb or not"));
    meta.Field("ApplyRtb", &C::GetApplyRtb, &C::SetApplyRtb, SavedOmitDefault,
               Display(16, 100, kOnOff, "Apply Rtb", "Apply this filter to channel Rtb or not"));
    // The keys spell "EX"; the texts and accessors "Ex".
    meta.Field("ApplyEX1", &C::GetApplyEx1, &C::SetApplyEx1, SavedOmitDefault,
               Display(17, 100, kOnOff, "Apply Ex1", "Apply this filter to channel Ex1 or not"));
    meta.Field("ApplyEX2", &C::GetApplyEx2, &C::SetApplyEx2, SavedOmitDefault,
               Display(18, 100, kOnOff, "Apply Ex2", "Apply this filter to channel Ex2 or not"));
    meta.Field("ApplyEX3", &C::GetApplyEx3, &C::SetApplyEx3, SavedOmitDefault,
               Display(19, 100, kOnOff, "Apply Ex3", "Apply this filter to channel Ex3 or not"));
    meta.Field("ApplyEX4", &C::GetApplyEx4, &C::SetApplyEx4, SavedOmitDefault,
               Display(20, 100, kOnOff, "Apply Ex4", "Apply this filter to channel Ex4 or not"));
    AddBandDisplayName(meta);
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
