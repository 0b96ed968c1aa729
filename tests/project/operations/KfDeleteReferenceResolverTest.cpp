#include "project/operations/KfDeleteReferenceResolver.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfProjectGenerator.h"
#include "project/core/KfCoreEventArgs.h"
#include "tests/project/operations/GeneratorTestSupport.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

// Keeps the common events: code and first text.
class CommonTextRecorder : public KfCoreComponent {
public:
    const Qivx::TypeInfo& GetTypeInfo() const override
    {
        static const Qivx::TypeInfo type = Qivx::TypeInfoOf<CommonTextRecorder>();
        return type;
    }
    std::string GetName() const override { return "CommonTextRecorder"; }
    void SetName(const std::string&) override {}
    void OnCommonEvent(Qivx::Core::ComponentBase*, KfCommonEventArgs* event) override
    {
        events.emplace_back(event->GetCode(), event->GetRecord().firstText);
    }
    std::vector<std::pair<int, std::string>> events;
};

class DeleteReferencesTest : public ::testing::Test, protected QivTest::NewProjectFixture {
protected:
    void SetUp() override
    {
        KfProjectGenerator generator(&Core());
        KfOoWorkUnit* unit = generator.CreateWorkUnit(Child<KfOoWorkUnitFolder>(Root()), "W", false, nullptr);
        Selka2Object* folder = FindChildObject<KfOoCueSheetSubFolder>(unit, true, false);
        deleted_ = generator.CreateCueSheet(folder, "Deleted");
        kept_ = generator.CreateCueSheet(folder, "Kept");
        cue_ = generator.CreateCue(deleted_, "Cue", true);
        track_ = generator.CreateTrack(cue_, "Track");
        Selka2Object* other = generator.CreateCue(kept_, "Other", true);
        toCue_ = QivTest::AddChild<KfOoCueSynthActionTrack>(other, "ToCue");
        toCue_->SetTargetObject(cue_);
        toTrack_ = QivTest::AddChild<KfOoCueSynthActionTrack>(other, "ToTrack");
        toTrack_->SetTargetObject(track_);
        Core().RegisterComponent(&common_);
        Core().ClearUndoHistory(false, false);
        Context().ClearLines();
    }
    void TearDown() override { Core().UnregisterComponent(&common_); }

    size_t HistorySize() { return Core().GetSelka2Manager()->GetUndoManager()->GetHistory().size(); }

    CommonTextRecorder common_;
    KfOoCueSheet* deleted_ = nullptr;
    KfOoCueSheet* kept_ = nullptr;
    KfOoCueSynthCue* cue_ = nullptr;
    KfOoCueSynthTrack* track_ = nullptr;
    KfOoCueSynthActionTrack* toCue_ = nullptr;
    KfOoCueSynthActionTrack* toTrack_ = nullptr;
};

TEST_F(DeleteReferencesTest, ADeletedCueSheetTakesCareOfTheReferencesToItsCuesAndTracks)
{
    ASSERT_TRUE(ResolveReferencesForDelete(&Core(), Root(), {deleted_}, true)) << Context().Problems();
    // Action tracks on a cue lose their target; those on a track go with it.
    EXPECT_EQ(toCue_->GetTargetObject(), nullptr);
    EXPECT_EQ(FindChildObject<KfOoCueSynthActionTrack>(kept_, true, false), toCue_);
    EXPECT_EQ(FindChildObjects<KfOoCueSynthActionTrack>(kept_, true, false).size(), 1u);
    // One undo step for all of it.
    EXPECT_EQ(HistorySize(), 1u);
    EXPECT_TRUE(common_.events.empty());
}

TEST_F(DeleteReferencesTest, WithoutDescendantsOnlyTheListedObjectsCount)
{
    ASSERT_TRUE(ResolveReferencesForDelete(&Core(), Root(), {deleted_}, false));
    EXPECT_EQ(toCue_->GetTargetObject(), cue_);
    EXPECT_EQ(toTrack_->GetTargetObject(), track_);
    EXPECT_TRUE(ResolveReferencesForDelete(&Core(), Root(), {}, true));
}

TEST_F(DeleteReferencesTest, ARefusalInALaterGroupChangesNothing)
{
    auto* category = FindChildObject<KfOoCategory>(Globals(), true, false);
    ASSERT_NE(category, nullptr);
    auto* kavun = QivTest::AddChild<KfOoKavun>(Child<KfOoKavunFolder>(Globals()), "Ducking");
    kavun->SetSourceCategory(category);
    const size_t history = HistorySize();

    EXPECT_FALSE(ResolveReferencesForDelete(&Core(), Root(), {cue_, category}, false));
    EXPECT_EQ(toCue_->GetTargetObject(), cue_);
    EXPECT_EQ(kavun->GetSourceCategory(), category);
    EXPECT_EQ(HistorySize(), history);
    ASSERT_EQ(common_.events.size(), 1u);
    EXPECT_EQ(common_.events[0].first, 12);
    const std::string& text = common_.events[0].second;
    EXPECT_EQ(text.rfind("Cannot delete a \"" + category->GetDisplayName() + "\". ", 0), 0u) << text;
    EXPECT_NE(text.find("\n.Referencing item path:\"" + kavun->GetDisplayToolObjectPath() + "\""), std::string::npos)
        << text;
    std::string oneLine = text;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    EXPECT_TRUE(Context().HasLine(KfLogError, oneLine)) << Context().Problems();
}

TEST_F(DeleteReferencesTest, RepointingNeverPicksASiblingBeingDeleted)
{
    auto* folder = Child<KfOoDspSettingFolder>(Globals());
    std::vector<KfOoDspSetting*> settings;
    for (const char* name : {"S1", "S2", "S3", "S4"}) {
        settings.push_back(KfProjectGenerator::CreateDspSetting(name, &Core()));
        Qivx::Selka::AppendChild(folder, settings.back());
    }
    KfOoUserSettings* user = Settings();
    // The first later sibling that stays...
    user->SetCurrentDspSetting(settings[1]);
    ASSERT_TRUE(ResolveReferencesForDelete(&Core(), Root(), {settings[1], settings[2]}, false))
        << Context().Problems();
    EXPECT_EQ(user->GetCurrentDspSetting(), settings[3]);
    // ...else the nearest earlier one that stays.
    user->SetCurrentDspSetting(settings[3]);
    ASSERT_TRUE(ResolveReferencesForDelete(&Core(), Root(), {settings[2], settings[3]}, false));
    EXPECT_EQ(user->GetCurrentDspSetting(), settings[1]);
    // The default mixer may not go.
    EXPECT_FALSE(ResolveReferencesForDelete(&Core(), Root(), {Globals()->GetDefaultMixer()}, false));
}

} // namespace
