#include "registry/metadata/MetaKfOoBeatSyncLabel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoBeatSync.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const KfClassKeysRows kBeatSyncLabelKeys{
    {&TypeInfoOf<KfOoBeatSyncLabel>, {}},
    {&TypeInfoOf<KfOoBeatSyncLabelFolder>, {}},
};

class MetaKfOoBeatSyncLabelTest : public KfMetaTest {};

// Shown alike, told apart by their drag-and-drop kinds; the searches learn
// from the label which fields refer to it.
TEST_F(MetaKfOoBeatSyncLabelTest, LabelAndFolderCarryClassAttributesOnly)
{
    ExpectOwnKeys(TypeInfoOf<KfOoBeatSyncLabel>(), {});
    ExpectOwnKeys(TypeInfoOf<KfOoBeatSyncLabelFolder>(), {});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoBeatSyncLabel>()),
              (std::vector<std::string>{"LocalizeText \"BeatSyncLabel\"", "ObjectDisplay 158 100 \"BeatSyncLabel\" \"\"",
                                        "DragDrop 64", "LinkedField 2 KfOoBeatSyncTrack false [] 2 0",
                                        "LinkedField 2 KfOoCueSynthActionTrack false [TargetBeatSyncLabel] 3 0",
                                        "PreviewCreate 1", "PreviewDelete 1", "PreviewMove 1",
                                        "PreviewParamChange 1"}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoBeatSyncLabelFolder>()),
              (std::vector<std::string>{"LocalizeText \"BeatSyncLabel\"", "ObjectDisplay 158 100 \"BeatSyncLabel\" \"\"",
                                        "DragDrop 65", "ListDisplay KfOoBeatSyncLabel",
                                        "Create KfOoBeatSyncLabel \"Create BeatSyncLabel\" kind=-1 group=1 limit=-1 "
                                        "true true"}));
    EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBeatSyncLabelFolder>()).GetRecord().baseTypes),
              (std::vector<std::string>{"KfOoBaseFolder", "KfOoBase"}));
}

}  // namespace
