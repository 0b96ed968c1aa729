#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "build/convert/KfMakeKcbStageSet.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "build/orchestration/KfSoundProgramCueSheet.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectSave.h"
#include "project/KfProjectWriter.h"
#include "project/KfSearchObjectUtility.h"
#include "tests/build/support/UtfTableReader.h"
#include "tests/project/ProjectSaveTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfMakeBinary::MakeSoundProgramCueSheet;
using QivTest::AddChild;
namespace Tom = Qivx::Zel2::TomToBinary;

// The sample project with the bank Keys: Piano and Harp directly in it,
// Organ in its folder Soft, each program with one key group.
class SoundProgramCueSheetTest : public ::testing::Test {
protected:
    SoundProgramCueSheetTest()
    {
        auto* banks = FindChildObject<KfOoSoundProgramBankFolder>(project.Root(), true, false);
        bank = AddChild<KfOoSoundProgramBank>(banks, "Keys");
        waveform = FindChildObject<KfOoWaveform>(project.Root(), true, false);
        piano = Program(bank, "Piano");
        harp = Program(bank, "Harp");
        organ = Program(AddChild<KfOoSoundProgramFolder>(bank, "Soft"), "Organ");
    }
    KfOoSoundProgram* Program(Qivx::Selka::Selka2Object* parent, const std::string& name)
    {
        auto* program = AddChild<KfOoSoundProgram>(parent, name);
        auto* group = AddChild<KfOoSoundProgramKeyGroup>(program, "Group");
        group->SetMaxNoteNumber(127);
        group->SetRefWaveform(waveform);
        return program;
    }
    KfOoCueSheet* Make(std::vector<KfOoSoundProgram*> programs, bool preview, std::string& output,
                       const std::string& name = "")
    {
        testing::internal::CaptureStdout();
        KfOoCueSheet* cueSheet = MakeSoundProgramCueSheet(&project.Context().Core(), std::move(programs), preview, name);
        output = testing::internal::GetCapturedStdout();
        return cueSheet;
    }
    std::vector<std::string> CueNames(KfOoCueSheet* cueSheet) const
    {
        std::vector<std::string> names;
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(cueSheet, false, false))
            names.push_back(cue->GetName());
        return names;
    }
    KfOoWorkUnit* PreviewWorkUnit() const
    {
        for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(project.Root()))
            if (unit->GetName() == kPreviewWorkUnitName)
                return unit;
        return nullptr;
    }

    QivTest::LoadedSampleProject project;
    KfOoSoundProgramBank* bank = nullptr;
    KfOoWaveform* waveform = nullptr;
    KfOoSoundProgram* piano = nullptr;
    KfOoSoundProgram* harp = nullptr;
    KfOoSoundProgram* organ = nullptr;
};

TEST_F(SoundProgramCueSheetTest, TheFirstCallCreatesTheWorkUnitAndCueSheetTheSecondFindsThem)
{
    ASSERT_EQ(PreviewWorkUnit(), nullptr);
    std::string output;
    KfOoCueSheet* cueSheet = Make({piano, organ}, false, output);
    ASSERT_NE(cueSheet, nullptr);
    EXPECT_EQ(output, "Create SoundProgram CueSheet\n");
    KfOoWorkUnit* unit = PreviewWorkUnit();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(FindParentObject<KfOoWorkUnit>(cueSheet, false, false), unit);
    EXPECT_EQ(cueSheet->GetName(), "__bcs_spb_Keys_Piano");
    EXPECT_EQ(CueNames(cueSheet), (std::vector<std::string>{"Keys_Piano", "Keys_Soft_Organ"}));
    EXPECT_EQ(cueSheet->GetSoundPrograms(), (std::vector<KfOoSoundProgram*>{piano, organ}));

    EXPECT_EQ(Make({piano, organ}, false, output), cueSheet);
    EXPECT_EQ(output, "Create SoundProgram CueSheet\n");
    EXPECT_EQ(CueNames(cueSheet).size(), 2u);

    // Preview naming is another cue sheet in the same work unit; a given
    // name is used as it is.
    KfOoCueSheet* preview = Make({piano}, true, output);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetName(), "__pcs_sp_Keys_Piano");
    EXPECT_EQ(PreviewWorkUnit(), unit);
    EXPECT_EQ(Make({piano, harp}, true, output, "__pcs_spb_Keys")->GetName(), "__pcs_spb_Keys");

    EXPECT_EQ(MakeSoundProgramCueSheet(&project.Context().Core(), {}, false, ""), nullptr);
}

TEST_F(SoundProgramCueSheetTest, CuesFollowTheListByIdentityName)
{
    std::string output;
    KfOoCueSheet* cueSheet = Make({piano, organ}, false, output);
    ASSERT_NE(cueSheet, nullptr);
    EXPECT_EQ(Make({piano, harp}, false, output), cueSheet);
    EXPECT_EQ(output, "Create SoundProgram CueSheet\nCreate Cue : Keys_Harp\nDelete Cue : Keys_Soft_Organ\n");
    EXPECT_EQ(CueNames(cueSheet), (std::vector<std::string>{"Keys_Piano", "Keys_Harp"}));
    EXPECT_EQ(cueSheet->GetSoundPrograms(), (std::vector<KfOoSoundProgram*>{piano, harp}));

    // A cue a user renamed no longer stands for its program.
    FindChildObjects<KfOoCueSynthCue>(cueSheet, false, false).front()->SetName("Mine");
    Make({piano, harp}, false, output);
    EXPECT_EQ(output, "Create SoundProgram CueSheet\nCreate Cue : Keys_Piano\nDelete Cue : Mine\n");
    EXPECT_EQ(CueNames(cueSheet), (std::vector<std::string>{"Keys_Harp", "Keys_Piano"}));
}

TEST_F(SoundProgramCueSheetTest, TheKcbOfTheGeneratedCueSheetCarriesItsPrograms)
{
    KfMakeBinary::KcbItem::InstallKcbStages();
    std::string output;
    KfOoCueSheet* cueSheet = Make({piano, harp, organ}, false, output);
    ASSERT_NE(cueSheet, nullptr);
    KfMakeBinary::KfMakeKestoFile worker(&project.Context().Core());
    auto* target = FindChildObject<KfOoTargetConfigBase>(project.Root(), true, true);
    ASSERT_NE(target, nullptr);
    const auto config = worker.MakeKcf(target, "", Tom::kBinaryNormal, false);
    ASSERT_NE(config, nullptr) << testing::PrintToString(worker.Errors);
    const std::string kcb = project.Directory() + "/Programs.kcb";
    ASSERT_TRUE(worker.MakeKcb(cueSheet, kcb, config, target, nullptr, Tom::kBinaryNormal))
        << testing::PrintToString(worker.Errors);

    ASSERT_NE(worker.GetLastCueSheet(), nullptr);
    const auto& banks = worker.GetLastCueSheet()->GetSoundProgramBanks();
    ASSERT_EQ(banks.size(), 1u);
    EXPECT_EQ(banks[0]->GetPrograms().size(), 3u);
    std::ifstream in(kcb, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const QivTest::UtfReadTable header = QivTest::ReadUtfTable(bytes);
    EXPECT_EQ(header.At(0, "Name").text, cueSheet->GetName());
    // The programs' waveform is the cue sheet's only one: its cues play nothing.
    EXPECT_EQ(header.Nested(0, "WaveformTable").RowCount(), 1u);
}

TEST_F(SoundProgramCueSheetTest, ASaveWritesNoFileForThePreviewWorkUnit)
{
    std::string output;
    ASSERT_NE(Make({piano}, false, output), nullptr);
    bool ok = false;
    const SaveList list = CollectSaveEntries(&project.Context().Core(), ok);
    ASSERT_TRUE(ok);
    for (const SaveEntry& entry : list)
        EXPECT_EQ(entry.path.find(kPreviewWorkUnitName), std::string::npos) << entry.path;
    ASSERT_TRUE(KfProjectWriter(&project.Context().Core(), {}, {}).SaveFiles(list));
    const auto files = QivTest::SnapshotFiles(project.Directory(), "");
    for (const auto& [path, state] : files)
        EXPECT_EQ(path.find(kPreviewWorkUnitName), std::string::npos) << path;
}

} // namespace
