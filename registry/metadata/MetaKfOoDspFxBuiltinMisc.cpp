#include "registry/metadata/MetaKfOoDspFxBuiltinMisc.h"

#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "registry/KfClassRegistration.h"
#include "registry/metadata/MetaKfOoDspFxRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// The headphone surround's gain and balance, in dB.
Attribute* BalanceEditor()
{
    return NumericEditor("{0:F2}", true, 12.0, -12.0, 0.01f, 2, 12.0, -12.0, 0.0, false);
}

// A whole-number setting of the bit crusher between 1 and `maximum`.
Attribute* BitCrusherCountEditor(double maximum)
{
    return NumericEditor("{0} bit", true, maximum, 1.0, 1.0, 0, maximum, 1.0, 1.0, false);
}

} // namespace

void MetaKfOoDspFxAmplitudeAnalyzer_Register()
{
    using C = KfOoDspFxAmplitudeAnalyzer;
    KfClassRegistration<C> meta(MetaKfOoDspFxAmplitudeAnalyzer::kTranslationContext);
    meta.Enum<C::ConfigDetectionMode>({{0, "Max", "Max"}, {1, "Sum", "Sum"}});
    AddReadOnlyVendorName(meta);
    meta.Field("ConfigDetectionMode", &C::GetConfigDetectionMode, &C::SetConfigDetectionMode, Saved);
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("AmplitudeAnalyzer"));
    meta.Register();
}

void MetaKfOoDspFxBitCrusher_Register()
{
    using C = KfOoDspFxBitCrusher;
    KfClassRegistration<C> meta(MetaKfOoDspFxBitCrusher::kTranslationContext);
    AddReadOnlyVendorName(meta);
    // The own editors narrow the ranges of the value types.
    meta.Field("Drive", &C::GetDrive, &C::SetDrive, SavedOmitDefault,
               Display(10, 100, FieldType::Gain_48_M48, "Drive dB", "Drive condition (0 - 48 [dB])"),
               NumericEditor("{0:F2} dB", true, 48.0, 0.0, 0.01f, 2, 48.0, 0.0, 3.0, false));
    meta.Field("Bits", &C::GetBits, &C::SetBits, SavedOmitDefault,
               Display(11, 100, FieldType::Int_0_100, "Bits",
                       "The bit rate, the lower the amplitude becomes Lo-Fi. (1 - 24 [bit])"),
               BitCrusherCountEditor(24.0));
    // A float edited as a whole number.
    meta.Field("DownSampling", &C::GetDownSampling, &C::SetDownSampling, SavedOmitDefault,
               Display(12, 100, FieldType::Int_0_100, "DownSampling",
                       "Downsampled number, The smaller the value, the higher the sampling rate becomes and the "
                       "closer it is to the original sound. As the value increases, the sampling rate decreases and "
                       "the Lo-Fi feeling becomes stronger. (1 - 100)"),
               BitCrusherCountEditor(100.0));
    meta.Field("DryMix", &C::GetDryMix, &C::SetDryMix, SavedOmitDefault,
               Display(13, 100, FieldType::Float_0_1, "DryMix", "Mix ratio of original sound. (0.0 - 1.0)"));
    meta.Field("WetMix", &C::GetWetMix, &C::SetWetMix, SavedOmitDefault,
               Display(14, 100, FieldType::Float_0_1, "WetMix", "Wet ratio of original sound. (0.0 - 1.0)"));
    meta.Field("Gain", &C::GetGain, &C::SetGain, SavedOmitDefault,
               Display(15, 100, FieldType::Gain_48_M96, "Gain", "Output Gain (-96.00 - 48.00 [dB])"));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Bit Crusher"));
    meta.Register();
}

void MetaKfOoDspFxHeadphoneVirtualSurround_Register()
{
    using C = KfOoDspFxHeadphoneVirtualSurround;
    KfClassRegistration<C> meta(MetaKfOoDspFxHeadphoneVirtualSurround::kTranslationContext);
    AddReadOnlyVendorName(meta);
    meta.Field("Gain", &C::GetGain, &C::SetGain, SavedOmitDefault,
               Display(5, 100, FieldType::Float, "Gain", "Gain (-12.00 - 12.00 [dB])"), BalanceEditor());
    meta.Field("Balance", &C::GetBalance, &C::SetBalance, SavedOmitDefault,
               Display(6, 100, FieldType::Float, "Balance",
                       "Sets the volume balance between the signal component of front and the signal component of "
                       "rear. (-12.00 - 12.00 [dB])"),
               BalanceEditor());
    // Switches of the effects' on/off enumeration.
    meta.Field("CenterBypass", &C::GetCenterBypass, &C::SetCenterBypass, SavedOmitDefault,
               Display(7, 100, FieldType::Enum, "Center Bypass",
                       "Surround bypass setting of the center channel. While on, the input signal of the center "
                       "channel is output with unchanged."));
    meta.Field("OutputLFE", &C::GetOutputLFE, &C::SetOutputLFE, SavedOmitDefault,
               Display(8, 100, FieldType::Enum, "Output LFE", "Toggles on or off the LEF output."));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Headphone Virtual Surround"));
    meta.Register();
}

void MetaKfOoDspFxFlanger_Register()
{
    using C = KfOoDspFxFlanger;
    KfClassRegistration<C> meta(MetaKfOoDspFxFlanger::kTranslationContext);
    AddReadOnlyVendorName(meta);
    meta.Field("DelayTime", &C::GetDelayTime, &C::SetDelayTime, SavedOmitDefault,
               Display(103, 200, FieldType::FlangerDelayTime, "Delay Time", "Input delay time (0.10 - 10.00 [msec])"));
    meta.Field("Rate", &C::GetRate, &C::SetRate, SavedOmitDefault,
               Display(104, 200, FieldType::ChorusRate, "Rate", "Frequency of LFO (0.00 - 100.00 [Hz])"));
    meta.Field("FlangerDepth", &C::GetFlangerDepth, &C::SetFlangerDepth, SavedOmitDefault,
               Display(105, 200, FieldType::Float_0_1, "Depth", "Amplitude of LFO (0.00 - 1.00)"));
    meta.Field("Feedback", &C::GetFeedback, &C::SetFeedback, SavedOmitDefault,
               Display(106, 200, FieldType::Float_0_1, "Feedback", "Feedback rate (0.00 - 1.00)"));
    meta.Field("DryMix", &C::GetDryMix, &C::SetDryMix, SavedOmitDefault,
               Display(107, 200, FieldType::Float_0_1, "Dry Mix", "Mixing rate of Dry element (0.00 - 1.00)"));
    meta.Field("WetMix", &C::GetWetMix, &C::SetWetMix, SavedOmitDefault,
               Display(108, 200, FieldType::Float_0_1, "Wet Mix", "Dry / Wet balance (0.00 - 1.00)"));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Flanger"));
    meta.Register();
}

void MetaKfOoDspFxMidSide_Register()
{
    using C = KfOoDspFxMidSide;
    KfClassRegistration<C> meta(MetaKfOoDspFxMidSide::kTranslationContext);
    // The effect base's settable vendor name stays in force.
    meta.Field("MiddleGain", &C::GetMiddleGain, &C::SetMiddleGain, SavedOmitDefault,
               Display(100, 200, FieldType::Gain_48_M96, "Middle Gain", "Middle Gain (-96.00 - 48.00 [dB])"));
    meta.Field("SideGain", &C::GetSideGain, &C::SetSideGain, SavedOmitDefault,
               Display(101, 200, FieldType::Gain_48_M96, "Side Gain", "Side Gain (-96.00 - 48.00 [dB])"));
    meta.Field("OutputGain", &C::GetOutputGain, &C::SetOutputGain, SavedOmitDefault,
               Display(102, 200, FieldType::Gain_48_M96, "Output Gain", "Output Gain (-96.00 - 48.00 [dB])"));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("MidSide"));
    meta.Register();
}

void MetaKfOoDspFxBusBufferPool_Register()
{
    KfClassRegistration<KfOoDspFxBusBufferPool> meta(MetaKfOoDspFxBusBufferPool::kTranslationContext);
    AddReadOnlyVendorName(meta);
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("BusBufferPool"));
    meta.Register();
}

void MetaKfOoDspFxTgtBase_Register()
{
    KfClassRegistration<KfOoDspFxTgtBase> meta(MetaKfOoDspFxTgtBase::kTranslationContext);
    meta.Getter("TargetName", &KfOoDspFxTgtBase::GetTargetName);
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
