#include <gtest/gtest.h>

#include "runtime/voice/QivAllocator.h"
#include "runtime/voice/QivHnMgr.h"
#include "runtime/voice/QivKestoCore.h"
#include "tests/runtime/ErrorCapture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int allocateTag = 0;
int otherTag = 0;

void* AllocateWithTag(void* user, std::uint32_t size)
{
    static_cast<int*>(user)[0] += 1;
    return std::malloc(size);
}

void* Refuse(void*, std::uint32_t) { return nullptr; }

void FreeWithTag(void* user, void* block)
{
    static_cast<int*>(user)[0] += 1;
    std::free(block);
}

} // namespace

TEST(QivAllocatorTest, AChangeWhileABlockLivesKeepsTheOldFunctions)
{
    ErrorCapture capture;
    QivAllocator registry;
    qivAllocator_Initialize(&registry);
    EXPECT_EQ(qivAllocator_Allocate(&registry, 8), nullptr);
    EXPECT_EQ(registry.liveCount, 0);
    qivAllocator_SetAllocateFunction(&registry, AllocateWithTag, &allocateTag);
    qivAllocator_SetFreeFunction(&registry, FreeWithTag, &allocateTag);
    void* block = qivAllocator_Allocate(&registry, 16);
    ASSERT_NE(block, nullptr);
    qivAllocator_SetAllocateFunction(&registry, AllocateWithTag, &otherTag);
    qivAllocator_SetFreeFunction(&registry, nullptr, nullptr);
    EXPECT_EQ(registry.allocateUser, &allocateTag);
    EXPECT_EQ(registry.free, FreeWithTag);
    qivAllocator_Free(&registry, block);
    qivAllocator_SetAllocateFunction(&registry, AllocateWithTag, &otherTag);
    EXPECT_EQ(registry.allocateUser, &otherTag);
    EXPECT_EQ(qivAllocator_Allocate(&registry, 0x80000000u), nullptr);
    EXPECT_EQ(capture.Ids(), (std::vector<std::string>{"E2009081901", "E2009072402",
                                                       "E2009072404", "E2010052660"}));
}

// The caller frees only what it received: an allocation the user's function
// refused leaves nothing live, and the functions can still be changed.
TEST(QivAllocatorTest, ARefusedAllocationLeavesNothingLive)
{
    ErrorCapture capture;
    QivAllocator registry;
    qivAllocator_Initialize(&registry);
    qivAllocator_SetAllocateFunction(&registry, Refuse, nullptr);
    qivAllocator_SetFreeFunction(&registry, FreeWithTag, &allocateTag);
    EXPECT_EQ(qivAllocator_Allocate(&registry, 16), nullptr);
    qivAllocator_SetAllocateFunction(&registry, AllocateWithTag, &otherTag);
    qivAllocator_SetFreeFunction(&registry, FreeWithTag, &otherTag);
    EXPECT_EQ(registry.allocate, AllocateWithTag);
    EXPECT_EQ(registry.freeUser, &otherTag);
    EXPECT_TRUE(capture.Ids().empty());
}

TEST(QivAllocatorTest, TheCoreRegistryTakesTheUserFunctions)
{
    qivKesto_SetUserMallocFunction(AllocateWithTag, &allocateTag);
    qivKesto_SetUserFreeFunction(FreeWithTag, &allocateTag);
    EXPECT_EQ(qivKesto_IsUserAllocatorRegistered(), 1);
    const int calls = allocateTag;
    void* block = qivKesto_Allocate(32);
    ASSERT_NE(block, nullptr);
    qivKesto_Free(block);
    qivKesto_SafeFree(nullptr);
    EXPECT_EQ(allocateTag - calls, 2);
    qivKesto_SetUserMallocFunction(nullptr, nullptr);
    qivKesto_SetUserFreeFunction(nullptr, nullptr);
    EXPECT_EQ(qivKesto_IsUserAllocatorRegistered(), 0);
}

namespace {

struct Handle {
    std::int32_t value;
    std::int32_t other;
    char name[5];
};

void CountVisit(void* user, void*) { *static_cast<int*>(user) += 1; }

} // namespace

TEST(QivHnMgrTest, TakesTheLowestFreeSlotCleared)
{
    std::vector<unsigned char> work(qivHnMgr_CalculateWorkSize(sizeof(Handle), 3) + 1);
    QivHnMgr* manager = qivHnMgr_Create(sizeof(Handle), 3, work.data() + 1, work.size() - 1);
    ASSERT_NE(manager, nullptr);
    void* slots[3];
    for (void*& slot : slots) {
        slot = qivHnMgr_AllocateHandle(manager);
        ASSERT_NE(slot, nullptr);
        std::memset(slot, 0x5A, sizeof(Handle));
    }
    EXPECT_EQ(static_cast<unsigned char*>(slots[1]) - static_cast<unsigned char*>(slots[0]), 16);
    EXPECT_EQ(qivHnMgr_AllocateHandle(manager), nullptr);
    qivHnMgr_FreeHandle(manager, slots[1]);
    void* again = qivHnMgr_AllocateHandle(manager);
    EXPECT_EQ(again, slots[1]);
    EXPECT_EQ(static_cast<Handle*>(again)->value, 0);
    EXPECT_EQ(static_cast<Handle*>(again)->name[4], 0);
    EXPECT_EQ(qivHnMgr_GetHighestUsedCount(manager), 3);

    int visits = 0;
    qivHnMgr_FreeHandle(manager, slots[0]);
    qivHnMgr_ForEach(manager, CountVisit, &visits);
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(qivHnMgr_GetHandleByIndex(manager, 0), nullptr);
    EXPECT_EQ(qivHnMgr_GetHandleByIndex(manager, 2), slots[2]);
    qivHnMgr_FreeHandle(manager, slots[1]);
    qivHnMgr_FreeHandle(manager, slots[2]);
    qivHnMgr_Destroy(manager);
}

TEST(QivHnMgrTest, DoubleFreeAndBadPointersChangeNothing)
{
    ErrorCapture capture;
    std::vector<unsigned char> work(qivHnMgr_CalculateWorkSize(12, 3));
    QivHnMgr* manager = qivHnMgr_Create(12, 3, work.data(), work.size());
    void* first = qivHnMgr_AllocateHandle(manager);
    void* second = qivHnMgr_AllocateHandle(manager);
    qivHnMgr_FreeHandle(manager, first);
    qivHnMgr_FreeHandle(manager, first);
    EXPECT_EQ(qivHnMgr_GetUsedCount(manager), 1);
    EXPECT_EQ(capture.Count("E2008081920"), 1);

    EXPECT_EQ(qivHnMgr_IsValidHandle(manager, first), 1); // a free slot's start
    EXPECT_EQ(qivHnMgr_IsValidHandle(manager, static_cast<char*>(second) + 4), 0);
    EXPECT_EQ(qivHnMgr_IsValidHandle(manager, nullptr), 0);
    EXPECT_EQ(qivHnMgr_IsValidHandle(manager, work.data()), 0);
    capture.Clear();
    qivHnMgr_FreeHandle(manager, static_cast<char*>(second) + 4);
    EXPECT_EQ(qivHnMgr_GetUsedCount(manager), 1);
    EXPECT_EQ(qivHnMgr_GetHandleByIndex(manager, 3), nullptr);
    qivHnMgr_Destroy(manager);
    EXPECT_EQ(capture.Ids(), (std::vector<std::string>{"E2008081921", "E2008091141",
                                                       "E2008071801"}));
    std::vector<unsigned char> tooSmall(qivHnMgr_CalculateWorkSize(12, 3) - 1);
    EXPECT_EQ(qivHnMgr_Create(12, 3, tooSmall.data(), tooSmall.size()), nullptr);
}
