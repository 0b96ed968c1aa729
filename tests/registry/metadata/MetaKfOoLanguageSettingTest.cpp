#include "registry/metadata/MetaKfOoLanguageSetting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoProject.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const QivTest::KfClassKeysRows kLanguageKeys{
    {&TypeInfoOf<KfOoLanguageSetting>, {}},
    {&TypeInfoOf<KfOoLanguageSettingFolder>, {}},
};

class MetaKfOoLanguageSettingTest : public KfMetaTest {};

TEST_F(MetaKfOoLanguageSettingTest, LanguageSettingMatchesItsRows)
{
    const Qivx::TypeInfo kString = Qivx::TypeInfoOfStdString();
    ExpectOwnKeys(TypeInfoOf<KfOoLanguageSetting>(),
                  {{"ReplaceFolderName", kString, kSavedOmit},
                   {"OutputFolderName", kString, kSavedOmit},
                   {"ReplaceLanguage", TypeInfoOf<KfOoLanguageSetting*>(), kSavedOmit},
                   {"Prefix", kString, kSavedOmit},
                   {"Suffix", kString, kSavedOmit},
                   {"IgnoredSuffix", kString, kSavedOmit},
                   {"OutputPrefix", kString, kSavedOmit},
                   {"OutputSuffix", kString, kSavedOmit},
                   {"LocaleBCP47", kString, kSavedOmit},
                   {"DefaultBuildFlag", Qivx::TypeInfoOfBool(), kNotSaved}});
    // Messages name the class by its object display; it has no class text.
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoLanguageSetting>()).front(),
              "ObjectDisplay 35 100 \"LanguageSetting\" \"\"");
    EXPECT_TRUE(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoLanguageSettingFolder>()).GetRecord().fields.empty());
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoLanguageSettingFolder>()), std::vector<std::string>{"KfOoLanguageSetting"});
}

TEST_F(MetaKfOoLanguageSettingTest, ReferenceFolderIsSavedUnderItsFileKeyAndTheBuildFlagNever)
{
    OwnedTree folder(AddNode<KfOoLanguageSettingFolder>(nullptr, "Languages"));
    auto* english = AddNode<KfOoLanguageSetting>(folder.get(), "English");
    auto* french = AddNode<KfOoLanguageSetting>(folder.get(), "French");
    french->SetReferenceFolderName("fr");
    french->SetReplaceLanguage(english);
    french->SetDefaultBuildFlag(!KfOoLanguageSetting().GetDefaultBuildFlag());
    EXPECT_EQ(WrittenElement(french), R"(<Selka SelkaName="French" ReplaceFolderName="fr" )"
                                      R"(ReplaceLanguage="/Languages/English" )"
                                      R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoLanguageSetting"/)");
    bool found = true;
    Qivx::GetClassTypeInfo(TypeInfoOf<KfOoLanguageSetting>()).FindField("ReferenceFolderName", found);
    EXPECT_FALSE(found);
}

}  // namespace
