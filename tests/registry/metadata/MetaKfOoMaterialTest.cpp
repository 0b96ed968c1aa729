#include "registry/metadata/MetaKfOoMaterial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTargetConfig.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::kGetterOnly;
using QivTest::kNotSaved;
using QivTest::kOmitOnly;
using QivTest::kSaved;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

namespace {

using Generator = KfOoMaterialSoundGenerator;

const QivTest::KfClassKeysRows kMaterialKeys{
    {&TypeInfoOf<KfOoMaterial>, {}},
    {&TypeInfoOf<KfOoMaterialInfoFile>, {}},
    {&TypeInfoOf<KfOoMaterialInfoFolder>, {}},
    {&TypeInfoOf<Generator>, {"Enabled"}},
    {&TypeInfoOf<KfOoOscillator>, {"Enabled"}},
};

class MetaKfOoMaterialTest : public QivTest::KfMetaTest {
protected:
    static const Qivx::ClassTypeInfo& Class(const Qivx::TypeInfo& type) { return Qivx::GetClassTypeInfo(type); }
    static std::vector<std::string> Bases(const Qivx::TypeInfo& type)
    {
        return QivTest::ShortClassNames(Class(type).GetRecord().baseTypes);
    }
};

TEST_F(MetaKfOoMaterialTest, MaterialClassesMatchTheirRows)
{
    // A material's keys are all its encode settings'.
    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoMaterial>(), {});
    EXPECT_EQ(Bases(TypeInfoOf<KfOoMaterial>()),
              (std::vector<std::string>{"KfOoWaveformEncodeParam", "KfOoWaveformEncodeParamCommon", "KfOoBase",
                                        "IKfOoTom"}));
    EXPECT_TRUE(Class(TypeInfoOf<KfOoMaterial>()).GetRecord().attributes.empty());
    EXPECT_EQ(&Class(TypeInfoOf<KfOoMaterial>()).GetField("ReloopStart"),
              &Class(TypeInfoOf<KfOoWaveformEncodeParam>()).GetField("ReloopStart"));
    EXPECT_EQ(&Class(TypeInfoOf<KfOoMaterial>()).GetField("OutputPort"),
              &Class(TypeInfoOf<KfOoWaveformEncodeParamCommon>()).GetField("OutputPort"));

    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoMaterialInfoFile>(),
                           {{"VersionInfo", Qivx::TypeInfoOfStdString(), kSavedOmit},
                            {"OldVersionInfo", Qivx::TypeInfoOfStdString(), kNotSaved},
                            {"VersionInfoV3", Qivx::TypeInfoOfStdString(), kSavedOmit},
                            {"FormatVersion", Qivx::TypeInfoOfStdString(), kSavedOmit},
                            {"MaterialInfoPath", Qivx::TypeInfoOfStdString(), kSaved},
                            {"MaterialInfoPathAbsolutePath", Qivx::TypeInfoOfStdString(), kGetterOnly, "- read-only"},
                            {"MaterialRootPath", Qivx::TypeInfoOfStdString(), kSaved},
                            {"MaterialRootAbsolutePath", Qivx::TypeInfoOfStdString(), kGetterOnly, "- read-only"},
                            {"IsEdited", Qivx::TypeInfoOfBool(), kNotSaved},
                            {"FileManagedByVersionControl", Qivx::TypeInfoOfStdString(), kGetterOnly},
                            {"TreeSortTypeMulti", TypeInfoOf<UShortFieldValues>(), kNotSaved},
                            {"TreeSortOrderMulti", TypeInfoOf<UShortFieldValues>(), kNotSaved}});
    EXPECT_EQ(Bases(TypeInfoOf<KfOoMaterialInfoFile>()),
              (std::vector<std::string>{"KfOoBase", "IKfOoVersionControl", "IKfOoFileInfo"}));
    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<KfOoMaterialInfoFile>()),
              (std::vector<std::string>{"LocalizeText \"MaterialInfoFile\"",
                                        "ObjectDisplay 177 100 \"MaterialInfoFile\" \"\"", "DragDrop 54",
                                        "ListDisplay KfOoWaveformFolder", "CategoryDisplay 98", "PreviewCreate 3",
                                        "PreviewDelete 0", "PreviewParamChange 6"}));
    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoMaterialInfoFolder>(), {});
    EXPECT_EQ(Bases(TypeInfoOf<KfOoMaterialInfoFolder>()),
              (std::vector<std::string>{"KfOoBaseFolder", "KfOoBase", "IKfOoFolder"}));

    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoOscillator>(),
                           {{"Enabled", Qivx::TypeInfoOfBool(), kSaved},
                            {"Wave", TypeInfoOf<OscillatorWaveType>(), kSavedOmit},
                            {"Frequency", Qivx::TypeInfoOfFloat(), kSavedOmit, "0 .. 24000"}});
    EXPECT_TRUE(Class(TypeInfoOf<KfOoOscillator>()).GetRecord().attributes.empty());
}

TEST_F(MetaKfOoMaterialTest, SoundGeneratorHidesTheEncodeSettingsItInherits)
{
    QivTest::ExpectOwnKeys(TypeInfoOf<Generator>(),
                           {{"Enabled", Qivx::TypeInfoOfBool(), kSaved},
                            {"Wave", TypeInfoOf<OscillatorWaveType>(), kOmitOnly},
                            {"Frequency", Qivx::TypeInfoOfFloat(), kOmitOnly, "20 .. 12000"},
                            {"StreamType", TypeInfoOf<StreamType>(), kOmitOnly},
                            {"EncodeType", TypeInfoOf<EncodeType>(), kOmitOnly},
                            {"XpaQuality", TypeInfoOf<XpaQuality>(), kOmitOnly},
                            {"InputChannelType", TypeInfoOf<InputChannelType>(), kOmitOnly},
                            {"LoopInterpretation", TypeInfoOf<LoopInterpretation>(), kNotSaved},
                            {"BatchConvertEnableFlag", Qivx::TypeInfoOfBool(), kOmitOnly},
                            {"BatchConvertFile", Qivx::TypeInfoOfStdString(), kOmitOnly},
                            {"PrefetchTime", Qivx::TypeInfoOfUInt(), kOmitOnly},
                            {"XpaCutOffFrequency", Qivx::TypeInfoOfInt(), kOmitOnly},
                            {"ResamplingRate", Qivx::TypeInfoOfUInt(), kOmitOnly},
                            {"ReloopEnableFlag", Qivx::TypeInfoOfBool(), kOmitOnly},
                            {"ReloopType", TypeInfoOf<KfOoWaveformEncodeParam::LoopType>(), kOmitOnly},
                            {"ReloopStart", Qivx::TypeInfoOfInt64(), kOmitOnly},
                            {"ReloopEnd", Qivx::TypeInfoOfInt64(), kOmitOnly},
                            {"ReloopDuration", Qivx::TypeInfoOfInt64(), kGetterOnly},
                            {"EncodeVolume", Qivx::TypeInfoOfFloat(), kOmitOnly}});
    EXPECT_EQ(Bases(TypeInfoOf<Generator>()),
              (std::vector<std::string>{"KfOoMaterial", "KfOoWaveformEncodeParam", "KfOoWaveformEncodeParamCommon",
                                        "KfOoBase", "IKfOoTom"}));

    EXPECT_EQ(QivTest::DescribeClassAttributes(TypeInfoOf<Generator>()),
              (std::vector<std::string>{"ObjectDisplay 178 100 \"Material SoundGenerator\" \"\"", "DragDrop 73",
                                        "ListDisplay KfOoMaterialSoundGenerator",
                                        "LinkedField 2 KfOoCueSynthSoundGenerator false [LinkMaterial] 2 0",
                                        "CategoryDisplay 39"}));

    // Changed hidden settings stay out of the file; settings it does not
    // hide are written as for any material.
    OwnedTree generator(AddNode<Generator>(nullptr, "Generator"));
    auto* material = static_cast<Generator*>(generator.get());
    material->SetStreamType(StreamType::Memory);
    material->SetEncodeVolume(2.5f);
    material->SetReloopStart(10);
    material->SetBatchConvertFile("convert.txt");
    material->SetXpaCutOffFrequencyFlag(true);
    material->SetOutputPort(KfOoWaveformEncodeParamCommon::MaterialOutputPortType::PassThrough);
    EXPECT_EQ(QivTest::WrittenElement(material),
              R"(<Selka SelkaName="Generator" Enabled="True" OutputPort="PassThrough" )"
              R"(XpaCutOffFrequencyFlag="True" SelkaType="Qivx.QivKestoForge.KfCore.KfOoMaterialSoundGenerator"/)");
}

TEST_F(MetaKfOoMaterialTest, SoundGeneratorWaveAndFrequencyFollowItsOscillator)
{
    const Qivx::ClassTypeInfo& generatorClass = Class(TypeInfoOf<Generator>());
    OwnedTree generator(AddNode<Generator>(nullptr, "Generator"));
    EXPECT_EQ(generatorClass.GetField("Wave").GetValue<OscillatorWaveType>(generator.get()), OscillatorWaveType::None);
    EXPECT_EQ(generatorClass.GetField("Frequency").GetValue<float>(generator.get()), 0.0f);
    // Without an oscillator, setting them changes nothing.
    generatorClass.GetField("Frequency").SetValue<float>(generator.get(), 880.0f);
    EXPECT_EQ(generatorClass.GetField("Frequency").GetValue<float>(generator.get()), 0.0f);

    auto* oscillator = AddNode<KfOoOscillator>(generator.get(), "Oscillator");
    generatorClass.GetField("Wave").SetValue<OscillatorWaveType>(generator.get(), OscillatorWaveType::Square);
    generatorClass.GetField("Frequency").SetValue<float>(generator.get(), 880.0f);
    EXPECT_EQ(oscillator->GetWave(), OscillatorWaveType::Square);
    EXPECT_EQ(oscillator->GetFrequency(), 880.0f);
    oscillator->SetFrequency(1000.5f);
    EXPECT_EQ(generatorClass.GetField("Frequency").GetValue<float>(generator.get()), 1000.5f);

    // The oscillator saves them; the material does not.
    std::string written;
    ASSERT_TRUE(QivTest::XmlRoundTrip(generator.get(), &written));
    EXPECT_EQ(QivTest::WrittenElement(generator.get()),
              R"(<Selka SelkaName="Generator" Enabled="True" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoMaterialSoundGenerator")");
    EXPECT_EQ(QivTest::WrittenElement(oscillator),
              R"(<Selka SelkaName="Oscillator" Enabled="True" Frequency="1000.5" Wave="Square" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoOscillator"/)");
}

TEST_F(MetaKfOoMaterialTest, NewOscillatorWritesOnlyEnabled)
{
    OwnedTree oscillator(AddNode<KfOoOscillator>(nullptr, "Oscillator"));
    EXPECT_EQ(QivTest::WrittenElement(oscillator.get()),
              R"(<Selka SelkaName="Oscillator" Enabled="True" SelkaType="Qivx.QivKestoForge.KfCore.KfOoOscillator"/)");
    static_cast<KfOoOscillator*>(oscillator.get())->SetFrequency(440.5f);
    EXPECT_TRUE(QivTest::WritesAttribute(QivTest::WrittenElement(oscillator.get()), "Frequency"));
}

TEST_F(MetaKfOoMaterialTest, MaterialInfoFileWritesItsPathsAndNeverItsComputedOrViewState)
{
    OwnedTree file(AddNode<KfOoMaterialInfoFile>(nullptr, "Info"));
    auto* info = static_cast<KfOoMaterialInfoFile*>(file.get());
    info->SetMaterialInfoPath("Materials/Info.xml");
    info->SetMaterialInfoPathAbsolutePath("/projects/a/Materials/Info.xml");
    info->SetMaterialRootAbsolutePath("/projects/a/Materials");
    info->SetOldVersionInfo("Ver.1.0");
    info->SetIsEdited(false);
    info->SetTreeSortTypeMulti(UShortFieldValues{{"Tree", 1}});
    EXPECT_EQ(QivTest::WrittenElement(info), R"(<Selka SelkaName="Info" MaterialInfoPath="Materials/Info.xml" )"
                                             R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoMaterialInfoFile"/)");
    const Qivx::ClassTypeInfo& infoClass = Class(TypeInfoOf<KfOoMaterialInfoFile>());
    EXPECT_EQ(infoClass.GetField("MaterialRootAbsolutePath").GetValue<std::string>(info), "/projects/a/Materials");
    EXPECT_EQ(infoClass.GetField("FileManagedByVersionControl").GetValue<std::string>(info),
              "/projects/a/Materials/Info.xml");
    for (const char* key : {"MaterialInfoPathAbsolutePath", "MaterialRootAbsolutePath", "FileManagedByVersionControl"})
        EXPECT_FALSE(infoClass.GetField(key).HasSetter()) << key;
}

// The reader applies an element's attributes before it reads the children,
// so the oscillator's own element decides.
TEST_F(MetaKfOoMaterialTest, ReadGeneratorFollowsTheOscillatorElement)
{
    QivTest::ReadFile file(QivTest::ProjectFile(
        R"(<Selka SelkaName="Generator" Enabled="False" Frequency="220" Wave="Triangle" )"
        R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoMaterialSoundGenerator">)"
        R"(<Selka SelkaName="Oscillator" Enabled="True" Frequency="880" Wave="Square" )"
        R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoOscillator"/>)"
        R"(</Selka>)"));
    auto* generator = dynamic_cast<Generator*>(file.Top());
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(file.Reports(), "");
    EXPECT_FALSE(generator->GetEnabled());
    EXPECT_EQ(generator->GetWave(), OscillatorWaveType::Square);
    EXPECT_EQ(generator->GetFrequency(), 880.0f);
    EXPECT_EQ(QivTest::WrittenElement(generator),
              R"(<Selka SelkaName="Generator" Enabled="False" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoMaterialSoundGenerator")");
}

}  // namespace
