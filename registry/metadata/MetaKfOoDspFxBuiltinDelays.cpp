#include "registry/metadata/MetaKfOoDspFxBuiltinDelays.h"

#include <string>

#include "model/KfOoDspFxBuiltin.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/metadata/MetaKfOoDspFxRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

using TapGetter = const float& (KfOoDspFxMultiTapDelay::*)() const;
using TapSetter = void (KfOoDspFxMultiTapDelay::*)(float);

// One value of a tap: its key and display name after "TapN", its width, value
// type, the range its description quotes and its accessors, one per tap.
struct TapValue {
    const char* key;
    const char* name;
    int width;
    FieldType valueType;
    const char* range;
    TapGetter getters[4];
    TapSetter setters[4];
};

#define QIV_TAP_ACCESSORS(Name)                                                                              \
    {&KfOoDspFxMultiTapDelay::GetTap1##Name, &KfOoDspFxMultiTapDelay::GetTap2##Name,                         \
     &KfOoDspFxMultiTapDelay::GetTap3##Name, &KfOoDspFxMultiTapDelay::GetTap4##Name},                        \
    {&KfOoDspFxMultiTapDelay::SetTap1##Name, &KfOoDspFxMultiTapDelay::SetTap2##Name,                         \
     &KfOoDspFxMultiTapDelay::SetTap3##Name, &KfOoDspFxMultiTapDelay::SetTap4##Name}

// In the order of each tap's rows. The pan angle's key says "Pan3d", its
// accessors and display name do not.
const TapValue kTapValues[] = {
    {"DelayTime", "Delay Time", 200, FieldType::TimeMsDelay, "(0.00 - 1000.00 [msec])", QIV_TAP_ACCESSORS(DelayTime)},
    {"Level", "Level", 200, FieldType::Float_0_1, "(0.00 - 1.00)", QIV_TAP_ACCESSORS(Level)},
    {"Pan3dAngle", "Pan Angle", 100, FieldType::Angle_M180_180, "(-180 - 180 [degree])", QIV_TAP_ACCESSORS(PanAngle)},
    {"PanElevationAngle", "Pan Elevation Angle", 100, FieldType::Angle_M90_90, "(-90 - 90 [degree])",
     QIV_TAP_ACCESSORS(PanElevationAngle)},
    {"FeedbackGain", "Feedback Gain", 200, FieldType::Float_0_1, "(0.00 - 1.00)", QIV_TAP_ACCESSORS(FeedbackGain)},
};

#undef QIV_TAP_ACCESSORS

// The delay time fields of the echo: their own editor, as the value type
// Float has none.
Attribute* EchoTimeEditor()
{
    return NumericEditor("{0:F1} msec", false, 1000.0, 0.1f, 0.1f, 1, 1000.0, 0.1f, 0.1f, false);
}

} // namespace

void MetaKfOoDspFxMultiTapDelay_Register()
{
    using C = KfOoDspFxMultiTapDelay;
    KfClassRegistration<C> meta(MetaKfOoDspFxMultiTapDelay::kTranslationContext);
    meta.Enum<C::MODULE_VERSION>({{1, "Version1", KfText::Verbatim("Version 1")},
                                  {2, "Version2", KfText::Verbatim("Version 2")}});
    AddReadOnlyVendorName(meta);
    meta.Field("ModuleVersion", &C::GetModuleVersion, &C::SetModuleVersion, SavedOmitDefault,
               Category(2), Display(100, 200, FieldType::Enum, "Module Version",
                                    "Specifies the version of the module to be used internally."));
    meta.Field("ConfigMaxDelayTime", &C::GetConfigMaxDelayTime, &C::SetConfigMaxDelayTime, SavedOmitDefault,
               Display(101, 200, FieldType::ConstMaxTimeMsDelay, "Max Delay Time",
                       "*Max Delay Time. This value affects work size in runtime.  (1.00 - 1000.00 [msec])"));
    for (int tap = 1; tap <= 4; ++tap) {
        const std::string prefix = "Tap" + std::to_string(tap);
        int order = 100 + 10 * tap;
        for (const TapValue& value : kTapValues) {
            const std::string key = prefix + value.key;
            const std::string name = prefix + " " + value.name;
            const std::string description = name + " " + value.range;
            meta.Field(key.c_str(), value.getters[tap - 1], value.setters[tap - 1], SavedOmitDefault,
                       Category(55 + tap),
                       Display(++order, value.width, value.valueType, name.c_str(), description.c_str()));
        }
    }
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("MultiTapDelay"),
                         new KfCategoryDisplayAttribute(2),
                         new KfCategoryDisplayAttribute(56),
                         new KfCategoryDisplayAttribute(57),
                         new KfCategoryDisplayAttribute(58),
                         new KfCategoryDisplayAttribute(59));
    meta.Register();
}

void MetaKfOoDspFxReverb_Register()
{
    using C = KfOoDspFxReverb;
    KfClassRegistration<C> meta(MetaKfOoDspFxReverb::kTranslationContext);
    meta.Enum<C::ConfigMode>({{0, "Surround", "Surround"},
                              {1, "Stereo", "Stereo"},
                              {2, "RearOnly", "Rear Only"},
                              {3, "CenterOnly", "Center Only"}});
    AddReadOnlyVendorName(meta);
    // The room sizes are edited up to 100 m, whatever their descriptions say.
    meta.Field("ConfigMaxRoomSize", &C::GetConfigMaxRoomSize, &C::SetConfigMaxRoomSize, SavedOmitDefault,
               Display(100, 200, FieldType::FloatRoomSize, "Config Max Room Size",
                       "*Config Max Room Size. This value affects work size in runtime.  (1 - 50 [m])"));
    meta.Field("RoomSize", &C::GetRoomSize, &C::SetRoomSize, SavedOmitDefault,
               Display(101, 200, FieldType::FloatRoomSize, "Room Size", "Room Size (1 - 50 [m])"));
    meta.Field("ConfigMaxPreDelay", &C::GetConfigMaxPreDelay, &C::SetConfigMaxPreDelay, SavedOmitDefault,
               Display(102, 200, FieldType::ConstMaxTimeMsDelay, "Config Max Predelay Time",
                       "*Max Predelay Time. This value affects work size in runtime.  (1.00 - 1000.00 [msec])"));
    meta.Field("PreDelay", &C::GetPreDelay, &C::SetPreDelay, SavedOmitDefault,
               Display(103, 200, FieldType::TimeMsDelay, "Predelay Time", "Predelay Time (0.00 - 1000.00 [msec])"));
    meta.Field("ReverbTime", &C::GetReverbTime, &C::SetReverbTime, SavedOmitDefault,
               Display(104, 200, FieldType::TimeMsReverb, "Reverb Time", "Reverb Time (0.00 - 20000.00 [msec])"));
    meta.Field("CofLow", &C::GetCofLow, &C::SetCofLow, SavedOmitDefault,
               Display(105, 200, FieldType::Rate_0_24000, "Low Cutoff", "Low cutoff frequency (0 - 24000 [Hz])"));
    meta.Field("CofHi", &C::GetCofHi, &C::SetCofHi, SavedOmitDefault,
               Display(106, 200, FieldType::Rate_0_24000, "Hi Cutoff", "High cutoff frequency (0 - 24000 [Hz])"));
    meta.Field("ConfigMode", &C::GetConfigMode, &C::SetConfigMode, SavedOmitDefault,
               Display(107, 200, FieldType::Enum, "Reverb Mode", "Mode about the Channels"));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Reverb"));
    meta.Register();
}

void MetaKfOoDspFxPitchShifter_Register()
{
    using C = KfOoDspFxPitchShifter;
    KfClassRegistration<C> meta(MetaKfOoDspFxPitchShifter::kTranslationContext);
    meta.Enum<C::PitchShiftMode>(
        {{0, "Music", "Music"}, {1, "Vocal", "Voice"}, {2, "SE", "SE"}, {3, "Speech", "Speech"}});
    meta.Enum<C::WindowWidthType>({{0, "WindowWidthType_128", "128"},
                                   {1, "WindowWidthType_256", "256"},
                                   {2, "WindowWidthType_512", "512"},
                                   {3, "WindowWidthType_1024", "1024"},
                                   {4, "WindowWidthType_2048", "2048"}});
    meta.Enum<C::OverlapType>({{0, "EnumOverlapType_1", "1"},
                               {1, "EnumOverlapType_2", "2"},
                               {2, "EnumOverlapType_4", "4"},
                               {3, "EnumOverlapType_8", "8"}});
    AddReadOnlyVendorName(meta);
    // Written to every file, even at its default.
    meta.Field("PitchShift", &C::GetPitchShift, &C::SetPitchShift, Saved,
               Display(100, 200, FieldType::Int_M2400_2400, "Pitch Shift", "Pitch Shift (-2400 - 2400 [cent])"));
    meta.Field("PitchShiftMode", &C::GetPitchShiftMode, &C::SetPitchShiftMode, SavedOmitDefault,
               Display(101, 200, FieldType::Enum, "Pitch Shift Mode",
                       "Pitch Shift Mode Music, vocal (formant enabled), sound effects (localization emphasis), "
                       "speech (formant effective, localization emphasis)"));
    meta.Field("FormantShift", &C::GetFormantShift, &C::SetFormantShift, SavedOmitDefault,
               Display(102, 200, FieldType::Int_M2400_2400, "Formant Shift",
                       "Sets the amount of formant shift. This value is used when the Pitch Shift mode is \"Vocal\" "
                       "or \"Speech\". (-2400 - 2400 [cent])"));
    meta.Field("WindowWidth", &C::GetWindowWidth, &C::SetWindowWidth, SavedOmitDefault,
               Display(103, 200, FieldType::Enum, "Window Width",
                       "*The processing unit of FFT (if it increases, accuracy will go up, but it becomes weak to a "
                       "sudden change) This value affects work size in runtime. "));
    meta.Field("Overlap", &C::GetOverlap, &C::SetOverlap, SavedOmitDefault,
               Display(104, 200, FieldType::Enum, "Overlap",
                       "*Amount of overlap-add (for higher values, quality will go up, but processing load will  "
                       "increase as well) This value affects work size in runtime. "));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("PitchShifter"));
    meta.Register();
}

void MetaKfOoDspFxPhaser_Register()
{
    using C = KfOoDspFxPhaser;
    KfClassRegistration<C> meta(MetaKfOoDspFxPhaser::kTranslationContext);
    // Two stages are never kept (the setter raises them to four): the entry
    // has no text, only a mark.
    meta.Enum<C::Stages>({{2, "Stages2", {}, {new KfEnumDisplayAttribute(0, {})}},
                          {4, "Stages4", "4"},
                          {6, "Stages6", "6"},
                          {8, "Stages8", "8"},
                          {10, "Stages10", "10"},
                          {12, "Stages12", "12"}});
    AddReadOnlyVendorName(meta);
    meta.Field("Stages", &C::GetStages, &C::SetStages, SavedOmitDefault,
               Display(10, 100, FieldType::Enum, "Stages", "Strength of the phasing effect"));
    meta.Field("LfoDepth", &C::GetLfoDepth, &C::SetLfoDepth, SavedOmitDefault,
               Display(11, 200, FieldType::Float_0_1, "Depth", "Amplitude of LFO (0.00 - 1.00)"));
    meta.Field("Rate", &C::GetRate, &C::SetRate, SavedOmitDefault,
               Display(12, 200, FieldType::Float, "Rate", "Frequency of LFO (0.01 - 100.00 [Hz])"),
               NumericEditor("{0:F2}", true, 100.0, 0.01f, 0.01f, 2, 100.0, 0.01f, 0.0, false));
    meta.Field("Feedback", &C::GetFeedback, &C::SetFeedback, SavedOmitDefault,
               Display(12, 200, FieldType::Float_0_1, "Feedback", "Feedback Gain (0.00 - 1.00)"));
    meta.Field("DryMix", &C::GetDryMix, &C::SetDryMix, SavedOmitDefault,
               Display(13, 100, FieldType::Float_0_1, "DryMix", "Mix ratio of original sound. (0.0 - 1.0)"));
    meta.Field("WetMix", &C::GetWetMix, &C::SetWetMix, SavedOmitDefault,
               Display(14, 100, FieldType::Float_0_1, "WetMix", "Wet ratio of original sound. (0.0 - 1.0)"));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Phaser"));
    meta.Register();
}

void MetaKfOoDspFxChorus_Register()
{
    using C = KfOoDspFxChorus;
    KfClassRegistration<C> meta(MetaKfOoDspFxChorus::kTranslationContext);
    AddReadOnlyVendorName(meta);
    meta.Field("ConfigMaxDelayTime", &C::GetConfigMaxDelayTime, &C::SetConfigMaxDelayTime, SavedOmitDefault,
               Display(100, 200, FieldType::ChorusDelayTime, "Max Delay Time",
                       "*Maximum input delay time. This value affects work size in runtime. (0.10 - 100.00 [msec])"));
    meta.Field("DelayTime", &C::GetDelayTime, &C::SetDelayTime, SavedOmitDefault,
               Display(103, 200, FieldType::ChorusDelayTime, "Delay Time", "Input delay time (0.10 - 100.00 [msec])"));
    meta.Field("Rate", &C::GetRate, &C::SetRate, SavedOmitDefault,
               Display(104, 200, FieldType::ChorusRate, "Rate", "Frequency of LFO (0.00 - 100.00 [Hz])"));
    meta.Field("ChorusDepth", &C::GetChorusDepth, &C::SetChorusDepth, SavedOmitDefault,
               Display(105, 200, FieldType::Float_0_1, "Depth", "Amplitude of LFO (0.00 - 1.00)"));
    meta.Field("Feedback", &C::GetFeedback, &C::SetFeedback, SavedOmitDefault,
               Display(106, 200, FieldType::Float_0_1, "Feedback", "Feedback rate (0.00 - 1.00)"));
    meta.Field("DryMix", &C::GetDryMix, &C::SetDryMix, SavedOmitDefault,
               Display(107, 200, FieldType::Float_0_1, "Dry Mix", "Mixing rate of Dry element (0.00 - 1.00)"));
    meta.Field("WetMix1", &C::GetWetMix1, &C::SetWetMix1, SavedOmitDefault,
               Display(108, 200, FieldType::Float_0_1, "Wet Mix1", "Dry / Wet1 balance (0.00 - 1.00)"));
    meta.Field("WetMix2", &C::GetWetMix2, &C::SetWetMix2, SavedOmitDefault,
               Display(109, 200, FieldType::Float_0_1, "Wet Mix2", "Mixing rate of Wet2 element (0.00 - 1.00)"));
    meta.Field("WetMix3", &C::GetWetMix3, &C::SetWetMix3, SavedOmitDefault,
               Display(110, 200, FieldType::Float_0_1, "Wet Mix3", "Mixing rate of Wet3 element (0.00 - 1.00)"));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Chorus"));
    meta.Register();
}

void MetaKfOoDspFxDelay_Register()
{
    using C = KfOoDspFxDelay;
    KfClassRegistration<C> meta(MetaKfOoDspFxDelay::kTranslationContext);
    AddReadOnlyVendorName(meta);
    meta.Field("ConfigMaxDelayTime", &C::GetConfigMaxDelayTime, &C::SetConfigMaxDelayTime, SavedOmitDefault,
               Display(100, 200, FieldType::ConstMaxTimeMsDelay, "Max Delay Time",
                       "*Max Delay Time. This value affects work size in runtime. (1.00 - 1000.00 [msec])"));
    meta.Field("DelayTime", &C::GetDelayTime, &C::SetDelayTime, SavedOmitDefault,
               Display(101, 200, FieldType::TimeMsDelay, "Delay Time", "Delay Time (0.00 - 1000.00 [msec])"));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Delay"));
    meta.Register();
}

void MetaKfOoDspFxDistortion_Register()
{
    using C = KfOoDspFxDistortion;
    KfClassRegistration<C> meta(MetaKfOoDspFxDistortion::kTranslationContext);
    AddReadOnlyVendorName(meta);
    meta.Field("Drive", &C::GetDrive, &C::SetDrive, SavedOmitDefault,
               Display(100, 200, FieldType::DistDrive_0_48, "Drive", "Drive of distortion (0.00 - 48.00 [dB])"));
    meta.Field("DryMix", &C::GetDryMix, &C::SetDryMix, SavedOmitDefault,
               Display(101, 200, FieldType::Float_0_1, "Dry Mix", "Mixing rate of Dry element (0.00 - 1.00)"));
    meta.Field("WetMix", &C::GetWetMix, &C::SetWetMix, SavedOmitDefault,
               Display(102, 200, FieldType::Float_0_1, "Wet Mix", "Dry / Wet balance (0.00 - 1.00)"));
    meta.Field("Gain", &C::GetGain, &C::SetGain, SavedOmitDefault,
               Display(103, 200, FieldType::Gain_48_M96, "Gain",
                       "Gain (dB) of the final output (-96.00 - 48.00 [dB])"));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Distortion"));
    meta.Register();
}

void MetaKfOoDspFxEcho_Register()
{
    using C = KfOoDspFxEcho;
    KfClassRegistration<C> meta(MetaKfOoDspFxEcho::kTranslationContext);
    AddReadOnlyVendorName(meta);
    meta.Field("ConfigMaxDelayTime", &C::GetConfigMaxDelayTime, &C::SetConfigMaxDelayTime, SavedOmitDefault,
               Display(100, 200, FieldType::Float, "Max Delay Time",
                       "*Max Delay Time. This value affects work size in runtime. (0.10 - 1000.00 [msec])"),
               EchoTimeEditor());
    meta.Field("DelayTime", &C::GetDelayTime, &C::SetDelayTime, SavedOmitDefault,
               Display(101, 200, FieldType::Float, "Delay Time", "Delay Time(msec) (0.10 - 1000.00 [msec])"),
               EchoTimeEditor());
    meta.Field("FeedbackGain", &C::GetFeedbackGain, &C::SetFeedbackGain, SavedOmitDefault,
               Display(102, 200, FieldType::Float_0_1, "Feedback Gain", "Feedback Gain (0.00 - 1.00)"));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Echo"));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
