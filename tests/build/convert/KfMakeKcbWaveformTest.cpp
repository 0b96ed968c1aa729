#include "build/convert/KfMakeKcbWaveform.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/build/convert/KcbConversionFixture.h"

namespace KcbTest {
namespace {

class KfMakeKcbWaveformTest : public KcbConversionTest {
protected:
    KfMakeKcbWaveformTest()
    {
        cue = AddCue(sheet, "Cue", 1);
        track = Add<KfCore::KfOoCueSynthTrack>(cue, "Track");
        material = Material("Voice", 2, 48000, 48000);
    }
    ~KfMakeKcbWaveformTest() override { Kcb::InstalledWaveformTargetSettings() = nullptr; }

    KfCore::KfOoWaveform* Material(const std::string& name, int channels, unsigned rate, long long frames)
    {
        auto* waveform = Add<KfCore::KfOoWaveform>(root_.get(), name);
        waveform->SetChannels(static_cast<unsigned short>(channels));
        waveform->SetSamplingRate(rate);
        waveform->SetSampleFrames(frames);
        waveform->SetSrcFilePath(name + ".wav");
        return waveform;
    }
    KfCore::KfOoCueSynthWaveform* Region(KfCore::KfOoWaveform* waveform, const std::string& name = "Region")
    {
        auto* region = Add<KfCore::KfOoCueSynthWaveform>(track, name);
        region->SetLinkWaveform(waveform);
        return region;
    }
    Tom::KfTomWaveform* Convert(KfCore::KfOoCueSynthWaveform* region)
    {
        return Kcb::KfMakeKcbWaveform(Item()).ConvertRegion(region);
    }

    KfCore::KfOoCueSynthCue* cue;
    KfCore::KfOoCueSynthTrack* track;
    KfCore::KfOoWaveform* material;
};

TEST_F(KfMakeKcbWaveformTest, PlainRegionsOfOneMaterialShareOneWaveform)
{
    Tom::KfTomWaveform* first = Convert(Region(material, "A"));
    ASSERT_NE(first, nullptr) << ::testing::PrintToString(errors);
    EXPECT_EQ(Convert(Region(material, "B")), first);
    EXPECT_EQ(tomSheet->GetWaveforms().size(), 1u);
    EXPECT_EQ(first->GetNumChannels(), 2);
    EXPECT_EQ(first->GetSamplingRate(), 48000);
    EXPECT_EQ(first->GetNumSamples(), 48000);
    EXPECT_EQ(first->GetLengthMs(), 1000);
    EXPECT_EQ(first->GetLength(), 1000);
    EXPECT_EQ(first->GetLoopFlag(), 1);
    EXPECT_EQ(first->GetGuid(), material->GetOoUniqId());

    // Another material gets its own.
    EXPECT_NE(Convert(Region(Material("Other", 1, 48000, 10), "C")), first);
    EXPECT_EQ(tomSheet->GetWaveforms().size(), 2u);
}

TEST_F(KfMakeKcbWaveformTest, TargetSettingsDecideRateCodecAndStreaming)
{
    material->SetSampleFrames(48001);
    Kcb::InstalledWaveformTargetSettings() = [](const auto&, const auto*, const auto*) {
        return Kcb::KfWaveformTargetSettings{2, 2, 2, 24000};
    };
    KfCore::KfOoCueSynthWaveform* region = Region(material);
    region->SetKwbId_Stream(5);
    Tom::KfTomWaveform* tom = Convert(region);
    ASSERT_NE(tom, nullptr);
    // Rounded half up.
    EXPECT_EQ(tom->GetNumSamples(), 24001);
    EXPECT_EQ(tom->GetEncodeType(), 2);
    EXPECT_EQ(tom->GetStreaming(), 1);
    EXPECT_EQ(tom->GetStreamKwbId(), 5);
    EXPECT_EQ(Item().GetProperties()->StreamWaveformCount, 1);
}

TEST_F(KfMakeKcbWaveformTest, ZeroRatesNeitherDivideNorFail)
{
    EXPECT_EQ(Kcb::ConvertSamples(1000, 0, 48000), 1000);
    material->SetSamplingRate(0);
    Kcb::InstalledWaveformTargetSettings() = [](const auto&, const auto*, const auto*) {
        return Kcb::KfWaveformTargetSettings{1, 1, 2, 0};
    };
    Tom::KfTomWaveform* tom = Convert(Region(material));
    ASSERT_NE(tom, nullptr);
    EXPECT_EQ(tom->GetLengthMs(), 0);
    EXPECT_EQ(Kcb::ConvertSamples(3, 48000, 24000), 2);
}

TEST_F(KfMakeKcbWaveformTest, LoopingWaveformEndsAtItsLoopAndAlignsForItsCodec)
{
    material->SetLoopType(KfCore::KfOoWaveformEncodeParam::LoopType::Loop);
    material->SetLoopStart(1000);
    material->SetLoopEnd(2000);
    Tom::KfTomWaveform* plain = Convert(Region(material));
    ASSERT_NE(plain, nullptr) << ::testing::PrintToString(errors);
    EXPECT_EQ(plain->GetLoopFlag(), 2);
    EXPECT_EQ(plain->GetLength(), -1);
    ASSERT_NE(plain->GetExtensionData(), nullptr);
    EXPECT_EQ(plain->GetExtensionData()->GetLoopStart(), 1000);
    EXPECT_EQ(plain->GetExtensionData()->GetLoopEnd(), 2000);
    EXPECT_EQ(plain->GetNumSamples(), 2000);

    // A loop of 1000 samples in the aligned codec is stretched to 1024.
    auto* target = Add<KfCore::KfOoTargetConfigBase>(root_.get(), "Target");
    target->SetXpamxLoopAdjustFlag(true);
    Item().SetTargetConfig(target);
    Kcb::InstalledWaveformTargetSettings() = [](const auto& waveform, const auto*, const auto*) {
        return Kcb::KfWaveformTargetSettings{3, 1, waveform.GetChannels(), waveform.GetSamplingRate()};
    };
    auto* other = Material("Aligned", 2, 48000, 48000);
    other->SetLoopType(KfCore::KfOoWaveformEncodeParam::LoopType::Loop);
    other->SetLoopStart(1000);
    other->SetLoopEnd(2000);
    Tom::KfTomWaveform* aligned = Convert(Region(other, "Aligned"));
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(aligned->GetExtensionData()->GetLoopStart(), 1024);
    EXPECT_EQ(aligned->GetExtensionData()->GetLoopEnd(), 2048);
    EXPECT_EQ(tomSheet->GetWaveformExtensions().size(), 2u);
}

TEST_F(KfMakeKcbWaveformTest, OutputPortOfTheTrackMustSuitTheMaterial)
{
    auto* port = Add<KfCore::KfOoOutputPort>(root_.get(), "_ambisonics");
    track->SetOutputPort(port);
    EXPECT_EQ(Convert(Region(material)), nullptr);
    EXPECT_FALSE(Succeeded());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("must be placed on the track configured for output port \"_ambisonics\""),
              std::string::npos)
        << errors[0];

    track->SetOutputPort(nullptr);
    material->SetOutputPort(KfCore::KfOoWaveformEncodeParamCommon::MaterialOutputPortType::OBA);
    errors.clear();
    EXPECT_EQ(Convert(Region(material, "Second")), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"_object_based_audio\""), std::string::npos) << errors[0];
    EXPECT_TRUE(tomSheet->GetWaveforms().empty());
}

} // namespace
} // namespace KcbTest
