#include "registry/metadata/MetaKfOoDspFxBuiltinMisc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const QivTest::KfClassKeysRows kMiscKeys{
    // Written at any value.
    {&TypeInfoOf<KfOoDspFxAmplitudeAnalyzer>, {"ConfigDetectionMode"}},
    {&TypeInfoOf<KfOoDspFxBitCrusher>, {}},
    {&TypeInfoOf<KfOoDspFxHeadphoneVirtualSurround>, {}},
    {&TypeInfoOf<KfOoDspFxFlanger>, {}},
    {&TypeInfoOf<KfOoDspFxMidSide>, {}},
    {&TypeInfoOf<KfOoDspFxBusBufferPool>, {}},
    {&TypeInfoOf<KfOoDspFxTgtBase>, {}},
};

const Qivx::TypeInfo kFloat = Qivx::TypeInfoOfFloat();
const Qivx::TypeInfo kString = Qivx::TypeInfoOfStdString();
const KeyRow kVendorName{"VendorName", kString, kGetterOnly};
const std::string kMix = "0.00 .. 1.00";

class MetaKfOoDspFxBuiltinMiscTest : public KfMetaTest {};

} // namespace

TEST_F(MetaKfOoDspFxBuiltinMiscTest, EffectsMatchTheirRows)
{
    // Stored although nothing shows it.
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxAmplitudeAnalyzer>(),
                  {kVendorName, {"ConfigDetectionMode", TypeInfoOf<KfOoDspFxAmplitudeAnalyzer::ConfigDetectionMode>(),
                                 kSaved}});
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxAmplitudeAnalyzer::ConfigDetectionMode>()),
              (std::vector<std::string>{"0 Max \"Max\"", "1 Sum \"Sum\""}));
    // The own editors narrow the value types' ranges; the bit count is an
    // integer, the down-sampling a float edited as one.
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxBitCrusher>(),
                  {kVendorName,
                   {"Drive", kFloat, kSavedOmit, "0.00 .. 48.00"},
                   {"Bits", Qivx::TypeInfoOfInt(), kSavedOmit, "1 .. 24"},
                   {"DownSampling", kFloat, kSavedOmit, "1 .. 100"},
                   {"DryMix", kFloat, kSavedOmit, kMix},
                   {"WetMix", kFloat, kSavedOmit, kMix},
                   {"Gain", kFloat, kSavedOmit, "-96.00 .. 48.00"}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxHeadphoneVirtualSurround>(),
                  {kVendorName,
                   {"Gain", kFloat, kSavedOmit, "-12.00 .. 12.00"},
                   {"Balance", kFloat, kSavedOmit, "-12.00 .. 12.00"},
                   {"CenterBypass", TypeInfoOf<DspFxBypassType>(), kSavedOmit},
                   {"OutputLFE", TypeInfoOf<DspFxBypassType>(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxFlanger>(),
                  {kVendorName,
                   {"DelayTime", kFloat, kSavedOmit, "0.10 .. 10.00 from 0.10000000149011612..10"},
                   {"Rate", kFloat, kSavedOmit, "0.00 .. 100.00"},
                   {"FlangerDepth", kFloat, kSavedOmit, kMix},
                   {"Feedback", kFloat, kSavedOmit, kMix},
                   {"DryMix", kFloat, kSavedOmit, kMix},
                   {"WetMix", kFloat, kSavedOmit, kMix}});
    // No vendor name of its own: the effect base's settable one applies.
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxMidSide>(),
                  {{"MiddleGain", kFloat, kSavedOmit, "-96.00 .. 48.00"},
                   {"SideGain", kFloat, kSavedOmit, "-96.00 .. 48.00"},
                   {"OutputGain", kFloat, kSavedOmit, "-96.00 .. 48.00"}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxBusBufferPool>(), {kVendorName});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxTgtBase>(), {{"TargetName", kString, kGetterOnly}});

    const struct {
        Qivx::TypeInfo type;
        std::vector<std::string> attributes;
    } classes[] = {
        {TypeInfoOf<KfOoDspFxAmplitudeAnalyzer>(), {"LocalizeText \"AmplitudeAnalyzer\""}},
        {TypeInfoOf<KfOoDspFxBitCrusher>(), {"LocalizeText \"Bit Crusher\""}},
        {TypeInfoOf<KfOoDspFxHeadphoneVirtualSurround>(), {"LocalizeText \"Headphone Virtual Surround\""}},
        {TypeInfoOf<KfOoDspFxFlanger>(), {"LocalizeText \"Flanger\""}},
        {TypeInfoOf<KfOoDspFxMidSide>(), {"LocalizeText \"MidSide\""}},
        {TypeInfoOf<KfOoDspFxBusBufferPool>(), {"LocalizeText \"BusBufferPool\""}},
        {TypeInfoOf<KfOoDspFxTgtBase>(), {}},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(Qivx::GetClassName(c.type));
        EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(c.type).GetRecord().baseTypes),
                  (std::vector<std::string>{"KfOoDspFxBase", "KfOoBase"}));
        EXPECT_EQ(DescribeClassAttributes(c.type), c.attributes);
    }
}

TEST_F(MetaKfOoDspFxBuiltinMiscTest, ChangedParametersAreWrittenAloneAndTargetNameNever)
{
    OwnedTree crusher(AddNode<KfOoDspFxBitCrusher>(nullptr, "Crusher"));
    static_cast<KfOoDspFxBitCrusher*>(crusher.get())->SetBits(4);
    EXPECT_EQ(WrittenElement(crusher.get()),
              R"(<Selka SelkaName="Crusher" Bits="4" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxBitCrusher"/)");

    OwnedTree midSide(AddNode<KfOoDspFxMidSide>(nullptr, "MidSide"));
    // Gains beyond the edit range are kept as set.
    static_cast<KfOoDspFxMidSide*>(midSide.get())->SetSideGain(60.0f);
    EXPECT_EQ(WrittenElement(midSide.get()),
              R"(<Selka SelkaName="MidSide" SideGain="60" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxMidSide"/)");

    OwnedTree target(AddNode<KfOoDspFxTgtBase>(nullptr, "Target"));
    EXPECT_EQ(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoDspFxTgtBase>()).GetField("TargetName").GetValue<std::string>(
                  target.get()),
              "");
    EXPECT_EQ(WrittenElement(target.get()),
              R"(<Selka SelkaName="Target" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxTgtBase"/)");
}
