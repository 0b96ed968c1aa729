#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "build/convert/KfMakeKcbStageSet.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/utf/QivUtfDefScript.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "registry/KfMessageCatalogue.h"
#include "tests/build/orchestration/WorkerTestSupport.h"
#include "tests/build/support/BuildMetaEnvironment.h"
#include "tests/build/support/UtfTableReader.h"
#include "tests/project/ObjectEventRecorder.h"
#include "tests/support/FakeEffectPlugin.h"
#include "tests/support/NumberedName.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfMakeBinary::KfMakeKestoFile;
using QivBuildTest::ModifiedAt;
using QivBuildTest::SetOldTime;
using QivBuildTest::TextsOfLevel;
namespace Kcb = KfMakeBinary::KcbItem;
namespace TreeWalk = KfMakeBinary::KcbItem::TreeWalk;
namespace Tom = Qivx::Zel2::TomToBinary;

std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A KCB header of 27 columns whose identity column holds the identity.
std::vector<std::uint8_t> KcbHeaderWith(const qiv_uuid& identity)
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int i = 0; i < 26; ++i)
            list.push_back(QivTest::Numbered("c", i));
        return list;
    }();
    Tom::ColumnDescriptorList list;
    list.tableName = "Header";
    for (const std::string& name : names)
        list.Append({name.c_str(), Tom::kUtfUint8});
    list.Append({"KcbGuid", Tom::kUtfData});
    Tom::QivUtfDefScript table;
    EXPECT_TRUE(table.DefineColumns(&list));
    table.SetValue(0, 26, Tom::UtfDataRef{&identity, sizeof identity});
    std::vector<std::uint8_t> bytes;
    std::uint32_t reported = 0;
    table.Serialize(bytes, reported, "utf-8", true);
    return bytes;
}

// The sample project loaded with every work unit, its materials described
// as reading them would, and a build root in the test's folder.
class MakeBinariesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KfLocalize::MakeLocalizedTexts();
        root_ = QivBuildTest::LoadSampleProject(context_, folder_);
        ASSERT_NE(root_, nullptr) << context_.Problems();
        for (KfOoWaveform* material : TreeWalk::DescendantsOf<KfOoWaveform>(root_)) {
            material->SetChannels(1);
            material->SetSamplingRate(44100);
            material->SetSampleFrames(44100);
        }
        for (KfOoCueSynthActionTrack* track : TreeWalk::DescendantsOf<KfOoCueSynthActionTrack>(root_)) {
            track->SetTargetObject(FirstCue(track));
            track->SetTargetObjectType(TargetObjectType::Cue);
        }
        Kcb::InstallKcbStages();
        auto* settings = TreeWalk::DescendantsOf<KfOoUserSettings>(root_).front();
        settings->SetBuildRootAbsolutePath(folder_.path().toStdString() + "/out");
        target_ = TreeWalk::DescendantsOf<KfOoTargetConfigPc>(root_).front();
        cueSheets_ = TreeWalk::DescendantsOf<KfOoCueSheet>(root_);
        ASSERT_EQ(cueSheets_.size(), 3u);
    }

    void TearDown() override { Kcb::KfMakeKcbStages::Installed() = {}; }

    static KfOoCueSynthCue* FirstCue(Qivx::Selka::Selka2Object* below)
    {
        auto* cueSheet = dynamic_cast<KfOoCueSheet*>(
            Qivx::Selka::FindAncestorByType(below, Qivx::TypeInfoOf<KfOoCueSheet>(), false, false));
        const auto cues = TreeWalk::DescendantsOf<KfOoCueSynthCue>(cueSheet);
        return cues.empty() ? nullptr : cues.front();
    }

    struct Paths {
        std::string kcf;
        std::string kcb;
        std::string kwbTemp;
        std::string kwb;
    };

    Paths PathsOf(KfMakeKestoFile& worker, KfOoCueSheet* cueSheet)
    {
        Paths paths;
        EXPECT_TRUE(worker.MakeOutputPaths(folder_.path().toStdString() + "/out", paths.kcf, paths.kcb, paths.kwbTemp,
                                           paths.kwb, cueSheet, target_, nullptr, Tom::kBinaryNormal, false));
        return paths;
    }

    static bool HasText(const std::vector<std::string>& texts, const std::string& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    QivTest::ProjectTestContext context_;
    QTemporaryDir folder_;
    KfOoKestoForgeV2Root* root_ = nullptr;
    KfOoTargetConfigPc* target_ = nullptr;
    std::vector<KfOoCueSheet*> cueSheets_;
};

TEST_F(MakeBinariesTest, WritesTheKcfOnceAndCountsItsStep)
{
    KfMakeKestoFile worker(&context_.Core());
    const std::string kcf = PathsOf(worker, nullptr).kcf;
    ASSERT_FALSE(kcf.empty());
    const auto config = worker.MakeKcf(target_, kcf, Tom::kBinaryNormal, true);
    ASSERT_NE(config, nullptr) << testing::PrintToString(worker.Errors);
    EXPECT_EQ(worker.ProgressValue, 1u);
    EXPECT_TRUE(HasText(TextsOfLevel(worker, LogType::Information), "Completed to make KCF. \"" + kcf + "\""));
    const QivTest::UtfReadTable header = QivTest::ReadUtfTable(FileBytes(kcf));
    EXPECT_EQ(header.RowCount(), 1u);
    EXPECT_TRUE(worker.Errors.empty()) << testing::PrintToString(worker.Errors);

    // Again: the same bytes leave the file as it is.
    SetOldTime(kcf);
    const QDateTime before = ModifiedAt(kcf);
    EXPECT_NE(worker.MakeKcf(target_, kcf, Tom::kBinaryNormal, true), nullptr);
    EXPECT_EQ(ModifiedAt(kcf), before);
    EXPECT_EQ(worker.Warnings.size(), 1u);
    EXPECT_EQ(worker.ProgressValue, 2u);

    // Without writing: no file is touched, the step still counts.
    KfMakeKestoFile quiet(&context_.Core());
    const std::string elsewhere = folder_.path().toStdString() + "/other/Game.kcf";
    EXPECT_NE(quiet.MakeKcf(target_, elsewhere, Tom::kBinaryNormal, false), nullptr);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(elsewhere).parent_path()));
    EXPECT_EQ(quiet.ProgressValue, 1u);
    for (const std::string& text : TextsOfLevel(quiet, LogType::Information))
        EXPECT_EQ(text.find("Completed to make KCF."), std::string::npos) << text;

    // A stop request after the step gives no configuration.
    quiet.SetProgressCallback([](std::uint64_t, std::uint64_t, bool& stop) { stop = true; });
    EXPECT_EQ(quiet.MakeKcf(target_, elsewhere, Tom::kBinaryNormal, false), nullptr);
}

TEST_F(MakeBinariesTest, AKcfThatCannotBeWrittenKeepsTheOldFile)
{
    KfMakeKestoFile worker(&context_.Core());
    const std::string kcf = PathsOf(worker, nullptr).kcf;
    std::filesystem::create_directories(std::filesystem::path(kcf).parent_path());
    WriteBytes(kcf, {1, 2, 3});
    std::filesystem::permissions(kcf, std::filesystem::perms::owner_read);
    EXPECT_EQ(worker.MakeKcf(target_, kcf, Tom::kBinaryNormal, true), nullptr);
    std::filesystem::permissions(kcf, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(FileBytes(kcf), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(worker.Errors.back(), "Failed to make KCF. \"" + kcf + "\"");
    EXPECT_EQ(worker.ProgressValue, 0u);
}

TEST_F(MakeBinariesTest, EveryCueSheetGetsItsKcbOnceAndRecordsIt)
{
    KfMakeKestoFile worker(&context_.Core());
    const auto config = worker.MakeKcf(target_, "", Tom::kBinaryNormal, false);
    ASSERT_NE(config, nullptr) << testing::PrintToString(worker.Errors);
    for (KfOoCueSheet* cueSheet : cueSheets_) {
        SCOPED_TRACE(cueSheet->GetName());
        const std::string kcb = PathsOf(worker, cueSheet).kcb;
        const std::uint64_t steps = worker.ProgressValue;
        ASSERT_TRUE(worker.MakeKcb(cueSheet, kcb, config, target_, nullptr, Tom::kBinaryNormal))
            << testing::PrintToString(worker.Errors);
        EXPECT_EQ(worker.ProgressValue, steps + 1);
        EXPECT_EQ(cueSheet->GetKcbOutputDirectory(), kcb);
        ASSERT_NE(worker.GetLastCueSheet(), nullptr);
        EXPECT_EQ(worker.GetLastCueSheet()->GetOutputPath(), kcb);
        EXPECT_TRUE(HasText(TextsOfLevel(worker, LogType::Information), "Completed to make KCB. \"" + kcb + "\""));
        EXPECT_EQ(QivTest::ReadUtfTable(FileBytes(kcb)).At(0, "Name").text, cueSheet->GetName());
        qiv_uuid identity;
        worker.GetExistingKcbGuid(kcb, identity);
        EXPECT_EQ(identity, cueSheet->GetOoUniqId());

        // Rebuilt unchanged: untouched, with the unchanged-file warning only.
        SetOldTime(kcb);
        const QDateTime before = ModifiedAt(kcb);
        worker.Warnings.clear();
        EXPECT_TRUE(worker.MakeKcb(cueSheet, kcb, config, target_, nullptr, Tom::kBinaryNormal));
        EXPECT_EQ(ModifiedAt(kcb), before);
        ASSERT_EQ(worker.Warnings.size(), 1u);
        EXPECT_EQ(worker.Warnings[0].rfind("There is no difference", 0), 0u) << worker.Warnings[0];
    }
    EXPECT_TRUE(worker.Errors.empty()) << testing::PrintToString(worker.Errors);
    EXPECT_TRUE(worker.DetailLines.empty()) << testing::PrintToString(worker.DetailLines);
}

TEST_F(MakeBinariesTest, WarnsWhenItReplacesTheKcbOfAnotherCueSheet)
{
    KfOoCueSheet* built = cueSheets_[0];
    KfOoCueSheet* other = cueSheets_[1];
    qiv_uuid stranger;
    ASSERT_EQ(qiv_uuid::Create(stranger), 0);
    qiv_uuid swapped;
    qiv_uuid::SwapByteOrder(built->GetOoUniqId(), swapped);
    const std::string ownerWarning = "WARN#Overwrote the existing KCB(" + other->GetToolObjectPath() +
                                     ") with different KCB(" + built->GetToolObjectPath() + ").";
    const std::string strangerWarning = "WARN#Overwrote the existing KCB with another WorkUnit's KCB.";
    struct Case {
        const char* what;
        qiv_uuid old;
        const char* builtName;
        std::string warning;
    };
    const Case cases[] = {
        {"another cue sheet's", other->GetOoUniqId(), nullptr, ownerWarning},
        {"no cue sheet's", stranger, nullptr, strangerWarning},
        {"its own in the other byte order", swapped, nullptr, ""},
        {"no cue sheet's, over a sound-program cue sheet", stranger, "__bcs_spb_Bank", ""},
    };
    const std::string name = built->GetName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        built->SetName(c.builtName != nullptr ? c.builtName : name);
        KfMakeKestoFile worker(&context_.Core());
        const auto config = worker.MakeKcf(target_, "", Tom::kBinaryNormal, false);
        const std::string kcb = folder_.path().toStdString() + "/Old.kcb";
        WriteBytes(kcb, KcbHeaderWith(c.old));
        ASSERT_TRUE(worker.MakeKcb(built, kcb, config, target_, nullptr, Tom::kBinaryNormal))
            << testing::PrintToString(worker.Errors);
        const std::vector<std::string> expected =
            c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning};
        EXPECT_EQ(worker.Warnings, expected);
        EXPECT_EQ(worker.DetailLines, expected);
    }
    built->SetName(name);
}

TEST_F(MakeBinariesTest, AFailedConversionWritesNothing)
{
    KfOoCueSheet* cueSheet = cueSheets_[0];
    const auto cues = TreeWalk::DescendantsOf<KfOoCueSynthCue>(cueSheet);
    KfMakeKestoFile worker(&context_.Core());
    const auto config = worker.MakeKcf(target_, "", Tom::kBinaryNormal, false);
    const std::string kcb = PathsOf(worker, cueSheet).kcb;
    WriteBytes(kcb, {9, 9});
    const std::uint64_t steps = worker.ProgressValue;
    // Without the configuration nothing can be converted.
    EXPECT_FALSE(worker.MakeKcb(cueSheet, kcb, nullptr, target_, nullptr, Tom::kBinaryNormal));
    EXPECT_EQ(worker.Errors.back(), "Failed to make KCB. \"" + kcb + "\"");
    EXPECT_EQ(worker.ProgressValue, steps);
    EXPECT_EQ(FileBytes(kcb), (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(cueSheet->GetKcbOutputDirectory(), "");

    // A cue sheet whose conversion reports an error.
    ASSERT_GE(cues.size(), 1u);
    for (KfOoCueSynthCue* cue : cues)
        cue->SetCueID(cues.front()->GetCueID());
    auto* twin = QivTest::AddChild<KfOoCueSynthCue>(cues.front()->GetParent(), cues.front()->GetName());
    twin->SetCueID(cues.front()->GetCueID());
    worker.Errors.clear();
    EXPECT_FALSE(worker.MakeKcb(cueSheet, kcb, config, target_, nullptr, Tom::kBinaryNormal));
    ASSERT_GE(worker.Errors.size(), 2u);
    EXPECT_EQ(worker.Errors.back(), "Failed to make KCB. \"" + kcb + "\"");
    EXPECT_EQ(FileBytes(kcb), (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(worker.ProgressValue, steps);
}

TEST_F(MakeBinariesTest, ASingleCuePreviewGetsAFreshIdentityEachBuild)
{
    KfOoCueSheet* cueSheet = cueSheets_[0];
    KfMakeKestoFile worker(&context_.Core());
    const auto config = worker.MakeKcf(target_, "", Tom::kBinaryPreview, false);
    ASSERT_NE(config, nullptr);
    std::vector<qiv_uuid> identities;
    for (int build = 0; build < 2; ++build) {
        const std::string kcb = folder_.path().toStdString() + "/Preview" + std::to_string(build) + ".kcb";
        ASSERT_TRUE(worker.MakeKcb(cueSheet, kcb, config, target_, nullptr, Tom::kBinaryPreview))
            << testing::PrintToString(worker.Errors);
        identities.push_back(worker.GetLastCueSheet()->GetKcbGuid());
        qiv_uuid stored;
        worker.GetExistingKcbGuid(kcb, stored);
        EXPECT_EQ(stored, identities.back());
        EXPECT_FALSE(KfMakeKestoFile::IsSameIdentity(stored, cueSheet->GetOoUniqId()));
    }
    EXPECT_FALSE(KfMakeKestoFile::IsSameIdentity(identities[0], identities[1]));
}

TEST_F(MakeBinariesTest, CustomPluginParametersFollowTheirLiveInstanceBeforeTheKcf)
{
    using Parameters = QivTest::FakeEffectPluginKind::Parameters;
    EffectPluginManager& plugins = *context_.Core().GetEffectPluginManager();
    auto kind = QivTest::InstallFakePluginKind(plugins);
    plugins.RegisterPlugin(QivTest::FakePluginDescription("Echo", "Q", 2));
    auto* settings = TreeWalk::DescendantsOf<KfOoUserSettings>(root_).front();
    auto* mixer = TreeWalk::DescendantsOf<KfOoDspSetting>(root_).front();
    settings->SetCurrentDspSetting(mixer);
    auto* echo = QivTest::AddChild<KfOoDspFxCustomPlugin>(TreeWalk::ChildrenOf<KfOoDspBus>(mixer).front(), "Echo");
    echo->SetEffectName("Echo");
    echo->SetVendorName("Q");
    echo->SetDspFxPluginType(DspFxPluginType::VST);
    QivTest::ObjectEventRecorder events;
    context_.Core().RegisterComponent(&events);
    const auto& history = context_.Core().GetSelka2Manager()->GetUndoManager()->GetHistory();
    const std::size_t steps = history.size();

    const float nan = std::nanf("");
    const Parameters stored = {{"Time", 0.25f}, {"Feedback", 0.5f}};
    enum Instance { Live, None, Released };
    struct Case {
        const char* what;
        Parameters stored;
        Parameters live;
        Instance instance;
        bool userSettings;
        bool replaced;
    };
    const Case cases[] = {
        {"equal", stored, stored, Live, true, false},
        {"off by epsilon", stored, {{"Time", 0.25f + 0x1p-23f}, {"Feedback", 0.5f - 0x1p-23f}}, Live, true, false},
        {"both NaN", {{"Time", nan}}, {{"Time", nan}}, Live, true, false},
        {"off by 1e-6", stored, {{"Time", 0.25f}, {"Feedback", 0.500001f}}, Live, true, true},
        {"NaN against a number", {{"Time", nan}}, {{"Time", 0.0f}}, Live, true, true},
        {"renamed", stored, {{"Time", 0.25f}, {"FeedBack", 0.5f}}, Live, true, true},
        {"one more", stored, {{"Time", 0.25f}, {"Feedback", 0.5f}, {"Mix", 1.0f}}, Live, true, true},
        {"none left", stored, {}, Live, true, true},
        {"instance id 0", stored, {{"Time", 1.0f}}, None, true, false},
        {"instance released", stored, {{"Time", 1.0f}}, Released, true, false},
        {"no user settings", stored, {{"Time", 1.0f}}, Live, false, false},
    };
    auto listOf = [](const Parameters& parameters) {
        FloatFieldValues list;
        for (const auto& [name, value] : parameters)
            list.emplace_back(name, value);
        return list;
    };
    auto same = [](const FloatFieldValues& a, const FloatFieldValues& b) {
        // Bit for bit: a kept list is the stored one, NaN included.
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
                   return x.key == y.key && std::memcmp(&x.value, &y.value, sizeof x.value) == 0;
               });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plugins.ReleaseAllPluginInstances();
        kind->SetInitialParameters("Echo", c.live);
        const std::uint64_t id = KfObjectUtility::CreateEffectPluginInstance(&plugins, echo);
        ASSERT_NE(id, 0u);
        echo->SetFxInstanceID(c.instance == None ? 0 : static_cast<int>(id));
        if (c.instance == Released)
            plugins.ReleaseAllPluginInstances();
        echo->SetParameters(listOf(c.stored));
        if (!c.userSettings)
            Qivx::Selka::Detach(settings);

        KfMakeKestoFile worker(&context_.Core());
        EXPECT_NE(worker.MakeKcf(target_, "", Tom::kBinaryNormal, false), nullptr)
            << testing::PrintToString(worker.Errors);
        EXPECT_TRUE(same(echo->GetParameters(), listOf(c.replaced ? c.live : c.stored)))
            << FieldValueListToString(echo->GetParameters());
        if (!c.userSettings)
            Qivx::Selka::AppendChild(root_, settings);
    }
    EXPECT_EQ(history.size(), steps);
    EXPECT_TRUE(events.updated.empty());
    context_.Core().UnregisterComponent(&events);
}

} // namespace
