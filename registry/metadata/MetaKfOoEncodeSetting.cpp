#include "registry/metadata/MetaKfOoEncodeSetting.h"

#include "model/KfOoMaterial.h"
#include "model/KfOoTargetConfig.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

using Common = KfOoWaveformEncodeParamCommon;
using Param = KfOoWaveformEncodeParam;

constexpr const char* kHrtfTypeDescription =
    "The type of HRTF to be applied when binaural playback by Sound xR is enabled.\n"
    "- PCN  : Standard HRTF, recommended for cases where localization is important.\n"
    "- TC4  : HRTF with reduced timbre change in the frontal direction, recommended for cases where you want to "
    "minimize timbre change.\n"
    "- TC4A : Same HRTF as TC4, recommended for cases where you want to have more frontal localization than TC4.";

// A member the value lists leave out.
Attribute* Hidden()
{
    return new KfEnumDisplayAttribute(0);
}

} // namespace

void MetaKfOoWaveformEncodeParamCommon_Register()
{
    KfClassRegistration<Common> meta(MetaKfOoWaveformEncodeParamCommon::kTranslationContext);
    meta.Enum<Common::DownMixMode>({{0, "None", "None"},
                                    {1, "DownMix", {}, {Hidden()}},
                                    {2, "StereoDownMix", "Stereo Downmix"},
                                    {3, "MonauralDownMix", "Monaural Downmix"}});
    // The reserved port names are shown as they are.
    meta.Enum<Common::MaterialOutputPortType>({{0, "Default", "Default", {Hidden()}},
                                               {1, "Unset", "Not set"},
                                               {2, "Ambisonics", KfText::Verbatim("_ambisonics"), {Hidden()}},
                                               {3, "7_1_4", KfText::Verbatim("_7_1_4"), {Hidden()}},
                                               {4, "OBA", KfText::Verbatim("_object_based_audio")},
                                               {5, "PassThrough", KfText::Verbatim("_pass_through")},
                                               {6, "Quorel", {}, {Hidden()}}});

    meta.Field("OutputPort", &Common::GetOutputPort, &Common::SetOutputPort, SavedOmitDefault,
               Category(4), Display(80, 90, FieldType::Enum, "Output Port",
                                    "Sets the output port for the acoustic system that playback the material.\n"
                                    "Playback on Ambisonics, 7.1.4, Object-based Audio, or Passthrough, when must be "
                                    "matched to the track's output port.\n"
                                    "Ambisonics, 7.1.4 is automatically applied when the respective \"Channel "
                                    "configuration\" is set in the project settings."));
    // Computed from the object, its ancestors and the project on every read.
    meta.Getter("OutputPortActual", &Common::GetOutputPortTypeActual, Editor(7, "", true, false));
    meta.Field("HrtfType", &Common::GetHrtfType, &Common::SetHrtfType, SavedOmitDefault,
               Category(5), Display(81, 90, FieldType::Enum, "HRTF Type", kHrtfTypeDescription));
    meta.Getter("HrtfTypeActual", &Common::GetHrtfTypeActual, Editor(7, "", true, false));
    meta.Field("StreamType", &Common::GetStreamType, &Common::SetStreamType, SavedOmitDefault,
               Category(36), Display(101, 108, FieldType::EnumStreamingType, "Streaming Type",
                                     "Type of Streaming, On Memory or Streaming from Media (if set to default then "
                                     "the parent setting is used)"));
    meta.Field("EncodeType", &Common::GetEncodeType, &Common::SetEncodeType, SavedOmitDefault,
               Category(36), Display(102, 110, FieldType::EnumCodec, "Encoding Type",
                                     "Encoding format of the source waveform file (if set to default setting then it "
                                     "follows the parent)"));
    meta.Field("EncodeTypeStm", &Common::GetEncodeTypeStm, &Common::SetEncodeTypeStm, SavedOmitDefault);
    meta.Field("XpaQuality", &Common::GetXpaQuality, &Common::SetXpaQuality, SavedOmitDefault,
               Category(36), Display(103, 112, FieldType::XpaQuality, "Encoding Quality",
                                     "Encoding quality (only for XPA,XPA-MX,ATRAC9)"));
    meta.Field("InputChannelType", &Common::GetInputChannelType, &Common::SetInputChannelType, SavedOmitDefault,
               Category(36), Display(110, 130, FieldType::Enum, "Encode input channel",
                                     "Input channel of the waveform file when encoding. Channel processing at "
                                     "encoding is performed in the order of \"Encode input channel -> Downmix -> "
                                     "Target channel limit\"."));
    meta.Field("BatchConvertEnableFlag", &Common::GetBatchConvertEnableFlag, &Common::SetBatchConvertEnableFlag,
               SavedOmitDefault);
    meta.Field("BatchConvertFile", &Common::GetBatchConvertFile, &Common::SetBatchConvertFile, SavedOmitDefault);
    meta.Field("PrefetchTimeEnableFlag", &Common::GetPrefetchTimeEnableFlag, &Common::SetPrefetchTimeEnableFlag,
               SavedOmitDefault, Editor(5, "", true, false));
    meta.Field("PrefetchTime", &Common::GetPrefetchTime, &Common::SetPrefetchTime, SavedOmitDefault,
               Category(36), Display(160, 130, FieldType::PrefetchTime, "Prefetch Time (msec)",
                                     "The prefetch time when the stream type of the material is Zero-Latency "
                                     "Stream."));
    meta.Field("LoopInterpretation", &Common::GetLoopInterpretation, &Common::SetLoopInterpretation,
               SavedOmitDefault,
               Category(36), Display(300, 112, FieldType::EnumLoopLoopInterpretation, "Loop Interpretation",
                                     "Specifies how to interpret the waveform loop information"));

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(new KfCategoryDisplayAttribute(4),
                         new KfCategoryDisplayAttribute(5),
                         new KfCategoryDisplayAttribute(36));
    meta.Register();
}

void MetaKfOoWaveformEncodeParam_Register()
{
    KfClassRegistration<Param> meta(MetaKfOoWaveformEncodeParam::kTranslationContext);
    meta.Enum<Param::LoopType>({{0, "OneShot", "One Shot"}, {1, "Loop", "Loop"}});
    meta.Enum<Param::LoopMarkerTypes>({{0, "LoopMarker"}, {1, "EventMarker"}});

    meta.Field("XpaCutOffFrequencyFlag", &Param::GetXpaCutOffFrequencyFlag, &Param::SetXpaCutOffFrequencyFlag,
               SavedOmitDefault, Editor(5, "", true, false));
    meta.Field("XpaCutOffFrequency", &Param::GetXpaCutOffFrequency, &Param::SetXpaCutOffFrequency, SavedOmitDefault,
               Category(36), Display(252, 160, FieldType::XpaCutOffFreq, "XPA Cutoff Frequency",
                                     "Cutoff frequency of the low pass filter used by the XPA encoding. Enabled only "
                                     "if checked. When the value is outside the valid range [400Hz, Nyquist "
                                     "frequency of the sound material], the Nyquist frequency of the sound Material "
                                     "is used."));
    meta.Field("ResamplingRate", &Param::GetResamplingRate, &Param::SetResamplingRate, SavedOmitDefault,
               Category(36), Display(256, 130, FieldType::Rate_0_96000, "ReSampling Rate",
                                     "Resampling rate might this setting is disabled in the resampling-related "
                                     "settings of XPA-MX and the target configuration. (1000 - 96000 [Hz])"));
    meta.Field("ReloopEnableFlag", &Param::GetReloopEnableFlag, &Param::SetReloopEnableFlag, SavedOmitDefault,
               Category(36), Display(310, 110, FieldType::OnOff, "Override loop information Flag",
                                     "Flag that allows to override the loop information from the source waveform"));
    meta.Field("ReloopType", &Param::GetReloopType, &Param::SetReloopType, SavedOmitDefault,
               Category(36), Display(311, 90, FieldType::Enum, "Loop Type",
                                     "Type of overriding the loop information in waveform"));
    meta.Field("ReloopChanFlag", &Param::GetReloopChanFlag, &Param::SetReloopChanFlag, SavedOmitDefault);
    meta.Field("ReloopStart", &Param::GetReloopStart, &Param::SetReloopStart, SavedOmitDefault,
               Category(36), Display(312, 100, FieldType::UInt_32bit, "Loop Start Position",
                                     "Start position of overriding the loop information in waveform (Sampling "
                                     "Number)"));
    meta.Field("ReloopEnd", &Param::GetReloopEnd, &Param::SetReloopEnd, SavedOmitDefault,
               Category(36), Display(313, 100, FieldType::UInt_32bit, "Loop End Position",
                                     "End position of the loop (when overriding the loop information from the source "
                                     "waveform) (Sampling Number)"));
    // End minus start, computed on every read.
    meta.Getter("ReloopDuration", &Param::GetReloopDuration,
                Category(36), Display(314, 100, FieldType::PopOnly, "Loop Duration",
                                      "Duration of the loop (when overriding the loop information from the source "
                                      "waveform) (Sampling Number)"));
    meta.Field("EncodeVolume", &Param::GetEncodeVolume, &Param::SetEncodeVolume, SavedOmitDefault,
               Category(36), Display(315, 110, FieldType::Gain_0_5, "Encoded Volume",
                                     "Volume at the time of encoding (0.00 - 5.00)"));

    meta.Bases<Common, KfOoBase>();
    meta.ClassAttributes(new KfCategoryDisplayAttribute(36),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(12),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(8),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(12),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(2060));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
