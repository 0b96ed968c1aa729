#include "project/KfMaterialMoves.h"

#include <gtest/gtest.h>

namespace {

using Qivx::Zel2::QivKestoForge::KfCore::KfMaterialMoves;

// A key follows the moves made since its file was written, in their order,
// a folder's move taking what is below it and nothing that only begins
// with its name; a file written after a move names the key as it was then,
// so a later material at the old place is not taken for the moved one.
TEST(MaterialMovesTest, AKeyFollowsOnlyTheMovesMadeSinceItsFileWasWritten)
{
    KfMaterialMoves moves;
    moves.Record("MaterialRootFolder/SE", "MaterialRootFolder/SE2");
    moves.MarkCurrent("written.ksfgunit");
    moves.Record("MaterialRootFolder/SE2/grass.wav", "MaterialRootFolder/Music/grass.wav");
    // A new folder took the old name, and went too.
    moves.Record("MaterialRootFolder/SE", "MaterialRootFolder/Other");

    const struct {
        const char* file;
        const char* key;
        const char* now;
    } cases[] = {
        {"old.ksfgunit", "MaterialRootFolder/SE/grass.wav", "MaterialRootFolder/Music/grass.wav"},
        {"old.ksfgunit", "MaterialRootFolder/SE/stone.wav", "MaterialRootFolder/SE2/stone.wav"},
        {"old.ksfgunit", "MaterialRootFolder/SE", "MaterialRootFolder/SE2"},
        {"old.ksfgunit", "MaterialRootFolder/SEA/stone.wav", "MaterialRootFolder/SEA/stone.wav"},
        {"written.ksfgunit", "MaterialRootFolder/SE/stone.wav", "MaterialRootFolder/Other/stone.wav"},
        {"written.ksfgunit", "MaterialRootFolder/SE2/grass.wav", "MaterialRootFolder/Music/grass.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moves.Follow(c.file, c.key), c.now) << c.file << " " << c.key;

    EXPECT_TRUE(moves.IsBehind("written.ksfgunit"));
    moves.MarkCurrent("written.ksfgunit");
    EXPECT_FALSE(moves.IsBehind("written.ksfgunit"));
    EXPECT_EQ(moves.Follow("written.ksfgunit", "MaterialRootFolder/SE/stone.wav"), "MaterialRootFolder/SE/stone.wav");

    moves.Clear();
    EXPECT_FALSE(moves.IsBehind("old.ksfgunit"));
    EXPECT_EQ(moves.Follow("old.ksfgunit", "MaterialRootFolder/SE/stone.wav"), "MaterialRootFolder/SE/stone.wav");
}

} // namespace
