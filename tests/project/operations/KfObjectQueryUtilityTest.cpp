#include "project/operations/KfObjectQueryUtility.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Manager.h"
#include "model/KfOoTrack.h"
#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/FakeEffectPlugin.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using QivTest::AddNode;
using QivTest::OwnedTree;

// A cue sheet of cues, each with one track; links go on the tracks.
class LinkTree {
public:
    KfOoCueSynthCue* Cue(const std::string& name)
    {
        auto* cue = AddNode<KfOoCueSynthCue>(sheet, name);
        AddNode<KfOoCueSynthTrack>(cue, "Track");
        return cue;
    }
    KfOoCueSynthLink* Link(KfOoCueSynthCue* from, KfOoCueSynthCue* to)
    {
        auto* link = AddNode<KfOoCueSynthLink>(from->GetFirstChild(), "Link");
        link->SetLinkCueSynth(to);
        return link;
    }
    // `count` cues, each linking the next; the last links nothing.
    std::vector<KfOoCueSynthCue*> Chain(int count)
    {
        std::vector<KfOoCueSynthCue*> cues;
        for (int index = 0; index < count; ++index) {
            // Appended rather than `"C" + ...`: g++ 12 reports a false -Wrestrict there.
            std::string name = "C";
            name += std::to_string(index);
            cues.push_back(Cue(name));
            if (index > 0)
                Link(cues[index - 1], cues[index]);
        }
        return cues;
    }

    OwnedTree root{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    KfOoProjectV2* project = AddNode<KfOoProjectV2>(root.get(), "Project");
    KfOoCueSheet* sheet = AddNode<KfOoCueSheet>(root.get(), "Sheet");
};

TEST(ObjectQueryUtilityProject, CircularLinksAreFoundThroughEveryLinkBelowTheTarget)
{
    LinkTree tree;
    KfOoCueSynthCue* owner = tree.Cue("Owner");
    KfOoCueSynthCue* target = tree.Cue("Target");
    EXPECT_FALSE(HasCircularLink(owner, target));

    // The second of two links below the target refers back to the owner.
    tree.Link(target, tree.Cue("Elsewhere"));
    tree.Link(target, owner);
    EXPECT_TRUE(HasCircularLink(owner, target));
    EXPECT_FALSE(HasCircularLink(nullptr, nullptr));
}

TEST(ObjectQueryUtilityProject, LinkChainsAreFollowedEightObjectsDeep)
{
    LinkTree tree;
    KfOoCueSynthCue* owner = tree.Cue("Owner");
    // Target, link, cue, link, ...: the fourth link is the last one examined.
    std::vector<KfOoCueSynthCue*> reached = tree.Chain(4);
    tree.Link(reached.back(), owner);
    EXPECT_TRUE(HasCircularLink(owner, reached.front()));

    std::vector<KfOoCueSynthCue*> tooLong = tree.Chain(5);
    tree.Link(tooLong.back(), owner);
    EXPECT_FALSE(HasCircularLink(owner, tooLong.front()));
}

TEST(ObjectQueryUtilityProject, ExternalLinksAreFollowedToTheCueTheyName)
{
    LinkTree tree;
    KfOoCueSynthCue* owner = tree.Cue("Owner");
    owner->SetCueID(7);
    auto* otherSheet = AddNode<KfOoCueSheet>(tree.root.get(), "Other");
    auto* target = AddNode<KfOoCueSynthCue>(otherSheet, "Target");
    auto* external = AddNode<KfOoCueSynthExternalSynthLink>(AddNode<KfOoCueSynthTrack>(target, "Track"), "Owner");
    external->SetLinkCueSheet(tree.sheet);
    external->SetExternalLinkCueId(7);
    EXPECT_TRUE(HasCircularLink(owner, target));
    external->SetExternalLinkCueId(8);
    EXPECT_FALSE(HasCircularLink(owner, target));
}

TEST(ObjectQueryUtilityProject, StoredParametersReachTheLiveInstanceInOrder)
{
    EffectPluginManager manager;
    auto kind = QivTest::InstallFakePluginKind(manager);
    manager.RegisterPlugin(QivTest::FakePluginDescription("Echo", "Q", 3));
    kind->SetInitialParameters("Echo", {{"Mix", 0.0f}, {"Time", 0.0f}});
    const auto instance = manager.GetPluginIDWithCreatePluginIntance("Echo", "Q", 3, "");
    ASSERT_NE(instance, 0u);

    KfOoDspFxCustomPlugin effect;
    effect.SetParameters({{"ignored", 0.25f}, {"names", 0.75f}});
    ApplyPluginParameters(&manager, &effect);
    EXPECT_TRUE(kind->GetRecord().parameterSets.empty()) << "no instance yet";

    effect.SetFxInstanceID(static_cast<int>(instance));
    ApplyPluginParameters(&manager, &effect);
    ASSERT_EQ(kind->GetRecord().parameterSets.size(), 2u);
    EXPECT_EQ(kind->GetRecord().parameterSets[0].index, 0);
    EXPECT_FLOAT_EQ(kind->GetRecord().parameterSets[0].value, 0.25f);
    EXPECT_EQ(kind->GetRecord().parameterSets[1].index, 1);
    EXPECT_FLOAT_EQ(manager.GetParameterValue(instance, 1), 0.75f);
    ApplyPluginParameters(nullptr, &effect);
    ApplyPluginParameters(&manager, nullptr);
}

TEST(ObjectQueryUtilityProject, PreviewQueriesReadTheCoreManagersTree)
{
    QivTest::ProjectTestContext context;
    KfCoreManager& core = context.Core();
    auto* root = AddNode<KfOoKestoForgeV2Root>(nullptr, "Root");
    core.GetSelka2Manager()->SetRoot(root);
    auto* settings = AddNode<KfOoUserSettings>(root, "User");
    auto* maps = AddNode<KfOoTargetPreviewSettingMapFolder>(settings, "Maps");
    KfOoTargetConfigPc pc;

    EXPECT_TRUE(IsLocalPreviewTarget(&core, &pc)) << "nothing mapped: the local address";
    EXPECT_TRUE(IsLocalPreviewTarget(nullptr, &pc));
    EXPECT_THROW(IsConnectInteriorLibrary(&core, &pc), std::runtime_error);

    auto* preview = new KfOoTargetPreviewSettingPc();
    preview->SetIpAddress("192.168.0.9");
    preview->SetIsConnectInteriorLibrary(false);
    auto* previews = new KfOoTargetPreviewSettingFolder();
    Qivx::Selka::AppendChild(previews, preview);
    core.SetPreviewSettings(previews);
    auto* map = AddNode<KfOoTargetPreviewSettingMap>(maps, "Map");
    map->SetTargetConfigUniqId(pc.GetOoUniqId());
    map->SetPreviewSettingsUniqId(preview->GetOoUniqId());
    map->SetPreviewSettings(preview);
    EXPECT_FALSE(IsLocalPreviewTarget(&core, &pc));
    EXPECT_FALSE(IsConnectInteriorLibrary(&core, &pc));
    preview->SetIpAddress("127.0.0.2");
    EXPECT_TRUE(IsLocalPreviewTarget(&core, &pc));

    map->SetPreviewSettings(nullptr);
    core.SetPreviewSettings(nullptr);
    Qivx::Selka::DeleteTree(previews);
}

TEST(ObjectQueryUtilityProject, CsvReadErrorsAreLoggedAsErrors)
{
    QivTest::ProjectTestContext context;
    ReportCsvReadError(&context.Core(), nullptr, 1, "line 4: no such field");
    EXPECT_EQ(context.LinesOfLevel(KfLogError), (std::vector<std::string>{"Error: \"line 4: no such field\""}));
    ReportCsvReadError(nullptr, nullptr, 1, "dropped");
}

} // namespace
