#include "project/operations/KfObjectBaseNames.h"

#include <iostream>
#include <unordered_map>

#include <QString>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "registry/KfTavenGraphTypeAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;
using BaseNameTable = std::unordered_map<TypeInfo, std::string, TypeInfoHash>;
using BaseNameRow = BaseNameTable::value_type;

// A row that takes the class's own default name, with an optional suffix.
template <class T>
BaseNameRow Own(const char* suffix = "")
{
    return {StaticTypeInfoOf<T>(), std::string(T::GetDefaultName()) + suffix};
}

template <class T>
BaseNameRow Fixed(const char* name)
{
    return {StaticTypeInfoOf<T>(), name};
}

const BaseNameTable& Table()
{
    static const BaseNameTable table{
        Fixed<KfOoActionHapticTsEffect>("TouchSenseEffect"),
        Fixed<KfOoActionVibrelEffect>("VibrelEffect"),
        Fixed<KfOoActionVibrelStop>("VibrelStop"),
        Fixed<KfOoActionMute>("Mute"),
        Fixed<KfOoActionPlaybackParam>("PlaybackParam"),
        Fixed<KfOoActionSetSelectorLabel>("Set_SelectorLabel"),
        Fixed<KfOoTavenControl>("TavenControl"),
        Fixed<KfOoKsfgUserFile>("ksfgUserFile"),
        Fixed<KfOoKsfgUserSelka>(""),
        Fixed<KfOoBasePreset>(""),
        Fixed<KfOoBasePresetFolder>(""),
        Fixed<KfOoBookMark>(""),
        Fixed<KfOoBusMap>("BusMap_0"),
        Fixed<KfOoBusMapCustom>("CustomBusmap"),
        Fixed<KfOoCategory>("Category_0"),
        Fixed<KfOoCategoryGroup>("CategoryGroup_0"),
        Fixed<KfOoCueFolder>("CueFolder_0"),
        Fixed<KfOoCueFolderPrivate>("PrivateCueFolder_0"),
        Fixed<KfOoCueSynthVibrelActionTrack>("VibrelActionTrack"),
        Fixed<KfOoDefaultValuePreset>(""),
        Fixed<KfOoDspBus>("BUS1"),
        Fixed<KfOoDspBusLink>("Send0"),
        Fixed<KfOoDspBusMaster>("MasterOut"),
        Fixed<KfOoDspSettingSnapshot>("Snapshot"),
        Fixed<KfOoEncodeJob>("EncodeJob_0"),
        Fixed<KfOoEncodeJobParamInsertSilenceIntro>("InsertSilence_Intro"),
        Fixed<KfOoEncodeJobParamInsertSilenceOutro>("InsertSilence_Outro"),
        Fixed<KfOoEventBase>("Marker"),
        Fixed<KfOoEventCallback>("Callback"),
        Fixed<KfOoEventLoop>("Loop"),
        Fixed<KfOoEventOff>("SeqEnd"),
        Fixed<KfOoEventOn>("SeqStart"),
        Fixed<KfOoEventSequenceEndForKavun>("SeqEndForKAVUN"),
        Fixed<KfOoLanguageSetting>("Language_0"),
        Fixed<KfOoMaterialSoundGenerator>("SoundGenerator"),
        Fixed<KfOoParamNativeSoundRenderer>("Native_SoundRendererType"),
        Fixed<KfOoParamOutputKsrRackNum>("ParamOutputKsrRackId"),
        Fixed<KfOoParamPlayerFader>("ParamPlayerFader"),
        Fixed<KfOoParamSoundRenderer>("ObjectBasedAudio_SoundRendererType"),
        Fixed<KfOoProjectV2>("NewProject"),
        Fixed<KfOoKavun>("Kavun_0"),
        Fixed<KfOoSelector>("Selector_0"),
        Fixed<KfOoSelectorLabel>("SelectorLabel_0"),
        Fixed<KfOoSpeakerSetting>(""),
        Fixed<KfOoTargetPreviewSettingMapFolder>("PreviewSettingsMap"),
        Fixed<KfOoToolConfig>("QivKestoForge"),
        Fixed<KfOoVoiceLimitGroup>("VoiceLimitGroup_0"),
        Fixed<KfOoWorkUnit>("WorkUnit_0"),

        Own<KfOoActionPause>(),
        Own<KfOoActionPlayerFader>(),
        Own<KfOoActionResume>(),
        Own<KfOoActionStart>(),
        Own<KfOoActionStop>(),
        Own<KfOoActionSetGlobalReferenceLabel>(),
        Own<KfOoActionApplyDspBusSnapshot>(),
        Own<KfOoTavenControlFolder>(),
        Own<KfOoTavenPoint>(),
        Own<KfOoKestoForgeV2Root>(),
        Own<KfOoBeatSyncParam>(),
        Own<KfOoBlock>(),
        Own<KfOoBlockDest>(),
        Own<KfOoBlockDestFolder>(),
        Own<KfOoBookMarkFolder>(),
        Own<KfOoBusMapTavenGraph>(),
        Own<KfOoBusMapFolder>(),
        Own<KfOoBusMapRootFolder>(),
        Own<KfOoCategoryFolder>(),
        Own<KfOoCueSheetFolder>(),
        Own<KfOoCueSheetSubFolder>(),
        Own<KfOoCueSynthActionTrack>(),
        Own<KfOoCueSynthPlayerActionTrack>(),
        Own<KfOoCueSynthSelectorActionTrack>(),
        Own<KfOoCueSynthMixerActionTrack>(),
        Own<KfOoCueSynthSubSynth>(),
        Own<KfOoDspSetting>("_0"),
        Own<KfOoDspSettingFolder>(),
        Own<KfOoGameVariable>(),
        Own<KfOoGameVariableFolder>(),
        Own<KfOoGlobalTavenFolder>(),
        Own<KfOoGlobalFolder>(),
        Own<KfOoLanguageSettingFolder>(),
        Own<KfOoMaterialInfoFolder>(),
        Own<KfOoParameterAction>(),
        Own<KfOoParameterActionCondition>(),
        Own<KfOoParamPallet>(),
        Own<KfOoKavunFolder>(),
        Own<KfOoReferenceTavenFolder>(),
        Own<KfOoReferenceFolder>(),
        Own<KfOoSelectorFolder>(),
        Own<KfOoSpeakerSettingFolder>(),
        Own<KfOoTargetConfigAndroid>(),
        Own<KfOoTargetConfigFolder>(),
        Own<KfOoTargetConfigiPhone>(),
        Own<KfOoTargetConfigPc>(),
        Own<KfOoTargetConfigPs4>(),
        Own<KfOoTargetConfigPublic>(),
        Own<KfOoTargetConfigSwitch>(),
        Own<KfOoTargetConfigWebGl>(),
        Own<KfOoTargetConfigXboxOne>(),
        Own<KfOoUserSettings>(),
        Own<KfOoVoiceLimitGroupFolder>(),
        Own<KfOoVoicePool>(),
        Own<KfOoVoicePoolFolder>(),
        Own<KfOoWaveformFolder>(),
        Own<KfOoWaveformSubFolder>(),
        Own<KfOoWaveMarkerTagSetting>(),
        Own<KfOoWorkUnitFolder>(),
        Own<KfOoWorkUnitSubFolder>(),
        Own<KfOoBeatSyncLabelFolder>(),
        Own<KfOoBeatSyncLabel>("_0"),
        Own<KfOoStopAction>(),
    };
    return table;
}

template <class T>
bool TypeIsClass(const TypeInfo& type)
{
    return type == StaticTypeInfoOf<T>();
}

template <class T>
bool ObjectIsExactly(const Selka2Object* object)
{
    return object && TypeIsClass<T>(object->GetTypeInfo());
}

// A waveform's name without its file suffix (the part before the last ".").
std::string WaveformStem(const Selka2Object* waveform)
{
    const std::string& name = waveform->GetName();
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void ReportToStandardError(const std::string& text)
{
    std::cerr << "[KfObjectBaseNames::GetBaseName] " << text;
}

std::string TavenGraphName(int kind)
{
    if (kind < 0) {
        ReportToStandardError("The ID of the undefined TavenControlGraphType.type=" + std::to_string(kind));
        return {};
    }
    // A kind the enumeration does not hold names nothing.
    std::string name = EnumTypeInfo::GetString(TypeInfoOf<TavenControlGraphType>(), kind);
    for (std::string::size_type at = name.find("Pan3D"); at != std::string::npos; at = name.find("Pan3D", at + 3))
        name.replace(at, 5, "Pan");
    return name;
}

std::string MixerTavenGraphName(int kind)
{
    const Reflection::Field& field =
        GetClassTypeInfo(StaticTypeInfoOf<KfOoMixerTavenGraph>()).GetField("MixerTavenGraphType");
    const EnumTypeInfo& graphTypes = EnumTypeInfo::GetEnumTypeInfo(field.GetTypeInfo());
    if (!graphTypes.GetValueAttribute(kind, TypeInfoOf<KfAttributes::KfTavenGraphTypeAttribute>()))
        return {};
    return graphTypes.GetName(kind);
}

// The registered class name from a fixed offset after its last ".", which
// drops ".KfOo", ".KfOoDspFx" or ".KfOoDspFxTgt".
std::string NameFromClassName(const TypeInfo& type)
{
    const std::string& name = GetClassTypeInfo(type).GetName();
    std::string::size_type skip = 5;
    if (type.IsDerivedFrom(StaticTypeInfoOf<KfOoDspFxBase>()))
        skip = type.IsDerivedFrom(StaticTypeInfoOf<KfOoDspFxTgtBase>()) ? 13 : 10;
    const std::string::size_type dot = name.rfind('.');
    const std::string::size_type start = (dot == std::string::npos ? 0 : dot) + skip;
    return start < name.size() ? name.substr(start) : std::string();
}

std::string NameByRule(const TypeInfo& type, const Selka2Object* refObject, int kind)
{
    if (TypeIsClass<KfOoTaven>(type)) {
        switch (kind) {
        case 1:
            return "Taven_0";
        case 2:
            return "Automation";
        case 4:
            return "Plugin_Automation";
        default:
            return {};
        }
    }
    if (TypeIsClass<KfOoParam>(type))
        return kind >= 1 && kind <= 3 ? "DeviceSend" + std::to_string(kind - 1) : std::string();
    if (TypeIsClass<KfOoTavenGraph>(type))
        return TavenGraphName(kind);
    if (TypeIsClass<KfOoMixerTavenGraph>(type))
        return MixerTavenGraphName(kind);
    if (TypeIsClass<KfOoTavenLink>(type)) {
        if (ObjectIsExactly<KfOoTaven>(refObject))
            return refObject->GetName();
        ReportToStandardError("Failed to create the base name of KfOoTavenLink. refObject is null.");
        return {};
    }
    if (TypeIsClass<KfOoCueSheet>(type)) {
        if (ObjectIsExactly<KfOoWaveformFolder>(refObject) || ObjectIsExactly<KfOoWaveformSubFolder>(refObject))
            return refObject->GetName();
        return "CueSheet_0";
    }
    if (TypeIsClass<KfOoCueSynthCue>(type))
        return ObjectIsExactly<KfOoWaveform>(refObject) ? WaveformStem(refObject) : "Cue_0";
    if (TypeIsClass<KfOoCueSynthExternalSynthLink>(type))
        return ObjectIsExactly<KfOoCueSynthCue>(refObject) ? refObject->GetName() : "LinkCue";
    if (TypeIsClass<KfOoCueSynthLink>(type))
        return ObjectIsExactly<KfOoCueSynthCue>(refObject) ? refObject->GetName() : KfOoCueSynthLink::GetDefaultName();
    if (TypeIsClass<KfOoCueSynthTrack>(type))
        return ObjectIsExactly<KfOoWaveform>(refObject) ? "Track_" + WaveformStem(refObject) : "Track";
    if (TypeIsClass<KfOoCueSynthWaveform>(type)) {
        if (ObjectIsExactly<KfOoWaveform>(refObject))
            return refObject->GetName();
        ReportToStandardError("Failed to create the base name of KfOoCueSynthWaveform. refObject is null.");
        return {};
    }
    if (TypeIsClass<KfOoCueSynthInstrumentPluginTrack>(type))
        return "InstrumentPluginTrack";
    return NameFromClassName(type);
}

} // namespace

std::string KfObjectBaseNames::GetBaseName(const TypeInfo& type, const Selka2Object* refObject, int kind)
{
    const BaseNameTable& table = Table();
    auto found = table.find(type);
    if (found != table.end())
        return found->second;
    return NameByRule(type, refObject, kind);
}

std::string KfObjectBaseNames::GetBaseName(const TypeInfo& type, int kind)
{
    return GetBaseName(type, nullptr, kind);
}

QString KfObjectBaseNames::GetBaseNameAsQString(const TypeInfo& type, const Selka2Object* refObject, int kind)
{
    return QString::fromStdString(GetBaseName(type, refObject, kind));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
