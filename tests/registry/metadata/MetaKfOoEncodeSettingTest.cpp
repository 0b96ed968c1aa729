#include "registry/metadata/MetaKfOoEncodeSetting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::kGetterOnly;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

namespace {

using Common = KfOoWaveformEncodeParamCommon;
using Param = KfOoWaveformEncodeParam;

// Every saved encode setting leaves out its default.
const QivTest::KfClassKeysRows kEncodeSettingKeys{
    {&TypeInfoOf<Common>, {}},
    {&TypeInfoOf<Param>, {}},
};

class MetaKfOoEncodeSettingTest : public QivTest::KfMetaTest {
protected:
    template <class T>
    static T Read(const Qivx::Selka::Selka2Object* object, const char* key)
    {
        return Qivx::GetClassTypeInfo(object->GetTypeInfo()).GetField(key).GetValue<T>(object);
    }
};

TEST_F(MetaKfOoEncodeSettingTest, EncodeSettingsMatchTheirRows)
{
    QivTest::ExpectOwnKeys(TypeInfoOf<Common>(),
                           {{"OutputPort", TypeInfoOf<Common::MaterialOutputPortType>(), kSavedOmit},
                            {"OutputPortActual", TypeInfoOf<Common::MaterialOutputPortType>(), kGetterOnly},
                            {"HrtfType", TypeInfoOf<HrtfType>(), kSavedOmit},
                            {"HrtfTypeActual", TypeInfoOf<HrtfType>(), kGetterOnly},
                            {"StreamType", TypeInfoOf<StreamType>(), kSavedOmit},
                            {"EncodeType", TypeInfoOf<EncodeType>(), kSavedOmit},
                            {"EncodeTypeStm", TypeInfoOf<EncodeType>(), kSavedOmit},
                            {"XpaQuality", TypeInfoOf<XpaQuality>(), kSavedOmit},
                            {"InputChannelType", TypeInfoOf<InputChannelType>(), kSavedOmit},
                            {"BatchConvertEnableFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                            {"BatchConvertFile", Qivx::TypeInfoOfStdString(), kSavedOmit},
                            {"PrefetchTimeEnableFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                            {"PrefetchTime", Qivx::TypeInfoOfUInt(), kSavedOmit, "1 .. 999999999"},
                            {"LoopInterpretation", TypeInfoOf<LoopInterpretation>(), kSavedOmit}});
    QivTest::ExpectOwnKeys(TypeInfoOf<Param>(),
                           {{"XpaCutOffFrequencyFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                            {"XpaCutOffFrequency", Qivx::TypeInfoOfInt(), kSavedOmit, "0 .. 96000"},
                            {"ResamplingRate", Qivx::TypeInfoOfUInt(), kSavedOmit, "1000 .. 96000"},
                            {"ReloopEnableFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                            {"ReloopType", TypeInfoOf<Param::LoopType>(), kSavedOmit},
                            {"ReloopChanFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                            {"ReloopStart", Qivx::TypeInfoOfInt64(), kSavedOmit, "0 .. 2147483646"},
                            {"ReloopEnd", Qivx::TypeInfoOfInt64(), kSavedOmit, "0 .. 2147483646"},
                            {"ReloopDuration", Qivx::TypeInfoOfInt64(), kGetterOnly, "- read-only"},
                            {"EncodeVolume", Qivx::TypeInfoOfFloat(), kSavedOmit, "0.00 .. 5.00"}});
    EXPECT_EQ(QivTest::ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<Common>()).GetRecord().baseTypes),
              std::vector<std::string>{"KfOoBase"});
    EXPECT_EQ(QivTest::ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<Param>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoWaveformEncodeParamCommon", "KfOoBase"}));

    // The further attribute hides a member from the offered values.
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Common::DownMixMode>()),
              (std::vector<std::string>{"0 None \"None\"", "1 DownMix (another attribute)",
                                        "2 StereoDownMix \"Stereo Downmix\"",
                                        "3 MonauralDownMix \"Monaural Downmix\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Common::MaterialOutputPortType>()),
              (std::vector<std::string>{"0 Default \"Default\" (another attribute)", "1 Unset \"Not set\"",
                                        "2 Ambisonics \"_ambisonics\" (another attribute)",
                                        "3 7_1_4 \"_7_1_4\" (another attribute)", "4 OBA \"_object_based_audio\"",
                                        "5 PassThrough \"_pass_through\"", "6 Quorel (another attribute)"}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Param::LoopType>()),
              (std::vector<std::string>{"0 OneShot \"One Shot\"", "1 Loop \"Loop\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<Param::LoopMarkerTypes>()),
              (std::vector<std::string>{"0 LoopMarker", "1 EventMarker"}));
}

TEST_F(MetaKfOoEncodeSettingTest, ComputedKeysAreReadByKeyAndNeverWritten)
{
    OwnedTree folder(AddNode<Common>(nullptr, "Settings"));
    auto* settings = static_cast<Common*>(folder.get());
    settings->SetOutputPort(Common::MaterialOutputPortType::OBA);
    auto* param = AddNode<Param>(settings, "Param");
    param->SetOutputPort(Common::MaterialOutputPortType::Default);
    param->SetReloopStart(1000);
    param->SetReloopEnd(5000);
    param->SetReloopChanFlag(true);

    // A child with the default port takes its parent's.
    EXPECT_EQ(Read<Common::MaterialOutputPortType>(param, "OutputPortActual"), Common::MaterialOutputPortType::OBA);
    EXPECT_EQ(Read<HrtfType>(param, "HrtfTypeActual"), param->GetHrtfTypeActual());
    EXPECT_EQ(Read<long long>(param, "ReloopDuration"), 4000);
    param->SetReloopEnd(400);
    EXPECT_EQ(Read<long long>(param, "ReloopDuration"), -600);

    std::string written;
    ASSERT_TRUE(QivTest::XmlRoundTrip(folder.get(), &written));
    for (const char* key : {"OutputPortActual", "HrtfTypeActual", "ReloopDuration"})
        EXPECT_FALSE(QivTest::WritesAttribute(written, key)) << key << " in " << written;
    for (const char* text : {R"(OutputPort="OBA")", R"(OutputPort="Default")", R"(ReloopStart="1000")",
                             R"(ReloopEnd="400")", R"(ReloopChanFlag="True")"})
        EXPECT_NE(written.find(text), std::string::npos) << text << " in " << written;

    // A file that holds a computed key leaves the object as it was.
    QivTest::ReadFile file(QivTest::ProjectFile(
        R"(<Selka SelkaName="Param" ReloopDuration="77" OutputPortActual="PassThrough" )"
        R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoWaveformEncodeParam"/>)"));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(file.Reports(), "");
    EXPECT_EQ(Read<long long>(file.Top(), "ReloopDuration"), 0);
    EXPECT_EQ(static_cast<Param*>(file.Top())->GetOutputPort(), Common::MaterialOutputPortType::Unset);
}

}  // namespace
