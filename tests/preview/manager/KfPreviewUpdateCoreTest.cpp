#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/components/NotifyEventArgs.h"
#include "framework/components/UpdateObjectData.h"
#include "model/KfObjectTreeSearch.h"
#include "build/tom/KfTomConfig.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewUpdateCore.h"
#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"
#include "tests/preview/manager/PreviewManagerTestSupport.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/FakeEffectPlugin.h"
#include "tests/support/NumberedName.h"

// The update core turns each object event into one update request: which
// request a field change, a created, deleted or moved object gives, and
// what carrying a request out does to the sent-binary records.
namespace {

using namespace QivPreviewManagerTest;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using KfPreview::KfPreviewKcbInfo;
using KfPreview::KfPreviewKcfInfo;
using KfPreview::KfPreviewUpdateRequest;
using Qivx::Core::UpdateObjectData;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using Qivx::TypeInfoOf;
using Objects = std::vector<Selka2Object*>;

// The parts of a request a row names; the rest must stay clear.
struct Expected {
    bool reloadAll = false;
    bool stopAllFirst = false;
    bool rebuildSentKcbs = false;
    bool updateCustomFxParameters = false;
    bool updateProject = false;
    Objects kcfObjects{};
    Objects currentCues{};
    Objects waveformCueSheets{};
    Objects rebuildFlagCues{};
    Objects rebuildCueSheets{};
};

void ExpectRequest(const KfPreviewUpdateRequest& request, const Expected& expected, const std::string& what)
{
    EXPECT_EQ(request.reloadAll, expected.reloadAll) << what;
    EXPECT_EQ(request.stopAllFirst, expected.stopAllFirst) << what;
    EXPECT_EQ(request.rebuildSentKcbs, expected.rebuildSentKcbs) << what;
    EXPECT_EQ(request.updateCustomFxParameters, expected.updateCustomFxParameters) << what;
    EXPECT_EQ(request.updateProject, expected.updateProject) << what;
    EXPECT_FALSE(request.rebuildAllWaveforms) << what;
    EXPECT_FALSE(request.rebuildAllCueSheets) << what;
    EXPECT_EQ(request.kcfObjects, expected.kcfObjects) << what;
    EXPECT_EQ(request.currentCues, expected.currentCues) << what;
    EXPECT_EQ(request.waveformCueSheets, expected.waveformCueSheets) << what;
    EXPECT_EQ(request.rebuildFlagCues, expected.rebuildFlagCues) << what;
    EXPECT_EQ(request.rebuildCueSheets, expected.rebuildCueSheets) << what;
    EXPECT_TRUE(request.waveforms.empty()) << what;
}

class KfPreviewUpdateCoreTest : public PreviewManagerTest {
protected:
    KfOoCueSynthCue* Cue(const std::string& name)
    {
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
            if (cue->GetName() == name)
                return cue;
        return nullptr;
    }
    std::shared_ptr<KfPreviewKcbInfo> Sent(KfOoCueSheet* cueSheet, Selka2Object* target)
    {
        auto record = manager_->CreateKcbInfo(cueSheet, target);
        record->loaded = true;
        record->kcbRebuild = false;
        record->runtimeId = 3;
        manager_->AddKcbInfo(record);
        return record;
    }
    KfPreview::KfPreviewUpdateCore& Core() { return *manager_->updateCore; }
};

TEST_F(KfPreviewUpdateCoreTest, EachFieldChangeGivesTheRequestOfItsClassAndKey)
{
    KfOoCueSynthCue* cue = Cue("Title");
    ASSERT_NE(cue, nullptr);
    auto* cueSheet = FindParentObject<KfOoCueSheet>(cue, false, true);
    auto* track = FindChildObject<KfOoCueSynthTrack>(cue, true, false);
    auto* region = FindChildObject<KfOoCueSynthWaveform>(cue, true, false);
    ASSERT_NE(track, nullptr);
    ASSERT_NE(region, nullptr);
    Sent(cueSheet, cue);

    auto* global = FindChildObject<KfOoGlobalFolder>(root_, false, false);
    auto* reverb = FindChildObject<KfOoDspFxReverb>(global, true, false);
    ASSERT_NE(reverb, nullptr);
    Selka2Object* reverbBus = reverb->GetParent();
    auto* eq = QivTest::AddChild<KfOoDspFx32BandEQ>(reverbBus, "EQ");
    auto* band = QivTest::AddChild<KfOoDspFx32BandEQFilter>(eq, "Band0");
    auto* project = FindChildObject<KfOoProjectV2>(root_, false, false);
    auto* globalTaven = FindChildObject<KfOoTaven>(FindChildObject<KfOoGlobalTavenFolder>(global, false, false), true, true);
    ASSERT_NE(globalTaven, nullptr);
    auto* cueTaven = QivTest::AddChild<KfOoTaven>(cue, "CueTaven");
    auto* category = FindChildObject<KfOoCategory>(global, true, false);
    auto* selectorFolder = FindChildObject<KfOoSelectorFolder>(global, true, false);
    ASSERT_NE(selectorFolder, nullptr);

    struct Row {
        Selka2Object* object;
        const char* key;
        Expected expected;
    };
    const std::vector<Row> rows = {
        {track, "Volume", {.currentCues = {cue}}},
        {track, "Pitch", {.currentCues = {cue}}},
        {track, "LoopType", {.stopAllFirst = true, .rebuildFlagCues = {cue}}},
        {track, "DisplayUnit", {.rebuildFlagCues = {cue}}},
        {track, "BusSendExName3", {.rebuildFlagCues = {cue}}},
        {track, "PanType", {.rebuildFlagCues = {cue}}},
        {cue, "Category3", {.reloadAll = true, .rebuildFlagCues = {cue}}},
        {cue, "Category16", {.stopAllFirst = true, .rebuildFlagCues = {cue}}},
        {region, "LanguageName", {.waveformCueSheets = {cueSheet}}},
        {reverb, "Bypass", {.kcfObjects = {reverbBus}}},
        {reverb, "RoomSize", {.updateCustomFxParameters = true, .kcfObjects = {reverbBus}}},
        {reverb, "ConfigMode", {.reloadAll = true}},
        {band, "UseFilter", {.reloadAll = true}},
        {band, "Gain", {.kcfObjects = {reverbBus}}},
        {reverbBus, "Volume", {.kcfObjects = {reverbBus}}},
        {reverbBus, "Name", {.reloadAll = true}},
        {category, "Volume", {.kcfObjects = {category}}},
        {project, "EnablePlatformAssistedfeatures", {.reloadAll = true, .stopAllFirst = true}},
        {project, "EnablePlatformAssistedFeatures", {.updateProject = true}},
        {globalTaven, "TavenActionType", {.kcfObjects = {globalTaven}}},
        {cueTaven, "TavenActionType", {.stopAllFirst = true, .rebuildSentKcbs = true}},
        {selectorFolder, "Name", {.reloadAll = true}},
    };
    for (const Row& row : rows) {
        KfPreviewUpdateRequest request;
        Core().ApplyFieldChange(UpdateObjectData(row.object, row.key, TypeInfoOf<int>(), Selka2Variant(1), Selka2Variant(0)),
                                request);
        ExpectRequest(request, row.expected, std::string(row.key) + " on " + row.object->GetName());
    }
    EXPECT_TRUE(KfPreview::KfPreviewUpdateCore::IsIgnoredField("ObjectColor"));
    EXPECT_FALSE(KfPreview::KfPreviewUpdateCore::IsIgnoredField("objectColor"));
}

TEST_F(KfPreviewUpdateCoreTest, AnIgnoredFieldOnlyMarksTheStatusAndAReloadDropsEverySentBinary)
{
    KfOoCueSynthCue* cue = Cue("Title");
    auto* cueSheet = FindParentObject<KfOoCueSheet>(cue, false, true);
    const auto record = Sent(cueSheet, cue);
    auto kcf = std::make_shared<KfPreviewKcfInfo>();
    kcf->kcfBuildData = std::make_shared<KfTomObjects::KfTomConfig>();
    kcf->kcfRebuild = false;
    manager_->SetKcfInfo(kcf);
    manager_->statusChanged = false;
    Core().ApplyFieldChanges({UpdateObjectData(cue, "ObjectColor", TypeInfoOf<int>(), Selka2Variant(1), Selka2Variant(0))});
    EXPECT_TRUE(manager_->statusChanged.load());
    EXPECT_EQ(manager_->GetKcbInfos().size(), 1u);
    EXPECT_FALSE(record->kcbRebuild);

    // A category's other field reloads: the KCF and every KCB go.
    auto* category = FindChildObject<KfOoCategory>(root_, true, false);
    manager_->connected = true;
    Core().ApplyFieldChanges({UpdateObjectData(category, "Name", TypeInfoOf<int>(), Selka2Variant(1), Selka2Variant(0))});
    EXPECT_FALSE(record->loaded);
    EXPECT_TRUE(kcf->kcfRebuild);
    EXPECT_EQ(manager_->GetKcfInfo(), nullptr);
}

TEST_F(KfPreviewUpdateCoreTest, AKcfWithoutItsBuildRebuildsEverySentKcbAndIgnoresTheLists)
{
    KfOoCueSynthCue* cue = Cue("Title");
    auto* cueSheet = FindParentObject<KfOoCueSheet>(cue, false, true);
    const auto record = Sent(cueSheet, cue);
    manager_->SetKcfInfo(std::make_shared<KfPreviewKcfInfo>());
    KfPreviewUpdateRequest request;
    request.waveforms = {cue};
    request.rebuildCueSheets = {cueSheet};
    Core().Update(request);
    EXPECT_TRUE(record->kcbRebuild);
    EXPECT_TRUE(manager_->GetKcbInfos().empty()) << "unloaded";

    // With the build present the lists count, each cue sheet once.
    auto kcf = std::make_shared<KfPreviewKcfInfo>();
    kcf->kcfBuildData = std::make_shared<KfTomObjects::KfTomConfig>();
    manager_->SetKcfInfo(kcf);
    const auto again = Sent(cueSheet, cue);
    request = {};
    request.rebuildCueSheets = {cueSheet, cueSheet, cueSheet};
    Core().Update(request);
    EXPECT_TRUE(again->kcbRebuild);
    EXPECT_TRUE(manager_->GetKcbInfos().empty());
}

TEST_F(KfPreviewUpdateCoreTest, ObjectEventsGiveTheRequestsOfTheirRules)
{
    KfOoCueSynthCue* cue = Cue("Title");
    ASSERT_NE(cue, nullptr);
    std::vector<KfOoCueSheet*> cueSheets = FindChildObjects<KfOoCueSheet>(root_, true, false);
    ASSERT_GE(cueSheets.size(), 2u);
    auto* from = FindParentObject<KfOoCueSheet>(cue, false, true);
    KfOoCueSheet* to = cueSheets[0] != from ? cueSheets[0] : cueSheets[1];

    // A cue moved between cue sheets: both rebuild their KCBs and banks.
    KfPreviewUpdateRequest moved;
    EXPECT_TRUE(Core().ClassifyMovedObject({cue, to, from}, moved));
    ExpectRequest(moved, {.waveformCueSheets = {to, from}}, "moved cue");
    // A class without rule or attribute: only logged, no update.
    KfPreviewUpdateRequest unsupported;
    auto* selectorFolder = FindChildObject<KfOoSelectorFolder>(root_, true, false);
    EXPECT_FALSE(Core().ClassifyMovedObject({selectorFolder, root_, root_}, unsupported));

    // Created: a voice pool resets the previewer and reloads; a parameter
    // pallet of a cue rebuilds that cue.
    KfPreviewUpdateRequest created;
    auto pool = std::make_unique<KfOoVoicePool>();
    Core().ClassifyCreatedObject(pool.get(), created);
    ExpectRequest(created, {.reloadAll = true, .stopAllFirst = true}, "created voice pool");
    EXPECT_EQ(listener_.Count("Reset Previewer."), 1u);
    KfPreviewUpdateRequest createdTaven;
    Core().ClassifyCreatedObject(FindChildObject<KfOoTaven>(root_, true, false), createdTaven);
    ExpectRequest(createdTaven, {.reloadAll = true}, "created global TAVEN");

    // Deleted: an unlisted class reloads and ends the list.
    KfPreviewUpdateRequest deleted;
    EXPECT_FALSE(Core().ClassifyDeletedObject(selectorFolder, selectorFolder->GetParent(), deleted));
    ExpectRequest(deleted, {.reloadAll = true}, "deleted selector folder");
    // The cue played last goes with its cue.
    manager_->lastPlayedObject = cue;
    KfPreviewUpdateRequest deletedCue;
    EXPECT_TRUE(Core().ClassifyDeletedObject(cue, cue->GetParent(), deletedCue));
    EXPECT_EQ(manager_->lastPlayedObject, nullptr);
}

TEST_F(KfPreviewUpdateCoreTest, DeletingAWorkUnitUnloadsEachOfItsCueSheetsOnceAndAnUnlistedClassReloads)
{
    Settings()->SetSingleCueBuildPreviewFlag(false);
    manager_->connected = true;
    auto* unit = FindChildObject<KfOoWorkUnit>(root_, true, false);
    ASSERT_NE(unit, nullptr);
    std::vector<KfOoCueSheet*> inUnit = FindChildObjects<KfOoCueSheet>(unit, true, false);
    ASSERT_FALSE(inUnit.empty());
    for (KfOoCueSheet* cueSheet : inUnit)
        Sent(cueSheet, nullptr);
    KfOoCueSheet* outside = nullptr;
    for (KfOoCueSheet* cueSheet : FindChildObjects<KfOoCueSheet>(root_, true, false))
        if (FindParentObject<KfOoWorkUnit>(cueSheet, false, false) != unit)
            outside = cueSheet;
    ASSERT_NE(outside, nullptr);
    const auto kept = Sent(outside, nullptr);
    Core().ApplyDeletedObjects(Qivx::Core::DeleteObjectsEventArgs({{unit, unit->GetParent()}}));
    EXPECT_EQ(manager_->GetKcbInfos(), (std::vector<std::shared_ptr<KfPreviewKcbInfo>>{kept}));

    // Deleting an object of a class no rule names: everything is reloaded.
    auto* selectorFolder = FindChildObject<KfOoSelectorFolder>(root_, true, false);
    Core().ApplyDeletedObjects(Qivx::Core::DeleteObjectsEventArgs({{selectorFolder, selectorFolder->GetParent()}}));
    EXPECT_FALSE(kept->loaded);
}

// An effect change reads the live parameter lists into the effects. An id
// that names no instance (one a file carried, or kept past the release of
// the instances) has no list: the stored one stays.
TEST_F(KfPreviewUpdateCoreTest, AnEffectChangeKeepsTheStoredListOfAnIdWithoutAnInstance)
{
    EffectPluginManager& plugins = *context_.Core().GetEffectPluginManager();
    auto kind = QivTest::InstallFakePluginKind(plugins);
    kind->SetInitialParameters("Echo", {{"Gain", 0.5F}});
    plugins.RegisterPlugin(QivTest::FakePluginDescription("Echo", "Maker", 2));
    auto* bus = FindChildObject<KfOoDspBus>(Settings()->GetCurrentDspSetting(), true, false);
    ASSERT_NE(bus, nullptr);
    const auto effect = [&](const std::string& name, std::int32_t id) {
        auto* made = QivTest::AddChild<KfOoDspFxCustomPlugin>(bus, name);
        made->SetParameters({{"Gain", 0.75F}});
        made->SetFxInstanceID(id);
        return made;
    };
    auto* live = effect("Live", static_cast<std::int32_t>(plugins.GetPluginIDWithCreatePluginIntance("Echo", "Maker", 2, "")));
    ASSERT_NE(live->GetFxInstanceID(), 0);
    auto* fromFile = effect("FromFile", live->GetFxInstanceID() + 40);
    auto* negative = effect("Negative", -1);
    auto* reverb = FindChildObject<KfOoDspFxReverb>(root_, true, false);
    ASSERT_NE(reverb, nullptr);
    const auto changeAnEffect = [&] {
        Core().ApplyFieldChanges(
            {UpdateObjectData(reverb, "RoomSize", TypeInfoOf<int>(), Selka2Variant(1), Selka2Variant(0))});
    };

    changeAnEffect();
    EXPECT_EQ(live->GetParameters(), (FloatFieldValues{{"Gain", 0.5F}}));
    for (const KfOoDspFxCustomPlugin* kept : {fromFile, negative})
        EXPECT_EQ(kept->GetParameters(), (FloatFieldValues{{"Gain", 0.75F}})) << kept->GetName();

    plugins.ReleaseAllPluginInstances();
    live->SetParameters({{"Gain", 0.25F}});
    changeAnEffect();
    EXPECT_EQ(live->GetParameters(), (FloatFieldValues{{"Gain", 0.25F}}));
}

TEST_F(KfPreviewUpdateCoreTest, TheEqBandLayoutComparesTwoEntriesOfEachGroupOfSix)
{
    auto* eq = QivTest::AddChild<KfOoDspFx32BandEQ>(root_, "EQ");
    FloatFieldValues now;
    for (int i = 0; i < 12; ++i)
        now.emplace_back(QivTest::Numbered("P", i), float(i));
    eq->KfOoDspFxCustomPlugin::SetParameters(now);
    const auto changed = [&](FloatFieldValues before) {
        return KfPreview::KfPreviewUpdateCore::IsEqBandLayoutChanged(
            UpdateObjectData(eq, "Parameters", TypeInfoOf<FloatFieldValues>(), Selka2Variant(now), Selka2Variant(before)));
    };
    FloatFieldValues same = now;
    same[2].value = 99.0F; // not one of the compared entries
    same[1].value += 1.0e-7F;
    EXPECT_FALSE(changed(same));
    FloatFieldValues moved = now;
    moved[7].value = 5.0F;
    EXPECT_TRUE(changed(moved));
    FloatFieldValues shorter(now.begin(), now.begin() + 6);
    EXPECT_TRUE(changed(shorter)) << "fewer bands before";
    FloatFieldValues nan = now;
    nan[6].value = std::numeric_limits<float>::quiet_NaN();
    eq->KfOoDspFxCustomPlugin::SetParameters(nan);
    now = nan;
    EXPECT_FALSE(changed(nan)) << "NaN against NaN is equal";
}

} // namespace
