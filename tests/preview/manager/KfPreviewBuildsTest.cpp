#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "build/orchestration/KfMakeKestoFile.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "framework/components/UpdateObjectData.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewUpdateCore.h"
#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"
#include "tests/plugins/FakePluginSupport.h"
#include "tests/preview/manager/PreviewManagerTestSupport.h"
#include "tests/support/FakeEffectPlugin.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/NumberedName.h"

// Preview builds with the real build orchestration on a copy of the sample,
// played through the runtime of this program: the preview cache, its reuse,
// related cue sheets and the omit flags a single-cue build borrows.
namespace {

using namespace QivPreviewManagerTest;
using namespace QivPreviewTest;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfPreview::KfPreviewKcbInfo;

class KfPreviewBuildsTest : public PreviewManagerTest {
protected:
    void SetUp() override
    {
        PreviewManagerTest::SetUp();
        if (HasFatalFailure())
            return;
        auto* setting = FindChildObject<KfOoTargetPreviewSettingPc>(context_.Core().GetPreviewSettings(), true, false);
        setting->SetIsConnectInteriorLibrary(true);
        auto* project = FindChildObject<KfOoProjectV2>(root_, false, false);
        previewRoot_ = Qivx::SprockQt::FileUtility::GetDirectoryPath(project->GetProjectFilePath()) +
                       "/SampleGame_Cache/PreviewCache/PC";
    }
    KfOoCueSynthCue* Cue(const std::string& name)
    {
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
            if (cue->GetName() == name)
                return cue;
        return nullptr;
    }
    KfOoCueSheet* Sheet(const std::string& name)
    {
        for (KfOoCueSheet* sheet : FindChildObjects<KfOoCueSheet>(root_, true, false))
            if (sheet->GetName() == name)
                return sheet;
        return nullptr;
    }
    // The texts of the progress lines that begin a build step.
    std::vector<std::string> BuildSteps()
    {
        std::vector<std::string> steps;
        for (const auto& [kind, text] : listener_.Progress())
            if (kind == 0)
                steps.push_back(text);
        return steps;
    }
    // A language whose binaries lie in the output folder.
    KfOoLanguageSetting* AddLanguage(const std::string& name, const std::string& outputFolder)
    {
        auto* global = FindChildObject<KfOoGlobalFolder>(root_, false, false);
        auto* languages = FindChildObject<KfOoLanguageSettingFolder>(global, true, false);
        if (languages == nullptr)
            languages = QivTest::AddChild<KfOoLanguageSettingFolder>(global, "Languages");
        auto* language = QivTest::AddChild<KfOoLanguageSetting>(languages, name);
        language->SetOutputFolderName(outputFolder);
        return language;
    }
    std::map<std::string, qint64> Stamps()
    {
        std::map<std::string, qint64> stamps;
        QDirIterator it(QString::fromStdString(previewRoot_), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            stamps[path.toStdString()] = QFileInfo(path).lastModified().toMSecsSinceEpoch();
        }
        return stamps;
    }
    bool Exists(const std::string& relative) { return QFileInfo::exists(QString::fromStdString(previewRoot_ + relative)); }
    // An external link from the cue to a cue of another cue sheet.
    void Link(KfOoCueSynthCue* from, KfOoCueSynthCue* to)
    {
        auto* link = QivTest::AddChild<KfOoCueSynthExternalSynthLink>(from, to->GetName());
        link->SetLinkCueSheet(FindParentObject<KfOoCueSheet>(to, false, true));
        link->SetExternalLinkCueId(to->GetCueID());
    }
    // Turns single-cue build preview on or off as the user would, while connected.
    void SetSingleCueBuild(bool on)
    {
        ASSERT_TRUE(manager_->connected.load());
        Settings()->SetSingleCueBuildPreviewFlag(on);
        manager_->updateCore->ApplyFieldChanges({Qivx::Core::UpdateObjectData(
            Settings(), "SingleCueBuildPreviewFlag", Qivx::TypeInfoOf<int>(), Qivx::Selka::Selka2Variant(on ? 1 : 0),
            Qivx::Selka::Selka2Variant(on ? 0 : 1))});
    }
    // An edit of a cue's track that asks for the KCB holding the cue to be built again.
    void EditTrackOf(KfOoCueSynthCue* cue)
    {
        auto* track = FindChildObject<KfOoCueSynthTrack>(cue, true, false);
        ASSERT_NE(track, nullptr);
        manager_->updateCore->ApplyFieldChanges({Qivx::Core::UpdateObjectData(
            track, "DisplayUnit", Qivx::TypeInfoOf<int>(), Qivx::Selka::Selka2Variant(1), Qivx::Selka::Selka2Variant(0))});
    }
    KfOoCueSynthCue* AddSheetWithCue(const std::string& sheetName, const std::string& cueName, unsigned int id)
    {
        auto* folder = FindParentObject<KfOoCueSheetFolder>(Sheet("BGM"), false, true);
        auto* sheet = QivTest::AddChild<KfOoCueSheet>(folder, sheetName);
        auto* cue = QivTest::AddChild<KfOoCueSynthCue>(sheet, cueName);
        cue->SetCueID(id);
        return cue;
    }

    std::string previewRoot_;
};

TEST_F(KfPreviewBuildsTest, AFirstPlayBuildsIntoThePreviewCacheAndAnUnchangedOneReusesIt)
{
    Settings()->SetSingleCueBuildPreviewFlag(false);
    KfOoCueSynthCue* loop = Cue("TitleLoop");
    ASSERT_TRUE(manager_->Play(loop, 0)) << context_.Problems();
    EXPECT_EQ(BuildSteps(), (std::vector<std::string>{"[BGM] Create a KWB cache file.", "[BGM] Create a KCB cache file."}));
    EXPECT_TRUE(Exists("/SampleGame.kcf"));
    EXPECT_TRUE(Exists("/BGM.kcb"));
    EXPECT_TRUE(Exists("/BGM.kwb"));
    // The records keep what the builds made: partial updates and sub-synth
    // starts read them.
    ASSERT_NE(manager_->GetKcfInfo(), nullptr);
    EXPECT_NE(manager_->GetKcfInfo()->kcfBuildData, nullptr);
    const auto built = manager_->FindKcbInfo(Sheet("BGM"));
    ASSERT_NE(built, nullptr);
    ASSERT_NE(built->kcbBuildData, nullptr);
    EXPECT_TRUE(std::any_of(built->kcbBuildData->GetCues().begin(), built->kcbBuildData->GetCues().end(),
                            [&](const KfTomObjects::KfTomCue* cue) {
                                return cue != nullptr && cue->GetCueId() == std::int32_t(loop->GetCueID());
                            }));
    EXPECT_TRUE(WaitUntil([&] { return manager_->IsAnyPlayerPlaying(); }));
    ASSERT_TRUE(manager_->StopAll());
    // The previewer reports its players' states with its answers to
    // commands; the stop is asked again until a report shows the release
    // has ended (a busy machine may end it only after the last answer).
    EXPECT_TRUE(WaitUntil([&] {
        if (!manager_->IsAnyPlayerPlaying())
            return true;
        manager_->StopAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return false;
    }));
    EXPECT_FALSE(manager_->previewBuildActive);

    // Again, unchanged: nothing is encoded, packed or written.
    const auto stamps = Stamps();
    listener_.Clear();
    ASSERT_TRUE(manager_->Play(loop, 0));
    EXPECT_TRUE(BuildSteps().empty());
    EXPECT_EQ(Stamps(), stamps);
    manager_->StopAll();

    // A KCB-only rebuild keeps the stream bank: the reloaded KCB plays again.
    manager_->MarkAllBinariesForRebuild();
    listener_.Clear();
    ASSERT_TRUE(manager_->Play(loop, 0));
    EXPECT_EQ(BuildSteps(), std::vector<std::string>{"[BGM] Create a KCB cache file."});
    EXPECT_TRUE(WaitUntil([&] { return manager_->IsAnyPlayerPlaying(); }));
    manager_->StopAll();

    // Another language: its own folder, and the wave banks are built again.
    KfOoLanguageSetting* english = AddLanguage("English", "en");
    Settings()->SetCurrentLanguageSetting(english);
    manager_->MarkAllBinariesForRebuild();
    listener_.Clear();
    ASSERT_TRUE(manager_->Play(loop, 0));
    EXPECT_EQ(BuildSteps(), (std::vector<std::string>{"[BGM] Create a KWB cache file.", "[BGM] Create a KCB cache file."}));
    EXPECT_TRUE(Exists("/en/BGM.kcb"));
    manager_->StopAll();

    // A material that cannot be read fails the build: reported, and the
    // status poll may run again.
    for (KfOoWaveform* waveform : FindChildObjects<KfOoWaveform>(root_, true, false))
        waveform->SetSrcFileAbsolutePath(folder_.path().toStdString() + "/missing.wav");
    for (const auto& record : manager_->GetKcbInfos())
        record->kwbRebuild = true;
    manager_->MarkAllBinariesForRebuild();
    listener_.Clear();
    EXPECT_FALSE(manager_->Play(loop, 0));
    EXPECT_TRUE(listener_.Has(4, "Failed to create KWB for Preview."));
    EXPECT_FALSE(manager_->previewBuildActive);
}

// A record built before the language or the preview target changed is built
// again for them, not sent again from the file it was built into: the KCB
// of the other language or target would play.
TEST_F(KfPreviewBuildsTest, APlayAfterTheLanguageOrTargetChangedSendsTheKcbBuiltForThem)
{
    Settings()->SetSingleCueBuildPreviewFlag(false);
    KfOoCueSynthCue* loop = Cue("TitleLoop");
    KfOoLanguageSetting* english = AddLanguage("English", "en");
    auto* publicTarget = FindChildObject<KfOoTargetConfigPublic>(root_, true, false);
    ASSERT_NE(publicTarget, nullptr);
    const std::string cacheRoot = previewRoot_.substr(0, previewRoot_.size() - std::string("/PC").size());

    struct Case {
        const char* key;
        std::function<void()> change;
        std::string kcb;
    };
    const std::vector<Case> cases = {
        {"CurrentLanguageSetting", [&] { Settings()->SetCurrentLanguageSetting(english); },
         cacheRoot + "/PC/en/BGM.kcb"},
        {"CurrentPreviewTargetConfig", [&] { Settings()->SetCurrentPreviewTargetConfig(publicTarget); },
         cacheRoot + "/Public/en/BGM.kcb"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(manager_->Play(loop, 0)) << c.key << context_.Problems();
        manager_->StopAll();
        ASSERT_TRUE(manager_->connected.load()) << c.key;
        c.change();
        manager_->updateCore->ApplyFieldChanges({Qivx::Core::UpdateObjectData(
            Settings(), c.key, Qivx::TypeInfoOf<int>(), Qivx::Selka::Selka2Variant(1), Qivx::Selka::Selka2Variant(0))});
        listener_.Clear();
        ASSERT_TRUE(manager_->Play(loop, 0)) << c.key << context_.Problems();
        const auto record = manager_->FindKcbInfo(Sheet("BGM"));
        ASSERT_NE(record, nullptr) << c.key;
        EXPECT_EQ(record->filePath, c.kcb) << c.key;
        EXPECT_EQ(listener_.Count(" Kcb:\"" + c.kcb + "\""), 1u) << c.key;
        EXPECT_EQ(BuildSteps(),
                  (std::vector<std::string>{"[BGM] Create a KWB cache file.", "[BGM] Create a KCB cache file."}))
            << c.key;
        manager_->StopAll();
    }
}

// The streams of a stream-bank folder play from that folder's bank: the KCB
// lists it, also when a KCB-only rebuild reuses the banks of the last build.
TEST_F(KfPreviewBuildsTest, StreamsOfABankFolderFindTheirBankAlsoWhenTheBanksServeAgain)
{
    Settings()->SetSingleCueBuildPreviewFlag(false);
    for (KfOoWaveformSubFolder* folder : FindChildObjects<KfOoWaveformSubFolder>(root_, true, false))
        if (folder->GetName() == "Music")
            folder->SetStreamKwbRoot(true);
    const auto expectBanksListed = [&] {
        const auto record = manager_->FindKcbInfo(Sheet("BGM"));
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->kcbBuildData, nullptr);
        std::vector<std::string> banks;
        for (const std::string& path : record->GetStreamKwbFiles())
            banks.push_back(Qivx::SprockQt::FileUtility::GetFileNameWithoutExtension(path));
        EXPECT_EQ(banks, std::vector<std::string>{"BGM_Music"});
        std::vector<std::string> listed;
        for (const KfTomObjects::KfTomStreamKwb* bank : record->kcbBuildData->GetStreamKwbs())
            listed.push_back(bank->GetName());
        EXPECT_EQ(listed, banks);
        int streamed = 0;
        for (const KfTomObjects::KfTomWaveform* waveform : record->kcbBuildData->GetWaveforms()) {
            if (waveform->GetStreaming() == 0)
                continue;
            ++streamed;
            EXPECT_NE(waveform->GetStreamKwb(), nullptr);
        }
        EXPECT_GT(streamed, 0);
    };
    ASSERT_TRUE(manager_->Play(Cue("TitleLoop"), 0)) << context_.Problems();
    manager_->StopAll();
    expectBanksListed();

    manager_->MarkAllBinariesForRebuild();
    listener_.Clear();
    ASSERT_TRUE(manager_->Play(Cue("TitleLoop"), 0)) << "the reloaded KCB plays again";
    EXPECT_EQ(BuildSteps(), std::vector<std::string>{"[BGM] Create a KCB cache file."});
    manager_->StopAll();
    expectBanksListed();
}

TEST_F(KfPreviewBuildsTest, ASingleCueBuildLiesInTheCuesFolderAndGivesBackEveryOmitFlag)
{
    KfOoCueSynthCue* loop = Cue("TitleLoop");
    Cue("Solo")->SetOmit(true);
    ASSERT_TRUE(manager_->Play(loop, 0)) << context_.Problems();
    EXPECT_TRUE(BuildSteps().empty()) << "a single-cue build shows no build steps";
    EXPECT_TRUE(Exists("/TitleLoop/BGM.kcb"));
    for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(Sheet("BGM"), true, false))
        EXPECT_EQ(cue->GetOmit(), cue->GetName() == "Solo") << cue->GetName();
    const auto records = manager_->GetKcbInfos();
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(records.front()->singleCueBuild);
    EXPECT_TRUE(records.front()->loaded);
    manager_->StopAll();
}

// With related cues included, a single-cue build keeps the cue an action
// track of the played cue acts on, and leaves the others out.
TEST_F(KfPreviewBuildsTest, ASingleCueBuildKeepsTheCuesItsActionsTarget)
{
    Settings()->SetIncludeRelatedCuesInCuePreview(true);
    KfOoCueSynthCue* title = Cue("TitleLoop");
    KfOoCueSynthCue* ambience = Cue("Solo");
    auto* actions = QivTest::AddChild<KfOoCueSynthActionTrack>(title, "Actions");
    actions->SetTargetObjectType(TargetObjectType::Cue);
    actions->SetTargetObject(ambience);
    ASSERT_TRUE(manager_->Play(title, 0)) << context_.Problems();
    // The played cue's KCB; the target of its actions also gets one of its own.
    const auto records = manager_->FindKcbInfos(Sheet("BGM"), title);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front()->relatedCues.first, std::vector<Qivx::Selka::Selka2Object*>{ambience});
    ASSERT_NE(records.front()->kcbBuildData, nullptr);
    std::set<std::int32_t> built;
    for (const KfTomObjects::KfTomCue* cue : records.front()->kcbBuildData->GetCues())
        if (cue != nullptr)
            built.insert(cue->GetCueId());
    EXPECT_EQ(built, (std::set<std::int32_t>{std::int32_t(title->GetCueID()), std::int32_t(ambience->GetCueID())}));
    manager_->StopAll();
}

// The reload that follows turning single-cue builds off keeps the records;
// the one built for the cue played before holds only that cue, and must
// not serve another cue of the cue sheet, nor take its rebuild marks.
TEST_F(KfPreviewBuildsTest, AfterSingleCueBuildsAreTurnedOffAnotherCuePlaysFromTheWholeCueSheet)
{
    KfOoCueSynthCue* loop = Cue("TitleLoop");
    KfOoCueSynthCue* title = Cue("Title");
    ASSERT_TRUE(manager_->Play(loop, 0)) << context_.Problems();
    manager_->StopAll();
    ASSERT_TRUE(Exists("/TitleLoop/BGM.kcb"));

    SetSingleCueBuild(false);
    listener_.Clear();
    ASSERT_TRUE(manager_->Play(title, 0)) << context_.Problems();
    EXPECT_EQ(listener_.Count(" Kcb:\"" + previewRoot_ + "/BGM.kcb\""), 1u);
    const auto record = manager_->FindKcbInfo(Sheet("BGM"));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->singleCueBuild);
    ASSERT_NE(record->kcbBuildData, nullptr);
    std::set<std::int32_t> built;
    for (const KfTomObjects::KfTomCue* cue : record->kcbBuildData->GetCues())
        if (cue != nullptr)
            built.insert(cue->GetCueId());
    EXPECT_EQ(built.count(std::int32_t(title->GetCueID())), 1u) << "the played cue";
    EXPECT_EQ(built.count(std::int32_t(loop->GetCueID())), 1u) << "the cue played before";
    EXPECT_TRUE(WaitUntil([&] { return manager_->IsAnyPlayerPlaying(); }));
    manager_->StopAll();

    EditTrackOf(title);
    EXPECT_TRUE(record->kcbRebuild) << "the edit marks the cue sheet's whole KCB";
}

// The reverse: a whole cue sheet's record kept through single-cue builds is
// not marked by edits of cues it was not last played for, so it must not be
// sent as it is once single-cue builds are off again.
TEST_F(KfPreviewBuildsTest, AnEditMadeWhileSingleCueBuildsWereOnReachesTheWholeCueSheetsKcb)
{
    Settings()->SetSingleCueBuildPreviewFlag(false);
    KfOoCueSynthCue* loop = Cue("TitleLoop");
    ASSERT_TRUE(manager_->Play(loop, 0)) << context_.Problems();
    manager_->StopAll();

    SetSingleCueBuild(true);
    EditTrackOf(Cue("Title"));
    SetSingleCueBuild(false);
    listener_.Clear();
    ASSERT_TRUE(manager_->Play(loop, 0)) << context_.Problems();
    const std::vector<std::string> steps = BuildSteps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "[BGM] Create a KCB cache file."), steps.end());
    const auto record = manager_->FindKcbInfo(Sheet("BGM"));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->kcbRebuild);
    EXPECT_EQ(record->filePath, previewRoot_ + "/BGM.kcb");
    manager_->StopAll();
}

// Two cue sheets of one name at the top of two work units' cue-sheet
// folders share one KCB path. What is sent for one must be its own KCB, also
// after the other's build replaced the file and the previewer let go of both.
TEST_F(KfPreviewBuildsTest, ACueSheetSharingItsKcbPathWithAnotherIsSentItsOwnKcb)
{
    Settings()->SetSingleCueBuildPreviewFlag(false);
    KfOoCueSheet* music = Sheet("BGM");
    KfOoCueSynthCue* loop = Cue("TitleLoop");
    auto* unit = FindParentObject<KfOoWorkUnit>(music, false, true);
    ASSERT_NE(unit, nullptr);
    auto* levels = QivTest::AddChild<KfOoWorkUnit>(unit->GetParent(), "Levels");
    auto* folder = QivTest::AddChild<KfOoCueSheetFolder>(levels, "CueSheetFolder");
    auto* other = QivTest::AddChild<KfOoCueSheet>(folder, "BGM");
    auto* otherCue = QivTest::AddChild<KfOoCueSynthCue>(other, "Other");
    otherCue->SetCueID(900);
    QivTest::AddChild<KfOoCueSynthTrack>(otherCue, "Track");
    ASSERT_FALSE(KfMakeBinary::KfMakeKestoFile::IsSameIdentity(music->GetOoUniqId(), other->GetOoUniqId()));
    const auto identityAt = [&](const std::string& path) {
        qiv_uuid identity;
        manager_->GetImpl().CreateMakeKestoFile()->GetExistingKcbGuid(path, identity);
        return identity;
    };

    ASSERT_TRUE(manager_->Play(loop, 0)) << context_.Problems();
    manager_->StopAll();
    manager_->Play(otherCue, 0);
    manager_->StopAll();
    const auto first = manager_->FindKcbInfo(music);
    const auto second = manager_->FindKcbInfo(other);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->buildState, KfPreview::PreviewKestoBinaryBase::kBuilt) << context_.Problems();
    ASSERT_EQ(first->filePath, second->filePath) << "the case this test is about";
    ASSERT_TRUE(KfMakeBinary::KfMakeKestoFile::IsSameIdentity(identityAt(first->filePath), other->GetOoUniqId()));

    // As including work units or a reset does: the records stay, the
    // previewer holds neither KCB.
    manager_->UnloadAllKcbs(true);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(manager_->Play(loop, 0)) << context_.Problems();
        EXPECT_TRUE(KfMakeBinary::KfMakeKestoFile::IsSameIdentity(identityAt(first->filePath), music->GetOoUniqId()));
        EXPECT_TRUE(WaitUntil([&] { return manager_->IsAnyPlayerPlaying(); }));
        manager_->StopAll();
        // And back: the other cue sheet's record was replaced the same way.
        manager_->UnloadAllKcbs(true);
        manager_->Play(otherCue, 0);
        EXPECT_TRUE(KfMakeBinary::KfMakeKestoFile::IsSameIdentity(identityAt(second->filePath), other->GetOoUniqId()));
        manager_->StopAll();
        manager_->UnloadAllKcbs(true);
    }
}

TEST_F(KfPreviewBuildsTest, CueSheetsThatLinkToEachOtherAreEachSentOnce)
{
    Settings()->SetSingleCueBuildPreviewFlag(false);
    KfOoCueSynthCue* title = Cue("Title");
    KfOoCueSynthCue* back = AddSheetWithCue("Linked", "Back", 1);
    QivTest::AddChild<KfOoCueSynthTrack>(back, "Track");
    Link(title, back);
    Link(back, title);
    ASSERT_TRUE(manager_->Play(title, 0)) << context_.Problems();
    std::vector<KfOoCueSheet*> sheets;
    for (const auto& record : manager_->GetKcbInfos())
        sheets.push_back(record->cueSheet);
    std::sort(sheets.begin(), sheets.end());
    EXPECT_EQ(sheets.size(), 2u);
    EXPECT_EQ(std::set<KfOoCueSheet*>(sheets.begin(), sheets.end()),
              (std::set<KfOoCueSheet*>{Sheet("BGM"), Sheet("Linked")}));
    manager_->StopAll();
}

// A related cue sheet's KCB serves again only while the encoded files of
// what its cue plays are in the encode cache.
TEST_F(KfPreviewBuildsTest, ARelatedCueSheetWhoseEncodedFilesAreGoneIsOutdated)
{
    Settings()->SetSingleCueBuildPreviewFlag(false);
    KfOoCueSynthCue* loop = Cue("TitleLoop");
    ASSERT_TRUE(manager_->Play(loop, 0)) << context_.Problems();
    manager_->StopAll();
    const auto record = manager_->FindKcbInfo(Sheet("BGM"));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(manager_->IsRelatedCueSheetOutdated(Sheet("BGM"), loop));
    EXPECT_FALSE(record->kwbRebuild);

    // The encode cache: every cache file outside the preview's own folder.
    const QString cache = QString::fromStdString(previewRoot_).section('/', 0, -3);
    std::size_t removed = 0;
    QDirIterator it(cache, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains("/PreviewCache/"))
            removed += QFile::remove(path) ? 1 : 0;
    }
    ASSERT_GT(removed, 0u);
    listener_.Clear();
    EXPECT_TRUE(manager_->IsRelatedCueSheetOutdated(Sheet("BGM"), loop));
    EXPECT_TRUE(record->kwbRebuild);
    const auto lines = listener_.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const RecordingListener::Line& line) {
        return line.level == 2 &&
               line.text.rfind("[Preview]Because the cache file can not be found, it will rebuild. ", 0) == 0 &&
               line.text.find("(title_theme_loop.wav)") != std::string::npos;
    }));
}

TEST_F(KfPreviewBuildsTest, AChainOfLinksIsFollowedEightDeep)
{
    std::vector<KfOoCueSynthCue*> chain;
    for (int i = 0; i < 10; ++i)
        chain.push_back(AddSheetWithCue(QivTest::Numbered("Chain", i), QivTest::Numbered("C", i), 1));
    for (int i = 0; i + 1 < 10; ++i)
        Link(chain[i], chain[i + 1]);
    auto record = manager_->CreateKcbInfo(Sheet("Chain0"), chain[0]);
    std::vector<std::string> found;
    for (const auto& entry : manager_->CollectRelatedCueSheets(record))
        found.push_back(entry.cueSheet->GetName());
    // What a link reaches is searched before the link's own cue sheet is
    // listed, so the deepest come first; the search stops eight levels down.
    EXPECT_EQ(found, (std::vector<std::string>{"Chain5", "Chain4", "Chain3", "Chain2", "Chain1"}));
    EXPECT_EQ(std::count(found.begin(), found.end(), "Chain9"), 0);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), found.size()) << "each cue sheet once";
}

std::vector<KfOoWorkUnit*> PreviewWorkUnits(Qivx::Selka::Selka2Object* root)
{
    std::vector<KfOoWorkUnit*> units;
    for (KfOoWorkUnit* unit : FindChildObjects<KfOoWorkUnit>(root, true, false))
        if (unit->GetName() == "__qiv_preview_WorkUnit")
            units.push_back(unit);
    return units;
}

// A material plays through a cue made for it in the hidden preview work
// unit; a second preview replaces that work unit.
TEST_F(KfPreviewBuildsTest, AMaterialPlaysThroughACueOfItsOwnInTheHiddenWorkUnit)
{
    KfOoWaveform* material = nullptr;
    for (KfOoWaveform* waveform : FindChildObjects<KfOoWaveform>(root_, true, false))
        if (waveform->GetName() == "title_theme_loop.wav")
            material = waveform;
    ASSERT_NE(material, nullptr);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(manager_->Play(material, 0)) << context_.Problems();
        const std::vector<KfOoWorkUnit*> units = PreviewWorkUnits(root_);
        ASSERT_EQ(units.size(), 1u) << round;
        const std::vector<KfOoCueSheet*> sheets = FindChildObjects<KfOoCueSheet>(units.front(), true, false);
        EXPECT_TRUE(std::any_of(sheets.begin(), sheets.end(), [](const KfOoCueSheet* sheet) {
            return sheet->GetName() == "__qiv_preview_previewCueSheet_title_theme_loop";
        }));
        const auto player = manager_->GetImpl().waveformPlayer;
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return manager_->IsPlayerPlaying(player->playerId); })) << round;
        manager_->StopAll();
    }
    // The project's own work units are not edited by it.
    for (KfOoWorkUnit* unit : FindChildObjects<KfOoWorkUnit>(root_, true, false))
        if (unit->GetName() != "__qiv_preview_WorkUnit") {
            EXPECT_FALSE(unit->GetIsEdited()) << unit->GetName();
        }
    // Only the second preview's binary is left on the previewer.
    std::size_t previewBinaries = 0;
    for (const auto& record : manager_->GetKcbInfos())
        if (record->objectPath.find("__qiv_preview_WorkUnit") != std::string::npos)
            ++previewBinaries;
    EXPECT_EQ(previewBinaries, 1u);
}

TEST_F(KfPreviewBuildsTest, APreviewCueSheetIsNamedAfterTheMaterialWithoutItsLastExtension)
{
    auto* folder = FindChildObject<KfOoWaveformFolder>(root_, true, false);
    ASSERT_NE(folder, nullptr);
    for (const auto& [name, expected] : {std::pair{"kick.wav", "__qiv_preview_previewCueSheet_kick"},
                                         std::pair{"loop.01.wav", "__qiv_preview_previewCueSheet_loop.01"},
                                         std::pair{"plain", "__qiv_preview_previewCueSheet_plain"}}) {
        auto* waveform = QivTest::AddChild<KfOoWaveform>(folder, name);
        KfOoCueSynthCue* cue = manager_->GetImpl().CreatePreviewWorkUnitCueSheet(waveform);
        ASSERT_NE(cue, nullptr) << name;
        EXPECT_EQ(FindParentObject<KfOoCueSheet>(cue, false, true)->GetName(), expected);
        EXPECT_EQ(PreviewWorkUnits(root_).size(), 1u) << name;
    }
}

TEST_F(KfPreviewBuildsTest, ABankIndexThatNoBankHasMakesNothing)
{
    const std::size_t objects = FindChildObjects<Qivx::Selka::Selka2Object>(root_, true, true).size();
    manager_->GetImpl().BuildSoundProgramBankCueSheet(12345);
    EXPECT_TRUE(manager_->GetImpl().bankCueSheets.empty());
    EXPECT_EQ(FindChildObjects<Qivx::Selka::Selka2Object>(root_, true, true).size(), objects);
}

// The mixer's VST effects get instances and records for the in-process
// previewer; a connection to another process gets none, and says so.
TEST_F(KfPreviewBuildsTest, PluginEffectsOfTheMixerGetRecordsOnlyForTheInProcessPreviewer)
{
    EffectPluginManager& plugins = *context_.Core().GetEffectPluginManager();
    CustomPluginSubInformation description = QivTest::FakePluginDescription("Echo", "Maker", 2);
    description.pluginFilePath = QivTest::FakeVst2LibraryPath();
    plugins.RegisterPlugin(description);
    auto* mixer = FindChildObject<KfOoDspSetting>(root_, true, false);
    ASSERT_NE(mixer, nullptr);
    Settings()->SetCurrentDspSetting(mixer);
    KfOoDspBus* reverb = nullptr;
    for (KfOoDspBus* bus : FindChildObjects<KfOoDspBus>(mixer, false, true))
        if (bus->GetName() == "Reverb")
            reverb = bus;
    ASSERT_NE(reverb, nullptr);
    auto* echo = QivTest::AddChild<KfOoDspFxCustomPlugin>(reverb, "Echo");
    echo->SetEffectName("Echo");
    echo->SetVendorName("Maker");
    echo->SetDspFxPluginType(DspFxPluginType::VST);
    // An own-format effect is no bus plug-in of the previewer.
    QivTest::AddChild<KfOoDspFxCustomPlugin>(reverb, "Own")->SetDspFxPluginType(DspFxPluginType::QivKFXPlugin);
    // Nor is one that nothing hosts: it has no instance to hand over.
    auto* unhosted = QivTest::AddChild<KfOoDspFxCustomPlugin>(reverb, "Unhosted");
    unhosted->SetEffectName("Gain");
    unhosted->SetVendorName("Maker");
    unhosted->SetDspFxPluginType(DspFxPluginType::VST);
    ASSERT_TRUE(manager_->Connect(true)) << context_.Problems();

    std::vector<KfPreview::KfPreviewPluginRecord> records = manager_->GetImpl().MakePluginRecords(Settings());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].rackType, 0);
    EXPECT_EQ(records[0].busName, "Reverb");
    EXPECT_EQ(records[0].effectIndex, 1) << "after the bus's reverb";
    EXPECT_NE(echo->GetFxInstanceID(), 0);
    EXPECT_EQ(records[0].instanceId, echo->GetFxInstanceID());
    EXPECT_EQ(records[0].pluginType, 2);
    EXPECT_EQ(records[0].path, reverb->GetPath() + "/Echo");
    EXPECT_NE(records[0].previewRecord, nullptr);

    // A pass-through port with a mixer of its own adds that mixer's effects
    // for rack 5; one that uses the current mixer adds nothing.
    auto* global = FindChildObject<KfOoGlobalFolder>(root_, false, false);
    auto* ports = FindChildObject<KfOoOutputPortFolder>(global, false, false);
    if (ports == nullptr)
        ports = QivTest::AddChild<KfOoOutputPortFolder>(global, "OutputPorts");
    auto* port = QivTest::AddChild<KfOoOutputPort>(ports, "_pass_through");
    auto* passMixer = QivTest::AddChild<KfOoDspSetting>(mixer->GetParent(), "PassMix");
    auto* passEcho = QivTest::AddChild<KfOoDspFxCustomPlugin>(QivTest::AddChild<KfOoDspBus>(passMixer, "Out"), "Echo");
    passEcho->SetEffectName("Echo");
    passEcho->SetVendorName("Maker");
    passEcho->SetDspFxPluginType(DspFxPluginType::VST);
    for (const auto& [portMixer, racks] : {std::pair{passMixer, std::vector<std::int32_t>{0, 5}},
                                           std::pair{mixer, std::vector<std::int32_t>{0}}}) {
        port->SetDefaultMixer(portMixer);
        std::vector<std::int32_t> made;
        for (const auto& record : manager_->GetImpl().MakePluginRecords(Settings()))
            made.push_back(record.rackType);
        EXPECT_EQ(made, racks) << portMixer->GetName();
    }
    EXPECT_EQ(manager_->GetImpl().MakePluginRecords(Settings()).front().instanceId, echo->GetFxInstanceID())
        << "an effect keeps its instance";

    manager_->GetImpl().useInternalPreviewer = 0;
    listener_.Clear();
    EXPECT_TRUE(manager_->GetImpl().MakePluginRecords(Settings()).empty());
    EXPECT_TRUE(listener_.Has(2, "The plug-in effects of the mixer are not sent: their records hold addresses of "
                                 "this process, which only the internal previewer can use."));
    manager_->GetImpl().useInternalPreviewer = 1;
    plugins.ReleaseAllPluginInstances();
}

}  // namespace
