#include "registry/metadata/MetaKfOoWaveformRegion.h"

#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoWaveformRegion.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoCueSynthRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;
using namespace SynthKeys;

namespace {

constexpr int kWaveformRegionCategory = 10;
constexpr int kMaterialCategory = 31;
constexpr int kTrimCategory = 40;
constexpr int kFadeCategory = 41;

// A time of a fade or a trimming object, in milliseconds with four decimals.
template <class C>
void AddTime(KfClassRegistration<C>& meta, const char* key, const double& (C::*getter)() const,
             void (C::*setter)(double), int category, int order, KfText name, KfText description)
{
    meta.Field(key, getter, setter, SavedOmitDefault, Category(category),
               Display(order, 120, FieldType::TimeMicroMs3600000, name, description));
}

// A parameter object is listed by its own type and tells the preview how to
// follow its creation, deletion and changes.
template <class C, class... Attributes>
void AddParameterObjectAttributes(KfClassRegistration<C>& meta, Attributes*... leading)
{
    meta.ClassAttributes(leading..., new KfListDisplayAttribute({TypeInfoOf<C>()}),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(14),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(14),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(14));
}

} // namespace

void MetaKfOoCueSynthWaveform_Register()
{
    using C = KfOoCueSynthWaveform;
    KfClassRegistration<C> meta(MetaKfOoCueSynthWaveform::kTranslationContext);
    AddInheritedEnumNames(meta);
    AddSequenceType(meta);
    AddVolumeAndProbability(meta, "Volume of Waveform Region (0.00 - 5.00)",
                            "Playback Probability of WaveformRegion. 100:Play always. 50:Play at half probability. "
                            "(0 - 100 [%])");
    AddKey(meta, kPanType, SavedOmitDefault, Category(13),
           Display(1210, 100, FieldType::Enum, "Pan Type",
                   "Indicates whether Pan or 3D positioning is used to position the Voice that plays the Waveform "
                   "Region. If it is set to Auto, the position is determined based on the runtime playback "
                   "settings.\n"
                   "Pan:Performs the panning calculations based on the specified angle. 3D Positioning:Performs the "
                   "panning and volume (distance attenuation) calculations based on the position of the sound source "
                   "and the listener as specified by the program.\n"
                   "Auto:Treated as the 3D positioning when the sound source position information is assigned by "
                   "the program, or treated as Pan when the sound source position information is not assigned.\n"));
    meta.Field("IgnoreLoop", &C::GetIgnoreLoop, &C::SetIgnoreLoop, SavedOmitDefault, Category(kWaveformRegionCategory),
               Display(1140, 100, FieldType::OnOff, "Ignore Loop",
                       "Ignore loop settings of the Waveform and play always as OneShot."));
    meta.Field("StopAtLoopEnd", &C::GetStopAtLoopEnd, &C::SetStopAtLoopEnd, SavedOmitDefault,
               Category(kWaveformRegionCategory),
               Display(1141, 100, FieldType::OnOff, "Stop at LoopEnd",
                       "Stop at the loop end at the time of stop playback processing.(Envelope release setting is "
                       "disabled.)"));
    AddBusMap(meta, Saved, 3, kBusMapDescription);
    AddBusSendUseFlag(meta);
    meta.Field("LinkWaveform", &C::GetLinkWaveform, &C::SetLinkWaveform, Saved, Editor(8, "", true, false));
    meta.Field("LinkWaveformPathName", &C::GetLinkWaveformPathName, &C::SetLinkWaveformPathName, Saved);
    meta.Getter("DisplayLinkWaveformPath", &C::GetDisplayLinkWaveformPath, Category(kMaterialCategory),
                Display(9801, 600, FieldType::ToolPath, "Link Material Path", "Link Material Path"));
    meta.Getter("WaveformUsedLanguageName", &C::GetWaveformUsedLanguageName, Category(kMaterialCategory),
                Display(105, 120, FieldType::PopOnly, "Languages(Waveform)",
                        "Language from which the waveform is replaced when building the data."));
    meta.Field("EncodeJob", &C::GetEncodeJob, &C::SetEncodeJob, Saved, Category(kMaterialCategory),
               Display(9803, 100, FieldType::KfOoBaseObject, "EncodeJob", "Set the job to run in the encoding process."));
    AddKey(meta, kCueID, NotSaved, EmptyDisplay(101, 60));
    AddRegionUnnamedRows(meta);
    AddKey(meta, kEnableTrackFilterSetting, SavedOmitDefault, Category(16),
           Display(1600, 170, FieldType::OnOff, "Track Filter Settings",
                   "Use track filter settings flag. True:Use Track filter settings. (Ignore Waveform-Region filter "
                   "settings)  False:Use Waveform-Region filter settings. (Filter:Bandpass, Biquad)"));
    AddFilterRows(meta);
    AddEnvelopeRows(meta);

    AddSynthBases(meta);
    meta.ClassAttributes(LocalizeText("Waveform Region"),
                         ObjectDisplay(146, 100, "Waveform Region", ""),
                         new KfDragDropAttribute(22),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoCueSynth>()}),
                         KfCreateAttribute::NewWithLimit(TypeInfoOf<KfOoCueSynthWaveformTrimmer>(),
                                                         meta.Tr("Create Trimming Info"), 1, 1, true, false),
                         KfCreateAttribute::NewWithLimit(TypeInfoOf<KfOoCueSynthWaveformFade>(),
                                                         meta.Tr("Create Fade Info"), 1, 1, true, false));
    for (int category : {10, 20, 31, 13, 16, 19, 28, 11, 29, 6, 12, 14, 21, 15})
        meta.ClassAttributes(new KfCategoryDisplayAttribute(category));
    meta.Register();
}

void MetaKfOoCueSynthWaveformFade_Register()
{
    using C = KfOoCueSynthWaveformFade;
    KfClassRegistration<C> meta(kGeneralTranslationContext);
    AddTime(meta, "FadeInTime", &C::GetFadeInTime, &C::SetFadeInTime, kFadeCategory, 100, "Fade-in Time",
            "Fade-in Time [msec]");
    meta.Field("FadeInCurveType", &C::GetFadeInCurveType, &C::SetFadeInCurveType, SavedOmitDefault,
               Category(kFadeCategory), Display(101, 120, FieldType::Enum, "Fade-in Curve Type", "Fade-in Curve Type"));
    meta.Field("FadeInCurveStrength", &C::GetFadeInCurveStrength, &C::SetFadeInCurveStrength, SavedOmitDefault,
               Category(kFadeCategory),
               Display(102, 120, FieldType::Float_0_2, "Fade-in Curve Strength", "Fade-in Curve Strength [0-2]"));
    AddTime(meta, "FadeOutTime", &C::GetFadeOutTime, &C::SetFadeOutTime, kFadeCategory, 103, "Fade-out Time",
            "Fade-out Time [msec]");
    meta.Field("FadeOutCurveType", &C::GetFadeOutCurveType, &C::SetFadeOutCurveType, SavedOmitDefault,
               Category(kFadeCategory),
               Display(104, 120, FieldType::Enum, "Fade-out Curve Type", "Fade-out Curve Type"));
    meta.Field("FadeOutCurveStrength", &C::GetFadeOutCurveStrength, &C::SetFadeOutCurveStrength, SavedOmitDefault,
               Category(kFadeCategory),
               Display(105, 120, FieldType::Float_0_2, "Fade-out Curve Strength", "Fade-out Curve Strength [0-2]"));

    meta.Bases<KfOoBase, KfOoCueSynthWaveformParameterBase>();
    AddParameterObjectAttributes(meta, LocalizeText("Fade Info").Make(kGeneralTranslationContext),
                                 ObjectDisplay(148, 101, "Fade Info", "").Make(kGeneralTranslationContext));
    meta.ClassAttributes(new KfCategoryDisplayAttribute(kFadeCategory));
    meta.Register();
}

void MetaKfOoCueSynthWaveformParameterBase_Register()
{
    using C = KfOoCueSynthWaveformParameterBase;
    KfClassRegistration<C> meta("");
    meta.Field("IsEnableParameter", &C::GetIsEnableParameter, &C::SetIsEnableParameter, SavedOmitDefault);
    meta.Bases<KfOoBase>();
    // The second delete value is never found: lookups take the first of a kind.
    meta.ClassAttributes(new KfPreviewUpdateObjectCreateProcessingAttribute(6),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(8));
    meta.Register();
}

void MetaKfOoCueSynthWaveformTrimmer_Register()
{
    using C = KfOoCueSynthWaveformTrimmer;
    // The class's own texts are translated in its own context, its field texts in the general one.
    constexpr const char* kClassContext = MetaKfOoCueSynthWaveformTrimmer::kTranslationContext;
    KfClassRegistration<C> meta(kGeneralTranslationContext);
    AddTime(meta, "TrimmingStartPosition", &C::GetTrimmingStartPosition, &C::SetTrimmingStartPosition, kTrimCategory,
            100, "Trimming Start Time", "Trimming Start Time [msec]");
    AddTime(meta, "TrimmingEndPosition", &C::GetTrimmingEndPosition, &C::SetTrimmingEndPosition, kTrimCategory, 101,
            "Trimming End Time", "Trimming End Time [msec]");
    meta.Field("TargetLanguage", &C::GetTargetLanguage, &C::SetTargetLanguage, Saved);

    meta.Bases<KfOoBase, KfOoCueSynthWaveformParameterBase>();
    AddParameterObjectAttributes(meta, LocalizeText("Trimming Info").Make(kClassContext),
                                 ObjectDisplay(147, 100, "Trimming Info", "").Make(kClassContext));
    meta.ClassAttributes(new KfCategoryDisplayAttribute(kTrimCategory));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
