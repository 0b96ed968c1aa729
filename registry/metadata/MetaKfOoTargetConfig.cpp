#include "registry/metadata/MetaKfOoTargetConfig.h"

#include <array>
#include <string>
#include <vector>

#include "model/KfOoBusMap.h"
#include "model/KfOoPreset.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoUserSettings.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

using Base = KfOoTargetConfigBase;

struct EncodeTypePair {
    const EncodeType& (Base::*get)() const;
    void (Base::*set)(EncodeType);
};
struct QualityPair {
    const XpaQuality& (Base::*get)() const;
    void (Base::*set)(XpaQuality);
};

// The eight platform-specific codecs and qualities, numbered from 1.
constexpr std::array<EncodeTypePair, 8> kUniqueEncodeTypes = {{
    {&Base::GetTargetUniqueEncodeType1, &Base::SetTargetUniqueEncodeType1},
    {&Base::GetTargetUniqueEncodeType2, &Base::SetTargetUniqueEncodeType2},
    {&Base::GetTargetUniqueEncodeType3, &Base::SetTargetUniqueEncodeType3},
    {&Base::GetTargetUniqueEncodeType4, &Base::SetTargetUniqueEncodeType4},
    {&Base::GetTargetUniqueEncodeType5, &Base::SetTargetUniqueEncodeType5},
    {&Base::GetTargetUniqueEncodeType6, &Base::SetTargetUniqueEncodeType6},
    {&Base::GetTargetUniqueEncodeType7, &Base::SetTargetUniqueEncodeType7},
    {&Base::GetTargetUniqueEncodeType8, &Base::SetTargetUniqueEncodeType8},
}};
constexpr std::array<QualityPair, 8> kUniqueQualities = {{
    {&Base::GetTargetUniqueEncodeQuality1, &Base::SetTargetUniqueEncodeQuality1},
    {&Base::GetTargetUniqueEncodeQuality2, &Base::SetTargetUniqueEncodeQuality2},
    {&Base::GetTargetUniqueEncodeQuality3, &Base::SetTargetUniqueEncodeQuality3},
    {&Base::GetTargetUniqueEncodeQuality4, &Base::SetTargetUniqueEncodeQuality4},
    {&Base::GetTargetUniqueEncodeQuality5, &Base::SetTargetUniqueEncodeQuality5},
    {&Base::GetTargetUniqueEncodeQuality6, &Base::SetTargetUniqueEncodeQuality6},
    {&Base::GetTargetUniqueEncodeQuality7, &Base::SetTargetUniqueEncodeQuality7},
    {&Base::GetTargetUniqueEncodeQuality8, &Base::SetTargetUniqueEncodeQuality8},
}};

std::string Numbered(const char* prefix, int number)
{
    return prefix + std::to_string(number);
}

// The codec fields of the base hide the platform-specific codecs and
// "Default"; a platform's own attribute offers or hides more.
const std::vector<int> kHiddenCodecs = {0, 28, 29, 30, 31, 32, 33, 34, 35};
const std::vector<int> kHiddenQualities = {0, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr int kHide = 0;
constexpr int kOffer = 1;

constexpr const char* kCodecDescription =
    "Encoding format for in-memory sounds. \n"
    "ZEL offers a low CPU load and compress with a ratio of about 1/4. High frequency components may become noisy. \n"
    "XPA is high quality at high compression (ratio goes from 1/6 to 1/24). \n"
    "XPA-MX is similar to XPA and allows to keep a low CPU load during multiple playback. However, there is a limit "
    "to the pitch and sampling rate.";
constexpr const char* kStreamCodecDescription =
    "Encoding format for streams. \n"
    "ZEL offers a low CPU load and compress with a ratio of about 1/4. High frequency components may become noisy. \n"
    "XPA is high quality at high compression (ratio goes from 1/6 to 1/24). \n"
    "XPA-MX is similar to XPA and allows to keep a low CPU load during multiple playback. However, there is a limit "
    "to the pitch and sampling rate.";
constexpr const char* kUniqueCodecDescription =
    "Use this when selecting a platform-specific codec or when specifying different settings for different "
    "platforms.";
constexpr const char* kQualityDescription =
    "Sets the quality of the encoding. Only for XPA,XPA-MX,ATRAC9 codecs. \n"
    "There is a balance to obtain between the encoding quality and the sampling rate.";

// What every platform class carries: its label, plain or translated, its
// display number, its drag-and-drop kind and the list of target
// configurations.
template <class C>
void PlatformClassAttributes(KfClassRegistration<C>& meta, const char* label, int displayNumber,
                             bool translatedDisplay = true)
{
    const KfText display = translatedDisplay ? KfText(label) : KfText::Verbatim(label);
    const KfText none = translatedDisplay ? KfText("") : KfText::Verbatim("");
    meta.template Bases<Base, KfOoWaveformEncodeParamCommon, KfOoBase, IKfOoDefaultDspSetting>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim(label)),
                         ObjectDisplay(displayNumber, 100, display, none),
                         new KfDragDropAttribute(1),
                         new KfListDisplayAttribute({TypeInfoOf<Base>()}));
}

// The memory and stream codecs of a platform, each with the given attributes
// made anew per field.
template <class C, class MakeAttributes>
void PlatformCodecs(KfClassRegistration<C>& meta, MakeAttributes attributes)
{
    meta.Add(Reflection::make_accessor_field<C>("EncodeType", &Base::GetEncodeType, &Base::SetEncodeType, true, true,
                                                attributes()));
    meta.Add(Reflection::make_accessor_field<C>("EncodeTypeStm", &Base::GetEncodeTypeStm, &Base::SetEncodeTypeStm,
                                                true, true, attributes()));
}

// The eight platform-specific codecs of a platform; `flagsOf` gives the flags
// of each by its number.
template <class C, class FlagsOf, class MakeAttributes>
void PlatformUniqueCodecs(KfClassRegistration<C>& meta, FlagsOf flagsOf, MakeAttributes attributes)
{
    for (int number = 1; number <= 8; ++number) {
        const EncodeTypePair& pair = kUniqueEncodeTypes[number - 1];
        const KfFieldFlags flags = flagsOf(number);
        meta.Add(Reflection::make_accessor_field<C>(Numbered("TargetUniqueEncodeType", number).c_str(), pair.get,
                                                    pair.set, flags.saved, flags.omitIfDefault, attributes()));
    }
}

template <class C>
void ForceResamplingRate(KfClassRegistration<C>& meta)
{
    meta.Field("ForceResamplingRate", &Base::GetForceResamplingRate, &Base::SetForceResamplingRate,
               SavedOmitDefault);
}

// The mobile platforms resample by default and mix down to stereo.
template <class C>
void MobileFields(KfClassRegistration<C>& meta)
{
    meta.Field("XpamxPlaybackRate", &Base::GetXpamxPlaybackRate, &Base::SetXpamxPlaybackRate, SavedOmitDefault);
    ForceResamplingRate(meta);
    meta.Field("ForceResamplingRateEnableFlag", &Base::GetForceResamplingRateEnableFlag,
               &Base::SetForceResamplingRateEnableFlag, SavedOmitDefault);
    meta.Field("DownMixMode", &Base::GetDownMixMode, &Base::SetDownMixMode, SavedOmitDefault);
}

// A console platform: its codecs offer the platform's own codec as well.
template <class C>
void ConsoleFields(KfClassRegistration<C>& meta, int platformCodec, KfFieldFlags uniqueFlags)
{
    auto offered = [&] { return meta.Attributes(new KfEnumDisplayAttribute(kOffer, {platformCodec})); };
    PlatformCodecs(meta, offered);
    PlatformUniqueCodecs(meta, [&](int) { return uniqueFlags; }, offered);
    ForceResamplingRate(meta);
}

} // namespace

void MetaKfOoTargetConfigBase_Register()
{
    KfClassRegistration<Base> meta(MetaKfOoTargetConfigBase::kTranslationContext);
    meta.Enum<Base::DspSettingTypes>({{0, "KSR"}});
    meta.Enum<Base::XpaQualityLimitType>(
        {{0, "On", "Limit (avoid very low bps))"}, {1, "Off", "No Limit (allow very low bps)"}});
    meta.Enum<Base::ForceResamplingRateApplicableConditionsType>(
        {{0, "All", "All materials"}, {1, "HigherThanForceResamplingRate", "Higher than Forced Resampling Rate"}});

    meta.Field("OoUniqId", &KfOoBase::GetOoUniqId, &KfOoBase::SetOoUniqId, Saved);
    meta.Getter("CanDisplay", &Base::GetCanDisplay);
    meta.Field("MaximumCpuUsageTarget", &Base::GetMaximumCpuUsageTarget, &Base::SetMaximumCpuUsageTarget,
               SavedOmitDefault);
    meta.Field("StreamType", &Base::GetStreamType, &Base::SetStreamType, SavedOmitDefault,
               Category(36), Display(101, 100, FieldType::EnumStreamingType, "Streaming Type",
                                     "Type of Streaming, On Memory or Streaming from Media"),
               Editor(7, "", false), new KfEnumDisplayAttribute(kHide, {0}));
    meta.Field("EncodeType", &Base::GetEncodeType, &Base::SetEncodeType, SavedOmitDefault,
               Category(36), Display(112, 180, FieldType::EnumCodec, "Encoding Type (Memory)", kCodecDescription),
               Editor(7, "", false), new KfEnumDisplayAttribute(kHide, kHiddenCodecs));
    meta.Field("EncodeTypeStm", &Base::GetEncodeTypeStm, &Base::SetEncodeTypeStm, SavedOmitDefault,
               Category(36),
               Display(113, 180, FieldType::EnumCodec, "Encoding Type (Stream)", kStreamCodecDescription),
               Editor(7, "", false), new KfEnumDisplayAttribute(kHide, kHiddenCodecs));
    for (int number = 1; number <= 8; ++number) {
        const std::string name = Numbered("Platform-specific Encoding Type ", number);
        meta.Field(Numbered("TargetUniqueEncodeType", number).c_str(), kUniqueEncodeTypes[number - 1].get,
                   kUniqueEncodeTypes[number - 1].set, SavedOmitDefault,
                   Category(36), Display(113 + number, 84, FieldType::EnumCodec, name.c_str(),
                                         kUniqueCodecDescription),
                   Editor(7, "", false), new KfEnumDisplayAttribute(kHide, kHiddenCodecs));
    }
    meta.Field("XpaQuality", &Base::GetXpaQuality, &Base::SetXpaQuality, SavedOmitDefault,
               Display(130, 100, FieldType::XpaQuality, "Encoding Quality", kQualityDescription),
               Editor(7, "", false), new KfEnumDisplayAttribute(kHide, kHiddenQualities));
    for (int number = 1; number <= 8; ++number) {
        const std::string name = Numbered("Platform-specific Encoding Quality", number);
        meta.Field(Numbered("TargetUniqueEncodeQuality", number).c_str(), kUniqueQualities[number - 1].get,
                   kUniqueQualities[number - 1].set, SavedOmitDefault,
                   Category(36), Display(130 + number, 100, FieldType::XpaQuality, name.c_str(),
                                         kQualityDescription),
                   Editor(7, "", false), new KfEnumDisplayAttribute(kHide, kHiddenQualities));
    }
    meta.Field("XpaQualityLimit", &Base::GetXpaQualityLimit, &Base::SetXpaQualityLimit, SavedOmitDefault,
               Category(36), Display(140, 100, FieldType::Enum, "XPA quality BPS limit",
                                     "Here you can select whether or not to perform the bit rate lower limit of XPA "
                                     "when using the CODEC. \n"
                                     "If you limit, quality is maintained, the compression ratio will not be below "
                                     "a certain level on the quality setting of low quality or less."));
    meta.Field("XpamxPlaybackRate", &Base::GetXpamxPlaybackRate, &Base::SetXpamxPlaybackRate, SavedOmitDefault,
               Category(36), Display(200, 170, FieldType::Rate_0_48000, "XPA-MX Resampling Rate",
                                     "Resampling Rate for XPA-MX codec\n"
                                     "This setting is not affected by the [Forced Resampling Rate]. "
                                     "(1000 - 48000 [Hz])"));
    meta.Field("XpamxLoopAdjustFlag", &Base::GetXpamxLoopAdjustFlag, &Base::SetXpamxLoopAdjustFlag,
               SavedOmitDefault);
    meta.Field("LoopInterpretation", &Base::GetLoopInterpretation, &Base::SetLoopInterpretation, OmitDefault,
               Display(310, 112, FieldType::None, KfText::Verbatim(""), KfText::Verbatim("")));
    meta.Field("ForceResamplingRateEnableFlag", &Base::GetForceResamplingRateEnableFlag,
               &Base::SetForceResamplingRateEnableFlag, SavedOmitDefault,
               Category(36), Display(202, 170, FieldType::OnOff, "Force Resampling Rate Enable Flag",
                                     "Force Resampling Rate Enable Flag.If True, resampling of all waveforms to "
                                     "build on this target is done (except for the platform-specific codecs and the "
                                     "XPA-MX codec)."));
    meta.Field("ForceResamplingRate", &Base::GetForceResamplingRate, &Base::SetForceResamplingRate,
               SavedOmitDefault,
               Category(36), Display(203, 150, FieldType::Rate_0_96000, "Forced Resampling Rate",
                                     "When the [Force Resampling Rate Flag] is set, it is possible to set the "
                                     "sampling rate to all the files, ignoring the material settings.\n"
                                     "The XPA-MX codec is not affected and uses the [XPA-MX Resampling Rate].\n"
                                     "It does not affect the platform-specific codecs].\n"
                                     "It is used to resample if the load can not be ignored, such as for low-spec "
                                     "CPU (e.g. Android at 32000 Hz). (1000 - 96000 [Hz])"));
    meta.Field("ForceResamplingRateApplicableConditions", &Base::GetForceResamplingRateApplicableConditions,
               &Base::SetForceResamplingRateApplicableConditions, SavedOmitDefault,
               Category(36), Display(204, 260, FieldType::Enum, "Applicable conditions for Force Resampling Rate",
                                     "Conditions of Waveform-Material  applying \"Force Resampling Rate\". If set "
                                     "to \"Higher than Forced Resampling Rate\", only waveform-materials with a "
                                     "sampling rate Higher than the force resampling rate are resampled."));
    meta.Field("ForeceResamplingRateTargetComfortableEnableFlag",
               &Base::GetForeceResamplingRateTargetComfortableEnableFlag,
               &Base::SetForeceResamplingRateTargetComfortableEnableFlag, SavedOmitDefault,
               Category(36), Display(205, 220, FieldType::OnOff, "Force Optimal Resampling Enable Flag",
                                     "Force Optimal Resampling Enable Flag\n"
                                     "This flag determines if we change the sample rate to optimize for the target "
                                     "platform or not.\n"
                                     "If the current resampling rate exceeds the maximum sampling rate of the "
                                     "target, it is set to the target's maximum sampling rate (e.g. "
                                     "48000->44100). \n"
                                     "If the value is halfway (not a usual rate) and the target's sampling rate "
                                     "would lead to better quality, then the sample rate will be corrected to the "
                                     "closest target rate (e.g. 32000->32767).\n"));
    meta.Field("EncryptionKeyType", &Base::GetEncryptionKeyType, &Base::SetEncryptionKeyType, SavedOmitDefault,
               Category(35), Display(10, 223, FieldType::Enum, "Combine data hash values",
                                     "Set to \"On\", encryption is performed using both encryption key and data "
                                     "hash value."));
    meta.Field("KeyCode", &Base::GetKeyCode, &Base::SetKeyCode, SavedOmitDefault,
               Category(35), Display(11, 224, FieldType::KeyCode, "Encryption Key",
                                     "Key Code. Range (1 - 18446744073709551615, 0 : Key of the higher setting "
                                     "(folder or project) is referenced.)"));
    meta.Field("DownMixMode", &Base::GetDownMixMode, &Base::SetDownMixMode, SavedOmitDefault,
               Category(36), Display(150, 80, FieldType::Enum, "Down Mix",
                                     "Down Mix Settings(The original waveform (LR then distributed to the rear and "
                                     "center-3dB) to the waveform at 2ch 4ch,  6ch, 8ch. Codec dependent If "
                                     "\"None\"). Ambisonics data is not applicable."));
    meta.Field("InputChannelType", &Base::GetInputChannelType, &Base::SetInputChannelType, NotSaved,
               Category(36), Display(280, 130, FieldType::None, "Encode input channel", ""));
    meta.Field("PrefetchTimeEnableFlag", &Base::GetPrefetchTimeEnableFlag, &Base::SetPrefetchTimeEnableFlag,
               SavedOmitDefault);
    meta.Field("BuildOptionFilePath", &Base::GetBuildOptionFilePath, &Base::SetBuildOptionFilePath,
               SavedOmitDefault);
    meta.Field("LastBuildTime", &Base::GetLastBuildTime, &Base::SetLastBuildTime, NotSaved,
               Category(6), Display(1001, 200, FieldType::PopOnly, "Latest Build DateTime of KCF",
                                    "Latest build date and time of KCF"));
    meta.Field("DefaultBuildFlag", &Base::GetDefaultBuildFlag, &Base::SetDefaultBuildFlag, NotSaved);
    meta.Getter("DspSettingType", &Base::GetDspSettingType);
    meta.Field("DefaultMixer", &IKfOoDefaultDspSetting::GetDefaultMixer, &IKfOoDefaultDspSetting::SetDefaultMixer,
               SavedOmitDefault,
               Category(6), Display(800, 100, FieldType::DspSetting, "Default Mixer",
                                    "Default Mixer that are set by the library immediately after loading the KCF."));
    meta.Field("EnableVibrel", &Base::GetEnableVibrel, &Base::SetEnableVibrel, SavedOmitDefault,
               Category(6), Display(801, 100, FieldType::OnOff, "Enable VIBREL",
                                    "When select \"Enable\", cue sheet binary (KCB) contains haptic information."));
    meta.Field("SpeakerSetting", &Base::GetSpeakerSetting, &Base::SetSpeakerSetting, SavedOmitDefault);
    meta.Field("HrtfType", &KfOoWaveformEncodeParamCommon::GetHrtfType, &KfOoWaveformEncodeParamCommon::SetHrtfType,
               NotSaved, Display(0, 0, FieldType::None, KfText::Verbatim(""), KfText::Verbatim("")));
    meta.Field("OutputPort", &KfOoWaveformEncodeParamCommon::GetOutputPort,
               &KfOoWaveformEncodeParamCommon::SetOutputPort, NotSaved,
               Display(0, 0, FieldType::None, KfText::Verbatim(""), KfText::Verbatim("")));

    meta.Bases<KfOoWaveformEncodeParamCommon, KfOoBase, IKfOoDefaultDspSetting>();
    meta.ClassAttributes(ObjectDisplay(9, 100, "TargetConfigBase", ""),
                         new KfLinkedFieldAttribute(4, TypeInfoOf<KfOoUserSettings>(), false,
                                                    {"CurrentTargetConfig", "CurrentPreviewTargetConfig"}, 4, 0),
                         new KfLinkedFieldAttribute(4, TypeInfoOf<KfOoTargetPreviewSettingMap>(), false,
                                                    {"TargetConfig"}, 2, 0),
                         new KfCategoryDisplayAttribute(6),
                         new KfCategoryDisplayAttribute(35),
                         new KfCategoryDisplayAttribute(36),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(9),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(9),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(9));
    meta.Register();
}

void MetaKfOoTargetConfigAndroid_Register()
{
    KfClassRegistration<KfOoTargetConfigAndroid> meta(MetaKfOoTargetConfigAndroid::kTranslationContext);
    MobileFields(meta);
    PlatformClassAttributes(meta, "Android", 8);
    meta.Register();
}

void MetaKfOoTargetConfigiPhone_Register()
{
    KfClassRegistration<KfOoTargetConfigiPhone> meta(MetaKfOoTargetConfigiPhone::kTranslationContext);
    MobileFields(meta);
    PlatformClassAttributes(meta, "iPhone", 10);
    meta.Register();
}

void MetaKfOoTargetConfigMacOSX_Register()
{
    KfClassRegistration<KfOoTargetConfigMacOSX> meta(MetaKfOoTargetConfigMacOSX::kTranslationContext);
    PlatformClassAttributes(meta, "MacOSX", 11);
    meta.Register();
}

void MetaKfOoTargetConfigPc_Register()
{
    KfClassRegistration<KfOoTargetConfigPc> meta(MetaKfOoTargetConfigPc::kTranslationContext);
    PlatformCodecs(meta, [] { return std::vector<Attribute*>{}; });
    ForceResamplingRate(meta);
    PlatformClassAttributes(meta, "PC", 12);
    meta.Register();
}

void MetaKfOoTargetConfigPs4_Register()
{
    KfClassRegistration<KfOoTargetConfigPs4> meta(MetaKfOoTargetConfigPs4::kTranslationContext);
    // The platform codecs are written even at their default.
    ConsoleFields(meta, static_cast<int>(EncodeType::Ps4Atrac9), Saved);
    PlatformClassAttributes(meta, "PS4/PS5", 13);
    meta.Register();
}

void MetaKfOoTargetConfigPublic_Register()
{
    using C = KfOoTargetConfigPublic;
    KfClassRegistration<C> meta(MetaKfOoTargetConfigPublic::kTranslationContext);
    PlatformCodecs(meta, [] { return std::vector<Attribute*>{}; });
    meta.Field("XpamxPlaybackRate", &Base::GetXpamxPlaybackRate, &Base::SetXpamxPlaybackRate, SavedOmitDefault);
    ForceResamplingRate(meta);
    meta.Field("ForceResamplingRateEnableFlag", &Base::GetForceResamplingRateEnableFlag,
               &Base::SetForceResamplingRateEnableFlag, SavedOmitDefault);
    // Empty texts of their own; the category stays the base field's.
    meta.Field("EncryptionKeyType", &Base::GetEncryptionKeyType, &Base::SetEncryptionKeyType, SavedOmitDefault,
               Display(10, 223, FieldType::None, "", ""));
    meta.Field("KeyCode", &Base::GetKeyCode, &Base::SetKeyCode, SavedOmitDefault,
               Display(11, 224, FieldType::None, "", ""));
    meta.Field("DownMixMode", &Base::GetDownMixMode, &Base::SetDownMixMode, SavedOmitDefault);
    PlatformClassAttributes(meta, "Public", 14);
    meta.Register();
}

void MetaKfOoTargetConfigSwitch_Register()
{
    KfClassRegistration<KfOoTargetConfigSwitch> meta(MetaKfOoTargetConfigSwitch::kTranslationContext);
    ConsoleFields(meta, static_cast<int>(EncodeType::SwitchOpus), SavedOmitDefault);
    PlatformClassAttributes(meta, "Switch", 15);
    meta.Register();
}

void MetaKfOoTargetConfigWebGl_Register()
{
    using C = KfOoTargetConfigWebGl;
    KfClassRegistration<C> meta(MetaKfOoTargetConfigWebGl::kTranslationContext);
    meta.Field("StreamType", &Base::GetStreamType, &Base::SetStreamType, SavedOmitDefault,
               Category(36), Display(101, 100, FieldType::EnumStreamingType, "Streaming Type",
                                     "Type of Streaming, On Memory or Streaming from Media"),
               Editor(7, "", false), new KfEnumDisplayAttribute(kHide, {static_cast<int>(StreamType::ZeroLatencyStream)}));
    // The browser plays AAC alone.
    auto aacOnly = [&] {
        return meta.Attributes(new KfEnumDisplayAttribute(kHide, {1, 2, 3, 4, 5, 6}),
                               new KfEnumDisplayAttribute(kOffer, {static_cast<int>(EncodeType::AAC_M4A)}));
    };
    PlatformCodecs(meta, aacOnly);
    // The first platform codec is written even at its default.
    PlatformUniqueCodecs(meta, [](int number) { return number == 1 ? Saved : SavedOmitDefault; }, aacOnly);
    PlatformClassAttributes(meta, "WebGL", 16, false);
    meta.ClassAttributes(new KfCategoryDisplayAttribute(36));
    meta.Register();
}

void MetaKfOoTargetConfigXboxOne_Register()
{
    using C = KfOoTargetConfigXboxOne;
    KfClassRegistration<C> meta(MetaKfOoTargetConfigXboxOne::kTranslationContext);
    // The platform's own flag, in place of the base's.
    meta.Getter("CanDisplay", &C::GetCanDisplay);
    PlatformCodecs(meta, [] { return std::vector<Attribute*>{}; });
    ForceResamplingRate(meta);
    PlatformClassAttributes(meta, "Xbox One/Series", 17);
    meta.Register();
}

void MetaKfOoTargetConfigFolder_Register()
{
    KfClassRegistration<KfOoTargetConfigFolder> meta(MetaKfOoTargetConfigFolder::kTranslationContext);
    auto create = [&](const TypeInfo& type, const char* label) {
        const std::string menu = std::string("Create TargetConfig \"") + label + "\"";
        return KfCreateAttribute::New(type, meta.Tr(menu.c_str()), 1, true, true);
    };
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("TargetConfigs"),
                         ObjectDisplay(7, 100, "TargetConfigs", ""),
                         new KfDragDropAttribute(0),
                         new KfListDisplayAttribute({TypeInfoOf<Base>()}),
                         create(TypeInfoOf<KfOoTargetConfigPc>(), "PC"),
                         create(TypeInfoOf<KfOoTargetConfigPs4>(), "PS4/PS5"),
                         create(TypeInfoOf<KfOoTargetConfigXboxOne>(), "Xbox One/Series"),
                         create(TypeInfoOf<KfOoTargetConfigSwitch>(), "Switch"),
                         create(TypeInfoOf<KfOoTargetConfigiPhone>(), "iPhone"),
                         create(TypeInfoOf<KfOoTargetConfigAndroid>(), "Android"),
                         // Offered only where the optional AAC encoder plug-in is present.
                         KfCreateAttribute::NewNamed(TypeInfoOf<KfOoTargetConfigWebGl>(),
                                                     meta.Tr("Create TargetConfig \"Web GL\""), 1, "AacEncoderPlugin",
                                                     true, true),
                         create(TypeInfoOf<KfOoTargetConfigPublic>(), "Public"));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
