#include "registry/metadata/MetaKfOoKavun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoProject.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const QivTest::KfClassKeysRows kKavunKeys{
    {&TypeInfoOf<KfOoKavun>, {}},
    {&TypeInfoOf<KfOoKavunFolder>, {}},
    {&TypeInfoOf<KfOoReferenceTavenFolder>, {}},
    {&TypeInfoOf<KfOoReferenceFolder>, {}},
};

class MetaKfOoKavunTest : public KfMetaTest {};

TEST_F(MetaKfOoKavunTest, KavunAndFoldersMatchTheirRows)
{
    const Qivx::TypeInfo kInt = Qivx::TypeInfoOfInt();
    const Qivx::TypeInfo kFloat = Qivx::TypeInfoOfFloat();
    const Qivx::TypeInfo kCurve = TypeInfoOf<CurveType>();
    const Qivx::TypeInfo kCategory = TypeInfoOf<KfOoCategory*>();
    ExpectOwnKeys(TypeInfoOf<KfOoKavun>(),
                  {{"KavunType", TypeInfoOf<KavunType>(), kSavedOmit},
                   {"DestCategory", kCategory, kSaved},
                   {"SourceCategory", kCategory, kSaved},
                   {"DecrementTime", kInt, kSavedOmit, "0 .. 32767"},
                   {"DecrementCurveType", kCurve, kSavedOmit},
                   {"DecrementCurveStrength", kFloat, kSavedOmit, "0.00 .. 2.00"},
                   {"HoldType", TypeInfoOf<KavunHoldType>(), kSavedOmit},
                   {"HoldTime", Qivx::TypeInfoOfShort(), kSavedOmit, "0 .. 32767"},
                   {"IncrementTime", kInt, kSavedOmit, "0 .. 32767"},
                   {"IncrementCurveType", kCurve, kSavedOmit},
                   {"IncrementCurveStrength", kFloat, kSavedOmit, "0.00 .. 2.00"},
                   {"ChangeParameter", TypeInfoOf<KfOoTavenControl*>(), kSaved},
                   {"Level", kFloat, kSavedOmit, "0.00 .. 1.00"},
                   {"DecrementTavenModKeyFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                   {"DecrementTavenModKey", kInt, kSavedOmit, "0 .. 65535"},
                   {"IncrementTavenModKeyFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                   {"IncrementTavenModKey", kInt, kSavedOmit, "0 .. 65535"},
                   {"UsePauseFlag", TypeInfoOf<KfOoKavun::UsePauseFlag>(), kSavedOmit}});
    // Files keep the misspelt name of the ducker; the user sees it spelt right.
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KavunType>()),
              (std::vector<std::string>{"0 Dacker \"Ducker\"", "1 Trigger \"TAVEN Mod Trigger\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KavunHoldType>()),
              (std::vector<std::string>{"0 WhilePlaying \"WhilePlaying\"", "1 FixedTime \"FixedTime\""}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoKavun::UsePauseFlag>()), (std::vector<std::string>{"0 Off", "1 On"}));

    const struct {
        Qivx::TypeInfo type;
        std::vector<std::string> bases;
        std::vector<std::string> creates;
    } folders[] = {
        {TypeInfoOf<KfOoKavunFolder>(), {"KfOoBaseFolder", "KfOoBase"}, {"KfOoKavun"}},
        {TypeInfoOf<KfOoReferenceTavenFolder>(), {"KfOoGlobalTavenFolder", "KfOoBaseFolder", "KfOoBase"}, {"KfOoTaven"}},
        {TypeInfoOf<KfOoReferenceFolder>(), {"KfOoBaseFolder", "KfOoBase"}, {}},
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(Qivx::GetClassTypeInfo(f.type).GetName());
        EXPECT_TRUE(Qivx::GetClassTypeInfo(f.type).GetRecord().fields.empty());
        EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(f.type).GetRecord().baseTypes), f.bases);
        EXPECT_EQ(CreateEntries(f.type), f.creates);
    }
}

TEST_F(MetaKfOoKavunTest, KavunWritesItsReferencesAsPathsAndReadsTheDuckerByItsFileName)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Project"));
    auto* music = AddNode<KfOoCategory>(root.get(), "Music");
    auto* kavun = AddNode<KfOoKavun>(root.get(), "Duck");
    EXPECT_EQ(WrittenElement(kavun), R"(<Selka SelkaName="Duck" SelkaType="Qivx.QivKestoForge.KfCore.KfOoKavun"/)");
    kavun->SetDestCategory(music);
    kavun->SetKavunType(KavunType::Trigger);
    kavun->SetUsePauseFlag(KfOoKavun::UsePauseFlag::On);
    EXPECT_EQ(WrittenElement(kavun), R"(<Selka SelkaName="Duck" DestCategory="/Project/Music" KavunType="Trigger" )"
                                     R"(UsePauseFlag="On" SelkaType="Qivx.QivKestoForge.KfCore.KfOoKavun"/)");

    ReadFile dacker(ProjectFile(R"(<Selka SelkaName="Duck" HoldTime="32767" KavunType="Dacker" )"
                                R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoKavun"/>)"));
    ASSERT_NE(dacker.Top(), nullptr);
    EXPECT_EQ(dacker.Reports(), "");
    EXPECT_EQ(static_cast<KfOoKavun*>(dacker.Top())->GetKavunType(), KavunType::Dacker);
    EXPECT_EQ(static_cast<KfOoKavun*>(dacker.Top())->GetHoldTime(), 32767);

    // The display text is no file value.
    ReadFile ducker(ProjectFile(R"(<Selka SelkaName="Duck" KavunType="Ducker" Level="0.5" )"
                                R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoKavun"/>)"));
    ASSERT_NE(ducker.Top(), nullptr);
    EXPECT_NE(ducker.Reports(), "");
    EXPECT_EQ(static_cast<KfOoKavun*>(ducker.Top())->GetLevel(), 0.5f);
}

}  // namespace
