#include "framework/objects/Selka2UniquePath.h"

#include <gtest/gtest.h>

#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Selka;
using QivTest::AddNode;

TEST(Selka2UniquePathTest, StripsEverySuffixUpToTheNextSeparator)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/Sheet:1/Cue:2", "/Sheet/Cue"}, {"Cue_0:2", "Cue_0"}, {"/a/b", "/a/b"},
        {"a:x:y/b:", "a/b"},              {"", ""},              {":1/:2", "/"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StripUniqueSuffixes(text), expected) << text;
}

TEST(Selka2UniquePathTest, FindsTheSiblingThatTheSuffixCounts)
{
    QivTest::OwnedTree root(AddNode(nullptr, "Root"));
    Selka2Object* first = AddNode(root.get(), "A");
    Selka2Object* second = AddNode(root.get(), "A");
    Selka2Object* inner = AddNode(second, "B");
    for (Selka2Object* node : {first, second, inner})
        EXPECT_EQ(FindObjectByUniquePath(root.get(), node->GetUniquePath()), node) << node->GetUniquePath();
    EXPECT_EQ(FindObjectByUniquePath(root.get(), "A:1/B/.."), second);
    EXPECT_EQ(FindObjectByUniquePath(root.get(), "/Root/A:2"), nullptr);
    EXPECT_EQ(FindObjectByUniquePath(root.get(), ""), nullptr);
    EXPECT_EQ(FindObjectByUniquePath(nullptr, "A"), nullptr);
}

} // namespace
