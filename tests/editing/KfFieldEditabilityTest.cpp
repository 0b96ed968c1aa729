#include "editing/KfFieldEditability.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "framework/reflection/ClassTypeInfo.h"
#include "project/KfModelIncludes.h"
#include "registry/KfFieldEditorAttribute.h"
#include "tests/editing/EditingTestTree.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using Qivx::Selka::Selka2Variant;
using Qivx::Zel2::QivKestoForge::KfAttributes::KfFieldEditorAttribute;

// Sets a field through the registry, as an edit would.
void Set(Selka2Object* object, const std::string& key, const Selka2Variant& value)
{
    const auto& field = Qivx::GetClassTypeInfo(object->GetTypeInfo()).GetField(key);
    ASSERT_TRUE(Selka2Variant::SetFieldValueFromVariant(object, field, value)) << key;
}

class FieldEditabilityTest : public ::testing::Test, protected QivTest::CueSheetTree {
protected:
    void SetUp() override
    {
        track = tree.Add<KfOoCueSynthTrack>(cue, "Track");
        region = tree.Add<KfOoCueSynthWaveform>(track, "Region");
    }
    bool Editable(Selka2Object* object, const std::string& key, bool classHasField = true)
    {
        return Utils::IsEditableField(object, key, &writable, classHasField, &tree.Core());
    }

    KfFieldEditorAttribute writable{0, "", false};
    KfOoCueSynthTrack* track = nullptr;
    KfOoCueSynthWaveform* region = nullptr;
};

TEST_F(FieldEditabilityTest, NamesAttributesAndMissingFields)
{
    KfFieldEditorAttribute readOnly(0, "", true);
    EXPECT_FALSE(Editable(cue, "Volume", false));
    EXPECT_FALSE(Utils::IsEditableField(cue, "Volume", &readOnly, true, &tree.Core()));
    EXPECT_FALSE(Utils::IsEditableField(cue, "Volume", nullptr, true, &tree.Core()));
    EXPECT_TRUE(Editable(cue, "Volume"));
    // The name keys ask the object, never the editor attribute.
    EXPECT_TRUE(Utils::IsEditableField(cue, "SelkaName", &readOnly, true, &tree.Core()));
    KfOoUserSettings* settings = tree.Add<KfOoUserSettings>(tree.Root(), "UserSettings");
    EXPECT_FALSE(Editable(settings, "DisplayName"));
    EXPECT_FALSE(Utils::IsEditableField(nullptr, "Volume", &writable, true, nullptr));
}

TEST_F(FieldEditabilityTest, SynthRules)
{
    using Synth = KfOoCueSynth::SynthType;
    struct Case {
        Synth type;
        const char* key;
        bool onCue;
        bool expected;
    };
    const Case cases[] = {
        {Synth::SynthRandom, "RandomWeight", false, true},
        {Synth::SynthSequential, "RandomWeight", false, false},
        {Synth::SynthSwitch, "SwitchRange", false, true},
        {Synth::SynthRandom, "SwitchRange", false, false},
        {Synth::SynthRandomNoRepeat, "RandomNoRepeatingCount", true, true},
        {Synth::SynthRandom, "RandomNoRepeatingCount", true, false},
        {Synth::ComboSequential, "ComboInterval", true, true},
        {Synth::TrackTransition, "TrackTransitionType", true, true},
        {Synth::SynthPolyphonic, "TrackTransitionType", true, false},
        {Synth::SynthPolyphonic, "DefaultSelectorLabel", true, true},
        {Synth::SynthRandom, "DefaultSelectorLabel", true, false},
    };
    for (const Case& c : cases) {
        cue->SetSynthType(c.type);
        Selka2Object* object = c.onCue ? static_cast<Selka2Object*>(cue) : track;
        EXPECT_EQ(Editable(object, c.key), c.expected) << c.key << " with synth type " << static_cast<int>(c.type);
    }

    // A switch cue's default label needs a selector as its switch variable.
    cue->SetSynthType(Synth::SynthSwitch);
    auto* variables = tree.GlobalFolder<KfOoGameVariableFolder>();
    auto* variable = tree.Add<KfOoGameVariable>(variables, "Variable");
    Set(cue, "SwitchVariable", Selka2Variant(variable));
    EXPECT_FALSE(Editable(cue, "DefaultSelectorLabel"));
    auto* selectors = tree.GlobalFolder<KfOoSelectorFolder>();
    Set(cue, "SwitchVariable", Selka2Variant(tree.Add<KfOoSelector>(selectors, "Selector")));
    EXPECT_TRUE(Editable(cue, "DefaultSelectorLabel"));

    // A track outside every synth ends with its own test.
    auto* loose = tree.Add<KfOoCueSynthTrack>(sheet, "Loose");
    EXPECT_TRUE(Editable(loose, "SwitchRange"));
    EXPECT_FALSE(Editable(loose, "SelectorLabel"));
}

TEST_F(FieldEditabilityTest, TrackTypeNeedsABlockDirectlyInTheCue)
{
    auto* sub = tree.Add<KfOoCueSynthSubSynth>(cue, "Sub");
    tree.Add<KfOoBlock>(sub, "Deep");
    EXPECT_FALSE(Editable(track, "TrackType"));
    tree.Add<KfOoBlock>(cue, "Block");
    EXPECT_TRUE(Editable(track, "TrackType"));
}

TEST_F(FieldEditabilityTest, FilterRulesOfTracksAndRegions)
{
    Set(track, "BiquadType", Selka2Variant(6));
    EXPECT_TRUE(Editable(track, "BiquadGain"));
    Set(track, "BiquadType", Selka2Variant(1));
    EXPECT_FALSE(Editable(track, "BiquadGain"));
    EXPECT_TRUE(Editable(track, "BiquadQ"));

    Set(region, "BiquadType", Selka2Variant(6));
    Set(region, "EnableTrackFilterSetting", Selka2Variant(true));
    EXPECT_FALSE(Editable(region, "BiquadGain"));
    EXPECT_FALSE(Editable(region, "BandPassHi"));
    Set(region, "EnableTrackFilterSetting", Selka2Variant(false));
    EXPECT_TRUE(Editable(region, "BiquadGain"));
}

TEST_F(FieldEditabilityTest, TavenSendsMaterialsAndOmission)
{
    auto* taven = tree.Add<KfOoTaven>(cue, "Taven");
    taven->SetControlLinkKind(1);
    EXPECT_FALSE(Editable(taven, "RandomRange"));
    EXPECT_FALSE(Editable(taven, "DefaultControlValue"));
    EXPECT_TRUE(Editable(taven, "TavenType"));
    taven->SetControlLinkKind(0);
    EXPECT_FALSE(Editable(taven, "RandomRange"));
    Set(taven, "TavenActionType", Selka2Variant(2));
    EXPECT_TRUE(Editable(taven, "RandomRange"));

    EXPECT_FALSE(Editable(track, "BusSendExName3"));
    EXPECT_FALSE(Editable(track, "BusSendEx3"));

    auto* folder = tree.GlobalFolder<KfOoWaveformFolder>();
    auto* material = tree.Add<KfOoWaveform>(folder, "Material");
    material->SetChannelConfiguration(ChannelConfiguration::Ch7_1_4);
    EXPECT_FALSE(Editable(material, "OutputPort"));
    Set(material, "ReloopEnableFlag", Selka2Variant(true));
    Set(material, "ReloopType", Selka2Variant(0));
    EXPECT_FALSE(Editable(material, "ReloopStart"));
    Set(material, "ReloopType", Selka2Variant(1));
    EXPECT_TRUE(Editable(material, "ReloopStart"));

    cue->SetOmit(true);
    EXPECT_FALSE(Editable(track, "Omit"));
    EXPECT_TRUE(Editable(cue, "Omit"));
}

TEST_F(FieldEditabilityTest, KeyCodeFollowsTheCurrentTarget)
{
    auto* project = tree.Add<KfOoProjectV2>(tree.Root(), "Project");
    auto* settings = tree.Add<KfOoUserSettings>(tree.Root(), "UserSettings");
    auto* targets = tree.GlobalFolder<KfOoTargetConfigFolder>();
    auto* webGl = tree.Add<KfOoTargetConfigWebGl>(targets, "WebGl");
    auto* publicTarget = tree.Add<KfOoTargetConfigPublic>(targets, "Public");

    settings->SetCurrentTargetConfig(webGl);
    EXPECT_TRUE(Editable(project, "KeyCode"));
    EXPECT_FALSE(Editable(sheet, "KeyCode"));
    settings->SetCurrentTargetConfig(publicTarget);
    EXPECT_FALSE(Editable(project, "KeyCode"));
    EXPECT_FALSE(Editable(sheet, "EncryptionKeyType"));

    // External links follow the project's link type.
    auto* link = tree.Add<KfOoCueSynthExternalSynthLink>(cue, "Link");
    Set(project, "ExternalCueSynthLinkType", Selka2Variant(1));
    EXPECT_TRUE(Editable(link, "ExternalLinkCueName"));
    EXPECT_FALSE(Editable(link, "ExternalLinkCueId"));
}

} // namespace
