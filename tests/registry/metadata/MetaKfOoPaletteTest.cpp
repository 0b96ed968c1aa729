#include "registry/metadata/MetaKfOoPalette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoTaven.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfEnumDisplayAttribute.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

// The type and enable flag are written at any value, and so is each
// parameter's own value but the renderer type.
const QivTest::KfClassKeysRows kPaletteKeys{
    {&TypeInfoOf<KfOoParamBase>, {"ParamType", "ParamEnableFlag"}},
    {&TypeInfoOf<KfOoParam>, {"ParamType", "ParamEnableFlag", "ParamValue"}},
    {&TypeInfoOf<KfOoParamPlayerFader>, {"ParamType", "ParamEnableFlag", "FaderStatue"}},
    {&TypeInfoOf<KfOoParamOutputKsrRackNum>, {"ParamType", "ParamEnableFlag", "RackId"}},
    {&TypeInfoOf<KfOoParamSoundRendererBase>, {"ParamType", "ParamEnableFlag"}},
    {&TypeInfoOf<KfOoParamSoundRenderer>, {"ParamType", "ParamEnableFlag"}},
    {&TypeInfoOf<KfOoParamNativeSoundRenderer>, {"ParamType", "ParamEnableFlag"}},
    {&TypeInfoOf<KfOoParamPallet>, {}},
};

using RendererType = KfOoParamSoundRendererBase::RendererType;

class MetaKfOoPaletteTest : public KfMetaTest {};

TEST_F(MetaKfOoPaletteTest, PaletteAndParametersMatchTheirRows)
{
    const KeyRow kRenderer{"SoundRenderType", TypeInfoOf<RendererType>(), kSavedOmit};
    ExpectOwnKeys(TypeInfoOf<KfOoParamBase>(), {{"ParamType", TypeInfoOf<KfOoParamBase::ParamType>(), kSaved, "- read-only"},
                                                {"ParamEnableFlag", Qivx::TypeInfoOfBool(), kSaved}});
    // The value's range is told, not enforced.
    ExpectOwnKeys(TypeInfoOf<KfOoParam>(), {{"ParamValue", Qivx::TypeInfoOfFloat(), kSaved, "0.00 .. 1.00"}});
    ExpectOwnKeys(TypeInfoOf<KfOoParamPlayerFader>(), {{"FaderStatue", Qivx::TypeInfoOfBool(), kSaved}});
    ExpectOwnKeys(TypeInfoOf<KfOoParamOutputKsrRackNum>(), {{"RackId", Qivx::TypeInfoOfInt(), kSaved}});
    ExpectOwnKeys(TypeInfoOf<KfOoParamSoundRendererBase>(), {kRenderer});
    ExpectOwnKeys(TypeInfoOf<KfOoParamSoundRenderer>(), {kRenderer});
    ExpectOwnKeys(TypeInfoOf<KfOoParamNativeSoundRenderer>(), {kRenderer});
    EXPECT_TRUE(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoParamPallet>()).GetRecord().fields.empty());
    EXPECT_EQ(DescribeEnum(TypeInfoOf<RendererType>()),
              (std::vector<std::string>{"0 None \"None\"", "1 KSR \"KSR\"", "2 ObjectBasedAudio \"Object-Based Audio\" (another attribute)",
                                        "3 Native \"Native\" (another attribute)"}));
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoParamBase::ParamType>()).size(), 9u);

    const struct {
        Qivx::TypeInfo type;
        std::vector<std::string> bases;
    } classes[] = {
        {TypeInfoOf<KfOoParamBase>(), {"KfOoBase"}},
        {TypeInfoOf<KfOoParam>(), {"KfOoParamBase", "KfOoBase"}},
        {TypeInfoOf<KfOoParamPlayerFader>(), {"KfOoParamBase", "KfOoBase"}},
        {TypeInfoOf<KfOoParamOutputKsrRackNum>(), {"KfOoParamBase", "KfOoBase"}},
        {TypeInfoOf<KfOoParamSoundRendererBase>(), {"KfOoParamBase", "KfOoBase"}},
        {TypeInfoOf<KfOoParamSoundRenderer>(), {"KfOoParamSoundRendererBase", "KfOoParamBase", "KfOoBase"}},
        {TypeInfoOf<KfOoParamNativeSoundRenderer>(), {"KfOoParamSoundRendererBase", "KfOoParamBase", "KfOoBase"}},
        {TypeInfoOf<KfOoParamPallet>(), {"KfOoBase"}},
    };
    for (const auto& c : classes)
        EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(c.type).GetRecord().baseTypes), c.bases);

    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoParamPallet>()),
              (std::vector<std::string>{"KfOoParamPlayerFader", "KfOoParamOutputKsrRackNum", "KfOoParamSoundRenderer",
                                        "KfOoParamNativeSoundRenderer"}));
}

// The object-based and native types are offered only by the form that
// stands for each; the base offers neither.
TEST_F(MetaKfOoPaletteTest, RendererFormsOfferOnlyTheirOwnType)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::GetShownEnumValues;
    const Qivx::EnumTypeInfo& types = Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<RendererType>());
    EXPECT_EQ(GetShownEnumValues(types, Qivx::GetClassTypeInfo(TypeInfoOf<KfOoParamSoundRenderer>()),
                                 "SoundRenderType"),
              (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(GetShownEnumValues(types, Qivx::GetClassTypeInfo(TypeInfoOf<KfOoParamNativeSoundRenderer>()),
                                 "SoundRenderType"),
              (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(GetShownEnumValues(types, Qivx::GetClassTypeInfo(TypeInfoOf<KfOoParamSoundRendererBase>()),
                                 "SoundRenderType"),
              (std::vector<int>{0, 1}));
}

TEST_F(MetaKfOoPaletteTest, RendererTypeIsLeftOutAtItsDefaultAndTheRestIsAlwaysWritten)
{
    OwnedTree renderer(AddNode<KfOoParamSoundRenderer>(nullptr, "Renderer"));
    EXPECT_EQ(WrittenElement(renderer.get()),
              R"(<Selka SelkaName="Renderer" ParamEnableFlag="False" ParamType="ObjectBasedAudioSoundRendererType" )"
              R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoParamSoundRenderer"/)");
    static_cast<KfOoParamSoundRenderer*>(renderer.get())->SetSoundRenderType(RendererType::ObjectBasedAudio);
    EXPECT_TRUE(WritesAttribute(WrittenElement(renderer.get()), "SoundRenderType"));
}

}  // namespace
