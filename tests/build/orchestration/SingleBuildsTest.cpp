#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "build/orchestration/KfMakeKestoFile.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectSave.h"
#include "project/KfSearchObjectUtility.h"
#include "tests/build/orchestration/SampleBuildTestSupport.h"
#include "tests/build/orchestration/WorkerTestSupport.h"

// Named, so that its helpers never meet another test file's in a unity batch.
namespace QivSingleBuildsTest {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfMakeBinary::KfMakeKestoFile;
using Qivx::SprockQt::FileUtility;
using QivBuildTest::ModifiedAt;
using QivBuildTest::SetOldTime;
using QivTest::AddChild;
namespace Tom = Qivx::Zel2::TomToBinary;

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Removes the source files of every waveform the object's regions play, so
// that they cannot be encoded.
void RemoveSources(Qivx::Selka::Selka2Object* object)
{
    for (KfOoCueSynthWaveform* region : FindChildObjects<KfOoCueSynthWaveform>(object, true, false)) {
        if (KfOoWaveform* waveform = region->GetLinkWaveform())
            std::remove(waveform->GetSrcFileAbsolutePath().c_str());
    }
}

class SingleBuildsTest : public QivBuildTest::SampleBuildTest {
protected:
    void SetUp() override
    {
        QivBuildTest::SampleBuildTest::SetUp();
        if (HasFatalFailure())
            return;
        FindChildObject<KfOoProjectV2>(root_, false, false)->SetKcfFileName("Game");
        for (KfOoCueSheet* candidate : sheets_) {
            if (!FindChildObjects<KfOoCueSynthWaveform>(candidate, true, false).empty())
                sheet_ = candidate;
        }
        ASSERT_NE(sheet_, nullptr);
        sheet_->SetName("Sheet");
    }
    // Every file below the temporary folder.
    std::set<std::string> Files() const
    {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path().toStdString())) {
            if (entry.is_regular_file())
                files.insert(entry.path().string());
        }
        return files;
    }
    std::vector<std::string> FilesAddedSince(const std::set<std::string>& before) const
    {
        std::vector<std::string> added;
        for (const std::string& file : Files()) {
            if (before.count(file) == 0)
                added.push_back(file);
        }
        return added;
    }

    KfOoCueSheet* sheet_ = nullptr;
};

TEST_F(SingleBuildsTest, WithoutACueSheetOnlyTheKcfAndItsHeaderAreWritten)
{
    KfMakeKestoFile worker(&context_.Core());
    const std::set<std::string> before = Files();
    std::string kcb;
    std::string kcf;
    ASSERT_TRUE(worker.MakePreviewBinaries(nullptr, kcb, kcf, pc_, nullptr, false))
        << ::testing::PrintToString(worker.Errors);
    EXPECT_EQ(worker.GetCurrentBuildKind(), Tom::kBinaryPreview);
    EXPECT_EQ(worker.GetCurrentTarget(), pc_);
    EXPECT_TRUE(kcb.empty());
    EXPECT_TRUE(StartsWith(kcf, worker.GetCacheFolderPath() + "/")) << kcf;
    EXPECT_EQ(FileUtility::GetFileName(kcf), "Game.kcf");
    const std::string header = FileUtility::GetDirectoryPath(kcf) + "/Game_kcf.h";
    EXPECT_EQ(FilesAddedSince(before), (std::vector<std::string>{kcf, header}));
    EXPECT_NE(worker.GetLastConfig(), nullptr);
}

TEST_F(SingleBuildsTest, ACueSheetGetsItsBanksTheKcfAndTheKcbEachWithAHeader)
{
    KfMakeKestoFile worker(&context_.Core());
    std::string kcb;
    std::string kcf;
    ASSERT_TRUE(worker.MakePreviewBinaries(sheet_, kcb, kcf, pc_, nullptr, false))
        << ::testing::PrintToString(worker.Errors);
    EXPECT_EQ(FileUtility::GetFileName(kcb), "Sheet.kcb");
    EXPECT_EQ(FileUtility::GetDirectoryPath(kcb), FileUtility::GetDirectoryPath(kcf));
    for (const std::string& made : {kcf, FileUtility::GetDirectoryPath(kcf) + "/Game_kcf.h", kcb,
                                    FileUtility::GetDirectoryPath(kcb) + "/Sheet.h", sheet_->GetKwbOutputPath()})
        EXPECT_TRUE(FileUtility::Exists(made)) << made;
    ASSERT_NE(worker.GetLastCueSheet(), nullptr);
    EXPECT_EQ(worker.GetLastCueSheet()->GetOutputPath(), kcb);
    // Nothing of a preview goes below the build root.
    EXPECT_FALSE(std::filesystem::exists(out_));

    // The in-game preview adds its folder level.
    std::string inGameKcb;
    std::string inGameKcf;
    ASSERT_TRUE(worker.MakeInGamePreviewBinaries(sheet_, inGameKcb, inGameKcf, pc_, nullptr, false))
        << ::testing::PrintToString(worker.Errors);
    EXPECT_EQ(worker.GetCurrentBuildKind(), Tom::kBinaryInGamePreview);
    EXPECT_EQ(inGameKcb, FileUtility::GetDirectoryPath(kcb) + "/inGamePreview/Sheet.kcb");
    EXPECT_TRUE(FileUtility::Exists(FileUtility::GetDirectoryPath(inGameKcb) + "/Sheet.h"));
}

// The preview header names a key as the release build's does: the cue
// sheet's key for a platform target, none for the public target, whose key
// is the tool's own.
TEST_F(SingleBuildsTest, ThePreviewHeaderNamesAKeyForPlatformTargetsOnly)
{
    auto* publicTarget = FindChildObject<KfOoTargetConfigPublic>(root_, true, false);
    ASSERT_NE(publicTarget, nullptr);
    sheet_->SetKeyCode(4242);
    for (KfOoTargetConfigBase* target : std::vector<KfOoTargetConfigBase*>{pc_, publicTarget}) {
        KfMakeKestoFile worker(&context_.Core());
        std::string kcb;
        std::string kcf;
        ASSERT_TRUE(worker.MakePreviewBinaries(sheet_, kcb, kcf, target, nullptr, false))
            << target->GetName() << ::testing::PrintToString(worker.Errors);
        const std::string header = FileUtility::ReadTextFile(FileUtility::GetDirectoryPath(kcb) + "/Sheet.h", "UTF-8");
        const std::string keyLine = " *  Encryption Key   : ";
        if (target == pc_)
            EXPECT_NE(header.find(keyLine + "4242"), std::string::npos) << header;
        else
            EXPECT_EQ(header.find(keyLine), std::string::npos) << header;
    }
}

TEST_F(SingleBuildsTest, AFailedWaveBankMakesNoKcf)
{
    RemoveSources(sheet_);
    KfMakeKestoFile worker(&context_.Core());
    std::string kcb;
    std::string kcf;
    EXPECT_FALSE(worker.MakePreviewBinaries(sheet_, kcb, kcf, pc_, nullptr, false));
    const std::string kwbTemp = worker.GetCacheFolderPath() + "/PC/Sheet.kwbTmp";
    EXPECT_TRUE(Contains(worker.Errors, "Failed to make kwb file of kcb. \"" + kwbTemp + "\""))
        << ::testing::PrintToString(worker.Errors);
    EXPECT_FALSE(FileUtility::Exists(kcf));
    EXPECT_FALSE(FileUtility::Exists(kcb));
}

TEST_F(SingleBuildsTest, AFailedKcfHeaderMakesNoKcb)
{
    KfMakeKestoFile worker(&context_.Core());
    std::string kcb;
    std::string kcf;
    ASSERT_TRUE(worker.MakePreviewBinaries(nullptr, kcb, kcf, pc_, nullptr, false));
    const std::string header = FileUtility::GetDirectoryPath(kcf) + "/Game_kcf.h";
    std::filesystem::permissions(header, std::filesystem::perms::owner_read);
    // A change that the header shows, so that it must be written again.
    FindChildObject<KfOoProjectV2>(root_, false, false)->SetName("Renamed");
    const bool built = worker.MakePreviewBinaries(sheet_, kcb, kcf, pc_, nullptr, false);
    std::filesystem::permissions(header, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(built);
    EXPECT_TRUE(std::any_of(worker.Errors.begin(), worker.Errors.end(), [](const std::string& text) {
        return text.find("[CreateKcfCHeader]") != std::string::npos;
    })) << ::testing::PrintToString(worker.Errors);
    EXPECT_FALSE(FileUtility::Exists(kcb));
}

// The bank Keys with the programs Piano and Harp, which play the sample's
// first waveform.
class SoundProgramBanksTest : public SingleBuildsTest {
protected:
    void SetUp() override
    {
        SingleBuildsTest::SetUp();
        if (HasFatalFailure())
            return;
        auto* banks = FindChildObject<KfOoSoundProgramBankFolder>(root_, true, false);
        ASSERT_NE(banks, nullptr);
        auto* bank = AddChild<KfOoSoundProgramBank>(banks, "Keys");
        waveform_ = FindChildObject<KfOoWaveform>(root_, true, false);
        ASSERT_NE(waveform_, nullptr);
        for (const char* name : {"Piano", "Harp"}) {
            auto* program = AddChild<KfOoSoundProgram>(bank, name);
            auto* group = AddChild<KfOoSoundProgramKeyGroup>(program, "Group");
            group->SetMaxNoteNumber(127);
            group->SetRefWaveform(waveform_);
            programs_.push_back(program);
        }
    }
    // As the sound-program build of the dialogs does it: a configuration
    // that is not written, then the build.
    bool Build(KfMakeKestoFile& worker, const std::vector<KfOoSoundProgram*>& programs, const std::string& name)
    {
        const auto config = worker.MakeKcf(pc_, "", Tom::kBinaryNormal, false);
        EXPECT_NE(config, nullptr) << ::testing::PrintToString(worker.Errors);
        testing::internal::CaptureStdout();
        const bool built = worker.BuildSoundProgramBanks(programs, config, pc_, Tom::kBinaryNormal, name);
        testing::internal::GetCapturedStdout();
        return built;
    }
    // The cue sheets of that name in the generated work unit.
    std::size_t GeneratedCueSheets(const std::string& name) const
    {
        std::size_t count = 0;
        for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root_)) {
            if (unit->GetName() != kPreviewWorkUnitName)
                continue;
            for (KfOoCueSheet* sheet : FindChildObjects<KfOoCueSheet>(unit, true, false))
                count += sheet->GetName() == name ? 1 : 0;
        }
        return count;
    }

    KfOoWaveform* waveform_ = nullptr;
    std::vector<KfOoSoundProgram*> programs_;
};

TEST_F(SoundProgramBanksTest, ABankBuildGivesOneLineAndIsFoundAgainByItsName)
{
    KfMakeKestoFile worker(&context_.Core());
    worker.Warnings.push_back("earlier");
    worker.Errors.push_back("earlier");
    ASSERT_TRUE(Build(worker, programs_, "__bcs_spb_Keys")) << ::testing::PrintToString(worker.Errors);
    const std::string kcb = out_ + "/PC/Keys.kcb";
    ASSERT_TRUE(FileUtility::Exists(kcb));
    const std::string line = "OK\t\"" + kcb + "\"\t\"" + std::to_string(FileUtility::GetFileSize(kcb)) + "Byte\"\t\"" +
                             FileUtility::GetLastModifiedText(kcb) + "\"";
    EXPECT_EQ(worker.DetailLines.back(), line);
    EXPECT_EQ(worker.MainTexts.back(), line);
    EXPECT_FALSE(Contains(worker.Errors, "earlier"));
    EXPECT_TRUE(Contains(worker.Warnings, "earlier"));
    EXPECT_EQ(GeneratedCueSheets("__bcs_spb_Keys"), 1u);

    // Built again, the bank keeps its cue sheet and its KCB, which tells of
    // no other cue sheet's KCB being overwritten.
    SetOldTime(kcb);
    const QDateTime old = ModifiedAt(kcb);
    KfMakeKestoFile second(&context_.Core());
    ASSERT_TRUE(Build(second, programs_, "__bcs_spb_Keys")) << ::testing::PrintToString(second.Errors);
    EXPECT_EQ(GeneratedCueSheets("__bcs_spb_Keys"), 1u);
    EXPECT_TRUE(std::none_of(second.Warnings.begin(), second.Warnings.end(), [](const std::string& text) {
        return text.find("Overwrote") != std::string::npos;
    })) << ::testing::PrintToString(second.Warnings);
    EXPECT_EQ(ModifiedAt(kcb), old);

    // A single program without a name keeps the generated name.
    ASSERT_TRUE(Build(second, {programs_.front()}, "")) << ::testing::PrintToString(second.Errors);
    EXPECT_TRUE(FileUtility::Exists(out_ + "/PC/Keys_Piano.kcb"));
    EXPECT_TRUE(StartsWith(second.DetailLines.back(), "OK\t\"" + out_ + "/PC/Keys_Piano.kcb\"\t"));
}

TEST_F(SoundProgramBanksTest, AFailedWaveBankStillMakesTheKcbAndAnNgLine)
{
    KfMakeKestoFile worker(&context_.Core());
    ASSERT_TRUE(Build(worker, programs_, "__bcs_spb_Keys")) << ::testing::PrintToString(worker.Errors);
    const std::string kcb = out_ + "/PC/Keys.kcb";
    SetOldTime(kcb);
    const QDateTime old = ModifiedAt(kcb);
    // The waveform went missing since, and a program was renamed: the bank
    // of the last build stays, the KCB is made anew.
    std::remove(waveform_->GetSrcFileAbsolutePath().c_str());
    programs_.front()->SetName("Grand");
    EXPECT_FALSE(Build(worker, programs_, "__bcs_spb_Keys"));
    EXPECT_NE(ModifiedAt(kcb), old);
    EXPECT_FALSE(worker.Errors.empty());
    EXPECT_TRUE(StartsWith(worker.DetailLines.back(), "NG\t\"" + kcb + "\"\t")) << worker.DetailLines.back();
}

} // namespace QivSingleBuildsTest
