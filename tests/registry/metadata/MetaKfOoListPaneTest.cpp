#include "registry/metadata/MetaKfOoListPane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoToolConfig.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const KfClassKeysRows kListPaneKeys{
    {&TypeInfoOf<KfOoListPaneDisplayItemSettings>, {}},
    {&TypeInfoOf<KfOoListPaneDisplayItemSettingsFolder>, {}},
    {&TypeInfoOf<KfOoListPaneSettings>, {}},
};

class MetaKfOoListPaneTest : public KfMetaTest {};

std::string ItemElement(const std::string& filter)
{
    return R"(<Selka SelkaName="Cue" Filter=")" + filter +
           R"(" SelkaType="Qivx.QivKestoForge.KfCore.KfOoListPaneDisplayItemSettings"/>)";
}

TEST_F(MetaKfOoListPaneTest, ClassesRegisterTheirKeysWithoutBases)
{
    ExpectOwnKeys(TypeInfoOf<KfOoListPaneDisplayItemSettings>(),
                  {{"ListPaneType", TypeInfoOf<ListPaneTypes>(), kSavedOmit},
                   {"HierarchicalEnableFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                   {"FilterEnableFlag", Qivx::TypeInfoOfBool(), kSavedOmit},
                   {"Filter", TypeInfoOf<ObjectFilters>(), kSavedOmit}});
    ExpectOwnKeys(TypeInfoOf<KfOoListPaneDisplayItemSettingsFolder>(), {});
    ExpectOwnKeys(TypeInfoOf<KfOoListPaneSettings>(), {});
    struct Case {
        const Qivx::TypeInfo& type;
        const char* display;
    };
    const Case cases[] = {
        {TypeInfoOf<KfOoListPaneDisplayItemSettings>(), "ObjectDisplay 198 100 \"ListPaneDisplayItemSettings\" \"\""},
        {TypeInfoOf<KfOoListPaneDisplayItemSettingsFolder>(),
         "ObjectDisplay 197 100 \"ListPaneDisplayItemSettingsFolder\" \"\""},
        {TypeInfoOf<KfOoListPaneSettings>(), "ObjectDisplay 196 100 \"ListPaneSettings\" \"\""},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Qivx::GetClassTypeInfo(c.type).GetRecord().baseTypes.empty()) << c.display;
        EXPECT_EQ(DescribeClassAttributes(c.type), std::vector<std::string>{c.display});
    }
}

// Only single kinds have names: a set of several is written as its number
// and reads back whole.
TEST_F(MetaKfOoListPaneTest, FilterKeepsCombinedKindsThroughSaveAndLoad)
{
    struct Case {
        const char* read;
        int value;
        const char* written;
    };
    const Case cases[] = {
        {"CueSheet", 16384, "CueSheet"},
        {"Material", 1048576, "Material"},
        {"257", 257, "257"},
        {"1572864", 1572864, "1572864"},
        // A number that happens to be a single kind is written by name.
        {"2", 2, "Track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        ReadFile file(ProjectFile(ItemElement(c.read)));
        ASSERT_NE(file.Top(), nullptr);
        EXPECT_EQ(file.Reports(), "");
        auto& item = static_cast<KfOoListPaneDisplayItemSettings&>(*file.Top());
        EXPECT_EQ(static_cast<int>(item.GetFilter()), c.value);
        const std::string element = WrittenElement(&item);
        EXPECT_NE(element.find(std::string(" Filter=\"") + c.written + "\""), std::string::npos) << element;
    }

    OwnedTree item(AddNode<KfOoListPaneDisplayItemSettings>(nullptr, "Cue"));
    EXPECT_EQ(WrittenElement(item.get()),
              R"(<Selka SelkaName="Cue" SelkaType="Qivx.QivKestoForge.KfCore.KfOoListPaneDisplayItemSettings"/)");
}

}  // namespace
