#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "framework/components/NotifyEventArgs.h"
#include "framework/components/UpdateObjectData.h"
#include "editing/KfDeleteObjects.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "preview/KfPreviewComponent.h"
#include "preview/KfPreviewManagerImpl.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectReader.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "tests/preview/manager/PreviewManagerTestSupport.h"

// The preview component between the core manager and the preview manager:
// reports carried to the main thread, the lists of sent binaries, and the
// preview cache going when the encryption key changes.
namespace {

using namespace QivPreviewManagerTest;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfPreview::KfPreviewComponent;
using KfPreview::KfPreviewKcbInfo;
using KfPreview::KfPreviewKcfInfo;

class KfPreviewComponentTest : public PreviewManagerTest {
protected:
    void SetUp() override
    {
        PreviewManagerTest::SetUp();
        if (HasFatalFailure())
            return;
        // The component brings its own manager; one previewer client at a time.
        manager_->RemoveListener(&listener_);
        manager_.reset();
        context_.Core().SetLogSink([this](int level, const std::string& text) { logs_.push_back({level, text}); });
        component_ = std::make_unique<KfPreviewComponent>();
        component_->SetComponentManager(&context_.Core());
        KfCommonEventArgs loaded(KfCommonAfterProjectLoad, nullptr);
        component_->OnCommonEvent(nullptr, &loaded);
    }
    void TearDown() override
    {
        if (component_ != nullptr)
            component_->SetComponentManager(nullptr);
        component_.reset();
        context_.Core().SetLogSink({});
        PreviewManagerTest::TearDown();
    }
    bool Logged(const std::string& part)
    {
        for (const auto& [level, text] : logs_)
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }

    // The project opened again, as a user opens it in the same program: the
    // load closes the one before.
    void OpenAgain()
    {
        context_.Core().RegisterComponent(component_.get());
        const std::string projectFile = FindChildObject<KfOoProjectV2>(root_, false, false)->GetProjectFilePath();
        root_ = KfProjectReader(&context_.Core()).LoadProject(projectFile);
        ASSERT_NE(root_, nullptr) << context_.Problems();
        std::vector<KfOoWorkUnit*> loaded;
        ASSERT_TRUE(KfWorkUnitUtility(&context_.Core(), {}, {})
                        .IncludeWorkUnitsByName(root_, {"Music", "Voices", "Forest"}, loaded)
                        .empty());
    }

    // As a user deletes: undoable, the undo history holding the object.
    bool Delete(Qivx::Selka::Selka2Object* object)
    {
        return Utils::DeleteObjects(&context_.Core(), {object}, false, nullptr, nullptr);
    }
    // The component told of the object events, as in the program.
    Qivx::Core::ComponentManager& Listening()
    {
        context_.Core().RegisterComponent(component_.get());
        return context_.Core();
    }
    // The first cue sheet of the project and its first cue.
    std::pair<KfOoCueSheet*, KfOoCueSynthCue*> FirstCue()
    {
        KfOoCueSheet* sheet = FindChildObjects<KfOoCueSheet>(root_, true, false).front();
        return {sheet, FindChildObjects<KfOoCueSynthCue>(sheet, true, false).front()};
    }

    std::vector<std::pair<int, std::string>> logs_;
    std::unique_ptr<KfPreviewComponent> component_;
};

TEST_F(KfPreviewComponentTest, AReportFromAnotherThreadArrivesWhenTheMainThreadProcessesEvents)
{
    ASSERT_TRUE(component_->IsPreviewEnabled());
    std::thread([this] { component_->GetPreviewManager().SendMessage(0, "from a connection thread"); }).join();
    EXPECT_FALSE(Logged("from a connection thread"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Logged("[Preview]from a connection thread"));
    // On the main thread the report goes at once.
    component_->GetPreviewManager().SendMessage(0, "from the main thread");
    EXPECT_TRUE(Logged("[Preview]from the main thread"));
}

TEST_F(KfPreviewComponentTest, TheListsOfSentBinariesKeepTheKcfFirstAndFindItByItsType)
{
    auto& manager = component_->GetPreviewManager();
    auto kcb = std::make_shared<KfPreviewKcbInfo>();
    // A folder named like a KCF file does not make a KCB one.
    kcb->filePath = "/cache/a.kcfx/BGM.kcb";
    manager.AddKcbInfo(kcb);
    manager.AddKcbInfo(kcb);
    EXPECT_EQ(manager.GetKcbInfos().size(), 1u);
    EXPECT_EQ(manager.GetKcfInfo(), nullptr);
    auto first = std::make_shared<KfPreviewKcfInfo>();
    manager.SetKcfInfo(first);
    auto second = std::make_shared<KfPreviewKcfInfo>();
    manager.SetKcfInfo(second);
    EXPECT_EQ(manager.GetKcfInfo(), second);
    ASSERT_EQ(manager.GetImpl().binaryInfos.size(), 2u);
    EXPECT_EQ(manager.GetImpl().binaryInfos.back(), kcb);

    // A listener added twice goes with one removal.
    RecordingListener twice;
    manager.AddListener(&twice);
    manager.AddListener(&twice);
    manager.RemoveListener(&twice);
    manager.SendMessage(4, "abc");
    EXPECT_TRUE(twice.Lines().empty());
}

// Event 107 first returns every MIDI channel to its defaults; a code
// without that meaning touches no channel.
TEST_F(KfPreviewComponentTest, Event107ResetsTheMidiChannelsBeforeItIsHandled)
{
    auto& manager = component_->GetPreviewManager();
    manager.CreateMidiChannelPlayers(100);
    std::vector<std::string> calls;
    manager.noteCalls.controlChange = [&](std::int32_t player, std::int32_t controller, std::int32_t value) {
        calls.push_back("cc " + std::to_string(player) + " " + std::to_string(controller) + " " + std::to_string(value));
        return 1;
    };
    manager.noteCalls.setProgram = [&](std::int32_t player, std::int32_t program) {
        calls.push_back("program " + std::to_string(player) + " " + std::to_string(program));
        return 1;
    };
    for (const int code : {106, 107}) {
        calls.clear();
        KfPreviewEventArgs event(code);
        component_->OnPreview(nullptr, &event);
        if (code != 107) {
            EXPECT_TRUE(calls.empty()) << code;
            continue;
        }
        ASSERT_EQ(calls.size(), 32u);
        EXPECT_EQ(calls.front(), "cc 100 121 0");
        EXPECT_EQ(calls[1], "program 100 0");
        EXPECT_EQ(calls.back(), "program 115 0");
    }
}

TEST_F(KfPreviewComponentTest, AKeyChangeRemovesThePreviewCacheWithoutWaitingForAnAnswer)
{
    auto* project = FindChildObject<KfOoProjectV2>(root_, false, false);
    const QString cache = QString::fromStdString(
        Qivx::SprockQt::FileUtility::GetDirectoryPath(project->GetProjectFilePath()) + "/SampleGame_Cache");
    // Encoded files of the old key, and a preview cache that is a link to a
    // folder outside the project.
    const QString outside = QString::fromStdString(folder_.path().toStdString() + "/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile keep(outside + "/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("kept");
    keep.close();
    auto* setting = FindChildObject<KfOoTargetPreviewSettingPc>(context_.Core().GetPreviewSettings(), true, false);
    setting->SetIsConnectInteriorLibrary(true);
    Settings()->SetSingleCueBuildPreviewFlag(false);
    KfOoCueSynthCue* loop = nullptr;
    for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
        if (cue->GetName() == "TitleLoop")
            loop = cue;
    ASSERT_TRUE(component_->GetPreviewManager().Play(loop, 0)) << [&] {
        std::string all;
        for (const auto& [level, text] : logs_)
            all += text + "\n";
        return all;
    }();
    component_->GetPreviewManager().StopAll();
    ASSERT_TRUE(QDir(cache + "/PreviewCache").removeRecursively());
    ASSERT_TRUE(QFile::link(outside, cache + "/PreviewCache"));

    Qivx::Core::UpdateObjectList changes;
    changes.emplace_back(project, "KeyCode", 5ULL, 0ULL);
    Qivx::Core::UpdateObjectsEventArgs event(std::move(changes));
    component_->OnUpdateObjects(nullptr, &event);

    EXPECT_TRUE(Logged("Automatically clears the cache because the encryption key has changed."));
    EXPECT_TRUE(Logged("Delete Cache File")) << "the question is logged";
    EXPECT_TRUE(Logged("\"Yes\"")) << "and answered Yes";
    EXPECT_FALSE(QFileInfo(cache + "/PreviewCache").exists() || QFileInfo(cache + "/PreviewCache").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
    // Nothing built with the old key stays on the previewer.
    for (const auto& record : component_->GetPreviewManager().GetKcbInfos())
        EXPECT_FALSE(record->loaded);
    EXPECT_EQ(component_->GetPreviewManager().GetKcfInfo(), nullptr);
}

// The records of the KCBs sent for the project that closed named its cue
// sheets: the cue played next is one of the new tree, the records its own.
TEST_F(KfPreviewComponentTest, TheRecordsOfSentKcbsGoWithTheProjectThatClosed)
{
    const auto cueNamed = [this](const std::string& name) -> KfOoCueSynthCue* {
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
            if (cue->GetName() == name)
                return cue;
        return nullptr;
    };
    auto* setting = FindChildObject<KfOoTargetPreviewSettingPc>(context_.Core().GetPreviewSettings(), true, false);
    setting->SetIsConnectInteriorLibrary(true);
    auto& manager = component_->GetPreviewManager();
    ASSERT_TRUE(manager.Play(cueNamed("TitleLoop"), 0)) << context_.Problems();
    manager.StopAll();
    ASSERT_FALSE(manager.GetKcbInfos().empty());

    OpenAgain();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(manager.GetKcbInfos().empty());

    // Made ready to preview as the first load was.
    QivBuildTest::RelinkSampleMaterials(context_, root_);
    for (KfOoCueSynthActionTrack* track : FindChildObjects<KfOoCueSynthActionTrack>(root_, true, true)) {
        auto* sheet = FindParentObject<KfOoCueSheet>(track, false, false);
        const auto cues = FindChildObjects<KfOoCueSynthCue>(sheet, true, false);
        track->SetTargetObject(cues.empty() ? nullptr : cues.front());
        track->SetTargetObjectType(TargetObjectType::Cue);
    }
    Settings()->SetBuildRootAbsolutePath(out_);
    pc_ = FindChildObject<KfOoTargetConfigPc>(root_, true, false);
    auto* map = QivTest::AddChild<KfOoTargetPreviewSettingMap>(
        QivTest::AddChild<KfOoTargetPreviewSettingMapFolder>(Settings(), "Maps"), "PC");
    map->SetTargetConfig(pc_);
    map->SetTargetConfigUniqId(pc_->GetOoUniqId());
    map->SetPreviewSettingsUniqId(setting->GetOoUniqId());
    Settings()->SetCurrentPreviewTargetConfig(pc_);

    KfOoCueSynthCue* loop = cueNamed("TitleLoop");
    ASSERT_TRUE(manager.Play(loop, 0)) << context_.Problems();
    manager.StopAll();
    const auto records = manager.GetKcbInfos();
    ASSERT_FALSE(records.empty());
    for (const auto& record : records)
        EXPECT_EQ(record->cueSheet, FindParentObject<KfOoCueSheet>(loop, false, false));
}

// A sound-program bank's preview cue sheet is made in the project's tree:
// the bank of the same index in the project opened next gets one of its own.
TEST_F(KfPreviewComponentTest, ABanksPreviewCueSheetGoesWithTheProjectThatClosed)
{
    auto& manager = component_->GetPreviewManager();
    AddSoundProgramBank("Piano", 0);
    ASSERT_NE(manager.BankKcbInfo(0), nullptr) << context_.Problems();

    OpenAgain();
    if (HasFatalFailure())
        return;
    AddSoundProgramBank("Piano", 0);
    const std::shared_ptr<KfPreviewKcbInfo> record = manager.BankKcbInfo(0);
    ASSERT_NE(record, nullptr) << context_.Problems();
    KfOoCueSheet* made = nullptr;
    for (KfOoCueSheet* sheet : FindChildObjects<KfOoCueSheet>(root_, true, false))
        if (sheet->GetName() == "__pcs_spb_Piano")
            made = sheet;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(record->cueSheet, made);
}

// What a game was sent names the closed project's cue sheets, and its KCF
// record holds that project's configuration: a game asking after the next
// project was opened gets binaries of that project.
TEST_F(KfPreviewComponentTest, TheRecordsOfWhatAGameWasSentGoWithTheProjectThatClosed)
{
    auto& manager = component_->GetPreviewManager();
    KfOoCueSheet* sheet = FindChildObjects<KfOoCueSheet>(root_, true, false).front();
    manager.AddInGameBinary(std::make_shared<KfPreviewKcfInfo>());
    manager.AddInGameBinary(manager.CreateInGameKcbInfo(sheet, nullptr));
    ASSERT_EQ(manager.GetInGameBinaries().size(), 2u);

    OpenAgain();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(manager.GetInGameBinaries().empty());
    EXPECT_EQ(manager.GetInGameKcfInfo(), nullptr);
}

// A deleted cue sheet is held by the undo history and keeps the records the
// deletion leaves (on an in-game connection those of the binaries sent, and
// on every connection those of what a game was sent); once it is freed, a
// cue sheet made at its address must not be taken for it.
TEST_F(KfPreviewComponentTest, TheRecordsOfACueSheetGoWhenItIsFreedNotWhenItIsDeleted)
{
    auto& manager = component_->GetPreviewManager();
    Qivx::Core::ComponentManager& core = Listening();
    Qivx::Selka::Selka2Object* folder = FirstCue().first->GetParent();
    KfProjectGenerator generator(&context_.Core());
    for (const ConnectionMode mode : {ConnectionMode::connectionMode_Preview, ConnectionMode::connectionMode_InGamePreview})
        for (const bool withFolder : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + (withFolder ? " with its folder" : " alone"));
            SetMode(mode);
            KfOoCueSheetSubFolder* sub = generator.CreateCueSheetSubFolder(folder, "Old");
            ASSERT_NE(sub, nullptr);
            KfOoCueSheet* sheet = generator.CreateCueSheet(sub, "Gone");
            ASSERT_NE(sheet, nullptr);
            KfOoCueSynthCue* cue = generator.CreateCue(sheet, "GoneCue", true);
            const std::shared_ptr<KfPreviewKcbInfo> sent = manager.CreateKcbInfo(sheet, cue);
            manager.AddKcbInfo(sent);
            manager.AddInGameBinary(manager.CreateInGameKcbInfo(sheet, nullptr));

            ASSERT_TRUE(Delete(withFolder ? static_cast<Qivx::Selka::Selka2Object*>(sub) : sheet));
            EXPECT_NE(manager.GetInGameKcbInfo(sheet), nullptr);
            if (mode == ConnectionMode::connectionMode_InGamePreview) {
                EXPECT_EQ(manager.FindKcbInfo(sheet), sent);
            }

            core.ClearUndoHistory(false, false);
            // Compared by address only: the cue sheet is freed.
            for (const auto& record : manager.GetKcbInfos())
                EXPECT_NE(record->cueSheet, sheet);
            EXPECT_EQ(manager.GetInGameKcbInfo(sheet), nullptr);
            if (!withFolder) {
                ASSERT_TRUE(Delete(sub));
                core.ClearUndoHistory(false, false);
            }
        }
}

// A record whose cue sheet stays names other cues too: the one it was made
// for and the related cues of other cue sheets. When one of those is freed
// the record goes, and lookups among the records read nothing freed.
TEST_F(KfPreviewComponentTest, ARecordGoesWhenItsTargetOrARelatedCueIsFreed)
{
    auto& manager = component_->GetPreviewManager();
    Qivx::Core::ComponentManager& core = Listening();
    const auto [kept, keptCue] = FirstCue();
    KfProjectGenerator generator(&context_.Core());
    KfOoCueSheet* other = generator.CreateCueSheet(kept->GetParent(), "Other");
    ASSERT_NE(other, nullptr);
    for (const ConnectionMode mode : {ConnectionMode::connectionMode_Preview, ConnectionMode::connectionMode_InGamePreview})
        for (const bool related : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + (related ? " related cue" : " target"));
            SetMode(mode);
            KfOoCueSynthCue* cue = generator.CreateCue(related ? other : kept, "Freed", true);
            ASSERT_NE(cue, nullptr);
            const std::shared_ptr<KfPreviewKcbInfo> sent = manager.CreateKcbInfo(kept, related ? keptCue : cue);
            if (related)
                sent->relatedCues.first.push_back(cue);
            manager.AddKcbInfo(sent);
            const std::shared_ptr<KfPreviewKcbInfo> toGame = manager.CreateInGameKcbInfo(kept, cue);
            manager.AddInGameBinary(toGame);

            ASSERT_TRUE(Delete(cue));
            // A normal connection lets go of a deleted target's record.
            if (related || mode == ConnectionMode::connectionMode_InGamePreview) {
                EXPECT_EQ(manager.FindKcbInfo(kept), sent);
            }
            EXPECT_EQ(manager.GetInGameKcbInfo(kept), toGame);

            core.ClearUndoHistory(false, false);
            EXPECT_EQ(manager.FindKcbInfo(kept), nullptr);
            EXPECT_EQ(manager.GetInGameKcbInfo(kept), nullptr);
            EXPECT_TRUE(manager.KcbInfosConcerning(keptCue).empty());
        }
}

// On a normal connection the previewer lets go of the KCB of a record that
// goes so, as it would for the record's own unload.
TEST_F(KfPreviewComponentTest, AFreedRelatedCueTakesTheKcbOffThePreviewer)
{
    auto* setting = FindChildObject<KfOoTargetPreviewSettingPc>(context_.Core().GetPreviewSettings(), true, false);
    setting->SetIsConnectInteriorLibrary(true);
    auto& manager = component_->GetPreviewManager();
    Qivx::Core::ComponentManager& core = Listening();
    KfOoCueSynthCue* loop = nullptr;
    for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
        if (cue->GetName() == "TitleLoop")
            loop = cue;
    ASSERT_NE(loop, nullptr);
    KfProjectGenerator generator(&context_.Core());
    KfOoCueSheet* other = generator.CreateCueSheet(FindParentObject<KfOoCueSheet>(loop, false, false)->GetParent(), "Other");
    ASSERT_NE(other, nullptr);
    KfOoCueSynthCue* related = generator.CreateCue(other, "Linked", true);
    ASSERT_NE(related, nullptr);
    ASSERT_TRUE(manager.Play(loop, 0)) << context_.Problems();
    manager.StopAll();
    const std::vector<std::shared_ptr<KfPreviewKcbInfo>> records = manager.KcbInfosConcerning(loop);
    ASSERT_FALSE(records.empty());
    const std::shared_ptr<KfPreviewKcbInfo> sent = records.front();
    ASSERT_TRUE(sent->loaded);
    // As a single-cue preview of a cue linking there lists it.
    sent->relatedCues.first.push_back(related);
    manager.AddKcbInfo(sent);

    ASSERT_TRUE(Delete(related));
    EXPECT_TRUE(sent->loaded);
    core.ClearUndoHistory(false, false);
    EXPECT_FALSE(sent->loaded);
    for (const auto& record : manager.GetKcbInfos())
        EXPECT_NE(record, sent);
}

// Start times are kept by the address of their cue or sub-synth: those of a
// deleted cue sheet's objects stay while the undo history holds them, and go
// when they are freed; those of others stay.
TEST_F(KfPreviewComponentTest, TheStartTimesOfFreedObjectsGoWithThem)
{
    auto& manager = component_->GetPreviewManager();
    Qivx::Core::ComponentManager& core = Listening();
    const auto [kept, keptCue] = FirstCue();
    KfProjectGenerator generator(&context_.Core());
    KfOoCueSheet* sheet = generator.CreateCueSheet(kept->GetParent(), "Gone");
    ASSERT_NE(sheet, nullptr);
    KfOoCueSynthCue* cue = generator.CreateCue(sheet, "GoneCue", true);
    ASSERT_NE(cue, nullptr);
    auto* sub = QivTest::AddChild<KfOoCueSynthSubSynth>(cue, "Sub");
    for (Qivx::Selka::Selka2Object* object : std::initializer_list<Qivx::Selka::Selka2Object*>{cue, sub, keptCue}) {
        KfPreviewEventArgs start(32);
        start.values.emplace_back(250.0);
        start.values.emplace_back(object);
        component_->OnPreview(nullptr, &start);
    }

    ASSERT_TRUE(Delete(sheet));
    EXPECT_EQ(manager.GetStartTime(cue), 250.0);
    EXPECT_EQ(manager.GetStartTime(sub), 250.0);

    core.ClearUndoHistory(false, false);
    // Compared by address only: the objects are freed.
    EXPECT_EQ(manager.startTimes.count(cue), 0u);
    EXPECT_EQ(manager.startTimes.count(sub), 0u);
    EXPECT_EQ(manager.GetStartTime(keptCue), 250.0);
}

} // namespace
