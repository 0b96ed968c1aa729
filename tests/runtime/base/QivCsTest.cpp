#include <gtest/gtest.h>

#include "runtime/base/QivCs.h"
#include "runtime/base/QivThread.h"
#include "tests/runtime/ErrorCapture.h"

#include <mutex>
#include <thread>

TEST(QivCsTest, NestsForItsOwnerAndNamesIt)
{
    alignas(8) unsigned char area[QIV_CS_WORK_SIZE];
    QivCs* section = qivCs_Create(area, sizeof area);
    ASSERT_NE(section, nullptr);
    qivCs_Enter(section);
    qivCs_Enter(section);
    EXPECT_EQ(qivCs_GetNestCount(section), 2);
    EXPECT_EQ(qivCs_GetOwner(section), qivThread_GetCurrentId());
    qivCs_Leave(section);
    qivCs_Leave(section);
    EXPECT_EQ(qivCs_GetNestCount(section), 0);
    EXPECT_EQ(qivCs_GetOwner(section), 0u);
    qivCs_Destroy(section);
}

// A server step tries the API lock rather than wait for it: it gets a free
// section and one it holds, never one another thread holds.
TEST(QivCsTest, TryEnterTakesAFreeOrOwnSectionButNotAnothersThreads)
{
    alignas(8) unsigned char area[QIV_CS_WORK_SIZE];
    QivCs* section = qivCs_Create(area, sizeof area);
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(qivCs_TryEnter(section));
    EXPECT_TRUE(qivCs_TryEnter(section));
    EXPECT_EQ(qivCs_GetNestCount(section), 2);
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = qivCs_TryEnter(section); }).join();
    EXPECT_FALSE(otherGotIt);
    qivCs_Leave(section);
    qivCs_Leave(section);
    std::thread([&] {
        otherGotIt = qivCs_TryEnter(section);
        if (otherGotIt)
            qivCs_Leave(section);
    }).join();
    EXPECT_TRUE(otherGotIt);
    EXPECT_EQ(qivCs_GetOwner(section), 0u);
    qivCs_Destroy(section);
}

TEST(QivCsTest, FitsAnAreaThatIsNotAligned)
{
    alignas(8) unsigned char area[QIV_CS_WORK_SIZE + 1];
    QivCs* section = qivCs_Create(area + 1, QIV_CS_WORK_SIZE);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(section) % 8, 0u);
    qivCs_Destroy(section);
}

TEST(QivCsTest, ReportsMisuse)
{
    ErrorCapture capture;
    unsigned char small[16];
    EXPECT_EQ(qivCs_Create(small, sizeof small), nullptr);
    qivCs_Enter(nullptr);
    qivCs_Leave(nullptr);
    alignas(8) unsigned char area[QIV_CS_WORK_SIZE];
    QivCs* section = qivCs_Create(area, sizeof area);
    qivCs_Leave(section);
    EXPECT_EQ(capture.Ids(), (std::vector<std::string>{"E20231204154", "E20231204179",
                                                       "E20231204180", "E2010062901"}));
}

TEST(QivCsTest, DestroyWhileEnteredKeepsTheSectionAlive)
{
    ErrorCapture capture;
    alignas(8) unsigned char area[QIV_CS_WORK_SIZE];
    QivCs* section = qivCs_Create(area, sizeof area);
    qivCs_Enter(section);
    qivCs_Destroy(section);
    EXPECT_EQ(capture.Ids(), std::vector<std::string>{"E2010062902"});
    // Still a working lock: it can be left and then destroyed.
    EXPECT_EQ(qivCs_GetNestCount(section), 1);
    qivCs_Leave(section);
    qivCs_Destroy(section);
    EXPECT_EQ(capture.Messages().size(), 1u);
}

namespace {
int g_qivCsTestEntries = 0;
const QivCs* g_qivCsTestLast = nullptr;
void QivCsTestCountEntry(const QivCs* section)
{
    ++g_qivCsTestEntries;
    g_qivCsTestLast = section;
}
} // namespace

// Every entry, nested ones and those of an owning section included, passes
// the hook; none does once it is removed.
TEST(QivCsTest, EnterHookSeesEveryEntry)
{
    alignas(8) unsigned char area[QIV_CS_WORK_SIZE];
    QivCs* section = qivCs_Create(area, sizeof area);
    QivCsMutex owning;
    g_qivCsTestEntries = 0;
    qivCs_SetEnterHook(QivCsTestCountEntry);
    qivCs_Enter(section);
    qivCs_Enter(section);
    EXPECT_EQ(g_qivCsTestLast, section);
    qivCs_Leave(section);
    qivCs_Leave(section);
    {
        std::lock_guard<QivCsMutex> outer(owning);
        std::lock_guard<QivCsMutex> nested(owning);
    }
    qivCs_SetEnterHook(nullptr);
    qivCs_Enter(section);
    qivCs_Leave(section);
    EXPECT_EQ(g_qivCsTestEntries, 4);
    qivCs_Destroy(section);
}

TEST(QivCsConcurrencyTest, ExcludesOtherThreads)
{
    alignas(8) unsigned char area[QIV_CS_WORK_SIZE];
    QivCs* section = qivCs_Create(area, sizeof area);
    int counter = 0; // guarded only by the section
    auto add = [&] {
        for (int i = 0; i < 5000; ++i) {
            qivCs_Enter(section);
            qivCs_Enter(section);
            ++counter;
            qivCs_Leave(section);
            qivCs_Leave(section);
        }
    };
    std::thread first(add);
    std::thread second(add);
    add();
    first.join();
    second.join();
    EXPECT_EQ(counter, 15000);
    qivCs_Destroy(section);
}
