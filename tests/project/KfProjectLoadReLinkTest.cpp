#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "project/KfWorkUnitUtility.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

// The stored paths that reference fields of the tree still hold: the
// holder's path, the key and the path.
std::vector<std::string> StoredPaths(Selka2Object* root)
{
    std::vector<std::string> lines;
    std::vector<Selka2Object*> pending{root};
    while (!pending.empty()) {
        Selka2Object* object = pending.back();
        pending.pop_back();
        bool found = false;
        const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(object->GetTypeInfo(), found);
        for (const std::string& key : found ? record.GetFieldNames(true) : std::vector<std::string>{}) {
            const Qivx::Reflection::Field& field = record.GetField(key);
            if (!field.GetTypeInfo().IsPointer() || !field.HasGetter())
                continue;
            const Selka2Object* target = Qivx::Selka::GetReferencedObject(object, field);
            if (target && !target->GetParent() && target != root)
                lines.push_back(object->GetPath() + " " + key + " " + target->GetName());
        }
        for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
            pending.push_back(child);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every reference of the sample resolves once the work units it points
// into are in; until then only the bookmarks into the others wait, silently.
TEST(ProjectLoadReLinkTest, TheSampleKeepsStoredPathsOnlyIntoWorkUnitsNotLoaded)
{
    const std::string bookmarks = "/QivKestoForgeV2Root/Bookmarks/";
    const std::string title = "/QivKestoForgeV2Root/WorkUnits/Music/CueSheetFolder/BGM/Title";
    const std::string hello = "/QivKestoForgeV2Root/WorkUnits/Voices/CueSheetFolder/HeroLines/Hello";
    struct Case {
        std::vector<std::string> units;
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {{}, {bookmarks + "Hero greeting BookMarkObject " + hello, bookmarks + "Title theme BookMarkObject " + title}},
        {{"Music"}, {bookmarks + "Hero greeting BookMarkObject " + hello}},
        {{"Forest", "Music", "Voices"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units.size());
        QTemporaryDir folder;
        QivTest::ProjectTestContext context;
        KfProjectReader reader(&context.Core());
        KfOoKestoForgeV2Root* root = reader.LoadProject(QivTest::CopySampleProject(folder));
        ASSERT_NE(root, nullptr);
        KfWorkUnitUtility utility(&context.Core(), {}, {});
        std::vector<KfOoWorkUnit*> loaded;
        EXPECT_TRUE(utility.IncludeWorkUnitsByName(root, c.units, loaded).empty());
        EXPECT_EQ(StoredPaths(root), c.stored);
        EXPECT_EQ(context.Problems(), "");
    }
}

} // namespace
