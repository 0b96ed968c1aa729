#include "registry/metadata/MetaKfOoDspFxBandEQ.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/DspMetaSupport.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

// A band's number and frequency are written whatever their values.
const KfClassKeysRows kBandEqKeys{
    {&TypeInfoOf<KfOoDspFx32BandEQ>, {}},
    {&TypeInfoOf<KfOoDspFx32BandEQFilter>, {"FilterNumber", "Frequency"}},
    {&TypeInfoOf<KfOoDspFxChannelSplitEQ>, {}},
    {&TypeInfoOf<KfOoDspFxChannelSplitEQFilter>, {"FilterNumber", "Frequency"}},
};

const std::vector<std::string> kChannelKeys = {"ApplyL",   "ApplyR",   "ApplyC",   "ApplyLFE", "ApplyLs",  "ApplyRs",
                                               "ApplyLb",  "ApplyRb",  "ApplyLtf", "ApplyRtf", "ApplyLtb", "ApplyRtb",
                                               "ApplyEX1", "ApplyEX2", "ApplyEX3", "ApplyEX4"};

class MetaKfOoDspFxBandEQTest : public KfMetaTest {};

const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

std::vector<KeyRow> BandRows()
{
    return {{"FilterNumber", Qivx::TypeInfoOfInt(), kSaved},
            {"UseFilter", Qivx::TypeInfoOfBool(), kSavedOmit},
            {"FilterType", TypeInfoOf<KfDspFxEqBandBase::FilterType>(), kSavedOmit},
            {"Frequency", Qivx::TypeInfoOfInt(), kSaved, "0 .. 24000"},
            {"Gain", Qivx::TypeInfoOfFloat(), kSavedOmit, "-24.00 .. 24.00"},
            {"Q", Qivx::TypeInfoOfFloat(), kSavedOmit, "0.10 .. 10.00"},
            {"DisplayName", Qivx::TypeInfoOfStdString(), kNotSaved}};
}

// An equalizer with bands whose filters are on or off as given, and a child
// of each class that must not count.
template <class Eq, class Band, class OtherBand>
OwnedTree EqualizerWithBands(const std::vector<bool>& useFilter)
{
    OwnedTree eq(AddNode<Eq>(nullptr, "Eq"));
    for (std::size_t i = 0; i < useFilter.size(); ++i)
        AddNode<Band>(eq.get(), "Band" + std::to_string(i + 1))->SetUseFilter(useFilter[i]);
    AddNode<OtherBand>(eq.get(), "Other")->SetUseFilter(true);
    AddNode<KfOoDspFxParamBase>(eq.get(), "Part");
    return eq;
}

} // namespace

TEST_F(MetaKfOoDspFxBandEQTest, EqualizersAndBandsRegisterTheirKeys)
{
    for (const Qivx::TypeInfo& type : {TypeInfoOf<KfOoDspFx32BandEQ>(), TypeInfoOf<KfOoDspFxChannelSplitEQ>()}) {
        SCOPED_TRACE(ShortClassNames({type}).front());
        ExpectOwnKeys(type, {{"VendorName", Qivx::TypeInfoOfStdString(), kGetterOnly},
                             {"ActiveFilterCount", Qivx::TypeInfoOfInt(), kGetterOnly},
                             {"SideChainInputBus", TypeInfoOf<KfOoDspBus*>(), kSavedOmit}});
        EXPECT_EQ(ShortClassNames(ClassOf(type).GetRecord().baseTypes),
                  (std::vector<std::string>{"KfOoDspFxCustomPluginKsr", "KfOoDspFxCustomPlugin",
                                            "KfOoDspFxSideChainInput", "KfOoDspFxBase", "KfOoBase"}));
    }
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspFx32BandEQ>()),
              std::vector<std::string>{"LocalizeText \"32-Bands EQ\""});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspFxChannelSplitEQ>()),
              std::vector<std::string>{"LocalizeText \"ChannelSplit EQ\""});

    ExpectOwnKeys(TypeInfoOf<KfOoDspFx32BandEQFilter>(), BandRows());
    std::vector<KeyRow> splitRows = BandRows();
    for (const std::string& key : kChannelKeys)
        splitRows.push_back({key, Qivx::TypeInfoOfBool(), kSavedOmit});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxChannelSplitEQFilter>(), splitRows);
    for (const Qivx::TypeInfo& type :
         {TypeInfoOf<KfOoDspFx32BandEQFilter>(), TypeInfoOf<KfOoDspFxChannelSplitEQFilter>()}) {
        EXPECT_EQ(ShortClassNames(ClassOf(type).GetRecord().baseTypes),
                  (std::vector<std::string>{"KfOoDspFxParamBase", "KfOoBase"}));
        EXPECT_EQ(DescribeClassAttributes(type), std::vector<std::string>{});
    }

    // Lb shares its place with Rs; the channels after it follow on from 12.
    std::vector<int> orders;
    for (const std::string& key : kChannelKeys)
        orders.push_back(Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldDisplayAttribute(
                             ClassOf(TypeInfoOf<KfOoDspFxChannelSplitEQFilter>()), key)
                             ->DisplayOrder);
    EXPECT_EQ(orders, (std::vector<int>{6, 7, 8, 9, 10, 11, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));

    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfDspFxEqBandBase::FilterType>()),
              (std::vector<std::string>{"0 LowShelf \"Low Shelf\"", "1 HiShelf \"Hi Shelf\"",
                                        "2 Peaking \"Peaking\""}));
}

// Only bands of the equalizer's own class with their filter on count.
TEST_F(MetaKfOoDspFxBandEQTest, ActiveFilterCountCountsOnlyActiveBandsOfTheEqualizersOwnClass)
{
    struct Case {
        std::vector<bool> useFilter;
        int expected;
    };
    const Case cases[] = {{{}, 0}, {{true, false, true}, 2}, {{false}, 0}, {{true, true, true, true}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        OwnedTree eq32 = EqualizerWithBands<KfOoDspFx32BandEQ, KfOoDspFx32BandEQFilter, KfOoDspFxChannelSplitEQFilter>(
            c.useFilter);
        OwnedTree split =
            EqualizerWithBands<KfOoDspFxChannelSplitEQ, KfOoDspFxChannelSplitEQFilter, KfOoDspFx32BandEQFilter>(
                c.useFilter);
        for (Qivx::Selka::Selka2Object* eq : {eq32.get(), split.get()}) {
            const Qivx::ClassTypeInfo& classInfo = ClassOf(eq->GetTypeInfo());
            EXPECT_EQ(classInfo.GetField("ActiveFilterCount").GetValue<int>(eq), c.expected) << classInfo.GetName();
            EXPECT_FALSE(WritesAttribute(WrittenElement(eq), "ActiveFilterCount"));
        }
    }
}

TEST_F(MetaKfOoDspFxBandEQTest, NewBandWritesItsNumberAndFrequencyAndChangesByName)
{
    OwnedTree band(AddNode<KfOoDspFxChannelSplitEQFilter>(nullptr, "Band1"));
    EXPECT_EQ(WrittenElement(band.get()),
              R"(<Selka SelkaName="Band1" FilterNumber="1" Frequency="24000" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxChannelSplitEQFilter"/)");
    auto& filter = static_cast<KfOoDspFxChannelSplitEQFilter&>(*band);
    filter.SetFilterType(KfDspFxEqBandBase::FilterType::LowShelf);
    filter.SetApplyLFE(false);
    filter.SetApplyEx4(false);
    const std::string element = WrittenElement(band.get());
    for (const char* text : {R"(FilterType="LowShelf")", R"(ApplyLFE="False")", R"(ApplyEX4="False")"})
        EXPECT_NE(element.find(text), std::string::npos) << text << " in " << element;
}

// Edits are held to the ranges of the value types; a project file is not.
TEST_F(MetaKfOoDspFxBandEQTest, EditsAreRangeCheckedButFileValuesAreTakenAsTheyAre)
{
    struct Case {
        const char* key;
        double value;
        bool accepted;
    };
    const Case cases[] = {
        {"Frequency", 24000, true}, {"Frequency", 30000, false}, {"Frequency", -1, false},
        {"Gain", -24, true},        {"Gain", 30, false},         {"Q", 0.1, true},
        {"Q", 0.05, false},         {"Q", 10.01, false},
        // No display, hence no editor.
        {"FilterNumber", 1, false},
    };
    for (const Qivx::TypeInfo& type :
         {TypeInfoOf<KfOoDspFx32BandEQFilter>(), TypeInfoOf<KfOoDspFxChannelSplitEQFilter>()}) {
        for (const Case& c : cases)
            EXPECT_EQ(EditAccepts(type, c.key, c.value), c.accepted) << c.key << " " << c.value;
    }

    ReadFile file(ElementFile(KfOoDspFx32BandEQFilter::kTypeName, R"(Frequency="30000" Gain="30" Q="0.05")"));
    EXPECT_EQ(file.Reports(), "");
    auto* band = dynamic_cast<KfOoDspFx32BandEQFilter*>(file.Top());
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->GetFrequency(), 30000);
    EXPECT_EQ(band->GetGain(), 30.0f);
    EXPECT_EQ(band->GetQ(), 0.05f);
}
