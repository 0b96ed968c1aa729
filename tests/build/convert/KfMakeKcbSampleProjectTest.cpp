#include <memory>
#include <set>
#include <vector>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <gtest/gtest.h>

#include "build/convert/KfMakeKcb.h"
#include "build/convert/KfMakeKcf.h"
#include "build/convert/KfMakeKcbStageSet.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/convert/KfMakeKcbWaveform.h"
#include "build/encode/EncoderCalls.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "build/tables/KcbHeaderTable.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoParameterAction.h"
#include "project/KfModelIncludes.h"
#include "runtime/data/QivKestoExKcb.h"
#include "project/KfProjectReader.h"
#include "project/KfWorkUnitUtility.h"
#include "registry/KfBuildMessageTexts.h"
#include "tests/build/orchestration/SampleBuildTestSupport.h"
#include "tests/build/support/UtfTableReader.h"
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
        // The cue sheets send to the buses their bus maps name; the
        // configuration knows the mixer's buses as a KCF build would.
        std::vector<KfTomObjects::KfTomStringValue*> names{nullptr};
        for (const char* bus : {"MasterOut", "Reverb", "EQ"}) {
            names.push_back(busNames_.emplace_back(std::make_unique<KfTomObjects::KfTomStringValue>()).get());
            names.back()->SetStringValue(bus);
        }
        config_->SetBusNames(std::move(names));
        // A cue of a category needs the category the KCF build makes of the
        // sample's globals.
        const auto globals = TreeWalk::DescendantsOf<KfOoGlobalFolder>(root_);
        const auto targets = TreeWalk::DescendantsOf<KfOoTargetConfigPc>(root_);
        ASSERT_FALSE(globals.empty() || targets.empty());
        KfTomObjects::KfMakeKcf kcf;
        kcf.MessageCallback = [this](const std::string& text) { errors.push_back(text); };
        kcf.WarningCallback = [](const std::string&) {};
        kcf.DebugCallback = [](const std::string&) {};
        globals_ = kcf.MakeTomConfig(globals.front(), targets.front(), project_,
                                     KfTomObjects::KfTomConfig::CodeGenBuild);
        ASSERT_NE(globals_, nullptr) << ::testing::PrintToString(errors);
        config_->SetCategories(globals_->GetCategories());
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
    std::vector<std::unique_ptr<KfTomObjects::KfTomStringValue>> busNames_;
    std::shared_ptr<KfTomObjects::KfTomConfig> config_ = KfMakeBinary::ConfigItem::NewTomConfigRoot();
    std::shared_ptr<KfTomObjects::KfTomConfig> globals_; // owns the categories config_ lists
    std::vector<std::string> errors;
};

// Reads every table nested in the table's data cells; returns how many.
std::size_t ReadNestedTables(const QivTest::UtfReadTable& table)
{
    std::size_t count = 1;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        for (const QivTest::UtfReadColumn& column : table.columns) {
            const QivTest::UtfReadValue& value = table.At(row, column.name);
            if (value.bytes.size() >= 4 && std::equal(value.bytes.begin(), value.bytes.begin() + 4, "@UTF")) {
                count += ReadNestedTables(table.Nested(row, column.name));
            }
        }
    }
    return count;
}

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
    // Regions of one material share its waveform.
    std::set<const void*> materials;
    for (KfOoCueSynthWaveform* region : regions) {
        const KfTomObjects::KfTomWaveform* waveform = Kcb::KfMakeKcbWaveform(item).ConvertRegion(region);
        ASSERT_NE(waveform, nullptr) << region->GetPath() << ": " << ::testing::PrintToString(errors);
        EXPECT_GT(waveform->GetNumSamples(), 0) << region->GetPath();
        materials.insert(region->GetLinkWaveform());
    }
    EXPECT_LT(materials.size(), regions.size());
    EXPECT_EQ(tomSheet->GetWaveforms().size(), materials.size());

    // Actions: the enabled one reaches its list, the disabled one nothing.
    KfOoCueSynthCue* title = nullptr;
    KfOoCueSynthCue* ambience = nullptr;
    for (KfOoCueSynthCue* cue : TreeWalk::DescendantsOf<KfOoCueSynthCue>(music)) {
        if (cue->GetName() == "Title")
            title = cue;
        else if (cue->GetName() == "ForestAmbience")
            ambience = cue;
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

TEST_F(KfMakeKcbSampleProjectTest, EveryCueSheetBecomesAReadableBinaryTwiceTheSame)
{
    for (KfOoWaveform* material : TreeWalk::DescendantsOf<KfOoWaveform>(root_)) {
        material->SetChannels(1);
        material->SetSamplingRate(44100);
        material->SetSampleFrames(44100);
    }
    // The title's action track stops the ambience of its own cue sheet.
    KfOoCueSynthCue* ambience = nullptr;
    for (KfOoCueSynthCue* cue : TreeWalk::DescendantsOf<KfOoCueSynthCue>(root_)) {
        if (cue->GetName() == "ForestAmbience") {
            ambience = cue;
        }
    }
    ASSERT_NE(ambience, nullptr);
    for (KfOoCueSynthActionTrack* track : TreeWalk::DescendantsOf<KfOoCueSynthActionTrack>(root_)) {
        track->SetTargetObject(ambience);
        track->SetTargetObjectType(TargetObjectType::Cue);
    }
    Kcb::InstallKcbStages();
    struct StagesReset {
        ~StagesReset() { Kcb::KfMakeKcbStages::Installed() = {}; }
    } reset;

    using Qivx::Zel2::TomToBinary::BinaryVersion;
    const std::vector<std::pair<BinaryVersion, BinaryVersion>> versions{
        {BinaryVersion{1, 22, 0, 0}, BinaryVersion{1, 30, 0, 0}},
        {BinaryVersion{1, 31, 3, 0}, BinaryVersion{1, 42, 0, 0}},
        {BinaryVersion{}, BinaryVersion{}}};
    for (KfOoCueSheet* cueSheet : TreeWalk::DescendantsOf<KfOoCueSheet>(root_)) {
        SCOPED_TRACE(cueSheet->GetName());
        for (const auto& [kcf, kcb] : versions) {
            std::vector<std::vector<std::uint8_t>> twice;
            for (int run = 0; run < 2; ++run) {
                auto tomSheet = Build(cueSheet);
                ASSERT_TRUE(tomSheet) << ::testing::PrintToString(errors);
                EXPECT_FALSE(tomSheet->GetWaveforms().empty());
                EXPECT_EQ(tomSheet->GetCues().size(), TreeWalk::DescendantsOf<KfOoCueSynthCue>(cueSheet).size());
                for (const KfTomObjects::KfTomCue* cue : tomSheet->GetCues()) {
                    EXPECT_NE(cue->GetTarget(), nullptr);
                }
                Qivx::Zel2::TomToBinary::BinaryMessageCallbacks callbacks;
                callbacks.error = [this](const std::string& text) { errors.push_back(text); };
                auto config = KfMakeBinary::ConfigItem::NewTomConfigRoot();
                config->SetTargetType(1);
                twice.push_back(Qivx::Zel2::TomToBinary::ConvertKcb(callbacks, kcf, kcb, tomSheet, config, 0));
                ASSERT_FALSE(twice.back().empty()) << ::testing::PrintToString(errors);
            }
            EXPECT_EQ(twice[0], twice[1]);
            const QivTest::UtfReadTable header = QivTest::ReadUtfTable(twice[0]);
            EXPECT_EQ(header.At(0, "Name").text, cueSheet->GetName());
            EXPECT_GT(ReadNestedTables(header), 5u);
            // Every cue plays a sequence of its tracks; the title's action
            // track reaches its table.
            const std::size_t cues = TreeWalk::DescendantsOf<KfOoCueSynthCue>(cueSheet).size();
            EXPECT_EQ(header.Nested(0, "SequenceTable").RowCount(), cues);
            EXPECT_EQ(header.Nested(0, "TrackTable").RowCount(),
                      TreeWalk::DescendantsOf<KfOoCueSynthTrack>(cueSheet).size());
            if (!TreeWalk::DescendantsOf<KfOoCueSynthActionTrack>(cueSheet).empty()) {
                EXPECT_EQ(header.Nested(0, "ActionTrackTable").RowCount(), 1u);
            }
            EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        }
    }
}

// The runtime's tests read cue-sheet binaries of the sample from
// tests/fixtures/kcb. They must be what the build makes today: a run with
// QIV_UPDATE_FIXTURES=1 writes them afresh.
class KcbFixtures {
public:
    static std::filesystem::path Folder()
    {
        const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
        return std::filesystem::path(fixtures != nullptr ? fixtures : "tests/fixtures") / "kcb";
    }

    static void Check(const std::string& name, const std::vector<std::uint8_t>& built)
    {
        const std::filesystem::path path = Folder() / name;
        if (std::getenv("QIV_UPDATE_FIXTURES") != nullptr) {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(built.data()), static_cast<std::streamsize>(built.size()));
            ASSERT_TRUE(out.good()) << path;
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path << " is missing: run with QIV_UPDATE_FIXTURES=1";
        const std::vector<std::uint8_t> stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_TRUE(stored == built) << path << " differs from a fresh build: run with QIV_UPDATE_FIXTURES=1";
    }
};

// The runtime's reader gives back what the build objects held.
void ExpectRuntimeReadsAsBuilt(const KfTomObjects::KfTomCueSheet& tom, std::vector<std::uint8_t> bytes)
{
    qivKestoExKcb_InitializeRegistry();
    struct RegistryReset {
        ~RegistryReset() { qivKestoExKcb_FinalizeRegistry(); }
    } registryReset;
    const auto size = static_cast<std::int64_t>(bytes.size());
    std::vector<unsigned char> work(static_cast<std::size_t>(std::max(qivKestoExKcb_CalculateWorkSize(bytes.data(), size), 0)));
    QivKestoExKcbHn kcb = qivKestoExKcb_LoadKcbData(bytes.data(), size, nullptr, nullptr, work.data(),
                                                    static_cast<std::int32_t>(work.size()));
    ASSERT_NE(kcb, nullptr);
    EXPECT_EQ(qivKestoExKcb_GetName(kcb), tom.GetName());
    EXPECT_EQ(kcb->CuePriorityType, tom.GetCuePriorityType());
    EXPECT_EQ(kcb->NumCueLimit, tom.GetNumCueLimit());
    ASSERT_EQ(qivKestoExKcb_GetNumCues(kcb), static_cast<std::int32_t>(tom.GetCues().size()));
    for (std::size_t i = 0; i < tom.GetCues().size(); ++i) {
        const KfTomObjects::KfTomCue& cue = *tom.GetCues()[i];
        QivKestoExKcbCueRow row{};
        ASSERT_EQ(qivKestoExKcb_GetCueRow(kcb, static_cast<std::int32_t>(i), &row), 1);
        EXPECT_EQ(row.cueId, static_cast<std::uint32_t>(cue.GetCueId()));
        EXPECT_EQ(row.userData, cue.GetUserData());
        EXPECT_EQ(row.headerVisibility, cue.GetHeaderVisibility());
        EXPECT_EQ(row.referenceIndex, cue.GetSequenceIndex());
    }
    for (const KfTomObjects::KfTomCueName* name : tom.GetCueNames()) {
        std::int32_t index = -1;
        ASSERT_EQ(qivKestoExKcb_FindCueByName(kcb, name->GetCueName().c_str(), &index), 1);
        QivKestoExKcbCueRow row{};
        ASSERT_EQ(qivKestoExKcb_GetCueRow(kcb, index, &row), 1);
        EXPECT_EQ(row.cueId, static_cast<std::uint32_t>(name->GetCue()->GetCueId()));
    }
    for (std::size_t i = 0; i < tom.GetWaveforms().size(); ++i) {
        const KfTomObjects::KfTomWaveform& waveform = *tom.GetWaveforms()[i];
        QivKestoExKcbWaveformRow row{};
        ASSERT_EQ(qivKestoExKcb_GetWaveformRow(kcb, static_cast<std::int32_t>(i), &row), 1);
        EXPECT_EQ(row.memoryKwbId, static_cast<std::uint16_t>(waveform.GetMemoryKwbId()));
        EXPECT_EQ(row.streamKwbId,
                  waveform.GetStreamKwb() != nullptr ? static_cast<std::uint16_t>(waveform.GetStreamKwbId()) : 0xFFFF);
        if (const KfTomObjects::KfTomWaveformExtensionData* extension = waveform.GetExtensionData()) {
            EXPECT_EQ(row.loopStart, static_cast<std::uint32_t>(extension->GetLoopStart()));
            EXPECT_EQ(row.loopEnd, static_cast<std::uint32_t>(extension->GetLoopEnd()));
        } else {
            EXPECT_EQ(row.extensionIndex, 0xFFFF);
        }
        EXPECT_EQ(row.encodeType, static_cast<std::uint8_t>(waveform.GetEncodeType()));
        EXPECT_EQ(row.streaming, waveform.GetStreaming());
        EXPECT_EQ(row.numChannels, waveform.GetNumChannels());
        EXPECT_EQ(row.samplingRate, static_cast<std::uint32_t>(waveform.GetSamplingRate()));
        EXPECT_EQ(row.numSamples, static_cast<std::uint32_t>(waveform.GetNumSamples()));
        EXPECT_EQ(row.loopFlag, waveform.GetLoopFlag());
    }
    // Command streams byte for byte, as the table holds them.
    const QivTest::UtfReadTable header = QivTest::ReadUtfTable(bytes);
    const QivTest::UtfReadTable events = header.Nested(0, "TrackEventTable");
    for (std::size_t row = 0; row < events.RowCount(); ++row) {
        QivKestoExKcbBytes stream{};
        ASSERT_EQ(qivKestoExKcb_GetCommandStream(kcb, QIVKESTOEX_KCB_TABLE_TRACK_EVENT, static_cast<std::int32_t>(row),
                                                 &stream),
                  1);
        EXPECT_EQ(std::vector<std::uint8_t>(stream.data, stream.data + stream.size), events.At(row, "Command").bytes);
    }
    const QivKestoKwbHn bank = qivKestoExKcb_GetMemoryBank(kcb);
    EXPECT_EQ(bank != nullptr, !tom.GetMemoryKwbPath().empty());
    qivKestoExKcb_Release(kcb);
}

TEST_F(KfMakeKcbSampleProjectTest, TheRuntimeFixturesAreWhatTheBuildMakes)
{
    // BGM carries its memory bank as the build encodes and packs it for PC,
    // so the runtime's tests play real sound from it; the other cue sheets
    // carry no bank and describe their materials without reading them.
    KfOoCueSheet* music = nullptr;
    for (KfOoCueSheet* cueSheet : TreeWalk::DescendantsOf<KfOoCueSheet>(root_)) {
        if (cueSheet->GetName() == "BGM")
            music = cueSheet;
    }
    ASSERT_NE(music, nullptr);
    const auto musicMaterials = TreeWalk::DescendantsOf<KfOoCueSynthWaveform>(music);
    for (KfOoWaveform* material : TreeWalk::DescendantsOf<KfOoWaveform>(root_)) {
        if (std::none_of(musicMaterials.begin(), musicMaterials.end(),
                         [material](KfOoCueSynthWaveform* region) { return region->GetLinkWaveform() == material; })) {
            material->SetChannels(1);
            material->SetSamplingRate(44100);
            material->SetSampleFrames(44100);
        }
    }
    KfOoCueSynthCue* ambience = nullptr;
    for (KfOoCueSynthCue* cue : TreeWalk::DescendantsOf<KfOoCueSynthCue>(root_)) {
        if (cue->GetName() == "ForestAmbience")
            ambience = cue;
    }
    ASSERT_NE(ambience, nullptr);
    for (KfOoCueSynthActionTrack* track : TreeWalk::DescendantsOf<KfOoCueSynthActionTrack>(root_)) {
        track->SetTargetObject(ambience);
        track->SetTargetObjectType(TargetObjectType::Cue);
    }
    Kcb::InstallKcbStages();
    struct StagesReset {
        ~StagesReset() { Kcb::KfMakeKcbStages::Installed() = {}; }
    } reset;
    using Qivx::Zel2::TomToBinary::BinaryVersion;
    const std::vector<std::tuple<BinaryVersion, BinaryVersion, const char*>> versions{
        {BinaryVersion{1, 22, 0, 0}, BinaryVersion{1, 30, 0, 0}, "1.30"},
        {BinaryVersion{1, 31, 3, 0}, BinaryVersion{1, 42, 0, 0}, "1.42"},
        {BinaryVersion{}, BinaryVersion{}, "newest"}};
    Qivx::Zel2::Codecs::SetEncoderPluginFolder({});
    Qivx::Zel2::Codecs::LoadEncoderLibraries();
    QivBuildTest::RelinkSampleMaterials(context_, root_);
    ASSERT_FALSE(HasFatalFailure());
    const auto targets = TreeWalk::DescendantsOf<KfOoTargetConfigPc>(root_);
    ASSERT_FALSE(targets.empty());
    KfOoTargetConfigPc* pc = targets.front();
    KfMakeBinary::KfMakeKestoFile worker(&context_.Core());
    const std::string out = folder_.path().toStdString() + "/out/";
    ASSERT_TRUE(worker.MakeKwb(music, Qivx::Zel2::TomToBinary::kBinaryNormal, pc, nullptr, out + "BGM.kwbTmp",
                               out + "BGM.kwb", 0))
        << ::testing::PrintToString(worker.Errors);
    ASSERT_FALSE(music->GetKwbOutputPath().empty());
    // The stream bank waits in the cache for a KCB the worker is not asked for.
    std::filesystem::copy_file(worker.GetStreamKwbWorkPath(out + "BGM.kwb"), out + "BGM.kwb");
    for (KfOoCueSheet* cueSheet : TreeWalk::DescendantsOf<KfOoCueSheet>(root_)) {
        SCOPED_TRACE(cueSheet->GetName());
        for (const auto& [kcf, kcb, label] : versions) {
            auto tomSheet = Build(cueSheet);
            ASSERT_TRUE(tomSheet) << ::testing::PrintToString(errors);
            // The identity is made afresh with each loaded project.
            tomSheet->SetKcbGuid({});
            Qivx::Zel2::TomToBinary::BinaryMessageCallbacks callbacks;
            callbacks.error = [this](const std::string& text) { errors.push_back(text); };
            auto config = KfMakeBinary::ConfigItem::NewTomConfigRoot();
            config->SetTargetType(1);
            const std::vector<std::uint8_t> bytes =
                Qivx::Zel2::TomToBinary::ConvertKcb(callbacks, kcf, kcb, tomSheet, config, 0);
            ASSERT_FALSE(bytes.empty()) << ::testing::PrintToString(errors);
            KcbFixtures::Check(cueSheet->GetName() + "-" + label + ".kcb", bytes);
            ExpectRuntimeReadsAsBuilt(*tomSheet, bytes);
        }
    }
}

} // namespace
