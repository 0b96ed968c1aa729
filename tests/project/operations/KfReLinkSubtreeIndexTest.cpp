#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "model/KfObjectTreeSearch.h"
#include "project/operations/KfReLinkResolvers.h"
#include "project/operations/KfReLinkSupport.h"
#include "tests/project/ProjectTreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfCore::ReLink;
using Qivx::Selka::Selka2Object;

// Searches served from the index find what the walks find, in the same
// order, below the root, below inner objects and one level down only.
TEST(ReLinkSubtreeIndexTest, ServesTheWalksAnswers)
{
    QivTest::ProjectTreeBuilder tree;
    KfOoWorkUnit* unit = tree.AddWorkUnit("WU");
    KfOoCueSheetFolder* folder = QivTest::ProjectTreeBuilder::CueSheetFolderOf(unit);
    std::vector<Selka2Object*> parents{unit, folder};
    for (int s = 0; s < 2; ++s) {
        auto* sheet = tree.Add<KfOoCueSheet>(folder, "Sheet" + std::to_string(s));
        parents.push_back(sheet);
        for (int c = 0; c < 3; ++c) {
            auto* cue = tree.Add<KfOoCueSynthCue>(sheet, "Cue" + std::to_string(c));
            parents.push_back(cue);
            auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
            tree.Add<KfOoCueSynthWaveform>(track, "a.wav");
            if (c == 1) {
                // A sub-synth holds a track of its own: derived and exact
                // searches part ways, and the subtree ends deeper.
                auto* sub = tree.Add<KfOoCueSynthSubSynth>(cue, "Sub");
                parents.push_back(sub);
                tree.Add<KfOoCueSynthWaveform>(tree.Add<KfOoCueSynthTrack>(sub, "Inner"), "b.wav");
            }
            tree.Add<KfOoCueSynthActionTrack>(cue, "Action");
        }
    }
    auto* leaf = tree.Add<KfOoCueSheet>(folder, "Empty");
    // Selector-label holders, one of them below a TAVEN, where the search
    // does not look.
    auto* label = tree.Add<KfOoSelectorLabel>(tree.Add<KfOoSelector>(tree.GlobalFolder<KfOoSelectorFolder>(), "S"), "L");
    const auto cues = FindChildObjects<KfOoCueSynthCue>(unit, true, false);
    cues.front()->SetDefaultSelectorLabel(label);
    auto* hidden = tree.Add<KfOoCueSynthTrack>(tree.Add<KfOoTaven>(cues.back(), "Fade"), "Hidden");
    hidden->SetSelectorLabel(label);
    FindChildObjects<KfOoCueSynthTrack>(cues[1], true, false).back()->SetSelectorLabel(label);

    const SubtreeIndex index(unit);
    parents.push_back(cues.back());
    for (bool indexed : {false, true}) {
        const SubtreeIndexScope scope(indexed ? &index : nullptr);
        for (Selka2Object* parent : parents) {
            for (bool recursive : {true, false}) {
                SCOPED_TRACE(parent->GetPath() + (recursive ? " recursive" : " children"));
                EXPECT_EQ(FindBelow<KfOoCueSynth>(parent, recursive),
                          FindChildObjects<KfOoCueSynth>(parent, recursive, true));
                EXPECT_EQ(FindExactBelow<KfOoCueSynthTrack>(parent, recursive),
                          FindChildObjects<KfOoCueSynthTrack>(parent, recursive, false));
                EXPECT_EQ(FindExactBelow<KfOoCueSynthWaveform>(parent, recursive),
                          FindChildObjects<KfOoCueSynthWaveform>(parent, recursive, false));
            }
        }
        EXPECT_TRUE(FindBelow<KfOoCueSynth>(leaf, true).empty());
    }

    std::size_t begin = 0;
    std::size_t end = 0;
    EXPECT_FALSE(index.RangeBelow(leaf, begin, end)); // no children: the walk serves it
    EXPECT_FALSE(index.RangeBelow(tree.Global(), begin, end));
    ASSERT_TRUE(index.RangeBelow(unit, begin, end));
    Qivx::Selka::NodeList walked;
    Qivx::Selka::CollectDescendantsIf(unit, walked, IsSelectorLabelHolder, true);
    EXPECT_EQ(walked.size(), 2u);
    EXPECT_EQ(index.CollectIf(begin, end, IsSelectorLabelHolder, IsSelectorLabelCandidate), walked);

    // Class by class, each class in walk order, only the classes taken.
    std::vector<Selka2Object*> visited;
    index.ForEachOfClasses(
        begin, end, [](const Selka2Object* sample) { return dynamic_cast<const KfOoCueSynthTrack*>(sample) != nullptr; },
        [&](Selka2Object* object) { visited.push_back(object); });
    std::vector<Selka2Object*> tracks;
    for (KfOoCueSynthTrack* track : FindChildObjects<KfOoCueSynthTrack>(unit, true, false))
        tracks.push_back(track);
    EXPECT_EQ(visited, tracks);
}

// Paths followed through the index's tables of child names lead where
// FindObjectByPath leads: through large parents, to the first of same-named
// siblings, up with "..", past the start's own name and into empty names.
TEST(ReLinkSubtreeIndexTest, PathsThroughLargeParentsLeadWhereTheWalkLeads)
{
    QivTest::ProjectTreeBuilder tree;
    KfOoWorkUnit* unit = tree.AddWorkUnit("WU");
    KfOoCueSheetFolder* folder = QivTest::ProjectTreeBuilder::CueSheetFolderOf(unit);
    for (int s = 0; s < 40; ++s) {
        auto* sheet = tree.Add<KfOoCueSheet>(folder, "Sheet" + std::to_string(s % 30));
        for (int c = 0; c < 20; ++c)
            tree.Add<KfOoCueSynthCue>(sheet, c == 19 ? std::string() : "Cue" + std::to_string(c));
    }
    const SubtreeIndex index(unit);
    const std::vector<std::string> paths = {
        "CueSheetFolder/Sheet3/Cue7", "/WU/CueSheetFolder/Sheet29/Cue0", "WU/CueSheetFolder/Sheet5",
        "CueSheetFolder/Sheet35/Cue1", "CueSheetFolder/Sheet3/Cue7/../Cue8", "CueSheetFolder/Sheet3/",
        "CueSheetFolder//Cue1", "CueSheetFolder/Sheet3/Cue99", "/", "", "..", "WU", "CueSheetFolder/Sheet12/Cue18"};
    for (bool indexed : {false, true}) {
        const SubtreeIndexScope scope(indexed ? &index : nullptr);
        for (Selka2Object* start : {static_cast<Selka2Object*>(unit), static_cast<Selka2Object*>(folder)}) {
            for (const std::string& path : paths) {
                SCOPED_TRACE(start->GetName() + " + \"" + path + "\"");
                EXPECT_EQ(FindByPath(start, path), Qivx::Selka::FindObjectByPath(start, path));
            }
        }
    }
}

} // namespace
