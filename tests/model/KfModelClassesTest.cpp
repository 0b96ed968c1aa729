#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfModelClasses.h"
#include "model/KfOoAction.h"
#include "model/KfOoBase.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoProject.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfo;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;
using QivTest::OwnedTree;

namespace {

class ModelClassesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QivTest::RegisterModelCreators(); }

    static OwnedTree Create(const KfModelClass& row)
    {
        return OwnedTree(Qivx::Selka::CreateObjectByTypeName(row.typeName));
    }

    // A new object of the row's class named `name` under `parent`, with one
    // child named `childName`.
    static Selka2Object* AddWithChild(const KfModelClass& row, Selka2Object* parent, const std::string& name,
                                      const std::string& childName)
    {
        Selka2Object* object = Create(row).release();
        object->SetName(name);
        Qivx::Selka::AppendChild(parent, object);
        QivTest::AddNode(object, childName);
        return object;
    }

    // Each class row of the catalogue, for the tests that walk them all.
    template <class Visit>
    static void ForEachClass(Visit visit)
    {
        for (const KfModelClass& row : GetModelClasses()) {
            if (!row.isInterface) {
                SCOPED_TRACE(row.typeName);
                visit(row);
            }
        }
    }
};

// The type name that an object answers through each interface it implements.
const std::unordered_map<TypeInfo, std::function<const char*(Selka2Object*)>>& InterfaceTypeNames()
{
    using Namer = std::function<const char*(Selka2Object*)>;
    auto namer = [](auto* typed) -> Namer {
        using Interface = std::remove_pointer_t<decltype(typed)>;
        return [](Selka2Object* object) -> const char* {
            auto* part = dynamic_cast<Interface*>(object);
            return part ? part->GetTypeName() : nullptr;
        };
    };
    static const std::unordered_map<TypeInfo, Namer> namers = {
        {TypeInfoOf<IKfOoColor>(), namer(static_cast<IKfOoColor*>(nullptr))},
        {TypeInfoOf<IKfOoOmitable>(), namer(static_cast<IKfOoOmitable*>(nullptr))},
        {TypeInfoOf<IKfOoTimebaseParam>(), namer(static_cast<IKfOoTimebaseParam*>(nullptr))},
        {TypeInfoOf<IKfOoBusMapReferenceObject>(), namer(static_cast<IKfOoBusMapReferenceObject*>(nullptr))},
        {TypeInfoOf<IKfOoOwnerBlock>(), namer(static_cast<IKfOoOwnerBlock*>(nullptr))},
        {TypeInfoOf<IKfOoDefaultDspSetting>(), namer(static_cast<IKfOoDefaultDspSetting*>(nullptr))},
        {TypeInfoOf<IKfOoFileInfo>(), namer(static_cast<IKfOoFileInfo*>(nullptr))},
        {TypeInfoOf<IKfOoVersionControl>(), namer(static_cast<IKfOoVersionControl*>(nullptr))},
        {TypeInfoOf<IKfOoTom>(), namer(static_cast<IKfOoTom*>(nullptr))},
        {TypeInfoOf<IKfOoFolder>(), namer(static_cast<IKfOoFolder*>(nullptr))},
        {TypeInfoOf<IKfOoLinkObjectState>(), namer(static_cast<IKfOoLinkObjectState*>(nullptr))},
        {TypeInfoOf<IKfOoTimelineParam>(), namer(static_cast<IKfOoTimelineParam*>(nullptr))},
    };
    return namers;
}

TEST_F(ModelClassesTest, CatalogueHoldsTheInterfacesAndClassesOnceEach)
{
    int interfaces = 0;
    int classes = 0;
    std::set<std::string> names;
    std::unordered_set<TypeInfo> types;
    for (const KfModelClass& row : GetModelClasses()) {
        SCOPED_TRACE(row.typeName);
        EXPECT_TRUE(names.insert(row.typeName).second);
        EXPECT_TRUE(types.insert(row.type).second);
        EXPECT_EQ(std::string(row.typeName).rfind("Qivx.QivKestoForge.KfCore.", 0), 0u);
        if (row.isInterface) {
            ++interfaces;
            EXPECT_EQ(row.creator, nullptr);
            EXPECT_TRUE(row.baseTypes.empty());
        } else {
            ++classes;
            EXPECT_NE(row.creator, nullptr);
        }
    }
    EXPECT_EQ(interfaces, 12);
    EXPECT_EQ(classes, 233);
}

TEST_F(ModelClassesTest, EveryBaseTypeIsItselfInTheCatalogue)
{
    std::unordered_set<TypeInfo> types;
    for (const KfModelClass& row : GetModelClasses())
        types.insert(row.type);
    for (const KfModelClass& row : GetModelClasses()) {
        SCOPED_TRACE(row.typeName);
        for (const TypeInfo& base : row.baseTypes) {
            EXPECT_TRUE(types.count(base));
            EXPECT_NE(base, row.type);
        }
    }
}

TEST_F(ModelClassesTest, FourClassesAreNamedOtherwiseThanTheirClass)
{
    struct Case {
        TypeInfo type;
        const char* typeName;
    };
    const Case cases[] = {
        {TypeInfoOf<KfOoActionApplyDspBusSnapshot>(), "Qivx.QivKestoForge.KfCore.KfOoActionApplyMixerSnapshot"},
        {TypeInfoOf<KfOoActionNextDestinationBlock>(), "Qivx.QivKestoForge.KfCore.KfOoNextDestinationBlock"},
        {TypeInfoOf<KfOoActionSetGlobalReferenceLabel>(), "Qivx.QivKestoForge.KfCore.KfOoActionSetGlobalLabel"},
        {TypeInfoOf<KfOoBeatSync>(), "Qivx.QivKestoForge.KfCore.KfOoBeatSyncTrack"},
    };
    for (const Case& c : cases) {
        OwnedTree object(Qivx::Selka::CreateObjectByTypeName(c.typeName));
        ASSERT_NE(object, nullptr) << c.typeName;
        EXPECT_EQ(object->GetTypeInfo(), c.type);
    }
    EXPECT_EQ(Qivx::Selka::CreateObjectByTypeName("Qivx.QivKestoForge.KfCore.KfOoBeatSync"), nullptr);
}

TEST_F(ModelClassesTest, EveryClassIsCreatedByItsTypeNameAndAnswersItThroughItsInterfaces)
{
    ForEachClass([](const KfModelClass& row) {
        OwnedTree object = Create(row);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->GetTypeName(), row.typeName);
        EXPECT_EQ(object->GetTypeInfo(), row.type);
        for (const TypeInfo& base : row.baseTypes) {
            auto namer = InterfaceTypeNames().find(base);
            if (namer != InterfaceTypeNames().end()) {
                EXPECT_STREQ(namer->second(object.get()), row.typeName);
            }
        }
    });
}

TEST_F(ModelClassesTest, ClonesKeepIdentityAndValuesWithoutLinks)
{
    ForEachClass([](const KfModelClass& row) {
        OwnedTree parent = Create(row);
        Selka2Object* source = AddWithChild(row, parent.get(), "Source", "Child");

        OwnedTree clone(source->Clone());
        EXPECT_EQ(clone->GetTypeInfo(), row.type);
        EXPECT_EQ(clone->GetName(), "Source");
        EXPECT_EQ(clone->GetParent(), nullptr);
        EXPECT_EQ(clone->GetFirstChild(), nullptr);
        EXPECT_EQ(clone->GetNextSibling(), nullptr);
        auto* sourceBase = dynamic_cast<KfOoBase*>(source);
        if (sourceBase) {
            auto* cloneBase = dynamic_cast<KfOoBase*>(clone.get());
            EXPECT_EQ(cloneBase->GetOoUniqId(), sourceBase->GetOoUniqId());
            EXPECT_FALSE(sourceBase->GetOoUniqId() == dynamic_cast<KfOoBase*>(parent.get())->GetOoUniqId());
        }
        clone.reset();
        EXPECT_EQ(source->GetParent(), parent.get());
        ASSERT_NE(source->GetFirstChild(), nullptr);
        EXPECT_EQ(source->GetFirstChild()->GetName(), "Child");
    });
}

TEST_F(ModelClassesTest, CopyValuesTakesOnlyTheSameClassAndKeepsTheTargetsPlace)
{
    ForEachClass([](const KfModelClass& row) {
        OwnedTree root = Create(row);
        Selka2Object* target = AddWithChild(row, root.get(), "Target", "Own");
        auto* targetBase = dynamic_cast<KfOoBase*>(target);
        const qiv_uuid ownId = targetBase ? targetBase->GetOoUniqId() : qiv_uuid();

        // Another class, even a base or a derived one, is refused.
        std::unique_ptr<KfOoBase> stranger(row.type == TypeInfoOf<KfOoBase>() ? new KfOoBaseFolder() : new KfOoBase());
        stranger->SetName("Stranger");
        EXPECT_FALSE(target->CopyValues(stranger.get()));
        EXPECT_FALSE(target->CopyValues(nullptr));
        EXPECT_EQ(target->GetName(), "Target");
        if (targetBase) {
            EXPECT_EQ(targetBase->GetOoUniqId(), ownId);
        }

        OwnedTree source = Create(row);
        source->SetName("Source");
        QivTest::AddNode(source.get(), "Foreign");
        ASSERT_TRUE(target->CopyValues(source.get()));
        EXPECT_EQ(target->GetName(), "Source");
        EXPECT_EQ(target->GetParent(), root.get());
        EXPECT_EQ(root->GetFirstChild(), target);
        ASSERT_NE(target->GetFirstChild(), nullptr);
        EXPECT_EQ(target->GetFirstChild()->GetName(), "Own");
        EXPECT_EQ(target->GetFirstChild()->GetNextSibling(), nullptr);
        if (targetBase) {
            EXPECT_EQ(targetBase->GetOoUniqId(), dynamic_cast<KfOoBase*>(source.get())->GetOoUniqId());
        }
    });
}

TEST(ModelInterfacesTest, DeletingThroughAnInterfaceDeletesTheWholeObject)
{
    IKfOoColor* color = new KfOoActionStart();
    delete color;
    IKfOoFileInfo* fileInfo = new KfOoProjectV2();
    delete fileInfo;
}

}  // namespace
