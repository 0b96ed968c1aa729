#include <gtest/gtest.h>

#include <any>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfModelClasses.h"
#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoLegacyNames.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoParameterAction.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfo;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;

namespace {

constexpr const char* kPrefix = "Qivx.QivKestoForge.KfCore.";

TEST(KfOoLegacyNamesTest, ObsoleteTypeNamesAreKnownAndNoneCanBeCreated)
{
    const std::vector<std::string>& names = GetObsoleteTypeNames();
    ASSERT_EQ(names.size(), 41u);
    EXPECT_EQ(&names, &GetObsoleteTypeNames());
    EXPECT_EQ(names.front(), "Qivx.QivKestoForge.KfCore.KfOoDspSettingWiiUAxFx");
    EXPECT_EQ(names[31], "Qivx.QivKestoForge.KfCore.KfOoTargetConfig3ds");
    EXPECT_EQ(names.back(), "Qivx.QivKestoForge.KfCore.KfOoTargetPreviewSettingXbox360");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    QivTest::RegisterModelCreators();
    std::set<std::string> modelNames;
    for (const KfModelClass& row : GetModelClasses())
        modelNames.insert(row.typeName);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.rfind(kPrefix, 0), 0u);
        EXPECT_EQ(modelNames.count(name), 0u);
        EXPECT_FALSE(Qivx::Selka::IsObjectCreatable(name.c_str()));
        EXPECT_EQ(Qivx::Selka::CreateObjectByTypeName(name), nullptr);
    }
}

// Which table answers which old key, for which class.
struct AliasCase {
    const char* name;
    const FieldAliasTable& (*table)();
    TypeInfo classType;
    const char* oldKey;
    const char* registeredKey; // null: not found
};

const AliasCase kAliasCases[] = {
    {"global folder", GetFieldAliasTableDspSetting, TypeInfoOf<KfOoGlobalFolder>(), "DefaultDspSetting",
     "DefaultMixer"},
    {"target configuration", GetFieldAliasTableDspSetting, TypeInfoOf<KfOoTargetConfigXboxOne>(),
     "DefaultDspSetting", "DefaultMixer"},
    {"DSP setting has no entry", GetFieldAliasTableDspSetting, TypeInfoOf<KfOoDspSetting>(), "DefaultDspSetting",
     nullptr},
    {"base of the listed configurations", GetFieldAliasTableDspSetting, TypeInfoOf<KfOoTargetConfigBase>(),
     "DefaultDspSetting", nullptr},
    {"configuration not listed", GetFieldAliasTableDspSetting, TypeInfoOf<KfOoTargetConfigMacOSX>(),
     "DefaultDspSetting", nullptr},
    {"bus angle", GetFieldAliasTableDspSetting, TypeInfoOf<KfOoDspBus>(), "Pan3dAngle", "PanAngle"},
    {"master bus flag", GetFieldAliasTableDspSetting, TypeInfoOf<KfOoDspBusMaster>(), "Pan3dEnableFlag",
     "PanEnableFlag"},
    {"bus has no LFE key", GetFieldAliasTableDspSetting, TypeInfoOf<KfOoDspBus>(), "Pan3dSendLFE", nullptr},
    {"speaker mapping", GetFieldAliasTableDspSetting, TypeInfoOf<KfOoSpeakerSetting>(), "SpeakerChannelType",
     "SpeakerMapping"},
    {"track angle", GetFieldAliasTablePan3d, TypeInfoOf<KfOoCueSynthTrack>(), "Pan3dAngle", "PanAngle"},
    {"cue LFE", GetFieldAliasTablePan3d, TypeInfoOf<KfOoCueSynthCue>(), "Pan3dSendLFE", "LFEVolume"},
    {"MIDI event centre", GetFieldAliasTablePan3d, TypeInfoOf<KfOoCueSynthMIDITrackEvent>(), "Pan3dSendCenter",
     "CenterVolume"},
    {"external link distance", GetFieldAliasTablePan3d, TypeInfoOf<KfOoCueSynthExternalSynthLink>(),
     "Pan3dDistanceRnd", "PanDistanceRnd"},
    {"cue-synth base has no entry", GetFieldAliasTablePan3d, TypeInfoOf<KfOoCueSynth>(), "Pan3dAngle", nullptr},
    {"sound generator not listed", GetFieldAliasTablePan3d, TypeInfoOf<KfOoCueSynthSoundGenerator>(),
     "Pan3dAngle", nullptr},
    {"bus not in the work-unit table", GetFieldAliasTablePan3d, TypeInfoOf<KfOoDspBus>(), "Pan3dAngle", nullptr},
    {"waveform port", GetFieldAliasTableOutputPort, TypeInfoOf<KfOoWaveform>(), "OutputProt", "OutputPort"},
    {"sub folder port", GetFieldAliasTableOutputPort, TypeInfoOf<KfOoWaveformSubFolder>(), "OutputProt",
     "OutputPort"},
    {"key in lower case", GetFieldAliasTableOutputPort, TypeInfoOf<KfOoWaveformSubFolder>(), "outputprot", nullptr},
    {"part of a key", GetFieldAliasTableOutputPort, TypeInfoOf<KfOoWaveform>(), "OutputPro", nullptr},
    {"material not listed", GetFieldAliasTableOutputPort, TypeInfoOf<KfOoMaterial>(), "OutputProt", nullptr},
    {"empty table", GetEmptyFieldAliasTable, TypeInfoOf<KfOoGlobalFolder>(), "DefaultDspSetting", nullptr},
};

TEST(KfOoLegacyNamesTest, AliasTablesMatchExactClassesAndWholeKeys)
{
    for (const AliasCase& c : kAliasCases) {
        SCOPED_TRACE(c.name);
        bool found = true;
        std::string key = c.table().Find(c.classType, c.oldKey, found);
        EXPECT_EQ(found, c.registeredKey != nullptr);
        EXPECT_EQ(key, c.registeredKey ? c.registeredKey : "");
    }
    EXPECT_EQ(GetFieldAliasTableDspSetting().GetEntries().size(), 12u);
    EXPECT_EQ(GetFieldAliasTablePan3d().GetEntries().size(), 9u);
    EXPECT_EQ(GetFieldAliasTableOutputPort().GetEntries().size(), 3u);
    EXPECT_TRUE(GetEmptyFieldAliasTable().GetEntries().empty());
    for (const auto& [type, keys] : GetFieldAliasTablePan3d().GetEntries())
        EXPECT_EQ(keys.size(), 7u);
    EXPECT_EQ(&GetFieldAliasTablePan3d(), &GetFieldAliasTablePan3d());
}

TEST(KfOoLegacyNamesTest, RegisteredFieldKeyComesFromAnyTable)
{
    struct Case {
        TypeInfo classType;
        const char* oldKey;
        const char* registeredKey;
    };
    const Case cases[] = {
        {TypeInfoOf<KfOoWaveformSubFolder>(), "OutputProt", "OutputPort"},
        {TypeInfoOf<KfOoWaveformSubFolder>(), "outputprot", nullptr},
        {TypeInfoOf<KfOoGlobalFolder>(), "DefaultDspSetting", "DefaultMixer"},
        {TypeInfoOf<KfOoDspBus>(), "Pan3dAngle", "PanAngle"},
        {TypeInfoOf<KfOoCueSynthWaveform>(), "Pan3dAngle", "PanAngle"},
        {TypeInfoOf<KfOoCueSynthWaveform>(), "PanAngle", nullptr},
        {TypeInfoOf<KfOoDspBus>(), "Pan3dSendLFE", nullptr},
        {TypeInfoOf<KfOoBase>(), "OutputProt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldKey);
        bool found = true;
        std::string key = FindRegisteredFieldKey(c.classType, c.oldKey, found);
        EXPECT_EQ(found, c.registeredKey != nullptr);
        EXPECT_EQ(key, c.registeredKey ? c.registeredKey : "");
    }
}

// The conversions reach values through registered field keys. Until the
// classes register their own fields, the tests register stand-in fields
// whose values live beside the objects.
using StandInStore = std::map<std::pair<const Selka2Object*, std::string>, std::any>;

StandInStore& StandInValues()
{
    static StandInStore store;
    return store;
}

template <class T>
Qivx::Reflection::Field StandInField(const std::string& key, T initial)
{
    auto getter = [key, initial](const Selka2Object* object) -> const void* {
        auto entry = StandInValues().try_emplace({object, key}, initial).first;
        return std::any_cast<T>(&entry->second);
    };
    auto setter = [key](Selka2Object* object, const void* value) {
        StandInValues()[{object, key}] = *static_cast<const T*>(value);
    };
    return Qivx::Reflection::Field(TypeInfoOf<T>(), getter, setter, key, true);
}

template <class Class>
void RegisterStandIns(std::vector<Qivx::Reflection::Field> fields)
{
    Qivx::Reflection::FieldMap map;
    for (Qivx::Reflection::Field& field : fields)
        map.emplace(field.GetKey(), std::move(field));
    std::vector<TypeInfo> bases;
    std::vector<Qivx::Attribute*> attributes;
    Qivx::RegisterClassTypeInfo(TypeInfoOf<Class>(), Class::kTypeName, map, bases, attributes, false);
}

// A graph-type enumeration registered with the names of the real one.
enum class StandInGraphType : int {};
using TavenControl = KfOoTavenControl*;

class KfOoLegacyConversionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        Qivx::EnumEntries graphTypes;
        for (auto [value, name] : {std::pair<int, const char*>{1, "Volume"}, {15, "PanWideness"},
                                   {21, "BusSend0"}, {56, "Pan3DSpread"}})
            graphTypes.emplace(value, Qivx::EnumEntry(value, name));
        Qivx::RegisterEnumTypeInfo(TypeInfoOf<StandInGraphType>(), std::move(graphTypes));
        // Reference fields carry objects of registered classes only.
        Qivx::Selka::RegisterObjectPointerCasts<KfOoTavenControl>();
        RegisterStandIns<KfOoTavenControl>({});
        Qivx::Selka::RegisterObjectCreator(KfOoBusMap::kTypeName, &KfOoBusMap::Create);

        auto graphType = [] { return StandInField("ControlDestinationType", StandInGraphType{0}); };
        RegisterStandIns<KfOoTavenGraph>({graphType()});
        RegisterStandIns<KfOoPluginAutomationGraph>({graphType()});
        // The mixer graph's type is a plain integer here: its name is then the
        // one the graph types register for "PanWideness".
        RegisterStandIns<KfOoMixerTavenGraph>({StandInField("MixerTavenGraphType", 1)});
        RegisterStandIns<KfOoActionPlaybackParam>({StandInField("ParameterType", StandInGraphType{1}),
                                                   StandInField("SendBusName", std::string("MasterOut"))});
        RegisterStandIns<KfOoParameterActionCondition>({StandInField("ObserveValueType", StandInGraphType{1})});
        std::vector<Qivx::Reflection::Field> busNames;
        for (int index = 0; index < 8; ++index)
            busNames.push_back(StandInField("DspBusName" + std::to_string(index),
                                            std::string(index == 0 ? "MasterOut" : "")));
        RegisterStandIns<KfOoBusMap>(std::move(busNames));
        RegisterStandIns<KfOoCueSheet>({StandInField("CueSheetLimitSize", 8388608u),
                                        StandInField("CueSheetPaddingSizeEnableFlag", true),
                                        StandInField("CueSheetPaddingSize", 2048u),
                                        StandInField("InGamePreviewMaxSizeReservationType", 0),
                                        StandInField("Divisor4RoundUpSetting", 2048u),
                                        StandInField("MaxSize4ManualSetting", 8388608u)});
        RegisterStandIns<KfOoActionPlayerFader>({StandInField("CurveType", CurveType::Linear)});
        RegisterStandIns<KfOoCueSynthWaveformFade>({StandInField("FadeInCurveType", CurveType::RapidStartSlowEnd),
                                                    StandInField("FadeOutCurveType", CurveType::SlowStartRapidEnd)});
        std::vector<Qivx::Reflection::Field> cueFields = {StandInField("MusicTransitionCurveType", CurveType::Linear)};
        for (const char* key : {"Pos3dTavenControl", "Pos3dTavenControlAngle", "Pos3dSoundSourceBasedAngleTavenControl",
                                "Pos3dDistanceTavenControl", "Pos3dListenerBasedAzimuthAngleTavenControl",
                                "Pos3dSoundSourceBasedAzimuthAngleTavenControl"})
            cueFields.push_back(StandInField(key, TavenControl(nullptr)));
        RegisterStandIns<KfOoCueSynthCue>(std::move(cueFields));
    }

    void SetUp() override { StandInValues().clear(); }
    void TearDown() override { StandInValues().clear(); }

    static const Qivx::Reflection::Field& FieldOf(const Selka2Object& object, const std::string& key)
    {
        return Qivx::GetClassTypeInfo(object.GetTypeInfo()).GetField(key);
    }
    static void Set(Selka2Object& object, const std::string& key, const Selka2Variant& value)
    {
        ASSERT_TRUE(Selka2Variant::SetFieldValueFromVariant(&object, FieldOf(object, key), value)) << key;
    }
    static void SetInt(Selka2Object& object, const std::string& key, int value) { Set(object, key, Selka2Variant(value)); }
    static void SetText(Selka2Object& object, const std::string& key, std::string value)
    {
        Set(object, key, Selka2Variant(std::move(value)));
    }
    static Selka2Variant Get(const Selka2Object& object, const std::string& key)
    {
        const Qivx::Reflection::Field& field = FieldOf(object, key);
        return Selka2Variant(field.GetTypeInfo(), field.GetTypedValue(&object, field.GetTypeInfo()));
    }
    static long long GetInt(const Selka2Object& object, const std::string& key)
    {
        long long value = -1;
        EXPECT_TRUE(ReadProposedInteger(Get(object, key), value)) << key;
        return value;
    }
    static std::string GetText(const Selka2Object& object, const std::string& key) { return Get(object, key).ToString(); }
    static TavenControl GetControl(const KfOoCueSynthCue& cue, const std::string& key)
    {
        return FieldOf(cue, key).GetValue<TavenControl>(&cue);
    }
};

TEST_F(KfOoLegacyConversionTest, Pan3DSpreadBecomesPanWideness)
{
    struct Case {
        const char* name;
        int before;
        int after;
        bool converted;
    };
    const Case cases[] = {{"Pan3DSpread", 56, 15, true}, {"other type", 16, 16, false}, {"already wide", 15, 15, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KfOoTavenGraph graph;
        graph.SetName("Graph");
        SetInt(graph, "ControlDestinationType", c.before);
        EXPECT_EQ(ConvertTavenGraphPan3DSpread(&graph), c.converted);
        EXPECT_EQ(GetInt(graph, "ControlDestinationType"), c.after);
        EXPECT_EQ(graph.GetName(), c.converted ? "PanWideness" : "Graph");

        KfOoActionPlaybackParam action;
        SetInt(action, "ParameterType", c.before);
        EXPECT_EQ(ConvertPlaybackParamPan3DSpread(&action), c.converted);
        EXPECT_EQ(GetInt(action, "ParameterType"), c.after);

        KfOoParameterActionCondition condition;
        SetInt(condition, "ObserveValueType", c.before);
        EXPECT_EQ(ConvertConditionPan3DSpread(&condition), c.converted);
        EXPECT_EQ(GetInt(condition, "ObserveValueType"), c.after);
    }

    // Only a graph of exactly the TAVEN graph class.
    KfOoPluginAutomationGraph automation;
    automation.SetName("Automation");
    SetInt(automation, "ControlDestinationType", 56);
    EXPECT_FALSE(ConvertTavenGraphPan3DSpread(&automation));
    EXPECT_EQ(GetInt(automation, "ControlDestinationType"), 56);
    EXPECT_EQ(automation.GetName(), "Automation");

    EXPECT_FALSE(ConvertTavenGraphPan3DSpread(nullptr));
    EXPECT_FALSE(ConvertPlaybackParamPan3DSpread(nullptr));
    EXPECT_FALSE(ConvertConditionPan3DSpread(nullptr));
}

TEST_F(KfOoLegacyConversionTest, MixerPanSpreadBecomesPanWideness)
{
    KfOoMixerTavenGraph graph;
    graph.SetName("Spread");
    SetInt(graph, "MixerTavenGraphType", 5);
    EXPECT_TRUE(ConvertMixerTavenGraphPanSpread(&graph));
    EXPECT_EQ(GetInt(graph, "MixerTavenGraphType"), 4);
    EXPECT_EQ(graph.GetName(), "PanWideness");

    graph.SetName("Wide");
    EXPECT_FALSE(ConvertMixerTavenGraphPanSpread(&graph));
    EXPECT_EQ(graph.GetName(), "Wide");
    EXPECT_FALSE(ConvertMixerTavenGraphPanSpread(nullptr));
}

TEST_F(KfOoLegacyConversionTest, RetiredCurveShapesTakeTheirNearestCurrentShape)
{
    const std::pair<CurveType, CurveType> cases[] = {
        {CurveType::Linear, CurveType::Linear},
        {CurveType::SCurve, CurveType::SCurve},
        {CurveType::InverseSCurve, CurveType::InverseSCurve},
        {CurveType::Square, CurveType::SlowStartRapidEnd},
        {CurveType::SquareReverse, CurveType::RapidStartSlowEnd},
        {CurveType::FlatAtHalf, CurveType::InverseSCurve},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(static_cast<int>(before));
        const bool changed = before != after;

        KfOoActionPlayerFader fader;
        SetInt(fader, "CurveType", static_cast<int>(before));
        EXPECT_EQ(ConvertPlayerFaderCurveType(&fader), changed);
        EXPECT_EQ(GetInt(fader, "CurveType"), static_cast<int>(after));

        KfOoCueSynthCue cue;
        SetInt(cue, "MusicTransitionCurveType", static_cast<int>(before));
        EXPECT_EQ(ConvertCueMusicTransitionCurveType(&cue), changed);
        EXPECT_EQ(GetInt(cue, "MusicTransitionCurveType"), static_cast<int>(after));

        // Either end of a fade alone is enough to report a change.
        KfOoCueSynthWaveformFade fade;
        SetInt(fade, "FadeInCurveType", static_cast<int>(before));
        SetInt(fade, "FadeOutCurveType", static_cast<int>(CurveType::SCurve));
        EXPECT_EQ(ConvertWaveformFadeCurveTypes(&fade), changed);
        EXPECT_EQ(GetInt(fade, "FadeInCurveType"), static_cast<int>(after));
        SetInt(fade, "FadeInCurveType", static_cast<int>(CurveType::SCurve));
        SetInt(fade, "FadeOutCurveType", static_cast<int>(before));
        EXPECT_EQ(ConvertWaveformFadeCurveTypes(&fade), changed);
        EXPECT_EQ(GetInt(fade, "FadeOutCurveType"), static_cast<int>(after));
    }
    KfOoCueSynthWaveformFade both;
    SetInt(both, "FadeInCurveType", static_cast<int>(CurveType::FlatAtHalf));
    SetInt(both, "FadeOutCurveType", static_cast<int>(CurveType::Square));
    EXPECT_TRUE(ConvertWaveformFadeCurveTypes(&both));
    EXPECT_EQ(GetInt(both, "FadeInCurveType"), static_cast<int>(CurveType::InverseSCurve));
    EXPECT_EQ(GetInt(both, "FadeOutCurveType"), static_cast<int>(CurveType::SlowStartRapidEnd));

    EXPECT_FALSE(ConvertPlayerFaderCurveType(nullptr));
    EXPECT_FALSE(ConvertCueMusicTransitionCurveType(nullptr));
    EXPECT_FALSE(ConvertWaveformFadeCurveTypes(nullptr));
}

TEST_F(KfOoLegacyConversionTest, RetiredPcmEncodeTypes)
{
    const std::pair<EncodeType, EncodeType> cases[] = {
        {EncodeType::WAVE_16PCM, EncodeType::WAV16}, {EncodeType::LPCM16, EncodeType::WAV16},
        {EncodeType::WAVE_24PCM, EncodeType::WAV24}, {EncodeType::LPCM32, EncodeType::WAV32f},
        {EncodeType::WAV16, EncodeType::WAV16},      {EncodeType::RAW32_LITTLE, EncodeType::RAW32_LITTLE},
        {EncodeType::Default, EncodeType::Default},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(static_cast<int>(before));
        KfOoMaterial material;
        material.SetEncodeType(before);
        material.SetEncodeTypeStm(EncodeType::LPCM16);
        EXPECT_EQ(ConvertLegacyPcmEncodeTypes(&material), before != after);
        EXPECT_EQ(material.GetEncodeType(), after);
        // Only target configurations have their stream type converted.
        EXPECT_EQ(material.GetEncodeTypeStm(), EncodeType::LPCM16);
    }

    KfOoTargetConfigPs4 config;
    EXPECT_FALSE(ConvertLegacyPcmEncodeTypes(&config));
    config.SetEncodeTypeStm(EncodeType::LPCM16);
    config.SetTargetUniqueEncodeType3(EncodeType::LPCM32);
    config.SetTargetUniqueEncodeType8(EncodeType::WAVE_24PCM);
    EXPECT_TRUE(ConvertLegacyPcmEncodeTypes(&config));
    EXPECT_EQ(config.GetEncodeType(), EncodeType::XPA);
    EXPECT_EQ(config.GetEncodeTypeStm(), EncodeType::WAV16);
    EXPECT_EQ(config.GetTargetUniqueEncodeType1(), EncodeType::XPA);
    EXPECT_EQ(config.GetTargetUniqueEncodeType3(), EncodeType::WAV32f);
    EXPECT_EQ(config.GetTargetUniqueEncodeType8(), EncodeType::WAV24);

    KfOoWaveformSubFolder folder;
    folder.SetEncodeType(EncodeType::WAVE_16PCM);
    EXPECT_TRUE(ConvertLegacyPcmEncodeTypes(&folder));
    EXPECT_EQ(folder.GetEncodeType(), EncodeType::WAV16);
    EXPECT_FALSE(ConvertLegacyPcmEncodeTypes(nullptr));
}

TEST_F(KfOoLegacyConversionTest, CueSheetSizeSettingsMoveToTheManualPreviewSettings)
{
    for (bool padding : {false, true}) {
        SCOPED_TRACE(padding);
        KfOoCueSheet sheet;
        SetInt(sheet, "CueSheetLimitSize", 1000);
        SetInt(sheet, "CueSheetPaddingSize", 512);
        Set(sheet, "CueSheetPaddingSizeEnableFlag", Selka2Variant(padding));
        SetInt(sheet, "InGamePreviewMaxSizeReservationType", padding ? 1 : 0);
        EXPECT_TRUE(ConvertCueSheetSizeSettings(&sheet));
        EXPECT_EQ(GetInt(sheet, "MaxSize4ManualSetting"), 1000);
        EXPECT_EQ(GetInt(sheet, "Divisor4RoundUpSetting"), 512);
        EXPECT_EQ(GetInt(sheet, "InGamePreviewMaxSizeReservationType"), padding ? 0 : 1);
        EXPECT_EQ(GetInt(sheet, "CueSheetLimitSize"), 1000);
    }
    // Sizes beyond the signed range are carried whole.
    KfOoCueSheet large;
    Set(large, "CueSheetLimitSize", Selka2Variant(4000000000u));
    EXPECT_TRUE(ConvertCueSheetSizeSettings(&large));
    EXPECT_EQ(GetInt(large, "MaxSize4ManualSetting"), 4000000000ll);
    EXPECT_FALSE(ConvertCueSheetSizeSettings(nullptr));
}

TEST_F(KfOoLegacyConversionTest, OldPositioningReferencesAreCopiedWhereSet)
{
    KfOoTavenControl distance;
    KfOoTavenControl sourceAngle;
    KfOoCueSynthCue cue;
    EXPECT_FALSE(UpgradeLegacyVirtualFields(&cue));

    Set(cue, "Pos3dTavenControl", Selka2Variant(static_cast<Selka2Object*>(&distance)));
    Set(cue, "Pos3dSoundSourceBasedAngleTavenControl", Selka2Variant(static_cast<Selka2Object*>(&sourceAngle)));
    KfOoTavenControl keep;
    Set(cue, "Pos3dListenerBasedAzimuthAngleTavenControl", Selka2Variant(static_cast<Selka2Object*>(&keep)));
    EXPECT_TRUE(UpgradeLegacyVirtualFields(&cue));
    EXPECT_EQ(GetControl(cue, "Pos3dDistanceTavenControl"), &distance);
    EXPECT_EQ(GetControl(cue, "Pos3dListenerBasedAzimuthAngleTavenControl"), &keep) << "its old reference is unset";
    EXPECT_EQ(GetControl(cue, "Pos3dSoundSourceBasedAzimuthAngleTavenControl"), &sourceAngle);
    EXPECT_EQ(GetControl(cue, "Pos3dTavenControl"), &distance);
    EXPECT_EQ(GetControl(cue, "Pos3dSoundSourceBasedAngleTavenControl"), &sourceAngle);
    EXPECT_FALSE(UpgradeLegacyVirtualFields(nullptr));
}

TEST_F(KfOoLegacyConversionTest, TavenBusSendGraphsGetALocalBusMap)
{
    KfOoBusMap project;
    SetText(project, "DspBusName2", "Reverb");
    SetText(project, "DspBusName3", "Echo");

    KfOoTaven taven;
    auto addGraph = [&taven](auto* graph, const char* name, int type) {
        graph->SetName(name);
        Qivx::Selka::AppendChild(&taven, graph);
        SetInt(*graph, "ControlDestinationType", type);
        return graph;
    };
    addGraph(new KfOoTavenGraph(), "Volume", 1);
    EXPECT_FALSE(ConvertTavenBusSendGraphsToLocalBusMap(&taven, &project)) << "no bus-send graph";
    EXPECT_EQ(QivTest::ChildNames(&taven).size(), 1u);

    KfOoTavenGraph* first = addGraph(new KfOoTavenGraph(), "Send2", 23);
    addGraph(new KfOoTavenGraph(), "Send2Again", 23);
    // A graph of a derived class does not drive a bus send.
    addGraph(new KfOoPluginAutomationGraph(), "Automation", 24);
    EXPECT_FALSE(ConvertTavenBusSendGraphsToLocalBusMap(&taven, nullptr));
    EXPECT_FALSE(ConvertTavenBusSendGraphsToLocalBusMap(nullptr, &project));

    ASSERT_TRUE(ConvertTavenBusSendGraphsToLocalBusMap(&taven, &project));
    auto* local = dynamic_cast<KfOoBusMap*>(taven.GetLastChild());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetTypeInfo(), TypeInfoOf<KfOoBusMap>());
    EXPECT_EQ(local->GetName(), "BusMap_Local");
    EXPECT_EQ(GetText(*local, "DspBusName2"), "Reverb");
    EXPECT_EQ(GetText(*local, "DspBusName3"), "");
    EXPECT_EQ(GetText(*local, "DspBusName0"), "MasterOut");
    EXPECT_EQ(GetInt(*first, "ControlDestinationType"), 23);
    EXPECT_EQ(QivTest::ChildNames(&taven),
              (std::vector<std::string>{"Volume", "Send2", "Send2Again", "Automation", "BusMap_Local"}));

    // A TAVEN that has a bus map of its own is left alone.
    KfOoTaven owned;
    auto* ownMap = QivTest::AddNode<KfOoBusMap>(&owned, "Own");
    owned.SetBusMap(ownMap);
    KfOoTavenGraph* ownedGraph = QivTest::AddNode<KfOoTavenGraph>(&owned, "Send");
    SetInt(*ownedGraph, "ControlDestinationType", 21);
    EXPECT_FALSE(ConvertTavenBusSendGraphsToLocalBusMap(&owned, &project));
    EXPECT_EQ(QivTest::ChildNames(&owned), (std::vector<std::string>{"Own", "Send"}));
}

TEST_F(KfOoLegacyConversionTest, PlaybackBusSendBecomesASendByName)
{
    KfOoBusMap project;
    SetText(project, "DspBusName7", "Ambience");

    for (int type : {20, 29, 1}) {
        SCOPED_TRACE(type);
        KfOoActionPlaybackParam action;
        SetInt(action, "ParameterType", type);
        EXPECT_FALSE(ConvertPlaybackParamBusSendToLocalBusMap(&action, &project));
        EXPECT_EQ(GetInt(action, "ParameterType"), type);
        EXPECT_EQ(GetText(action, "SendBusName"), "MasterOut");
        EXPECT_EQ(action.GetFirstChild(), nullptr);
    }

    KfOoActionPlaybackParam action;
    SetInt(action, "ParameterType", 28);
    EXPECT_FALSE(ConvertPlaybackParamBusSendToLocalBusMap(&action, nullptr));
    EXPECT_FALSE(ConvertPlaybackParamBusSendToLocalBusMap(nullptr, &project));
    ASSERT_TRUE(ConvertPlaybackParamBusSendToLocalBusMap(&action, &project));
    EXPECT_EQ(GetInt(action, "ParameterType"), 29);
    EXPECT_EQ(GetText(action, "SendBusName"), "Ambience");
    EXPECT_EQ(QivTest::ChildNames(&action), (std::vector<std::string>{"BusMap_Local"}));

    // An action that has its bus map already gets no second one.
    KfOoActionPlaybackParam owned;
    auto* ownMap = QivTest::AddNode<KfOoBusMap>(&owned, "Own");
    owned.SetBusMap(ownMap);
    SetInt(owned, "ParameterType", 21);
    ASSERT_TRUE(ConvertPlaybackParamBusSendToLocalBusMap(&owned, &project));
    EXPECT_EQ(GetText(owned, "SendBusName"), "MasterOut");
    EXPECT_EQ(QivTest::ChildNames(&owned), (std::vector<std::string>{"Own"}));
}

} // namespace

TEST(KfOoLegacyNamesTest, ReservedOutputPortsBecomeChannelConfigurationPorts)
{
    struct Case {
        const char* name;
        bool alreadySet;
        bool changed;
    } cases[] = {
        {"_ambisonics", false, true},
        {"_reserverd_outputport_ambisonics", false, true},
        {"_7_1_4", false, true},
        {"_7_1_4", true, false},
        {"_object_based_audio", false, false},
        {"Speakers", false, false},
    };
    for (const Case& c : cases) {
        KfOoOutputPort port;
        port.SetName(c.name);
        port.SetChannelConfigurationPort(c.alreadySet);
        EXPECT_EQ(ConvertReservedOutputPortFlag(&port), c.changed) << c.name;
        EXPECT_EQ(port.GetChannelConfigurationPort(), c.alreadySet || c.changed) << c.name;
    }
    EXPECT_FALSE(ConvertReservedOutputPortFlag(nullptr));
}
