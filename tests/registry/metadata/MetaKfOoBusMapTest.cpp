#include "registry/metadata/MetaKfOoBusMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

namespace {

const Qivx::TypeInfo& kString = TypeInfoOf<std::string>();

// A saved bus name of a bus map; `index` from 0.
FieldRow BusNameRow(int index, const char* ordinal)
{
    const std::string number = std::to_string(index);
    return {"DspBusName" + number, kString, kSavedOmit, "Bus Send", {100 + index, 100, 114},
            "DspBusName" + std::to_string(index + 1), std::string("Set ") + ordinal + " DSP Bus name", "-", {}};
}

// An old bus map's name: shown only and never saved.
FieldRow OldBusNameRow(int index)
{
    const std::string name = "DspBusName" + std::to_string(index + 1);
    return {"DspBusName" + std::to_string(index), kString, kOmitOnly, "-", {100 + index, 200, 3}, name, name,
            "- read-only", {}};
}

FieldRow FileInfoRow(const char* key, const Qivx::TypeInfo& type, FieldFlags flags)
{
    return {key, type, flags, "-", {}, "", "", "-", {}};
}

void NameBuses(Selka2Object* object, Selka2Object*)
{
    for (int index = 0; index < KfOoBusMap::kBusNameCount; ++index)
        KfOoBusMap::SetBusNameByIndex(&static_cast<KfOoBusMap&>(*object), index, "Bus" + std::to_string(index));
}

std::vector<MetaClassCase> BusMapCases()
{
    const std::vector<Qivx::TypeInfo> busMapBases = {TypeInfoOf<KfOoBusMap>(), TypeInfoOf<KfOoBase>()};
    return {
        {"BookMarkFolder",
         TypeInfoOf<KfOoBookMarkFolder>(),
         "Qivx.QivKestoForge.KfCore.KfOoBookMarkFolder",
         {TypeInfoOf<KfOoBase>(), TypeInfoOf<IKfOoFileInfo>()},
         {"LocalizeText \"Bookmarks\"", "ObjectDisplay 199 100 \"Bookmarks\" \"\"", "ListDisplay KfOoBase"},
         {FileInfoRow("VersionInfo", kString, kSavedOmit), FileInfoRow("OldVersionInfo", kString, kNotSaved),
          FileInfoRow("VersionInfoV3", kString, kSavedOmit), FileInfoRow("FormatVersion", kString, kSavedOmit),
          FileInfoRow("IsEdited", TypeInfoOf<bool>(), kOmitOnly)},
         [](Selka2Object* object, Selka2Object*) {
             auto& folder = static_cast<KfOoBookMarkFolder&>(*object);
             folder.SetVersionInfo("Ver.1.2.0");
             folder.SetOldVersionInfo("Ver.0.9");
             folder.SetVersionInfoV3("Ver.3.0.1");
             folder.SetFormatVersion("3");
             folder.SetIsEdited(true);
         }},
        {"BuildCueInfo",
         TypeInfoOf<KfOoBuildCueInfo>(),
         "Qivx.QivKestoForge.KfCore.KfOoBuildCueInfo",
         {TypeInfoOf<KfOoBase>()},
         {"LocalizeText \"BuildCueInfo\""},
         {{"BuildCueStreamType", TypeInfoOf<KfOoBuildCueInfo::BuildCueStreamTypes>(), kSaved, "-", {}, "", "", "-",
           {}}},
         [](Selka2Object* object, Selka2Object*) {
             static_cast<KfOoBuildCueInfo&>(*object).SetBuildCueStreamType(
                 KfOoBuildCueInfo::BuildCueStreamTypes::Mixed);
         }},
        {"BusMap",
         TypeInfoOf<KfOoBusMap>(),
         "Qivx.QivKestoForge.KfCore.KfOoBusMap",
         {TypeInfoOf<KfOoBase>()},
         {"LocalizeText \"BusMap\"", "ObjectDisplay 88 100 \"BusMap\" \"\"", "DragDrop 66",
          "ListDisplay KfOoCueSynthCue", "LinkedField 2 KfOoCueSheet false [BusMap] 1 0",
          "LinkedField 2 KfOoCueSheetFolder false [BusMap] 1 0",
          "LinkedField 2 KfOoCueSheetSubFolder false [BusMap] 1 0", "LinkedField 2 KfOoCueFolder false [BusMap] 1 0",
          "LinkedField 2 KfOoCueFolderPrivate false [BusMap] 1 0", "LinkedField 2 KfOoCueSynthCue false [BusMap] 1 0",
          "LinkedField 2 KfOoUserSettings false [CurrentBusMap] 1 0", "LinkedField 16 KfOoTaven false [BusMap] 3 0",
          "LinkedField 16 KfOoActionPlaybackParam false [BusMap] 3 0", "CategoryDisplay 20", "PreviewCreate 0",
          "PreviewDelete 0"},
         {BusNameRow(0, "1st"), BusNameRow(1, "2nd"), BusNameRow(2, "3rd"), BusNameRow(3, "4th"),
          BusNameRow(4, "5th"), BusNameRow(5, "6th"), BusNameRow(6, "7th"), BusNameRow(7, "8th")},
         NameBuses},
        {"BusMapTavenGraph",
         TypeInfoOf<KfOoBusMapTavenGraph>(),
         "Qivx.QivKestoForge.KfCore.KfOoBusMapTavenGraph",
         busMapBases,
         {"LocalizeText \"BusMapForTavenAndAutomation\"", "ObjectDisplay 89 100 \"BusMapForTavenAndAutomation\" \"\"",
          "DragDrop 37"},
         {},
         NameBuses},
        {"BusMapCustom",
         TypeInfoOf<KfOoBusMapCustom>(),
         "Qivx.QivKestoForge.KfCore.KfOoBusMapCustom",
         busMapBases,
         {"ObjectDisplay 90 100 \"BusMapCustom\" \"\""},
         {},
         NameBuses},
        {"BusMapOld",
         TypeInfoOf<KfOoBusMapOld>(),
         "Qivx.QivKestoForge.KfCore.KfOoBusMapOld",
         busMapBases,
         {"LocalizeText \"BusMap\"", "ObjectDisplay 91 100 \"BusMap\" \"\"", "DragDrop 37",
          "ListDisplay KfOoCueSynthCue"},
         {OldBusNameRow(0), OldBusNameRow(1), OldBusNameRow(2), OldBusNameRow(3), OldBusNameRow(4),
          OldBusNameRow(5), OldBusNameRow(6), OldBusNameRow(7)},
         NameBuses},
        {"BusMapFolder",
         TypeInfoOf<KfOoBusMapFolder>(),
         "Qivx.QivKestoForge.KfCore.KfOoBusMapFolder",
         {TypeInfoOf<KfOoBase>()},
         {"LocalizeText \"BusMapforCue\"", "ObjectDisplay 87 100 \"BusMapforCue\" \"\"", "DragDrop 67",
          "ListDisplay KfOoBusMap", "Create KfOoBusMap \"Create BusMap\" kind=-1 group=1 limit=-1 true true",
          "PreviewParamChange 6"},
         {},
         [](Selka2Object* object, Selka2Object*) { AddNode<KfOoBusMap>(object, "Map"); }},
        {"BusMapRootFolder",
         TypeInfoOf<KfOoBusMapRootFolder>(),
         "Qivx.QivKestoForge.KfCore.KfOoBusMapRootFolder",
         {TypeInfoOf<KfOoBusMapFolder>(), TypeInfoOf<KfOoBase>()},
         {"LocalizeText \"BusMap\"", "ObjectDisplay 92 100 \"BusMap\" \"\"", "DragDrop 37", "ListDisplay KfOoBusMap"},
         {},
         [](Selka2Object* object, Selka2Object*) { AddNode<KfOoBusMapTavenGraph>(object, "Graph"); }},
    };
}

class MetaKfOoBusMapTableTest : public KfMetaClassTest {};

class MetaKfOoBusMapTest : public KfMetaTest {};

const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

} // namespace

TEST_P(MetaKfOoBusMapTableTest, RegistrationMatchesItsTable)
{
    ExpectRegistrationMatches(GetParam());
}

TEST_P(MetaKfOoBusMapTableTest, SavedFieldsReadBackAndNoOtherIsWritten)
{
    ExpectSavedFieldsReadBack(GetParam());
}

INSTANTIATE_TEST_SUITE_P(BusMaps, MetaKfOoBusMapTableTest, ::testing::ValuesIn(BusMapCases()), CaseName);

TEST_F(MetaKfOoBusMapTest, VariantsWriteTheirBusNamesAsTheirClassSays)
{
    struct Case {
        const char* typeName;
        bool namesWritten;
    };
    const Case cases[] = {
        {KfOoBusMapCustom::kTypeName, true},
        {KfOoBusMapTavenGraph::kTypeName, true},
        {KfOoBusMapOld::kTypeName, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        OwnedTree map(Qivx::Selka::CreateObjectByTypeName(c.typeName));
        ASSERT_NE(map, nullptr);
        const Qivx::ClassTypeInfo& classInfo = ClassOf(map->GetTypeInfo());
        // Only the names that differ from the class's defaults.
        classInfo.GetField("DspBusName3").SetValue<std::string>(map.get(), "Reverb");
        const std::string element = WrittenElement(map.get());
        EXPECT_EQ(WritesAttribute(element, "DspBusName3"), c.namesWritten) << element;
        EXPECT_EQ(element.find(" DspBusName3=\"Reverb\"") != std::string::npos, c.namesWritten) << element;
        EXPECT_FALSE(WritesAttribute(element, "DspBusName0")) << element;
        EXPECT_EQ(classInfo.GetField("DspBusName3").IsSerialized(), c.namesWritten);
    }
    // The old map's own field hides the bus map's.
    EXPECT_NE(&ClassOf(TypeInfoOf<KfOoBusMapOld>()).GetField("DspBusName3"),
              &ClassOf(TypeInfoOf<KfOoBusMap>()).GetField("DspBusName3"));
    EXPECT_EQ(&ClassOf(TypeInfoOf<KfOoBusMapCustom>()).GetField("DspBusName3"),
              &ClassOf(TypeInfoOf<KfOoBusMap>()).GetField("DspBusName3"));
}

TEST_F(MetaKfOoBusMapTest, BuildCueStreamTypeIsWrittenEvenAtItsDefault)
{
    OwnedTree info(Qivx::Selka::CreateObjectByTypeName(KfOoBuildCueInfo::kTypeName));
    ASSERT_NE(info, nullptr);
    const std::string element = WrittenElement(info.get());
    EXPECT_NE(element.find(" BuildCueStreamType=\"None\""), std::string::npos) << element;

    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoBuildCueInfo::BuildCueStreamTypes>()),
              (std::vector<std::string>{"0 Memory", "1 Stream", "2 Mixed", "3 None"}));
}

TEST_F(MetaKfOoBusMapTest, BookmarkFolderWritesItsVersionTextsOnlyWhenSet)
{
    OwnedTree folder(Qivx::Selka::CreateObjectByTypeName(KfOoBookMarkFolder::kTypeName));
    ASSERT_NE(folder, nullptr);
    auto& bookmarks = static_cast<KfOoBookMarkFolder&>(*folder);
    bookmarks.SetOldVersionInfo("Ver.0.9");
    bookmarks.SetIsEdited(true);
    std::string element = WrittenElement(folder.get());
    for (const char* key : {"VersionInfo", "OldVersionInfo", "VersionInfoV3", "FormatVersion", "IsEdited"})
        EXPECT_FALSE(WritesAttribute(element, key)) << key << " in " << element;

    bookmarks.SetFormatVersion("3");
    element = WrittenElement(folder.get());
    EXPECT_NE(element.find(" FormatVersion=\"3\""), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "VersionInfo")) << element;
}
