#include "project/KfProjectReLink.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/project/ProjectTreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

class ReLinkLogTest : public ::testing::Test {
protected:
    Lines Sent() const
    {
        Lines texts;
        for (const auto& [level, text] : tree.Context().Lines())
            texts.push_back(std::to_string(level) + ":" + text);
        return texts;
    }

    QivTest::ProjectTreeBuilder tree;
};

TEST_F(ReLinkLogTest, SendsAdjacentRepeatsOnceAndKeepsEveryErrorText)
{
    KfProjectReLink relink(&tree.Core());
    for (const char* text : {"E1", "E1", "E2", "E1"})
        relink.AddLog(KfLogError, text);
    relink.AddLog(KfLogInfo, "I");
    relink.AddLog(KfLogInfo, "I");
    relink.AddLog(KfLogError, "I");
    relink.FlushLogs();
    EXPECT_EQ(Sent(), (Lines{"4:E1", "4:E2", "4:E1", "0:I", "4:I"}));
    EXPECT_EQ(relink.GetErrorTexts(), (Lines{"E1", "E1", "E2", "E1", "I"}));
    EXPECT_TRUE(relink.GetPendingLogs().empty());
}

TEST_F(ReLinkLogTest, DropsConfirmationsEverywhere)
{
    {
        KfProjectReLink relink(&tree.Core());
        relink.AddLog(KfLogDetail, "[ReLink] Set Target of ActionTrack \"x\"");
        EXPECT_TRUE(relink.GetPendingLogs().empty());
        EXPECT_TRUE(relink.GetErrorTexts().empty());
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ReLinkLogTest, NestedOperationsDeliverOnceAtTheOuterLeave)
{
    KfProjectReLink relink(&tree.Core());
    const auto before = KfProjectReLink::GetOperationCount();
    {
        KfProjectReLink::Operation outer(relink);
        relink.AddLog(KfLogError, "outer");
        {
            KfProjectReLink::Operation inner(relink);
            relink.AddLog(KfLogError, "inner");
            EXPECT_FALSE(relink.IsIdle());
        }
        EXPECT_TRUE(Sent().empty());
        EXPECT_FALSE(relink.IsIdle());
    }
    EXPECT_EQ(Sent(), (Lines{"4:outer", "4:inner"}));
    EXPECT_TRUE(relink.IsIdle());
    EXPECT_EQ(KfProjectReLink::GetOperationCount(), before);
}

TEST_F(ReLinkLogTest, OverlappingObjectsEachDeliverTheirOwnLines)
{
    auto first = std::make_unique<KfProjectReLink>(&tree.Core());
    KfProjectReLink second(&tree.Core());
    first->EnterOperation();
    second.EnterOperation();
    first->AddLog(KfLogError, "first");
    second.AddLog(KfLogError, "second");
    first->LeaveOperation();
    EXPECT_EQ(Sent(), (Lines{"4:first"}));
    first.reset();
    second.LeaveOperation();
    EXPECT_EQ(Sent(), (Lines{"4:first", "4:second"}));
}

TEST_F(ReLinkLogTest, ObjectLeftWhileAnotherRunsLosesNothingAtDestruction)
{
    KfProjectReLink outer(&tree.Core());
    outer.EnterOperation();
    {
        KfProjectReLink inner(&tree.Core());
        KfProjectReLink::Operation operation(inner);
        inner.AddLog(KfLogError, "inner");
    }
    outer.AddLog(KfLogError, "outer");
    outer.LeaveOperation();
    EXPECT_EQ(Sent(), (Lines{"4:inner", "4:outer"}));
}

TEST_F(ReLinkLogTest, DestructorDeliversWhatUncountedPassesLoggedAndNothingTwice)
{
    {
        KfProjectReLink relink(&tree.Core());
        relink.AddLog(KfLogError, "alone");
    }
    EXPECT_EQ(Sent(), (Lines{"4:alone"}));
    {
        KfProjectReLink relink(&tree.Core());
        KfProjectReLink::Operation operation(relink);
        relink.AddLog(KfLogError, "counted");
    }
    EXPECT_EQ(Sent(), (Lines{"4:alone", "4:counted"}));
}

TEST_F(ReLinkLogTest, LeavesTheOperationWhenAnExceptionPasses)
{
    const auto before = KfProjectReLink::GetOperationCount();
    KfProjectReLink relink(&tree.Core());
    EXPECT_THROW(
        {
            KfProjectReLink::Operation operation(relink);
            relink.AddLog(KfLogError, "before the throw");
            throw std::runtime_error("task failed");
        },
        std::runtime_error);
    EXPECT_EQ(KfProjectReLink::GetOperationCount(), before);
    EXPECT_TRUE(relink.IsIdle());
    EXPECT_EQ(Sent(), (Lines{"4:before the throw"}));
}

TEST_F(ReLinkLogTest, FindsTheGlobalFolderOrNone)
{
    EXPECT_EQ(KfProjectReLink(&tree.Core()).GetGlobalFolder(), tree.Global());
    EXPECT_EQ(KfProjectReLink(nullptr).GetGlobalFolder(), nullptr);
    QivTest::ProjectTestContext bare;
    EXPECT_EQ(KfProjectReLink(&bare.Core()).GetGlobalFolder(), nullptr);
}

TEST(ReLinkHelpersTest, MakesRelativeReferencePaths)
{
    QivTest::OwnedTree root(QivTest::AddNode(nullptr, "A"));
    QivTest::OwnedTree placeholder(MakePlaceholder<Qivx::Selka::Selka2Object>("/A/B"));
    QivTest::OwnedTree real(QivTest::AddNode(nullptr, "B"));
    EXPECT_EQ(MakeRelativeReferencePath(nullptr, placeholder.get()), "A/B");
    EXPECT_EQ(MakeRelativeReferencePath(root.get(), placeholder.get()), "B");
    EXPECT_EQ(MakeRelativeReferencePath(nullptr, real.get()), "");
    EXPECT_EQ(MakeRelativeReferencePath(nullptr, nullptr), "");
}

TEST(ReLinkHelpersTest, NamesTheWorkUnitBeforeTheFirstMarker)
{
    struct Case {
        std::string path;
        std::string cueSheetFolder;
        std::string references;
    };
    const Case cases[] = {
        {"/Project/WorkUnits/WU_Voice/CueSheetFolder/Sheet_0/Cue_3", "WU_Voice", ""},
        {"/P/WU_A/CueSheetFolder/WU_B/CueSheetFolder/Cue", "WU_A", ""},
        {"/P/WorkUnits/WU/References/TAVENs/Fade", "", "WU"},
        {"/P/WorkUnits/WU/CueSheetFolder", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetWorkUnitNameBeforeCueSheetFolder(c.path), c.cueSheetFolder) << c.path;
        EXPECT_EQ(GetWorkUnitNameBeforeReferences(c.path), c.references) << c.path;
    }
}

TEST_F(ReLinkLogTest, CollectsGlobalTavensFirstInDepthFirstOrder)
{
    auto* folder = tree.GlobalFolder<KfOoGlobalTavenFolder>();
    auto* sub = tree.Add<KfOoBaseFolder>(folder, "Sub");
    auto* deep = tree.Add<KfOoTaven>(sub, "Fade");
    tree.Add<KfOoTaven>(folder, "Fade");
    auto* other = tree.Add<KfOoTaven>(folder, "Pitch");
    const auto byName = CollectGlobalTavensByName(tree.Global());
    EXPECT_EQ(byName, (std::map<std::string, KfOoTaven*>{{"Fade", deep}, {"Pitch", other}}));
    EXPECT_TRUE(CollectGlobalTavensByName(nullptr).empty());
}

} // namespace
