#include "editing/KfWaveformReLink.h"

#include <gtest/gtest.h>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "tests/project/ProjectSaveTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

class WaveformReLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        region_ = Qivx::Selka::FindChildOf<KfOoCueSynthWaveform>(project_.Named("Forest"), true);
        ASSERT_NE(region_, nullptr);
        source_ = region_->GetLinkWaveform();
        ASSERT_NE(source_, nullptr);
        sourceInfo_ = Qivx::Selka::FindAncestorOf<KfOoMaterialInfoFile>(source_, true, false);
        destinationInfo_ = KfSearchObjectUtility::GetWorkUnitMaterialInfoFile(project_.WorkUnit("Voices"));
        ASSERT_TRUE(sourceInfo_ && destinationInfo_ && sourceInfo_ != destinationInfo_);
    }
    KfCoreManager& Core() { return project_.Context().Core(); }
    // A waveform at the source's place below the destination's material root.
    KfOoWaveform* AddCounterpart()
    {
        Selka2Object* parent = Qivx::Selka::FindChildOf<KfOoWaveformFolder>(destinationInfo_);
        Selka2Object* folder = Qivx::Selka::FindChildByName(parent, source_->GetParent()->GetName());
        if (!folder)
            folder = QivTest::AddChild<KfOoWaveformSubFolder>(parent, source_->GetParent()->GetName());
        return QivTest::AddChild<KfOoWaveform>(folder, source_->GetName());
    }
    bool Run()
    {
        return Utils::ReLinkWaveformLink(sourceInfo_, destinationInfo_, {region_}, &Core(), nullptr);
    }

    QivTest::LoadedSampleProject project_;
    KfOoCueSynthWaveform* region_ = nullptr;
    KfOoWaveform* source_ = nullptr;
    KfOoMaterialInfoFile* sourceInfo_ = nullptr;
    KfOoMaterialInfoFile* destinationInfo_ = nullptr;
};

TEST_F(WaveformReLinkTest, TakesOverTheSettingsAsOneUndoStepWithTheLink)
{
    source_->SetComment("from source");
    source_->SetReloopEnd(1234);
    KfOoWaveform* target = AddCounterpart();
    target->SetComment("own");
    target->SetReloopEnd(99);
    auto& undo = *Core().GetSelka2Manager()->GetUndoManager();
    const std::size_t steps = undo.GetHistory().size();

    ASSERT_TRUE(Run()) << project_.Context().Problems();
    EXPECT_EQ(region_->GetLinkWaveform(), target);
    EXPECT_EQ(target->GetComment(), "from source");
    EXPECT_EQ(target->GetReloopEnd(), 1234);
    const auto warnings = project_.Context().LinesOfLevel(KfLogWarning);
    // In the table's order; a new waveform differs from the sample's in its
    // encoding too.
    ASSERT_GE(warnings.size(), 2u) << project_.Context().Problems();
    EXPECT_NE(warnings[0].find("Before: \"own\" After: \"from source\" Path: " + target->GetPath()), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("Before: \"99\" After: \"1234\""), std::string::npos) << warnings[1];
    // A debug line: not shown.
    for (const auto& [level, text] : project_.Context().Lines()) {
        if (text == "Start ReLinkWaveformLink") {
            EXPECT_EQ(level, KfLogDetail);
        }
    }

    ASSERT_EQ(undo.GetHistory().size(), steps + 1);
    undo.GetCurrentCommand()->Undo();
    EXPECT_EQ(region_->GetLinkWaveform(), source_);
    EXPECT_EQ(target->GetComment(), "own");
    EXPECT_EQ(target->GetReloopEnd(), 99);
}

TEST_F(WaveformReLinkTest, AlreadyLinkedChangesNothingAndTheFirstOfTwoTwinsIsTaken)
{
    KfOoWaveform* first = AddCounterpart();
    AddCounterpart();
    ASSERT_TRUE(Run());
    EXPECT_EQ(region_->GetLinkWaveform(), first);

    project_.Context().ClearLines();
    auto& undo = *Core().GetSelka2Manager()->GetUndoManager();
    const std::size_t steps = undo.GetHistory().size();
    ASSERT_TRUE(Utils::ReLinkWaveformLink(sourceInfo_, destinationInfo_, {region_}, &Core(), nullptr));
    EXPECT_EQ(undo.GetHistory().size(), steps);
    EXPECT_EQ(project_.Context().Problems(), "");
}

TEST_F(WaveformReLinkTest, AMissingCounterpartOrDestinationIsReported)
{
    ASSERT_TRUE(Run());
    EXPECT_EQ(region_->GetLinkWaveform(), source_);
    EXPECT_TRUE(project_.Context().HasLine(
        KfLogError, "Not found Refferd material \"/" + source_->GetParent()->GetName() + "/" + source_->GetName() +
                        "\" from \"" + region_->GetPath() + "\""))
        << project_.Context().Problems();
    EXPECT_FALSE(Utils::ReLinkWaveformLink(sourceInfo_, nullptr, {region_}, &Core(), nullptr));
    EXPECT_TRUE(
        project_.Context().HasLine(KfLogError, "Not found MaterialInfo. Can not Search Refferd material."));
    EXPECT_TRUE(Utils::ReLinkWaveformLink(sourceInfo_, sourceInfo_, {region_}, &Core(), nullptr));
}

} // namespace
