#include "project/KfReferenceSearch.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "registry/KfClassAttributes.h"
#include "tests/project/ProjectSaveTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::Zel2::QivKestoForge::KfAttributes::KfLinkedFieldAttribute;
using Objects = std::vector<Selka2Object*>;

class ReferenceSearchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(project_.Root(), nullptr); }

    Objects ReferringTo(Selka2Object* target)
    {
        Objects found;
        KfSearchObjectUtility::GetReferringObjects(project_.Root(), found, target);
        return found;
    }
    KfOoCueSynthCue* Cue(const std::string& name) { return dynamic_cast<KfOoCueSynthCue*>(project_.Named(name)); }
    KfOoProjectV2* Project() { return KfSearchObjectUtility::GetProject(project_.Root()); }
    KfOoCueSynthExternalSynthLink* ExternalLink(Selka2Object* cue, const std::string& name, unsigned id,
                                                Selka2Object* cueSheet)
    {
        auto* link = QivTest::AddChild<KfOoCueSynthExternalSynthLink>(cue, name);
        link->SetExternalLinkCueName(name);
        link->SetExternalLinkCueId(id);
        link->SetLinkCueSheet(dynamic_cast<KfOoCueSheet*>(cueSheet));
        return link;
    }

    QivTest::LoadedSampleProject project_;
};

TEST_F(ReferenceSearchTest, FindsWhatRefersToABusOrACue)
{
    Selka2Object* reverb = project_.At("GlobalSettings/MixerFolder/Mixer/Reverb");
    Selka2Object* snapshotReverb = project_.At("GlobalSettings/MixerFolder/Mixer/Indoor/Reverb");
    Selka2Object* master = project_.At("GlobalSettings/MixerFolder/Mixer/MasterOut");
    auto* first = QivTest::AddChild<KfOoDspBusLink>(master, "ToReverb");
    auto* second = QivTest::AddChild<KfOoDspBusLink>(master, "ToReverbAgain");
    auto* other = QivTest::AddChild<KfOoDspBusLink>(master, "ToSnapshot");
    first->SetBusSend(dynamic_cast<KfOoDspBus*>(reverb));
    second->SetBusSend(dynamic_cast<KfOoDspBus*>(reverb));
    other->SetBusSend(dynamic_cast<KfOoDspBus*>(snapshotReverb));

    EXPECT_EQ(ReferringTo(reverb), (Objects{first, second}));
    EXPECT_EQ(ReferringTo(snapshotReverb), Objects{other});
    // The sample's bookmarks refer to cues through an attribute of a base class.
    EXPECT_EQ(ReferringTo(Cue("Title")), Objects{project_.At("Bookmarks/Title theme")});
    EXPECT_EQ(ReferringTo(Cue("Footstep")), Objects{});

    // A root that is the top of its tree is not tested itself.
    Objects found;
    GetObjectListRefferedImpl(first, found, {reverb}, GetLinkedFieldAttributesOf(reverb));
    EXPECT_EQ(found, Objects{first});
}

TEST_F(ReferenceSearchTest, DerivedReferringClassesCountOnlyWhenTheAttributeSaysSo)
{
    auto* reverb = dynamic_cast<KfOoDspBus*>(project_.At("GlobalSettings/MixerFolder/Mixer/Reverb"));
    // A plug-in effect takes its side-chain input field from its base class.
    auto* plugin = QivTest::AddChild<KfOoDspFxCustomPlugin>(project_.At("GlobalSettings/MixerFolder/Mixer/MasterOut"),
                                                            "Ducker");
    plugin->SetSideChainInputBus(reverb);
    EXPECT_EQ(ReferringTo(reverb), Objects{plugin});

    for (bool derived : {true, false}) {
        KfLinkedFieldAttribute attribute(256, Qivx::TypeInfoOf<KfOoDspFxSideChainInput>(), derived,
                                         {"SideChainInputBus"}, 3, 0);
        Objects found;
        KfSearchObjectUtility::GetReferringObjectsByAttribute(project_.Root(), found, {reverb}, &attribute);
        EXPECT_EQ(found, derived ? Objects{plugin} : Objects{}) << derived;
        const LinkedFieldIndex index = BuildLinkedFieldIndex({&attribute});
        EXPECT_EQ(RefersToObject(plugin, reverb, {&attribute}, index), derived);
    }
}

TEST_F(ReferenceSearchTest, ResolvesExternalLinksByIdOrByName)
{
    Selka2Object* bgm = KfSearchObjectUtility::GetEnclosingCueSheet(Cue("Title"));
    ASSERT_NE(bgm, nullptr);
    // Named like the second cue of the sheet, numbered like the first.
    KfOoCueSynthExternalSynthLink* link = ExternalLink(Cue("Hello"), "ForestAmbience", Cue("Title")->GetCueID(), bgm);

    EXPECT_EQ(KfSearchObjectUtility::GetExternalLinkTargetCue(link), Cue("Title"));
    Project()->SetExternalCueSynthLinkType(KfOoProjectV2::ExternalCueSynthLinkType::Name);
    EXPECT_EQ(KfSearchObjectUtility::GetExternalLinkTargetCue(link), Cue("ForestAmbience"));
    link->SetExternalLinkCueName("Title");
    EXPECT_EQ(KfSearchObjectUtility::GetExternalLinkTargetCue(link), Cue("Title"));
    link->SetExternalLinkCueName("Nothing");
    EXPECT_EQ(KfSearchObjectUtility::GetExternalLinkTargetCue(link), nullptr);
    link->SetLinkCueSheet(nullptr);
    EXPECT_EQ(KfSearchObjectUtility::GetExternalLinkTargetCue(link), nullptr);
}

TEST_F(ReferenceSearchTest, LinkedCueChainsEndAndListEachCueOnce)
{
    KfOoCueSynthCue* title = Cue("Title");
    KfOoCueSynthCue* hello = Cue("Hello");
    // A cue that links to itself.
    auto* self = QivTest::AddChild<KfOoCueSynthLink>(title, "Again");
    self->SetLinkCueSynth(title);
    Objects links;
    Objects others;
    KfSearchObjectUtility::CollectLinkedCues(title, Project(), links, others);
    EXPECT_EQ(links, Objects{title});
    // Title's action track plays ForestAmbience.
    KfOoCueSynthCue* ambience = Cue("ForestAmbience");
    EXPECT_EQ(others, Objects{ambience});

    // Two cues of different cue sheets that link to each other.
    ExternalLink(title, "Hello", hello->GetCueID(), KfSearchObjectUtility::GetEnclosingCueSheet(hello));
    ExternalLink(hello, "Title", title->GetCueID(), KfSearchObjectUtility::GetEnclosingCueSheet(title));
    links.clear();
    others.clear();
    KfSearchObjectUtility::CollectLinkedCues(hello, Project(), links, others);
    EXPECT_EQ(links, Objects{title});
    std::sort(others.begin(), others.end());
    Objects expected{title, hello, ambience};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(others, expected);

    // Without a project nothing is followed.
    links.clear();
    others.clear();
    KfSearchObjectUtility::CollectLinkedCues(hello, nullptr, links, others);
    EXPECT_TRUE(links.empty() && others.empty());
}

} // namespace
