#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build/orchestration/descriptions/KfMakeFileIntermediateInfo.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "tests/build/orchestration/DescriptionTestSupport.h"

namespace QivBuildTest {

// A category of a class of its own, which an exact search passes over.
// Outside the anonymous namespace: the class macro's type name would be an
// unused constant there.
class DerivedCategory : public Qivx::Zel2::QivKestoForge::KfCore::KfOoCategory {
    QIV_SELKA_OBJECT(DerivedCategory, "QivTest.DerivedCategory")
};

} // namespace QivBuildTest

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Record = Qivx::Zel2::QivKestoForge::KfMakeBinary::KfMakeKestoFile::KfMakeFileIntermediateInfo;
using QivBuildTest::DerivedCategory;
using QivTest::AddChild;
using QivTest::Names;

TEST(BuildDescriptionRecord, GathersTheConfigurationAndTheCuesInTreeOrder)
{
    QivBuildTest::DescriptionProject tree;
    auto* sound = Qivx::Selka::FindChildOf<KfOoCategoryGroup>(Qivx::Selka::FindChildOf<KfOoCategoryFolder>(tree.global));
    AddChild<DerivedCategory>(sound, "Derived");
    auto* groups = Qivx::Selka::FindChildOf<KfOoVoiceLimitGroupFolder>(tree.global);
    AddChild<KfOoVoiceLimitGroup>(AddChild<KfOoVoiceLimitGroupFolder>(groups, "Nested"), "deep");
    auto* battle = Qivx::Selka::FindChildOf<KfOoDspSetting>(Qivx::Selka::FindChildOf<KfOoDspSettingFolder>(tree.global));
    AddChild<KfOoDspBus>(AddChild<KfOoDspSettingSnapshot>(battle, "Storm"), "InSnapshot");
    AddChild<KfOoDspBusMaster>(battle, "MasterOut");

    Record record(&tree.context.Core());
    EXPECT_EQ(record.GetProject(), tree.project);
    EXPECT_EQ(record.GetGlobalFolder(), tree.global);
    std::vector<std::string> categories;
    for (const auto& [group, list] : record.GetCategories())
        categories.push_back(group->GetName() + ":" + testing::PrintToString(Names(list)));
    EXPECT_EQ(categories, (std::vector<std::string>{"Sound:{ \"BGM\", \"SE\" }", "Voice:{ \"Lines\" }"}));
    EXPECT_EQ(Names(record.GetVoiceLimitGroups()), (std::vector<std::string>{"b", "a", "ab", "deep"}));
    EXPECT_EQ(Names(record.GetDspSettings()), (std::vector<std::string>{"Battle", "Quiet"}));
    // Only the setting's own direct buses of the bus class itself.
    EXPECT_EQ(Names(*record.GetBuses().Find(battle)), (std::vector<std::string>{"Master", "Reverb"}));
    EXPECT_EQ(Names(*record.GetSnapshots().Find(battle)), (std::vector<std::string>{"Calm", "Storm"}));
    ASSERT_EQ(record.GetSelectors().size(), 1u);
    EXPECT_EQ(Names(record.GetSelectors().Entries()[0].second), (std::vector<std::string>{"Grass", "Stone"}));
    EXPECT_EQ(Names(record.GetGameVariables()), std::vector<std::string>{"g"});
    EXPECT_EQ(Names(record.GetGlobalTavens()), std::vector<std::string>{"DistanceFade"});
    EXPECT_EQ(Names(record.GetTavenControls()), (std::vector<std::string>{"Distance", "Speed"}));
    EXPECT_EQ(Names(record.GetOutputPorts()), std::vector<std::string>{"Main"});
    EXPECT_TRUE(record.GetKavuns().empty());
    // Every cue of a cue sheet, omitted and private ones too; an empty cue
    // sheet has its entry.
    ASSERT_NE(record.GetCuesOf(tree.voice), nullptr);
    EXPECT_EQ(Names(*record.GetCuesOf(tree.voice)), (std::vector<std::string>{"Hello", "Shout", "Omitted", "Secret"}));
    ASSERT_NE(record.GetCuesOf(tree.deep), nullptr);
    EXPECT_TRUE(record.GetCuesOf(tree.deep)->empty());
    EXPECT_EQ(record.GetCuesOf(nullptr), nullptr);
    EXPECT_TRUE(record.GetErrorText().empty());
}

TEST(BuildDescriptionRecord, MissingFoldersLeaveTheirMembersEmpty)
{
    QivBuildTest::DescriptionProject tree;
    auto* selectors = Qivx::Selka::FindChildOf<KfOoSelectorFolder>(tree.global);
    Qivx::Selka::Detach(selectors);
    Qivx::Selka::DeleteTree(selectors);
    const Record withoutSelectors(&tree.context.Core());
    EXPECT_TRUE(withoutSelectors.GetSelectors().empty());
    EXPECT_FALSE(withoutSelectors.GetCategories().empty());

    Qivx::Selka::Detach(tree.global);
    Record withoutGlobals(&tree.context.Core());
    Qivx::Selka::AppendChild(tree.root, tree.global);
    EXPECT_EQ(withoutGlobals.GetGlobalFolder(), nullptr);
    EXPECT_TRUE(withoutGlobals.GetCategories().empty());
    EXPECT_TRUE(withoutGlobals.GetDspSettings().empty());
    EXPECT_TRUE(withoutGlobals.GetBuses().empty());
    EXPECT_NE(withoutGlobals.GetCuesOf(tree.voice), nullptr);

    Record withoutProject(nullptr);
    EXPECT_EQ(withoutProject.GetProject(), nullptr);
    EXPECT_EQ(withoutProject.GetCuesOf(tree.voice), nullptr);
}

TEST(BuildDescriptionRecord, SplitString)
{
    struct Case {
        const char* text;
        const char* separator;
        bool all;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", "=", true, {}},
        {"plain", "=", true, {"plain"}},
        {"x=y=z", "=", false, {"x", "y=z"}},
        {"x=y=z", "=", true, {"x", "y", "z"}},
        {"a,,b,", ",", true, {"a", "", "b", ""}},
        {"a::b", "::", true, {"a", "b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces{"stale"};
        Record::SplitString(c.text, c.separator, pieces, c.all);
        EXPECT_EQ(pieces, c.pieces) << c.text << " at " << c.separator;
    }
}

TEST(BuildDescriptionRecord, SaveFileReplacesThroughATemporaryFile)
{
    QivBuildTest::WorkerProject tree;
    Record record(&tree.context.Core());
    const std::string path = tree.Path("/Game_kcf.json");
    ASSERT_TRUE(record.SaveFile(path, "[1]\n")) << record.GetErrorText();
    QivBuildTest::SetOldTime(path);
    const QDateTime before = QivBuildTest::ModifiedAt(path);
    EXPECT_TRUE(record.SaveFile(path, "[1]\n"));
    EXPECT_EQ(QivBuildTest::ModifiedAt(path), before);
    EXPECT_TRUE(record.SaveFile(path, "[2]\n"));
    EXPECT_EQ(QivBuildTest::ReadFileBytes(path), "[2]\n");
    EXPECT_TRUE(record.GetErrorText().empty());

    EXPECT_FALSE(record.SaveFile(tree.Path("/missing/Game_kcf.json"), "[1]\n"));
    EXPECT_EQ(record.GetErrorText().rfind("[CreateKcfJsonFile] Failed to SaveFile \"", 0), 0u)
        << record.GetErrorText();
    EXPECT_EQ(tree.FilesOnDisk(), std::vector<std::string>{"/Game_kcf.json"});
}

} // namespace
