#include <gtest/gtest.h>

#include <clocale>

#include "framework/objects/Selka2Text.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ObjectFactory.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx;
using namespace Qivx::Selka;
using QivTest::AddNode;
using QivTest::FixtureDerived;
using QivTest::FixtureObject;
using QivTest::OwnedTree;

namespace {

// Root > A > B, the tree of the path cases.
struct PathTree {
    OwnedTree root{AddNode(nullptr, "Root")};
    Selka2Object* a = AddNode(root.get(), "A");
    Selka2Object* b = AddNode(a, "B");
};

std::vector<std::string> NodeNames(const NodeList& nodes)
{
    std::vector<std::string> names;
    for (Selka2Object* node : nodes)
        names.push_back(node->GetName());
    return names;
}

} // namespace

TEST(Selka2TreeTest, ResolvesPathsFromTheRoot)
{
    PathTree tree;
    struct Case {
        const char* path;
        Selka2Object* expected;
    } cases[] = {
        {"Root/A/B", tree.b}, {"/Root/A/B", tree.b}, {"A/B", tree.b},   {"A/../A/B", tree.b},
        {"A/C", nullptr},     {"A/B/", nullptr},     {"", nullptr},     {"/", nullptr},
        {"Root", tree.root.get()}, {"A//B", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindObjectByPath(tree.root.get(), c.path), c.expected) << c.path;

    Selka2Object* unnamed = AddNode(tree.b, "");
    EXPECT_EQ(FindObjectByPath(tree.root.get(), "A/B/"), unnamed);
    EXPECT_EQ(FindObjectByPath(nullptr, "A"), nullptr);
}

TEST(Selka2TreeTest, ResolvesParentSteps)
{
    PathTree tree;
    EXPECT_EQ(FindObjectByPath(tree.b, ".."), tree.a);
    EXPECT_EQ(FindObjectByPath(tree.b, "../.."), tree.root.get());
    EXPECT_EQ(FindObjectByPath(tree.b, "../../.."), nullptr);
}

TEST(Selka2TreeTest, IgnoreCaseAndPlainResolution)
{
    PathTree tree;
    EXPECT_EQ(FindObjectByPathIgnoreCase(tree.root.get(), "root/a/b"), tree.b);
    EXPECT_EQ(FindObjectByPath(tree.root.get(), "root/a/b"), nullptr);
    // Without the start-name rule the first component must be a child.
    EXPECT_EQ(ResolvePath(tree.root.get(), "Root/A"), nullptr);
    EXPECT_EQ(ResolvePath(tree.root.get(), "/A/B"), tree.b);
}

// Only ASCII letters fold: in a single-byte locale such as KOI8-R the C
// library would also fold bytes of UTF-8 sequences, making "ã" (C3 A3)
// and "ó" (C3 B3) the same name.
TEST(Selka2TreeTest, IgnoreCaseFoldsAsciiLettersOnlyWhateverTheLocale)
{
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "ru_RU.KOI8-R"))
        GTEST_SKIP() << "the ru_RU.KOI8-R locale is not installed (tools/install-deps.sh makes it)";
    OwnedTree root{AddNode(nullptr, "Root")};
    Selka2Object* child = AddNode(root.get(), "S\xC3\xA3o");
    Selka2Object* const atTilde = FindObjectByPathIgnoreCase(root.get(), "root/s\xC3\xA3O");
    Selka2Object* const atAcute = FindObjectByPathIgnoreCase(root.get(), "root/S\xC3\xB3o");
    const bool equal = StringEquals("\xC3\xA3", "\xC3\xB3", false);
    std::setlocale(LC_CTYPE, previous.c_str());
    EXPECT_EQ(atTilde, child);
    EXPECT_EQ(atAcute, nullptr);
    EXPECT_FALSE(equal);
}

TEST(Selka2TreeTest, TypeSearchesWalkInPreOrder)
{
    QivTest::RegisterFixtureClasses();
    OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* first = AddNode(root.get(), "First");
    FixtureObject* deep = AddNode<FixtureObject>(first, "Deep");
    FixtureObject* direct = AddNode<FixtureObject>(root.get(), "Direct");
    FixtureDerived* derived = AddNode<FixtureDerived>(root.get(), "Derived");
    FixtureDerived* derivedToo = AddNode<FixtureDerived>(root.get(), "DerivedToo");

    const TypeInfo& type = TypeInfoOf<FixtureObject>();
    EXPECT_EQ(FindChildByType(root.get(), type, false, false), direct);
    EXPECT_EQ(FindChildByType(root.get(), type, true, false), deep);
    EXPECT_EQ(FindChildByClass(root.get(), TypeInfoOf<FixtureDerived*>(), false), derived);
    EXPECT_EQ(FindChildByClassExact(root.get(), TypeInfoOf<FixtureDerived>(), true), derived);
    EXPECT_TRUE(HasChildOfType(root.get(), type, false));
    EXPECT_FALSE(HasChildOfType(first, TypeInfoOf<FixtureDerived>(), true));
    EXPECT_EQ(FindChildOf<FixtureDerived>(root.get()), derived);

    NodeList exact, withDerived, ofTypes;
    CollectChildrenByType(root.get(), exact, TypeInfoOf<FixtureObject*>(), true, false);
    CollectChildrenByType(root.get(), withDerived, type, true, true);
    CollectChildrenOfTypes(root.get(), ofTypes, {TypeInfoOf<FixtureDerived>()}, true);
    EXPECT_EQ(exact, (NodeList{deep, direct}));
    EXPECT_EQ(withDerived, (NodeList{deep, direct, derived, derivedToo}));
    EXPECT_EQ(ofTypes, (NodeList{derived, derivedToo}));

    EXPECT_EQ(FindAncestorByType(deep, type, false, true), deep);
    EXPECT_EQ(FindAncestorByType(deep, type, false, false), nullptr);
    EXPECT_EQ(FindAncestorByType(deep, TypeInfoOf<Selka2Object>(), false, false), first);
    EXPECT_TRUE(HasAncestorOfType(deep, TypeInfoOf<Selka2Object>(), false));
    EXPECT_EQ(FindChildByType(nullptr, type, true, true), nullptr);
}

TEST(Selka2TreeTest, PredicateSearchesHonourTheDescendFlag)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* skip = AddNode(root.get(), "Skip");
    AddNode(skip, "Hidden");
    Selka2Object* keep = AddNode(root.get(), "Keep");
    AddNode(keep, "Seen");

    NodeList collected;
    CollectDescendantsIf(
        root.get(), collected,
        [](Selka2Object* node, bool& descend) {
            if (node->GetName() == "Skip")
                descend = false;
            return true;
        },
        true);
    EXPECT_EQ(NodeNames(collected), (std::vector<std::string>{"Skip", "Keep", "Seen"}));

    NodeList all;
    CollectChildrenIf(root.get(), all, [](Selka2Object*) { return true; }, true);
    EXPECT_EQ(NodeNames(all), (std::vector<std::string>{"Skip", "Hidden", "Keep", "Seen"}));

    auto isHidden = [](Selka2Object* node) { return node->GetName() == "Hidden"; };
    EXPECT_EQ(FindChildIf(root.get(), NodePredicate(isHidden), false), nullptr);
    EXPECT_NE(FindChildIf(root.get(), NodePredicate(isHidden), true), nullptr);
    EXPECT_EQ(FindChildIf(root.get(),
                          DescendPredicate([](Selka2Object* node, bool& descend) {
                              descend = node->GetName() != "Skip";
                              return node->GetName() == "Hidden";
                          }),
                          true),
              nullptr);
    EXPECT_EQ(FindAncestorIf(keep->GetFirstChild(), [](Selka2Object* n) { return n->GetName() == "Root"; }, false),
              root.get());
}

TEST(Selka2TreeTest, CountsNamesAndPositions)
{
    QivTest::RegisterFixtureClasses();
    OwnedTree root(AddNode(nullptr, "Root"));
    AddNode(AddNode<FixtureObject>(root.get(), "A"), "A1");
    AddNode(AddNode<FixtureDerived>(root.get(), "B"), "B1");
    FixtureObject* c = AddNode<FixtureObject>(root.get(), "C");
    EXPECT_EQ(CountChildren(root.get(), false), 3);
    EXPECT_EQ(CountChildren(root.get(), true), 5);
    EXPECT_EQ(CountDescendants(nullptr), 0);
    EXPECT_EQ(GetIndexAmongSameType(c), 1);
    EXPECT_EQ(GetIndexAmongSameType(root.get()), -1);
    EXPECT_EQ(GetIndexAmongSameType(nullptr), -1);
    EXPECT_EQ(FindChildByName(root.get(), "B")->GetName(), "B");
    EXPECT_TRUE(HasChildNamed(root.get(), "b", false));
    EXPECT_FALSE(HasChildNamed(root.get(), "b", true));
    EXPECT_TRUE(IsDescendantOf(c, root.get()));
    EXPECT_FALSE(IsDescendantOf(c, c));
    EXPECT_FALSE(IsDescendantOf(root.get(), c));
}

TEST(Selka2TreeTest, CloneTreeCopiesShapeNamesAndTypesWithNewNodes)
{
    QivTest::RegisterFixtureClasses();
    OwnedTree source(AddNode<FixtureObject>(nullptr, "Root"));
    Selka2Object* parent = source.get();
    for (int depth = 0; depth < 6; ++depth) {
        AddNode<FixtureDerived>(parent, "Leaf" + std::to_string(depth));
        parent = AddNode<FixtureObject>(parent, "Level" + std::to_string(depth));
    }
    static_cast<FixtureObject*>(source.get())->mInt = 77;

    OwnedTree clone(CloneTree(source.get(), true));
    std::function<void(Selka2Object*, Selka2Object*)> compare = [&](Selka2Object* a, Selka2Object* b) {
        ASSERT_NE(a, b);
        EXPECT_EQ(a->GetName(), b->GetName());
        EXPECT_EQ(a->GetTypeInfo(), b->GetTypeInfo());
        EXPECT_EQ(CountChildren(a, false), CountChildren(b, false));
        for (Selka2Object *x = a->GetFirstChild(), *y = b->GetFirstChild(); x && y;
             x = x->GetNextSibling(), y = y->GetNextSibling()) {
            EXPECT_EQ(y->GetParent(), b);
            compare(x, y);
        }
    };
    compare(source.get(), clone.get());
    EXPECT_EQ(static_cast<FixtureObject*>(clone.get())->mInt, 77);
    EXPECT_EQ(CountDescendants(clone.get()), 12);

    OwnedTree shallow(CloneTree(source.get(), false));
    EXPECT_FALSE(shallow->HasChildren());
    clone.reset();
    EXPECT_EQ(CountDescendants(source.get()), 12);
}

TEST(Selka2TreeTest, CreateNamedObjectUsesTheFactory)
{
    QivTest::RegisterFixtureClasses();
    OwnedTree object(CreateNamedObject("QivTest.FixtureObject", "Named"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetName(), "Named");
    EXPECT_EQ(CreateNamedObject("QivTest.Missing", "Named"), nullptr);
}

TEST(Selka2TextTest, PathTextFunctions)
{
    EXPECT_EQ(JoinPath("a", "b"), "a/b");
    EXPECT_EQ(JoinPath("a/", "/b"), "a/b");
    EXPECT_EQ(JoinPath("a/", "b"), "a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_EQ(JoinPath("a", ""), "a");
    EXPECT_EQ(JoinPath("a//", "/b"), "a//b");
    EXPECT_EQ(WrapInSlashes("x"), "/x/");
    EXPECT_EQ(GetLastPathComponent("a/b/c"), "c");
    EXPECT_EQ(GetLastPathComponent("abc"), "abc");
    EXPECT_EQ(RemoveLastPathComponent("a/b/c"), "a/b");
    EXPECT_EQ(RemoveLastPathComponent("/a"), "");
    EXPECT_EQ(RemoveLastPathComponent("abc"), "abc");
    EXPECT_EQ(CountPathSeparators("/a/b"), 1);
    EXPECT_EQ(CountPathSeparators("a/b/c"), 2);
    EXPECT_EQ(CountPathSeparators(""), 0);
    EXPECT_EQ(StripLeadingSlashes("//a/b"), "a/b");
    EXPECT_TRUE(StartsWith("abc", "ab"));
    EXPECT_FALSE(StartsWith("a", "ab"));
    EXPECT_TRUE(EndsWith("abc", "bc"));
    EXPECT_FALSE(EndsWith("c", "bc"));
    EXPECT_TRUE(StringEquals("Abc", "aBC", false));
    EXPECT_FALSE(StringEquals("Abc", "aBC", true));
    EXPECT_FALSE(StringEquals("", "a", false));
    EXPECT_TRUE(StringEquals("", "", true));
}

TEST(Selka2TextTest, EditingTextFunctions)
{
    std::string text = "///a";
    RemovePrefix(&text, "/", false);
    EXPECT_EQ(text, "//a");
    RemovePrefix(&text, "/", true);
    EXPECT_EQ(text, "a");
    text = "a.x.x";
    RemoveSuffix(&text, ".x", false);
    EXPECT_EQ(text, "a.x");
    text = "a.x.x";
    RemoveSuffix(&text, ".x", true);
    EXPECT_EQ(text, "a");
    text = "   padded  ";
    TrimToken(&text, " ");
    EXPECT_EQ(text, "padded");
    text = ",,a,b";
    StripLeadingCommas(&text);
    EXPECT_EQ(text, "a,b");
    StripLeadingCommas(nullptr);
    text = "aaa";
    StringReplaceAll(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");
    text = "x-y-z";
    EXPECT_TRUE(EraseFirst(text, "-"));
    EXPECT_EQ(text, "xy-z");
    EXPECT_FALSE(EraseFirst(text, "+"));
}
