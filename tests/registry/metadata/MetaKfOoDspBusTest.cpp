#include "registry/metadata/MetaKfOoDspBus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/reflection/QivColor.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "model/KfOoPreset.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfInitializeMeta.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/ScopedTranslator.h"
#include "tests/registry/metadata/DspMetaSupport.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Zel2::QivKestoForge::KfAttributes::KfCreateAttribute;

namespace {

// A send is written with its type and level even at their defaults.
const KfClassKeysRows kDspBusKeys{
    {&TypeInfoOf<KfOoDspBus>, {}},
    {&TypeInfoOf<KfOoDspBusMaster>, {}},
    {&TypeInfoOf<KfOoDspBusLink>, {"BusSendLevel", "BusSendType"}},
};

const std::vector<std::string> kEffectClasses = {
    "KfOoDspFxBandpass",       "KfOoDspFxBiquad",        "KfOoDspFxLimiter",
    "KfOoDspFxComp",           "KfOoDspFxDelay",         "KfOoDspFxEcho",
    "KfOoDspFxPitchShifter",   "KfOoDspFxReverb",        "KfOoDspFxEQ",
    "KfOoDspFx32BandEQ",       "KfOoDspFxChannelSplitEQ", "KfOoDspFxChorus",
    "KfOoDspFxFlanger",        "KfOoDspFxDistortion",    "KfOoDspFxAmplitudeAnalyzer",
    "KfOoDspFxSurrounder",     "KfOoDspFxI3DL2Reverb",   "KfOoDspFxMultiTapDelay",
    "KfOoDspFxMatrix",         "KfOoDspFxMatrix16",      "KfOoDspFxPhaser",
    "KfOoDspFxBitCrusher",     "KfOoDspFxHeadphoneVirtualSurround", "KfOoDspFxIRReverb",
};

std::vector<const KfCreateAttribute*> EffectEntries(const Qivx::TypeInfo& busType)
{
    std::vector<const KfCreateAttribute*> entries;
    for (const Qivx::Attribute* attribute : Qivx::GetClassTypeInfo(busType).GetRecord().attributes) {
        const auto* create = dynamic_cast<const KfCreateAttribute*>(attribute);
        if (create && create->CreateType != TypeInfoOf<KfOoDspBusLink>())
            entries.push_back(create);
    }
    return entries;
}

// The class attributes but the create entries, which are checked apart.
std::vector<std::string> AttributesBesidesCreateEntries(const Qivx::TypeInfo& type)
{
    std::vector<std::string> texts;
    for (const std::string& text : DescribeClassAttributes(type)) {
        if (text.rfind("Create ", 0) != 0)
            texts.push_back(text);
    }
    return texts;
}

class MetaKfOoDspBusTest : public KfMetaTest {};

} // namespace

TEST_F(MetaKfOoDspBusTest, BusesAndSendsRegisterTheirKeys)
{
    const Qivx::TypeInfo& kFloat = Qivx::TypeInfoOfFloat();
    const Qivx::TypeInfo& kColor = TypeInfoOf<Qivx::Graphics::QivColor>();
    ExpectOwnKeys(TypeInfoOf<KfOoDspBus>(),
                  {{"VolumeEnableFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                   {"Volume", kFloat, kSavedOmit, "0.00 .. 1.00"},
                   {"PanEnableFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                   {"PanAngle", kFloat, kSavedOmit, "-180.00 .. 180.00"},
                   {"PanDistance", kFloat, kSavedOmit, "0.00 .. 1.00"},
                   {"PanVolume", kFloat, kSavedOmit, "0.00 .. 1.00"},
                   {"ObjectColor", kColor, kSavedOmit},
                   {"CanEditColor", Qivx::TypeInfoOfBool(), kGetterOnly},
                   {"AppliedSnapshot", TypeInfoOf<KfOoDspSettingSnapshot*>(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspBusMaster>(), {{"ObjectColor", kColor, kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspBusLink>(),
                  {{"BusSend", TypeInfoOf<KfOoDspBus*>(), kSavedOmit},
                   {"BusSendType", TypeInfoOf<KfOoDspBusLink::enumBusSendType>(), kSaved},
                   {"BusSendLevel", kFloat, kSaved, "0.00 .. 1.00"},
                   {"BusSendName", Qivx::TypeInfoOfStdString(), kSavedOmit, "- read-only"}});

    const auto bases = [](const Qivx::TypeInfo& type) {
        return ShortClassNames(Qivx::GetClassTypeInfo(type).GetRecord().baseTypes);
    };
    EXPECT_EQ(bases(TypeInfoOf<KfOoDspBus>()), (std::vector<std::string>{"KfOoBase", "IKfOoColor"}));
    EXPECT_EQ(bases(TypeInfoOf<KfOoDspBusMaster>()),
              (std::vector<std::string>{"KfOoDspBus", "KfOoBase", "IKfOoColor"}));
    EXPECT_EQ(bases(TypeInfoOf<KfOoDspBusLink>()), std::vector<std::string>{"KfOoBase"});

    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspBusLink::enumBusSendType>()),
              (std::vector<std::string>{"0 PreVolume \"Pre Fader\"", "1 PostVolume \"Post Fader\"",
                                        "2 PostPan \"PostPan\""}));
}

TEST_F(MetaKfOoDspBusTest, BusOffersSendsAndEveryEffectWhileMasterOffersOnlyEffects)
{
    std::vector<std::string> busEntries{"KfOoDspBusLink"};
    busEntries.insert(busEntries.end(), kEffectClasses.begin(), kEffectClasses.end());
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoDspBus>()), busEntries);
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoDspBusMaster>()), kEffectClasses);

    // What deletion, renaming and previews find on a bus; a master bus
    // inherits them through its base record.
    EXPECT_EQ(AttributesBesidesCreateEntries(TypeInfoOf<KfOoDspBus>()),
              (std::vector<std::string>{"DragDrop 56", "LinkedField 256 KfOoDspBusLink false [BusSend] 5 0",
                                        "LinkedField 256 KfOoDspFxSideChainInput true [SideChainInputBus] 3 0",
                                        "LinkedField 16 KfOoMixerTavenGraph false [Bus] 2 0",
                                        "LinkedField 16 KfOoMixerTavenGraph false [DstBus] 2 0", "PreviewCreate 1",
                                        "PreviewDelete 1", "PreviewMove 1"}));
    EXPECT_EQ(AttributesBesidesCreateEntries(TypeInfoOf<KfOoDspBusMaster>()),
              std::vector<std::string>{"DragDrop 57"});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspBusLink>()),
              (std::vector<std::string>{"LocalizeText \"BusSend\"", "PreviewCreate 1", "PreviewDelete 1",
                                        "PreviewMove 1", "LinkedField 16 KfOoMixerTavenGraph false [BusLink] 2 0"}));
}

// The add-effect command finds an effect by the name a new effect of the
// class carries; entries without a name are offered in menus only.
TEST_F(MetaKfOoDspBusTest, NamedEffectEntriesMatchTheNamesOfTheEffectsTheyCreate)
{
    for (const Qivx::TypeInfo& busType : {TypeInfoOf<KfOoDspBus>(), TypeInfoOf<KfOoDspBusMaster>()}) {
        SCOPED_TRACE(ShortClassNames({busType}).front());
        int named = 0;
        for (const KfCreateAttribute* entry : EffectEntries(busType)) {
            const std::string created = ShortClassNames({entry->CreateType}).front();
            SCOPED_TRACE(created);
            EXPECT_EQ(entry->GroupText, "Kesto Sound Renderer(KSR)");
            EXPECT_EQ(entry->GroupNumber, 64);
            EXPECT_EQ(entry->InitialKind, -1);
            EXPECT_EQ(ShortClassNames(entry->TypeList),
                      (std::vector<std::string>{"KfOoTargetConfigAndroid", "KfOoTargetConfigiPhone",
                                                "KfOoTargetConfigMacOSX", "KfOoTargetConfigPc", "KfOoTargetConfigPs4",
                                                "KfOoTargetConfigPublic", "KfOoTargetConfigSwitch",
                                                "KfOoTargetConfigWebGl", "KfOoTargetConfigXboxOne"}));
            if (entry->ObjectName.empty())
                continue;
            ++named;
            OwnedTree effect(Qivx::Selka::CreateObjectByTypeName(Qivx::GetClassTypeInfo(entry->CreateType).GetName()));
            auto* fx = dynamic_cast<KfOoDspFxBase*>(effect.get());
            ASSERT_NE(fx, nullptr);
            EXPECT_EQ(entry->ObjectName, fx->GetVendorName() + "/" + fx->GetEffectName());
        }
        EXPECT_EQ(named, 8);
    }
}

TEST_F(MetaKfOoDspBusTest, DefaultBusesWriteNothingAndChangedValuesReadBack)
{
    OwnedTree setting(AddNode<KfOoDspSetting>(nullptr, "Mixer"));
    auto* snapshot = AddNode<KfOoDspSettingSnapshot>(setting.get(), "Quiet");
    auto* master = AddNode<KfOoDspBusMaster>(setting.get(), "MasterOut");
    auto* bus = AddNode<KfOoDspBus>(setting.get(), "Bus1");
    EXPECT_EQ(WrittenElement(master),
              R"(<Selka SelkaName="MasterOut" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspBusMaster"/)");
    EXPECT_EQ(WrittenElement(bus), R"(<Selka SelkaName="Bus1" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspBus"/)");

    // The master bus's own colour is its default; a plain bus's colour is not.
    bus->SetObjectColor(master->GetObjectColor());
    bus->SetAppliedSnapshot(snapshot);
    bus->SetPanEnableFlag(false);
    const std::string element = WrittenElement(bus);
    EXPECT_TRUE(WritesAttribute(element, "ObjectColor")) << element;
    EXPECT_NE(element.find(R"(AppliedSnapshot="/Mixer/Quiet")"), std::string::npos) << element;
    EXPECT_NE(element.find(R"(PanEnableFlag="False")"), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "CanEditColor")) << element;

    ReadFile file(WrittenFile(setting.get()));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(file.Reports(), "");
    auto* readBus = dynamic_cast<KfOoDspBus*>(Qivx::Selka::FindObjectByPath(file.Top(), "/Mixer/Bus1"));
    ASSERT_NE(readBus, nullptr);
    // Held as the path it was written with until the project relinks it.
    ASSERT_NE(readBus->GetAppliedSnapshot(), nullptr);
    EXPECT_EQ(readBus->GetAppliedSnapshot()->GetName(), "/Mixer/Quiet");
    EXPECT_FALSE(readBus->GetPanEnableFlag());
}

TEST_F(MetaKfOoDspBusTest, SendWritesItsTypeAndLevelAlwaysAndItsNameOnlyWhenSet)
{
    OwnedTree send(AddNode<KfOoDspBusLink>(nullptr, "Send"));
    std::string element = WrittenElement(send.get());
    EXPECT_NE(element.find(R"( BusSendLevel="1" BusSendType="PostPan")"), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "BusSendName")) << element;
    EXPECT_FALSE(WritesAttribute(element, "BusSend")) << element;

    static_cast<KfOoDspBusLink&>(*send).SetBusSendType(KfOoDspBusLink::enumBusSendType::PreVolume);
    static_cast<KfOoDspBusLink&>(*send).SetBusSendName("Reverb");
    element = WrittenElement(send.get());
    EXPECT_NE(element.find(R"(BusSendName="Reverb")"), std::string::npos) << element;
    EXPECT_NE(element.find(R"(BusSendType="PreVolume")"), std::string::npos) << element;

    ReadFile file(ElementFile(KfOoDspBusLink::kTypeName, R"(BusSendType="PostPan" BusSendLevel="0.5")"));
    auto* read = dynamic_cast<KfOoDspBusLink*>(file.Top());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<int>(read->GetBusSendType()), 2);
    EXPECT_EQ(read->GetBusSendLevel(), 0.5f);
}

TEST_F(MetaKfOoDspBusTest, EditsRespectTheRangesOfTheValueTypes)
{
    struct Case {
        const Qivx::TypeInfo& type;
        const char* key;
        double value;
        bool accepted;
    };
    const Case cases[] = {
        {TypeInfoOf<KfOoDspBus>(), "PanAngle", 180.0, true},
        {TypeInfoOf<KfOoDspBus>(), "PanAngle", 180.5, false},
        {TypeInfoOf<KfOoDspBus>(), "PanAngle", -180.5, false},
        {TypeInfoOf<KfOoDspBusMaster>(), "Volume", 1.0, true},
        {TypeInfoOf<KfOoDspBusMaster>(), "Volume", 1.01, false},
        // Bounds compared after rounding to two decimals.
        {TypeInfoOf<KfOoDspBusLink>(), "BusSendLevel", 1.0, true},
        {TypeInfoOf<KfOoDspBusLink>(), "BusSendLevel", 1.005, false},
        {TypeInfoOf<KfOoDspBusLink>(), "BusSendLevel", -0.01, false},
        // No display, hence no editor: nothing bounds these edits.
        {TypeInfoOf<KfOoDspBus>(), "VolumeEnableFlag", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditAccepts(c.type, c.key, c.value), c.accepted) << c.key << " " << c.value;
    // The send's destination name can be shown but never edited.
    EXPECT_TRUE(Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldEditorAttribute(
                    Qivx::GetClassTypeInfo(TypeInfoOf<KfOoDspBusLink>()), "BusSendName")
                    ->ReadOnly);
}

namespace {

std::string DisplayName(const Qivx::TypeInfo& type, const std::string& key)
{
    using namespace Qivx::Zel2::QivKestoForge::KfAttributes;
    const KfFieldDisplayAttribute* display = GetFieldDisplayAttribute(Qivx::GetClassTypeInfo(type), key);
    return display ? display->DisplayName.toStdString() : std::string("(none)");
}

template <class A>
std::string ClassText(const Qivx::TypeInfo& type)
{
    const auto* attribute = static_cast<const A*>(Qivx::GetClassTypeInfo(type).GetAttribute(TypeInfoOf<A>(), false));
    return attribute ? attribute->Text() : std::string("(none)");
}

// 0 when the DSP families' texts are translated in their own contexts.
int CheckDspContexts()
{
    ScopedTranslator translator([](const char* context, const char* sourceText) {
        return QString::fromUtf8(context).section("::", -1) + "|" + QString::fromUtf8(sourceText);
    });
    using namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas;
    using Qivx::SprockQt::Attributes::LocalizeTextAttribute;
    InitializeMeta();
    int fault = 0;
    const auto expect = [&fault](const std::string& actual, const std::string& expected, int code) {
        if (fault == 0 && actual != expected)
            fault = code;
    };
    expect(DisplayName(TypeInfoOf<KfOoDspBus>(), "PanAngle"), "MetaKfOoDspBus|Pan Angle", 10);
    expect(DisplayName(TypeInfoOf<KfOoDspBusMaster>(), "PanAngle"), "MetaKfOoDspBus|Pan Angle", 11);
    expect(ClassText<LocalizeTextAttribute>(TypeInfoOf<KfOoDspBusLink>()), "MetaKfOoDspBusLink|BusSend", 12);
    const std::vector<const KfCreateAttribute*> masterEffects = EffectEntries(TypeInfoOf<KfOoDspBusMaster>());
    expect(masterEffects.at(2)->Text(), "MetaKfOoDspBusMaster|Limiter", 13);
    // The group is the same plain text in every language.
    expect(masterEffects.at(2)->GroupText, "Kesto Sound Renderer(KSR)", 14);
    expect(ClassText<LocalizeTextAttribute>(TypeInfoOf<KfOoDspSettingFolder>()),
           "MetaKfOoDspSettingFolder|MixerFolder", 15);
    expect(ClassText<KfCreateAttribute>(TypeInfoOf<KfOoDspSettingFolder>()), "MetaKfOoDspSettingFolder|Create Mixer",
           16);
    expect(DisplayName(TypeInfoOf<KfOoDspFxSideChainInput>(), "SideChainInputBus"),
           "MetaKfOoDspFxSideChainInput|Side Chain Input", 17);
    expect(DisplayName(TypeInfoOf<KfOoDspFx32BandEQ>(), "ActiveFilterCount"), "MetaKfOoDspFx32BandEQ|Active Filters",
           18);
    expect(ClassText<LocalizeTextAttribute>(TypeInfoOf<KfOoDspFxChannelSplitEQ>()),
           "MetaKfOoDspFxChannelSplitEQ|ChannelSplit EQ", 19);
    // The bands' and the sub-parameter base's empty texts are never looked up.
    expect(DisplayName(TypeInfoOf<KfOoDspFx32BandEQFilter>(), "DisplayName"), "", 20);
    expect(DisplayName(TypeInfoOf<KfOoDspFxParamBase>(), "Comment"), "", 21);
    const auto* shelf = static_cast<LocalizeTextAttribute*>(
        Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<KfOoDspFx32BandEQFilter::FilterType>())
            .GetValueAttribute(0, TypeInfoOf<LocalizeTextAttribute>()));
    expect(shelf ? shelf->Text() : "", "MetaKfOoDspFx32BandEQFilter|Low Shelf", 22);
    expect(ClassText<LocalizeTextAttribute>(TypeInfoOf<KfOoDefaultValuePreset>()),
           "MetaKfOoDefaultValuePreset|Default Value Settings", 23);
    ShutdownMeta();
    return fault;
}

} // namespace

// In a process of its own: texts are translated once, when the registrations run.
TEST(MetaKfOoDspTextsDeathTest, TextsAreTranslatedInTheContextOfTheirRegistration)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckDspContexts()), ::testing::ExitedWithCode(0), "");
}
