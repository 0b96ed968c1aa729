#include "runtime/codec/QivKestoChunkSet.h"

#include <cstring>

namespace {

bool ValidList(int list) { return list >= 0 && list < QIVKESTO_CHUNKSET_NUM_LISTS; }

std::uint32_t* TotalOf(QivKestoChunkSet* set, int list) { return list >= 2 && list <= 4 ? &set->totals[list - 2] : nullptr; }

std::uint32_t Content(const QivKestoChunk* chunk) { return chunk->end - chunk->start; }

QivKestoChunk* Unlink(QivKestoChunkSet* set, int list, QivKestoChunkLink* link)
{
    if (link == nullptr)
        return nullptr;
    QivKestoChunkList& l = set->lists[list];
    if (link->previous != nullptr)
        link->previous->next = link->next;
    else
        l.head = link->next;
    if (link->next != nullptr)
        link->next->previous = link->previous;
    else
        l.tail = link->previous;
    link->next = nullptr;
    link->previous = nullptr;
    --l.count;
    if (std::uint32_t* total = TotalOf(set, list))
        *total -= Content(link->owner);
    return link->owner;
}

} // namespace

void qivKestoChunk_Init(QivKestoChunk* chunk, void* data, std::uint32_t capacity)
{
    chunk->data = static_cast<std::uint8_t*>(data);
    chunk->capacity = capacity;
    chunk->end = 0;
    chunk->start = 0;
    chunk->link = QivKestoChunkLink{chunk, nullptr, nullptr};
}

void qivKestoChunkSet_Init(QivKestoChunkSet* set) { std::memset(static_cast<void*>(set), 0, sizeof *set); }

std::uint32_t qivKestoChunkSet_PushBack(QivKestoChunkSet* set, QivKestoChunk* chunk, int list)
{
    if (!ValidList(list) || chunk == nullptr)
        return 0;
    QivKestoChunkList& l = set->lists[list];
    QivKestoChunkLink* link = &chunk->link;
    link->owner = chunk;
    link->next = nullptr;
    link->previous = l.tail;
    if (l.tail != nullptr)
        l.tail->next = link;
    else
        l.head = link;
    l.tail = link;
    ++l.count;
    std::uint32_t* total = TotalOf(set, list);
    if (total == nullptr)
        return 0;
    *total += Content(chunk);
    return *total;
}

QivKestoChunk* qivKestoChunkSet_PopFront(QivKestoChunkSet* set, int list)
{
    return ValidList(list) ? Unlink(set, list, set->lists[list].head) : nullptr;
}

QivKestoChunk* qivKestoChunkSet_PopBack(QivKestoChunkSet* set, int list)
{
    return ValidList(list) ? Unlink(set, list, set->lists[list].tail) : nullptr;
}

std::uint32_t qivKestoChunkSet_GetTotal(const QivKestoChunkSet* set, int list)
{
    return list >= 2 && list <= 4 ? set->totals[list - 2] : 0;
}

std::uint32_t qivKestoChunkSet_GetTotalAll(const QivKestoChunkSet* set)
{
    return set->totals[0] + set->totals[1] + set->totals[2];
}

std::int32_t qivKestoChunkSet_GetCount(const QivKestoChunkSet* set, int list)
{
    return ValidList(list) ? set->lists[list].count : 0;
}

QivKestoChunk* qivKestoChunkSet_PeekFront(const QivKestoChunkSet* set, int list)
{
    if (!ValidList(list) || set->lists[list].head == nullptr)
        return nullptr;
    return set->lists[list].head->owner;
}

std::uint32_t qivKestoChunkSet_PeekFrontEnd(const QivKestoChunkSet* set, int list)
{
    const QivKestoChunk* chunk = qivKestoChunkSet_PeekFront(set, list);
    return chunk != nullptr ? chunk->end : 0;
}

void qivKestoChunkSet_RecycleAll(QivKestoChunkSet* set)
{
    for (int list = 4; list >= 1; --list)
        while (QivKestoChunk* chunk = qivKestoChunkSet_PopFront(set, list))
            qivKestoChunkSet_PushBack(set, chunk, 0);
}
