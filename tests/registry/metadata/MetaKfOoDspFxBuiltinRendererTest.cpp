#include "registry/metadata/MetaKfOoDspFxBuiltinRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/registry/metadata/MetaKfOoDspFxBuiltinTestSupport.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const QivTest::KfClassKeysRows kRendererKeys{
    {&TypeInfoOf<KfOoDspFxComp>, {}},
    {&TypeInfoOf<KfOoDspFxLimiter>, {}},
    {&TypeInfoOf<KfOoDspFxMatrix>, {}},
    {&TypeInfoOf<KfOoDspFxMatrix16>, {}},
    {&TypeInfoOf<KfOoDspFxSurrounder>, {}},
};

const Qivx::TypeInfo kFloat = Qivx::TypeInfoOfFloat();
const Qivx::TypeInfo kList = TypeInfoOf<FloatFieldValues>();
const KeyRow kVendorName{"VendorName", Qivx::TypeInfoOfStdString(), kGetterOnly};
const KeyRow kSideChain{"SideChainInputBus", TypeInfoOf<KfOoDspBus*>(), kSavedOmit};

const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

// The keys written for the object's own element, besides its name and type.
std::vector<std::string> WrittenKeys(Qivx::Selka::Selka2Object* object, const std::vector<std::string>& candidates)
{
    std::vector<std::string> keys;
    const std::string element = WrittenElement(object);
    for (const std::string& key : candidates) {
        if (WritesAttribute(element, key))
            keys.push_back(key);
    }
    return keys;
}

class MetaKfOoDspFxBuiltinRendererTest : public KfMetaTest {};

} // namespace

TEST_F(MetaKfOoDspFxBuiltinRendererTest, CompressorAndLimiterKeepBareTypedFields)
{
    // Neither registers a vendor name or a side-chain bus of its own.
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxComp>(),
                  {{"Threshold", kFloat, kSavedOmit},
                   {"Ratio", kFloat, kSavedOmit},
                   {"AttackTime", kFloat, kSavedOmit},
                   {"ReleaseTime", kFloat, kSavedOmit},
                   {"Gain", kFloat, kSavedOmit},
                   {"SurroundLink", kFloat, kSavedOmit},
                   {"EqType", TypeInfoOf<KfOoDspFxComp::EqType>(), kSavedOmit},
                   {"Frequency", kFloat, kSavedOmit},
                   {"Q", kFloat, kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxLimiter>(),
                  {{"LimiterType", TypeInfoOf<KfOoDspFxLimiter::LimiterType>(), kSavedOmit},
                   {"Threshold", kFloat, kSavedOmit},
                   {"AttackTime", kFloat, kSavedOmit},
                   {"ReleaseTime", kFloat, kSavedOmit},
                   {"Gain", kFloat, kSavedOmit},
                   {"SurroundLink", kFloat, kSavedOmit}});
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxComp::EqType>()),
              (std::vector<std::string>{"0 Off \"Off\"", "1 LowPass \"Low Pass\"", "2 HiPass \"Hi Pass\"",
                                        "3 BandPass \"Band Pass\"", "4 Notch \"Notch\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxLimiter::LimiterType>()),
              (std::vector<std::string>{"0 Peak \"Peak\"", "1 RMS \"RMS\""}));

    OwnedTree compressor(AddNode<KfOoDspFxComp>(nullptr, "Comp"));
    auto* comp = static_cast<KfOoDspFxComp*>(compressor.get());
    comp->SetQ(0.6f);
    comp->SetEqType(KfOoDspFxComp::EqType::Notch);
    EXPECT_EQ(WrittenKeys(compressor.get(), {"Q", "EqType"}), std::vector<std::string>{"EqType"});
    comp->SetQ(0.61f);
    EXPECT_EQ(WrittenKeys(compressor.get(), {"Q", "EqType"}), (std::vector<std::string>{"Q", "EqType"}));
}

TEST_F(MetaKfOoDspFxBuiltinRendererTest, MatricesAndSurrounderMatchTheirRows)
{
    std::vector<KeyRow> levels = {kVendorName};
    for (int from = 0; from < 8; ++from) {
        for (int to = 0; to < 8; ++to)
            levels.push_back({"Io" + std::to_string(from) + std::to_string(to), kFloat, kSavedOmit});
    }
    levels.push_back(kSideChain);
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxMatrix>(), levels);

    std::vector<KeyRow> rows = {kVendorName};
    for (int row = 0; row < 16; ++row)
        rows.push_back({"Routing" + std::to_string(row), kList, kSavedOmit});
    rows.push_back(kSideChain);
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxMatrix16>(), rows);

    ExpectOwnKeys(TypeInfoOf<KfOoDspFxSurrounder>(),
                  {kVendorName,
                   {"ConfigMaxDelayTime", kFloat, kSavedOmit},
                   {"DelayTime", kFloat, kSavedOmit},
                   {"Gain", kFloat, kSavedOmit},
                   {"FrontGain", kFloat, kSavedOmit},
                   {"SurroundGain", kFloat, kSavedOmit},
                   {"Mode", TypeInfoOf<KfOoDspFxSurrounder::Mode>(), kSavedOmit},
                   {"FrontBand1", kList, kSavedOmit},
                   {"FrontBand2", kList, kSavedOmit},
                   {"FrontBand3", kList, kSavedOmit},
                   {"SurroundBand1", kList, kSavedOmit},
                   {"SurroundBand2", kList, kSavedOmit},
                   {"SurroundBand3", kList, kSavedOmit},
                   kSideChain});
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxSurrounder::Mode>()),
              (std::vector<std::string>{"0 EnumMode_Straight \"Straight\"", "1 EnumMode_Cross \"Cross\"",
                                        "2 EnumMode_Matrix \"Matrix\""}));

    const struct {
        Qivx::TypeInfo type;
        const char* name;
    } classes[] = {{TypeInfoOf<KfOoDspFxComp>(), "Compressor"},
                   {TypeInfoOf<KfOoDspFxLimiter>(), "Limiter"},
                   {TypeInfoOf<KfOoDspFxMatrix>(), "Matrix"},
                   {TypeInfoOf<KfOoDspFxMatrix16>(), "Matrix16"},
                   {TypeInfoOf<KfOoDspFxSurrounder>(), "Surrounder"}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortClassNames(ClassOf(c.type).GetRecord().baseTypes),
                  (std::vector<std::string>{"KfOoDspFxCustomPluginKsr", "KfOoDspFxCustomPlugin",
                                            "KfOoDspFxSideChainInput", "KfOoDspFxBase", "KfOoBase"}));
        EXPECT_EQ(DescribeClassAttributes(c.type),
                  std::vector<std::string>{"LocalizeText \"" + std::string(c.name) + "\""});
    }
}

TEST_F(MetaKfOoDspFxBuiltinRendererTest, SideChainBusKeyFindsEachEffectsOwnRecordOrTheSideChainBases)
{
    for (const auto& type : {TypeInfoOf<KfOoDspFxMatrix>(), TypeInfoOf<KfOoDspFxMatrix16>(),
                             TypeInfoOf<KfOoDspFxSurrounder>()}) {
        SCOPED_TRACE(Qivx::GetClassName(type));
        EXPECT_EQ(DisplayOf(ClassOf(type), "SideChainInputBus"), "1000 200 0 \"Side Chain Input\" \"\"");
    }
    // The compressor and the limiter answer with whatever the side-chain base registers.
    bool baseFound = false;
    const auto* baseField = &ClassOf(TypeInfoOf<KfOoDspFxSideChainInput>()).FindField("SideChainInputBus", baseFound);
    for (const auto& type : {TypeInfoOf<KfOoDspFxComp>(), TypeInfoOf<KfOoDspFxLimiter>()}) {
        SCOPED_TRACE(Qivx::GetClassName(type));
        bool found = false;
        const auto* field = &ClassOf(type).FindField("SideChainInputBus", found);
        EXPECT_EQ(found, baseFound);
        if (found && baseFound) {
            EXPECT_EQ(field, baseField);
        }
    }

    // The own record reaches the same bus as the side-chain accessors.
    OwnedTree setting(AddNode<KfOoBase>(nullptr, "Setting"));
    auto* bus = AddNode<KfOoDspBus>(setting.get(), "Bus");
    auto* surrounder = AddNode<KfOoDspFxSurrounder>(bus, "Surrounder");
    ClassOf(TypeInfoOf<KfOoDspFxSurrounder>()).GetField("SideChainInputBus").SetValue<KfOoDspBus*>(surrounder, bus);
    EXPECT_EQ(surrounder->GetSideChainInputBus(), bus);
    EXPECT_TRUE(WritesAttribute(WrittenElement(surrounder), "SideChainInputBus"));
    EXPECT_NE(WrittenElement(surrounder).find(R"(SideChainInputBus="/Setting/Bus")"), std::string::npos)
        << WrittenElement(surrounder);
}

TEST_F(MetaKfOoDspFxBuiltinRendererTest, MatrixLevelsAreWrittenWhereTheyLeaveTheIdentity)
{
    OwnedTree matrix(AddNode<KfOoDspFxMatrix>(nullptr, "Matrix"));
    const Qivx::ClassTypeInfo& levels = ClassOf(TypeInfoOf<KfOoDspFxMatrix>());
    levels.GetField("Io01").SetValue(matrix.get(), 0.5f);
    levels.GetField("Io22").SetValue(matrix.get(), 0.0f);
    // No range applies to the levels.
    levels.GetField("Io76").SetValue(matrix.get(), -0.25f);
    EXPECT_EQ(WrittenElement(matrix.get()), R"(<Selka SelkaName="Matrix" Io01="0.5" Io22="0" Io76="-0.25" )"
                                            R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxMatrix"/)");
    EXPECT_EQ(static_cast<KfOoDspFxMatrix*>(matrix.get())->GetIo76(), -0.25f);
    EXPECT_FALSE(levels.HasField("Io08"));
    EXPECT_FALSE(levels.HasField("io00"));

    // Names and descriptions are built from the channels; Io07 alone reads "Level".
    EXPECT_EQ(DisplayOf(levels, "Io01"), "101 200 0 \"io01\" \"L -> R level (0.00 - 1.00)\"");
    EXPECT_EQ(DisplayOf(levels, "Io07"), "107 200 0 \"io07\" \"L -> Ex2 Level (0.00 - 1.00)\"");
    EXPECT_EQ(DisplayOf(levels, "Io17"), "127 200 0 \"io17\" \"R -> Ex2 level (0.00 - 1.00)\"");
    EXPECT_EQ(DisplayOf(levels, "Io76"), "246 200 0 \"io76\" \"Ex2 -> Ex1 level (0.00 - 1.00)\"");
}

TEST_F(MetaKfOoDspFxBuiltinRendererTest, ChangingOneRowOrBandWritesThatListAloneAndWhole)
{
    OwnedTree matrix(AddNode<KfOoDspFxMatrix16>(nullptr, "Matrix16"));
    auto* rows = static_cast<KfOoDspFxMatrix16*>(matrix.get());
    FloatFieldValues row5 = rows->GetRouting5();
    ASSERT_EQ(row5.size(), 16u);
    row5[2].value = 0.5f;
    rows->SetRouting5(row5);
    // A short list is kept as given.
    rows->SetRouting9({{"IO0909", 0.25f}});
    std::vector<std::string> routingKeys;
    for (int row = 0; row < 16; ++row)
        routingKeys.push_back("Routing" + std::to_string(row));
    EXPECT_EQ(WrittenKeys(matrix.get(), routingKeys), (std::vector<std::string>{"Routing5", "Routing9"}));
    const std::string element = WrittenElement(matrix.get());
    EXPECT_NE(element.find("&quot;IO0502&quot;=0.5"), std::string::npos) << element;
    EXPECT_NE(element.find("&quot;IO0515&quot;="), std::string::npos) << element;
    EXPECT_TRUE(XmlRoundTrip(matrix.get()));

    OwnedTree surrounder(AddNode<KfOoDspFxSurrounder>(nullptr, "Surrounder"));
    auto* bands = static_cast<KfOoDspFxSurrounder*>(surrounder.get());
    FloatFieldValues band = bands->GetFrontBand2();
    ASSERT_EQ(band.size(), 5u);
    ASSERT_EQ(band[4].key, "Gain");
    band[4].value = 3.0f;
    bands->SetFrontBand2(band);
    bands->SetMode(KfOoDspFxSurrounder::Mode::EnumMode_Straight);
    const std::vector<std::string> bandKeys = {"FrontBand1",    "FrontBand2",    "FrontBand3", "SurroundBand1",
                                               "SurroundBand2", "SurroundBand3", "Mode"};
    EXPECT_EQ(WrittenKeys(surrounder.get(), bandKeys), (std::vector<std::string>{"FrontBand2", "Mode"}));
    const std::string written = WrittenElement(surrounder.get());
    EXPECT_NE(written.find(R"(FrontBand2="&quot;Enable&quot;=1,&quot;Type&quot;=2,&quot;Frequency&quot;=758.95,)"
                           R"(&quot;Quality&quot;=1,&quot;Gain&quot;=3")"),
              std::string::npos)
        << written;
    EXPECT_TRUE(XmlRoundTrip(surrounder.get()));
}
