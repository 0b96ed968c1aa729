#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "build/tom/KfTomCueSheet.h"
#include "framework/components/UpdateObjectData.h"
#include "model/KfObjectTreeSearch.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewUpdateCore.h"
#include "project/KfModelIncludes.h"
#include "tests/preview/manager/PreviewManagerTestSupport.h"

// Edits while a cue plays through the runtime of this program: a bus's
// volume goes as a partial configuration update and a track's as a partial
// cue-sheet update, both without a rebuild; a cue-sheet update that cannot
// be made leaves the KCB to be built again.
namespace {

using namespace QivPreviewManagerTest;
using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Core::UpdateObjectData;
using Qivx::Selka::Selka2Variant;

class KfPreviewLiveUpdateTest : public PreviewManagerTest {
protected:
    void SetUp() override
    {
        PreviewManagerTest::SetUp();
        if (HasFatalFailure())
            return;
        auto* setting = FindChildObject<KfOoTargetPreviewSettingPc>(context_.Core().GetPreviewSettings(), true, false);
        setting->SetIsConnectInteriorLibrary(true);
        Settings()->SetSingleCueBuildPreviewFlag(false);
    }
    KfOoCueSynthCue* Cue(const std::string& name)
    {
        for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(root_, true, false))
            if (cue->GetName() == name)
                return cue;
        return nullptr;
    }
    bool AnyError()
    {
        for (const auto& line : listener_.Lines())
            if (line.level == 4)
                return true;
        return false;
    }
};

TEST_F(KfPreviewLiveUpdateTest, BusAndTrackEditsOfAPlayingCueGoAsPartialUpdates)
{
    KfOoCueSynthCue* loop = Cue("TitleLoop");
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(manager_->Play(loop, 0)) << context_.Problems();
    auto* cueSheet = FindParentObject<KfOoCueSheet>(loop, false, true);
    const auto record = manager_->FindKcbInfo(cueSheet);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->loaded);
    listener_.Clear();

    auto* bus = FindChildObject<KfOoDspBus>(FindChildObject<KfOoGlobalFolder>(root_, false, false), true, true);
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(manager_->updateCore->PartialUpdateKcfObject(bus));
    manager_->updateCore->ApplyFieldChanges({UpdateObjectData(bus, "Volume", Qivx::TypeInfoOf<float>(),
                                                              Selka2Variant(0.5F), Selka2Variant(1.0F))});
    EXPECT_NE(manager_->GetKcfInfo(), nullptr) << "no reload";
    EXPECT_TRUE(record->loaded);

    auto* track = FindChildObject<KfOoCueSynthTrack>(loop, true, false);
    ASSERT_NE(track, nullptr);
    manager_->updateCore->ApplyFieldChanges({UpdateObjectData(track, "Volume", Qivx::TypeInfoOf<float>(),
                                                              Selka2Variant(0.5F), Selka2Variant(1.0F))});
    EXPECT_FALSE(record->kcbRebuild) << "updated in place";
    EXPECT_TRUE(record->loaded);
    EXPECT_FALSE(AnyError());
    for (const auto& line : listener_.Lines())
        if (line.level == 4)
            ADD_FAILURE() << line.text;

    // Without the KCB's build objects nothing can be converted: the cue
    // sheet is unloaded and built again at the next play.
    record->kcbBuildData.reset();
    manager_->updateCore->UpdateCurrentCue(loop);
    EXPECT_TRUE(record->kcbRebuild);
    EXPECT_FALSE(record->loaded);
    manager_->StopAllImmediately(false);
}

// A single cue previewed alone has a KCB of its own; an edit while it
// plays replaces that KCB on the previewer in place, under the identity it
// was registered with, so nothing is reported as overwritten.
TEST_F(KfPreviewLiveUpdateTest, AnInPlaceUpdateOfASingleCuesKcbKeepsItsIdentity)
{
    Settings()->SetSingleCueBuildPreviewFlag(true);
    KfOoCueSynthCue* loop = Cue("TitleLoop");
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(manager_->Play(loop, 0)) << context_.Problems();
    const auto record = manager_->FindKcbInfoFor(FindParentObject<KfOoCueSheet>(loop, false, true), loop);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->loaded);
    ASSERT_NE(record->kcbBuildData, nullptr);
    const qiv_uuid registered = record->kcbBuildData->GetKcbGuid();
    listener_.Clear();

    auto* track = FindChildObject<KfOoCueSynthTrack>(loop, true, false);
    ASSERT_NE(track, nullptr);
    for (const float volume : {0.5F, 0.25F}) {
        manager_->updateCore->ApplyFieldChanges({UpdateObjectData(track, "Volume", Qivx::TypeInfoOf<float>(),
                                                                  Selka2Variant(volume), Selka2Variant(1.0F))});
        EXPECT_FALSE(record->kcbRebuild) << volume;
        ASSERT_NE(record->kcbBuildData, nullptr);
        EXPECT_EQ(record->kcbBuildData->GetKcbGuid(), registered) << volume;
    }
    EXPECT_EQ(listener_.Count("Overwrote"), 0u);
    EXPECT_FALSE(AnyError());
    manager_->StopAllImmediately(false);
}

} // namespace
