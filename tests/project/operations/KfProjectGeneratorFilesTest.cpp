#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfProjectGenerator.h"
#include "project/core/KfCoreEventArgs.h"
#include "tests/project/operations/GeneratorTestSupport.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using QivTest::ChildClassNames;
using QivTest::ChildNames;
namespace fs = std::filesystem;

using Strings = std::vector<std::string>;

// Keeps the version-control events: (code, object).
class VersionControlRecorder : public KfCoreComponent {
public:
    const Qivx::TypeInfo& GetTypeInfo() const override
    {
        static const Qivx::TypeInfo type = Qivx::TypeInfoOf<VersionControlRecorder>();
        return type;
    }
    std::string GetName() const override { return "VersionControlRecorder"; }
    void SetName(const std::string&) override {}
    void OnVersionControl(Qivx::Core::ComponentBase*, KfVersionControlEventArgs* event) override
    {
        events.emplace_back(event->GetCode(), event->GetPayload());
    }
    std::vector<std::pair<int, Selka2Object*>> events;
};

class WorkUnitsTest : public ::testing::Test, protected QivTest::NewProjectFixture {
protected:
    KfProjectGenerator Generator() { return KfProjectGenerator(&Core()); }
    KfOoWorkUnitFolder* Units() { return Child<KfOoWorkUnitFolder>(Root()); }
};

TEST_F(WorkUnitsTest, AWorkUnitWithItsOwnMaterialsHasItsFilesBesideIt)
{
    const std::string& r = Directory();
    KfOoWorkUnit* unit = Generator().CreateWorkUnit(Units(), "W", true, Settings()->GetCurrentBusMap());
    ASSERT_NE(unit, nullptr) << Context().Problems();
    EXPECT_EQ(unit->GetWorkUnitAbsolutePath(), r + "/WorkUnits/W/W.ksfgunit");
    EXPECT_EQ(unit->GetWorkUnitPath(), "WorkUnits/W/W.ksfgunit");
    EXPECT_EQ(unit->GetMaterialAbsolutePath(), r + "/WorkUnits/W");
    EXPECT_TRUE(unit->GetUsedMaterialFlag());
    EXPECT_EQ(unit->GetVersionInfoV3(), "Ver.3.54.08");
    EXPECT_EQ(ChildClassNames(unit), (Strings{"KfOoReferenceFolder", "KfOoCueSheetFolder"}));
    EXPECT_EQ(ChildClassNames(unit->GetFirstChild()), Strings{"KfOoReferenceTavenFolder"});
    auto* cueSheets = FindChildObject<KfOoCueSheetFolder>(unit, false, false);
    EXPECT_EQ(cueSheets->GetBusMap(), Settings()->GetCurrentBusMap());
    EXPECT_EQ(ChildNames(cueSheets), Strings{"W"});
    EXPECT_EQ(FindChildObjects<KfOoCueSheet>(unit, true, true).size(), 1u);

    auto* file = FindChildObject<KfOoMaterialInfoFile>(Units(), false, false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetName(), "W_MaterialInfo");
    EXPECT_EQ(file->GetMaterialInfoPathAbsolutePath(), r + "/WorkUnits/W/W.materialinfo");
    EXPECT_EQ(file->GetMaterialRootPath(), "Materials");
    EXPECT_EQ(file->GetMaterialRootAbsolutePath(), r + "/WorkUnits/W/Materials");
    auto* materialRoot = FindChildObject<KfOoWaveformFolder>(file, false, false);
    ASSERT_NE(materialRoot, nullptr);
    EXPECT_EQ(materialRoot->GetSrcFileAbsolutePath(), r + "/WorkUnits/W/Materials");
    // Not undoable.
    EXPECT_TRUE(Core().GetSelka2Manager()->GetUndoManager()->GetHistory().empty());

    // Names that are taken or cannot be folder names make nothing.
    EXPECT_EQ(Generator().CreateWorkUnit(Units(), "w", true, nullptr), nullptr);
    EXPECT_EQ(Generator().CreateWorkUnit(Units(), "..", true, nullptr), nullptr);
    EXPECT_EQ(FindChildObjects<KfOoWorkUnit>(Units(), false, false).size(), 1u);
}

TEST_F(WorkUnitsTest, OnlyTheFirstWorkUnitWithoutOwnMaterialsMakesTheProjectsFile)
{
    const std::string& r = Directory();
    KfOoWorkUnit* first = Generator().CreateWorkUnit(Units(), "First", false, nullptr);
    ASSERT_NE(first, nullptr);
    auto* folder = Child<KfOoMaterialInfoFolder>(Root());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetName(), "MaterialInfoFolder");
    ASSERT_EQ(ChildNames(folder), Strings{"Game_MaterialInfo"});
    auto* file = static_cast<KfOoMaterialInfoFile*>(folder->GetFirstChild());
    EXPECT_EQ(file->GetMaterialInfoPathAbsolutePath(), r + "/Game.materialinfo");
    EXPECT_EQ(FindChildObject<KfOoWaveformFolder>(file, false, false)->GetSrcFileAbsolutePath(), r + "/Materials");
    EXPECT_EQ(first->GetMaterialAbsolutePath(), r);

    const std::string untouched = KfOoWorkUnit().GetMaterialAbsolutePath();
    KfOoWorkUnit* second = Generator().CreateWorkUnit(Units(), "Second", false, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ChildNames(folder), Strings{"Game_MaterialInfo"});
    EXPECT_EQ(second->GetMaterialAbsolutePath(), untouched);

    // Reuse finds the file and only sets the path.
    EXPECT_EQ(Generator().CreateMaterialInfoFile(second, true), file);
    EXPECT_EQ(second->GetMaterialAbsolutePath(), r);
    EXPECT_EQ(ChildNames(folder), Strings{"Game_MaterialInfo"});
}

TEST_F(WorkUnitsTest, SubFoldersAreAnnouncedToVersionControlEvenWhenTheirDirectoryExists)
{
    VersionControlRecorder recorder;
    Core().RegisterComponent(&recorder);
    fs::create_directories(Directory() + "/WorkUnits/Existing");
    KfOoWorkUnitSubFolder* existing = Generator().CreateWorkUnitSubFolder(Units(), "Existing");
    KfOoWorkUnitSubFolder* fresh = Generator().CreateWorkUnitSubFolder(Units(), "Fresh");
    ASSERT_TRUE(existing && fresh);
    EXPECT_TRUE(fs::is_directory(Directory() + "/WorkUnits/Fresh"));
    EXPECT_EQ(recorder.events, (std::vector<std::pair<int, Selka2Object*>>{{5, existing}, {5, fresh}}));
    EXPECT_EQ(Generator().CreateWorkUnitSubFolder(nullptr, "X"), nullptr);
    EXPECT_TRUE(Context().HasLine(KfLogDetail, "Failed to create WorkUnitSubFolder. Parent is null."));
    // A name that would leave the folder makes no directory.
    EXPECT_NE(Generator().CreateWorkUnitSubFolder(existing, ".."), nullptr);
    Core().UnregisterComponent(&recorder);

    KfOoWorkUnitFile* entry = Generator().CreateWorkUnitFile(Units(), "Entry");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetParent(), Units());
}

TEST_F(WorkUnitsTest, ASoundProgramBanksMaterialInformationLivesInTheInstrumentsFolder)
{
    auto* banks = QivTest::AddChild<KfOoSoundProgramBankFolder>(Globals(), "Banks");
    KfOoSoundProgramBank* bank = Generator().CreateSoundProgramBank(banks, 1);
    KfOoMaterialInfoFile* file = Generator().CreateSoundInstrumentMaterialInfoFile(bank, Project());
    ASSERT_NE(file, nullptr);
    const std::string b = Directory() + "/SoundInstrumentsFolder/SoundProgramBank";
    EXPECT_EQ(file->GetName(), "SoundProgramBank_MaterialInfo");
    EXPECT_EQ(file->GetParent(), banks);
    EXPECT_EQ(file->GetMaterialInfoPathAbsolutePath(), b + "/SoundProgramBank.materialinfo");
    EXPECT_EQ(file->GetMaterialRootAbsolutePath(), b + "/Materials");
    EXPECT_EQ(ChildNames(file), Strings{"MaterialRootFolder"});
    EXPECT_TRUE(fs::is_directory(b + "/Materials"));
}

class PresetTest : public ::testing::Test, protected QivTest::NewProjectFixture {
protected:
    std::string PresetDirectory() const { return Directory() + "/Preset"; }
    // Empties the preset directory and the preset folder object.
    void Reset()
    {
        fs::remove_all(PresetDirectory());
        fs::create_directories(PresetDirectory());
        auto* folder = Child<KfOoBasePresetFolder>(Root());
        while (Selka2Object* child = folder->GetFirstChild()) {
            Qivx::Selka::Detach(child);
            Qivx::Selka::DeleteTree(child);
        }
    }
};

TEST_F(PresetTest, ANewProjectHasTheDefaultPresetFileAndObject)
{
    EXPECT_TRUE(fs::is_regular_file(PresetDirectory() + "/Default.ksfgpreset"));
    auto* folder = Child<KfOoBasePresetFolder>(Root());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetName(), "Preset");
    EXPECT_EQ(Root()->GetLastChild(), folder);
    ASSERT_EQ(ChildNames(folder), Strings{"Default"});
    Selka2Object* preset = folder->GetFirstChild();
    EXPECT_EQ(ChildNames(preset), (Strings{"Cue", "Track", "WaveformRegion", "SequenceLoopMarker"}));
    auto* loop = FindChildObject<KfOoEventLoop>(preset, false, false);
    EXPECT_TRUE(loop->GetInfinityLoopFlag());
    EXPECT_EQ(loop->GetLoopCount(), 3u);
    EXPECT_DOUBLE_EQ(loop->GetEventEndTime(), 1000.0);
}

TEST_F(PresetTest, OnlyAFileWhoseStemIsExactlyDefaultCounts)
{
    const struct {
        const char* entry;
        bool directory;
        bool counts;
    } cases[] = {
        {"Default.txt", false, true},
        {"Default", false, true},
        {"Default.ksfgpreset", false, true},
        {"default.ksfgpreset", false, false},
        {"Default", true, false},
    };
    for (const auto& c : cases) {
        Reset();
        const std::string path = PresetDirectory() + "/" + c.entry;
        if (c.directory)
            fs::create_directories(path);
        else
            ASSERT_TRUE(Qivx::SprockQt::FileUtility::WriteTextFile("x", path, "UTF-8", false));
        KfProjectGenerator(&Core()).CreateDefaultValuePresetFile(Project());
        const bool made = Child<KfOoBasePresetFolder>(Root())->HasChildren();
        EXPECT_EQ(made, !c.counts) << c.entry;
        EXPECT_EQ(fs::is_regular_file(PresetDirectory() + "/Default.ksfgpreset"),
                  !c.counts || std::string(c.entry) == "Default.ksfgpreset")
            << c.entry;
    }
    KfProjectGenerator(&Core()).CreateDefaultValuePresetFile(nullptr);  // no project: nothing
}

TEST_F(PresetTest, InitializingReplacesTheContentWithTheFourDefaults)
{
    auto* preset = static_cast<KfOoDefaultValuePreset*>(Child<KfOoBasePresetFolder>(Root())->GetFirstChild());
    QivTest::AddChild<KfOoCueSynthCue>(preset, "Extra");
    KfProjectGenerator(&Core()).InitializeDefaultValuePreset(preset);
    EXPECT_EQ(ChildNames(preset), (Strings{"Cue", "Track", "WaveformRegion", "SequenceLoopMarker"}));
    EXPECT_EQ(static_cast<int>(static_cast<KfOoCueSynthWaveform*>(preset->GetFirstChild()->GetNextSibling()
                                                                        ->GetNextSibling())
                                   ->GetPanType()),
              0);
    KfProjectGenerator generator(&Core());
    EXPECT_EQ(generator.CreateDefaultValuePreset(Root(), "X"), nullptr);
    EXPECT_TRUE(
        Context().HasLine(KfLogDetail, "Failed to create Preset. Parent is invalid.\"" + Root()->GetPath() + "\""));
}

} // namespace
