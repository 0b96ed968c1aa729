#include "registry/metadata/MetaKfOoDspFxBuiltinDelays.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/utilities/TextAttribute.h"
#include "model/KfOoDspFxBuiltin.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/registry/metadata/MetaKfOoDspFxBuiltinTestSupport.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Zel2::QivKestoForge::KfAttributes::KfEnumDisplayAttribute;

namespace {

const QivTest::KfClassKeysRows kDelayKeys{
    {&TypeInfoOf<KfOoDspFxMultiTapDelay>, {}},
    {&TypeInfoOf<KfOoDspFxReverb>, {}},
    // Written even at its default.
    {&TypeInfoOf<KfOoDspFxPitchShifter>, {"PitchShift"}},
    {&TypeInfoOf<KfOoDspFxPhaser>, {}},
    {&TypeInfoOf<KfOoDspFxChorus>, {}},
    {&TypeInfoOf<KfOoDspFxDelay>, {}},
    {&TypeInfoOf<KfOoDspFxDistortion>, {}},
    {&TypeInfoOf<KfOoDspFxEcho>, {}},
};

const Qivx::TypeInfo kFloat = Qivx::TypeInfoOfFloat();
const KeyRow kVendorName{"VendorName", Qivx::TypeInfoOfStdString(), kGetterOnly};
const std::string kMix = "0.00 .. 1.00";

class MetaKfOoDspFxBuiltinDelaysTest : public KfMetaTest {};

TEST_F(MetaKfOoDspFxBuiltinDelaysTest, MultiTapDelayMatchesItsRows)
{
    std::vector<KeyRow> rows = {
        kVendorName,
        {"ModuleVersion", TypeInfoOf<KfOoDspFxMultiTapDelay::MODULE_VERSION>(), kSavedOmit},
        {"ConfigMaxDelayTime", kFloat, kSavedOmit, "1.00 .. 1000.00"},
    };
    for (const char* tap : {"Tap1", "Tap2", "Tap3", "Tap4"}) {
        const std::string n = tap;
        rows.push_back({n + "DelayTime", kFloat, kSavedOmit, "0.00 .. 1000.00"});
        rows.push_back({n + "Level", kFloat, kSavedOmit, kMix});
        rows.push_back({n + "Pan3dAngle", kFloat, kSavedOmit, "-180.00 .. 180.00"});
        rows.push_back({n + "PanElevationAngle", kFloat, kSavedOmit, "-90.00 .. 90.00"});
        rows.push_back({n + "FeedbackGain", kFloat, kSavedOmit, kMix});
    }
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxMultiTapDelay>(), rows);
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxMultiTapDelay::MODULE_VERSION>()),
              (std::vector<std::string>{"1 Version1 \"Version 1\"", "2 Version2 \"Version 2\""}));
    // The rows of a tap are built from its number: the key says "Pan3d", the
    // display name and the category text do not.
    const Qivx::ClassTypeInfo& taps = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoDspFxMultiTapDelay>());
    EXPECT_EQ(DisplayOf(taps, "Tap2Pan3dAngle"),
              "123 100 97 \"Tap2 Pan Angle\" \"Tap2 Pan Angle (-180 - 180 [degree])\"");
    const auto* category = static_cast<Qivx::CategoryAttribute*>(
        taps.GetFieldAttribute("Tap4FeedbackGain", TypeInfoOf<Qivx::CategoryAttribute>()));
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->Category(), "Tap 4");
    EXPECT_EQ(DisplayOf(taps, "Tap4FeedbackGain"),
              "145 200 27 \"Tap4 Feedback Gain\" \"Tap4 Feedback Gain (0.00 - 1.00)\"");
    EXPECT_EQ(taps.GetFieldAttribute("ConfigMaxDelayTime", TypeInfoOf<Qivx::CategoryAttribute>()), nullptr);
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspFxMultiTapDelay>()),
              (std::vector<std::string>{"LocalizeText \"MultiTapDelay\"", "CategoryDisplay 2", "CategoryDisplay 56",
                                        "CategoryDisplay 57", "CategoryDisplay 58", "CategoryDisplay 59"}));
}

TEST_F(MetaKfOoDspFxBuiltinDelaysTest, ReverbPitchShifterAndPhaserMatchTheirRows)
{
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxReverb>(),
                  {kVendorName,
                   // Edited up to 100 m, whatever the descriptions say.
                   {"ConfigMaxRoomSize", kFloat, kSavedOmit, "1 .. 100"},
                   {"RoomSize", kFloat, kSavedOmit, "1 .. 100"},
                   {"ConfigMaxPreDelay", kFloat, kSavedOmit, "1.00 .. 1000.00"},
                   {"PreDelay", kFloat, kSavedOmit, "0.00 .. 1000.00"},
                   {"ReverbTime", kFloat, kSavedOmit, "0.00 .. 20000.00"},
                   {"CofLow", kFloat, kSavedOmit, "0 .. 24000"},
                   {"CofHi", kFloat, kSavedOmit, "0 .. 24000"},
                   {"ConfigMode", TypeInfoOf<KfOoDspFxReverb::ConfigMode>(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxPitchShifter>(),
                  {kVendorName,
                   {"PitchShift", kFloat, kSaved, "-2400 .. 2400"},
                   {"PitchShiftMode", TypeInfoOf<KfOoDspFxPitchShifter::PitchShiftMode>(), kSavedOmit},
                   {"FormantShift", kFloat, kSavedOmit, "-2400 .. 2400"},
                   {"WindowWidth", TypeInfoOf<KfOoDspFxPitchShifter::WindowWidthType>(), kSavedOmit},
                   {"Overlap", TypeInfoOf<KfOoDspFxPitchShifter::OverlapType>(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxPhaser>(),
                  {kVendorName,
                   {"Stages", TypeInfoOf<KfOoDspFxPhaser::Stages>(), kSavedOmit},
                   {"LfoDepth", kFloat, kSavedOmit, kMix},
                   // Its own editor: the value type Float has none.
                   {"Rate", kFloat, kSavedOmit, "0.01 .. 100.00 from 0.009999999776482582..100"},
                   {"Feedback", kFloat, kSavedOmit, kMix},
                   {"DryMix", kFloat, kSavedOmit, kMix},
                   {"WetMix", kFloat, kSavedOmit, kMix}});

    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxReverb::ConfigMode>()),
              (std::vector<std::string>{"0 Surround \"Surround\"", "1 Stereo \"Stereo\"", "2 RearOnly \"Rear Only\"",
                                        "3 CenterOnly \"Center Only\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxPitchShifter::PitchShiftMode>()),
              (std::vector<std::string>{"0 Music \"Music\"", "1 Vocal \"Voice\"", "2 SE \"SE\"",
                                        "3 Speech \"Speech\""}));
    // The values are positions; the texts show the sizes.
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxPitchShifter::WindowWidthType>()),
              (std::vector<std::string>{"0 WindowWidthType_128 \"128\"", "1 WindowWidthType_256 \"256\"",
                                        "2 WindowWidthType_512 \"512\"", "3 WindowWidthType_1024 \"1024\"",
                                        "4 WindowWidthType_2048 \"2048\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxPitchShifter::OverlapType>()),
              (std::vector<std::string>{"0 EnumOverlapType_1 \"1\"", "1 EnumOverlapType_2 \"2\"",
                                        "2 EnumOverlapType_4 \"4\"", "3 EnumOverlapType_8 \"8\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxPhaser::Stages>()),
              (std::vector<std::string>{"2 Stages2 (another attribute)", "4 Stages4 \"4\"", "6 Stages6 \"6\"",
                                        "8 Stages8 \"8\"", "10 Stages10 \"10\"", "12 Stages12 \"12\""}));
    // Two stages have no text, only a display mark of kind 0 without values.
    const auto* mark = static_cast<const KfEnumDisplayAttribute*>(
        Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<KfOoDspFxPhaser::Stages>())
            .GetValueAttribute(2, TypeInfoOf<KfEnumDisplayAttribute>()));
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->DisplayKind);
    EXPECT_TRUE(mark->Values.empty());
}

TEST_F(MetaKfOoDspFxBuiltinDelaysTest, ChorusDelayDistortionAndEchoMatchTheirRows)
{
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxChorus>(),
                  {kVendorName,
                   {"ConfigMaxDelayTime", kFloat, kSavedOmit, "0.10 .. 100.00 from 0.10000000149011612..100"},
                   {"DelayTime", kFloat, kSavedOmit, "0.10 .. 100.00 from 0.10000000149011612..100"},
                   {"Rate", kFloat, kSavedOmit, "0.00 .. 100.00"},
                   {"ChorusDepth", kFloat, kSavedOmit, kMix},
                   {"Feedback", kFloat, kSavedOmit, kMix},
                   {"DryMix", kFloat, kSavedOmit, kMix},
                   {"WetMix1", kFloat, kSavedOmit, kMix},
                   {"WetMix2", kFloat, kSavedOmit, kMix},
                   {"WetMix3", kFloat, kSavedOmit, kMix}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxDelay>(),
                  {kVendorName,
                   {"ConfigMaxDelayTime", kFloat, kSavedOmit, "1.00 .. 1000.00"},
                   {"DelayTime", kFloat, kSavedOmit, "0.00 .. 1000.00"}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxDistortion>(),
                  {kVendorName,
                   {"Drive", kFloat, kSavedOmit, "0.00 .. 48.00"},
                   {"DryMix", kFloat, kSavedOmit, kMix},
                   {"WetMix", kFloat, kSavedOmit, kMix},
                   {"Gain", kFloat, kSavedOmit, "-96.00 .. 48.00"}});
    // The echo's own editors give its times one decimal from 0.1 on.
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxEcho>(),
                  {kVendorName,
                   {"ConfigMaxDelayTime", kFloat, kSavedOmit, "0.1 .. 1000.0 from 0.10000000149011612..1000"},
                   {"DelayTime", kFloat, kSavedOmit, "0.1 .. 1000.0 from 0.10000000149011612..1000"},
                   {"FeedbackGain", kFloat, kSavedOmit, kMix}});
}

TEST_F(MetaKfOoDspFxBuiltinDelaysTest, EveryEffectOfTheGroupHasTheEffectBasesAndItsName)
{
    const std::pair<Qivx::TypeInfo, const char*> cases[] = {
        {TypeInfoOf<KfOoDspFxReverb>(), "Reverb"},       {TypeInfoOf<KfOoDspFxPitchShifter>(), "PitchShifter"},
        {TypeInfoOf<KfOoDspFxPhaser>(), "Phaser"},       {TypeInfoOf<KfOoDspFxChorus>(), "Chorus"},
        {TypeInfoOf<KfOoDspFxDelay>(), "Delay"},         {TypeInfoOf<KfOoDspFxDistortion>(), "Distortion"},
        {TypeInfoOf<KfOoDspFxEcho>(), "Echo"},           {TypeInfoOf<KfOoDspFxMultiTapDelay>(), nullptr},
    };
    for (const auto& [type, name] : cases) {
        SCOPED_TRACE(Qivx::GetClassName(type));
        EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(type).GetRecord().baseTypes),
                  (std::vector<std::string>{"KfOoDspFxBase", "KfOoBase"}));
        if (name) {
            EXPECT_EQ(DescribeClassAttributes(type),
                      std::vector<std::string>{"LocalizeText \"" + std::string(name) + "\""});
        }
    }
}

TEST_F(MetaKfOoDspFxBuiltinDelaysTest, PhaserKeepsAtLeastFourStagesHoweverTheyAreSet)
{
    const Qivx::Reflection::Field& stages = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoDspFxPhaser>()).GetField("Stages");
    OwnedTree phaser(AddNode<KfOoDspFxPhaser>(nullptr, "Phaser"));
    for (const auto& [given, kept] : {std::pair{2, 4}, {3, 4}, {6, 6}, {14, 14}}) {
        stages.SetValue(phaser.get(), static_cast<KfOoDspFxPhaser::Stages>(given));
        EXPECT_EQ(static_cast<int>(stages.GetValue<KfOoDspFxPhaser::Stages>(phaser.get())), kept) << given;
    }

    ReadFile file(ProjectFile(R"(<Selka SelkaName="Phaser" Stages="Stages2" )"
                              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxPhaser"/>)"));
    ASSERT_NE(file.Top(), nullptr) << file.Reports();
    EXPECT_EQ(static_cast<KfOoDspFxPhaser*>(file.Top())->GetStages(), KfOoDspFxPhaser::Stages::Stages4);
}

TEST_F(MetaKfOoDspFxBuiltinDelaysTest, ElevationAngleIsReadAndWrittenWhateverTheModuleVersion)
{
    // The version decides what may be edited, not what is saved.
    ReadFile file(ProjectFile(R"(<Selka SelkaName="Taps" ModuleVersion="Version1" Tap1PanElevationAngle="45" )"
                              R"(Tap3Level="0.5" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxMultiTapDelay"/>)"));
    ASSERT_NE(file.Top(), nullptr) << file.Reports();
    EXPECT_EQ(file.Reports(), "");
    EXPECT_EQ(static_cast<KfOoDspFxMultiTapDelay*>(file.Top())->GetTap1PanElevationAngle(), 45.0f);
    EXPECT_EQ(WrittenElement(file.Top()),
              R"(<Selka SelkaName="Taps" Tap1PanElevationAngle="45" Tap3Level="0.5" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxMultiTapDelay"/)");
}

TEST_F(MetaKfOoDspFxBuiltinDelaysTest, MixesEqualToTheSinglePrecisionDefaultAreLeftOut)
{
    OwnedTree chorus(AddNode<KfOoDspFxChorus>(nullptr, "Chorus"));
    auto* values = static_cast<KfOoDspFxChorus*>(chorus.get());
    values->SetDryMix(0.71f);
    values->SetRate(2.0f);
    EXPECT_EQ(WrittenElement(chorus.get()),
              R"(<Selka SelkaName="Chorus" Rate="2" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxChorus"/)");
    values->SetDryMix(0.7f);
    EXPECT_TRUE(WritesAttribute(WrittenElement(chorus.get()), "DryMix"));
}

}  // namespace
