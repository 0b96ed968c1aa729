#include "runtime/voice/QivKestoStreamBuffer.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivWorkArea.h"

#include <algorithm>
#include <cstring>

static_assert(qivKestoStreamBuffer_RecordSize(1) == 48);
static_assert(qivKestoStreamBuffer_RecordSize(2) == 56);
static_assert(qivKestoStreamBuffer_RecordSize(8) == 104);
static_assert(qivKestoStreamBuffer_RecordSize(16) == 168);

namespace {

void MoveChannels(QivKestoStreamBuffer* buffer, std::ptrdiff_t delta)
{
    for (int i = 0; i < buffer->numChannels; ++i)
        if (buffer->channels[i] != nullptr)
            buffer->channels[i] += delta;
}

// Rewinds the channel pointers to where the consumed part began.
void Rewind(QivKestoStreamBuffer* buffer)
{
    const std::int32_t consumed = buffer->size - buffer->remaining;
    if (consumed > 0)
        MoveChannels(buffer, -consumed);
}

bool ValidList(int list) { return list >= 0 && list < QIVKESTO_BUFFERQUEUE_NUM_LISTS; }

struct QueueLock {
    explicit QueueLock(QivKestoBufferQueue* queue) : lock(queue->lock)
    {
        if (lock != nullptr)
            qivCs_Enter(lock);
    }
    ~QueueLock()
    {
        if (lock != nullptr)
            qivCs_Leave(lock);
    }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;
    QivCs* lock;
};

} // namespace

void qivKestoStreamBuffer_Initialize(QivKestoStreamBuffer* buffer, int channels)
{
    std::memset(static_cast<void*>(buffer), 0, qivKestoStreamBuffer_RecordSize(channels));
    buffer->numChannels = static_cast<std::uint8_t>(channels);
}

std::size_t qivKestoStreamBuffer_CalculateWorkSize(int channels)
{
    return qivKestoStreamBuffer_RecordSize(channels) + 8;
}

QivKestoStreamBuffer* qivKestoStreamBuffer_InitializeInWork(void* work, std::size_t workSize, int channels)
{
    if (work == nullptr || channels <= 0 || channels > 255)
        return nullptr;
    QivWorkArea area;
    qivWorkArea_Initialize(work, workSize, &area);
    void* start = qivWorkArea_Allocate(&area, qivKestoStreamBuffer_RecordSize(channels), 8);
    if (start == nullptr)
        return nullptr;
    auto* buffer = static_cast<QivKestoStreamBuffer*>(start);
    qivKestoStreamBuffer_Initialize(buffer, channels);
    return buffer;
}

void qivKestoStreamBuffer_Release(QivKestoStreamBuffer* buffer) { buffer->numChannels = 0; }

void qivKestoStreamBuffer_Advance(QivKestoStreamBuffer* buffer, std::int32_t bytes)
{
    const std::int32_t n = std::min(bytes, buffer->remaining);
    if (n <= 0)
        return;
    buffer->remaining -= n;
    MoveChannels(buffer, n);
}

void qivKestoStreamBuffer_SetSize(QivKestoStreamBuffer* buffer, std::int32_t bytes)
{
    Rewind(buffer);
    buffer->size = bytes;
    buffer->remaining = bytes;
}

void qivKestoStreamBuffer_SetChannel(QivKestoStreamBuffer* buffer, int channel, void* pointer)
{
    if (buffer->size - buffer->remaining > 0) {
        Rewind(buffer);
        buffer->size = 0;
        buffer->remaining = 0;
    }
    if (channel >= 0 && channel < buffer->numChannels)
        buffer->channels[channel] = static_cast<std::uint8_t*>(pointer);
}

std::int32_t qivKestoStreamBuffer_CopyTo(const QivKestoStreamBuffer* source, QivKestoStreamBuffer* destination,
                                         std::int32_t bytes)
{
    if (source->numChannels == 0 || destination->numChannels == 0)
        return 0;
    const std::int32_t n = std::min(source->remaining, bytes);
    if (n <= 0)
        return 0;
    const int shared = std::min(source->numChannels, destination->numChannels);
    for (int i = 0; i < destination->numChannels; ++i) {
        std::uint8_t* target = destination->channels[i];
        if (target == nullptr)
            continue;
        target += destination->remaining;
        if (i < shared && source->channels[i] != nullptr)
            std::memmove(target, source->channels[i], static_cast<std::size_t>(n));
        else
            std::memset(target, 0, static_cast<std::size_t>(n));
    }
    destination->size += n;
    destination->remaining += n;
    return n;
}

std::int32_t qivKestoStreamBuffer_MoveTo(QivKestoStreamBuffer* source, QivKestoStreamBuffer* destination,
                                         std::int32_t bytes)
{
    const std::int32_t n = qivKestoStreamBuffer_CopyTo(source, destination, bytes);
    qivKestoStreamBuffer_Advance(source, n);
    return n;
}

void qivKestoBufferQueue_Initialize(QivKestoBufferQueue* queue) { *queue = QivKestoBufferQueue{}; }

QivKestoBufferQueue* qivKestoBufferQueue_InitializeWithLock(QivKestoBufferQueue* queue, void* lockWork,
                                                            std::size_t lockWorkSize)
{
    qivKestoBufferQueue_Initialize(queue);
    queue->lock = qivCs_Create(lockWork, lockWorkSize);
    return queue->lock != nullptr ? queue : nullptr;
}

void qivKestoBufferQueue_DestroyLock(QivKestoBufferQueue* queue)
{
    if (queue->lock != nullptr)
        qivCs_Destroy(queue->lock);
    queue->lock = nullptr;
}

QivKestoStreamBuffer* qivKestoBufferQueue_Take(QivKestoBufferQueue* queue, int list)
{
    if (!ValidList(list))
        return nullptr;
    QueueLock guard(queue);
    QivKestoStreamBuffer* buffer = queue->heads[list];
    if (buffer == nullptr)
        return nullptr;
    queue->heads[list] = buffer->next;
    if (queue->heads[list] == nullptr)
        queue->tails[list] = nullptr;
    queue->bytes[list] -= buffer->remaining;
    buffer->next = nullptr;
    return buffer;
}

void qivKestoBufferQueue_Append(QivKestoBufferQueue* queue, int list, QivKestoStreamBuffer* buffer)
{
    if (!ValidList(list) || buffer == nullptr)
        return;
    QueueLock guard(queue);
    buffer->next = nullptr;
    buffer->currentList = static_cast<std::uint8_t>(list);
    if (queue->tails[list] != nullptr)
        queue->tails[list]->next = buffer;
    else
        queue->heads[list] = buffer;
    queue->tails[list] = buffer;
    queue->bytes[list] += buffer->remaining;
    if (queue->callback != nullptr)
        queue->callback(queue->callbackUser, list);
}

void qivKestoBufferQueue_PushFront(QivKestoBufferQueue* queue, QivKestoStreamBuffer* buffer)
{
    if (buffer == nullptr || !ValidList(buffer->currentList))
        return;
    const int list = buffer->currentList;
    QueueLock guard(queue);
    buffer->next = queue->heads[list];
    queue->heads[list] = buffer;
    if (queue->tails[list] == nullptr)
        queue->tails[list] = buffer;
    queue->bytes[list] += buffer->remaining;
}

std::int32_t qivKestoBufferQueue_Count(QivKestoBufferQueue* queue, int list)
{
    if (!ValidList(list))
        return 0;
    QueueLock guard(queue);
    std::int32_t count = 0;
    for (const QivKestoStreamBuffer* b = queue->heads[list]; b != nullptr; b = b->next)
        ++count;
    return count;
}

std::int32_t qivKestoBufferQueue_GetBytes(QivKestoBufferQueue* queue, int list)
{
    if (!ValidList(list))
        return 0;
    QueueLock guard(queue);
    return queue->bytes[list];
}

void qivKestoBufferQueue_SetCallback(QivKestoBufferQueue* queue, QivKestoBufferQueueCbFunc callback, void* user)
{
    QueueLock guard(queue);
    queue->callback = callback;
    queue->callbackUser = user;
}

QivKestoList* qivKestoList_Initialize(void* work, std::size_t workSize)
{
    QivWorkArea area;
    qivWorkArea_Initialize(work, workSize, &area);
    void* start = work != nullptr ? qivWorkArea_Allocate(&area, sizeof(QivKestoList), 8) : nullptr;
    if (start == nullptr)
        return nullptr;
    auto* list = static_cast<QivKestoList*>(start);
    *list = QivKestoList{};
    return list;
}

QivKestoListNode* qivKestoList_Append(QivKestoList* list, void* item, void* nodeWork, std::size_t nodeWorkSize)
{
    QivWorkArea area;
    qivWorkArea_Initialize(nodeWork, nodeWorkSize, &area);
    void* start = nodeWork != nullptr ? qivWorkArea_Allocate(&area, sizeof(QivKestoListNode), 8) : nullptr;
    if (start == nullptr)
        return nullptr;
    auto* node = static_cast<QivKestoListNode*>(start);
    node->next = nullptr;
    node->item = item;
    if (list->tail != nullptr)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->count;
    return node;
}

void* qivKestoList_Remove(QivKestoList* list, QivKestoListNode* node)
{
    QivKestoListNode* previous = nullptr;
    for (QivKestoListNode* n = list->head; n != nullptr; previous = n, n = n->next) {
        if (n != node)
            continue;
        if (previous != nullptr)
            previous->next = n->next;
        else
            list->head = n->next;
        if (list->tail == n)
            list->tail = previous;
        --list->count;
        n->next = nullptr;
        return n->item;
    }
    return nullptr;
}

void qivKestoList_ForEach(const QivKestoList* list, QivKestoListItemFunc function, void* context)
{
    for (QivKestoListNode* n = list->head; n != nullptr;) {
        QivKestoListNode* next = n->next; // the function may free the item
        function(context, n->item);
        n = next;
    }
}

void qivKestoList_Clear(QivKestoList* list, QivKestoListItemFunc function, void* user)
{
    while (list->head != nullptr) {
        QivKestoListNode* node = list->head;
        list->head = node->next;
        node->next = nullptr;
        if (function != nullptr)
            function(user, node->item);
    }
    *list = QivKestoList{};
}
