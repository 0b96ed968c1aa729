#include "registry/metadata/MetaKfOoSelector.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfOoAction.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoTaven.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfEditRange.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const QivTest::KfClassKeysRows kSelectorKeys{
    {&TypeInfoOf<KfOoSwitchVariable>, {}},
    {&TypeInfoOf<KfOoSyncParam>, {}},
    {&TypeInfoOf<KfOoSelector>, {}},
    {&TypeInfoOf<KfOoSelectorLabel>, {}},
    {&TypeInfoOf<KfOoSelectorFolder>, {}},
    {&TypeInfoOf<KfOoActionSelectorBase>, {}},
    {&TypeInfoOf<KfOoActionMixerBase>, {}},
    {&TypeInfoOf<KfOoPlayerActionBase>, {}},
    {&TypeInfoOf<KfOoGameVariable>, {}},
    {&TypeInfoOf<KfOoGameVariableFolder>, {}},
};

const KeyRow kSwitchType{"SwitchType", TypeInfoOf<SwitchTypes>(), kGetterOnly};

const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

class MetaKfOoSelectorTest : public KfMetaTest {};

} // namespace

TEST_F(MetaKfOoSelectorTest, SelectorFamilyMatchesItsRows)
{
    ExpectOwnKeys(TypeInfoOf<KfOoSwitchVariable>(),
                  {kSwitchType, {"VariableId", Qivx::TypeInfoOfInt(), kSavedOmit, "0 .. 65535"}});
    ExpectOwnKeys(TypeInfoOf<KfOoSyncParam>(), {{"SyncType", TypeInfoOf<SyncParamTypes>(), kGetterOnly}});
    EXPECT_EQ(DescribeEnum(TypeInfoOf<SyncParamTypes>()), std::vector<std::string>{"0 Beat \"Beat\""});
    ExpectOwnKeys(TypeInfoOf<KfOoSelector>(),
                  // Its display has no editor: the switch variable's range applies.
                  {{"VariableId", Qivx::TypeInfoOfInt(), kOmitOnly, "0 .. 65535"},
                   kSwitchType,
                   {"DefaultSelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kSavedOmit},
                   {"GlobalLabel", TypeInfoOf<KfOoSelectorLabel*>(), kNotSaved}});
    ExpectOwnKeys(TypeInfoOf<KfOoGameVariable>(), {{"InitValue", Qivx::TypeInfoOfFloat(), kSavedOmit, "0.000 .. 1.000"},
                                                   kSwitchType,
                                                   {"PreviewWriteValue", Qivx::TypeInfoOfFloat(), kNotSaved}});

    const struct {
        Qivx::TypeInfo type;
        std::vector<std::string> bases;
        std::vector<std::string> creates;
    } classes[] = {
        {TypeInfoOf<KfOoSwitchVariable>(), {"KfOoBase"}, {}},
        {TypeInfoOf<KfOoSyncParam>(), {"KfOoBase"}, {}},
        {TypeInfoOf<KfOoSelector>(), {"KfOoSwitchVariable", "KfOoBase"}, {"KfOoSelectorLabel"}},
        {TypeInfoOf<KfOoSelectorLabel>(), {"KfOoBase"}, {}},
        {TypeInfoOf<KfOoSelectorFolder>(), {"KfOoBaseFolder", "KfOoBase"}, {"KfOoSelector"}},
        {TypeInfoOf<KfOoActionSelectorBase>(), {"KfOoActionBase", "KfOoBase", "IKfOoColor"}, {}},
        {TypeInfoOf<KfOoActionMixerBase>(), {"KfOoActionBase", "KfOoBase", "IKfOoColor"}, {}},
        {TypeInfoOf<KfOoPlayerActionBase>(), {"KfOoActionBase", "KfOoBase", "IKfOoColor"}, {}},
        {TypeInfoOf<KfOoGameVariable>(), {"KfOoSwitchVariable", "KfOoBase"}, {}},
        {TypeInfoOf<KfOoGameVariableFolder>(), {"KfOoBaseFolder", "KfOoBase"}, {"KfOoGameVariable"}},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(ClassOf(c.type).GetName());
        EXPECT_EQ(ShortClassNames(ClassOf(c.type).GetRecord().baseTypes), c.bases);
        EXPECT_EQ(CreateEntries(c.type), c.creates);
    }
    for (const Qivx::TypeInfo& empty : {TypeInfoOf<KfOoSelectorLabel>(), TypeInfoOf<KfOoSelectorFolder>(),
                                        TypeInfoOf<KfOoActionSelectorBase>(), TypeInfoOf<KfOoActionMixerBase>(),
                                        TypeInfoOf<KfOoPlayerActionBase>(), TypeInfoOf<KfOoGameVariableFolder>()})
        EXPECT_TRUE(ClassOf(empty).GetRecord().fields.empty()) << ClassOf(empty).GetName();
    EXPECT_TRUE(DescribeClassAttributes(TypeInfoOf<KfOoActionMixerBase>()).empty());
}

// Each switch variable answers its own kind, and the selector's id edit keeps
// to the sixteen-bit range.
TEST_F(MetaKfOoSelectorTest, SwitchKindsAndTheVariableIdRange)
{
    const struct {
        Qivx::TypeInfo type;
        SwitchTypes kind;
    } kinds[] = {{TypeInfoOf<KfOoSwitchVariable>(), SwitchTypes::None},
                 {TypeInfoOf<KfOoGameVariable>(), SwitchTypes::Range},
                 {TypeInfoOf<KfOoSelector>(), SwitchTypes::Label}};
    for (const auto& k : kinds) {
        OwnedTree variable(Qivx::Selka::CreateObjectByTypeName(ClassOf(k.type).GetName()));
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(ClassOf(k.type).GetField("SwitchType").GetValue<SwitchTypes>(variable.get()), k.kind);
    }

    using Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldEditorAttribute;
    using Qivx::Zel2::QivKestoForge::KfAttributes::KfEditRange;
    const Qivx::ClassTypeInfo& variable = ClassOf(TypeInfoOf<KfOoSwitchVariable>());
    const std::optional<KfEditRange> ids =
        KfEditRange::ForField(variable.GetField("VariableId"), *GetFieldEditorAttribute(variable, "VariableId"));
    ASSERT_TRUE(ids.has_value());
    EXPECT_TRUE(ids->Contains(0LL));
    EXPECT_TRUE(ids->Contains(65535LL));
    EXPECT_FALSE(ids->Contains(-1LL));
    EXPECT_FALSE(ids->Contains(65536LL));
}

// The default label is saved as the label's path under one key only, whichever
// key set it; the selector's id is read from a file but never written.
TEST_F(MetaKfOoSelectorTest, DefaultLabelIsWrittenAsThePathOfTheLabel)
{
    OwnedTree folder(AddNode<KfOoSelectorFolder>(nullptr, "Selectors"));
    auto* selector = AddNode<KfOoSelector>(folder.get(), "Weather");
    AddNode<KfOoSelectorLabel>(selector, "Sun");
    auto* rain = AddNode<KfOoSelectorLabel>(selector, "Rain");
    EXPECT_EQ(WrittenElement(selector),
              R"(<Selka SelkaName="Weather" SelkaType="Qivx.QivKestoForge.KfCore.KfOoSelector")");

    ClassOf(TypeInfoOf<KfOoSelector>()).GetField("GlobalLabel").SetValue<KfOoSelectorLabel*>(selector, rain);
    selector->SetVariableId(9);
    EXPECT_EQ(selector->GetDefaultSelectorLabel(), rain);
    std::string file;
    EXPECT_TRUE(XmlRoundTrip(folder.get(), &file));
    EXPECT_EQ(WrittenElement(selector), R"(<Selka SelkaName="Weather" DefaultSelectorLabel="/Selectors/Weather/Rain" )"
                                        R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoSelector")");

    ReadFile read(ProjectFile(R"(<Selka SelkaName="Weather" SwitchType="Range" VariableId="12" )"
                              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoSelector"/>)"));
    ASSERT_NE(read.Top(), nullptr);
    EXPECT_EQ(read.Reports(), "");
    const auto* loaded = static_cast<const KfOoSelector*>(read.Top());
    EXPECT_EQ(loaded->GetVariableId(), 12);
    EXPECT_EQ(loaded->GetSwitchType(), SwitchTypes::Label);
}

TEST_F(MetaKfOoSelectorTest, GameVariableWritesOnlyItsInitialValue)
{
    OwnedTree variable(AddNode<KfOoGameVariable>(nullptr, "Speed"));
    auto* speed = static_cast<KfOoGameVariable*>(variable.get());
    speed->SetPreviewWriteValue(0.75f);
    EXPECT_EQ(WrittenElement(speed), R"(<Selka SelkaName="Speed" SelkaType="Qivx.QivKestoForge.KfCore.KfOoGameVariable"/)");
    speed->SetInitValue(0.5f);
    speed->SetVariableId(3);
    EXPECT_EQ(WrittenElement(speed), R"(<Selka SelkaName="Speed" InitValue="0.5" VariableId="3" )"
                                     R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoGameVariable"/)");
}
