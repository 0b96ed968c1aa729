#include <gtest/gtest.h>

#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Lines = std::vector<std::string>;

// A material-info file whose root holds a.wav, S1/S2/b.wav, S1/m.mid, S1/ja
// and X/c.wav.
class ReLinkMaterialPathsTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkMaterialPathsTest()
    {
        workUnit = tree.AddWorkUnit("WU");
        file = tree.Add<KfOoMaterialInfoFile>(tree.WorkUnits(), "WU_MaterialInfo");
        root = tree.Add<KfOoWaveformFolder>(file, "MaterialRootFolder");
        a = tree.Add<KfOoWaveform>(root, "a.wav");
        s1 = tree.Add<KfOoWaveformSubFolder>(root, "S1");
        s2 = tree.Add<KfOoWaveformSubFolder>(s1, "S2");
        b = tree.Add<KfOoWaveform>(s2, "b.wav");
        midi = tree.Add<KfOoMIDI>(s1, "m.mid");
        ja = tree.Add<KfOoWaveformSubFolder>(s1, "ja");
        c = tree.Add<KfOoWaveform>(tree.Add<KfOoWaveformSubFolder>(root, "X"), "c.wav");
    }

    KfOoWorkUnit* workUnit = nullptr;
    KfOoMaterialInfoFile* file = nullptr;
    KfOoWaveformFolder* root = nullptr;
    KfOoWaveform* a = nullptr;
    KfOoWaveformSubFolder* s1 = nullptr;
    KfOoWaveformSubFolder* s2 = nullptr;
    KfOoWaveform* b = nullptr;
    KfOoMIDI* midi = nullptr;
    KfOoWaveformSubFolder* ja = nullptr;
    KfOoWaveform* c = nullptr;
};

TEST_F(ReLinkMaterialPathsTest, TheRootPathReachesEveryFolderWaveformAndMidiMaterial)
{
    tree.Add<KfOoLanguageSetting>(tree.GlobalFolder<KfOoLanguageSettingFolder>(), "Japanese")
        ->SetReferenceFolderName("ja");
    relink.ReLink_FixMaterialInfoAbsolutePath(file, "/M");

    EXPECT_EQ(file->GetMaterialRootAbsolutePath(), "/M");
    EXPECT_EQ(root->GetSrcFileAbsolutePath(), "/M");
    EXPECT_EQ(a->GetSrcFileAbsolutePath(), "/M/a.wav");
    EXPECT_EQ(a->GetSrcFilePath(), "/a.wav");
    EXPECT_EQ(s1->GetSrcFileAbsolutePath(), "/M/S1");
    EXPECT_EQ(s2->GetSrcFileAbsolutePath(), "/M/S1/S2");
    EXPECT_EQ(b->GetSrcFileAbsolutePath(), "/M/S1/S2/b.wav");
    EXPECT_EQ(b->GetSrcFilePath(), "/S1/S2/b.wav");
    EXPECT_EQ(midi->GetMidiPath(), "/M/S1/m.mid");
    EXPECT_TRUE(ja->GetLanguageUseFlag());
    EXPECT_EQ(ja->GetLanguageInfoString(), "Japanese");
    EXPECT_TRUE(s1->GetLanguageUseFlag());
    EXPECT_EQ(relink.waveforms.size(), 3u);
}

TEST_F(ReLinkMaterialPathsTest, ARenamedSubFolderUpdatesItsSubtreeOnly)
{
    relink.ReLink_FixMaterialInfoAbsolutePath(file, "/M");
    c->SetSrcFileAbsolutePath("untouched");
    s1->SetName("T1");

    KfProjectReLink fix(&tree.Core());
    EXPECT_TRUE(fix.ReLink_FixSrcAbsolutePath(s1));
    EXPECT_EQ(s1->GetSrcFileAbsolutePath(), "/M/T1");
    EXPECT_EQ(s2->GetSrcFileAbsolutePath(), "/M/T1/S2");
    EXPECT_EQ(b->GetSrcFileAbsolutePath(), "/M/T1/S2/b.wav");
    EXPECT_EQ(b->GetSrcFilePath(), "/T1/S2/b.wav");
    EXPECT_EQ(midi->GetMidiPath(), "/M/T1/m.mid");
    EXPECT_EQ(c->GetSrcFileAbsolutePath(), "untouched");
}

TEST_F(ReLinkMaterialPathsTest, AMovedMaterialTakesThePathsOfItsNewFoldersAbove)
{
    relink.ReLink_FixMaterialInfoAbsolutePath(file, "/M");
    s2->SetSrcFileAbsolutePath("stale");
    midi->SetMidiPath("stale");

    KfProjectReLink fix(&tree.Core());
    EXPECT_TRUE(fix.ReLink_FixSrcAbsolutePath(b));
    EXPECT_EQ(s2->GetSrcFileAbsolutePath(), "/M/S1/S2");
    EXPECT_EQ(b->GetSrcFileAbsolutePath(), "/M/S1/S2/b.wav");
    EXPECT_TRUE(fix.ReLink_FixSrcAbsolutePath(midi));
    EXPECT_EQ(midi->GetMidiPath(), "/M/S1/m.mid");
}

TEST_F(ReLinkMaterialPathsTest, AWorkUnitsRootIsResolvedAgainstTheFolderOfItsFile)
{
    EXPECT_TRUE(relink.ReLinkMaterialInfoOfWorkUnit(workUnit));
    EXPECT_EQ(file->GetMaterialRootAbsolutePath(), "");

    workUnit->SetUsedMaterialFlag(true);
    EXPECT_FALSE(relink.ReLinkMaterialInfoOfWorkUnit(workUnit));
    workUnit->SetWorkUnitAbsolutePath("/P/WorkUnits/WU/WU.workunit");
    file->SetMaterialRootPath("Materials");
    EXPECT_TRUE(relink.ReLinkMaterialInfoOfWorkUnit(workUnit));
    EXPECT_EQ(a->GetSrcFileAbsolutePath(), "/P/WorkUnits/WU/Materials/a.wav");
    file->SetMaterialRootPath("/Shared/M");
    EXPECT_TRUE(relink.ReLinkMaterialInfoOfWorkUnit(workUnit));
    EXPECT_EQ(b->GetSrcFileAbsolutePath(), "/Shared/M/S1/S2/b.wav");

    file->SetName("Other");
    EXPECT_FALSE(relink.ReLinkMaterialInfoOfWorkUnit(workUnit));
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Unkown AbsolutePath of WorkUnit.\"" + workUnit->GetPath() + "\"",
                               "[ReLink] Not found MaterialInfo \"" + workUnit->GetPath() + "\""}));
}

// The work unit's relink runs its groups at once: the events of a MIDI cue
// take the MIDI file's path as the material group places it below the unit's
// root, whichever group gets there first.
TEST_F(ReLinkMaterialPathsTest, MidiEventsTakeTheMidiFilesPathTheWorkUnitsRootGivesIt)
{
    workUnit->SetUsedMaterialFlag(true);
    workUnit->SetWorkUnitAbsolutePath("/P/WorkUnits/WU/WU.workunit");
    auto* sheet = tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(workUnit), "Sheet");
    auto* cue = tree.Add<KfOoCueSynthCue>(sheet, "Cue");
    auto* event = tree.Add<KfOoCueSynthMIDITrackEvent>(tree.Add<KfOoCueSynthMIDITrack>(cue, "Track"), "Event");
    // The groups' order differs from run to run.
    for (const std::string materials : {"A", "B", "C", "D", "E", "F", "G", "H"}) {
        SCOPED_TRACE(materials);
        file->SetMaterialRootPath(materials);
        cue->SetLinkMidi(QivTest::MakePlaceholder<KfOoMIDI>(midi->GetPath()));
        KfProjectReLink(&tree.Core()).ReLinkWorkUnit(workUnit);
        ASSERT_EQ(cue->GetLinkMidi(), midi);
        EXPECT_EQ(midi->GetMidiPath(), "/P/WorkUnits/WU/" + materials + "/S1/m.mid");
        EXPECT_EQ(event->GetMidiFilePath(), midi->GetMidiPath());
    }
}

} // namespace
