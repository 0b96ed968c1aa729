#include "registry/metadata/MetaKfOoDspFxBuiltinFilters.h"

#include <string>

#include "model/KfOoDspFxBuiltin.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/metadata/MetaKfOoDspFxRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// The Hz keys of the band-pass filter: their own editor keeps edits between
// the ends of the cut-off scale, where the value type would allow 0.
Attribute* CutOffEditor()
{
    return NumericEditor("{0} Hz", true, 24000.0, 24.0, 100.0, 0, 24000.0, 24.0, 0.0, false);
}

// A level of the reverb in millibel, from -10000 up to `maximum`.
Attribute* MillibelEditor(double maximum)
{
    return NumericEditor("{0} mB", false, maximum, -10000.0, 10.0, 0, maximum, -10000.0, -10000.0, false);
}

// Any other editor of the reverb: its second range repeats the first.
Attribute* ReverbEditor(const char* format, double minimum, double maximum, double step, int decimals)
{
    return NumericEditor(format, false, maximum, minimum, step, decimals, maximum, minimum, minimum, false);
}

// One band of the three-band equalizer: its type, frequency, Q and gain.
// Only the texts of the type differ from band to band beyond the number.
struct EqBand {
    int typeOrder;
    const char* typeName;
    const char* typeDescription;
    const KfOoDspFxEQ::EqType& (KfOoDspFxEQ::*getType)() const;
    void (KfOoDspFxEQ::*setType)(KfOoDspFxEQ::EqType);
    const float& (KfOoDspFxEQ::*getFrequency)() const;
    void (KfOoDspFxEQ::*setFrequency)(float);
    const float& (KfOoDspFxEQ::*getQ)() const;
    void (KfOoDspFxEQ::*setQ)(float);
    const float& (KfOoDspFxEQ::*getGain)() const;
    void (KfOoDspFxEQ::*setGain)(float);
};

#define QIV_EQ_BAND_ACCESSORS(n)                                                                             \
    &KfOoDspFxEQ::GetEqType##n, &KfOoDspFxEQ::SetEqType##n, &KfOoDspFxEQ::GetFrequency##n,                   \
        &KfOoDspFxEQ::SetFrequency##n, &KfOoDspFxEQ::GetQ##n, &KfOoDspFxEQ::SetQ##n, &KfOoDspFxEQ::GetGain##n, \
        &KfOoDspFxEQ::SetGain##n

const EqBand kEqBands[] = {
    {101, "EQ1 Type", "Type of EQ1", QIV_EQ_BAND_ACCESSORS(1)},
    {116, "EQ2 Type", "Type of EQ2", QIV_EQ_BAND_ACCESSORS(2)},
    {121, "EQ3 Type 3", "Type of EQ3 ", QIV_EQ_BAND_ACCESSORS(3)},
};

#undef QIV_EQ_BAND_ACCESSORS

} // namespace

void MetaKfOoDspFxBiquad_Register()
{
    using C = KfOoDspFxBiquad;
    KfClassRegistration<C> meta(MetaKfOoDspFxBiquad::kTranslationContext);
    meta.Enum<C::BiquadType>({{0, "LowPass", "Low Pass"},
                              {1, "HiPass", "Hi Pass"},
                              {2, "Notch", "Notch"},
                              {3, "LowShelf", "Low Shelf"},
                              {4, "HiSelf", "Hi Shelf"},
                              {5, "PeaqingEQ", "Peaking"}});
    AddReadOnlyVendorName(meta);
    meta.Field("BiquadType", &C::GetBiquadType, &C::SetBiquadType, Saved,
               Display(100, 100, FieldType::Enum, "Biquad Filter Type",
                       "Type of Biquad filterOff/Low pass/High pass/Notch/Low shelf/High shelf/Peaking \n"));
    // The stored cut-off; BiquadFreq shows and sets it in Hz.
    meta.Field("BiquadCof", &C::GetBiquadCof, &C::SetBiquadCof, Saved);
    meta.Field("BiquadFreq", &C::GetBiquadFreq, &C::SetBiquadFreq, OmitDefault,
               Display(102, 100, FieldType::Rate_0_24000, "Biquad Cof Hz",
                       "Cut off frequency of Biquad filter (24 - 24000 [Hz])"));
    meta.Field("BiquadQ", &C::GetBiquadQ, &C::SetBiquadQ, SavedOmitDefault,
               Display(105, 100, FieldType::BiquadQ, "Biquad Q", "Biquad Q (0.10 - 10.00)"));
    meta.Field("BiquadGain", &C::GetBiquadGain, &C::SetBiquadGain, SavedOmitDefault,
               Display(106, 100, FieldType::Gain_0_5, "Biquad Gain",
                       "Biquad Gain (Only for LowShelf, HiShelf and Peaking) (0.00 - 5.00)"));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Biquad"));
    meta.Register();
}

void MetaKfOoDspFxBandpass_Register()
{
    using C = KfOoDspFxBandpass;
    KfClassRegistration<C> meta(MetaKfOoDspFxBandpass::kTranslationContext);
    AddReadOnlyVendorName(meta);
    meta.Field("BandPassHi", &C::GetBandPassHi, &C::SetBandPassHi, Saved);
    meta.Field("BandPassHiFreq", &C::GetBandPassHiFreq, &C::SetBandPassHiFreq, OmitDefault,
               Display(100, 100, FieldType::Rate_0_24000, "Highest Cutoff",
                       "Bandpass highest cutoff frequency (24 - 24000 [Hz])"),
               CutOffEditor());
    meta.Field("BandPassLow", &C::GetBandPassLow, &C::SetBandPassLow, Saved);
    meta.Field("BandPassLowFreq", &C::GetBandPassLowFreq, &C::SetBandPassLowFreq, OmitDefault,
               Display(101, 100, FieldType::Rate_0_24000, "Lowest Cutoff",
                       "Bandpass lowest cutoff frequency (24 - 24000 [Hz])"),
               CutOffEditor());
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Bandpass"));
    meta.Register();
}

void MetaKfOoDspFxEQ_Register()
{
    using C = KfOoDspFxEQ;
    KfClassRegistration<C> meta(MetaKfOoDspFxEQ::kTranslationContext);
    meta.Enum<C::EqType>({{0, "LowShelf", "Low Shelf"}, {1, "HiSelf", "Hi Shelf"}, {2, "PeaqingEQ", "Peaking"}});
    AddReadOnlyVendorName(meta);
    // Each band under a category of its own; the frequency leaves one display
    // place after the type.
    for (int index = 0; index < 3; ++index) {
        const EqBand& band = kEqBands[index];
        const std::string n = std::to_string(index + 1);
        const std::string eq = "EQ" + n;
        const int category = 51 + index;
        const std::string frequencyName = eq + " Frequency Hz";
        const std::string frequencyDescription = "Frequency of " + eq + " (0 - 24000 [Hz])";
        const std::string qName = eq + " Q-Factor";
        const std::string qDescription = qName + " (0.10 - 10.00)";
        const std::string gainName = eq + " Gain";
        const std::string gainDescription = gainName + " (-48.00 - 48.00 [dB])";
        meta.Field(("EqType" + n).c_str(), band.getType, band.setType, SavedOmitDefault,
                   Category(category),
                   Display(band.typeOrder, 100, FieldType::Enum, band.typeName, band.typeDescription));
        meta.Field(("Frequency" + n).c_str(), band.getFrequency, band.setFrequency, SavedOmitDefault,
                   Category(category), Display(band.typeOrder + 2, 100, FieldType::Rate_0_24000,
                                               frequencyName.c_str(), frequencyDescription.c_str()));
        meta.Field(("Q" + n).c_str(), band.getQ, band.setQ, SavedOmitDefault,
                   Category(category),
                   Display(band.typeOrder + 3, 100, FieldType::BiquadQ, qName.c_str(), qDescription.c_str()));
        meta.Field(("Gain" + n).c_str(), band.getGain, band.setGain, SavedOmitDefault,
                   Category(category), Display(band.typeOrder + 4, 100, FieldType::Gain_48_M48, gainName.c_str(),
                                               gainDescription.c_str()));
    }
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("3-Bands EQ"),
                         new KfCategoryDisplayAttribute(51),
                         new KfCategoryDisplayAttribute(52),
                         new KfCategoryDisplayAttribute(53));
    meta.Register();
}

void MetaKfOoDspFxI3DL2Reverb_Register()
{
    using C = KfOoDspFxI3DL2Reverb;
    KfClassRegistration<C> meta(MetaKfOoDspFxI3DL2Reverb::kTranslationContext);
    // The names are written to files with their blank; the texts stay English.
    meta.Enum<C::MODULE_VERSION>({{1, "Version 1", KfText::Verbatim("Version 1")},
                                  {2, "Version 2", KfText::Verbatim("Version 2")}});
    meta.Enum<C::REVERB_PRESET>({{0, "GENERIC"},      {1, "PADDED_CELL"},      {2, "ROOM"},
                                 {3, "BATHROOM"},     {4, "LIVING_ROOM"},      {5, "STONE_ROOM"},
                                 {6, "AUDITORIUM"},   {7, "CONCERT_HALL"},     {8, "CAVE"},
                                 {9, "ARENA"},        {10, "HANGAR"},          {11, "CARPETED_HALLWAY"},
                                 {12, "HALLWAY"},     {13, "STONE_CORRIDOR"},  {14, "ALLEY"},
                                 {15, "FOREST"},      {16, "CITY"},            {17, "MOUNTAINS"},
                                 {18, "QUARRY"},      {19, "PLAIN"},           {20, "PARKING_LOT"},
                                 {21, "SEWER_PIPE"},  {22, "UNDERWATER"},      {23, "SMALL_ROOM"},
                                 {24, "MEDIUM_ROOM"}, {25, "LARGE_ROOM"},      {26, "MEDIUM_HALL"},
                                 {27, "LARGE_HALL"},  {28, "PLATE"}});
    AddReadOnlyVendorName(meta);
    meta.Field("ModuleVersion", &C::GetModuleVersion, &C::SetModuleVersion, Saved,
               Category(2), Display(4, 200, FieldType::Enum, "Module Version",
                                    "Specifies the version of the module to be used internally."));
    // Selecting a preset stores its number only.
    meta.Field("PresetType", &C::GetPresetType, &C::SetPresetType, Saved,
               Display(5, 200, FieldType::Enum, "Reverb Preset",
                       "When a reverb preset is selected, the type and the parameters of the reverb are updated."));
    meta.Field("Room", &C::GetRoom, &C::SetRoom, SavedOmitDefault,
               Display(10, 200, FieldType::Float, "Main Volume (Room)",
                       "Room (main) volume control in mB (100 mB == 1 dB) (-10000.0 - 0.0 [mB])"),
               MillibelEditor(0.0));
    meta.Field("RoomHF", &C::GetRoomHF, &C::SetRoomHF, SavedOmitDefault,
               Display(11, 200, FieldType::Float, "High frequency level (RoomHF)",
                       "High frequency content input in mB, at fHF_reference (-10000.0 - 0.0 [mB])"),
               MillibelEditor(0.0));
    // Its second value is an exact 0.1 beside the single-precision minimum.
    meta.Field("DecayTime", &C::GetDecayTime, &C::SetDecayTime, SavedOmitDefault,
               Display(12, 200, FieldType::Float, "Decay Time",
                       "Decay time of late reverberation in seconds. (0.10 - 20.00 [sec])"),
               NumericEditor("{0:F2} sec", false, 20.0, 0.1f, 0.1f, 2, 20.0, 0.1f, 0.1, false));
    meta.Field("DecayHFRatio", &C::GetDecayHFRatio, &C::SetDecayHFRatio, SavedOmitDefault,
               Display(13, 200, FieldType::Float, "Decay HFRatio",
                       "Ratio of high frequency decay in late reverb. (0.10 - 2.00)"),
               ReverbEditor("{0:F2}", 0.1f, 2.0, 0.01f, 2));
    meta.Field("Reflections", &C::GetReflections, &C::SetReflections, SavedOmitDefault,
               Display(14, 200, FieldType::Float, "Level of early reflections",
                       "Level of early reflections in mB. (-10000 - 1000 [mB])"),
               MillibelEditor(1000.0));
    meta.Field("ReflectionsDelay", &C::GetReflectionsDelay, &C::SetReflectionsDelay, SavedOmitDefault,
               Display(15, 200, FieldType::Float, "Delay of early reflections",
                       "Delay from input signal until first reflection. (0.0 - 0.3 [sec])"),
               ReverbEditor("{0:F3} sec", 0.0, 0.3f, 0.001f, 3));
    meta.Field("Reverb", &C::GetReverb, &C::SetReverb, SavedOmitDefault,
               Display(16, 200, FieldType::Float, "Reverb Level", "Level of late reverb in mB. (-10000 - 2000 [mB])"),
               MillibelEditor(2000.0));
    meta.Field("ReverbDelay", &C::GetReverbDelay, &C::SetReverbDelay, SavedOmitDefault,
               Display(17, 200, FieldType::Float, "Reverb Delay",
                       "Delay from first reflection to the late reverberation. (0.000 - 0.100 [sec])"),
               ReverbEditor("{0:F3} sec", 0.0, 0.1f, 0.001f, 3));
    meta.Field("Diffusion", &C::GetDiffusion, &C::SetDiffusion, SavedOmitDefault,
               Display(18, 200, FieldType::Float, "Diffusion", "Echo density in late reverberation. (0 - 100 [%])"),
               ReverbEditor("{0} %", 0.0, 100.0, 1.0, 0));
    meta.Field("Density", &C::GetDensity, &C::SetDensity, SavedOmitDefault,
               Display(19, 200, FieldType::Float, "Density", "Modal density in late reverberation. (0 - 100 [%])"),
               ReverbEditor("{0} %", 0.0, 100.0, 1.0, 0));
    meta.Field("HFReference", &C::GetHFReference, &C::SetHFReference, SavedOmitDefault,
               Display(20, 200, FieldType::Float, "HFReference",
                       "Reference frequency for fRoom_HF and fDecay_HF_ratio. (20 - 20000 [Hz])"),
               ReverbEditor("{0} Hz", 20.0, 20000.0, 10.0, 0));
    meta.Field("FrontInput", &C::GetFrontInput, &C::SetFrontInput, SavedOmitDefault,
               Display(21, 200, FieldType::Float, "Front Input",
                       "Input level of front channel. (100 mB == 1 dB) (-10000 - 0 [mB])"),
               MillibelEditor(0.0));
    meta.Field("RearInput", &C::GetRearInput, &C::SetRearInput, SavedOmitDefault,
               Display(22, 200, FieldType::Float, "Rear Input",
                       "Input level of rear channel. (100 mB == 1 dB) (-10000 - 0 [mB])"),
               MillibelEditor(0.0));
    meta.Field("CenterInput", &C::GetCenterInput, &C::SetCenterInput, SavedOmitDefault,
               Display(23, 200, FieldType::Float, "Center Input",
                       "Input level of center channel. (100 mB == 1 dB) (-10000 - 0 [mB])"),
               MillibelEditor(0.0));
    meta.Field("FrontOutput", &C::GetFrontOutput, &C::SetFrontOutput, SavedOmitDefault,
               Display(24, 200, FieldType::Float, "Front Output",
                       "Output level of front channel. (100 mB == 1 dB) (-10000 - 0 [mB])"),
               MillibelEditor(0.0));
    meta.Field("RearOutput", &C::GetRearOutput, &C::SetRearOutput, SavedOmitDefault,
               Display(25, 200, FieldType::Float, "Rear Output",
                       "Output level of rear channel. (100 mB == 1 dB) (-10000 - 0 [mB])"),
               MillibelEditor(0.0));
    meta.Field("CenterOutput", &C::GetCenterOutput, &C::SetCenterOutput, SavedOmitDefault,
               Display(26, 200, FieldType::Float, "Center Output",
                       "Output level of center channel. (100 mB == 1 dB) (-10000 - 0 [mB])"),
               MillibelEditor(0.0));
    meta.Bases<KfOoDspFxBase, KfOoBase>();
    meta.ClassAttributes(LocalizeText("I3DL2 Reverb"), new KfCategoryDisplayAttribute(2));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
