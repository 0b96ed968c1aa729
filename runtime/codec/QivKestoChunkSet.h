#pragma once

#include <cstdint>

// Data chunks that the streamer and the voices move between five lists
// (free, loading, loaded, …). Lists 2 to 4 keep the bytes their chunks
// hold, so the loaded amount is known without a walk.

struct QivKestoChunk;

struct QivKestoChunkLink {
    QivKestoChunk* owner;
    QivKestoChunkLink* next;
    QivKestoChunkLink* previous;
};

struct QivKestoChunk {
    std::uint8_t* data;
    std::uint32_t capacity;
    std::uint32_t end;
    std::uint32_t start; // content is end - start bytes
    QivKestoChunkLink link;
};

inline constexpr int QIVKESTO_CHUNKSET_NUM_LISTS = 5;

struct QivKestoChunkList {
    QivKestoChunkLink* head;
    QivKestoChunkLink* tail;
    std::int32_t count;
};

struct QivKestoChunkSet {
    QivKestoChunkList lists[QIVKESTO_CHUNKSET_NUM_LISTS];
    std::uint32_t totals[3]; // lists 2, 3 and 4
};

static_assert(sizeof(QivKestoChunkSet) == 136);

void qivKestoChunk_Init(QivKestoChunk* chunk, void* data, std::uint32_t capacity);
void qivKestoChunkSet_Init(QivKestoChunkSet* set);
// The list's new total (lists 2 to 4), else 0.
std::uint32_t qivKestoChunkSet_PushBack(QivKestoChunkSet* set, QivKestoChunk* chunk, int list);
QivKestoChunk* qivKestoChunkSet_PopFront(QivKestoChunkSet* set, int list);
QivKestoChunk* qivKestoChunkSet_PopBack(QivKestoChunkSet* set, int list);
std::uint32_t qivKestoChunkSet_GetTotal(const QivKestoChunkSet* set, int list);
std::uint32_t qivKestoChunkSet_GetTotalAll(const QivKestoChunkSet* set);
std::int32_t qivKestoChunkSet_GetCount(const QivKestoChunkSet* set, int list);
QivKestoChunk* qivKestoChunkSet_PeekFront(const QivKestoChunkSet* set, int list);
std::uint32_t qivKestoChunkSet_PeekFrontEnd(const QivKestoChunkSet* set, int list);
// Lists 4, 3, 2 and 1, each front to back, go to the end of list 0.
void qivKestoChunkSet_RecycleAll(QivKestoChunkSet* set);
