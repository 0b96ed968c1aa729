#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "build/messages/KfBuildMessageList.h"

namespace {

using Qivx::Zel2::QivKestoForge::BuildMessage;
using Qivx::Zel2::QivKestoForge::KfBuildMessageList;
using Qivx::Zel2::QivKestoForge::KfCore::LogType;
using Lines = std::vector<std::string>;

class KfBuildMessageListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.SetCallback([this](LogType, const std::string& text) { mainSeen.push_back(text); });
        list.SetSubCallback([this](LogType, const std::string& text) { subSeen.push_back(text); });
    }

    KfBuildMessageList list;
    Lines mainSeen;
    Lines subSeen;
};

TEST_F(KfBuildMessageListTest, LevelsDecideWhereTextsGo)
{
    list.AddMessage(LogType::Debug, "DEBUG#dropped");
    EXPECT_TRUE(list.Messages.empty() && list.MainTexts.empty() && mainSeen.empty());

    list.AddSubMessage(LogType::Error, "ERR#sub only");
    list.PostMessage({LogType::Warning, "WARN#main", "WARN#sub"});
    list.AddMessage(LogType::Information, "info");
    list.AddMessage(static_cast<LogType>(9), "unknown level");

    EXPECT_EQ(list.Errors, Lines{"ERR#sub only"});
    EXPECT_EQ(list.Warnings, (Lines{"WARN#main", "WARN#sub"}));
    EXPECT_EQ(list.MainTexts, (Lines{"", "WARN#main", "info", "unknown level"}));
    EXPECT_EQ(list.Messages.size(), 4u);
    EXPECT_EQ(mainSeen, (Lines{"WARN#main", "info", "unknown level"}));
    EXPECT_EQ(subSeen, (Lines{"ERR#sub only", "WARN#sub"}));
}

TEST_F(KfBuildMessageListTest, ProgressNeedsACallbackAndReportsCancellation)
{
    list.ProgressMax = 10;
    EXPECT_FALSE(list.SetProgress(3));
    EXPECT_EQ(list.ProgressValue, 0u);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    list.SetProgressCallback([&](std::uint64_t value, std::uint64_t maximum, bool& cancel) {
        // The console flushes a step's progress by this.
        EXPECT_TRUE(KfBuildMessageList::ProgressReportMayWait());
        seen.emplace_back(value, maximum);
        cancel = value >= 5;
    });
    EXPECT_FALSE(list.SetProgress(4));
    EXPECT_TRUE(list.SetProgress(5));
    EXPECT_EQ(list.ProgressValue, 5u);
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{4, 10}, {5, 10}}));
    EXPECT_FALSE(KfBuildMessageList::ProgressReportMayWait());
}

TEST_F(KfBuildMessageListTest, ChildHandsItsReportsToTheParentAfterItsOwn)
{
    list.AddMessage(LogType::Error, "ERR#parent");
    {
        KfBuildMessageList child(&list);
        child.AddMessage(LogType::Error, "ERR#child");
        child.AddMessage(LogType::Warning, "WARN#child");
        child.AddDetailLine("OK child");
    }
    EXPECT_EQ(list.MainTexts, (Lines{"ERR#parent", "ERR#child", "WARN#child"}));
    EXPECT_EQ(list.Errors, (Lines{"ERR#parent", "ERR#child"}));
    EXPECT_EQ(list.Warnings, Lines{"WARN#child"});
    EXPECT_EQ(list.DetailLines, Lines{"OK child"});
    ASSERT_EQ(list.Messages.size(), 3u);
    EXPECT_EQ(list.Messages[2].MainText, "WARN#child");
    EXPECT_EQ(mainSeen, Lines{"ERR#parent"}) << "handed-over messages do not reach the parent's callbacks";

    { KfBuildMessageList orphan(nullptr); orphan.AddMessage(LogType::Error, "ERR#lost"); }
}

TEST(KfBuildMessageList, PostsFromSeveralThreadsAreAllRecorded)
{
    KfBuildMessageList list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 200; ++i) {
                list.AddMessage(LogType::Error, "ERR#" + std::to_string(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(list.Messages.size(), 800u);
    EXPECT_EQ(list.Errors.size(), 800u);
}

} // namespace
