#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectWatcher.h"
#include "framework/objects/Selka2Tree.h"
#include "tests/support/FixtureClasses.h"
#include "tests/support/NumberedName.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Selka;
using QivTest::AddNode;
using QivTest::FixtureObject;
using QivTest::OwnedTree;

TEST(Selka2ObjectTest, PathsJoinNamesFromTheRoot)
{
    OwnedTree root(AddNode(nullptr, "Project"));
    Selka2Object* units = AddNode(root.get(), "WorkUnits");
    Selka2Object* unit = AddNode(units, "Unit");
    EXPECT_EQ(units->GetPath(), "/Project/WorkUnits");
    EXPECT_EQ(unit->GetPath(), "/Project/WorkUnits/Unit");

    root->SetName("Renamed");
    EXPECT_EQ(unit->GetPath(), "/Renamed/WorkUnits/Unit");
    EXPECT_EQ(unit->GetUniquePath(), "/Renamed/WorkUnits/Unit");
}

TEST(Selka2ObjectTest, PathSeparatorRules)
{
    OwnedTree root(AddNode(nullptr, ""));
    Selka2Object* a = AddNode(root.get(), "A");
    Selka2Object* unnamed = AddNode(a, "");
    Selka2Object* absolute = AddNode(a, "/abs");
    EXPECT_EQ(root->GetPath(), "");
    EXPECT_EQ(a->GetPath(), "/A");
    EXPECT_EQ(unnamed->GetPath(), "/A");
    EXPECT_EQ(absolute->GetPath(), "/A/abs");
    EXPECT_TRUE(IsNameAbsolutePath(absolute));
    EXPECT_FALSE(IsNameAbsolutePath(a));
}

TEST(Selka2ObjectTest, UniqueNamesNumberNamesakesInOrder)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* first = AddNode(root.get(), "A");
    Selka2Object* b = AddNode(root.get(), "B");
    Selka2Object* second = AddNode(root.get(), "A");
    Selka2Object* leaf = AddNode(second, "Leaf");
    EXPECT_EQ(first->GetUniqueName(), "A");
    EXPECT_EQ(b->GetUniqueName(), "B");
    EXPECT_EQ(second->GetUniqueName(), "A:1");
    EXPECT_EQ(second->GetUniquePath(), "/Root/A:1");
    EXPECT_EQ(leaf->GetUniquePath(), "/Root/A:1/Leaf");
    EXPECT_EQ(second->GetPath(), "/Root/A");
}

// Writers of a save ask for the paths of the objects they reference at once,
// most of them not made yet: each must get the whole path, and a rename
// after they are made must still reach them.
TEST(Selka2ObjectTest, UniquePathsAskedFromManyThreadsAtOnce)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    std::vector<Selka2Object*> leaves;
    std::vector<std::string> expected;
    auto numbered = [](std::string name, int namesakesBefore) {
        if (namesakesBefore > 0) {
            name += ':';
            name += std::to_string(namesakesBefore);
        }
        return name;
    };
    for (int folder = 0; folder < 8; ++folder) {
        Selka2Object* parent = AddNode(root.get(), "Folder");
        for (int leaf = 0; leaf < 50; ++leaf) {
            std::string leafName = "Leaf";
            leafName += std::to_string(leaf % 10);
            leaves.push_back(AddNode(AddNode(parent, "Sheet"), leafName));
            std::string path = "/Root/";
            path += numbered("Folder", folder);
            path += '/';
            path += numbered("Sheet", leaf);
            path += '/';
            path += leafName;
            expected.push_back(std::move(path));
        }
    }
    auto readAll = [&] {
        std::vector<std::vector<std::string>> seen(4);
        std::vector<std::thread> readers;
        for (int reader = 0; reader < 4; ++reader) {
            readers.emplace_back([&, reader] {
                // Each reader starts elsewhere, so that several make caches.
                for (std::size_t i = 0; i < leaves.size(); ++i) {
                    std::string path;
                    leaves[(i + reader * leaves.size() / 4) % leaves.size()]->AppendUniquePath(path);
                    seen[reader].push_back(std::move(path));
                }
            });
        }
        for (std::thread& reader : readers)
            reader.join();
        for (int reader = 0; reader < 4; ++reader) {
            for (std::size_t i = 0; i < leaves.size(); ++i)
                ASSERT_EQ(seen[reader][i], expected[(i + reader * leaves.size() / 4) % leaves.size()]);
        }
    };
    readAll();
    root->SetName("Renamed");
    for (std::string& path : expected)
        path.replace(0, 5, "/Renamed");
    readAll();
}

TEST(Selka2ObjectTest, UniquePathFollowsChangesToEarlierSiblings)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* first = AddNode(root.get(), "A");
    AddNode(root.get(), "B");
    Selka2Object* second = AddNode(root.get(), "A");
    Selka2Object* leaf = AddNode(second, "Leaf");
    ASSERT_EQ(leaf->GetUniquePath(), "/Root/A:1/Leaf");

    first->SetName("C");
    EXPECT_EQ(leaf->GetUniquePath(), "/Root/A/Leaf");

    Selka2Object* inserted = new Selka2Object();
    inserted->SetName("A");
    InsertBefore(root->GetFirstChild(), inserted);
    EXPECT_EQ(leaf->GetUniquePath(), "/Root/A:1/Leaf");

    Detach(inserted);
    DeleteTree(inserted);
    EXPECT_EQ(leaf->GetUniquePath(), "/Root/A/Leaf");

    // Moving the node in front of a namesake within the same parent.
    Selka2Object* namesake = AddNode(root.get(), "A");
    EXPECT_EQ(namesake->GetUniquePath(), "/Root/A:1");
    Detach(namesake);
    InsertBefore(second, namesake);
    EXPECT_EQ(namesake->GetUniquePath(), "/Root/A");
    EXPECT_EQ(leaf->GetUniquePath(), "/Root/A:1/Leaf");
}

// A long list numbers its namesakes in one pass; every change to the list or
// to a name must renumber them as counting each one would.
TEST(Selka2ObjectTest, UniquePathsInALongListFollowEveryChange)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    std::vector<Selka2Object*> children;
    for (int i = 0; i < 100; ++i)
        children.push_back(AddNode(root.get(), i % 7 == 0 ? "Same" : QivTest::Numbered("n", i % 30)));
    auto expectCounted = [&](const char* step) {
        for (Selka2Object* child = root->GetFirstChild(); child; child = child->GetNextSibling())
            EXPECT_EQ(child->GetUniquePath(), "/Root/" + child->GetUniqueName()) << step;
    };
    expectCounted("made");
    EXPECT_EQ(children[98]->GetUniquePath(), "/Root/Same:14");
    EXPECT_EQ(children[99]->GetUniquePath(), "/Root/n9:3");

    children[0]->SetName("n9");
    expectCounted("renamed");
    EXPECT_EQ(children[99]->GetUniquePath(), "/Root/n9:4");

    Selka2Object* front = new Selka2Object();
    front->SetName("Same");
    InsertBefore(root->GetFirstChild(), front);
    expectCounted("inserted");
    EXPECT_EQ(children[98]->GetUniquePath(), "/Root/Same:14");

    Detach(children[49]);
    expectCounted("detached");
    children[49]->SetParent(nullptr);
    DeleteTree(children[49]);
}

TEST(Selka2ObjectTest, IndexAndChildAccess)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    EXPECT_EQ(root->GetIndex(), -1);
    Selka2Object* a = AddNode(root.get(), "A");
    Selka2Object* b = AddNode(root.get(), "B");
    EXPECT_EQ(b->GetIndex(), 1);
    Selka2Object* front = new Selka2Object();
    InsertBefore(a, front);
    EXPECT_EQ(b->GetIndex(), 2);
    EXPECT_EQ(front->GetIndex(), 0);
    EXPECT_EQ(root->GetChildAt(-1), nullptr);
    EXPECT_EQ(root->GetChildAt(3), nullptr);
    EXPECT_EQ(root->GetChildAt(2), b);
    EXPECT_EQ(root->GetLastChild(), b);
    EXPECT_EQ(b->GetPreviousSibling(), a);
    EXPECT_EQ(front->GetPreviousSibling(), nullptr);
    EXPECT_EQ(b->GetFirstSibling(), front);
    EXPECT_EQ(root->GetChildren(), (std::vector<Selka2Object*>{front, a, b}));
}

// The last child, previous siblings, indices and attachment come from a
// record of the list that appending extends and any other change drops;
// after every kind of change they must say what walking the list says.
TEST(Selka2ObjectTest, LinkQueriesFollowEveryChangeOfTheList)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    OwnedTree other(AddNode(nullptr, "Other"));
    std::vector<Selka2Object*> pool;
    for (int i = 0; i < 8; ++i) {
        pool.push_back(new Selka2Object());
        pool.back()->SetName("n" + std::to_string(i));
    }
    auto expectAsWalked = [&](const char* step) {
        for (Selka2Object* parent : {root.get(), other.get()}) {
            std::vector<Selka2Object*> walked;
            for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
                walked.push_back(child);
            EXPECT_EQ(parent->GetLastChild(), walked.empty() ? nullptr : walked.back()) << step;
            EXPECT_EQ(parent->GetChildren(), walked) << step;
            for (std::size_t i = 0; i < walked.size(); ++i) {
                EXPECT_EQ(walked[i]->GetPreviousSibling(), i == 0 ? nullptr : walked[i - 1]) << step << " " << i;
                EXPECT_EQ(walked[i]->GetIndex(), static_cast<int>(i)) << step << " " << i;
            }
        }
        for (Selka2Object* node : pool) {
            bool listed = false;
            if (Selka2Object* parent = node->GetParent()) {
                for (Selka2Object* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
                    listed = listed || child == node;
            }
            EXPECT_EQ(IsAttached(node), listed) << step << " " << node->GetName();
            if (!listed) {
                EXPECT_EQ(node->GetPreviousSibling(), nullptr) << step << " " << node->GetName();
            }
        }
    };
    auto free = [](Selka2Object* node) {
        Detach(node);
        node->SetParent(nullptr);
    };

    expectAsWalked("empty");
    for (int i = 0; i < 3; ++i)
        AppendChild(root.get(), pool[static_cast<std::size_t>(i)]);
    expectAsWalked("appended one by one");
    AppendChildren(root.get(), {pool[3], pool[4]});
    expectAsWalked("appended together");
    InsertBefore(pool[0], pool[5]);
    expectAsWalked("inserted first");
    InsertBefore(pool[3], pool[6]);
    expectAsWalked("inserted in the middle");
    AppendChild(root.get(), pool[7]);
    expectAsWalked("appended after inserting");
    Detach(pool[5]);
    expectAsWalked("first detached, parent kept");
    Detach(pool[3]);
    expectAsWalked("middle detached");
    free(pool[7]);
    expectAsWalked("last freed");
    AppendChild(other.get(), pool[7]);
    AppendChild(other.get(), pool[5]);
    expectAsWalked("appended elsewhere");
    // A node that names a parent whose list does not hold it, and one that
    // stands in a list under another parent's name.
    free(pool[3]);
    pool[3]->SetParent(other.get());
    Detach(pool[1]);
    pool[1]->SetParent(other.get());
    pool[0]->SetNextSibling(pool[2]);
    expectAsWalked("half attached");
    free(pool[3]);
    free(pool[1]);
    // Relinked by hand, as undo restores a place.
    pool[6]->SetNextSibling(pool[1]);
    pool[1]->SetNextSibling(pool[4]);
    pool[1]->SetParent(root.get());
    expectAsWalked("relinked by hand");
    const std::set<Selka2Object*> released{pool[5], pool[7]};
    other->ReleaseChildren();
    std::erase_if(pool, [&](Selka2Object* node) { return released.count(node) != 0; });
    expectAsWalked("children released");

    DeleteTree(pool[3]);
}

TEST(Selka2ObjectTest, DetachLeavesTheParentLinkAndThePath)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* a = AddNode(root.get(), "A");
    Selka2Object* b = AddNode(root.get(), "B");
    Selka2Object* c = AddNode(root.get(), "C");
    EXPECT_EQ(b->GetPath(), "/Root/B");
    EXPECT_EQ(Detach(b), root.get());
    EXPECT_EQ(b->GetParent(), root.get());
    EXPECT_FALSE(IsAttached(b));
    EXPECT_TRUE(IsAttached(c));
    EXPECT_EQ(b->GetPath(), "/Root/B");
    EXPECT_EQ(a->GetNextSibling(), c);
    // Detaching a node that stands in no list changes nothing.
    EXPECT_EQ(Detach(b), root.get());
    EXPECT_EQ(root->GetChildren(), (std::vector<Selka2Object*>{a, c}));
    b->SetParent(nullptr);
    DeleteTree(b);
}

TEST(Selka2ObjectTest, CloneStartsUnlinkedAndDeletingItSparesTheSource)
{
    QivTest::RegisterFixtureClasses();
    OwnedTree root(AddNode(nullptr, "Root"));
    FixtureObject* source = AddNode<FixtureObject>(root.get(), "Source");
    AddNode(source, "Child");
    AddNode(root.get(), "After");
    source->mInt = 5;
    source->GetExtraAttributes().emplace_back("Unknown", "kept");

    Selka2Object* clone = source->Clone();
    EXPECT_EQ(clone->GetParent(), nullptr);
    EXPECT_EQ(clone->GetFirstChild(), nullptr);
    EXPECT_EQ(clone->GetNextSibling(), nullptr);
    EXPECT_EQ(clone->GetName(), "Source");
    EXPECT_EQ(static_cast<FixtureObject*>(clone)->mInt, 5);
    EXPECT_EQ(clone->GetExtraAttributes(), source->GetExtraAttributes());
    EXPECT_EQ(clone->GetPath(), "/Source");
    DeleteTree(clone);
    EXPECT_EQ(CountDescendants(root.get()), 3);
    EXPECT_EQ(source->GetFirstChild()->GetPath(), "/Root/Source/Child");
}

TEST(Selka2ObjectTest, CopyValuesKeepsTheTargetsOwnPlace)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    FixtureObject* target = AddNode<FixtureObject>(root.get(), "Target");
    Selka2Object* child = AddNode(target, "Child");
    Selka2Object* next = AddNode(root.get(), "Next");
    FixtureObject source;
    source.SetName("Renamed");
    source.mText = "copied";

    EXPECT_FALSE(target->CopyValues(nullptr));
    Selka2Object plain;
    EXPECT_FALSE(target->CopyValues(&plain)) << "another class";
    EXPECT_EQ(target->GetName(), "Target");

    ASSERT_TRUE(target->CopyValues(&source));
    EXPECT_EQ(target->mText, "copied");
    EXPECT_EQ(target->GetParent(), root.get());
    EXPECT_EQ(target->GetFirstChild(), child);
    EXPECT_EQ(target->GetNextSibling(), next);
    EXPECT_EQ(child->GetPath(), "/Root/Renamed/Child");
}

TEST(Selka2ObjectTest, DeleteTreeFreesTheWholeSubtree)
{
    // The sanitizers report a leak or a double free if this goes wrong.
    Selka2Object* root = AddNode(nullptr, "Root");
    for (int i = 0; i < 3; ++i) {
        Selka2Object* child = AddNode(root, QivTest::Numbered("C", i));
        for (int j = 0; j < 3; ++j)
            AddNode(child, QivTest::Numbered("G", j));
    }
    EXPECT_EQ(CountDescendants(root), 12);
    DeleteTree(root);
    DeleteTree(nullptr);
}

TEST(Selka2ObjectTest, AppendChildrenLinksInOrder)
{
    OwnedTree root(AddNode(nullptr, "Root"));
    AddNode(root.get(), "Existing");
    std::vector<Selka2Object*> nodes;
    for (const char* name : {"X", "Y", "Z"})
        nodes.push_back(AddNode(nullptr, name));
    EXPECT_TRUE(AppendChildren(root.get(), nodes));
    EXPECT_FALSE(AppendChild(nullptr, nodes[0]));
    std::vector<std::string> names;
    for (Selka2Object* child : root->GetChildren())
        names.push_back(child->GetPath());
    EXPECT_EQ(names, (std::vector<std::string>{"/Root/Existing", "/Root/X", "/Root/Y", "/Root/Z"}));
}

TEST(Selka2ObjectTest, WatchersHearEveryDestructionUntilTheyLeave)
{
    struct Recorder : Selka2ObjectWatcher {
        std::set<const Selka2Object*> destroyed;
        void OnObjectDestroyed(const Selka2Object* node) override { destroyed.insert(node); }
    } recorder;
    AddObjectWatcher(&recorder);
    Selka2Object* root = AddNode(nullptr, "Root");
    Selka2Object* child = AddNode(root, "Child");
    Selka2Object* grandchild = AddNode(child, "Grandchild");
    DeleteTree(root);
    EXPECT_EQ(recorder.destroyed, (std::set<const Selka2Object*>{root, child, grandchild}));

    RemoveObjectWatcher(&recorder);
    recorder.destroyed.clear();
    DeleteTree(AddNode(nullptr, "Later"));
    EXPECT_TRUE(recorder.destroyed.empty());
}
