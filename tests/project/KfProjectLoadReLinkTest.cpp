#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "project/KfProjectWriter.h"
#include "project/KfWorkUnitUtility.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using QivTest::ReplaceInFile;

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


// A TAVEN link into a sub-folder of the work unit's reference TAVENs
// resolves by its path; renamed in the tree, the folder is saved with the
// link's new path, so the next load finds it without a line. Renamed where
// the link's file does not follow (by hand), the only TAVEN of the name is
// linked with a warning naming both places.
TEST(ProjectLoadReLinkTest, ReferenceTavenLinksSurviveARenamedSubFolder)
{
    QTemporaryDir folder;
    const std::string project = QivTest::CopySampleProject(folder);
    const std::string music = folder.path().toStdString() + "/SampleGame/WorkUnits/Music/Music.ksfgunit";
    const std::string type = "Qivx.QivKestoForge.KfCore.";
    ReplaceInFile(music, "<Selka SelkaName=\"TAVEN\" SelkaType=\"" + type + "KfOoReferenceTavenFolder\"/>",
                  "<Selka SelkaName=\"TAVEN\" SelkaType=\"" + type + "KfOoReferenceTavenFolder\"><Selka SelkaName=\"OldSub\" "
                  "SelkaType=\"" + type + "KfOoGlobalTavenFolder\"><Selka SelkaName=\"Fade\" SelkaType=\"" + type +
                  "KfOoTaven\"/></Selka></Selka>");
    const std::string tavens = "/QivKestoForgeV2Root/WorkUnits/Music/References/TAVEN/";
    ReplaceInFile(music, "<Selka SelkaName=\"BeatSyncTrack\"",
                  "<Selka SelkaName=\"FadeLink\" LinkTaven=\"" + tavens + "OldSub/Fade\" SelkaType=\"" + type +
                      "KfOoTavenLink\"/><Selka SelkaName=\"BeatSyncTrack\"");
    const std::string linkPath = "WorkUnits/Music/CueSheetFolder/BGM/Title/FadeLink";

    auto load = [&](QivTest::ProjectTestContext& context, const std::string& sub) -> KfOoTavenLink* {
        KfProjectReader reader(&context.Core());
        KfOoKestoForgeV2Root* root = reader.LoadProject(project);
        EXPECT_NE(root, nullptr);
        std::vector<KfOoWorkUnit*> loaded;
        EXPECT_TRUE(KfWorkUnitUtility(&context.Core(), {}, {}).IncludeWorkUnitsByName(root, {"Music"}, loaded).empty());
        auto* link = dynamic_cast<KfOoTavenLink*>(Qivx::Selka::FindObjectByPath(root, linkPath));
        EXPECT_NE(link, nullptr);
        if (link) {
            EXPECT_EQ(link->GetLinkTaven(),
                      Qivx::Selka::FindObjectByPath(root, "WorkUnits/Music/References/TAVEN/" + sub + "/Fade"));
        }
        return link;
    };
    {
        QivTest::ProjectTestContext context;
        KfOoTavenLink* link = load(context, "OldSub");
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(context.Problems(), "");
        link->GetLinkTaven()->GetParent()->SetName("NewSub");
        Qivx::Selka::FindAncestorOf<KfOoWorkUnit>(link, false, false)->SetIsEdited(true);
        ASSERT_TRUE(KfProjectWriter(&context.Core(), {}, {}).SaveProject()) << context.Problems();
    }
    {
        QivTest::ProjectTestContext context;
        load(context, "NewSub");
        EXPECT_EQ(context.Problems(), "");
    }
    ReplaceInFile(music, "SelkaName=\"NewSub\"", "SelkaName=\"Moved\"");
    QivTest::ProjectTestContext context;
    KfOoTavenLink* link = load(context, "Moved");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(context.Problems(), "3: [ReLink] Nothing is at \"" + tavens + "NewSub/Fade\", the TAVEN of \"" +
                                      link->GetPath() + "\": linked to \"" + tavens +
                                      "Moved/Fade\", the only TAVEN of that name.\n");
}

} // namespace
