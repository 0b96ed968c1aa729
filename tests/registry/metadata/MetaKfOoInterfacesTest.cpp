#include "registry/metadata/MetaKfOoInterfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoVoiceParam.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/NumberedName.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

namespace {

const KfClassKeysRows kInterfaceKeys{{&TypeInfoOf<KfOoCategoryHolder>, {}}};

class MetaKfOoInterfacesTest : public KfMetaTest {};

const Qivx::Reflection::Field& InterfaceField(const Qivx::TypeInfo& type, const std::string& key)
{
    return Qivx::GetClassTypeInfo(type).GetField(key);
}

TEST_F(MetaKfOoInterfacesTest, InterfacesRegisterTheirKeysWithoutCreatorOrBases)
{
    const Qivx::TypeInfo& kString = Qivx::TypeInfoOfStdString();
    const Qivx::TypeInfo& kBool = Qivx::TypeInfoOfBool();
    const Qivx::TypeInfo& kInt = Qivx::TypeInfoOfInt();
    ExpectOwnKeys(TypeInfoOf<IKfOoBusMapReferenceObject>(), {{"BusMap", TypeInfoOf<KfOoBusMap*>(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<IKfOoColor>(), {{"ObjectColor", TypeInfoOf<QivColor>(), kSavedOmit},
                                             {"CanEditColor", kBool, kGetterOnly}});
    ExpectOwnKeys(TypeInfoOf<IKfOoDefaultDspSetting>(),
                  {{"DefaultMixer", TypeInfoOf<KfOoDspSetting*>(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<IKfOoFileInfo>(), {{"VersionInfo", kString, kSavedOmit},
                                                {"OldVersionInfo", kString, kNotSaved},
                                                {"VersionInfoV3", kString, kSavedOmit},
                                                {"FormatVersion", kString, kSavedOmit},
                                                {"IsEdited", kBool, kNotSaved}});
    ExpectOwnKeys(TypeInfoOf<IKfOoOmitable>(), {{"Omit", kBool, kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<IKfOoOwnerBlock>(), {{"OwnerBlock", TypeInfoOf<KfOoBlock*>(), kNotSaved}});
    ExpectOwnKeys(TypeInfoOf<IKfOoTimebaseParam>(), {{"Timebase", TypeInfoOf<TimeBaseType>(), kSavedOmit},
                                                     {"Bpm", Qivx::TypeInfoOfDouble(), kSavedOmit},
                                                     {"BeatNumerator", kInt, kSavedOmit},
                                                     {"BeatDenominator", kInt, kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<IKfOoVersionControl>(), {{"FileManagedByVersionControl", kString, kGetterOnly}});
    ExpectOwnKeys(TypeInfoOf<IKfOoTimelineParam>(), {{"IsExpandSubTrack", kBool, kSavedOmit},
                                                     {"EnableSubTrack", kBool, kSavedOmit},
                                                     {"Height", kInt, kSavedOmit}});
    for (const Qivx::TypeInfo& marker : {TypeInfoOf<IKfOoFolder>(), TypeInfoOf<IKfOoLinkObjectState>(),
                                         TypeInfoOf<IKfOoTom>()})
        ExpectOwnKeys(marker, {});

    for (const Qivx::TypeInfo& type :
         {TypeInfoOf<IKfOoBusMapReferenceObject>(), TypeInfoOf<IKfOoColor>(), TypeInfoOf<IKfOoDefaultDspSetting>(),
          TypeInfoOf<IKfOoFileInfo>(), TypeInfoOf<IKfOoFolder>(), TypeInfoOf<IKfOoLinkObjectState>(),
          TypeInfoOf<IKfOoOmitable>(), TypeInfoOf<IKfOoOwnerBlock>(), TypeInfoOf<IKfOoTimebaseParam>(),
          TypeInfoOf<IKfOoTom>(), TypeInfoOf<IKfOoVersionControl>(), TypeInfoOf<IKfOoTimelineParam>()}) {
        const Qivx::ClassTypeInfo& info = Qivx::GetClassTypeInfo(type);
        SCOPED_TRACE(info.GetName());
        EXPECT_TRUE(info.IsInterface());
        EXPECT_TRUE(info.GetRecord().baseTypes.empty());
        EXPECT_EQ(Qivx::Selka::CreateObjectByTypeName(info.GetName()), nullptr);
        EXPECT_EQ(info.GetName().rfind("Qivx.QivKestoForge.KfCore.I", 0), 0u);
    }
    // Only the omission switch is listed, under "Build".
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<IKfOoOmitable>()), std::vector<std::string>{"CategoryDisplay 6"});
    EXPECT_TRUE(DescribeClassAttributes(TypeInfoOf<IKfOoColor>()).empty());
}

TEST_F(MetaKfOoInterfacesTest, CategoryHolderSavesItsSlotsAndListsThemWithoutSavingTheList)
{
    const Qivx::TypeInfo& slot = TypeInfoOf<KfOoCategory*>();
    std::vector<KeyRow> rows;
    for (int index = 0; index < 16; ++index)
        rows.push_back({"Category" + std::to_string(index), slot, kSavedOmit});
    rows.push_back({"CategoryObjects", TypeInfoOf<CategoryList>(), kOmitOnly});
    rows.push_back({"EnableDependedParent", Qivx::TypeInfoOfBool(), kSavedOmit});
    rows.push_back({"DependingParent", Qivx::TypeInfoOfBool(), kSavedOmit});
    ExpectOwnKeys(TypeInfoOf<KfOoCategoryHolder>(), rows);
    EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoCategoryHolder>()).GetRecord().baseTypes),
              std::vector<std::string>{"KfOoBase"});
}

// Slots 0, 3 and 15 are written under their own keys and read back into the
// same slots; the list view is never written.
TEST_F(MetaKfOoInterfacesTest, CategorySlotsSurviveASaveAndLoad)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    auto* voice = AddNode<KfOoCategory>(root.get(), "Voice");
    auto* music = AddNode<KfOoCategory>(root.get(), "Music");
    auto* ambience = AddNode<KfOoCategory>(root.get(), "Ambience");
    auto* holder = AddNode<KfOoCategoryHolder>(root.get(), "Holder");
    holder->SetCategoryAt(0, voice);
    holder->SetCategoryAt(3, music);
    holder->SetCategoryAt(15, ambience);
    EXPECT_EQ(holder->GetCategoryObjects(), (CategoryList{voice, music, ambience}));

    const std::string element = WrittenElement(holder);
    EXPECT_NE(element.find(" Category0=\"/Root/Voice\""), std::string::npos) << element;
    EXPECT_NE(element.find(" Category3=\"/Root/Music\""), std::string::npos) << element;
    EXPECT_NE(element.find(" Category15=\"/Root/Ambience\""), std::string::npos) << element;
    for (int index : {1, 2, 4, 14})
        EXPECT_FALSE(WritesAttribute(element, "Category" + std::to_string(index))) << element;
    EXPECT_FALSE(WritesAttribute(element, "CategoryObjects")) << element;

    ReadFile file(WrittenFile(holder));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(file.Reports(), "");
    const auto& read = static_cast<KfOoCategoryHolder&>(*file.Top());
    std::vector<std::string> slotNames;
    for (int index = 0; index < 16; ++index)
        slotNames.push_back(read.GetCategoryAt(index) ? read.GetCategoryAt(index)->GetName() : "");
    EXPECT_EQ(slotNames, (std::vector<std::string>{"/Root/Voice", "", "", "/Root/Music", "", "", "", "", "", "", "", "",
                                               "", "", "", "/Root/Ambience"}));
}

TEST_F(MetaKfOoInterfacesTest, CategoryListSetByKeyKeepsSixteenAndAnEmptyListClearsEverySlot)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    CategoryList seventeen;
    for (int index = 0; index < 17; ++index)
        seventeen.push_back(AddNode<KfOoCategory>(root.get(), QivTest::Numbered("C", index)));
    auto* holder = AddNode<KfOoCategoryHolder>(root.get(), "Holder");
    const Qivx::Reflection::Field& list =
        Qivx::GetClassTypeInfo(TypeInfoOf<KfOoCategoryHolder>()).GetField("CategoryObjects");

    list.SetValue(holder, seventeen);
    EXPECT_EQ(list.GetValue<CategoryList>(holder), CategoryList(seventeen.begin(), seventeen.begin() + 16));
    EXPECT_EQ(holder->GetCategory15(), seventeen[15]);
    EXPECT_FALSE(WritesAttribute(WrittenElement(holder), "Category16"));

    list.SetValue(holder, CategoryList{});
    EXPECT_TRUE(list.GetValue<CategoryList>(holder).empty());
    const std::string element = WrittenElement(holder);
    EXPECT_EQ(element.find(" Category"), std::string::npos) << element;
}

// Fields seen through the interface reach the interface part of any class
// that implements it; the file-state fields are never written.
TEST_F(MetaKfOoInterfacesTest, FileStateIsReadAndSetByKeyButNeverWritten)
{
    OwnedTree bank(AddNode<KfOoSoundProgramBank>(nullptr, "Bank"));
    const Qivx::TypeInfo& info = TypeInfoOf<IKfOoFileInfo>();
    InterfaceField(info, "IsEdited").SetValue(bank.get(), false);
    InterfaceField(info, "OldVersionInfo").SetValue(bank.get(), std::string("Ver.1.07.00"));
    InterfaceField(info, "VersionInfo").SetValue(bank.get(), std::string("Ver.3.54.08"));
    EXPECT_FALSE(static_cast<KfOoSoundProgramBank&>(*bank).GetIsEdited());
    EXPECT_EQ(InterfaceField(info, "OldVersionInfo").GetValue<std::string>(bank.get()), "Ver.1.07.00");

    const std::string element = WrittenElement(bank.get());
    EXPECT_NE(element.find(" VersionInfo=\"Ver.3.54.08\""), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "IsEdited")) << element;
    EXPECT_FALSE(WritesAttribute(element, "OldVersionInfo")) << element;

    // A file that holds them still sets them, for the version check to read.
    ReadFile file(ProjectFile(R"(<Selka SelkaName="Bank" IsEdited="False" OldVersionInfo="Ver.2.27.01" )"
                              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoSoundProgramBank"/>)"));
    ASSERT_NE(file.Top(), nullptr);
    const auto& read = dynamic_cast<IKfOoFileInfo&>(*file.Top());
    EXPECT_FALSE(read.GetIsEdited());
    EXPECT_EQ(read.GetOldVersionInfo(), "Ver.2.27.01");

    // Getter-only fields read by key and refuse a set.
    OwnedTree waveform(AddNode<KfOoWaveform>(nullptr, "Wave"));
    const Qivx::Reflection::Field& managed = InterfaceField(TypeInfoOf<IKfOoVersionControl>(),
                                                            "FileManagedByVersionControl");
    EXPECT_NO_THROW(managed.GetValue<std::string>(waveform.get()));
    EXPECT_FALSE(managed.HasSetter());
    OwnedTree program(AddNode<KfOoSoundProgram>(nullptr, "Program"));
    const Qivx::Reflection::Field& canEdit = InterfaceField(TypeInfoOf<IKfOoColor>(), "CanEditColor");
    EXPECT_TRUE(canEdit.GetValue<bool>(program.get()));
    EXPECT_FALSE(canEdit.HasSetter());
}

}  // namespace
