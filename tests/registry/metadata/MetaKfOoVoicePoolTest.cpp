#include "registry/metadata/MetaKfOoVoicePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "model/KfOoVoiceParam.h"
#include "registry/KfAttributeLookups.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Zel2::QivKestoForge::KfAttributes::GetShownEnumValues;

namespace {

const KfClassKeysRows kVoicePoolKeys{
    {&TypeInfoOf<KfOoVoicePool>, {}},
    {&TypeInfoOf<KfOoVoicePoolFolder>, {}},
};

class MetaKfOoVoicePoolTest : public KfMetaTest {};

TEST_F(MetaKfOoVoicePoolTest, PoolFieldsOfferTheirRanges)
{
    const Qivx::TypeInfo& kInt = Qivx::TypeInfoOfInt();
    // Nothing ties the minimum channel count to the maximum.
    ExpectOwnKeys(TypeInfoOf<KfOoVoicePool>(),
                  {{"VoicePoolCodecType", TypeInfoOf<KfOoVoicePool::VoicePoolCodecType>(), kSavedOmit},
                   {"VoicePoolStreamType", TypeInfoOf<KfOoVoicePool::VoicePoolStreamType>(), kSavedOmit},
                   {"NumVoices", kInt, kSavedOmit, "1 .. 10000"},
                   {"MinChannels", kInt, kSavedOmit, "1 .. 16"},
                   {"MaxChannels", kInt, kSavedOmit, "1 .. 16"},
                   {"MaxSamplingRate", kInt, kSavedOmit, "4000 .. 192000"}});
    // Only the XPA codec is offered; it shows its name, having no text of its own.
    const Qivx::EnumTypeInfo& codecs = Qivx::EnumTypeInfo::GetEnumTypeInfo(TypeInfoOf<KfOoVoicePool::VoicePoolCodecType>());
    EXPECT_EQ(GetShownEnumValues(codecs, Qivx::GetClassTypeInfo(TypeInfoOf<KfOoVoicePool>()), "VoicePoolCodecType"),
              std::vector<int>{2});
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoVoicePool::VoicePoolCodecType>())[2], "2 XPA");
    EXPECT_EQ(DescribeEnum(TypeInfoOf<KfOoVoicePool::VoicePoolStreamType>()),
              (std::vector<std::string>{"0 Memory \"Memory\"", "1 MemoryAndStream \"Memory And Stream\"",
                                        "2 Stream \"Stream\""}));
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoVoicePool>()),
              (std::vector<std::string>{"LocalizeText \"Voice Pool\"", "ObjectDisplay 216 100 \"Voice Pool\" \"\"",
                                        "DragDrop 93", "ListDisplay KfOoVoicePool", "CategoryDisplay 49",
                                        "PreviewCreate 1", "PreviewDelete 3", "PreviewParamChange 1"}));
}

TEST_F(MetaKfOoVoicePoolTest, FolderCreatesPoolsAndHasNoFieldsOfItsOwn)
{
    ExpectOwnKeys(TypeInfoOf<KfOoVoicePoolFolder>(), {});
    const Qivx::ClassTypeInfo& folder = Qivx::GetClassTypeInfo(TypeInfoOf<KfOoVoicePoolFolder>());
    EXPECT_EQ(ShortClassNames(folder.GetRecord().baseTypes), (std::vector<std::string>{"KfOoBaseFolder", "KfOoBase"}));
    EXPECT_EQ(&folder.GetField("Comment"), &Qivx::GetClassTypeInfo(TypeInfoOf<KfOoBase>()).GetField("Comment"));
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoVoicePoolFolder>()), std::vector<std::string>{"KfOoVoicePool"});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoVoicePoolFolder>()),
              (std::vector<std::string>{
                  "LocalizeText \"Voice Pool\"", "ObjectDisplay 215 100 \"VoicePoolFolder\" \"\"", "DragDrop 92",
                  "ListDisplay KfOoVoicePool",
                  "Create KfOoVoicePool \"Create Voice Pool\" kind=-1 group=1 limit=-1 true true"}));
}

}  // namespace
