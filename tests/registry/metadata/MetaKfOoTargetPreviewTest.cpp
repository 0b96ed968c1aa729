#include "registry/metadata/MetaKfOoTargetPreview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/reflection/QivUuid.h"
#include "model/KfOoPreset.h"
#include "model/KfOoTargetConfig.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

// Every preset writes its unique id; a map writes the two it ties together.
const KfClassKeysRows kTargetPreviewKeys{
    {&TypeInfoOf<KfOoTargetPreviewSettingBase>, {"OoUniqId"}},
    {&TypeInfoOf<KfOoTargetPreviewSettingDefault>, {"OoUniqId"}},
    {&TypeInfoOf<KfOoTargetPreviewSettingPc>, {"OoUniqId"}},
    {&TypeInfoOf<KfOoTargetPreviewSettingPublic>, {"OoUniqId"}},
    {&TypeInfoOf<KfOoTargetPreviewSettingAndroid>, {"OoUniqId"}},
    {&TypeInfoOf<KfOoTargetPreviewSettingiPhone>, {"OoUniqId"}},
    {&TypeInfoOf<KfOoTargetPreviewSettingPs4>, {"OoUniqId"}},
    {&TypeInfoOf<KfOoTargetPreviewSettingSwitch>, {"OoUniqId"}},
    {&TypeInfoOf<KfOoTargetPreviewSettingWebGl>, {"OoUniqId"}},
    {&TypeInfoOf<KfOoTargetPreviewSettingXboxOne>, {"OoUniqId"}},
    {&TypeInfoOf<KfOoTargetPreviewSettingFolder>, {}},
    {&TypeInfoOf<KfOoTargetPreviewSettingMap>, {"TargetConfigUniqId", "PreviewSettingsUniqId"}},
    {&TypeInfoOf<KfOoTargetPreviewSettingMapFolder>, {}},
};

class MetaKfOoTargetPreviewTest : public KfMetaTest {};

const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

} // namespace

TEST_F(MetaKfOoTargetPreviewTest, EveryKindListsItsBasesAndDisplay)
{
    struct Case {
        const Qivx::TypeInfo& type;
        std::vector<std::string> bases;
        std::vector<std::string> attributes;
    };
    const std::vector<std::string> platform = {"KfOoTargetPreviewSettingDefault", "KfOoTargetPreviewSettingBase",
                                               "KfOoBase"};
    const auto kind = [](const std::string& order, const std::string& name) {
        return std::vector<std::string>{"LocalizeText \"" + name + "\"",
                                        "ObjectDisplay " + order + " 100 \"" + name + "\" \"\""};
    };
    const Case cases[] = {
        {TypeInfoOf<KfOoTargetPreviewSettingBase>(),
         {"KfOoBase"},
         {"ObjectDisplay 19 100 \"TargetPreviewSettingBase\" \"\"",
          "LinkedField 4 KfOoTargetPreviewSettingMap false [PreviewSettings] 0 0", "PreviewCreate 9",
          "PreviewDelete 9"}},
        {TypeInfoOf<KfOoTargetPreviewSettingDefault>(), {"KfOoTargetPreviewSettingBase", "KfOoBase"},
         kind("20", "Default")},
        {TypeInfoOf<KfOoTargetPreviewSettingAndroid>(), platform, kind("18", "Android")},
        {TypeInfoOf<KfOoTargetPreviewSettingiPhone>(), platform, kind("22", "iPhone")},
        {TypeInfoOf<KfOoTargetPreviewSettingPc>(), platform, kind("25", "PC")},
        {TypeInfoOf<KfOoTargetPreviewSettingPs4>(), platform, kind("26", "PS4/PS5")},
        {TypeInfoOf<KfOoTargetPreviewSettingPublic>(), platform, kind("27", "Public")},
        {TypeInfoOf<KfOoTargetPreviewSettingSwitch>(), platform, kind("28", "Switch")},
        {TypeInfoOf<KfOoTargetPreviewSettingWebGl>(), platform, kind("29", "Web GL")},
        {TypeInfoOf<KfOoTargetPreviewSettingXboxOne>(), platform, kind("30", "Xbox One/Series")},
        {TypeInfoOf<KfOoTargetPreviewSettingFolder>(),
         {"KfOoBase"},
         {"ObjectDisplay 21 100 \"TargetPreviewSettingFolder\" \"\""}},
        {TypeInfoOf<KfOoTargetPreviewSettingMap>(),
         {"KfOoBase"},
         {"ObjectDisplay 23 100 \"TargetPreviewSettingMap\" \"\"", "PreviewCreate 9", "PreviewDelete 9"}},
        {TypeInfoOf<KfOoTargetPreviewSettingMapFolder>(),
         {"KfOoBase"},
         {"ObjectDisplay 24 100 \"TargetPreviewSettingMapFolder\" \"\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ClassOf(c.type).GetName());
        EXPECT_EQ(ShortClassNames(ClassOf(c.type).GetRecord().baseTypes), c.bases);
        EXPECT_EQ(DescribeClassAttributes(c.type), c.attributes);
    }
}

TEST_F(MetaKfOoTargetPreviewTest, PresetsAndMapsRegisterTheirKeys)
{
    const Qivx::TypeInfo& kString = Qivx::TypeInfoOfStdString();
    const Qivx::TypeInfo& kUuid = Qivx::TypeInfoOfUuid();
    const Qivx::TypeInfo& kTypeRecord = TypeInfoOf<const Qivx::TypeInfo*>();
    ExpectOwnKeys(TypeInfoOf<KfOoTargetPreviewSettingBase>(),
                  {{"TargetConfigType", kTypeRecord, kSavedOmit}, {"OoUniqId", kUuid, kSaved}});
    ExpectOwnKeys(TypeInfoOf<KfOoTargetPreviewSettingDefault>(), {{"IpAddress", kString, kSavedOmit}});
    for (const Qivx::TypeInfo& type :
         {TypeInfoOf<KfOoTargetPreviewSettingPc>(), TypeInfoOf<KfOoTargetPreviewSettingPublic>()})
        ExpectOwnKeys(type, {{"IpAddress", kString, kSavedOmit},
                             {"IsConnectInteriorLibrary", Qivx::TypeInfoOfBool(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoTargetPreviewSettingMap>(),
                  {{"TargetConfigType", kTypeRecord, kGetterOnly},
                   {"TargetConfig", TypeInfoOf<KfOoTargetConfigBase*>(), kNotSaved},
                   {"TargetConfigUniqId", kUuid, kSaved},
                   {"PreviewSettings", TypeInfoOf<KfOoTargetPreviewSettingBase*>(), kNotSaved},
                   {"PreviewSettingsUniqId", kUuid, kSaved}});
    for (const Qivx::TypeInfo& type :
         {TypeInfoOf<KfOoTargetPreviewSettingAndroid>(), TypeInfoOf<KfOoTargetPreviewSettingiPhone>(),
          TypeInfoOf<KfOoTargetPreviewSettingPs4>(), TypeInfoOf<KfOoTargetPreviewSettingSwitch>(),
          TypeInfoOf<KfOoTargetPreviewSettingWebGl>(), TypeInfoOf<KfOoTargetPreviewSettingXboxOne>(),
          TypeInfoOf<KfOoTargetPreviewSettingFolder>(), TypeInfoOf<KfOoTargetPreviewSettingMapFolder>()})
        ExpectOwnKeys(type, {});
    // A platform kind finds the address in the default kind and the id in the
    // base; PC and Public have an address of their own.
    const Qivx::ClassTypeInfo& android = ClassOf(TypeInfoOf<KfOoTargetPreviewSettingAndroid>());
    EXPECT_EQ(&android.GetField("IpAddress"), &ClassOf(TypeInfoOf<KfOoTargetPreviewSettingDefault>()).GetField("IpAddress"));
    EXPECT_EQ(&android.GetField("OoUniqId"), &ClassOf(TypeInfoOf<KfOoTargetPreviewSettingBase>()).GetField("OoUniqId"));
    EXPECT_NE(&ClassOf(TypeInfoOf<KfOoTargetPreviewSettingPc>()).GetField("IpAddress"),
              &ClassOf(TypeInfoOf<KfOoTargetPreviewSettingDefault>()).GetField("IpAddress"));
}

// The internal-previewer kinds start on the local address with the internal
// previewer chosen; the other kinds start without an address.
TEST_F(MetaKfOoTargetPreviewTest, AddressesAreWrittenOnlyWhenChanged)
{
    struct Case {
        const char* typeName;
        const char* address;
        bool interior;
        bool addressWritten;
        bool interiorWritten;
    };
    const Case cases[] = {
        {KfOoTargetPreviewSettingPc::kTypeName, "127.0.0.1", true, false, false},
        {KfOoTargetPreviewSettingPc::kTypeName, "127.0.0.1", false, false, true},
        {KfOoTargetPreviewSettingPublic::kTypeName, "10.0.0.2", true, true, false},
        {KfOoTargetPreviewSettingDefault::kTypeName, "0.0.0.0", false, false, false},
        {KfOoTargetPreviewSettingSwitch::kTypeName, "0.0.0.0", false, false, false},
        {KfOoTargetPreviewSettingSwitch::kTypeName, "127.0.0.1", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typeName) + " " + c.address);
        OwnedTree preset(Qivx::Selka::CreateObjectByTypeName(c.typeName));
        ASSERT_NE(preset, nullptr);
        const Qivx::ClassTypeInfo& classInfo = ClassOf(preset->GetTypeInfo());
        classInfo.GetField("IpAddress").SetValue<std::string>(preset.get(), c.address);
        bool hasSwitch = false;
        const Qivx::Reflection::Field& interior = classInfo.FindField("IsConnectInteriorLibrary", hasSwitch);
        if (hasSwitch)
            interior.SetValue<bool>(preset.get(), c.interior);
        // The loader assigns the target class again; it is never written.
        static_cast<KfOoTargetPreviewSettingBase&>(*preset).SetTargetConfigType(&TypeInfoOf<KfOoTargetConfigPc>());
        const std::string element = WrittenElement(preset.get());
        EXPECT_EQ(WritesAttribute(element, "IpAddress"), c.addressWritten) << element;
        EXPECT_EQ(WritesAttribute(element, "IsConnectInteriorLibrary"), c.interiorWritten) << element;
        EXPECT_FALSE(WritesAttribute(element, "TargetConfigType")) << element;
        EXPECT_TRUE(WritesAttribute(element, "OoUniqId")) << element;
    }
}

TEST_F(MetaKfOoTargetPreviewTest, MapIsStoredAsTheTwoIdsAlone)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    auto* target = AddNode<KfOoTargetConfigPc>(root.get(), "PC");
    auto* preset = AddNode<KfOoTargetPreviewSettingPc>(root.get(), "Preview");
    auto* map = AddNode<KfOoTargetPreviewSettingMap>(root.get(), "Map");
    const Qivx::ClassTypeInfo& maps = ClassOf(TypeInfoOf<KfOoTargetPreviewSettingMap>());
    maps.GetField("TargetConfig").SetValue<KfOoTargetConfigBase*>(map, target);
    maps.GetField("PreviewSettings").SetValue<KfOoTargetPreviewSettingBase*>(map, preset);
    map->SetTargetConfigUniqId(target->GetOoUniqId());
    map->SetPreviewSettingsUniqId(preset->GetOoUniqId());

    // Read by key, the type follows the target configuration; it cannot be set.
    const Qivx::Reflection::Field& type = maps.GetField("TargetConfigType");
    EXPECT_EQ(type.GetValue<const Qivx::TypeInfo*>(map), &TypeInfoOf<KfOoTargetConfigPc>());
    EXPECT_FALSE(type.HasSetter());

    const std::string element = WrittenElement(map);
    for (const char* key : {"TargetConfigType", "TargetConfig", "PreviewSettings"})
        EXPECT_FALSE(WritesAttribute(element, key)) << key << " in " << element;
    std::string presetId;
    qiv_uuid::ToString(preset->GetOoUniqId(), presetId);
    EXPECT_NE(element.find(" PreviewSettingsUniqId=\"" + presetId + "\""), std::string::npos) << element;
    EXPECT_TRUE(WritesAttribute(element, "TargetConfigUniqId")) << element;
}
