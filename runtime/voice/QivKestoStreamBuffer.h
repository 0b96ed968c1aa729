#pragma once

#include <cstddef>
#include <cstdint>

// Stream buffers point into memory owned elsewhere (one pointer per channel)
// and circulate between the four lists of a buffer queue; a plain list with
// external nodes completes the set.

struct QivCs;
struct QivKestoBufferQueue;

struct QivKestoStreamBuffer {
    QivKestoStreamBuffer* next;
    QivKestoBufferQueue* homeQueue;
    std::uint8_t homeList;
    std::uint8_t numChannels;
    std::uint8_t flags;
    std::uint8_t currentList;
    std::uint64_t tag;
    std::int32_t size;
    std::int32_t remaining;
    std::uint8_t* channels[1]; // numChannels entries
};

// The mixer's round names the same records this way.
using QivKestoBufferRecord = QivKestoStreamBuffer;

inline constexpr std::uint8_t QIVKESTO_STREAMBUFFER_FLAG_END = 2;

// Bytes of a buffer record for n channels (48 for 1, 56 for 2, 104 for 8).
inline constexpr std::size_t qivKestoStreamBuffer_RecordSize(int channels)
{
    return offsetof(QivKestoStreamBuffer, channels) + sizeof(std::uint8_t*) * static_cast<std::size_t>(channels);
}

// Records of the fixed channel counts, laid out as the n-channel form.
template <int N>
struct QivKestoStreamBufferN {
    alignas(QivKestoStreamBuffer) std::uint8_t bytes[qivKestoStreamBuffer_RecordSize(N)];
    QivKestoStreamBuffer* get() { return reinterpret_cast<QivKestoStreamBuffer*>(bytes); }
};

void qivKestoStreamBuffer_Initialize(QivKestoStreamBuffer* buffer, int channels);
// Bytes a work area needs for an n-channel buffer, alignment slack included.
std::size_t qivKestoStreamBuffer_CalculateWorkSize(int channels);
// Null when the area cannot hold it.
QivKestoStreamBuffer* qivKestoStreamBuffer_InitializeInWork(void* work, std::size_t workSize, int channels);
void qivKestoStreamBuffer_Release(QivKestoStreamBuffer* buffer);

void qivKestoStreamBuffer_Advance(QivKestoStreamBuffer* buffer, std::int32_t bytes);
void qivKestoStreamBuffer_SetSize(QivKestoStreamBuffer* buffer, std::int32_t bytes);
void qivKestoStreamBuffer_SetChannel(QivKestoStreamBuffer* buffer, int channel, void* pointer);
std::int32_t qivKestoStreamBuffer_CopyTo(const QivKestoStreamBuffer* source, QivKestoStreamBuffer* destination,
                                         std::int32_t bytes);
std::int32_t qivKestoStreamBuffer_MoveTo(QivKestoStreamBuffer* source, QivKestoStreamBuffer* destination,
                                         std::int32_t bytes);

inline constexpr int QIVKESTO_BUFFERQUEUE_NUM_LISTS = 4;

using QivKestoBufferQueueCbFunc = void (*)(void* user, int list);

struct QivKestoBufferQueue {
    QivKestoStreamBuffer* heads[QIVKESTO_BUFFERQUEUE_NUM_LISTS];
    QivKestoStreamBuffer* tails[QIVKESTO_BUFFERQUEUE_NUM_LISTS];
    std::int32_t bytes[QIVKESTO_BUFFERQUEUE_NUM_LISTS];
    QivKestoBufferQueueCbFunc callback;
    void* callbackUser;
    QivCs* lock;
};

void qivKestoBufferQueue_Initialize(QivKestoBufferQueue* queue);
// The lock is re-entrant, so the append callback may use the same queue.
QivKestoBufferQueue* qivKestoBufferQueue_InitializeWithLock(QivKestoBufferQueue* queue, void* lockWork,
                                                            std::size_t lockWorkSize);
void qivKestoBufferQueue_DestroyLock(QivKestoBufferQueue* queue);
QivKestoStreamBuffer* qivKestoBufferQueue_Take(QivKestoBufferQueue* queue, int list);
void qivKestoBufferQueue_Append(QivKestoBufferQueue* queue, int list, QivKestoStreamBuffer* buffer);
void qivKestoBufferQueue_PushFront(QivKestoBufferQueue* queue, QivKestoStreamBuffer* buffer);
std::int32_t qivKestoBufferQueue_Count(QivKestoBufferQueue* queue, int list);
std::int32_t qivKestoBufferQueue_GetBytes(QivKestoBufferQueue* queue, int list);
void qivKestoBufferQueue_SetCallback(QivKestoBufferQueue* queue, QivKestoBufferQueueCbFunc callback, void* user);

// The mixer's names for take, append and push-front.
inline QivKestoStreamBuffer* qivKestoBufferRecord_Pop(QivKestoBufferQueue* queue, int list)
{
    return qivKestoBufferQueue_Take(queue, list);
}
inline void qivKestoBufferRecord_Push(QivKestoBufferQueue* queue, int list, QivKestoStreamBuffer* buffer)
{
    qivKestoBufferQueue_Append(queue, list, buffer);
}
inline void qivKestoBufferRecord_Unpop(QivKestoBufferQueue* queue, QivKestoStreamBuffer* buffer)
{
    qivKestoBufferQueue_PushFront(queue, buffer);
}

struct QivKestoListNode {
    QivKestoListNode* next;
    void* item;
};

struct QivKestoList {
    QivKestoListNode* head;
    QivKestoListNode* tail;
    std::int32_t count;
};

inline constexpr std::size_t QIVKESTO_LIST_NODE_WORK_SIZE = sizeof(QivKestoListNode) + 8;
inline constexpr std::size_t QIVKESTO_LIST_WORK_SIZE = sizeof(QivKestoList) + 8;

using QivKestoListItemFunc = void (*)(void* context, void* item);

// Null when the area is too small.
QivKestoList* qivKestoList_Initialize(void* work, std::size_t workSize);
QivKestoListNode* qivKestoList_Append(QivKestoList* list, void* item, void* nodeWork, std::size_t nodeWorkSize);
void* qivKestoList_Remove(QivKestoList* list, QivKestoListNode* node);
void qivKestoList_ForEach(const QivKestoList* list, QivKestoListItemFunc function, void* context);
void qivKestoList_Clear(QivKestoList* list, QivKestoListItemFunc function, void* user);
