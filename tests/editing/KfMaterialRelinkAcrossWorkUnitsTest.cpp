#include "editing/KfMaterialRelinkAcrossWorkUnits.h"

#include <gtest/gtest.h>

#include "editing/KfWaveformReLink.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfQuestionPrompt.h"
#include "tests/project/ProjectSaveTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::SprockQt::FileUtility;

class RecordingYesPrompt : public IKfQuestionPrompt {
public:
    KfPromptAnswer Ask(const KfPromptQuestion& question) override
    {
        asked.push_back(question.text);
        return {0, false};
    }
    bool AskText(const std::string&, const std::string&, std::string&) override { return false; }
    std::vector<std::string> asked;
};

class RelinkAcrossWorkUnitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        region_ = Qivx::Selka::FindChildOf<KfOoCueSynthWaveform>(project_.Named("Forest"), true);
        ASSERT_NE(region_, nullptr);
        source_ = region_->GetLinkWaveform();
        sourceInfo_ = Qivx::Selka::FindAncestorOf<KfOoMaterialInfoFile>(source_, true, false);
        voices_ = project_.WorkUnit("Voices");
        destinationInfo_ = KfSearchObjectUtility::GetWorkUnitMaterialInfoFile(voices_);
        ASSERT_TRUE(sourceInfo_ && destinationInfo_);
    }
    KfCoreManager& Core() { return project_.Context().Core(); }
    KfOoWaveformFolder* DestinationRoot() { return Qivx::Selka::FindChildOf<KfOoWaveformFolder>(destinationInfo_); }
    // A material two folder levels below the source's root, with its file.
    KfOoWaveform* DeepMaterial()
    {
        auto* first = dynamic_cast<KfOoWaveformFolder*>(source_->GetParent());
        auto* second = QivTest::AddChild<KfOoWaveformSubFolder>(first, "Deep");
        second->SetSrcFileAbsolutePath(first->GetSrcFileAbsolutePath() + "/Deep");
        QivTest::AddChild<KfOoWaveformSubFolder>(second, "Unrelated");
        auto* material = QivTest::AddChild<KfOoWaveform>(second, "deep.wav");
        material->SetSrcFileAbsolutePath(second->GetSrcFileAbsolutePath() + "/deep.wav");
        FileUtility::CreateDirectories(second->GetSrcFileAbsolutePath());
        EXPECT_TRUE(FileUtility::WriteAllBytes(material->GetSrcFileAbsolutePath(),
                                               FileUtility::ReadAllBytes(source_->GetSrcFileAbsolutePath())));
        return material;
    }

    QivTest::LoadedSampleProject project_;
    KfOoCueSynthWaveform* region_ = nullptr;
    KfOoWaveform* source_ = nullptr;
    KfOoMaterialInfoFile* sourceInfo_ = nullptr;
    KfOoWorkUnit* voices_ = nullptr;
    KfOoMaterialInfoFile* destinationInfo_ = nullptr;
};

TEST_F(RelinkAcrossWorkUnitsTest, TheConsoleAnswersCancelAndNothingChanges)
{
    const std::size_t before = Qivx::Selka::CountDescendants(destinationInfo_);
    EXPECT_FALSE(
        Utils::ConfirmMaterialCopyWhenOverWorkUnit(sourceInfo_, destinationInfo_, {region_}, &Core(), nullptr));
    EXPECT_EQ(Qivx::Selka::CountDescendants(destinationInfo_), static_cast<int>(before));
    bool logged = false;
    for (const auto& [level, text] : project_.Context().Lines())
        logged = logged || text.find("Can't find the material file in the work unit (" + destinationInfo_->GetName() +
                                     ")") != std::string::npos;
    EXPECT_TRUE(logged) << project_.Context().Problems();

    // One material information: nothing to ask.
    EXPECT_TRUE(Utils::ConfirmMaterialCopyWhenOverWorkUnit(sourceInfo_, sourceInfo_, {region_}, &Core(), nullptr));
    EXPECT_TRUE(Utils::CopyMaterialsWhenOverWorkUnit(sourceInfo_, sourceInfo_, {region_}, nullptr, nullptr, &Core()));
}

TEST_F(RelinkAcrossWorkUnitsTest, AYesChecksThatTheFilesExist)
{
    RecordingYesPrompt yes;
    Core().SetPrompt(&yes);
    EXPECT_TRUE(Utils::ConfirmMaterialCopyWhenOverWorkUnit(sourceInfo_, destinationInfo_, {region_}, &Core(), nullptr));
    EXPECT_EQ(yes.asked.size(), 1u);
    const std::string file = source_->GetSrcFileAbsolutePath();
    ASSERT_TRUE(FileUtility::DeleteFile(file, false));
    EXPECT_FALSE(Utils::ConfirmMaterialCopyWhenOverWorkUnit(sourceInfo_, destinationInfo_, {region_}, &Core(), nullptr));
    EXPECT_TRUE(project_.Context().HasLine(
        KfLogError, "Not found Refferd material \"" + file + "\" from \"" + source_->GetPath() + "\""));
    Core().SetPrompt(nullptr);
}

TEST_F(RelinkAcrossWorkUnitsTest, AMissingDeepMaterialClonesOnlyTheMissingFolderOnceWithNewIds)
{
    KfOoWaveform* deep = DeepMaterial();
    auto* first = QivTest::AddChild<KfOoWaveformSubFolder>(DestinationRoot(), source_->GetParent()->GetName());
    first->SetSrcFileAbsolutePath(DestinationRoot()->GetSrcFileAbsolutePath() + "/" + first->GetName());

    ASSERT_TRUE(Utils::CopyMaterialsWhenOverWorkUnit(sourceInfo_, destinationInfo_, {deep, deep}, nullptr, voices_,
                                                     &Core(), true))
        << project_.Context().Problems();
    auto* cloned = dynamic_cast<KfOoWaveformSubFolder*>(Qivx::Selka::FindChildByName(first, "Deep"));
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetSrcFileAbsolutePath(), first->GetSrcFileAbsolutePath() + "/Deep");
    ASSERT_EQ(cloned->GetChildren().size(), 1u);
    auto* material = dynamic_cast<KfOoWaveform*>(cloned->GetChildren()[0]);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetName(), "deep.wav");
    EXPECT_NE(material->GetOoUniqId(), deep->GetOoUniqId());
    EXPECT_NE(cloned->GetOoUniqId(), static_cast<KfOoBase*>(deep->GetParent())->GetOoUniqId());
    const std::string copied = project_.Directory() + "/WorkUnits/Voices/Materials/" + first->GetName() + "/Deep/deep.wav";
    EXPECT_EQ(material->GetSrcFileAbsolutePath(), copied);
    EXPECT_TRUE(FileUtility::Exists(copied));
}

TEST_F(RelinkAcrossWorkUnitsTest, RegionsMovedAcrossAreRelinkedToTheCopies)
{
    ASSERT_TRUE(Utils::CopyMaterialsWhenOverWorkUnit(sourceInfo_, destinationInfo_, {region_, region_}, nullptr,
                                                     voices_, &Core()))
        << project_.Context().Problems();
    ASSERT_TRUE(Utils::ReLinkWaveformLink(sourceInfo_, destinationInfo_, {region_}, &Core(), nullptr));
    ASSERT_NE(region_->GetLinkWaveform(), source_);
    EXPECT_EQ(Qivx::Selka::FindAncestorOf<KfOoMaterialInfoFile>(region_->GetLinkWaveform(), true, false),
              destinationInfo_);
    EXPECT_EQ(region_->GetLinkWaveform()->GetParent()->GetChildren().size(), 1u);
}

TEST_F(RelinkAcrossWorkUnitsTest, AnotherFileAtTheCopysPlaceIsNoCopyOfTheMaterial)
{
    // A file the destination's material folder holds of that name, which no
    // material names, with other bytes than the material's.
    const std::string place = project_.Directory() + "/WorkUnits/Voices/Materials/" + source_->GetParent()->GetName() +
                              "/" + source_->GetName();
    const std::vector<unsigned char> other{'o', 't', 'h', 'e', 'r'};
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(place));
    ASSERT_TRUE(FileUtility::WriteAllBytes(place, other));

    ASSERT_TRUE(Utils::CopyMaterialsWhenOverWorkUnit(sourceInfo_, destinationInfo_, {region_}, nullptr, voices_,
                                                     &Core()));
    EXPECT_EQ(FileUtility::ReadAllBytes(place), other);
    Qivx::Selka::NodeList below;
    Qivx::Selka::CollectChildrenIf(destinationInfo_, below, [&](Selka2Object* object) {
        auto* waveform = dynamic_cast<KfOoWaveform*>(object);
        return waveform != nullptr && waveform->GetSrcFileAbsolutePath() == place;
    }, true);
    EXPECT_TRUE(below.empty()) << "a material names the other file";
    EXPECT_NE(project_.Context().Problems().find("Please copy manually."), std::string::npos)
        << project_.Context().Problems();
}

} // namespace
