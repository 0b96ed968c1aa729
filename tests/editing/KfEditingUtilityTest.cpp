#include "editing/KfEditingUtility.h"

#include <stdexcept>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "model/KfOoToolConfig.h"
#include "project/KfModelIncludes.h"
#include "tests/editing/EditingTestTree.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Core::UpdateObjectData;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;

class EditingUtilityTest : public ::testing::Test, protected QivTest::CueSheetTree {
protected:
    void SetUp() override
    {
        subSynth = tree.Add<KfOoCueSynthSubSynth>(cue, "Sub");
        track = tree.Add<KfOoCueSynthTrack>(subSynth, "Track");
    }

    KfOoCueSynthSubSynth* subSynth = nullptr;
    KfOoCueSynthTrack* track = nullptr;
};

TEST_F(EditingUtilityTest, OwnerSynthIsTheNearestSubSynthThenTheCue)
{
    EXPECT_EQ(Utils::GetOwnerSynth(track), subSynth);
    EXPECT_EQ(Utils::GetOwnerSynth(subSynth), subSynth);
    EXPECT_EQ(Utils::GetOwnerSynth(cue), cue);
    EXPECT_EQ(Utils::GetOwnerSynth(sheet), nullptr);
    EXPECT_EQ(Utils::GetOwnerSynth(nullptr), nullptr);
}

TEST_F(EditingUtilityTest, OmittedParentsCountButNotTheObjectItself)
{
    track->SetOmit(true);
    EXPECT_TRUE(Utils::HasNoOmittedParentCueSynth(track));
    cue->SetOmit(true);
    EXPECT_FALSE(Utils::HasNoOmittedParentCueSynth(track));
    EXPECT_TRUE(Utils::HasNoOmittedParentCueSynth(cue));
}

TEST_F(EditingUtilityTest, TypedSearchesAndTypeTests)
{
    auto* plugin = tree.Add<KfOoCueSynthInstrumentPluginTrack>(cue, "Plugin");
    EXPECT_EQ(FindChildOfType<KfOoCueSynthTrack>(cue, false, true), plugin);
    EXPECT_EQ(FindChildOfType<KfOoCueSynthTrack>(cue, false, false), nullptr);
    EXPECT_EQ(FindChildOfType<KfOoCueSynthTrack>(cue, true, false), track);
    EXPECT_EQ(FindChildOfType<KfOoCueSynthTrack>(nullptr, true, true), nullptr);

    auto* folder = tree.GlobalFolder<KfOoWaveformFolder>();
    auto* subFolder = tree.Add<KfOoWaveformSubFolder>(folder, "Sub");
    EXPECT_EQ(FindAncestorOfType<KfOoWaveformSubFolder>(subFolder, false, true), subFolder);
    EXPECT_EQ(FindAncestorOfType<KfOoWaveformSubFolder>(subFolder, false, false), nullptr);
    EXPECT_EQ(FindAncestorOfType<KfOoWaveformFolder>(subFolder, true, true), subFolder);
    EXPECT_EQ(FindAncestorOfType<KfOoWaveformFolder>(subFolder, false, true), folder);
    EXPECT_TRUE(IsWaveformFolder(subFolder));
    EXPECT_FALSE(IsWaveformFolder(cue));

    KfOoDspFxComp comp;
    KfOoDspFxCustomPlugin custom;
    KfOoDspFxDelay delay;
    EXPECT_TRUE(IsDspFxCustomPlugin(&comp));
    EXPECT_TRUE(IsDspFxCustomPlugin(&custom));
    EXPECT_FALSE(IsDspFxCustomPlugin(&delay));
    EXPECT_TRUE(IsDspFxCustomPluginKsr(&comp));
    EXPECT_FALSE(IsDspFxCustomPluginKsr(&custom));
}

TEST_F(EditingUtilityTest, KeyGroupsCoverTheirLimitsAndSkipTheEditedGroup)
{
    KfOoSoundProgramKeyGroup low, high, edited;
    low.SetMinNoteNumber(0);
    low.SetMaxNoteNumber(59);
    high.SetMinNoteNumber(60);
    high.SetMaxNoteNumber(127);
    edited.SetMinNoteNumber(0);
    edited.SetMaxNoteNumber(127);
    std::vector<KfOoSoundProgramKeyGroup*> groups{&edited, &low, &high};
    auto find = [&](unsigned int note, const KfOoSoundProgramKeyGroup* excluded) {
        return Utils::FindKeyGroupCoveringNote(groups.cbegin(), groups.cend(), note, excluded);
    };
    EXPECT_EQ(*find(59, &edited), &low);
    EXPECT_EQ(*find(60, &edited), &high);
    EXPECT_EQ(*find(60, nullptr), &edited);
    EXPECT_EQ(find(128, &edited), groups.cend());
}

TEST_F(EditingUtilityTest, ChecksLogsAndTheGroupGuard)
{
    KfOoToolConfig config;
    EXPECT_THROW(Utils::AsBase(config), std::bad_cast);
    EXPECT_EQ(&Utils::AsBase(*cue), cue);
    EXPECT_THROW(Utils::AsMaterialInfoFile(*cue), std::bad_cast);

    KfCoreManager* none = nullptr;
    Utils::SendLog(none, 4, "dropped");
    KfCoreManager* core = &tree.Core();
    Utils::SendLog(core, 3, "kept");
    EXPECT_TRUE(tree.Context().HasLine(3, "kept"));
    EXPECT_FALSE(tree.Context().HasLine(4, "dropped"));

    tree.Core().BeginUpdate("change Parameter");
    try {
        UpdateGroupGuard guard(&tree.Core());
        EXPECT_TRUE(tree.Core().IsUpdating());
        throw std::runtime_error("edit failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(tree.Core().IsUpdating());
}

TEST_F(EditingUtilityTest, UniqueNamesAvoidSiblingsAndExtraNames)
{
    KfOoCueSynthTrack newTrack;
    newTrack.SetName("Track");
    EXPECT_EQ(MakeUniqueNameWithNames(subSynth, &newTrack, {}, nullptr), "Track_0");
    EXPECT_EQ(MakeUniqueNameWithNames(subSynth, &newTrack, {"track_0"}, nullptr), "Track_1");
    newTrack.SetName("Free");
    EXPECT_EQ(MakeUniqueNameWithNames(subSynth, &newTrack, {"Other"}, nullptr), "Free");
    EXPECT_EQ(MakeUniqueNameWithNames(subSynth, &newTrack, {"FREE"}, nullptr), "Free_0");
}

TEST_F(EditingUtilityTest, FieldChangeRecordsCarryTheFieldsOwnType)
{
    auto* settings = tree.GlobalFolder<KfOoDspSettingFolder>();
    auto* setting = tree.Add<KfOoDspSetting>(settings, "Setting");
    auto* snapshot = tree.Add<KfOoDspSettingSnapshot>(setting, "Snapshot");
    auto* bus = tree.Add<KfOoDspBus>(setting, "Bus");
    bus->SetAppliedSnapshot(snapshot);
    const Qivx::TypeInfo& snapshotType = Qivx::TypeInfoOf<KfOoDspSettingSnapshot*>();

    UpdateObjectData cleared(bus, "AppliedSnapshot", nullptr, snapshot);
    EXPECT_EQ(cleared.GetValueType(), snapshotType);
    EXPECT_EQ(cleared.GetNewValue(), Selka2Variant(static_cast<Selka2Object*>(nullptr)));
    EXPECT_EQ(cleared.GetOldValue(), Selka2Variant(snapshot));
    UpdateObjectData applied(bus, "AppliedSnapshot", snapshot, static_cast<KfOoDspSettingSnapshot*>(nullptr));
    EXPECT_EQ(applied.GetValueType(), snapshotType);

    auto* block = tree.Add<KfOoBlock>(cue, "Block");
    using Destination = KfOoBlock::BlockTransitionDestinationType;
    UpdateObjectData destination(block, "BlockTransitionDestinationType", Destination::BlockDestination,
                                 Destination::None);
    EXPECT_EQ(destination.GetValueType(), Qivx::TypeInfoOf<Destination>());
    EXPECT_EQ(destination.GetNewValue(), Selka2Variant(2));
    EXPECT_EQ(destination.GetOldValue(), Selka2Variant(0));

    UpdateObjectData ratio(cue, "NoSuchField", 0.5f, 1.0f);
    EXPECT_EQ(ratio.GetValueType(), Qivx::TypeInfoOf<float>());
    EXPECT_EQ(ratio.GetNewValue(), Selka2Variant(0.5f));

    // Applied through the field's setter and undone with the edit's own
    // command.
    tree.Core().BeginUpdate("change Parameter");
    {
        UpdateGroupGuard guard(&tree.Core());
        ASSERT_TRUE(tree.Core().SetFieldValue(cleared, nullptr));
    }
    EXPECT_EQ(bus->GetAppliedSnapshot(), nullptr);
}

} // namespace
