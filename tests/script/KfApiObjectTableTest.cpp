#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Undo/ISelka2UndoCommand.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoProject.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiObjectTable.h"
#include "script/KfApiScriptPath.h"
#include "tests/registry/KfMetaTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using KfApi::KfApiObjectTable;
using KfCore::KfOoBase;

template <class T>
T* AddChild(Qivx::Selka::Selka2Object* parent, const std::string& name)
{
    auto* object = new T();
    object->SetName(name);
    Qivx::Selka::AppendChild(parent, object);
    return object;
}

KfCore::KfOoKestoForgeV2Root* MakeRoot()
{
    auto* root = new KfCore::KfOoKestoForgeV2Root();
    root->SetName(KfCore::KfOoKestoForgeV2Root::GetDefaultName());
    return root;
}

class KfApiObjectTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivTest::InitializeMetaOnce();
        manager.Initialize();
        root = MakeRoot();
        folder = AddChild<KfCore::KfOoCueSheetFolder>(root, "CueSheetFolder");
        cueSheet = AddChild<KfCore::KfOoCueSheet>(folder, "Jingles");
        manager.SetRoot(root);
    }
    void TearDown() override { manager.Shutdown(); }

    KfCore::KfCoreManager manager;
    KfApiObjectTable table{manager};
    KfCore::KfOoKestoForgeV2Root* root = nullptr;
    KfCore::KfOoCueSheetFolder* folder = nullptr;
    KfCore::KfOoCueSheet* cueSheet = nullptr;
};

TEST_F(KfApiObjectTableTest, HandsOutOneTextPerObjectAndFindsItAgain)
{
    const std::string id = table.GetObjectId(cueSheet);
    EXPECT_EQ(id, KfApi::GetUniqIdText(*cueSheet));
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(table.GetObjectId(cueSheet), id);
    EXPECT_EQ(table.FindObject(id), cueSheet);
    EXPECT_EQ(table.GetObjectId(nullptr), "");
}

TEST_F(KfApiObjectTableTest, TextsNeverHandedOutNameNoObject)
{
    EXPECT_EQ(table.FindObject(""), nullptr);
    // A real id, but no reply handed it out.
    EXPECT_EQ(table.FindObject(KfApi::GetUniqIdText(*folder)), nullptr);
    EXPECT_EQ(table.FindObject("00000000-0000-0000-0000-000000000000"), nullptr);

    const std::string id = table.GetObjectId(folder);
    table.Clear();
    EXPECT_EQ(table.FindObject(id), nullptr);
}

TEST_F(KfApiObjectTableTest, DeletedObjectResolvesToNothingAfterItIsFreed)
{
    const std::string sheetId = table.GetObjectId(cueSheet);
    const std::string folderId = table.GetObjectId(folder);
    manager.BeginUpdate("delete");
    ASSERT_TRUE(manager.DeleteObject(folder, nullptr));
    manager.EndUpdate();
    EXPECT_EQ(table.FindObject(folderId), nullptr);
    EXPECT_EQ(table.FindObject(sheetId), nullptr);

    // The undo history held the deleted objects; releasing it frees them.
    manager.ClearUndoHistory(false, false);
    EXPECT_EQ(table.FindObject(folderId), nullptr);
    EXPECT_EQ(table.FindObject(sheetId), nullptr);

    // Objects made since may take the freed addresses; they get their own ids.
    auto* fresh = AddChild<KfCore::KfOoCueSheetFolder>(root, "Fresh");
    const std::string freshId = table.GetObjectId(fresh);
    EXPECT_NE(freshId, folderId);
    EXPECT_EQ(table.FindObject(freshId), fresh);
}

// A lookup checks the object's place up the tree, so it follows every
// change of a long list: a deletion, its undo and its redo.
TEST_F(KfApiObjectTableTest, DeletedCueAmongManyResolvesAgainAfterUndo)
{
    std::vector<KfCore::KfOoCueSynthCue*> cues;
    for (int i = 0; i < 200; ++i)
        cues.push_back(AddChild<KfCore::KfOoCueSynthCue>(cueSheet, "Cue" + std::to_string(i)));
    std::vector<std::string> ids;
    for (KfCore::KfOoCueSynthCue* cue : cues)
        ids.push_back(table.GetObjectId(cue));

    manager.BeginUpdate("delete");
    ASSERT_TRUE(manager.DeleteObject(cues[100], nullptr));
    manager.EndUpdate();
    auto* undo = manager.GetSelka2Manager()->GetUndoManager()->GetCurrentCommand();
    ASSERT_NE(undo, nullptr);
    auto expectFound = [&](const char* step, bool deletedFound) {
        for (std::size_t i = 0; i < cues.size(); ++i)
            EXPECT_EQ(table.FindObject(ids[i]), i == 100 && !deletedFound ? nullptr : cues[i]) << step << " " << i;
    };
    expectFound("deleted", false);
    undo->Undo();
    expectFound("undone", true);
    undo->Redo();
    expectFound("redone", false);
}

TEST_F(KfApiObjectTableTest, ObjectsOfAReplacedTreeResolveToNothing)
{
    const std::string id = table.GetObjectId(cueSheet);
    manager.ClearAndDeleteRoot();
    manager.SetRoot(MakeRoot());
    EXPECT_EQ(table.FindObject(id), nullptr);
}

TEST_F(KfApiObjectTableTest, ObjectsSharingAUniqueIdResolveToTheFirstHandedOut)
{
    auto* twin = AddChild<KfCore::KfOoCueSheet>(folder, "Twin");
    twin->SetOoUniqId(cueSheet->GetOoUniqId());
    const std::string id = table.GetObjectId(twin);
    EXPECT_EQ(table.GetObjectId(cueSheet), id);
    EXPECT_EQ(table.FindObject(id), twin);
}

TEST_F(KfApiObjectTableTest, AnIdKeepsFindingItsObjectWhoseUniqueIdChanged)
{
    const std::string old = table.GetObjectId(cueSheet);
    KfOoBase other;
    cueSheet->SetOoUniqId(other.GetOoUniqId());
    EXPECT_EQ(table.FindObject(old), cueSheet);
    EXPECT_EQ(table.GetObjectId(cueSheet), old);
    EXPECT_EQ(table.FindObject(KfApi::GetUniqIdText(*cueSheet)), nullptr);
}

// A project opened again, or a work unit excluded and included again, holds
// new objects with the unique ids of the old ones.
TEST_F(KfApiObjectTableTest, TheTextOfAnObjectThatLeftTheTreeNamesItsSuccessor)
{
    const std::string id = table.GetObjectId(cueSheet);
    const qiv_uuid uniqId = cueSheet->GetOoUniqId();
    manager.ClearAndDeleteRoot();
    auto* newRoot = MakeRoot();
    auto* reopened = AddChild<KfCore::KfOoCueSheet>(AddChild<KfCore::KfOoCueSheetFolder>(newRoot, "F"), "Jingles");
    reopened->SetOoUniqId(uniqId);
    manager.SetRoot(newRoot);
    EXPECT_EQ(table.FindObject(id), nullptr);
    EXPECT_EQ(table.GetObjectId(reopened), id);
    EXPECT_EQ(table.FindObject(id), reopened);

    // A deleted object that the undo history still holds gives way as well.
    auto* twin = AddChild<KfCore::KfOoCueSheet>(reopened->GetParent(), "Twin");
    twin->SetOoUniqId(uniqId);
    manager.BeginUpdate("delete");
    ASSERT_TRUE(manager.DeleteObject(reopened, nullptr));
    manager.EndUpdate();
    EXPECT_EQ(table.FindObject(id), nullptr);
    EXPECT_EQ(table.GetObjectId(twin), id);
    EXPECT_EQ(table.FindObject(id), twin);
}

TEST_F(KfApiObjectTableTest, ScriptPathsLeaveTheRootNameOut)
{
    EXPECT_EQ(KfApi::GetScriptPath(root), "");
    EXPECT_EQ(KfApi::GetScriptPath(folder), "/CueSheetFolder");
    EXPECT_EQ(KfApi::GetScriptPath(cueSheet), "/CueSheetFolder/Jingles");
    EXPECT_EQ(KfApi::GetScriptPath(nullptr), "");

    EXPECT_EQ(KfApi::FindObjectByScriptPath(root, "/CueSheetFolder"), folder);
    EXPECT_EQ(KfApi::FindObjectByScriptPath(root, "/CueSheetFolder/Jingles"), cueSheet);
    EXPECT_EQ(KfApi::FindObjectByScriptPath(root, ""), root);
    EXPECT_EQ(KfApi::FindObjectByScriptPath(root, "/CueSheetFolder/Jingles/.."), folder);
    EXPECT_EQ(KfApi::FindObjectByScriptPath(root, "/Missing"), nullptr);
    EXPECT_EQ(KfApi::FindObjectByScriptPath(nullptr, "/CueSheetFolder"), nullptr);
}

} // namespace
