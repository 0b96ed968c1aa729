#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FieldBuilder.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfOoBeatSync.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::AddNode;
using QivTest::OwnedTree;

namespace {

template <class C>
void RegisterClass(Qivx::Reflection::FieldMap fields)
{
    std::vector<Qivx::TypeInfo> bases = {Qivx::TypeInfoOf<Qivx::Selka::Selka2Object>()};
    std::vector<Qivx::Attribute*> attributes;
    Qivx::Selka::RegisterObjectCreator(C::kTypeName, &C::Create);
    Qivx::RegisterClassTypeInfo(Qivx::TypeInfoOf<C>(), C::kTypeName, fields, bases, attributes, false);
}

// Just enough of the beat-sync classes' registration for a file to be
// written and read: the label reference and the beat list text.
void RegisterBeatSyncClasses()
{
    static const bool registered = [] {
        using Qivx::Reflection::make_accessor_field;
        Qivx::Selka::RegisterSelka2ObjectClass();
        Qivx::Reflection::FieldMap syncFields;
        syncFields.emplace("TargetLabel", make_accessor_field<KfOoBeatSync>("TargetLabel", &KfOoBeatSync::GetTargetLabel,
                                                                            &KfOoBeatSync::SetTargetLabel, true, {}));
        RegisterClass<KfOoBeatSync>(std::move(syncFields));
        RegisterClass<KfOoBeatSyncLabel>({});
        Qivx::Reflection::FieldMap paramFields;
        paramFields.emplace("BeatListStr",
                            make_accessor_field<KfOoBeatSyncParam>("BeatListStr", &KfOoBeatSyncParam::GetBeatListStr,
                                                                   &KfOoBeatSyncParam::SetBeatListStr, true, {}));
        RegisterClass<KfOoBeatSyncParam>(std::move(paramFields));
        return true;
    }();
    (void)registered;
}

} // namespace

TEST(KfOoBeatSyncTest, NewBeatSyncParamPlaysFourFourAtOneTwentyOnEveryBeat)
{
    KfOoBeatSyncParam param;
    EXPECT_EQ(param.GetBpm(), 120.0);
    EXPECT_EQ(param.GetBeatNumerator(), 4);
    EXPECT_EQ(param.GetBeatDenominator(), 4);
    EXPECT_EQ(param.GetNumWaitStartAction(), WaitStartAction::One);
    EXPECT_TRUE(param.GetEnableCallback());
    EXPECT_EQ(param.GetDelayTimeMS(), 0.0);
    EXPECT_EQ(param.GetSyncType(), SyncParamTypes::Beat);
    EXPECT_EQ(param.GetBeatList(), std::vector<int>(32, 1));
    EXPECT_EQ(param.GetBeatListStr(), std::string(32, '1'));
    EXPECT_EQ(param.GetObjectColor(), QivColor(254, 243, 189));
    EXPECT_FALSE(param.GetCanEditColor());
    EXPECT_STREQ(KfOoBeatSyncParam::GetDefaultName(), "BeatSyncParam");
}

TEST(KfOoBeatSyncTest, BeatListAndItsText)
{
    struct Case {
        std::vector<int> list;
        const char* text;
    };
    // Only an entry of 1 is an active beat position.
    const Case fromList[] = {
        {{2, 1, 0}, "010"},
        {{}, ""},
        {{1, 1, -1, 9}, "1100"},
    };
    for (const Case& c : fromList) {
        KfOoBeatSyncParam param;
        param.SetBeatList(c.list);
        EXPECT_EQ(param.GetBeatListStr(), c.text);
    }

    // Every digit is one entry; anything else is skipped.
    const Case fromText[] = {
        {{0}, "0"},
        {{}, ""},
        {{1, 0, 1, 1}, "1011"},
        {{2, 9}, "29"},
        {{1, 0, 1}, "1, 0-x1\n"},
        {{}, "on"},
    };
    for (const Case& c : fromText) {
        KfOoBeatSyncParam param;
        param.SetBeatListStr(c.text);
        EXPECT_EQ(param.GetBeatList(), c.list) << c.text;
    }

    // A text of ones and zeros comes back as it was written.
    KfOoBeatSyncParam param;
    param.SetBeatListStr("10010110");
    EXPECT_EQ(param.GetBeatListStr(), "10010110");
}

TEST(KfOoBeatSyncTest, PermissionsOfTheBeatSyncClasses)
{
    KfOoBeatSync sync;
    KfOoSyncParam syncParam;
    KfOoBeatSyncParam beatParam;
    KfOoBeatSyncLabel label;
    KfOoBeatSyncLabelFolder folder;
    struct Case {
        const char* name;
        const KfOoBase& object;
        bool canDelete, canDuplicate, canCopy, canRename;
    };
    const Case cases[] = {
        {"sync", sync, true, false, true, true},
        {"sync param", syncParam, false, false, false, false},
        {"beat sync param", beatParam, true, false, true, true},
        {"label", label, true, true, true, true},
        {"label folder", folder, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object.CanDelete(), c.canDelete);
        EXPECT_EQ(c.object.CanDuplicate(), c.canDuplicate);
        EXPECT_EQ(c.object.CanCopy(), c.canCopy);
        EXPECT_EQ(c.object.CanRename(), c.canRename);
        EXPECT_TRUE(c.object.IsEditable("SyncType") && c.object.IsFieldVisible("SyncType"));
    }

    folder.SetName("Folder");
    folder.SetDisplayName("Labels");
    EXPECT_EQ(folder.GetName(), "Folder");
    EXPECT_EQ(folder.GetDisplayName(), "Labels");
    EXPECT_STREQ(KfOoBeatSyncLabelFolder::GetDefaultName(), "BeatSyncLabelFolder");
    EXPECT_STREQ(KfOoBeatSyncLabel::GetDefaultName(), "BeatSyncLabel");
}

TEST(KfOoBeatSyncTest, BeatSyncIsWrittenAndReadUnderItsTrackTypeName)
{
    RegisterBeatSyncClasses();
    OwnedTree sync(AddNode<KfOoBeatSync>(nullptr, "Sync"));
    auto* label = AddNode<KfOoBeatSyncLabel>(sync.get(), "Battle");
    AddNode<KfOoBeatSyncParam>(sync.get(), "Param")->SetBeatListStr("1011");
    static_cast<KfOoBeatSync*>(sync.get())->SetTargetLabel(label);

    std::string written;
    EXPECT_TRUE(QivTest::XmlRoundTrip(sync.get(), &written));
    EXPECT_NE(written.find("SelkaType=\"Qivx.QivKestoForge.KfCore.KfOoBeatSyncTrack\""), std::string::npos);
    EXPECT_NE(written.find("BeatListStr=\"1011\""), std::string::npos);

    OwnedTree created(Qivx::Selka::CreateObjectByTypeName("Qivx.QivKestoForge.KfCore.KfOoBeatSyncTrack"));
    EXPECT_NE(dynamic_cast<KfOoBeatSync*>(created.get()), nullptr);
}

TEST(KfOoBeatSyncTest, CopyValuesTakesOnlyTheSameClass)
{
    KfOoBeatSyncLabel label;
    label.SetName("Battle");
    KfOoBeatSync sync;
    sync.SetName("Sync");
    sync.SetTargetLabel(&label);
    EXPECT_FALSE(sync.CopyValues(&label));
    EXPECT_EQ(sync.GetName(), "Sync");
    EXPECT_EQ(sync.GetTargetLabel(), &label);

    KfOoBeatSyncParam source;
    source.SetBpm(90.0);
    source.SetBeatListStr("101");
    source.SetNumWaitStartAction(WaitStartAction::Unlimit);
    KfOoBeatSyncParam target;
    ASSERT_TRUE(target.CopyValues(&source));
    EXPECT_EQ(target.GetBpm(), 90.0);
    EXPECT_EQ(target.GetBeatListStr(), "101");
    EXPECT_EQ(target.GetNumWaitStartAction(), WaitStartAction::Unlimit);
    EXPECT_FALSE(target.GetCanEditColor());
}
