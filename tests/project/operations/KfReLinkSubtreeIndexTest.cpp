#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#include "framework/objects/Selka2Tree.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "model/KfObjectTreeSearch.h"
#include "project/operations/KfReLinkResolvers.h"
#include "project/operations/KfReLinkSupport.h"
#include "tests/project/ProjectTreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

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

// A unit read back from its file: the index made from the read's list of
// what it made answers as the index a walk makes, and a list that does not
// hold the indexed object falls back on the walk.
TEST(ReLinkSubtreeIndexTest, AnIndexFromTheReadsListAnswersAsTheWalksIndex)
{
    QivTest::ProjectTreeBuilder tree;
    KfOoWorkUnit* unit = tree.AddWorkUnit("WU");
    KfOoCueSheetFolder* folder = QivTest::ProjectTreeBuilder::CueSheetFolderOf(unit);
    for (int s = 0; s < 3; ++s) {
        auto* sheet = tree.Add<KfOoCueSheet>(folder, "Sheet" + std::to_string(s));
        // The first sheet is large enough for a table of child names.
        for (int c = 0; c < (s == 0 ? 20 : 2); ++c) {
            auto* cue = tree.Add<KfOoCueSynthCue>(sheet, "Cue" + std::to_string(c % 18));
            tree.Add<KfOoCueSynthWaveform>(tree.Add<KfOoCueSynthTrack>(cue, "Track"), "a.wav");
            if (c % 2 == 1)
                tree.Add<KfOoCueSynthTrack>(tree.Add<KfOoCueSynthSubSynth>(cue, "Sub"), "Inner");
        }
    }
    tree.Add<KfOoCueSheet>(folder, "Empty");
    std::string bytes;
    ASSERT_TRUE(QivTest::XmlRoundTrip(unit, &bytes));
    QTemporaryDir files;
    const std::string path = files.path().toStdString() + "/unit.xml";
    std::ofstream(path, std::ios::binary) << bytes;

    Qivx::Selka::Selka2XmlDeSerializer reader(nullptr);
    reader.SetListMadeObjects(true);
    Selka2Object* root = reader.Deserialize(path);
    ASSERT_NE(root, nullptr);
    const std::vector<SubtreeIndex::MadeObject> made = reader.TakeMadeObjects();
    Selka2Object* read = root->GetFirstChild()->GetFirstChild();
    ASSERT_NE(dynamic_cast<KfOoWorkUnit*>(read), nullptr);
    EXPECT_EQ(made.size(), FindChildObjects<Selka2Object>(root, true, true).size());

    const SubtreeIndex walked(read);
    const SubtreeIndex listed(read, &made);
    const std::vector<SubtreeIndex::MadeObject> other{{root, &typeid(*root), Qivx::Selka::Selka2XmlDeSerializer::kNoParent}};
    const SubtreeIndex unlisted(read, &other);
    std::vector<Selka2Object*> parents{read};
    for (Selka2Object* object : FindChildObjects<Selka2Object>(read, true, true))
        if (object->GetFirstChild())
            parents.push_back(object);
    for (const SubtreeIndex* index : {&listed, &unlisted}) {
        for (Selka2Object* parent : parents) {
            SCOPED_TRACE(parent->GetPath());
            std::size_t begin = 0, end = 0, walkedBegin = 0, walkedEnd = 0;
            EXPECT_EQ(index->RangeBelow(parent, begin, end), walked.RangeBelow(parent, walkedBegin, walkedEnd));
            EXPECT_EQ(begin, walkedBegin);
            EXPECT_EQ(end, walkedEnd);
            const SubtreeIndexScope scope(index);
            for (bool recursive : {true, false}) {
                EXPECT_EQ(FindBelow<KfOoCueSynth>(parent, recursive),
                          FindChildObjects<KfOoCueSynth>(parent, recursive, true));
                EXPECT_EQ(FindExactBelow<KfOoCueSynthTrack>(parent, recursive),
                          FindChildObjects<KfOoCueSynthTrack>(parent, recursive, false));
            }
        }
        const SubtreeIndexScope scope(index);
        for (const std::string path : {"CueSheetFolder/Sheet0/Cue7", "CueSheetFolder/Sheet0/Cue17/Sub/Inner",
                                       "CueSheetFolder/Sheet2/Cue1/Track/a.wav", "CueSheetFolder/Sheet0/Cue18"})
            EXPECT_EQ(FindByPath(read, path), Qivx::Selka::FindObjectByPath(read, path)) << path;
    }
    QivTest::DeletePlaceholders(root);
    Qivx::Selka::DeleteTree(root);
}

} // namespace
