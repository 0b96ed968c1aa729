#include "registry/metadata/MetaKfOoSoundProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/Selka2Converter.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoSoundProgram.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const KfClassKeysRows kSoundProgramKeys{
    {&TypeInfoOf<KfOoSoundProgram>, {}},
    {&TypeInfoOf<KfOoSoundProgramFolder>, {}},
    // The name is written whenever it is not empty, the bank index always.
    {&TypeInfoOf<KfOoSoundProgramBank>, {"DisplayName", "BankIndex"}},
    {&TypeInfoOf<KfOoSoundProgramKeyGroup>, {"Volume"}},
    {&TypeInfoOf<KfOoSoundProgramBankFolder>, {}},
    {&TypeInfoOf<KfOoSoundInstrumentFolder>, {}},
};

class MetaKfOoSoundProgramTest : public KfMetaTest {};

const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

std::vector<KeyRow> FileVersionRows()
{
    const Qivx::TypeInfo& kString = Qivx::TypeInfoOfStdString();
    return {{"VersionInfo", kString, kSavedOmit},
            {"OldVersionInfo", kString, kNotSaved},
            {"VersionInfoV3", kString, kSavedOmit},
            {"FormatVersion", kString, kSavedOmit},
            {"IsEdited", Qivx::TypeInfoOfBool(), kNotSaved}};
}

} // namespace

TEST_F(MetaKfOoSoundProgramTest, ProgramsAndBanksRegisterTheirKeys)
{
    const Qivx::TypeInfo& kInt = Qivx::TypeInfoOfInt();
    const Qivx::TypeInfo& kFloat = Qivx::TypeInfoOfFloat();
    const Qivx::TypeInfo& kList = TypeInfoOf<CategoryList>();
    ExpectOwnKeys(TypeInfoOf<KfOoSoundProgram>(), {{"ProgramIndex", kInt, kSavedOmit, "0 .. 127"},
                                                   {"Volume", kFloat, kSavedOmit, "0.00000 .. 5.00000"},
                                                   {"CategoryObjects", kList, kNotSaved},
                                                   {"Omit", Qivx::TypeInfoOfBool(), kSavedOmit},
                                                   {"ObjectColor", TypeInfoOf<QivColor>(), kSavedOmit},
                                                   {"CanEditColor", Qivx::TypeInfoOfBool(), kGetterOnly}});
    std::vector<KeyRow> bank = FileVersionRows();
    bank.insert(bank.end(), {{"DisplayName", Qivx::TypeInfoOfStdString(), kSaved},
                             {"Volume", kFloat, kSavedOmit, "0.00000 .. 5.00000"},
                             {"BankIndex", kInt, kSaved, "0 .. 16383"},
                             {"BankIndexMSB", kInt, kNotSaved, "- read-only"},
                             {"BankIndexLSB", kInt, kNotSaved, "- read-only"},
                             {"CategoryObjects", kList, kNotSaved},
                             {"Expand", Qivx::TypeInfoOfBool(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoSoundProgramBank>(), bank);
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoSoundProgram>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "KfOoCategoryHolder", "IKfOoColor", "IKfOoOmitable"}));
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoSoundProgramBank>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBase", "KfOoCategoryHolder", "IKfOoFileInfo"}));
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoSoundProgramBank>()),
              (std::vector<std::string>{"KfOoSoundProgram", "KfOoSoundProgramFolder"}));
}

TEST_F(MetaKfOoSoundProgramTest, FoldersAndKeyGroupsRegisterTheirKeys)
{
    const Qivx::TypeInfo& kInt = Qivx::TypeInfoOfInt();
    const Qivx::TypeInfo& kFloat = Qivx::TypeInfoOfFloat();
    const Qivx::TypeInfo& kCurve = TypeInfoOf<CurveType>();
    const char* kTime = "0 .. 60000";
    ExpectOwnKeys(TypeInfoOf<KfOoSoundProgramKeyGroup>(),
                  {{"GroupNumber", kInt, kSavedOmit},
                   {"MinNoteNumber", kInt, kSavedOmit, "0 .. 127"},
                   {"MaxNoteNumber", kInt, kSavedOmit, "0 .. 127"},
                   {"CentralNoteNumber", kInt, kSavedOmit, "0 .. 127"},
                   {"RefWaveforms", TypeInfoOf<KfOoWaveform*>(), kSaved},
                   {"Volume", kFloat, kSaved, "0.00000 .. 5.00000"},
                   {"EgEnableFlag", Qivx::TypeInfoOfBool(), kGetterOnly},
                   {"EgAttackTimeMs", kFloat, kSavedOmit, kTime},
                   {"EgHoldTimeMs", kFloat, kSavedOmit, kTime},
                   {"EgDecayTimeMs", kFloat, kSavedOmit, kTime},
                   {"EgSustainLevel", kFloat, kSavedOmit, "0.00 .. 1.00"},
                   {"EgReleaseTimeMs", kFloat, kSavedOmit, kTime},
                   {"EgAttackCurveType", kCurve, kSavedOmit},
                   {"EgAttackCurveStrength", kFloat, kSavedOmit, "0.00 .. 2.00"},
                   {"EgDecayCurveType", kCurve, kSavedOmit},
                   {"EgDecayCurveStrength", kFloat, kSavedOmit, "0.00 .. 2.00"},
                   {"EgReleaseCurveType", kCurve, kSavedOmit},
                   {"EgReleaseCurveStrength", kFloat, kSavedOmit, "0.00 .. 2.00"},
                   {"ReferenceWaveformName", Qivx::TypeInfoOfStdString(), kGetterOnly}});
    ExpectOwnKeys(TypeInfoOf<KfOoSoundProgramFolder>(), {});
    ExpectOwnKeys(TypeInfoOf<KfOoSoundProgramBankFolder>(), {{"Expand", Qivx::TypeInfoOfBool(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoSoundInstrumentFolder>(), FileVersionRows());
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoSoundInstrumentFolder>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBaseFolder", "IKfOoFileInfo", "KfOoBase"}));
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoSoundInstrumentFolder>()),
              (std::vector<std::string>{"KfOoSoundProgramBank", "KfOoSoundProgramBankFolder"}));
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoSoundProgramFolder>()),
              (std::vector<std::string>{"KfOoSoundProgram", "KfOoSoundProgramFolder"}));
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoSoundProgramBankFolder>()),
              std::vector<std::string>{"KfOoSoundProgramBank"});
    EXPECT_TRUE(CreateEntries(TypeInfoOf<KfOoSoundProgramKeyGroup>()).empty());
}

// The 7-bit halves follow the bank index at each read; setting them by key
// is accepted and changes nothing, and neither is written.
TEST_F(MetaKfOoSoundProgramTest, BankIndexHalvesFollowTheBankIndex)
{
    OwnedTree bank(AddNode<KfOoSoundProgramBank>(nullptr, "Bank"));
    const Qivx::ClassTypeInfo& info = ClassOf(TypeInfoOf<KfOoSoundProgramBank>());
    const auto halves = [&] {
        return Qivx::Selka::Selka2Converter::FieldToString(bank.get(), info, "BankIndexMSB") + "/" +
               Qivx::Selka::Selka2Converter::FieldToString(bank.get(), info, "BankIndexLSB");
    };
    struct Case {
        const char* bankIndex;
        const char* halves;
    };
    for (const Case& c : {Case{"300", "2/44"}, Case{"16383", "127/127"}, Case{"0", "0/0"}}) {
        ASSERT_TRUE(Qivx::Selka::Selka2Converter::Convert(bank.get(), info.GetField("BankIndex"), c.bankIndex));
        EXPECT_EQ(halves(), c.halves) << c.bankIndex;
    }
    EXPECT_TRUE(Qivx::Selka::Selka2Converter::Convert(bank.get(), info.GetField("BankIndexMSB"), "5"));
    EXPECT_TRUE(Qivx::Selka::Selka2Converter::Convert(bank.get(), info.GetField("BankIndexLSB"), "9"));
    EXPECT_EQ(static_cast<KfOoSoundProgramBank&>(*bank).GetBankIndex(), 0);

    // The bank index is written at the prototype's value too.
    const std::string element = WrittenElement(bank.get());
    EXPECT_NE(element.find(" BankIndex=\"0\""), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "BankIndexMSB")) << element;
    EXPECT_FALSE(WritesAttribute(element, "BankIndexLSB")) << element;
    EXPECT_FALSE(WritesAttribute(element, "CategoryObjects")) << element;

    // The name is the object's: setting it renames the bank.
    ASSERT_TRUE(Qivx::Selka::Selka2Converter::Convert(bank.get(), info.GetField("DisplayName"), "Strings"));
    EXPECT_EQ(bank->GetName(), "Strings");
}

TEST_F(MetaKfOoSoundProgramTest, KeyGroupNamesItsWaveformAndAlwaysWritesItsVolume)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    auto* waveform = AddNode<KfOoWaveform>(root.get(), "Piano_C4");
    auto* group = AddNode<KfOoSoundProgramKeyGroup>(root.get(), "Group");
    const Qivx::ClassTypeInfo& info = ClassOf(TypeInfoOf<KfOoSoundProgramKeyGroup>());

    EXPECT_EQ(Qivx::Selka::Selka2Converter::FieldToString(group, info, "ReferenceWaveformName"), "");
    std::string element = WrittenElement(group);
    EXPECT_FALSE(WritesAttribute(element, "RefWaveforms")) << element;
    EXPECT_NE(element.find(" Volume=\"1\""), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "MinNoteNumber")) << element;
    EXPECT_FALSE(WritesAttribute(element, "EgReleaseTimeMs")) << element;

    group->SetRefWaveform(waveform);
    group->SetMinNoteNumber(-1);
    group->SetMaxNoteNumber(72);
    EXPECT_EQ(Qivx::Selka::Selka2Converter::FieldToString(group, info, "ReferenceWaveformName"), "Piano_C4");
    element = WrittenElement(group);
    EXPECT_NE(element.find(" RefWaveforms=\"/Root/Piano_C4\""), std::string::npos) << element;
    EXPECT_NE(element.find(" MaxNoteNumber=\"72\""), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "ReferenceWaveformName")) << element;
    EXPECT_FALSE(WritesAttribute(element, "EgEnableFlag")) << element;
    EXPECT_FALSE(info.GetField("ReferenceWaveformName").HasSetter());
}

// The base object keeps the expanded state out of files; a bank folder and a
// bank save theirs, a program folder does not.
TEST_F(MetaKfOoSoundProgramTest, OnlyClassesThatRegisterExpandAgainWriteIt)
{
    for (Qivx::Selka::Selka2Object* raw :
         {static_cast<Qivx::Selka::Selka2Object*>(AddNode<KfOoSoundProgramBankFolder>(nullptr, "Banks")),
          static_cast<Qivx::Selka::Selka2Object*>(AddNode<KfOoSoundProgramFolder>(nullptr, "Programs"))}) {
        OwnedTree folder(raw);
        const bool registersExpand = dynamic_cast<KfOoSoundProgramBankFolder*>(raw) != nullptr;
        EXPECT_FALSE(WritesAttribute(WrittenElement(raw), "Expand"));
        static_cast<KfOoBase&>(*raw).SetExpand(true);
        EXPECT_EQ(WritesAttribute(WrittenElement(raw), "Expand"), registersExpand) << raw->GetName();
    }
}
