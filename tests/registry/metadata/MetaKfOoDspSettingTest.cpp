#include "registry/metadata/MetaKfOoDspSetting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "model/KfOoBusMap.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const KfClassKeysRows kDspSettingKeys{
    {&TypeInfoOf<KfOoDspSetting>, {}},
    {&TypeInfoOf<KfOoDspSettingFolder>, {}},
    {&TypeInfoOf<KfOoDspSettingSnapshot>, {}},
};

class MetaKfOoDspSettingTest : public KfMetaTest {};

std::vector<std::string> Bases(const Qivx::TypeInfo& type)
{
    return ShortClassNames(Qivx::GetClassTypeInfo(type).GetRecord().baseTypes);
}

} // namespace

TEST_F(MetaKfOoDspSettingTest, MixersAndTheirFoldersHaveNoFieldsOfTheirOwn)
{
    ExpectOwnKeys(TypeInfoOf<KfOoDspSetting>(), {});
    ExpectOwnKeys(TypeInfoOf<KfOoDspSettingFolder>(), {});
    EXPECT_EQ(Bases(TypeInfoOf<KfOoDspSetting>()), std::vector<std::string>{"KfOoBase"});
    EXPECT_EQ(Bases(TypeInfoOf<KfOoDspSettingFolder>()), (std::vector<std::string>{"KfOoBaseFolder", "KfOoBase"}));
    // Every key is the object base's.
    const Qivx::ClassTypeInfo& base = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBase>());
    for (const Qivx::TypeInfo& type : {TypeInfoOf<KfOoDspSetting>(), TypeInfoOf<KfOoDspSettingFolder>()}) {
        for (const char* key : {"Comment", "DisplayName", "SelkaName"})
            EXPECT_EQ(&Qivx::GetClassTypeInfo(type).GetField(key), &base.GetField(key)) << key;
    }
}

// Deleting a mixer named as a default is refused, the current mixer passes to
// a neighbour and a mixer action track loses its target; deleting a snapshot
// clears the references to it and deletes the actions that apply it.
TEST_F(MetaKfOoDspSettingTest, ClassAttributesDeclareChildrenReferrersAndPreviewProcessing)
{
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspSetting>()),
              (std::vector<std::string>{
                  "DragDrop 3",
                  "ListDisplay KfOoDspSetting",
                  "Create KfOoDspSettingSnapshot \"Create Snapshot\" kind=-1 group=2 limit=-1 true true",
                  "Create KfOoDspBus \"Create DSP Bus\" kind=-1 group=64 limit=-1 true true",
                  "Create KfOoMixerTaven \"Create Mixer TAVEN\" kind=-1 group=2 limit=-1 true true",
                  "LinkedField 1 KfOoGlobalFolder false [DefaultMixer] 1 0",
                  "LinkedField 1 KfOoTargetConfigBase true [DefaultMixer] 1 0",
                  "LinkedField 1 KfOoOutputPort false [DefaultMixer] 1 0",
                  "LinkedField 4 KfOoUserSettings false [CurrentDspSetting] 4 0",
                  "LinkedField 2 KfOoCueSynthMixerActionTrack false [TargetObject] 3 0",
                  "PreviewCreate 1",
                  "PreviewDelete 1",
                  "PreviewMove 1",
                  "PreviewParamChange 1",
              }));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspSettingFolder>()),
              (std::vector<std::string>{"LocalizeText \"MixerFolder\"", "DragDrop 2",
                                        "Create KfOoDspSetting \"Create Mixer\" kind=-1 group=1 limit=-1 true true"}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoDspSettingSnapshot>()),
              (std::vector<std::string>{
                  "DragDrop 52",
                  "ListDisplay KfOoDspSettingSnapshot",
                  "Create KfOoDspBus \"Create DSP Bus\" kind=-1 group=64 limit=-1 true true",
                  "LinkedField 4 KfOoUserSettings false [CurrentDspSettingSnapshot] 3 0",
                  "LinkedField 1 KfOoDspBus true [AppliedSnapshot] 3 0",
                  // The action class under its serialized name.
                  "LinkedField 2 KfOoActionApplyMixerSnapshot false [Snapshot] 2 0",
                  "PreviewCreate 1",
                  // The preview applies the current mixer and snapshot again.
                  "PreviewDelete 512",
                  "PreviewMove 1",
                  "PreviewParamChange 1",
              }));
}

TEST_F(MetaKfOoDspSettingTest, SnapshotWritesItsColourOnlyWhenChanged)
{
    ExpectOwnKeys(TypeInfoOf<KfOoDspSettingSnapshot>(),
                  {{"ObjectColor", TypeInfoOf<Qivx::Graphics::QivColor>(), kSavedOmit},
                   {"CanEditColor", Qivx::TypeInfoOfBool(), kGetterOnly}});
    EXPECT_EQ(Bases(TypeInfoOf<KfOoDspSettingSnapshot>()), (std::vector<std::string>{"IKfOoColor", "KfOoBase"}));

    OwnedTree snapshot(AddNode<KfOoDspSettingSnapshot>(nullptr, "Quiet"));
    EXPECT_EQ(WrittenElement(snapshot.get()),
              R"(<Selka SelkaName="Quiet" SelkaType="Qivx.QivKestoForge.KfCore.KfOoDspSettingSnapshot"/)");
    // A colour a plain bus would leave out is a change for a snapshot.
    static_cast<KfOoDspSettingSnapshot&>(*snapshot).SetObjectColor(KfOoDspBus().GetObjectColor());
    const std::string element = WrittenElement(snapshot.get());
    EXPECT_TRUE(WritesAttribute(element, "ObjectColor")) << element;
    EXPECT_FALSE(WritesAttribute(element, "CanEditColor")) << element;
}
