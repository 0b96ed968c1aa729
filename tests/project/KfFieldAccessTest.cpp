#include "project/KfFieldAccess.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "model/KfFieldChanges.h"
#include "model/KfOoEncodeJob.h"
#include "project/KfModelIncludes.h"
#include "registry/KfAttributeLookups.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Reflection::Field;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using Qivx::TypeInfoOf;
using QivTest::AddChild;
using Qivx::Zel2::QivKestoForge::KfAttributes::KfLinkedFieldAttribute;
namespace KfAttributes = Qivx::Zel2::QivKestoForge::KfAttributes;
namespace Core = Qivx::Core;

const Field& RegisteredField(const Qivx::TypeInfo& type, const std::string& key)
{
    return Qivx::GetClassTypeInfo(type).GetField(key);
}

// The linked-field attribute that a class registers for the referring class.
const KfLinkedFieldAttribute& LinkedFieldAttribute(const Qivx::TypeInfo& deleted, const Qivx::TypeInfo& referring)
{
    for (const KfLinkedFieldAttribute* attribute :
         KfAttributes::GetLinkedFieldAttributes(Qivx::GetClassTypeInfo(deleted), true))
        if (attribute->LinkedType == referring)
            return *attribute;
    throw std::logic_error("no linked-field attribute");
}

class FieldAccessTest : public ::testing::Test {
protected:
    QivTest::ProjectTestContext context_;  // fills the class registries
};

TEST_F(FieldAccessTest, TypedChangeRecordsApplyToTheirFields)
{
    KfOoEncodeJobParamInsertSilenceIntro step;
    const Core::UpdateObjectData samples = MakeUIntFieldChange(&step, "SilenceSamples", 480, 0);
    EXPECT_EQ(samples.GetValueType(), Qivx::TypeInfoOfUInt());
    const Field& silence = RegisteredField(TypeInfoOf<KfOoEncodeJobParamInsertSilenceIntro>(), "SilenceSamples");
    ASSERT_TRUE(Selka2Variant::SetFieldValueFromVariant(&step, silence, samples.GetNewValue()));
    EXPECT_EQ(step.GetSilenceSamples(), 480u);

    KfOoProjectV2 project;
    const Core::UpdateObjectData key = MakeUInt64FieldChange(&project, "KeyCode", 0xFEDCBA9876543210ull, 7);
    EXPECT_EQ(key.GetValueType(), Qivx::TypeInfoOfUInt64());
    EXPECT_EQ(key.GetOldValue().GetKind(), Selka2Variant::KindUInt64);
    ASSERT_TRUE(Selka2Variant::SetFieldValueFromVariant(&project, RegisteredField(TypeInfoOf<KfOoProjectV2>(), "KeyCode"),
                                                        key.GetNewValue()));
    EXPECT_EQ(project.GetKeyCode(), 0xFEDCBA9876543210ull);

    // Enumerations travel as the int a read of the field gives.
    using Param = KfOoWaveformEncodeParam;
    KfOoWaveform waveform;
    const Core::UpdateObjectData loop =
        MakeLoopTypeFieldChange(&waveform, "LoopType", Param::LoopType::Loop, Param::LoopType::OneShot);
    EXPECT_EQ(loop.GetValueType(), TypeInfoOf<Param::LoopType>());
    EXPECT_EQ(loop.GetNewValue(), Selka2Variant(1));
    EXPECT_EQ(loop.GetOldValue(), Selka2Variant(0));
    const Core::UpdateObjectData marker = MakeLoopMarkerTypesFieldChange(
        &waveform, "LoopMarkerType", static_cast<Param::LoopMarkerTypes>(1), Param::LoopMarkerTypes::LoopMarker);
    EXPECT_EQ(marker.GetValueType(), TypeInfoOf<Param::LoopMarkerTypes>());
    EXPECT_EQ(marker.GetNewValue(), Selka2Variant(1));
    EXPECT_EQ(marker.GetObject(), &waveform);
    EXPECT_EQ(marker.GetFieldName(), "LoopMarkerType");
}

TEST_F(FieldAccessTest, DescribeReferenceNamesTheDeletedTargetAndTheField)
{
    auto* setting = new KfOoDspSetting();
    auto* reverb = AddChild<KfOoDspBus>(setting, "Reverb");
    auto* master = AddChild<KfOoDspBus>(setting, "Master");
    auto* send = AddChild<KfOoDspBusLink>(master, "Send");
    send->SetBusSend(reverb);
    KfOoBeatSyncLabel label;
    label.SetName("Downbeat");
    KfOoCueSynthActionTrack action;
    action.SetTargetBeatSyncLabel(&label);

    const auto linkType = TypeInfoOf<KfOoDspBusLink>();
    const auto actionType = TypeInfoOf<KfOoCueSynthActionTrack>();
    const ReferenceFieldTable table{
        {linkType, {RegisteredField(linkType, "BusSend")}},
        {actionType, {RegisteredField(actionType, "TargetBeatSyncLabel")}},
    };
    struct Case {
        const char* what;
        Qivx::TypeInfo referringClass;
        Selka2Object* referring;
        std::vector<Selka2Object*> deleting;
        std::string name, fieldName;
    };
    const Case cases[] = {
        // "BusSend" has no display name: the key names it.
        {"a send to a deleted bus", linkType, send, {master, reverb}, "Reverb", "BusSend"},
        {"an action on a deleted label", actionType, &action, {&label}, "Downbeat", "Target BeatSyncLabel"},
        {"nothing deleted is referred to", linkType, send, {master}, "", ""},
        {"a class without reference fields", TypeInfoOf<KfOoDspBus>(), master, {reverb}, "", ""},
    };
    for (const Case& c : cases) {
        std::string name, fieldName;
        EXPECT_TRUE(DescribeReference(table, c.referringClass, c.referring, c.deleting, name, fieldName)) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_EQ(fieldName, c.fieldName) << c.what;
    }

    // A field that cannot be read stops the description with its own text.
    const ReferenceFieldTable broken{
        {linkType, {Field(TypeInfoOf<KfOoDspBus*>(), {}, {}, "BusSend", true)}},
    };
    std::string name, fieldName;
    try {
        DescribeReference(broken, linkType, send, {reverb}, name, fieldName);
        ADD_FAILURE() << "no error";
    } catch (const Qivx::FrameworkError& error) {
        EXPECT_STREQ(error.what(), "ERROR! Filed getter is undefined");
    }
    Qivx::Selka::DeleteTree(setting);
}

TEST_F(FieldAccessTest, DeletingBeatSyncsClearsTheActionTracksOfTheirCueThatTargetTheirLabel)
{
    auto* labels = new KfOoBeatSyncLabelFolder();
    auto* downbeat = AddChild<KfOoBeatSyncLabel>(labels, "Downbeat");
    auto* offbeat = AddChild<KfOoBeatSyncLabel>(labels, "Offbeat");
    auto* sheet = new KfOoCueSheet();
    auto* cue = AddChild<KfOoCueSynthCue>(sheet, "Cue");
    auto* beatSync = AddChild<KfOoBeatSync>(cue, "BeatSyncTrack");
    beatSync->SetTargetLabel(downbeat);
    const auto action = [](Selka2Object* parent, const std::string& name, KfOoBeatSyncLabel* target) {
        auto* track = AddChild<KfOoCueSynthActionTrack>(parent, name);
        track->SetTargetBeatSyncLabel(target);
        return track;
    };
    auto* onDownbeat = action(cue, "OnDownbeat", downbeat);
    action(cue, "OnOffbeat", offbeat);
    action(cue, "NoLabel", nullptr);
    auto* nested = action(AddChild<KfOoCueSynthSubSynth>(cue, "Sub"), "Nested", downbeat);
    action(AddChild<KfOoCueSynthCue>(sheet, "OtherCue"), "Elsewhere", downbeat);

    const auto actionType = TypeInfoOf<KfOoCueSynthActionTrack>();
    const ReferenceFieldTable table{
        {actionType, {RegisteredField(actionType, "Comment"), RegisteredField(actionType, "TargetBeatSyncLabel")}}};
    const KfLinkedFieldAttribute& attribute = LinkedFieldAttribute(TypeInfoOf<KfOoBeatSync>(), actionType);

    KfDeleteReferences result;
    result.fieldsToClear.push_back({onDownbeat, {}});  // entered already: not entered again
    CollectBeatSyncLabelReferences(table, TypeInfoOf<KfOoBeatSync>(), attribute, {beatSync}, result);
    ASSERT_EQ(result.fieldsToClear.size(), 2u);
    EXPECT_EQ(result.fieldsToClear[0].second.size(), 0u);
    EXPECT_EQ(result.fieldsToClear[1].first, nested);
    ASSERT_EQ(result.fieldsToClear[1].second.size(), 1u);
    EXPECT_EQ(result.fieldsToClear[1].second[0].GetKey(), "TargetBeatSyncLabel");

    // Other classes being deleted, and attributes for other fields, do nothing.
    KfDeleteReferences untouched;
    CollectBeatSyncLabelReferences(table, TypeInfoOf<KfOoBeatSyncLabel>(), attribute, {beatSync}, untouched);
    const KfLinkedFieldAttribute otherField(32, actionType, true, {"Comment"}, 5, 0);
    CollectBeatSyncLabelReferences(table, TypeInfoOf<KfOoBeatSync>(), otherField, {beatSync}, untouched);
    EXPECT_TRUE(untouched.fieldsToClear.empty());
    Qivx::Selka::DeleteTree(sheet);
    Qivx::Selka::DeleteTree(labels);
}

TEST_F(FieldAccessTest, DeletingABusDeletesOrRepointsTheSendsToIt)
{
    auto* setting = new KfOoDspSetting();
    auto* reverb = AddChild<KfOoDspBus>(setting, "Reverb");
    auto* master = AddChild<KfOoDspBus>(setting, "Master");
    auto* snapshot = AddChild<KfOoDspSettingSnapshot>(setting, "Snapshot");
    auto* snapshotReverb = AddChild<KfOoDspBus>(snapshot, "Reverb");
    const auto sendTo = [&](KfOoDspBus* bus) {
        auto* send = AddChild<KfOoDspBusLink>(master, "Send");
        send->SetBusSend(bus);
        return send;
    };
    KfOoDspBusLink* toReverb = sendTo(reverb);
    KfOoDspBusLink* toSnapshotReverb = sendTo(snapshotReverb);
    KfOoDspBusLink* toMaster = sendTo(master);

    const auto linkType = TypeInfoOf<KfOoDspBusLink>();
    const auto busType = TypeInfoOf<KfOoDspBus>();
    ReferenceFieldTable table{{linkType, {RegisteredField(linkType, "BusSend")}}};
    const KfLinkedFieldAttribute& attribute = LinkedFieldAttribute(busType, linkType);
    const auto collect = [&](Selka2Object* referring, const std::vector<Selka2Object*>& deleting) {
        KfDeleteReferences result;
        CollectBusLinkReferences(table, busType, attribute, referring, deleting, result);
        CollectBusLinkReferences(table, busType, attribute, referring, deleting, result);  // twice: entered once
        return result;
    };

    // A bus directly in the DSP setting takes its sends with it.
    KfDeleteReferences direct = collect(toReverb, {reverb});
    EXPECT_EQ(direct.objectsToDelete, std::vector<Selka2Object*>{toReverb});
    EXPECT_TRUE(direct.replacements.empty());
    // A bus elsewhere hands its sends to the same-named bus of the setting...
    KfDeleteReferences repointed = collect(toSnapshotReverb, {snapshotReverb});
    EXPECT_TRUE(repointed.objectsToDelete.empty());
    ASSERT_EQ(repointed.replacements.size(), 1u);
    EXPECT_EQ(repointed.replacements[0].first, toSnapshotReverb);
    ASSERT_EQ(repointed.replacements[0].second.size(), 1u);
    EXPECT_EQ(repointed.replacements[0].second[0].first, reverb);
    EXPECT_EQ(repointed.replacements[0].second[0].second.GetKey(), "BusSend");
    // ...unless that bus is deleted too.
    EXPECT_EQ(collect(toSnapshotReverb, {snapshotReverb, reverb}).objectsToDelete,
              std::vector<Selka2Object*>{toSnapshotReverb});

    // Sends to buses that stay, objects that are no sends and other classes.
    EXPECT_TRUE(collect(toMaster, {reverb}).objectsToDelete.empty());
    EXPECT_TRUE(collect(master, {reverb}).objectsToDelete.empty());
    KfDeleteReferences untouched;
    CollectBusLinkReferences(table, TypeInfoOf<KfOoDspSetting>(), attribute, toReverb, {reverb}, untouched);
    EXPECT_TRUE(untouched.objectsToDelete.empty());
    // Without a "BusSend" field the sends are left alone; the table keeps an
    // entry for the link class.
    ReferenceFieldTable empty;
    CollectBusLinkReferences(empty, busType, attribute, toReverb, {reverb}, untouched);
    EXPECT_TRUE(untouched.objectsToDelete.empty());
    EXPECT_EQ(empty.count(linkType), 1u);
    Qivx::Selka::DeleteTree(setting);
}

TEST_F(FieldAccessTest, SingleCueBuildPreviewNeedsTheFlagInPreviewMode)
{
    struct Case {
        bool flag;
        int mode;
        bool expected;
    };
    KfOoUserSettings settings;
    for (const Case& c : {Case{true, 0, true}, Case{true, 1, false}, Case{true, 2, false}, Case{false, 0, false}}) {
        settings.SetSingleCueBuildPreviewFlag(c.flag);
        settings.SetCurrentConnectionMode(static_cast<ConnectionMode>(c.mode));
        EXPECT_EQ(IsSingleCueBuildPreview(&settings), c.expected) << c.flag << " " << c.mode;
    }
    EXPECT_FALSE(IsSingleCueBuildPreview(nullptr));
}

} // namespace
