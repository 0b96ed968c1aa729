#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build/convert/KfMakeBinaryItemBase.h"
#include "build/convert/KfMakeKcbItemBase.h"
#include "build/convert/KfMakeKcfItemBase.h"
#include "build/tom/KfTomObjects.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoTaven.h"
#include "registry/KfBuildMessageTexts.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using KfMakeBinary::ConfigItem::FormatVersion;
using KfMakeBinary::ConfigItem::KfMakeBinaryItemBase;
using KfMakeBinary::ConfigItem::SortedCopy;
using KfMakeBinary::KcbItem::KfMakeKcbItemBase;
using KfMakeBinary::KcfItem::KfMakeKcfItemBase;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

class KfMakeItemBase : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        KfLocalize::KfLocalizeBuilds::RegisterBuildMessages();
        Qivx::SprockQt::Attributes::SetLocalizeLanguage("en_US");
    }
    static void TearDownTestSuite() { Qivx::SprockQt::Attributes::SetLocalizeLanguage(""); }

    // An item whose three channels record what reaches them.
    KfMakeBinaryItemBase RecordingItem()
    {
        KfMakeBinaryItemBase item;
        item.SetMessageCallback([this](const std::string& text) { messages.push_back(text); });
        item.SetWarningCallback([this](const std::string& text) { warnings.push_back(text); });
        item.SetDebugCallback([this](const std::string& text) { debugs.push_back(text); });
        return item;
    }

    std::vector<std::string> messages;
    std::vector<std::string> warnings;
    std::vector<std::string> debugs;
};

TEST_F(KfMakeItemBase, ReportsGoToTheChannelTheCallNames)
{
    const KfMakeBinaryItemBase item = RecordingItem();
    // A warning text reported as a message stays on the message channel.
    item.ReportMessageId(BuildMessage::CurrentConfigNotFound);
    item.ReportMessageWithArgs(BuildMessage::DuplicatedCategoryId, {"12"});
    item.ReportWarningWithArgs(BuildMessage::TavenWithoutGraph, {"/Global/Curve"});
    item.ReportWarning("WARN#plain");
    item.ReportMessage("ERR#plain");

    EXPECT_EQ(messages, (std::vector<std::string>{
                            "WARN#The current Config can not be found. It creates with specified value.",
                            "ERR#Category ID:\"12\" is duplicated.", "ERR#plain"}));
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "WARN#There is no graph in TAVEN. This TAVEN is not exported.(/Global/Curve)",
                            "WARN#plain"}));
    EXPECT_TRUE(debugs.empty());
}

TEST_F(KfMakeItemBase, ReportsOnEmptyChannelsAreDroppedAndStillTakeTheArguments)
{
    const KfMakeBinaryItemBase item;
    std::vector<std::string> arguments{"a", "b"};
    item.ReportMessageWithArgs(BuildMessage::OutputPortForChannelConfigMissing, std::move(arguments));
    EXPECT_TRUE(arguments.empty());
    arguments = {"c"};
    item.ReportWarningWithArgs(BuildMessage::DuplicatedCategoryId, std::move(arguments));
    EXPECT_TRUE(arguments.empty());
    item.ReportMessage("ERR#nobody listens");
    item.ReportMessageId(BuildMessage::CurrentConfigNotFound);
}

TEST_F(KfMakeItemBase, ChildItemsCopyChannelsRootsAndVersions)
{
    KfMakeBinaryItemBase parent = RecordingItem();
    parent.SetWarningCallback(nullptr);
    parent.SetConfig(KfMakeBinary::ConfigItem::NewTomConfigRoot());
    parent.SetKcfFormatVersion(FormatVersion::FromPacked(0x02030405));

    const KfMakeBinaryItemBase child(parent);
    EXPECT_FALSE(child.GetWarningCallback()) << "an empty channel stays empty";
    child.ReportMessage("from the child");
    child.GetDebugCallback()("DEBUG#trace");
    EXPECT_EQ(messages, std::vector<std::string>{"from the child"});
    EXPECT_EQ(debugs, std::vector<std::string>{"DEBUG#trace"});
    EXPECT_EQ(child.GetConfig(), parent.GetConfig());
    EXPECT_EQ(child.GetKcfFormatVersion(), (FormatVersion{2, 3, 4, 5}));
    EXPECT_TRUE(child.GetKcbFormatVersion().IsUnknown());
}

TEST_F(KfMakeItemBase, SettingAChannelEmptiesTheArgument)
{
    KfMakeBinaryItemBase item;
    KfMakeBinary::ConfigItem::TextCallback callback = [](const std::string&) {};
    item.SetMessageCallback(std::move(callback));
    EXPECT_FALSE(callback);
    EXPECT_TRUE(item.GetMessageCallback());
}

TEST_F(KfMakeItemBase, NewObjectsGoUnderTheCueSheetFirstAndNowhereWithoutARoot)
{
    KfMakeBinaryItemBase none;
    EXPECT_EQ(none.NewBuildObject<KfTomCue>(), nullptr);

    KfMakeBinaryItemBase item;
    item.SetConfig(KfMakeBinary::ConfigItem::NewTomConfigRoot());
    item.SetCueSheet(KfMakeBinary::ConfigItem::NewTomCueSheetRoot());
    KfTomCue* cue = item.NewBuildObject<KfTomCue>();
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(cue->GetHeaderVisibility(), 1) << "made with its defaults";

    // Dropping the configuration first shows the object was not its.
    std::weak_ptr<KfTomConfig> config = item.GetConfig();
    item.SetConfig(nullptr);
    EXPECT_TRUE(config.expired());
    cue->SetCueId(5);
}

TEST(FormatVersion, UnknownCountsAsNewerAndPartsCompareInOrder)
{
    const FormatVersion fixed{2, 5, 0, 0};
    struct Case {
        FormatVersion version;
        bool atLeast;
    };
    for (const Case& c : {Case{{2, 5, 0, 0}, true}, Case{{2, 4, 9, 9}, false}, Case{{3, 0, 0, 0}, true},
                          Case{{2, 5, 0, 1}, true}, Case{{1, 9, 9, 9}, false}, Case{{}, true},
                          Case{{2, -1, 0, 0}, true}}) {
        EXPECT_EQ(c.version.IsAtLeast(fixed), c.atLeast)
            << c.version.Major << "." << c.version.Minor << "." << c.version.Patch << "." << c.version.Build;
    }
    EXPECT_EQ(FormatVersion::FromPacked(0xFF000102), (FormatVersion{255, 0, 1, 2}));
}

TEST(SortedCopy, OrdersACopyAndLeavesTheInput)
{
    KfTomStringValue b, a, c;
    b.SetStringValue("b");
    a.SetStringValue("a");
    c.SetStringValue("c");
    const std::vector<KfTomStringValue*> input{&b, &a, &c};
    const auto byText = [](const KfTomStringValue* x, const KfTomStringValue* y) {
        return x->GetStringValue() < y->GetStringValue();
    };
    EXPECT_EQ(SortedCopy(input, byText), (std::vector<KfTomStringValue*>{&a, &b, &c}));
    EXPECT_EQ(input, (std::vector<KfTomStringValue*>{&b, &a, &c}));
    EXPECT_TRUE(SortedCopy(std::vector<KfTomStringValue*>{}, byText).empty());
    EXPECT_EQ(SortedCopy(std::vector<KfTomStringValue*>{&c}, byText), std::vector<KfTomStringValue*>{&c});
}

TEST(KfMakeKcfItemBase, ItemsOfOneConversionShareTheirState)
{
    KfMakeKcfItemBase prototype;
    prototype.SetProperties(std::make_shared<KfMakeKcfItemBase::ConvertPropertys>());
    const KfMakeKcfItemBase::ConvertPropertys& fresh = *prototype.GetProperties();
    EXPECT_EQ(fresh.Succeeded, 1);
    EXPECT_EQ(fresh.SettingWorkSize, 0);
    EXPECT_EQ(fresh.MaxSettingWorkSize, 0);
    EXPECT_TRUE(fresh.CategoryWork.empty() && fresh.CategoriesById.empty());

    const KfMakeKcfItemBase item(prototype);
    const KfMakeKcfItemBase grandchild(item);
    grandchild.GetProperties()->Succeeded = 0;
    EXPECT_EQ(prototype.GetProperties()->Succeeded, 0);

    const KfMakeKcfItemBase unset;
    EXPECT_EQ(unset.GetProperties(), nullptr);
    EXPECT_EQ(unset.GetEffectPluginHost(), nullptr);
}

TEST(KfMakeKcbItemBase, ChildItemsShareStateAndCachesButNotFromTheConfigurationSide)
{
    KfMakeKcbItemBase first;
    first.SetProperties(std::make_shared<KfMakeKcbItemBase::ConvertPropertys>());
    first.SetHashTables(std::make_shared<KfMakeKcbItemBase::HashTables>());
    first.SetCueSheet(KfMakeBinary::ConfigItem::NewTomCueSheetRoot());
    EXPECT_TRUE(first.GetProperties()->Succeeded);
    EXPECT_TRUE(first.GetProperties()->SynthCreated);
    EXPECT_FALSE(first.GetProperties()->PreviewBuild);

    const KfMakeKcbItemBase child(first);
    auto* generator = child.NewBuildObject<KfTomSoundGenerator>();
    child.GetHashTables()->SoundGeneratorByKey["material"] = generator;
    child.GetProperties()->Succeeded = false;
    EXPECT_EQ(first.GetHashTables()->SoundGeneratorByKey.at("material"), generator);
    EXPECT_FALSE(first.GetProperties()->Succeeded);

    const KfMakeBinaryItemBase& configSide = first;
    const KfMakeKcbItemBase fromConfigSide(configSide);
    EXPECT_EQ(fromConfigSide.GetCueSheet(), first.GetCueSheet());
    EXPECT_EQ(fromConfigSide.GetProperties(), nullptr);
    EXPECT_EQ(fromConfigSide.GetHashTables(), nullptr);
}

TEST(KfMakeKcbItemBase, ConfigurationReferencesAreFoundBeforeAdded)
{
    KfMakeKcbItemBase item;
    item.SetCueSheet(KfMakeBinary::ConfigItem::NewTomCueSheetRoot());
    KfTomCueSheet& sheet = *item.GetCueSheet();

    EXPECT_EQ(item.FindOrAddKcfReference(sheet, 3, "Voice", 7), 0);
    EXPECT_EQ(item.FindOrAddKcfReference(sheet, 12, "Mixer", std::nullopt, "Loud"), 1);
    EXPECT_EQ(item.FindOrAddKcfReference(sheet, 3, "Voice", 7), 0) << "same kind and values";
    EXPECT_EQ(item.FindOrAddKcfReference(sheet, 3, "Voice"), 0) << "an absent id is not compared";
    EXPECT_EQ(item.FindOrAddKcfReference(sheet, 3, "Voice", 8), 2);
    EXPECT_EQ(item.FindOrAddKcfReference(sheet, 4, "Voice"), 3) << "another kind";
    ASSERT_EQ(sheet.GetKcfReferences().size(), 4u);
    const KfTomKcfReference& snapshot = *sheet.GetKcfReferences()[1];
    EXPECT_EQ(snapshot.GetName2(), "Loud");
    EXPECT_EQ(snapshot.GetId(), -1);

    KfMakeKcbItemBase rootless;
    KfTomCueSheet loose;
    EXPECT_EQ(rootless.FindOrAddKcfReference(loose, 1, "x"), kNoIndex16);
    EXPECT_TRUE(loose.GetKcfReferences().empty());
}

TEST(KfMakeKcbItemBase, PalletsComeFromTheCueAndItsFoldersBelowTheSheet)
{
    using namespace Qivx::Zel2::QivKestoForge::KfCore;
    QivTest::OwnedTree sheet(QivTest::AddNode<KfOoCueSheet>(nullptr, "Sheet"));
    QivTest::AddNode<KfOoParamPallet>(sheet.get(), "OfSheet");
    auto* outer = QivTest::AddNode<KfOoCueFolder>(sheet.get(), "Outer");
    auto* outerPallet = QivTest::AddNode<KfOoParamPallet>(outer, "OfOuter");
    auto* inner = QivTest::AddNode<KfOoCueFolder>(outer, "Inner");
    std::vector<KfOoCueSynthCue*> cues;
    for (int i = 0; i < 3; ++i)
        cues.push_back(QivTest::AddNode<KfOoCueSynthCue>(inner, "Cue" + std::to_string(i)));
    auto* innerPallet = QivTest::AddNode<KfOoParamPallet>(inner, "OfInner");
    auto* ownPallet = QivTest::AddNode<KfOoParamPallet>(cues[1], "OfCue");

    KfMakeKcbItemBase uncached;
    KfMakeKcbItemBase cached;
    cached.SetHashTables(std::make_shared<KfMakeKcbItemBase::HashTables>());
    using Pallets = std::vector<KfOoParamPallet*>;
    for (const KfMakeKcbItemBase* item : {&uncached, &cached}) {
        // The farthest first; the sheet's own are not the cue's.
        EXPECT_EQ(item->CollectParamPallets(cues[1], true), (Pallets{outerPallet, innerPallet, ownPallet}));
        EXPECT_EQ(item->CollectParamPallets(cues[0], true), (Pallets{outerPallet, innerPallet}));
        EXPECT_EQ(item->CollectParamPallets(cues[1], false), Pallets{ownPallet});
    }
    // The folders were looked at once for all the cues; a cue's own
    // pallets are read each time.
    EXPECT_EQ(cached.GetHashTables()->PalletsOfAncestor.size(), 2u);
}

} // namespace
