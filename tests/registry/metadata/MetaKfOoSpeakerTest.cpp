#include "registry/metadata/MetaKfOoSpeaker.h"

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

const QivTest::KfClassKeysRows kSpeakerKeys{
    // The angle text is made from the angles, which the filler changes too.
    {&TypeInfoOf<KfOoSpeakerSetting>, {}, {"SpeakerAnglesStr"}},
    {&TypeInfoOf<KfOoSpeakerSettingFolder>, {}},
};

class MetaKfOoSpeakerTest : public KfMetaTest {};

TEST_F(MetaKfOoSpeakerTest, SpeakerSettingMatchesItsRows)
{
    const Qivx::TypeInfo kBool = Qivx::TypeInfoOfBool();
    ExpectOwnKeys(TypeInfoOf<KfOoSpeakerSetting>(),
                  {{"SpeakerMapping", TypeInfoOf<KfOoSpeakerSetting::SpeakerMapping>(), kSavedOmit},
                   {"SpeakerAngles", Qivx::TypeInfoOfFloatVector(), kOmitOnly},
                   {"SpeakerAnglesStr", Qivx::TypeInfoOfStdString(), kSavedOmit},
                   {"OutputChannels", Qivx::TypeInfoOfInt(), kSavedOmit},
                   {"IncludeCenterInSurroundPan", kBool, kSavedOmit},
                   {"HeadphoneMode", kBool, kSavedOmit},
                   {"EnableBinauralizer", kBool, kSavedOmit},
                   {"EnableSpatialAudio", kBool, kSavedOmit},
                   {"SpatializerType", TypeInfoOf<SpatializerType>(), kSavedOmit}});
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoSpeakerSetting::SpeakerMapping>()),
              (std::vector<std::string>{"0 FiveDotOne \"5.1 Channel\"", "1 SevenDotOne \"7.1 Channel\"",
                                        "2 FiveDotOneDotTwo \"5.1.2 Channel\"",
                                        "3 SevenDotOneDotFour \"7.1.4 Channel\"", "4 _7_1_4_4 \"7.1.4.4 Channel\" (another attribute)"}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoSpeakerSettingFolder>()),
              (std::vector<std::string>{"LocalizeText \"SpeakerSettings\"",
                                        "ObjectDisplay 32 100 \"SpeakerSettings\" \"\""}));
    EXPECT_TRUE(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoSpeakerSettingFolder>()).GetRecord().fields.empty());
}

// The angles travel as text: a file's text loads into the list, and the list
// is written only as text.
TEST_F(MetaKfOoSpeakerTest, AngleTextLoadsIntoTheAnglesWhichAreNeverWrittenAsAList)
{
    ReadFile read(ProjectFile(R"(<Selka SelkaName="Surround" SpeakerAnglesStr="-30,,30,-110.5,110.5" )"
                              R"(SpeakerMapping="_7_1_4_4" SelkaType="Qivx.QivKestoForge.KfCore.KfOoSpeakerSetting"/>)"));
    ASSERT_NE(read.Top(), nullptr);
    EXPECT_EQ(read.Reports(), "");
    auto* setting = static_cast<KfOoSpeakerSetting*>(read.Top());
    EXPECT_EQ(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoSpeakerSetting>())
                  .GetField("SpeakerAngles")
                  .GetValue<std::vector<float>>(setting),
              (std::vector<float>{-30.0f, 30.0f, -110.5f, 110.5f}));
    EXPECT_EQ(setting->GetSpeakerMapping(), KfOoSpeakerSetting::SpeakerMapping::_7_1_4_4);
    EXPECT_EQ(WrittenElement(setting), R"(<Selka SelkaName="Surround" SpeakerAnglesStr="-30,30,-110.5,110.5" )"
                                       R"(SpeakerMapping="_7_1_4_4" )"
                                       R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoSpeakerSetting"/)");

    OwnedTree fresh(AddNode<KfOoSpeakerSetting>(nullptr, "Stereo"));
    EXPECT_EQ(WrittenElement(fresh.get()),
              R"(<Selka SelkaName="Stereo" SelkaType="Qivx.QivKestoForge.KfCore.KfOoSpeakerSetting"/)");
}

}  // namespace
