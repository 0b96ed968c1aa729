#include "registry/metadata/MetaKfOoOutputPort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoBusMap.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const QivTest::KfClassKeysRows kOutputPortKeys{
    // The older key of the dedicated-mixer flag is never written, so a value
    // given through it comes back under the current key only.
    {&TypeInfoOf<KfOoOutputPort>, {}, {"IsOutputPortForChannelConfigragion"}},
    {&TypeInfoOf<KfOoOutputPortFolder>, {}},
};

std::string PortFile(const std::string& attributes)
{
    return ProjectFile(R"(<Selka SelkaName="Pad" )" + attributes +
                       R"( SelkaType="Qivx.QivKestoForge.KfCore.KfOoOutputPort"/>)");
}

class MetaKfOoOutputPortTest : public KfMetaTest {};

TEST_F(MetaKfOoOutputPortTest, OutputPortMatchesItsRows)
{
    const Qivx::TypeInfo kBool = Qivx::TypeInfoOfBool();
    ExpectOwnKeys(TypeInfoOf<KfOoOutputPort>(),
                  {{"OutputPortType", TypeInfoOf<KfOoOutputPort::OutputPortType>(), kSavedOmit},
                   {"OutputPortEnableMonauralMix", kBool, kSavedOmit},
                   {"UseDedicatedMixer", kBool, kSavedOmit},
                   {"EnablePrioritizePlatformFeatures", kBool, kSavedOmit},
                   {"Fallback", TypeInfoOf<KfOoOutputPort::Fallback>(), kSavedOmit},
                   {"IsOutputPortForChannelConfigragion", kBool, kOmitOnly},
                   {"DefaultMixer", TypeInfoOf<KfOoDspSetting*>(), kSavedOmit}});
    EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoOutputPort>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "IKfOoDefaultDspSetting"}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoOutputPort::OutputPortType>()),
              (std::vector<std::string>{"0 Audio \"Audio\"", "1 Vibration \"Vibration\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoOutputPort::Fallback>()),
              (std::vector<std::string>{"0 NoPlayback \"No Playback\"",
                                        "1 FallbackToMainOutput \"Fallback to Main Output\"",
                                        "2 FallbackToDedicatedOutput \"Fallback to Dedicated Output\""}));
    // Listed by type although no field uses it.
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoOutputPort::ReservedNameType>()),
              (std::vector<std::string>{"0 None", "1 Ambisonics", "2 7_1_4 \"7.1.4\"",
                                        "3 ObjectBasedAudio \"Object-Based Audio\"", "4 PassThrough \"Pass Through\"",
                                        "5 Vorlex"}));

    EXPECT_TRUE(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoOutputPortFolder>()).GetRecord().fields.empty());
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoOutputPortFolder>()), std::vector<std::string>{"KfOoOutputPort"});
}

// The older key sets the dedicated-mixer flag; with both keys in a file the
// reader takes them in its key order, so the current key decides. Saving
// writes the current key once and never the older one.
TEST_F(MetaKfOoOutputPortTest, OlderKeyOfTheDedicatedMixerFlagIsReadAndNeverWritten)
{
    const struct {
        const char* attributes;
        bool dedicated;
    } cases[] = {
        {R"(IsOutputPortForChannelConfigragion="True")", true},
        {R"(IsOutputPortForChannelConfigragion="True" UseDedicatedMixer="False")", false},
        {R"(UseDedicatedMixer="True" IsOutputPortForChannelConfigragion="False")", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        ReadFile read(PortFile(c.attributes));
        ASSERT_NE(read.Top(), nullptr);
        EXPECT_EQ(read.Reports(), "");
        auto* port = static_cast<KfOoOutputPort*>(read.Top());
        EXPECT_EQ(port->GetUseDedicatedMixer(), c.dedicated);
        EXPECT_EQ(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoOutputPort>())
                      .GetField("IsOutputPortForChannelConfigragion")
                      .GetValue<bool>(port),
                  c.dedicated);
        EXPECT_EQ(WrittenElement(port),
                  std::string(R"(<Selka SelkaName="Pad" )") + (c.dedicated ? R"(UseDedicatedMixer="True" )" : "") +
                      R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoOutputPort"/)");
    }
}

TEST_F(MetaKfOoOutputPortTest, PortAtItsDefaultsWritesNothingAndAnotherFallbackIsWritten)
{
    OwnedTree port(AddNode<KfOoOutputPort>(nullptr, "Pad"));
    EXPECT_EQ(WrittenElement(port.get()),
              R"(<Selka SelkaName="Pad" SelkaType="Qivx.QivKestoForge.KfCore.KfOoOutputPort"/)");
    static_cast<KfOoOutputPort*>(port.get())->SetFallbackt(KfOoOutputPort::Fallback::NoPlayback);
    EXPECT_EQ(WrittenElement(port.get()),
              R"(<Selka SelkaName="Pad" Fallback="NoPlayback" SelkaType="Qivx.QivKestoForge.KfCore.KfOoOutputPort"/)");
}

}  // namespace
