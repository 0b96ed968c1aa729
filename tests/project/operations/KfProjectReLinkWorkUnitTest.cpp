#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Placeholders.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfObjectTreeSearch.h"
#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

TEST(ReLinkWorkUnitNullTest, ANullWorkUnitGivesExactlyOneLine)
{
    QivTest::ProjectTreeBuilder tree;
    KfProjectReLink relink(&tree.Core());
    EXPECT_FALSE(relink.ReLinkWorkUnit(nullptr));
    EXPECT_TRUE(relink.IsIdle());
    EXPECT_EQ(tree.Context().Lines(), (std::vector<std::pair<int, std::string>>{{4, "[ReLink] Not found WorkUnit "}}));
}

// A work unit WU without material information, with a reference TAVEN in a
// sub-folder, a cue with a TAVEN link and a track naming a missing output
// port; no category folder, so the cue-sheet group reports that.
struct WorkUnitProject {
    WorkUnitProject()
    {
        tree.GlobalFolder<KfOoTavenControlFolder>();
        tree.GlobalFolder<KfOoGameVariableFolder>();
        tree.Add<KfOoOutputPortFolder>(tree.Global(), "OutputPorts");
        settings = tree.Add<KfOoUserSettings>(tree.Root(), "UserSettings");
        busMap = tree.Add<KfOoBusMap>(tree.Add<KfOoBusMapFolder>(tree.GlobalFolder<KfOoBusMapRootFolder>(), "BusMaps"),
                                      "BusMap_0");
        settings->SetCurrentBusMap(busMap);
        workUnit = tree.AddWorkUnit("WU");
        auto* references = tree.Add<KfOoReferenceFolder>(workUnit, KfOoReferenceFolder::GetDefaultName());
        auto* tavens = tree.Add<KfOoReferenceTavenFolder>(references, KfOoReferenceTavenFolder::GetDefaultName());
        fade = tree.Add<KfOoTaven>(tree.Add<KfOoBaseFolder>(tavens, "NewSub"), "Fade");
        cue = tree.Add<KfOoCueSynthCue>(
            tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit), "Sheet"), "Cue");
        link = tree.Add<KfOoTavenLink>(cue, "Link");
        link->SetLinkTaven(MakePlaceholder<KfOoTaven>("/P/WorkUnits/WU/References/TAVEN/Fade"));
        auto* track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
        track->SetOutputPort(MakePlaceholder<KfOoOutputPort>("/P/GlobalSettings/OutputPorts/Port9"));
    }

    QivTest::ProjectTreeBuilder tree;
    KfOoUserSettings* settings = nullptr;
    KfOoBusMap* busMap = nullptr;
    KfOoWorkUnit* workUnit = nullptr;
    KfOoTaven* fade = nullptr;
    KfOoTavenLink* link = nullptr;
    KfOoCueSynthCue* cue = nullptr;
    KfOoCueSynthWaveform* region = nullptr;
};

std::size_t IndexOf(const Lines& lines, const std::string& start)
{
    return static_cast<std::size_t>(
        std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }) -
        lines.begin());
}

TEST(ReLinkWorkUnitTest, ResolvesMovedLinksReportsMissingMaterialInformationOnceAndKeepsItsLogOrder)
{
    Lines first;
    // The groups run on threads of their own: the log must not depend on
    // how they interleave.
    for (int run = 0; run < 10; ++run) {
        WorkUnitProject project;
        KfProjectReLink relink(&project.tree.Core());
        EXPECT_FALSE(relink.ReLinkWorkUnit(project.workUnit));
        EXPECT_TRUE(relink.IsIdle());
        EXPECT_EQ(project.link->GetLinkTaven(), project.fade);
        const Lines errors = project.tree.Errors();
        if (run == 0) {
            first = errors;
            continue;
        }
        ASSERT_EQ(errors, first);
    }
    const Lines material{"[ReLink] Not found MaterialInfo. Can not Search Refferd material.",
                         "[ReLink] MaterialInfoFile  WU", "[ReLink] UsedMaterialFlag = 0"};
    for (const std::string& line : material)
        EXPECT_EQ(std::count(first.begin(), first.end(), line), 1) << line;
    // The settings group (categories, then output ports) before the
    // cue-sheet group (its snapshot actions last), whatever finished first.
    const std::size_t port = IndexOf(first, "[ReLink] Not found OutputPort");
    ASSERT_LT(port, first.size());
    EXPECT_LT(IndexOf(first, "[ReLink] Not found CategoryFolder"), port);
    EXPECT_LT(port, first.size() - 1);
    EXPECT_EQ(first.back(), "[ReLink] Not found Mixer.") << ::testing::PrintToString(first);
}

TEST(ReLinkWorkUnitTest, ACueSheetFolderWithoutABusMapGetsTheOneForNewWorkUnitsAndAnotherKeepsItsOwn)
{
    WorkUnitProject project;
    auto* folder = QivTest::ProjectTreeBuilder::CueSheetFolderOf(project.workUnit);
    KfProjectReLink relink(&project.tree.Core());
    relink.ReLinkWorkUnit(project.workUnit);
    EXPECT_EQ(folder->GetBusMap(), project.busMap);

    auto* own = project.tree.Add<KfOoBusMap>(project.busMap->GetParent(), "Own");
    folder->SetBusMap(own);
    relink.ReLinkWorkUnit(project.workUnit);
    EXPECT_EQ(folder->GetBusMap(), own);
}

// The keys of the reference fields below `top` that hold a stored path, as
// the read of the unit names them.
std::vector<std::string> PlaceholderKeys(Qivx::Selka::Selka2Object* top)
{
    std::vector<std::string> keys;
    std::vector<Qivx::Selka::Selka2Object*> objects = FindChildObjects<Qivx::Selka::Selka2Object>(top, true);
    objects.push_back(top);
    for (Qivx::Selka::Selka2Object* object : objects) {
        bool found = false;
        const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(object->GetTypeInfo(), found);
        for (const Qivx::Reflection::Field* field : found ? record.GetReferenceFields()
                                                          : std::vector<const Qivx::Reflection::Field*>())
            if (Qivx::Selka::IsNameAbsolutePath(Qivx::Selka::GetReferencedObject(object, *field)) &&
                std::find(keys.begin(), keys.end(), field->GetKey()) == keys.end())
                keys.push_back(field->GetKey());
    }
    return keys;
}

// Told the keys of the fields its read gave stored paths, the relink settles
// and reports all it does without them; told none, the passes of those
// fields leave them as they are, and the lines about missing global folders
// stay.
TEST(ReLinkWorkUnitTest, TheReadsKeysSpareOnlyTheWalksOfFieldsNoneNames)
{
    // The voice-limit pass looks at the waveform regions.
    const auto build = [](WorkUnitProject& project) {
        auto* group = project.tree.Add<KfOoVoiceLimitGroup>(
            project.tree.GlobalFolder<KfOoVoiceLimitGroupFolder>(), "Group");
        auto* track = FindChildObjects<KfOoCueSynthTrack>(project.cue, false, false).front();
        project.region = project.tree.Add<KfOoCueSynthWaveform>(track, "a.wav");
        project.region->SetVoiceLimitGroup(
            MakePlaceholder<KfOoVoiceLimitGroup>("/P/GlobalSettings/VoiceLimitGroups/Group"));
        project.cue->SetLinkMidi(MakePlaceholder<KfOoMIDI>("/P/Nowhere/m.mid"));
        return group;
    };
    WorkUnitProject plain;
    build(plain);
    KfProjectReLink(&plain.tree.Core()).ReLinkWorkUnit(plain.workUnit);
    const Lines lines = plain.tree.Errors();
    ASSERT_LT(IndexOf(lines, "[ReLink] Not found MIDI"), lines.size());
    ASSERT_LT(IndexOf(lines, "[ReLink] Not found OutputPort"), lines.size());

    WorkUnitProject keyed;
    KfOoVoiceLimitGroup* group = build(keyed);
    const std::vector<std::string> keys = PlaceholderKeys(keyed.workUnit);
    {
        KfProjectReLink relink(&keyed.tree.Core());
        relink.SetReadPlaceholderKeys(&keys);
        relink.ReLinkWorkUnit(keyed.workUnit);
    }
    EXPECT_EQ(keyed.tree.Errors(), lines);
    EXPECT_EQ(keyed.region->GetVoiceLimitGroup(), group);
    EXPECT_EQ(keyed.link->GetLinkTaven(), keyed.fade);

    WorkUnitProject none;
    build(none);
    const std::vector<std::string> nothing;
    {
        KfProjectReLink relink(&none.tree.Core());
        relink.SetReadPlaceholderKeys(&nothing);
        relink.ReLinkWorkUnit(none.workUnit);
    }
    const Lines spared = none.tree.Errors();
    EXPECT_EQ(IndexOf(spared, "[ReLink] Not found MIDI"), spared.size());
    EXPECT_EQ(IndexOf(spared, "[ReLink] Not found OutputPort"), spared.size());
    EXPECT_LT(IndexOf(spared, "[ReLink] Not found SelectorFolder"), spared.size());
    EXPECT_TRUE(Qivx::Selka::IsNameAbsolutePath(none.region->GetVoiceLimitGroup()));
}

// Holders naming a few categories and bus maps in turn each get the one
// their own stored path names, in any slot the read named; a missing one is
// reported for every holder naming it, as without the read's keys.
TEST(ReLinkWorkUnitTest, HoldersNamingFewTargetsInTurnEachGetTheirOwn)
{
    struct Built {
        std::vector<KfOoCueSynthCue*> cues;
        std::vector<KfOoCategory*> categories;
        std::vector<KfOoBusMap*> busMaps;
    };
    const auto build = [](WorkUnitProject& project) {
        Built built;
        auto* sound = project.tree.Add<KfOoCategoryGroup>(project.tree.GlobalFolder<KfOoCategoryFolder>(), "Sound");
        built.categories = {project.tree.Add<KfOoCategory>(sound, "BGM"), project.tree.Add<KfOoCategory>(sound, "SE")};
        built.busMaps = {project.busMap,
                         project.tree.Add<KfOoBusMap>(project.busMap->GetParent(), "BusMap_1")};
        const std::string gone = sound->GetPath() + "/Gone";
        auto* sheet = project.cue->GetParent();
        for (int i = 0; i < 6; ++i) {
            auto* cue = project.tree.Add<KfOoCueSynthCue>(sheet, "Cue" + std::to_string(i));
            const int slot = i % 3 == 2 ? 5 : 0;
            cue->SetCategoryAt(slot, MakePlaceholder<KfOoCategory>(i == 4 || i == 5 ? gone
                                                                  : built.categories[i % 2]->GetPath()));
            cue->SetBusMap(MakePlaceholder<KfOoBusMap>(built.busMaps[i % 2]->GetPath()));
            built.cues.push_back(cue);
        }
        return built;
    };
    WorkUnitProject plain;
    build(plain);
    KfProjectReLink(&plain.tree.Core()).ReLinkWorkUnit(plain.workUnit);
    const Lines lines = plain.tree.Errors();

    WorkUnitProject keyed;
    const Built built = build(keyed);
    const std::vector<std::string> keys = PlaceholderKeys(keyed.workUnit);
    {
        KfProjectReLink relink(&keyed.tree.Core());
        relink.SetReadPlaceholderKeys(&keys);
        relink.ReLinkWorkUnit(keyed.workUnit);
    }
    EXPECT_EQ(keyed.tree.Errors(), lines);
    const auto missing = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("[ReLink] Not found Category \"Sound/Gone\"", 0) == 0;
    });
    EXPECT_EQ(missing, 2);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(built.cues[i]->GetCategoryAt(i % 3 == 2 ? 5 : 0), built.categories[i % 2]);
        EXPECT_EQ(built.cues[i]->GetBusMap(), built.busMaps[i % 2]);
    }
    EXPECT_TRUE(Qivx::Selka::IsNameAbsolutePath(built.cues[4]->GetCategoryAt(0)));
    EXPECT_TRUE(Qivx::Selka::IsNameAbsolutePath(built.cues[5]->GetCategoryAt(5)));
}

} // namespace
