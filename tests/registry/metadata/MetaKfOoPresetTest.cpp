#include "registry/metadata/MetaKfOoPreset.h"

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

const KfClassKeysRows kPresetKeys{{&TypeInfoOf<KfOoDefaultValuePreset>, {}}};

class MetaKfOoPresetTest : public KfMetaTest {};

TEST_F(MetaKfOoPresetTest, DefaultValuePresetRegistersItsFileVersionKeys)
{
    const Qivx::TypeInfo& kString = Qivx::TypeInfoOfStdString();
    ExpectOwnKeys(TypeInfoOf<KfOoDefaultValuePreset>(), {{"VersionInfo", kString, kSavedOmit},
                                                         {"OldVersionInfo", kString, kNotSaved},
                                                         {"VersionInfoV3", kString, kSavedOmit},
                                                         {"FormatVersion", kString, kSavedOmit},
                                                         {"IsEdited", Qivx::TypeInfoOfBool(), kOmitOnly}});
    EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoDefaultValuePreset>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBasePreset", "KfOoBase", "IKfOoFileInfo"}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDefaultValuePreset>()),
              std::vector<std::string>{"LocalizeText \"Default Value Settings\""});
}

TEST_F(MetaKfOoPresetTest, PresetWritesItsVersionTextsOnlyWhenSet)
{
    OwnedTree preset(AddNode<KfOoDefaultValuePreset>(nullptr, "Defaults"));
    auto& defaults = static_cast<KfOoDefaultValuePreset&>(*preset);
    defaults.SetOldVersionInfo("Ver.0.9");
    defaults.SetIsEdited(true);
    EXPECT_EQ(WrittenElement(preset.get()),
              R"(<Selka SelkaName="Defaults" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDefaultValuePreset"/)");

    defaults.SetFormatVersion("3");
    EXPECT_EQ(WrittenElement(preset.get()), R"(<Selka SelkaName="Defaults" FormatVersion="3" )"
                                            R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoDefaultValuePreset"/)");
}

}  // namespace
