#include "registry/metadata/MetaKfOoDspFxBuiltinFilters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/utilities/TextAttribute.h"
#include "model/KfOoDspFxBuiltin.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfEditRange.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/registry/metadata/MetaKfOoDspFxBuiltinTestSupport.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const QivTest::KfClassKeysRows kFilterKeys{
    // The stored cut-offs and the biquad's type are written at any value.
    {&TypeInfoOf<KfOoDspFxBiquad>, {"BiquadType", "BiquadCof"}},
    {&TypeInfoOf<KfOoDspFxBandpass>, {"BandPassHi", "BandPassLow"}},
    {&TypeInfoOf<KfOoDspFxEQ>, {}},
    {&TypeInfoOf<KfOoDspFxI3DL2Reverb>, {"ModuleVersion", "PresetType"}},
};

const Qivx::TypeInfo kFloat = Qivx::TypeInfoOfFloat();
const Qivx::TypeInfo kString = Qivx::TypeInfoOfStdString();
const std::vector<std::string> kEffectBases = {"KfOoDspFxBase", "KfOoBase"};

const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

std::vector<std::string> BaseNames(const Qivx::TypeInfo& type)
{
    return ShortClassNames(ClassOf(type).GetRecord().baseTypes);
}

float FloatOf(const Qivx::TypeInfo& type, Qivx::Selka::Selka2Object* object, const char* key)
{
    return ClassOf(type).GetField(key).GetValue<float>(object);
}

// Whether an edit of the field to the value passes its effective editor's range.
bool EditAccepts(const Qivx::TypeInfo& type, const char* key, double value)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldEditorAttribute;
    using Qivx::Zel2::QivKestoForge::KfAttributes::KfEditRange;
    const auto* editor = GetFieldEditorAttribute(ClassOf(type), key);
    const auto range = editor ? KfEditRange::ForField(ClassOf(type).GetField(key), *editor) : std::nullopt;
    return !range || range->Contains(value);
}

class MetaKfOoDspFxBuiltinFiltersTest : public KfMetaTest {};

} // namespace

TEST_F(MetaKfOoDspFxBuiltinFiltersTest, FiltersMatchTheirRows)
{
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxBiquad>(),
                  {{"VendorName", kString, kGetterOnly},
                   {"BiquadType", TypeInfoOf<KfOoDspFxBiquad::BiquadType>(), kSaved},
                   {"BiquadCof", kFloat, kSaved},
                   // Its value type admits 0; the setter turns anything up to 24 into the lowest cut-off.
                   {"BiquadFreq", kFloat, kOmitOnly, "0 .. 24000"},
                   {"BiquadQ", kFloat, kSavedOmit, "0.10 .. 10.00"},
                   {"BiquadGain", kFloat, kSavedOmit, "0.00 .. 5.00"}});
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxBandpass>(),
                  {{"VendorName", kString, kGetterOnly},
                   {"BandPassHi", kFloat, kSaved},
                   {"BandPassHiFreq", kFloat, kOmitOnly, "24 .. 24000"},
                   {"BandPassLow", kFloat, kSaved},
                   {"BandPassLowFreq", kFloat, kOmitOnly, "24 .. 24000"}});
    for (const auto& type : {TypeInfoOf<KfOoDspFxBiquad>(), TypeInfoOf<KfOoDspFxBandpass>()})
        EXPECT_EQ(BaseNames(type), kEffectBases);
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspFxBiquad>()),
              std::vector<std::string>{"LocalizeText \"Biquad\""});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspFxBandpass>()),
              std::vector<std::string>{"LocalizeText \"Bandpass\""});
    // The file names keep their spelling; only the display texts read "Shelf" and "Peaking".
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxBiquad::BiquadType>()),
              (std::vector<std::string>{"0 LowPass \"Low Pass\"", "1 HiPass \"Hi Pass\"", "2 Notch \"Notch\"",
                                        "3 LowShelf \"Low Shelf\"", "4 HiSelf \"Hi Shelf\"",
                                        "5 PeaqingEQ \"Peaking\""}));
}

TEST_F(MetaKfOoDspFxBuiltinFiltersTest, EqualizerAndReverbMatchTheirRows)
{
    const Qivx::TypeInfo eqType = TypeInfoOf<KfOoDspFxEQ::EqType>();
    std::vector<KeyRow> eqRows = {{"VendorName", kString, kGetterOnly}};
    for (const char* band : {"1", "2", "3"}) {
        const std::string n = band;
        eqRows.push_back({"EqType" + n, eqType, kSavedOmit});
        eqRows.push_back({"Frequency" + n, kFloat, kSavedOmit, "0 .. 24000"});
        eqRows.push_back({"Q" + n, kFloat, kSavedOmit, "0.10 .. 10.00"});
        eqRows.push_back({"Gain" + n, kFloat, kSavedOmit, "-48.00 .. 48.00"});
    }
    ExpectOwnKeys(TypeInfoOf<KfOoDspFxEQ>(), eqRows);
    EXPECT_EQ(DescribeEnum(eqType), (std::vector<std::string>{"0 LowShelf \"Low Shelf\"", "1 HiSelf \"Hi Shelf\"",
                                                              "2 PeaqingEQ \"Peaking\""}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspFxEQ>()),
              (std::vector<std::string>{"LocalizeText \"3-Bands EQ\"", "CategoryDisplay 51", "CategoryDisplay 52",
                                        "CategoryDisplay 53"}));

    ExpectOwnKeys(TypeInfoOf<KfOoDspFxI3DL2Reverb>(),
                  {{"VendorName", kString, kGetterOnly},
                   {"ModuleVersion", TypeInfoOf<KfOoDspFxI3DL2Reverb::MODULE_VERSION>(), kSaved},
                   {"PresetType", TypeInfoOf<KfOoDspFxI3DL2Reverb::REVERB_PRESET>(), kSaved},
                   {"Room", kFloat, kSavedOmit, "-10000 .. 0"},
                   {"RoomHF", kFloat, kSavedOmit, "-10000 .. 0"},
                   {"DecayTime", kFloat, kSavedOmit, "0.10 .. 20.00 from 0.10000000149011612..20"},
                   {"DecayHFRatio", kFloat, kSavedOmit, "0.10 .. 2.00 from 0.10000000149011612..2"},
                   {"Reflections", kFloat, kSavedOmit, "-10000 .. 1000"},
                   {"ReflectionsDelay", kFloat, kSavedOmit, "0.000 .. 0.300 from 0..0.30000001192092896"},
                   {"Reverb", kFloat, kSavedOmit, "-10000 .. 2000"},
                   {"ReverbDelay", kFloat, kSavedOmit, "0.000 .. 0.100 from 0..0.10000000149011612"},
                   {"Diffusion", kFloat, kSavedOmit, "0 .. 100"},
                   {"Density", kFloat, kSavedOmit, "0 .. 100"},
                   {"HFReference", kFloat, kSavedOmit, "20 .. 20000"},
                   {"FrontInput", kFloat, kSavedOmit, "-10000 .. 0"},
                   {"RearInput", kFloat, kSavedOmit, "-10000 .. 0"},
                   {"CenterInput", kFloat, kSavedOmit, "-10000 .. 0"},
                   {"FrontOutput", kFloat, kSavedOmit, "-10000 .. 0"},
                   {"RearOutput", kFloat, kSavedOmit, "-10000 .. 0"},
                   {"CenterOutput", kFloat, kSavedOmit, "-10000 .. 0"}});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspFxI3DL2Reverb>()),
              (std::vector<std::string>{"LocalizeText \"I3DL2 Reverb\"", "CategoryDisplay 2"}));
    // Version names carry a blank, and there is no version 0.
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoDspFxI3DL2Reverb::MODULE_VERSION>()),
              (std::vector<std::string>{"1 Version 1 \"Version 1\"", "2 Version 2 \"Version 2\""}));
    const std::vector<std::string> presets = DescribeEnum(TypeInfoOf<KfOoDspFxI3DL2Reverb::REVERB_PRESET>());
    ASSERT_EQ(presets.size(), 29u);
    EXPECT_EQ(presets[7], "7 CONCERT_HALL");
    EXPECT_EQ(presets[28], "28 PLATE");
    for (const auto& type : {TypeInfoOf<KfOoDspFxEQ>(), TypeInfoOf<KfOoDspFxI3DL2Reverb>()})
        EXPECT_EQ(BaseNames(type), kEffectBases);
}

TEST_F(MetaKfOoDspFxBuiltinFiltersTest, CutOffInHertzIsConvertedToAndFromTheStoredPosition)
{
    const Qivx::TypeInfo biquadType = TypeInfoOf<KfOoDspFxBiquad>();
    OwnedTree biquad(AddNode<KfOoDspFxBiquad>(nullptr, "Biquad"));
    const Qivx::Reflection::Field& frequency = ClassOf(biquadType).GetField("BiquadFreq");

    frequency.SetValue(biquad.get(), 1000.0f);
    EXPECT_NEAR(FloatOf(biquadType, biquad.get(), "BiquadCof"), 0.53993f, 1e-5f);
    EXPECT_EQ(FloatOf(biquadType, biquad.get(), "BiquadFreq"), 1000.0f);
    ClassOf(biquadType).GetField("BiquadCof").SetValue(biquad.get(), 0.5f);
    EXPECT_EQ(FloatOf(biquadType, biquad.get(), "BiquadFreq"), 759.0f);

    // 10 Hz passes the edit range and lands on the lowest cut-off.
    EXPECT_TRUE(EditAccepts(biquadType, "BiquadFreq", 10.0));
    frequency.SetValue(biquad.get(), 10.0f);
    EXPECT_EQ(FloatOf(biquadType, biquad.get(), "BiquadCof"), 0.0f);
    EXPECT_EQ(FloatOf(biquadType, biquad.get(), "BiquadFreq"), 24.0f);
    const std::string element = WrittenElement(biquad.get());
    EXPECT_TRUE(WritesAttribute(element, "BiquadCof")) << element;
    EXPECT_FALSE(WritesAttribute(element, "BiquadFreq")) << element;

    const Qivx::TypeInfo bandpassType = TypeInfoOf<KfOoDspFxBandpass>();
    OwnedTree bandpass(AddNode<KfOoDspFxBandpass>(nullptr, "Bandpass"));
    EXPECT_FALSE(EditAccepts(bandpassType, "BandPassLowFreq", 10.0));
    EXPECT_FALSE(EditAccepts(bandpassType, "BandPassHiFreq", 30000.0));
    ClassOf(bandpassType).GetField("BandPassHiFreq").SetValue(bandpass.get(), 30000.0f);
    EXPECT_EQ(FloatOf(bandpassType, bandpass.get(), "BandPassHi"), 1.0f);
    EXPECT_EQ(FloatOf(bandpassType, bandpass.get(), "BandPassHiFreq"), 24000.0f);
    // Each Hz key stores its own position, even a lower cut-off above the upper one.
    ClassOf(bandpassType).GetField("BandPassHiFreq").SetValue(bandpass.get(), 500.0f);
    ClassOf(bandpassType).GetField("BandPassLowFreq").SetValue(bandpass.get(), 2000.0f);
    EXPECT_EQ(FloatOf(bandpassType, bandpass.get(), "BandPassHiFreq"), 500.0f);
    EXPECT_EQ(FloatOf(bandpassType, bandpass.get(), "BandPassLowFreq"), 2000.0f);
    EXPECT_TRUE(XmlRoundTrip(bandpass.get()));
}

TEST_F(MetaKfOoDspFxBuiltinFiltersTest, EqualizerWritesOnlyBandValuesThatDifferFromItsDefaultBands)
{
    OwnedTree eq(AddNode<KfOoDspFxEQ>(nullptr, "EQ"));
    auto* bands = static_cast<KfOoDspFxEQ*>(eq.get());
    bands->SetEqType2(KfOoDspFxEQ::EqType::PeaqingEQ);
    bands->SetEqType1(KfOoDspFxEQ::EqType::PeaqingEQ);
    bands->SetGain2(3.0f);
    EXPECT_EQ(WrittenElement(eq.get()), R"(<Selka SelkaName="EQ" EqType1="PeaqingEQ" Gain2="3" )"
                                        R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxEQ"/)");
    const auto* category = static_cast<Qivx::CategoryAttribute*>(
        ClassOf(TypeInfoOf<KfOoDspFxEQ>()).GetFieldAttribute("Frequency2", TypeInfoOf<Qivx::CategoryAttribute>()));
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->Category(), "EQ 2");

    // The band rows are built from the band's number; the third type's texts differ.
    const Qivx::ClassTypeInfo& eqClass = ClassOf(TypeInfoOf<KfOoDspFxEQ>());
    EXPECT_EQ(DisplayOf(eqClass, "Frequency1"),
              "103 100 86 \"EQ1 Frequency Hz\" \"Frequency of EQ1 (0 - 24000 [Hz])\"");
    EXPECT_EQ(DisplayOf(eqClass, "Q2"), "119 100 92 \"EQ2 Q-Factor\" \"EQ2 Q-Factor (0.10 - 10.00)\"");
    EXPECT_EQ(DisplayOf(eqClass, "EqType3"), "121 100 7 \"EQ3 Type 3\" \"Type of EQ3 \"");
    EXPECT_EQ(DisplayOf(eqClass, "Gain3"), "125 100 36 \"EQ3 Gain\" \"EQ3 Gain (-48.00 - 48.00 [dB])\"");
}

TEST_F(MetaKfOoDspFxBuiltinFiltersTest, ReverbPresetIsStoredAloneAndVersionsAreReadByTheirNames)
{
    ReadFile file(ProjectFile(R"(<Selka SelkaName="Reverb" ModuleVersion="Version 2" PresetType="CONCERT_HALL" )"
                              R"(Reverb="-500" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxI3DL2Reverb"/>)"));
    ASSERT_NE(file.Top(), nullptr) << file.Reports();
    EXPECT_EQ(file.Reports(), "");
    const auto* reverb = static_cast<KfOoDspFxI3DL2Reverb*>(file.Top());
    EXPECT_EQ(reverb->GetModuleVersion(), KfOoDspFxI3DL2Reverb::MODULE_VERSION::Version2);
    EXPECT_EQ(reverb->GetPresetType(), KfOoDspFxI3DL2Reverb::REVERB_PRESET::CONCERT_HALL);
    // The preset changes no parameter.
    EXPECT_EQ(reverb->GetRoom(), -1000.0f);
    EXPECT_EQ(reverb->GetDecayTime(), 1.49f);
    EXPECT_EQ(WrittenElement(file.Top()),
              R"(<Selka SelkaName="Reverb" ModuleVersion="Version 2" PresetType="CONCERT_HALL" Reverb="-500" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspFxI3DL2Reverb"/)");
    EXPECT_EQ(
        ClassOf(TypeInfoOf<KfOoDspFxI3DL2Reverb>()).GetFieldAttribute("Room", TypeInfoOf<Qivx::CategoryAttribute>()),
        nullptr);
}
