#include "registry/metadata/MetaKfOoPreviewConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoPreset.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const QivTest::KfClassKeysRows kPreviewConfigKeys{{&TypeInfoOf<KfOoPreviewConfig>, {}}};

class MetaKfOoPreviewConfigTest : public KfMetaTest {};

TEST_F(MetaKfOoPreviewConfigTest, LimitsMatchTheirRowsAndRanges)
{
    const Qivx::TypeInfo kInt = Qivx::TypeInfoOfInt();
    const Qivx::TypeInfo kFloat = Qivx::TypeInfoOfFloat();
    ExpectOwnKeys(TypeInfoOf<KfOoPreviewConfig>(),
                  {{"KestoExMaxVirtualVoices", kInt, kGetterOnly},
                   {"KestoExMaxParameterBlocks", kInt, kSavedOmit, "0 .. 2048"},
                   {"KestoExMaxVoiceLimitGroups", kInt, kSavedOmit, "0 .. 100"},
                   {"KestoExMaxCategories", kInt, kSavedOmit, "0 .. 100"},
                   {"KestoExCategoriesPerPlayback", kInt, kSavedOmit, "0 .. 16"},
                   {"KestoExMaxSequences", kInt, kSavedOmit, "0 .. 1000"},
                   {"KestoExMaxTracks", kInt, kSavedOmit, "0 .. 2000"},
                   {"KestoExMaxTrackItems", kInt, kSavedOmit, "0 .. 4000"},
                   {"KestoExMaxFaders", kInt, kSavedOmit, "0 .. 16"},
                   {"KestoExMaxPitch", kFloat, kSavedOmit, "1200 .. 22000"},
                   {"KestoExMaxNsrVoices", kInt, kSavedOmit, "0 .. 1000"},
                   {"XPAMXMaxVoices", kInt, kSavedOmit, "0 .. 1000"},
                   {"XPAMXMaxInputChannels", kInt, kSavedOmit, "1 .. 64"},
                   {"XPAMXOutputChannels", kInt, kSavedOmit, "1 .. 64"},
                   {"XPAMXMaxSamplingRate", kInt, kSavedOmit, "22050 .. 98000"},
                   {"XPAMXOutputSamplingRate", kInt, kSavedOmit, "22050 .. 98000"},
                   {"KsrServerFrequency", kFloat, kSavedOmit, "60 .. 240"},
                   {"KsrOutputChannels", kInt, kSavedOmit, "1 .. 64"},
                   {"KsrNumBuses", kInt, kSavedOmit, "1 .. 64"},
                   {"KsrOutputSamplingRate", kInt, kSavedOmit, "22050 .. 98000"},
                   {"KsrSoundRendererType", TypeInfoOf<KfOoPreviewConfig::KestoSoundRendererType>(), kSavedOmit},
                   {"KsrMaxRacks", kInt, kSavedOmit, "1 .. 8"}});
    // "Hardware 1" repeats the value of "Native", which keeps it.
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoPreviewConfig::KestoSoundRendererType>()),
              (std::vector<std::string>{"0 Any \"Any\"", "1 Native \"Native\"", "2 KSR \"KSR\"",
                                        "5 Hardware 2 \"Hardware 2\"", "9 Hardware 3 \"Hardware 3\"",
                                        "13 Hardware 4 \"Hardware 4\""}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoPreviewConfig>()),
              (std::vector<std::string>{"LocalizeText \"Kesto Preview Config\"",
                                        "ObjectDisplay 31 100 \"PreviewConfig\" \"\"", "CategoryDisplay 95",
                                        "CategoryDisplay 96", "CategoryDisplay 97"}));
}

TEST_F(MetaKfOoPreviewConfigTest, ReadsChangedLimitsAndKeepsTheComputedOneAndUnknownRenderers)
{
    OwnedTree fresh(AddNode<KfOoPreviewConfig>(nullptr, "Preview"));
    // Defaults beyond a limit's range are kept and left out like any other.
    EXPECT_EQ(WrittenElement(fresh.get()),
              R"(<Selka SelkaName="Preview" SelkaType="Qivx.QivKestoForge.KfCore.KfOoPreviewConfig"/)");

    ReadFile read(ProjectFile(R"(<Selka SelkaName="Preview" KestoExMaxSequences="300" KestoExMaxVirtualVoices="5" )"
                              R"(KsrSoundRendererType="Hardware 3" )"
                              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoPreviewConfig"/>)"));
    ASSERT_NE(read.Top(), nullptr);
    EXPECT_EQ(read.Reports(), "");
    const auto* config = static_cast<const KfOoPreviewConfig*>(read.Top());
    EXPECT_EQ(config->GetKestoExMaxSequences(), 300);
    EXPECT_EQ(config->GetKestoExMaxVirtualVoices(), KfOoPreviewConfig().GetKestoExMaxVirtualVoices());
    EXPECT_EQ(static_cast<int>(config->GetKsrSoundRendererType()), 9);

    // A renderer name no entry keeps fails for that field alone.
    ReadFile hardwareOne(ProjectFile(R"(<Selka SelkaName="Preview" KestoExMaxTracks="100" )"
                                     R"(KsrSoundRendererType="Hardware 1" )"
                                     R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoPreviewConfig"/>)"));
    ASSERT_NE(hardwareOne.Top(), nullptr);
    EXPECT_NE(hardwareOne.Reports(), "");
    const auto* kept = static_cast<const KfOoPreviewConfig*>(hardwareOne.Top());
    EXPECT_EQ(kept->GetKsrSoundRendererType(), KfOoPreviewConfig::KestoSoundRendererType::Native);
    EXPECT_EQ(kept->GetKestoExMaxTracks(), 100);
}

}  // namespace
