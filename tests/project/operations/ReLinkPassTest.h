#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project/KfProjectReLink.h"
#include "tests/project/ProjectTreeBuilder.h"

namespace QivTest {

// A relink object over a project tree that the test fills; the passes'
// error lines are read from the object before they are sent.
class ReLinkPassTest : public ::testing::Test {
protected:
    using Object = Qivx::Selka::Selka2Object;

    // The stored path of an object of the tree.
    static std::string StoredPath(Object* object) { return object->GetPath(); }

    // A placeholder left in its field: the field still holds it, its name
    // is unchanged and a save writes the same path again.
    static void ExpectKept(Object* holder, const std::string& key, const Object* held, const Object* placeholder,
                           const std::string& path)
    {
        EXPECT_EQ(held, placeholder);
        EXPECT_EQ(placeholder->GetName(), path);
        EXPECT_EQ(FileValue(holder, key), path);
    }

    std::vector<std::string> Errors() const { return relink.GetErrorTexts(); }

    ProjectTreeBuilder tree;
    Qivx::Zel2::QivKestoForge::KfCore::KfProjectReLink relink{&tree.Core()};
};

} // namespace QivTest
