#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "build/convert/KfMakeKcb.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/convert/KfMakeKcbWaveform.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoParameterAction.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "project/KfWorkUnitUtility.h"
#include "registry/KfBuildMessageTexts.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
namespace Kcb = KfMakeBinary::KcbItem;
namespace TreeWalk = KfMakeBinary::KcbItem::TreeWalk;

class KfMakeKcbSampleProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KfLocalize::KfLocalizeBuilds::RegisterBuildMessages();
        KfProjectReader reader(&context_.Core());
        root_ = reader.LoadProject(QivTest::CopySampleProject(folder_));
        ASSERT_NE(root_, nullptr) << context_.Problems();
        KfWorkUnitUtility units(&context_.Core(), {}, {});
        std::vector<KfOoWorkUnit*> loaded;
        ASSERT_TRUE(units.IncludeWorkUnitsByName(root_, {"Music", "Voices", "Forest"}, loaded).empty())
            << context_.Problems();
        const auto projects = TreeWalk::DescendantsOf<KfOoProjectV2>(root_);
        ASSERT_FALSE(projects.empty());
        project_ = projects.front();
    }

    std::shared_ptr<KfTomObjects::KfTomCueSheet> Build(const KfOoCueSheet* cueSheet)
    {
        Kcb::KfMakeKcb maker(project_);
        maker.OnError = [this](const std::string& text) { errors.push_back(text); };
        maker.OnWarning = [](const std::string&) {};
        maker.OnInfo = [](const std::string&) {};
        return maker.MakeTomCueSheet(cueSheet, config_, project_, nullptr, {});
    }

    QivTest::ProjectTestContext context_;
    QTemporaryDir folder_;
    KfOoKestoForgeV2Root* root_ = nullptr;
    KfOoProjectV2* project_ = nullptr;
    std::shared_ptr<KfTomObjects::KfTomConfig> config_ = KfMakeBinary::ConfigItem::NewTomConfigRoot();
    std::vector<std::string> errors;
};

TEST_F(KfMakeKcbSampleProjectTest, CuesWaveformsAndActionsConvert)
{
    const auto cueSheets = TreeWalk::DescendantsOf<KfOoCueSheet>(root_);
    ASSERT_EQ(cueSheets.size(), 3u);
    KfOoCueSheet* music = nullptr;
    for (KfOoCueSheet* cueSheet : cueSheets) {
        auto result = Build(cueSheet);
        ASSERT_TRUE(result) << cueSheet->GetName() << ": " << ::testing::PrintToString(errors);
        EXPECT_EQ(result->GetCues().size(), TreeWalk::DescendantsOf<KfOoCueSynthCue>(cueSheet).size());
        EXPECT_EQ(result->GetCueNames().size(), result->GetCues().size());
        if (cueSheet->GetName() == "BGM") {
            music = cueSheet;
        }
    }
    ASSERT_NE(music, nullptr);

    // Every region of the project has its waveform, once its material is
    // described as reading the material records it.
    for (KfOoWaveform* material : TreeWalk::DescendantsOf<KfOoWaveform>(root_)) {
        material->SetChannels(1);
        material->SetSamplingRate(44100);
        material->SetSampleFrames(44100);
    }
    Kcb::KfMakeKcb::MakeKcbPropertys item(project_);
    auto tomSheet = KfMakeBinary::ConfigItem::NewTomCueSheetRoot();
    item.SetCueSheet(tomSheet);
    item.SetConfig(config_);
    item.SetMessageCallback([this](const std::string& text) { errors.push_back(text); });
    const auto regions = TreeWalk::DescendantsOf<KfOoCueSynthWaveform>(root_);
    ASSERT_FALSE(regions.empty());
    for (KfOoCueSynthWaveform* region : regions) {
        const KfTomObjects::KfTomWaveform* waveform = Kcb::KfMakeKcbWaveform(item).ConvertRegion(region);
        ASSERT_NE(waveform, nullptr) << region->GetPath() << ": " << ::testing::PrintToString(errors);
        EXPECT_GT(waveform->GetNumSamples(), 0) << region->GetPath();
    }
    EXPECT_EQ(tomSheet->GetWaveforms().size(), regions.size());

    // Actions: the enabled one reaches its list, the disabled one nothing.
    KfOoCueSynthCue* title = nullptr;
    KfOoCueSynthCue* ambience = nullptr;
    for (KfOoCueSynthCue* cue : TreeWalk::DescendantsOf<KfOoCueSynthCue>(music)) {
        (cue->GetName() == "Title" ? title : ambience) = cue;
    }
    ASSERT_TRUE(title && ambience);
    auto* action = QivTest::AddChild<KfOoParameterAction>(title, "Duck");
    action->SetParameterActionTarget(ambience);
    auto* stop = QivTest::AddChild<KfOoStopAction>(title, "Off");
    stop->SetStopActionTarget(ambience);
    stop->SetEnable(false);
    auto result = Build(music);
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    ASSERT_EQ(result->GetParameterActions().size(), 1u);
    EXPECT_EQ(result->GetParameterActions()[0]->GetTargetName(), "ForestAmbience");
    EXPECT_EQ(result->GetParameterActions()[0]->GetTargetID(), 2);
    EXPECT_EQ(result->GetParameterActions()[0]->GetTargetKcbName(), "BGM");
    EXPECT_TRUE(result->GetStopActions().empty());
}

} // namespace
