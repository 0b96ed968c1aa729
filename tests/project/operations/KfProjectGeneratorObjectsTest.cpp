#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectTexts.h"
#include "project/operations/KfIdUtility.h"
#include "tests/project/operations/GeneratorTestSupport.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using QivTest::ChildNames;
using Qivx::SprockQt::FileUtility;
namespace fs = std::filesystem;

using Strings = std::vector<std::string>;

TEST(ProjectObjects, BandFiltersAreNamedNumberedAndTuned)
{
    QivTest::ProjectTestContext context;
    const struct {
        int band;
        const char* name;
        int frequency;
    } cases[] = {{1, "Filter01", 29}, {2, "Filter02", 36}, {16, "Filter16", 683}, {32, "Filter32", 19467}};
    for (const auto& c : cases) {
        KfOoDspFx32BandEQFilter* band = KfProjectGenerator::Create32BandEQFilter(c.band);
        EXPECT_EQ(band->GetName(), c.name);
        EXPECT_EQ(band->GetFilterNumber(), c.band);
        EXPECT_EQ(band->GetFrequency(), c.frequency) << c.band;
        Qivx::Selka::DeleteTree(band);
        KfOoDspFxChannelSplitEQFilter* split = KfProjectGenerator::CreateChannelSplitEQFilter(c.band);
        EXPECT_EQ(split->GetFrequency(), c.frequency) << c.band;
        Qivx::Selka::DeleteTree(split);
    }
}

template <class Effect, class Band>
void CheckMissingBandsAreFilledInOrder()
{
    auto* effect = new Effect();
    for (int number : {1, 2, 4}) {
        auto* band = QivTest::AddChild<Band>(effect, "Own" + std::to_string(number));
        band->SetFilterNumber(number);
    }
    QivTest::AddChild<KfOoDspFxBase>(effect, "NotABand");
    EXPECT_TRUE(KfProjectGenerator::EnsureBandFilters<Band>(effect, KfProjectGenerator::kEqualizerBandCount));
    Strings names = ChildNames(effect);
    ASSERT_EQ(names.size(), 33u);
    EXPECT_EQ(Strings(names.begin(), names.begin() + 6),
              (Strings{"Own1", "Own2", "Filter03", "Own4", "NotABand", "Filter05"}));
    EXPECT_EQ(names.back(), "Filter32");
    // A second run finds nothing missing.
    KfProjectGenerator::EnsureBandFilters<Band>(effect, KfProjectGenerator::kEqualizerBandCount);
    EXPECT_EQ(ChildNames(effect).size(), 33u);
    Qivx::Selka::DeleteTree(effect);
}

TEST(ProjectObjects, MissingBandsAreInsertedWhereTheirNumberBelongs)
{
    QivTest::ProjectTestContext context;
    CheckMissingBandsAreFilledInOrder<KfOoDspFx32BandEQ, KfOoDspFx32BandEQFilter>();
    CheckMissingBandsAreFilledInOrder<KfOoDspFxChannelSplitEQ, KfOoDspFxChannelSplitEQFilter>();
}

class ProjectObjectsTest : public ::testing::Test, protected QivTest::NewProjectFixture {
protected:
    KfProjectGenerator Generator() { return KfProjectGenerator(&Core()); }
    size_t HistorySize() { return Core().GetSelka2Manager()->GetUndoManager()->GetHistory().size(); }
};

TEST_F(ProjectObjectsTest, ReservedOutputPortNamesAreMarkedByTheirKind)
{
    auto* ports = Child<KfOoOutputPortFolder>(Globals());
    const struct {
        const char* name;
        bool reserved;
        bool dedicatedMixer;
    } cases[] = {
        {"_7_1_4", true, false},
        {"_pass_through", true, true},
        {"_ambisonics", true, true},
        {"_object_based_audio", true, true},
        // Names compare case-sensitively.
        {"_Ambisonics", false, false},
        {"Speakers", false, false},
    };
    for (const auto& c : cases) {
        KfOoOutputPort* port = Generator().CreateOutputPort(ports, c.name);
        ASSERT_NE(port, nullptr) << c.name;
        EXPECT_EQ(port->GetParent(), ports);
        EXPECT_EQ(port->GetChannelConfigurationPort(), c.reserved) << c.name;
        EXPECT_EQ(port->GetUseDedicatedMixer(), c.dedicatedMixer) << c.name;
    }
    EXPECT_EQ(Generator().CreateOutputPort(nullptr, "x"), nullptr);
}

class MaterialsTest : public ProjectObjectsTest {
protected:
    void SetUp() override
    {
        KfOoWorkUnit* unit = Generator().CreateWorkUnit(Child<KfOoWorkUnitFolder>(Root()), "W", true, nullptr);
        ASSERT_NE(unit, nullptr);
        materials_ = FindChildObject<KfOoWaveformFolder>(
            FindChildObject<KfOoMaterialInfoFile>(Child<KfOoWorkUnitFolder>(Root()), false, false), false, false);
        ASSERT_NE(materials_, nullptr);
        root_ = materials_->GetSrcFileAbsolutePath();
        fs::create_directories(root_ + "/sub");
        fs::copy_file(QivTest::SampleProjectFolder() + "/Materials/SE/footstep_stone.wav", root_ + "/sub/voice.wav");
        Context().ClearLines();
    }

    KfOoWaveformFolder* materials_ = nullptr;
    std::string root_;
};

TEST_F(MaterialsTest, MakesFoldersAndAnalysedMaterialsOnceAndDropsOtherFiles)
{
    const Strings paths{root_ + "/sub/voice.wav", root_ + "/notes.txt"};
    std::vector<std::pair<int, int>> progress;
    std::vector<Selka2Object*> made =
        Generator().CreateMaterials(paths, materials_, [&](int i, int n) { progress.emplace_back(i, n); });
    ASSERT_EQ(made.size(), 1u) << Context().Problems();
    auto* material = dynamic_cast<KfOoWaveform*>(made[0]);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetName(), "voice.wav");
    EXPECT_EQ(material->GetParent()->GetName(), "sub");
    EXPECT_EQ(material->GetSrcFileAbsolutePath(), root_ + "/sub/voice.wav");
    EXPECT_EQ(material->GetSrcFilePath(), "/sub/voice.wav");
    EXPECT_NE(material->GetSamplingRate(), 0u);  // analysed
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 1}}));

    const int children = Qivx::Selka::CountDescendants(materials_);
    EXPECT_EQ(Generator().CreateMaterials(paths, materials_, nullptr), made);
    EXPECT_EQ(Qivx::Selka::CountDescendants(materials_), children);
}

TEST_F(MaterialsTest, PathsThatLeaveTheMaterialFolderAreRefused)
{
    const std::string outside = fs::path(root_).parent_path().string();
    fs::copy_file(root_ + "/sub/voice.wav", outside + "/x.wav");
    fs::create_directories(outside + "/elsewhere");
    const Strings paths{root_ + "/../x.wav", outside + "/x.wav", "../x.wav", outside + "/elsewhere",
                        // Only a leading root counts: the root in the middle of a path does not.
                        outside + root_ + "/sub/voice.wav"};
    EXPECT_TRUE(Generator().CreateMaterials(paths, materials_, nullptr).empty());
    EXPECT_EQ(Qivx::Selka::CountDescendants(materials_), 0);
    EXPECT_FALSE(Context().Problems().empty());
    EXPECT_NE(Context().Problems().find(Quoted(outside + "/x.wav")), std::string::npos) << Context().Problems();

    std::ostringstream report;
    EXPECT_EQ(Generator().CreateMaterialFolderPath(materials_, "sub/../../up", report), nullptr);
    EXPECT_EQ(report.str(), "Create Material Folder. \"sub\"Failed to create Material Folder. \"..\"");
    EXPECT_FALSE(fs::exists(outside + "/up"));
    EXPECT_FALSE(fs::exists(fs::path(outside).parent_path() / "up"));
    EXPECT_EQ(Generator().CreateMaterialFolderPath(materials_, "./a"), nullptr);
}

TEST_F(ProjectObjectsTest, CueSheetFolderPathsAreFoundOrMadePartByPart)
{
    KfOoWorkUnit* unit = Generator().CreateWorkUnit(Child<KfOoWorkUnitFolder>(Root()), "W", false, nullptr);
    auto* cueSheets = FindChildObject<KfOoCueSheetFolder>(unit, false, false);
    std::ostringstream report;
    Selka2Object* b = Generator().CreateCueSheetFolderPath(cueSheets, "A//B/", report);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetName(), "B");
    EXPECT_EQ(b->GetParent()->GetName(), "A");
    EXPECT_EQ(report.str(), "Create CueSheet Folder. \"A\"Create CueSheet Folder. \"B\"");
    std::ostringstream again;
    EXPECT_EQ(Generator().CreateCueSheetFolderPath(cueSheets, "A/B", again), b);
    EXPECT_EQ(again.str(), "");
    EXPECT_EQ(Generator().CreateCueSheetFolderPath(cueSheets, "", again), cueSheets);
    // The second "A" is the first one itself.
    EXPECT_EQ(Generator().CreateCueSheetFolderPath(cueSheets, "A/A", again), b->GetParent());
    EXPECT_EQ(Generator().CreateCueSheetFolderPath(unit, "X", again), nullptr);
}

TEST_F(ProjectObjectsTest, CuesTakeFreeIdsFromTheirCueFolderStart)
{
    KfOoWorkUnit* unit = Generator().CreateWorkUnit(Child<KfOoWorkUnitFolder>(Root()), "W", false, nullptr);
    auto* sheet = FindChildObject<KfOoCueSheet>(unit, true, false);
    auto* folder = QivTest::AddChild<KfOoCueFolder>(sheet, "Folder");
    folder->SetStartCueId(100);
    KfOoCueSynthCue* first = Generator().CreateCue(folder, "First", true);
    KfOoCueSynthCue* second = Generator().CreateCue(sheet, "Second", true);
    EXPECT_EQ(first->GetCueID(), 100u);
    EXPECT_EQ(second->GetCueID(), 101u);
    EXPECT_FLOAT_EQ(first->GetPos3dDistanceMax(), 500.0f);
    EXPECT_FLOAT_EQ(first->GetPos3dDistanceMin(), 1.0f);
    // Past the highest cue id (the build's own cues' id), free ids from 0.
    auto* top = QivTest::AddChild<KfOoCueFolder>(sheet, "Top");
    top->SetStartCueId(KfIdUtility::kMaxId);
    EXPECT_EQ(Generator().CreateCue(top, "Highest", true)->GetCueID(), KfIdUtility::kMaxId);
    EXPECT_EQ(Generator().CreateCue(top, "PastHighest", true)->GetCueID(), 0u);
    // No cue sheet above: the default id stays.
    auto* noSheet = FindChildObject<KfOoCueSheetSubFolder>(unit, true, false);
    KfOoCueSynthCue* loose = Generator().CreateCue(noSheet, "Loose", true);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetCueID(), KfOoCueSynthCue().GetCueID());

    // A local bus map is made once, and only for a cue, a TAVEN or a playback-parameter action.
    EXPECT_NE(Generator().CreateCustomBusMap(first), nullptr);
    EXPECT_EQ(Generator().CreateCustomBusMap(first), nullptr);
    EXPECT_EQ(Generator().CreateCustomBusMap(sheet), nullptr);
    EXPECT_EQ(ChildNames(first), Strings{"BusMap_Local"});
}

TEST_F(ProjectObjectsTest, BanksBookmarksAndEffects)
{
    auto* parent = QivTest::AddChild<KfOoSoundProgramBankFolder>(Globals(), "Banks");
    KfOoSoundProgramBank* empty = Generator().CreateSoundProgramBank(parent, 0);
    EXPECT_FALSE(empty->HasChildren());
    EXPECT_TRUE(empty->GetIsEdited());
    KfOoSoundProgramBank* bank = Generator().CreateSoundProgramBank(parent, 3);
    EXPECT_EQ(ChildNames(bank), (Strings{"SoundProgram_0", "SoundProgram_1", "SoundProgram_2"}));
    EXPECT_EQ(static_cast<KfOoSoundProgram*>(bank->GetLastChild())->GetProgramIndex(), 2);

    // Bookmarks: one undo group for the new ones; none for objects already marked.
    auto* marks = Child<KfOoBookMarkFolder>(Root());
    const size_t before = HistorySize();
    std::vector<KfOoBookMark*> made = Generator().CreateBookMarks(marks, {bank, empty, Root()->GetFirstChild()});
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(HistorySize(), before + 1);
    EXPECT_TRUE(Generator().CreateBookMarks(marks, {bank}).empty());
    EXPECT_EQ(HistorySize(), before + 1);

    KfOoBase* reverb = KfProjectGenerator::CreateDspFx(KfOoDspFxI3DL2Reverb::kTypeName, "Reverb");
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(static_cast<KfOoDspFxI3DL2Reverb*>(reverb)->GetModuleVersion(),
              KfOoDspFxI3DL2Reverb::MODULE_VERSION::Version2);
    EXPECT_EQ(reverb->GetParent(), nullptr);
    Qivx::Selka::DeleteTree(reverb);
    EXPECT_EQ(KfProjectGenerator::CreateDspFx("Qivx.NoSuchEffect", "X"), nullptr);
    KfOoDspSetting* setting = KfProjectGenerator::CreateDspSetting("Mixer", &Core());
    EXPECT_EQ(ChildNames(setting), Strings{"MasterOut"});
    Qivx::Selka::DeleteTree(setting);
}

} // namespace
