#include "model/KfOoLegacyNames.h"

#include <array>
#include <typeinfo>

#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoParameterAction.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using Selka::Selka2Variant;

FieldAliasTable::FieldAliasTable(std::initializer_list<Row> rows)
{
    for (const Row& row : rows) {
        for (const TypeInfo& type : row.classes) {
            KeyAliases& keys = mEntries[type];
            for (const KeyPair& alias : row.aliases)
                keys.emplace(alias.first, alias.second);
        }
    }
}

std::string FieldAliasTable::Find(const TypeInfo& classType, const std::string& key, bool& found) const
{
    found = false;
    auto entry = mEntries.find(classType);
    if (entry == mEntries.end())
        return std::string();
    auto alias = entry->second.find(key);
    if (alias == entry->second.end())
        return std::string();
    found = true;
    return alias->second;
}

const std::vector<std::string>& GetObsoleteTypeNames()
{
    static const std::vector<std::string> names = [] {
        const char* const removed[] = {
            "KfOoDspSettingWiiUAxFx",
            "KfOoDspSettingSnapshotWiiUAxFx",
            "KfOoDspFxTgt3dsDelay",
            "KfOoDspFxTgt3dsReverb",
            "KfOoDspFxTgtPsp2Compressor",
            "KfOoDspFxTgtPsp2Delay",
            "KfOoDspFxTgtPsp2Distortion",
            "KfOoDspFxTgtPsp2I3DL2Reverb",
            "KfOoDspFxTgtPsp2ParametricEqualizer",
            "KfOoDspFxTgtPsp2PitchShifter",
            "KfOoDspFxTgtWiiUMultiChChorus",
            "KfOoDspFxTgtWiiUMultiChDelay",
            "KfOoDspFxTgtWiiUMultiChReverb",
            "KfOoDspFxTgtPspDelay",
            "KfOoDspFxTgtPspEcho",
            "KfOoDspFxTgtPspHallReverb",
            "KfOoDspFxTgtPspPipeEcho",
            "KfOoDspFxTgtPspRoomReverb",
            "KfOoDspFxTgtPspSpaceEcho",
            "KfOoDspFxTgtPspStudioReverbA",
            "KfOoDspFxTgtPspStudioReverbB",
            "KfOoDspFxTgtPspStudioReverbC",
            "KfOoDspFxTgtWiiChorus",
            "KfOoDspFxTgtWiiChorusExp",
            "KfOoDspFxTgtWiiDelay",
            "KfOoDspFxTgtWiiDelayExp",
            "KfOoDspFxTgtWiiReverbHi",
            "KfOoDspFxTgtWiiReverbHiExp",
            "KfOoDspFxTgtWiiReverbStd",
            "KfOoDspFxTgtWiiReverbStdExp",
            "KfOoParamFrontBypass",
            "KfOoTargetConfig3ds",
            "KfOoTargetConfigPs3",
            "KfOoTargetConfigPsp2",
            "KfOoTargetConfigWiiU",
            "KfOoTargetConfigXbox360",
            "KfOoTargetPreviewSetting3ds",
            "KfOoTargetPreviewSettingPs3",
            "KfOoTargetPreviewSettingPsVita",
            "KfOoTargetPreviewSettingWiiU",
            "KfOoTargetPreviewSettingXbox360",
        };
        std::vector<std::string> full;
        full.reserve(std::size(removed));
        for (const char* name : removed)
            full.push_back(std::string("Qivx.QivKestoForge.KfCore.") + name);
        return full;
    }();
    return names;
}

const FieldAliasTable& GetFieldAliasTableDspSetting()
{
    static const FieldAliasTable table = {
        {{TypeInfoOf<KfOoGlobalFolder>(), TypeInfoOf<KfOoTargetConfigAndroid>(), TypeInfoOf<KfOoTargetConfigiPhone>(),
          TypeInfoOf<KfOoTargetConfigPc>(), TypeInfoOf<KfOoTargetConfigPs4>(), TypeInfoOf<KfOoTargetConfigPublic>(),
          TypeInfoOf<KfOoTargetConfigSwitch>(), TypeInfoOf<KfOoTargetConfigWebGl>(),
          TypeInfoOf<KfOoTargetConfigXboxOne>()},
         {{"DefaultDspSetting", "DefaultMixer"}}},
        {{TypeInfoOf<KfOoDspBus>(), TypeInfoOf<KfOoDspBusMaster>()},
         {{"Pan3dEnableFlag", "PanEnableFlag"},
          {"Pan3dAngle", "PanAngle"},
          {"Pan3dDistance", "PanDistance"},
          {"Pan3dVolume", "PanVolume"}}},
        {{TypeInfoOf<KfOoSpeakerSetting>()}, {{"SpeakerChannelType", "SpeakerMapping"}}},
    };
    return table;
}

const FieldAliasTable& GetFieldAliasTablePan3d()
{
    static const FieldAliasTable table = {
        {{TypeInfoOf<KfOoCueSynthCue>(), TypeInfoOf<KfOoCueSynthSubSynth>(), TypeInfoOf<KfOoCueSynthTrack>(),
          TypeInfoOf<KfOoCueSynthWaveform>(), TypeInfoOf<KfOoCueSynthLink>(),
          TypeInfoOf<KfOoCueSynthExternalSynthLink>(), TypeInfoOf<KfOoCueSynthInstrumentPluginTrack>(),
          TypeInfoOf<KfOoCueSynthMIDITrack>(), TypeInfoOf<KfOoCueSynthMIDITrackEvent>()},
         {{"Pan3dAngle", "PanAngle"},
          {"Pan3dAngleRnd", "PanAngleRnd"},
          {"Pan3dDistance", "PanDistance"},
          {"Pan3dDistanceRnd", "PanDistanceRnd"},
          {"Pan3dVolume", "PanVolume"},
          {"Pan3dSendCenter", "CenterVolume"},
          {"Pan3dSendLFE", "LFEVolume"}}},
    };
    return table;
}

const FieldAliasTable& GetFieldAliasTableOutputPort()
{
    static const FieldAliasTable table = {
        {{TypeInfoOf<KfOoWaveform>(), TypeInfoOf<KfOoWaveformFolder>(), TypeInfoOf<KfOoWaveformSubFolder>()},
         {{"OutputProt", "OutputPort"}}},
    };
    return table;
}

const FieldAliasTable& GetEmptyFieldAliasTable()
{
    static const FieldAliasTable table;
    return table;
}

std::string FindRegisteredFieldKey(const TypeInfo& classType, const std::string& key, bool& found)
{
    const FieldAliasTable* tables[] = {&GetEmptyFieldAliasTable(), &GetFieldAliasTableDspSetting(),
                                       &GetFieldAliasTablePan3d(), &GetFieldAliasTableOutputPort()};
    for (const FieldAliasTable* table : tables) {
        std::string registered = table->Find(classType, key, found);
        if (found)
            return registered;
    }
    return std::string();
}

namespace {

// Conversions reach the values of classes through their registered field
// keys, so that they hold for whatever members the classes keep. A class or
// key that is not registered leaves the value unreachable.
const Reflection::Field* FindRegisteredField(const Selka2Object& object, const std::string& key)
{
    try {
        bool found = false;
        const ClassTypeInfo& classInfo = GetClassTypeInfo(object.GetTypeInfo(), found);
        if (!found)
            return nullptr;
        const Reflection::Field& field = classInfo.FindField(key, found);
        return found && field.HasGetter() ? &field : nullptr;
    } catch (const FrameworkError&) {
        // A class registered with a base that is not.
        return nullptr;
    }
}

bool ReadField(const Selka2Object& object, const std::string& key, Selka2Variant& value)
{
    const Reflection::Field* field = FindRegisteredField(object, key);
    if (!field)
        return false;
    try {
        value = Selka2Variant(field->GetTypeInfo(), field->GetTypedValue(&object, field->GetTypeInfo()));
    } catch (const FrameworkError&) {
        return false;
    }
    return value.GetKind() != Selka2Variant::KindEmpty;
}

bool WriteField(Selka2Object& object, const std::string& key, const Selka2Variant& value)
{
    const Reflection::Field* field = FindRegisteredField(object, key);
    return field && Selka2Variant::SetFieldValueFromVariant(&object, *field, value);
}

bool ReadIntegerField(const Selka2Object& object, const std::string& key, long long& value)
{
    Selka2Variant read;
    return ReadField(object, key, read) && ReadProposedInteger(read, value);
}

bool WriteIntegerField(Selka2Object& object, const std::string& key, long long value)
{
    return WriteField(object, key, Selka2Variant(value));
}

// A retired value and the one that took its place.
struct Replacement {
    int from;
    int to;
};

template <std::size_t N>
bool FindReplacement(const std::array<Replacement, N>& replacements, long long value, int& replaced)
{
    for (const Replacement& replacement : replacements) {
        if (replacement.from == value) {
            replaced = replacement.to;
            return true;
        }
    }
    return false;
}

// Curve shapes of older files and the current shapes that replace them.
constexpr std::array<Replacement, 3> kRetiredCurveTypes = {{
    {static_cast<int>(CurveType::Square), static_cast<int>(CurveType::SlowStartRapidEnd)},
    {static_cast<int>(CurveType::SquareReverse), static_cast<int>(CurveType::RapidStartSlowEnd)},
    {static_cast<int>(CurveType::FlatAtHalf), static_cast<int>(CurveType::InverseSCurve)},
}};

// PCM encode types of older files and the WAV types that replace them.
constexpr std::array<Replacement, 4> kRetiredPcmEncodeTypes = {{
    {static_cast<int>(EncodeType::WAVE_16PCM), static_cast<int>(EncodeType::WAV16)},
    {static_cast<int>(EncodeType::LPCM16), static_cast<int>(EncodeType::WAV16)},
    {static_cast<int>(EncodeType::WAVE_24PCM), static_cast<int>(EncodeType::WAV24)},
    {static_cast<int>(EncodeType::LPCM32), static_cast<int>(EncodeType::WAV32f)},
}};

template <std::size_t N>
bool ReplaceIntegerField(Selka2Object& object, const std::string& key, const std::array<Replacement, N>& replacements)
{
    long long value = 0;
    int replaced = 0;
    if (!ReadIntegerField(object, key, value) || !FindReplacement(replacements, value, replaced))
        return false;
    return WriteIntegerField(object, key, replaced);
}

// Playback-parameter values shared by TAVEN graphs, playback actions and
// parameter-action conditions.
constexpr int kGraphTypePanWideness = 15;
constexpr int kGraphTypeBusSend0 = 21;
constexpr int kGraphTypeBusSend7 = 28;
constexpr int kGraphTypeBusSendArbitrary = 29;
constexpr int kGraphTypePan3DSpread = 56;
constexpr std::array<Replacement, 1> kPan3DSpread = {{{kGraphTypePan3DSpread, kGraphTypePanWideness}}};

// Mixer-graph values.
constexpr int kMixerGraphTypePanWideness = 4;
constexpr int kMixerGraphTypePanSpread = 5;
constexpr std::array<Replacement, 1> kMixerPanSpread = {{{kMixerGraphTypePanSpread, kMixerGraphTypePanWideness}}};

// The names the graph-type enumerations register for their "PanWideness"
// values; a graph is named after its type.
constexpr const char* kPanWidenessName = "PanWideness";

// Replaces the graph type held under `key` and names the graph after the new
// type, as the registered enumeration of the field names it.
bool ReplaceGraphType(Selka2Object& graph, const std::string& key, const std::array<Replacement, 1>& replacement)
{
    if (!ReplaceIntegerField(graph, key, replacement))
        return false;
    std::string name;
    if (const Reflection::Field* field = FindRegisteredField(graph, key); field && field->GetTypeInfo().IsEnum()) {
        try {
            name = EnumTypeInfo::GetString(field->GetTypeInfo(), replacement.front().to);
        } catch (const FrameworkError&) {
            // The enumeration is not registered.
        }
    }
    graph.SetName(name.empty() ? std::string(kPanWidenessName) : std::move(name));
    return true;
}

// Bus-send index n of a bus map is its field "DspBusName<n>".
std::string BusNameKey(int index)
{
    return "DspBusName" + std::to_string(index);
}

bool CopyBusName(const KfOoBusMap& from, int fromIndex, Selka2Object& to, const std::string& toKey)
{
    Selka2Variant name;
    return ReadField(from, BusNameKey(fromIndex), name) && WriteField(to, toKey, name);
}

// A new bus map named "BusMap_Local" appended as the owner's last child; null
// when the factory cannot make one.
KfOoBusMap* AppendLocalBusMap(Selka2Object& owner)
{
    Selka2Object* created = Selka::CreateObjectByTypeName(KfOoBusMap::kTypeName);
    auto* busMap = dynamic_cast<KfOoBusMap*>(created);
    if (!busMap) {
        Selka::DeleteTree(created);
        return nullptr;
    }
    busMap->SetName("BusMap_Local");
    Selka::AppendChild(&owner, busMap);
    return busMap;
}

} // namespace

bool ConvertTavenGraphPan3DSpread(KfOoTavenGraph* graph)
{
    if (!graph || typeid(*graph) != typeid(KfOoTavenGraph))
        return false;
    return ReplaceGraphType(*graph, "ControlDestinationType", kPan3DSpread);
}

bool ConvertMixerTavenGraphPanSpread(KfOoMixerTavenGraph* graph)
{
    return graph && ReplaceGraphType(*graph, "MixerTavenGraphType", kMixerPanSpread);
}

bool ConvertPlaybackParamPan3DSpread(KfOoActionPlaybackParam* action)
{
    return action && ReplaceIntegerField(*action, "ParameterType", kPan3DSpread);
}

bool ConvertConditionPan3DSpread(KfOoParameterActionCondition* condition)
{
    return condition && ReplaceIntegerField(*condition, "ObserveValueType", kPan3DSpread);
}

bool ConvertLegacyPcmEncodeTypes(KfOoWaveformEncodeParamCommon* params)
{
    if (!params)
        return false;
    bool changed = false;
    auto replace = [&changed](EncodeType current, auto&& set) {
        int replaced = 0;
        if (FindReplacement(kRetiredPcmEncodeTypes, static_cast<int>(current), replaced)) {
            set(static_cast<EncodeType>(replaced));
            changed = true;
        }
    };
    replace(params->GetEncodeType(), [params](EncodeType type) { params->SetEncodeType(type); });
    auto* config = dynamic_cast<KfOoTargetConfigBase*>(params);
    if (!config)
        return changed;
    replace(config->GetEncodeTypeStm(), [config](EncodeType type) { config->SetEncodeTypeStm(type); });
    using Getter = const EncodeType& (KfOoTargetConfigBase::*)() const;
    using Setter = void (KfOoTargetConfigBase::*)(EncodeType);
    static const std::pair<Getter, Setter> kPlatformTypes[] = {
        {&KfOoTargetConfigBase::GetTargetUniqueEncodeType1, &KfOoTargetConfigBase::SetTargetUniqueEncodeType1},
        {&KfOoTargetConfigBase::GetTargetUniqueEncodeType2, &KfOoTargetConfigBase::SetTargetUniqueEncodeType2},
        {&KfOoTargetConfigBase::GetTargetUniqueEncodeType3, &KfOoTargetConfigBase::SetTargetUniqueEncodeType3},
        {&KfOoTargetConfigBase::GetTargetUniqueEncodeType4, &KfOoTargetConfigBase::SetTargetUniqueEncodeType4},
        {&KfOoTargetConfigBase::GetTargetUniqueEncodeType5, &KfOoTargetConfigBase::SetTargetUniqueEncodeType5},
        {&KfOoTargetConfigBase::GetTargetUniqueEncodeType6, &KfOoTargetConfigBase::SetTargetUniqueEncodeType6},
        {&KfOoTargetConfigBase::GetTargetUniqueEncodeType7, &KfOoTargetConfigBase::SetTargetUniqueEncodeType7},
        {&KfOoTargetConfigBase::GetTargetUniqueEncodeType8, &KfOoTargetConfigBase::SetTargetUniqueEncodeType8},
    };
    for (const auto& [get, set] : kPlatformTypes)
        replace((config->*get)(), [config, set = set](EncodeType type) { (config->*set)(type); });
    return changed;
}

bool ConvertTavenBusSendGraphsToLocalBusMap(KfOoTaven* taven, const KfOoBusMap* busMap)
{
    if (!taven || !busMap || taven->GetBusMap())
        return false;
    std::vector<int> busSends;
    for (Selka2Object* child = taven->GetFirstChild(); child; child = child->GetNextSibling()) {
        long long type = 0;
        if (typeid(*child) == typeid(KfOoTavenGraph) && ReadIntegerField(*child, "ControlDestinationType", type) &&
            type >= kGraphTypeBusSend0 && type <= kGraphTypeBusSend7)
            busSends.push_back(static_cast<int>(type));
    }
    if (busSends.empty())
        return false;
    KfOoBusMap* local = AppendLocalBusMap(*taven);
    if (!local)
        return false;
    for (int type : busSends) {
        int index = type - kGraphTypeBusSend0;
        CopyBusName(*busMap, index, *local, BusNameKey(index));
    }
    return true;
}

bool ConvertPlaybackParamBusSendToLocalBusMap(KfOoActionPlaybackParam* action, const KfOoBusMap* busMap)
{
    long long type = 0;
    if (!action || !busMap || !ReadIntegerField(*action, "ParameterType", type) || type < kGraphTypeBusSend0 ||
        type > kGraphTypeBusSend7)
        return false;
    // The send-bus name is handed on to the action's own bus map, which
    // must exist before it is set.
    if (!action->GetBusMap())
        AppendLocalBusMap(*action);
    CopyBusName(*busMap, static_cast<int>(type) - kGraphTypeBusSend0, *action, "SendBusName");
    WriteIntegerField(*action, "ParameterType", kGraphTypeBusSendArbitrary);
    return true;
}

bool ConvertCueSheetSizeSettings(KfOoCueSheet* cueSheet)
{
    if (!cueSheet)
        return false;
    Selka2Variant value;
    if (ReadField(*cueSheet, "CueSheetLimitSize", value))
        WriteField(*cueSheet, "MaxSize4ManualSetting", value);
    if (ReadField(*cueSheet, "CueSheetPaddingSize", value))
        WriteField(*cueSheet, "Divisor4RoundUpSetting", value);
    long long padding = 0;
    if (ReadIntegerField(*cueSheet, "CueSheetPaddingSizeEnableFlag", padding)) {
        // 1 "Manual Setting", 0 "Automatic adjustment".
        WriteIntegerField(*cueSheet, "InGamePreviewMaxSizeReservationType", padding ? 0 : 1);
    }
    return true;
}

bool ConvertPlayerFaderCurveType(KfOoActionPlayerFader* fader)
{
    return fader && ReplaceIntegerField(*fader, "CurveType", kRetiredCurveTypes);
}

bool ConvertCueMusicTransitionCurveType(KfOoCueSynthCue* cue)
{
    return cue && ReplaceIntegerField(*cue, "MusicTransitionCurveType", kRetiredCurveTypes);
}

bool ConvertWaveformFadeCurveTypes(KfOoCueSynthWaveformFade* fade)
{
    if (!fade)
        return false;
    bool fadeIn = ReplaceIntegerField(*fade, "FadeInCurveType", kRetiredCurveTypes);
    bool fadeOut = ReplaceIntegerField(*fade, "FadeOutCurveType", kRetiredCurveTypes);
    return fadeIn || fadeOut;
}

bool ConvertReservedOutputPortFlag(KfOoOutputPort* port)
{
    if (!port || port->GetChannelConfigurationPort())
        return false;
    const KfOoOutputPort::ReservedNameType kind = OutputPortNameKind(port->GetName());
    if (kind != KfOoOutputPort::ReservedNameType::Ambisonics && kind != KfOoOutputPort::ReservedNameType::_7_1_4)
        return false;
    port->SetChannelConfigurationPort(true);
    return true;
}

bool UpgradeLegacyVirtualFields(KfOoCueSynthCue* cue)
{
    if (!cue)
        return false;
    static const std::pair<const char*, const char*> kReplacedReferences[] = {
        {"Pos3dTavenControl", "Pos3dDistanceTavenControl"},
        {"Pos3dTavenControlAngle", "Pos3dListenerBasedAzimuthAngleTavenControl"},
        {"Pos3dSoundSourceBasedAngleTavenControl", "Pos3dSoundSourceBasedAzimuthAngleTavenControl"},
    };
    bool copied = false;
    for (const auto& [oldKey, newKey] : kReplacedReferences) {
        Selka2Variant reference;
        if (!ReadField(*cue, oldKey, reference) || reference.GetKind() != Selka2Variant::KindObject)
            continue;
        if (!*static_cast<Selka2Object* const*>(reference.ValuePtr()))
            continue;
        copied = WriteField(*cue, newKey, reference) || copied;
    }
    return copied;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
