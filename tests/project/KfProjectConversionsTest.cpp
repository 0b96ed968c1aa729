#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectReader.h"
#include "project/KfProjectTexts.h"
#include "project/KfProjectVersions.h"
#include "project/KfSearchObjectUtility.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

template <class T>
T* Add(Selka2Object* parent, const std::string& name)
{
    return QivTest::AddChild<T>(parent, name);
}

// A project tree in memory with its globals, as the reader leaves it.
class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = KfProjectGenerator::CreateRoot();
        context_.Core().SetRoot(root_);
        project_ = Add<KfOoProjectV2>(root_, "Game");
        project_->SetFormatVersion("Ver.1.07.00");
        globals_ = Add<KfOoGlobalFolder>(root_, KfOoGlobalFolder::GetDefaultName());
        globals_->SetFormatVersion("Ver.1.14.01");
    }

    QivTest::ProjectTestContext context_;
    KfOoKestoForgeV2Root* root_ = nullptr;
    KfOoProjectV2* project_ = nullptr;
    KfOoGlobalFolder* globals_ = nullptr;
};

TEST_F(ConversionTest, ProjectTakesItsFileNameAndOlderMeanings)
{
    KfProjectReader reader(&context_.Core());
    project_->SetProjectFilePath("/P/Game.ksfgproject");
    EXPECT_FALSE(reader.ConvertOlderProject(project_));
    EXPECT_TRUE(reader.GetConversionReports().empty());

    project_->SetName("Old");
    project_->SetProjectFilePath("/P/New.ksfgproject");
    EXPECT_TRUE(reader.ConvertOlderProject(project_));
    EXPECT_EQ(project_->GetName(), "New");
    ASSERT_EQ(reader.GetConversionReports().size(), 1u);
    EXPECT_EQ(reader.GetConversionReports()[0].first, "");
    EXPECT_NE(reader.GetConversionReports()[0].second.find("\"Old\" -> \"New\""), std::string::npos);
    // With a configuration file name of its own, the rename goes unreported.
    project_->SetName("Old");
    project_->SetKcfFileName("Sound");
    KfProjectReader quiet(&context_.Core());
    EXPECT_TRUE(quiet.ConvertOlderProject(project_));
    EXPECT_EQ(project_->GetName(), "New");
    EXPECT_TRUE(quiet.GetConversionReports().empty());

    // Loop markers of projects from 3.00.00 up to 3.35.00, and encryption key types.
    struct Case {
        const char* toolVersion;
        int loopAfter;
    };
    for (const Case& c : {Case{"3.20.00", 2}, Case{"3.35.00", 1}}) {
        SCOPED_TRACE(c.toolVersion);
        KfProjectReader loops(&context_.Core());
        project_->SetFormatVersion("Ver.1.01.00");
        project_->SetVersionInfo(c.toolVersion);
        project_->SetLoopInterpretation(static_cast<LoopInterpretation>(1));
        project_->SetEncryptionKeyType(static_cast<EncryptionKeyType>(4));
        EXPECT_TRUE(loops.ConvertOlderProject(project_));
        EXPECT_EQ(static_cast<int>(project_->GetLoopInterpretation()), c.loopAfter);
        EXPECT_EQ(static_cast<int>(project_->GetEncryptionKeyType()), 2);
        EXPECT_EQ(loops.GetConversionReports().size(), c.loopAfter == 2 ? 1u : 0u);
        if (c.loopAfter == 2) {
            EXPECT_EQ(loops.GetConversionReports()[0].first,
                      GetConversionNoticeText(KfConversionNotice::LoopInterpretation));
            EXPECT_EQ(loops.GetConversionReports()[0].second, project_->GetToolObjectPath());
        }
    }
}

TEST_F(ConversionTest, MaterialInformationTakesCurrentEncodeTypes)
{
    auto* folder = Add<KfOoMaterialInfoFolder>(root_, "MaterialInfoFolder");
    auto* file = Add<KfOoMaterialInfoFile>(folder, "Game");
    auto* waveforms = Add<KfOoWaveformFolder>(file, "MaterialRootFolder");
    auto* waveform = Add<KfOoWaveform>(waveforms, "a.wav");
    for (const char* format : {"Ver.1.04.00", "Ver.1.03.00"}) {
        waveform->SetEncodeType(static_cast<EncodeType>(9));
        file->SetFormatVersion(format);
        KfProjectReader reader(&context_.Core());
        const bool converted = std::string(format) == "Ver.1.03.00";
        EXPECT_EQ(reader.ConvertOlderMaterialInfo(file), converted) << format;
        EXPECT_EQ(static_cast<int>(waveform->GetEncodeType()), converted ? 4 : 9) << format;
    }
}

TEST_F(ConversionTest, GlobalsStepsFollowTheirFormatVersions)
{
    auto* selectors = Add<KfOoSelectorFolder>(globals_, KfOoSelectorFolder::GetDefaultName());
    auto* surface = Add<KfOoSelector>(selectors, "Surface");
    auto* grass = Add<KfOoSelectorLabel>(surface, "Grass");
    auto* mixers = Add<KfOoDspSettingFolder>(globals_, KfOoDspSettingFolder::GetDefaultName());
    auto* mixer = Add<KfOoDspSetting>(mixers, "Mixer");
    auto* reverb = Add<KfOoDspFxReverb>(Add<KfOoDspBus>(mixer, "Bus"), "Reverb");
    auto* snapshot = Add<KfOoDspSettingSnapshot>(mixer, "Quiet");
    auto* snapshotReverb = Add<KfOoDspFxReverb>(Add<KfOoDspBus>(snapshot, "Bus"), "Reverb");
    reverb->SetBypass(DspFxBypassType::On);
    auto* targets = Add<KfOoTargetConfigFolder>(globals_, KfOoTargetConfigFolder::GetDefaultName());
    auto* pc = Add<KfOoTargetConfigPc>(targets, "PC");
    pc->SetDownMixMode(KfOoTargetConfigBase::DownMixMode::DownMix);
    pc->SetEncodeType(static_cast<EncodeType>(9));
    auto* tavens = Add<KfOoGlobalTavenFolder>(globals_, KfOoGlobalTavenFolder::GetDefaultName());
    auto* spread = Add<KfOoTavenGraph>(Add<KfOoTaven>(tavens, "Spread"), "Pan3DSpread");
    spread->SetControlDestinationType(static_cast<TavenControlGraphType>(56));

    // Ver.1.14.00 runs the category TAVEN step only.
    globals_->SetFormatVersion("Ver.1.14.00");
    KfProjectReader current(&context_.Core());
    EXPECT_FALSE(current.ConvertOlderGlobals(globals_));
    EXPECT_EQ(surface->GetDefaultSelectorLabel(), nullptr);

    globals_->SetFormatVersion("Ver.1.04.00");
    KfProjectReader reader(&context_.Core());
    EXPECT_TRUE(reader.ConvertOlderGlobals(globals_));
    EXPECT_EQ(surface->GetDefaultSelectorLabel(), grass);
    EXPECT_EQ(snapshotReverb->GetBypass(), DspFxBypassType::On);
    EXPECT_EQ(pc->GetDownMixMode(), KfOoTargetConfigBase::DownMixMode::StereoDownMix);
    EXPECT_EQ(static_cast<int>(pc->GetEncodeType()), 4);
    EXPECT_EQ(static_cast<int>(spread->GetControlDestinationType()), 15);
    EXPECT_EQ(spread->GetName(), "PanWideness");
    const auto reports = reader.GetConversionReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, GetConversionNoticeText(KfConversionNotice::DefaultSelectorLabel));
    EXPECT_NE(reports[0].second.find(surface->GetToolObjectPath() + ": "), std::string::npos);
    EXPECT_NE(reports[0].second.find(" \"Grass\"\n"), std::string::npos);
    EXPECT_EQ(reports[1].first, GetConversionNoticeText(KfConversionNotice::SnapshotBypass));
    EXPECT_EQ(reports[1].second, " \"" + snapshotReverb->GetToolObjectPath() + "\"\n");
}

TEST_F(ConversionTest, LaterGlobalsStepsReservedPortsTargetsAndBusSends)
{
    auto* ports = Add<KfOoOutputPortFolder>(globals_, "OutputPorts");
    auto* ambisonics = Add<KfOoOutputPort>(ports, "_ambisonics");
    ambisonics->SetEnablePrioritizePlatformFeatures(true);
    auto* targets = Add<KfOoTargetConfigFolder>(globals_, KfOoTargetConfigFolder::GetDefaultName());
    auto* pc = Add<KfOoTargetConfigPc>(targets, "PC");
    auto* busMaps = Add<KfOoBusMapRootFolder>(globals_, KfOoBusMapRootFolder::GetDefaultName());
    auto* projectBuses = Add<KfOoBusMapTavenGraph>(busMaps, KfOoBusMapTavenGraph::GetDefaultName());
    KfOoBusMap::SetBusNameByIndex(projectBuses, 2, "Reverb");
    auto* category = Add<KfOoCategory>(Add<KfOoCategoryGroup>(Add<KfOoCategoryFolder>(globals_, "Categories"), "G"), "C");
    auto* taven = Add<KfOoTaven>(category, "Send");
    Add<KfOoTavenGraph>(taven, "BusSend2")->SetControlDestinationType(static_cast<TavenControlGraphType>(23));
    project_->SetFormatVersion("Ver.1.05.00");

    struct Case {
        const char* format;
        bool portFlag;
        int encodeType;
    };
    for (const Case& c : {Case{"Ver.1.12.01", false, 9}, Case{"Ver.1.12.00", true, 9}, Case{"Ver.1.09.00", false, 4}}) {
        SCOPED_TRACE(c.format);
        ambisonics->SetChannelConfigurationPort(false);
        pc->SetEncodeType(static_cast<EncodeType>(9));
        globals_->SetFormatVersion(c.format);
        KfProjectReader reader(&context_.Core());
        EXPECT_TRUE(reader.ConvertOlderGlobals(globals_));
        EXPECT_EQ(ambisonics->GetChannelConfigurationPort(), c.portFlag);
        EXPECT_EQ(static_cast<int>(pc->GetEncodeType()), c.encodeType);
    }
    // Older projects that prioritised platform features keep them.
    EXPECT_TRUE(project_->GetEnablePlatformAssistedFeatures());
    // The category's TAVEN sends through a bus map of its own, named as the project's.
    ASSERT_NE(taven->GetBusMap(), nullptr);
    EXPECT_EQ(taven->GetBusMap()->GetName(), "BusMap_Local");
    EXPECT_EQ(*KfOoBusMap::GetBusNameByIndex(taven->GetBusMap(), 2), "Reverb");
}

TEST_F(ConversionTest, WorkUnitStepsFollowTheirFormatVersions)
{
    auto* units = Add<KfOoWorkUnitFolder>(root_, KfOoWorkUnitFolder::GetDefaultName());
    auto* unit = Add<KfOoWorkUnit>(units, "Music");
    auto* sheet = Add<KfOoCueSheet>(Add<KfOoCueSheetFolder>(unit, "CueSheetFolder"), "BGM");
    sheet->SetEncryptionKeyType(static_cast<EncryptionKeyType>(3));
    auto* cue = Add<KfOoCueSynthCue>(sheet, "Title");
    Add<KfOoBeatSyncParam>(cue, "Beat1");
    Add<KfOoBase>(cue, "BeatSyncTrack");
    using Pan = std::remove_cvref_t<decltype(cue->GetPanType())>;
    std::vector<KfOoCueSynthWaveform*> regions;
    for (const char* name : {"a", "b"})
        regions.push_back(Add<KfOoCueSynthWaveform>(Add<KfOoCueSynthTrack>(cue, name), name));
    auto* mixed = Add<KfOoCueSynthCue>(sheet, "Mixed");
    std::vector<KfOoCueSynthWaveform*> mixedRegions;
    for (const char* name : {"a", "b", "c"})
        mixedRegions.push_back(Add<KfOoCueSynthWaveform>(Add<KfOoCueSynthTrack>(mixed, name), name));
    for (int i = 0; i < 3; ++i)
        mixedRegions[i]->SetPanType(static_cast<Pan>(i == 2 ? 2 : 1));
    for (KfOoCueSynthWaveform* region : regions)
        region->SetPanType(static_cast<Pan>(1));

    // Ver.1.05.04 converts sizes and curves but does not align the pan types.
    unit->SetFormatVersion("Ver.1.05.04");
    KfProjectReader later(&context_.Core());
    EXPECT_TRUE(later.ConvertOlderWorkUnit(unit));
    EXPECT_EQ(static_cast<int>(regions[0]->GetPanType()), 1);
    EXPECT_EQ(static_cast<int>(sheet->GetEncryptionKeyType()), 3);

    unit->SetFormatVersion("Ver.1.04.00");
    KfProjectReader reader(&context_.Core());
    EXPECT_TRUE(reader.ConvertOlderWorkUnit(unit));
    EXPECT_EQ(static_cast<int>(sheet->GetEncryptionKeyType()), 1);
    EXPECT_EQ(static_cast<int>(cue->GetPanType()), 1);
    for (KfOoCueSynthWaveform* region : regions)
        EXPECT_EQ(static_cast<int>(region->GetPanType()), 0);
    EXPECT_EQ(static_cast<int>(mixedRegions[2]->GetPanType()), 2);
    EXPECT_EQ(static_cast<int>(mixedRegions[0]->GetPanType()), 1);
    // Beat-sync parameters move into a track of their own, named uniquely.
    auto* track = dynamic_cast<KfOoBeatSync*>(Qivx::Selka::FindChildByName(cue, "BeatSyncTrack_0"));
    ASSERT_NE(track, nullptr);
    ASSERT_NE(track->GetFirstChild(), nullptr);
    EXPECT_EQ(track->GetFirstChild()->GetName(), "Beat1");
    EXPECT_EQ(Qivx::Selka::FindChildByName(cue, "Beat1"), nullptr);
}

TEST(ConversionOnLoad, OlderProjectFileIsConvertedAndMarkedEdited)
{
    QTemporaryDir folder;
    const std::string project = QivTest::CopySampleProject(folder);
    std::string text = Qivx::SprockQt::FileUtility::ReadTextFile(project, "UTF-8");
    text.replace(text.find("Ver.1.07.00"), 11, "Ver.1.02.00");
    ASSERT_TRUE(Qivx::SprockQt::FileUtility::WriteTextFile(text, project, "UTF-8", false));
    QivTest::ProjectTestContext context;
    KfProjectReader reader(&context.Core());
    KfOoKestoForgeV2Root* root = reader.LoadProject(project);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(reader.GetLoadFlags(), KfLoadFlagOlderFormat);
    EXPECT_TRUE(KfSearchObjectUtility::GetProject(root)->GetIsEdited());
    EXPECT_FALSE(KfSearchObjectUtility::GetGlobalFolder(root)->GetIsEdited());
    EXPECT_EQ(context.LinesOfLevel(KfLogWarning).size(), 3u) << context.Problems();
}

} // namespace
