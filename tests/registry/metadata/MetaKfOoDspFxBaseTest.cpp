#include "registry/metadata/MetaKfOoDspFxBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/DspMetaSupport.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Reflection::Field;

namespace {

const KfClassKeysRows kDspFxBaseKeys{
    {&TypeInfoOf<KfOoDspFxBase>, {}},
    {&TypeInfoOf<KfOoDspFxSideChainInput>, {}},
    {&TypeInfoOf<KfOoDspFxCustomPlugin>, {}},
    {&TypeInfoOf<KfOoDspFxCustomPluginKsr>, {}},
    {&TypeInfoOf<KfOoDspFxParamBase>, {}},
};

class MetaKfOoDspFxBaseTest : public KfMetaTest {};

const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

std::vector<std::string> Bases(const Qivx::TypeInfo& type)
{
    return ShortClassNames(ClassOf(type).GetRecord().baseTypes);
}

} // namespace

TEST_F(MetaKfOoDspFxBaseTest, EffectBaseRegistersTheFieldsEveryEffectHas)
{
    const Qivx::TypeInfo& kString = Qivx::TypeInfoOfStdString();
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxBase>(),
                  {{"SelkaName", kString, kNotSaved},
                   {"TargetType", TypeInfoOf<DspFxTargetTypes>(), kGetterOnly},
                   // Shown as read-only text; the object base's own editor for the key is found
                   // first, and the editing layer decides which one an edit obeys.
                   {"DisplayName", kString, kNotSaved},
                   {"EffectName", kString, kNotSaved},
                   {"VendorName", kString, kNotSaved},
                   {"Bypass", TypeInfoOf<DspFxBypassType>(), kSavedOmit},
                   {"Pin", Qivx::TypeInfoOfBool(), kNotSaved},
                   {"Display", Qivx::TypeInfoOfBool(), kNotSaved},
                   {"PluginFileHash", kString, kNotSaved},
                   {"DisplayIndex", Qivx::TypeInfoOfInt(), kSavedOmit}});
    using Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute;
    EXPECT_EQ(GetFieldDisplayAttribute(ClassOf(TypeInfoOf<KfOoDspFxBase>()), "DisplayName")->ValueType, 3);
    EXPECT_EQ(Bases(TypeInfoOf<KfOoDspFxBase>()), std::vector<std::string>{"KfOoBase"});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspFxBase>()),
              (std::vector<std::string>{"DragDrop 58", "PreviewCreate 1", "PreviewDelete 1", "PreviewMove 1",
                                        "LinkedField 16 KfOoMixerTavenGraph true [Effect] 2 0"}));

    // One bit per target: the default set of seven has no name.
    EXPECT_EQ(DescribeEnum(TypeInfoOf<DspFxTargetTypes>()),
              (std::vector<std::string>{"1 PC", "2 PSP2", "4 _3DS", "8 PS4", "16 XboxOne", "32 Switch", "64 iOS",
                                        "128 Android", "256 Public", "512 Xbox360", "1024 PS3", "2048 Wii",
                                        "4096 PSP", "8192 WiiU"}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<DspFxBypassType>()), (std::vector<std::string>{"0 Off", "1 On"}));
    const KfOoDspFxBase effect;
    EXPECT_EQ(Qivx::Selka::Selka2Converter::FieldToString(&effect, ClassOf(TypeInfoOf<KfOoDspFxBase>()), "TargetType"),
              "505");
}

TEST_F(MetaKfOoDspFxBaseTest, PluginBasesRegisterTheirKeys)
{
    const Qivx::TypeInfo& kString = Qivx::TypeInfoOfStdString();
    const Qivx::TypeInfo& kList = TypeInfoOf<FloatFieldValues>();
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxSideChainInput>(),
                  {{"SideChainInputBus", TypeInfoOf<KfOoDspBus*>(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxCustomPlugin>(),
                  {{"EffectName", kString, kSavedOmit},
                   {"VendorName", kString, kSavedOmit},
                   {"ConfigParameters", kList, kSavedOmit},
                   {"Parameters", kList, kSavedOmit},
                   {"PresetName", kString, kSavedOmit},
                   {"ProgramIndex", Qivx::TypeInfoOfInt(), kSavedOmit},
                   {"DspFxPluginType", TypeInfoOf<DspFxPluginType>(), kSavedOmit},
                   {"FxInstanceID", Qivx::TypeInfoOfInt(), kOmitOnly}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxCustomPluginKsr>(),
                  {{"VendorName", kString, kGetterOnly},
                   {"DspFxPluginType", TypeInfoOf<DspFxPluginType>(), kGetterOnly},
                   {"Parameters", kList, kOmitOnly}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxParamBase>(),
                  {{"Comment", kString, kNotSaved}, {"DisplayName", kString, kNotSaved}});

    EXPECT_EQ(Bases(TypeInfoOf<KfOoDspFxSideChainInput>()), (std::vector<std::string>{"KfOoDspFxBase", "KfOoBase"}));
    EXPECT_EQ(Bases(TypeInfoOf<KfOoDspFxCustomPlugin>()),
              (std::vector<std::string>{"KfOoDspFxSideChainInput", "KfOoDspFxBase", "KfOoBase"}));
    EXPECT_EQ(Bases(TypeInfoOf<KfOoDspFxCustomPluginKsr>()),
              (std::vector<std::string>{"KfOoDspFxCustomPlugin", "KfOoDspFxSideChainInput", "KfOoDspFxBase",
                                        "KfOoBase"}));
    EXPECT_EQ(Bases(TypeInfoOf<KfOoDspFxParamBase>()), std::vector<std::string>{"KfOoBase"});
    for (const Qivx::TypeInfo& type : {TypeInfoOf<KfOoDspFxSideChainInput>(), TypeInfoOf<KfOoDspFxCustomPlugin>(),
                                       TypeInfoOf<KfOoDspFxCustomPluginKsr>(), TypeInfoOf<KfOoDspFxParamBase>()})
        EXPECT_EQ(DescribeClassAttributes(type), std::vector<std::string>{}) << ShortClassNames({type}).front();

    // Names only: a display shows them as they are.
    EXPECT_EQ(DescribeEnum(TypeInfoOf<DspFxPluginType>()),
              (std::vector<std::string>{"0 Unknown", "1 UDSP", "2 VST", "3 VST3", "4 QivKFXPlugin"}));
}

// The nearest record of a key decides whether it can be set and is saved.
TEST_F(MetaKfOoDspFxBaseTest, RepeatedKeysAreAnsweredByTheNearestRecord)
{
    struct Case {
        const Qivx::TypeInfo& type;
        const char* key;
        // The class whose record answers.
        const Qivx::TypeInfo& owner;
        bool settable;
        bool saved;
    };
    const Qivx::TypeInfo& base = TypeInfoOf<KfOoDspFxBase>();
    const Qivx::TypeInfo& sideChain = TypeInfoOf<KfOoDspFxSideChainInput>();
    const Qivx::TypeInfo& plugin = TypeInfoOf<KfOoDspFxCustomPlugin>();
    const Qivx::TypeInfo& ksr = TypeInfoOf<KfOoDspFxCustomPluginKsr>();
    const Qivx::TypeInfo& eq = TypeInfoOf<KfOoDspFx32BandEQ>();
    const Case cases[] = {
        {sideChain, "VendorName", base, true, false},
        {plugin, "VendorName", plugin, true, true},
        {ksr, "VendorName", ksr, false, false},
        {eq, "VendorName", eq, false, false},
        {plugin, "DspFxPluginType", plugin, true, true},
        {eq, "DspFxPluginType", ksr, false, false},
        {eq, "Parameters", ksr, true, false},
        // A plug-in's names are its own and saved, on every class below it.
        {eq, "EffectName", plugin, true, true},
        {ksr, "SideChainInputBus", sideChain, true, true},
        {eq, "SideChainInputBus", eq, true, true},
        {TypeInfoOf<KfOoDspFxChannelSplitEQFilter>(), "Comment", TypeInfoOf<KfOoDspFxParamBase>(), true, false},
        {TypeInfoOf<KfOoDspFxChannelSplitEQFilter>(), "DisplayName", TypeInfoOf<KfOoDspFxChannelSplitEQFilter>(),
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShortClassNames({c.type}).front() + " " + c.key);
        const Field& field = ClassOf(c.type).GetField(c.key);
        EXPECT_EQ(&field, &ClassOf(c.owner).GetField(c.key));
        EXPECT_EQ(field.HasSetter(), c.settable);
        EXPECT_EQ(field.IsSerialized(), c.saved);
    }
    // The side-chain base's own row carries the object selector and its
    // description; the equalizer's shows the bus after every other field.
    using Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute;
    EXPECT_EQ(GetFieldDisplayAttribute(ClassOf(ksr), "SideChainInputBus")->DisplayOrder, 106);
    EXPECT_FALSE(GetFieldDisplayAttribute(ClassOf(ksr), "SideChainInputBus")->Description.isEmpty());
    EXPECT_EQ(GetFieldDisplayAttribute(ClassOf(eq), "SideChainInputBus")->DisplayOrder, 1000);
    EXPECT_TRUE(GetFieldDisplayAttribute(ClassOf(eq), "SideChainInputBus")->Description.isEmpty());
}

TEST_F(MetaKfOoDspFxBaseTest, EffectWritesBypassAndDisplayIndexOnlyOnceChanged)
{
    OwnedTree effect(AddNode<KfOoDspFxBase>(nullptr, "Fx"));
    auto& fx = static_cast<KfOoDspFxBase&>(*effect);
    fx.SetPin(false);
    fx.SetDisplay(true);
    fx.SetEffectName("Gate");
    fx.SetPluginFileHash("abc");
    EXPECT_EQ(WrittenElement(effect.get()),
              R"(<Selka SelkaName="Fx" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxBase"/)");

    fx.SetBypass(DspFxBypassType::On);
    EXPECT_EQ(WrittenElement(effect.get()),
              R"(<Selka SelkaName="Fx" Bypass="On" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxBase"/)");
    fx.SetDisplayIndex(0);
    EXPECT_EQ(WrittenElement(effect.get()),
              R"(<Selka SelkaName="Fx" Bypass="On" DisplayIndex="0" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxBase"/)");
}

TEST_F(MetaKfOoDspFxBaseTest, PluginWritesWhatDiffersFromItsPrototypeButNeverItsInstance)
{
    OwnedTree effect(AddNode<KfOoDspFxCustomPlugin>(nullptr, "Plugin"));
    auto& plugin = static_cast<KfOoDspFxCustomPlugin&>(*effect);
    plugin.SetFxInstanceID(5);
    plugin.SetProgramIndex(0);
    plugin.SetDspFxPluginType(DspFxPluginType::VST);
    plugin.SetParameters({{"Gain", 0.5f}});
    std::string element = WrittenElement(effect.get());
    EXPECT_NE(element.find(R"(DspFxPluginType="VST")"), std::string::npos) << element;
    EXPECT_NE(element.find(R"(ProgramIndex="0")"), std::string::npos) << element;
    EXPECT_TRUE(WritesAttribute(element, "Parameters")) << element;
    EXPECT_FALSE(WritesAttribute(element, "FxInstanceID")) << element;

    plugin.SetParameters({});
    EXPECT_FALSE(WritesAttribute(WrittenElement(effect.get()), "Parameters"));

    // Not saved, but a file that holds it still sets it.
    ReadFile file(ElementFile(KfOoDspFxCustomPlugin::kTypeName, R"(FxInstanceID="7")"));
    EXPECT_EQ(file.Reports(), "");
    ASSERT_NE(dynamic_cast<KfOoDspFxCustomPlugin*>(file.Top()), nullptr);
    EXPECT_EQ(static_cast<KfOoDspFxCustomPlugin*>(file.Top())->GetFxInstanceID(), 7);
}

// The renderer's effects save their typed fields instead of the list, but a
// list set through the field still reaches them.
TEST_F(MetaKfOoDspFxBaseTest, RendererEffectsNeverWriteTheirListAndApplyOneSetThroughTheField)
{
    OwnedTree effect(AddNode<KfOoDspFx32BandEQ>(nullptr, "Eq"));
    auto* band = AddNode<KfOoDspFx32BandEQFilter>(effect.get(), "Band1");
    const Qivx::ClassTypeInfo& eq = ClassOf(TypeInfoOf<KfOoDspFx32BandEQ>());
    ASSERT_TRUE(Qivx::Selka::Selka2Converter::Convert(effect.get(), eq.GetField("Parameters"),
                                                      R"("Band1: Used"=1)"));
    EXPECT_TRUE(band->GetUseFilter());
    EXPECT_EQ(eq.GetField("ActiveFilterCount").GetValue<int>(effect.get()), 1);

    auto& fx = static_cast<KfOoDspFx32BandEQ&>(*effect);
    fx.SetDspFxPluginType(DspFxPluginType::VST);
    fx.SetVendorName("Other");
    const std::string element = WrittenElement(effect.get());
    for (const char* key : {"Parameters", "VendorName", "DspFxPluginType", "ActiveFilterCount"})
        EXPECT_FALSE(WritesAttribute(element, key)) << key << " in " << element;
}

TEST_F(MetaKfOoDspFxBaseTest, SideChainBusIsWrittenAsItsPathOnlyWhileSet)
{
    OwnedTree setting(AddNode<KfOoDspSetting>(nullptr, "Mixer"));
    auto* bus = AddNode<KfOoDspBus>(setting.get(), "Analyzed");
    auto* eq = AddNode<KfOoDspFx32BandEQ>(bus, "Eq");
    auto* plugin = AddNode<KfOoDspFxCustomPluginKsr>(bus, "Renderer");
    for (Qivx::Selka::Selka2Object* effect : std::vector<Qivx::Selka::Selka2Object*>{eq, plugin}) {
        const Qivx::ClassTypeInfo& classInfo = ClassOf(effect->GetTypeInfo());
        SCOPED_TRACE(classInfo.GetName());
        EXPECT_FALSE(WritesAttribute(WrittenElement(effect), "SideChainInputBus"));
        // Either record reaches the same reference.
        classInfo.GetField("SideChainInputBus").SetValue<KfOoDspBus*>(effect, bus);
        EXPECT_EQ(ClassOf(TypeInfoOf<KfOoDspFxSideChainInput>())
                      .GetField("SideChainInputBus")
                      .GetValue<KfOoDspBus*>(effect),
                  bus);
        EXPECT_NE(WrittenElement(effect).find(R"(SideChainInputBus="/Mixer/Analyzed")"), std::string::npos);
        classInfo.GetField("SideChainInputBus").SetValue<KfOoDspBus*>(effect, nullptr);
        EXPECT_FALSE(WritesAttribute(WrittenElement(effect), "SideChainInputBus"));
    }
}

TEST_F(MetaKfOoDspFxBaseTest, BandCommentIsNeverWritten)
{
    OwnedTree eq(AddNode<KfOoDspFx32BandEQ>(nullptr, "Eq"));
    auto* band = AddNode<KfOoDspFx32BandEQFilter>(eq.get(), "Band1");
    band->SetComment("Boost the lows");
    band->SetDisplayName("Lows");
    const std::string element = WrittenElement(band);
    EXPECT_FALSE(WritesAttribute(element, "Comment")) << element;
    EXPECT_FALSE(WritesAttribute(element, "DisplayName")) << element;

    ReadFile file(WrittenFile(eq.get()));
    ASSERT_NE(file.Top(), nullptr);
    ASSERT_NE(file.Top()->GetFirstChild(), nullptr);
    EXPECT_EQ(static_cast<KfOoDspFx32BandEQFilter*>(file.Top()->GetFirstChild())->GetComment(), "");
}
