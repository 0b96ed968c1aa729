#include <gtest/gtest.h>

#include "project/operations/KfReLinkSupport.h"
#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::FileValue;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

class ReLinkMaterialsTest : public QivTest::ReLinkPassTest {
protected:
    // A material-info file under `parent` holding MaterialRootFolder/se/hit.wav.
    KfOoWaveform* AddMaterials(Object* parent, const std::string& name)
    {
        auto* file = tree.Add<KfOoMaterialInfoFile>(parent, name);
        return tree.Add<KfOoWaveform>(
            tree.Add<KfOoWaveformSubFolder>(tree.Add<KfOoWaveformFolder>(file, "MaterialRootFolder"), "se"),
            "hit.wav");
    }
};

TEST_F(ReLinkMaterialsTest, RegionsFindTheirWaveformByMaterialKeyAfterAWorkUnitRename)
{
    KfOoWaveform* hit = AddMaterials(tree.WorkUnits(), "WU2_MaterialInfo");
    relink.waveformsByPath.emplace(ReLink::MaterialKeyOf(hit->GetPath()), hit);
    auto* cue = tree.Add<KfOoCueSynthCue>(tree.AddWorkUnit("WU2"), "Cue");
    auto addRegion = [&](const std::string& name, const std::string& stored) {
        auto* region = tree.Add<KfOoCueSynthWaveform>(cue, name);
        region->SetLinkWaveform(MakePlaceholder<KfOoWaveform>(stored));
        relink.cueSynthWaveforms.push_back(region);
        return region;
    };
    auto* found = addRegion("Found", "/Project/WorkUnits/WU1/WU1_MaterialInfo/MaterialRootFolder/se/hit.wav");
    auto* lost = addRegion("Lost", "/Project/WorkUnits/WU1/se/hit.wav");
    relink.cueSynthWaveforms.push_back(nullptr);

    EXPECT_FALSE(relink.ReLinkWaveformLink());
    EXPECT_EQ(found->GetLinkWaveform(), hit);
    EXPECT_EQ(FileValue(lost, "LinkWaveform"), "/Project/WorkUnits/WU1/se/hit.wav");
    EXPECT_EQ(Errors(), (Lines{"[ReLink] Not found Refferd material \"/Project/WorkUnits/WU1/se/hit.wav\" from \"" +
                               lost->GetToolObjectPath() + "\""}));
}

TEST_F(ReLinkMaterialsTest, BanksResolveTheirKeyGroupsInTheirOwnMaterialInformation)
{
    auto* instruments = tree.Add<KfOoSoundInstrumentFolder>(tree.Root(), "SoundInstruments");
    KfOoWaveform* hit = AddMaterials(instruments, "Piano_MaterialInfo");
    auto* rootFolder = dynamic_cast<KfOoWaveformFolder*>(hit->GetParent()->GetParent());
    rootFolder->SetSrcFileAbsolutePath("/I");
    auto* piano = tree.Add<KfOoSoundProgramBank>(instruments, "Piano");
    auto* program = tree.Add<KfOoSoundProgram>(piano, "Program");
    auto addGroup = [&](Object* parent, const std::string& name, const std::string& stored) {
        auto* group = tree.Add<KfOoSoundProgramKeyGroup>(parent, name);
        group->SetRefWaveform(MakePlaceholder<KfOoWaveform>(stored));
        return group;
    };
    auto* found = addGroup(program, "Found", "/Old/Piano_MaterialInfo/MaterialRootFolder/se/hit.wav");
    auto* lostA = addGroup(program, "LostA", "/Old/Piano_MaterialInfo/MaterialRootFolder/se/gone.wav");
    auto* lostB = addGroup(program, "LostB", "/Old/Piano_MaterialInfo/MaterialRootFolder/se/gone.wav");
    // No material information of its name: skipped without a line.
    auto* drums = tree.Add<KfOoSoundProgramBank>(instruments, "Drums");
    auto* skipped = addGroup(drums, "Skipped", "/Old/Drums_MaterialInfo/MaterialRootFolder/se/hit.wav");
    auto* category = tree.Add<KfOoCategory>(tree.GlobalFolder<KfOoCategoryFolder>(), "Keys");
    piano->SetCategory0(MakePlaceholder<KfOoCategory>(category->GetPath()));

    EXPECT_FALSE(relink.ReLinkSoundProgramBank());
    EXPECT_EQ(found->GetRefWaveform(), hit);
    EXPECT_EQ(hit->GetSrcFileAbsolutePath(), "/I/se/hit.wav");
    EXPECT_EQ(FileValue(skipped, "RefWaveforms"), "/Old/Drums_MaterialInfo/MaterialRootFolder/se/hit.wav");
    EXPECT_EQ(piano->GetCategory0(), category);
    const std::string line = "[ReLink] Not found Refferd material \"MaterialRootFolder/se/gone.wav\" from \"";
    EXPECT_EQ(Errors(), (Lines{line + lostA->GetToolObjectPath() + "\"", line + lostB->GetToolObjectPath() + "\""}));
}

TEST(ReLinkSoundProgramBankTest, NoSoundInstrumentFolderIsNothingToDo)
{
    QivTest::ProjectTreeBuilder tree;
    KfProjectReLink relink(&tree.Core());
    EXPECT_TRUE(relink.ReLinkSoundProgramBank());
    EXPECT_TRUE(relink.GetErrorTexts().empty());
}

} // namespace
