#include <gtest/gtest.h>

#include "runtime/base/QivCs.h"
#include "runtime/voice/QivKestoStreamBuffer.h"

#include <array>
#include <thread>
#include <vector>

namespace {

struct CallbackLog {
    std::vector<int> lists;
};

void RecordList(void* user, int list) { static_cast<CallbackLog*>(user)->lists.push_back(list); }

} // namespace

TEST(QivKestoStreamBufferTest, AdvanceStopsAtTheEndAndSetSizeRewinds)
{
    std::array<std::uint8_t, 64> left{}, right{};
    QivKestoStreamBufferN<2> record;
    QivKestoStreamBuffer* b = record.get();
    qivKestoStreamBuffer_Initialize(b, 2);
    EXPECT_EQ(b->numChannels, 2);
    qivKestoStreamBuffer_SetChannel(b, 0, left.data());
    qivKestoStreamBuffer_SetChannel(b, 1, right.data());
    qivKestoStreamBuffer_SetSize(b, 32);
    qivKestoStreamBuffer_Advance(b, 10);
    EXPECT_EQ(b->remaining, 22);
    EXPECT_EQ(b->channels[0], left.data() + 10);
    qivKestoStreamBuffer_Advance(b, 100);
    EXPECT_EQ(b->remaining, 0);
    EXPECT_EQ(b->channels[1], right.data() + 32);
    qivKestoStreamBuffer_SetSize(b, 16);
    EXPECT_EQ(b->channels[0], left.data());
    EXPECT_EQ(b->channels[1], right.data());
    EXPECT_EQ(b->size, 16);
    EXPECT_EQ(b->remaining, 16);
    qivKestoStreamBuffer_Release(b);
    EXPECT_EQ(b->numChannels, 0);
}

TEST(QivKestoStreamBufferTest, CopyAppendsBehindAndZeroFillsMissingChannels)
{
    std::array<std::uint8_t, 8> src{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<std::uint8_t, 16> dst0{}, dst1;
    dst1.fill(0xEE);
    QivKestoStreamBufferN<1> source;
    QivKestoStreamBufferN<2> target;
    qivKestoStreamBuffer_Initialize(source.get(), 1);
    qivKestoStreamBuffer_Initialize(target.get(), 2);
    qivKestoStreamBuffer_SetChannel(source.get(), 0, src.data());
    qivKestoStreamBuffer_SetSize(source.get(), 8);
    qivKestoStreamBuffer_SetChannel(target.get(), 0, dst0.data());
    qivKestoStreamBuffer_SetChannel(target.get(), 1, dst1.data());
    EXPECT_EQ(qivKestoStreamBuffer_MoveTo(source.get(), target.get(), 3), 3);
    EXPECT_EQ(qivKestoStreamBuffer_MoveTo(source.get(), target.get(), 100), 5);
    EXPECT_EQ(target.get()->size, 8);
    EXPECT_EQ(source.get()->remaining, 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(dst0[static_cast<std::size_t>(i)], i + 1);
        EXPECT_EQ(dst1[static_cast<std::size_t>(i)], 0);
    }
    EXPECT_EQ(dst1[8], 0xEE);

    QivKestoStreamBufferN<1> released;
    qivKestoStreamBuffer_Initialize(released.get(), 1);
    qivKestoStreamBuffer_Release(released.get());
    EXPECT_EQ(qivKestoStreamBuffer_CopyTo(source.get(), released.get(), 4), 0);
}

TEST(QivKestoStreamBufferTest, WorkAreaBufferIsAlignedAndRefusedWhenTooSmall)
{
    std::vector<std::uint8_t> work(qivKestoStreamBuffer_CalculateWorkSize(8) + 1);
    QivKestoStreamBuffer* b = qivKestoStreamBuffer_InitializeInWork(work.data() + 1, work.size() - 1, 8);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 8, 0u);
    EXPECT_EQ(b->numChannels, 8);
    EXPECT_EQ(qivKestoStreamBuffer_InitializeInWork(work.data(), qivKestoStreamBuffer_RecordSize(8) - 1, 8),
              nullptr);
}

TEST(QivKestoBufferQueueTest, AppendCountsBytesAndCallsBackOncePerAppend)
{
    QivKestoBufferQueue queue;
    qivKestoBufferQueue_Initialize(&queue);
    CallbackLog log;
    qivKestoBufferQueue_SetCallback(&queue, RecordList, &log);
    QivKestoStreamBufferN<1> a, b;
    qivKestoStreamBuffer_Initialize(a.get(), 1);
    qivKestoStreamBuffer_Initialize(b.get(), 1);
    qivKestoStreamBuffer_SetSize(a.get(), 100);
    qivKestoStreamBuffer_SetSize(b.get(), 50);

    EXPECT_EQ(qivKestoBufferQueue_Take(&queue, 1), nullptr);
    EXPECT_EQ(qivKestoBufferQueue_GetBytes(&queue, 1), 0);

    qivKestoBufferQueue_Append(&queue, 1, a.get());
    EXPECT_EQ(log.lists, std::vector<int>{1});
    qivKestoBufferQueue_Append(&queue, 1, b.get());
    EXPECT_EQ(qivKestoBufferQueue_Count(&queue, 1), 2);
    EXPECT_EQ(qivKestoBufferQueue_GetBytes(&queue, 1), 150);

    QivKestoStreamBuffer* taken = qivKestoBufferRecord_Pop(&queue, 1);
    EXPECT_EQ(taken, a.get());
    EXPECT_EQ(taken->next, nullptr);
    EXPECT_EQ(qivKestoBufferQueue_GetBytes(&queue, 1), 50);
    qivKestoStreamBuffer_Advance(taken, 30);
    qivKestoBufferRecord_Unpop(&queue, taken);
    EXPECT_EQ(qivKestoBufferQueue_GetBytes(&queue, 1), 120);
    EXPECT_EQ(qivKestoBufferQueue_Take(&queue, 1), a.get());
    EXPECT_EQ(qivKestoBufferQueue_Take(&queue, 1), b.get());
    EXPECT_EQ(qivKestoBufferQueue_Take(&queue, 1), nullptr);
    EXPECT_EQ(qivKestoBufferQueue_Count(&queue, 1), 0);
    EXPECT_EQ(log.lists.size(), 2u);
}

namespace {
struct Relay {
    QivKestoBufferQueue* queue;
};
// Moves what lands in list 0 on to list 1 from inside the callback.
void RelayToList1(void* user, int list)
{
    auto* relay = static_cast<Relay*>(user);
    if (list == 0)
        qivKestoBufferQueue_Append(relay->queue, 1, qivKestoBufferQueue_Take(relay->queue, 0));
}
} // namespace

TEST(QivKestoBufferQueueTest, ConcurrencyLockedQueueKeepsEveryBuffer)
{
    alignas(8) unsigned char lockArea[QIV_CS_WORK_SIZE];
    QivKestoBufferQueue queue;
    ASSERT_NE(qivKestoBufferQueue_InitializeWithLock(&queue, lockArea, sizeof lockArea), nullptr);
    Relay relay{&queue};
    qivKestoBufferQueue_SetCallback(&queue, RelayToList1, &relay);
    constexpr int perThread = 200;
    std::vector<QivKestoStreamBufferN<1>> buffers(2 * perThread);
    for (auto& b : buffers) {
        qivKestoStreamBuffer_Initialize(b.get(), 1);
        qivKestoStreamBuffer_SetSize(b.get(), 4);
    }
    auto producer = [&](int first) {
        for (int i = 0; i < perThread; ++i)
            qivKestoBufferQueue_Append(&queue, 0, buffers[static_cast<std::size_t>(first + i)].get());
    };
    std::thread t1(producer, 0), t2(producer, perThread);
    t1.join();
    t2.join();
    EXPECT_EQ(qivKestoBufferQueue_Count(&queue, 0), 0);
    EXPECT_EQ(qivKestoBufferQueue_Count(&queue, 1), 2 * perThread);
    EXPECT_EQ(qivKestoBufferQueue_GetBytes(&queue, 1), 8 * perThread);
    qivKestoBufferQueue_DestroyLock(&queue);
}

TEST(QivKestoListTest, AppendRemoveWalkAndClear)
{
    alignas(8) unsigned char listArea[QIVKESTO_LIST_WORK_SIZE];
    alignas(8) unsigned char nodes[3][QIVKESTO_LIST_NODE_WORK_SIZE];
    QivKestoList* list = qivKestoList_Initialize(listArea, sizeof listArea);
    ASSERT_NE(list, nullptr);
    int items[3] = {1, 2, 3};
    QivKestoListNode* n[3];
    for (int i = 0; i < 3; ++i)
        n[i] = qivKestoList_Append(list, &items[i], nodes[i], sizeof nodes[i]);
    EXPECT_EQ(qivKestoList_Remove(list, n[2]), &items[2]);
    EXPECT_EQ(list->tail, n[1]);
    std::vector<int> seen;
    auto collect = [](void* context, void* item) {
        static_cast<std::vector<int>*>(context)->push_back(*static_cast<int*>(item));
    };
    qivKestoList_ForEach(list, collect, &seen);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    seen.clear();
    qivKestoList_Clear(list, collect, &seen);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->head, nullptr);
}
