#include "model/KfObjectTreeSearch.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/KfOoBusMap.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using QivTest::AddNode;
using QivTest::OwnedTree;

using Base = KfOoTargetConfigBase;
using Derived = KfOoTargetConfigPc;

template <class T>
std::vector<std::string> Names(const std::vector<T*>& objects)
{
    std::vector<std::string> names;
    for (T* object : objects)
        names.push_back(object ? dynamic_cast<Selka2Object*>(object)->GetName() : "(null)");
    return names;
}

template <class T>
std::vector<std::string> Name(T* object)
{
    return Names(std::vector<T*>{object});
}

// P( B:Base( C:Derived ), X:other( Y:Base ), D:Derived )
class TreeSearch : public ::testing::Test {
protected:
    OwnedTree tree{AddNode<KfOoBase>(nullptr, "P")};
    Base* b = AddNode<Base>(tree.get(), "B");
    Derived* c = AddNode<Derived>(b, "C");
    KfOoBase* x = AddNode<KfOoBase>(tree.get(), "X");
    Base* y = AddNode<Base>(x, "Y");
    Derived* d = AddNode<Derived>(tree.get(), "D");
};

TEST_F(TreeSearch, EachFormWalksInPreOrderWithItsClassTest)
{
    Selka2Object* p = tree.get();
    const struct {
        const char* search;
        std::function<std::vector<std::string>()> run;
        std::vector<std::string> expected;
    } cases[] = {
        {"all Base, derived", [&] { return Names(FindChildObjects<Base>(p, true, true)); }, {"B", "C", "Y", "D"}},
        {"direct Base, derived", [&] { return Names(FindChildObjects<Base>(p, false, true)); }, {"B", "D"}},
        {"all Base, exact", [&] { return Names(FindChildObjects<Base>(p, true, false)); }, {"B", "Y"}},
        {"direct Base, exact", [&] { return Names(FindChildObjects<Base>(p, false, false)); }, {"B"}},
        {"all Derived, exact", [&] { return Names(FindChildObjects<Derived>(p, true, false)); }, {"C", "D"}},
        {"mix-in interface", [&] { return Names(FindChildObjects<IKfOoDefaultDspSetting>(p, true, true)); },
         {"B", "C", "Y", "D"}},
        {"interface, exact", [&] { return Names(FindChildObjects<IKfOoDefaultDspSetting>(p, true, false)); }, {}},
        {"below a match", [&] { return Names(FindChildObjects<Base>(b, true, true)); }, {"C"}},
        {"first Base", [&] { return Name(FindChildObject<Base>(p, true, true)); }, {"B"}},
        {"first Derived, deep exact: grandchild first",
         [&] { return Name(FindChildObject<Derived>(p, true, false)); }, {"C"}},
        {"first Derived, direct exact", [&] { return Name(FindChildObject<Derived>(p, false, false)); }, {"D"}},
        {"first Base below X, direct", [&] { return Name(FindChildObject<Base>(x, false, true)); }, {"Y"}},
        {"none below X", [&] { return Name(FindChildObject<Derived>(x, true, true)); }, {"(null)"}},
        {"parent, derived, self", [&] { return Name(FindParentObject<Base>(c, true, true)); }, {"C"}},
        {"parent, derived, not self", [&] { return Name(FindParentObject<Base>(c, true, false)); }, {"B"}},
        {"parent, exact, self", [&] { return Name(FindParentObject<Base>(c, false, true)); }, {"B"}},
        {"parent, exact own class, self", [&] { return Name(FindParentObject<Derived>(c, false, true)); }, {"C"}},
        {"parent, exact own class, not self", [&] { return Name(FindParentObject<Derived>(c, false, false)); },
         {"(null)"}},
        {"null parent", [&] { return Names(FindChildObjects<Base>(nullptr, true, true)); }, {}},
        {"null child search", [&] { return Name(FindChildObject<Base>(nullptr, true, false)); }, {"(null)"}},
        {"null parent search", [&] { return Name(FindParentObject<Base>(nullptr, true, true)); }, {"(null)"}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.run(), row.expected) << row.search;
}

TEST_F(TreeSearch, AppendingFormKeepsTheCallersEntries)
{
    std::vector<Base*> found{d};
    FindChildObjects<Base>(b, found, true, true);
    FindChildObjects<Base>(nullptr, found, true, true);
    FindChildObjectsExactRecursive<Base>(x, found, StaticTypeInfoOf<Base>(), false);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"D", "C", "Y"}));
}

TEST_F(TreeSearch, TypeRecordIsTheOneObjectsReport)
{
    EXPECT_EQ(&StaticTypeInfoOf<Base>(), &StaticTypeInfoOf<Base>());
    EXPECT_TRUE(StaticTypeInfoOf<Derived>() == c->GetTypeInfo());
    EXPECT_FALSE(StaticTypeInfoOf<Base>() == c->GetTypeInfo());
}

TEST(TreeSearchFromRoot, FindsProjectAndBusMapGraphFromAnyObject)
{
    OwnedTree root{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    auto* project = AddNode<KfOoProjectV2>(root.get(), "Game");
    auto* globals = AddNode<KfOoGlobalFolder>(root.get(), "GlobalSettings");
    auto* busMaps = AddNode<KfOoBusMapRootFolder>(globals, "BusMap");
    auto* folder = AddNode<KfOoBusMapFolder>(busMaps, "BusMapforCue");
    auto* graph = AddNode<KfOoBusMapTavenGraph>(folder, "Graph");
    auto* deep = AddNode<KfOoBase>(graph, "Deep");

    EXPECT_EQ(FindProjectFromRoot(deep, false, false), project);
    EXPECT_EQ(FindProjectFromRoot(root.get(), false, false), project);
    EXPECT_EQ(FindBusMapTavenGraphFromRoot(deep, true, false), graph);
    EXPECT_EQ(FindBusMapTavenGraphFromRoot(deep, false, false), nullptr);
    EXPECT_EQ(FindBusMapTavenGraphFromRoot(nullptr, true, true), nullptr);
    EXPECT_EQ(FindProjectFromRoot(nullptr, true, true), nullptr);

    // The bus-map root folder must stand directly in the global folder.
    Qivx::Selka::Detach(busMaps);
    busMaps->SetParent(nullptr);
    OwnedTree detached{busMaps};
    EXPECT_EQ(FindBusMapTavenGraphFromRoot(project, true, true), nullptr);
}

} // namespace
