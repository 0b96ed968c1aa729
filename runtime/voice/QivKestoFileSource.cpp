#include "runtime/voice/QivKestoFileSource.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <new>

namespace {

std::atomic<std::int32_t> readAlignment{0};

std::int32_t LoaderWorkSize()
{
    std::int32_t size = 0;
    return qivFsLoader_CalculateWorkSize(&size) == 0 ? size : -1;
}

void ReturnCurrent(QivKestoFileSource* source)
{
    if (source->current == nullptr)
        return;
    qivKestoStreamBuffer_SetSize(source->current, 0);
    source->current->flags = 0;
    qivKestoBufferQueue_PushFront(source->queue, source->current);
    source->current = nullptr;
}

QivKestoBufferRecord* Record(QivKestoFileSource* source, int i) { return source->records[i].get(); }

// Records that may circulate: reads of up to `buffersPerRead` buffers each
// must never reach a buffer whose data still waits to be read.
int UsableRecords(const QivKestoFileSource* source)
{
    const int fit = source->numBuffers / std::max(source->buffersPerRead, 1);
    return std::clamp(fit, 1, QIVKESTO_FILESOURCE_NUM_RECORDS);
}

// The loader only opens the file for an empty load, after which its size
// is known.
bool IssueRequest(QivKestoFileSource* source)
{
    if ((source->flags & QIVKESTO_FILESOURCE_FLAG_ADMITTED) != 0 && source->requestSize == 0)
        return false; // the bit-rate control holds this stream back

    if (source->queue == nullptr)
        return false;
    QivKestoBufferRecord* buffer = qivKestoBufferQueue_Take(source->queue, QIVKESTO_FILESOURCE_LIST_FREE);
    if (buffer == nullptr)
        return false;
    const std::int32_t first = source->nextBuffer % source->numBuffers;
    const std::int32_t count = qivKestoFileSource_PlanRead(first, source->numBuffers, source->buffersPerRead);
    const std::int64_t capacity = std::int64_t(count) * source->bufferSize;
    const bool lengthKnown = source->length >= 0;
    const std::int64_t left = lengthKnown ? source->length - source->delivered : capacity;
    std::int64_t size = 0;
    if (lengthKnown && left <= 0)
        source->flags |= QIVKESTO_FILESOURCE_FLAG_LAST;
    else if (lengthKnown)
        size = std::min<std::int64_t>(left, capacity);
    std::uint8_t* block = source->bufferArea + std::int64_t(first) * source->bufferSize;
    qivKestoStreamBuffer_SetChannel(buffer, 0, block);
    qivKestoStreamBuffer_SetSize(buffer, 0);
    buffer->flags = 0;
    source->current = buffer;
    const std::int64_t offset = size > 0 ? source->contentBase + source->readStart + source->delivered : 0;
    if (qivFsLoader_Load(source->loader, offset, size, block, capacity) != 0) {
        ReturnCurrent(source);
        source->state = QIVKESTO_FILESOURCE_STATE_ERROR;
        return false;
    }
    source->unitsInFlight = size > 0 ? count : 0;
    source->flags |= QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT;
    return true;
}

// A range that reaches past the file (a short or damaged bank) ends the
// stream in error instead of asking the loader for bytes it lacks.
bool EndIfOutsideFile(QivKestoFileSource* source)
{
    std::int64_t fileSize = -1;
    if (qivFsLoader_GetFileSize(source->loader, &fileSize) != 0 || source->length < 0 ||
        source->contentBase + source->readStart + source->length <= fileSize)
        return false;
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009052671:Stream range lies outside the file.");
    ReturnCurrent(source);
    source->state = QIVKESTO_FILESOURCE_STATE_ERROR;
    return true;
}

// With the application driving the server (thread model 2) and an output
// that takes frames at the server's pace, running ahead of the disk gains
// nothing: a step waits for the read it asked for at the step before, so a
// render is the same on every run however slow the read. A sound card's
// clock does not wait; there a late read stays late.
bool ReadsAwaited() { return qivKesto_GetThreadModel() == 2 && qivFs_IsOutputPacedByServer(); }

QivKestoFileSource* Sorv(void* stream) { return static_cast<QivKestoFileSource*>(stream); }

std::int64_t Buffered(void* stream)
{
    const QivKestoBufferQueue* queue = Sorv(stream)->queue;
    return queue != nullptr ? queue->bytes[QIVKESTO_FILESOURCE_LIST_FILLED] : 0;
}
std::int64_t Capacity(void* stream) { return std::int64_t(Sorv(stream)->bufferSize) * Sorv(stream)->numBuffers; }

// The stream as the bit-rate control sees it.
const QivKestoSorvStreamOps kSorvOps = {
    [](void* s) { return std::int32_t(Sorv(s)->state == QIVKESTO_FILESOURCE_STATE_RUNNING ? 1 : 0); },
    Buffered,
    Capacity,
    [](void* s) { return Sorv(s)->bitRate; },
    [](void* s) { return Sorv(s)->bufferSize; },
    [](void* s, std::int32_t bytes) { Sorv(s)->requestSize = bytes; },
    [](void*) { return std::int32_t(0); },
    // In excess: no free buffer is left to read into.
    [](void* s) { return std::int32_t(Buffered(s) + Sorv(s)->bufferSize > Capacity(s) ? 1 : 0); },
    [](void* s) { return std::int32_t(Sorv(s)->requestSize != 0 ? 1 : 0); },
    [](void* s) {
        return std::int32_t(Sorv(s)->state == QIVKESTO_FILESOURCE_STATE_RUNNING && Buffered(s) == 0 &&
                                    Sorv(s)->requestSize == 0
                                ? 1
                                : 0);
    },
};

} // namespace

void qivKestoFileSource_Admit(QivKestoFileSource* source, float bitRate, std::int32_t group)
{
    if (source == nullptr || (source->flags & QIVKESTO_FILESOURCE_FLAG_ADMITTED) != 0 ||
        !qivKestoStreamBandwidth_IsInitialized())
        return;
    source->bitRate = bitRate;
    source->requestSize = source->bufferSize;
    source->group = group;
    source->sorv = QivKestoSorvStream{&kSorvOps, source, 0.0f, nullptr};
    if (qivKestoStreamBandwidth_AddStream(&source->sorv, group) != 0)
        source->flags |= QIVKESTO_FILESOURCE_FLAG_ADMITTED;
}

void qivKestoFileSource_ChangeBitRate(QivKestoFileSource* source, float bitRate)
{
    if (source == nullptr || (source->flags & QIVKESTO_FILESOURCE_FLAG_ADMITTED) == 0 || bitRate == source->bitRate)
        return;
    if (qivKestoStreamBandwidth_ChangeStreamBitRate(source->group, source->bitRate, bitRate) != 0)
        source->bitRate = bitRate;
}

void qivKestoFileSource_Withdraw(QivKestoFileSource* source)
{
    if (source == nullptr || (source->flags & QIVKESTO_FILESOURCE_FLAG_ADMITTED) == 0)
        return;
    qivKestoStreamBandwidth_RemoveStream(&source->sorv, source->group);
    source->flags &= ~QIVKESTO_FILESOURCE_FLAG_ADMITTED;
}

std::int32_t qivKestoFileSource_GetReadAlignment()
{
    std::int32_t value = readAlignment.load();
    if (value <= 0) {
        std::int32_t info[8] = {};
        value = qivFs_GetDeviceInfo(0, info) == 0 && info[5] > 0 ? info[5] : 1;
        readAlignment.store(value);
    }
    return value;
}

void qivKestoFileSource_SetReadAlignment(std::int32_t bytes) { readAlignment.store(bytes > 0 ? bytes : 0); }

std::int32_t qivKestoFileSource_CalculateWorkSize(const QivKestoFileSourceConfig* config)
{
    const std::int32_t loader = LoaderWorkSize();
    if (config == nullptr || loader < 0 || config->readUnit <= 0 || config->bufferSize <= 0 ||
        config->numBuffers <= 0 || config->buffersPerRead <= 0)
        return -1;
    const std::int64_t unit = config->readUnit;
    const std::int64_t units = (config->bufferSize + unit - 1) / unit;
    const std::int64_t total = unit * (units * config->numBuffers + 1) + loader + QIVKESTO_FILESOURCE_RECORD_SIZE;
    return total > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(total);
}

QivKestoFileSource* qivKestoFileSource_Create(const QivKestoFileSourceConfig* config, void* work,
                                              std::int32_t workSize)
{
    const std::int32_t needed = qivKestoFileSource_CalculateWorkSize(config);
    if (work == nullptr || needed < 0 || workSize < needed)
        return nullptr;
    std::memset(work, 0, std::size_t(workSize));
    auto* base = static_cast<std::uint8_t*>(work);
    auto* record = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(base) + 15) & ~std::uintptr_t{15});
    auto* source = new (record) QivKestoFileSource{};
    source->numBuffers = config->numBuffers;
    source->buffersPerRead = config->buffersPerRead;
    source->length = -1;
    source->contentSize = -1;
    const std::int32_t loaderSize = LoaderWorkSize();
    std::uint8_t* loaderWork = record + QIVKESTO_FILESOURCE_RECORD_SIZE;
    if (qivFsLoader_Create(&source->loader, loaderWork, loaderSize) != 0) {
        qivKestoFileSource_Destroy(source);
        return nullptr;
    }
    qivFsLoader_SetSetting(source->loader, 3);
    for (int i = 0; i < QIVKESTO_FILESOURCE_NUM_RECORDS; ++i)
        qivKestoStreamBuffer_Initialize(Record(source, i), 1);
    const std::int32_t unit = config->readUnit;
    source->bufferSize = (config->bufferSize + unit - 1) / unit * unit;
    const auto after = reinterpret_cast<std::uintptr_t>(loaderWork + loaderSize);
    source->bufferArea = reinterpret_cast<std::uint8_t*>((after + std::uintptr_t(unit) - 1) / std::uintptr_t(unit) *
                                                         std::uintptr_t(unit));
    // A work area that does not start on a 16-byte boundary may lack the
    // bytes the alignment took.
    if (source->bufferArea + std::int64_t(source->bufferSize) * source->numBuffers > base + workSize) {
        qivKestoFileSource_Destroy(source);
        return nullptr;
    }
    return source;
}

void qivKestoFileSource_AttachQueue(QivKestoFileSource* source, QivKestoBufferQueue* queue)
{
    if (source == nullptr || queue == nullptr)
        return;
    source->queue = queue;
    for (int i = 0; i < UsableRecords(source); ++i) {
        QivKestoBufferRecord* record = Record(source, i);
        record->homeQueue = queue;
        record->homeList = QIVKESTO_FILESOURCE_LIST_FREE;
        qivKestoBufferQueue_Append(queue, QIVKESTO_FILESOURCE_LIST_FREE, record);
    }
}

void qivKestoFileSource_ReturnBuffers(QivKestoFileSource* source)
{
    if (source == nullptr || source->queue == nullptr)
        return;
    while (QivKestoBufferRecord* buffer = qivKestoBufferQueue_Take(source->queue, QIVKESTO_FILESOURCE_LIST_FILLED))
        qivKestoFileSource_ReleaseBuffer(source, buffer);
}

std::int32_t qivKestoFileSource_PlanRead(std::int32_t next, std::int32_t numBuffers, std::int32_t buffersPerRead)
{
    std::int32_t count = 1;
    while (count < buffersPerRead && next + count + 1 < numBuffers)
        ++count;
    return count;
}

void qivKestoFileSource_Destroy(QivKestoFileSource* source)
{
    if (source == nullptr)
        return;
    qivKestoFileSource_Withdraw(source);
    ReturnCurrent(source);
    qivKestoFileSource_ReturnBuffers(source);
    // The records live in this source's work: none may stay in the queue.
    if (QivKestoBufferQueue* queue = source->queue; queue != nullptr) {
        QivKestoBufferRecord* others = nullptr;
        QivKestoBufferRecord** tail = &others;
        while (QivKestoBufferRecord* record = qivKestoBufferQueue_Take(queue, QIVKESTO_FILESOURCE_LIST_FREE)) {
            bool own = false;
            for (int i = 0; i < QIVKESTO_FILESOURCE_NUM_RECORDS; ++i)
                own = own || record == Record(source, i);
            if (!own) {
                *tail = record;
                tail = &record->next;
                record->next = nullptr;
            }
        }
        while (others != nullptr) {
            QivKestoBufferRecord* record = others;
            others = record->next;
            qivKestoBufferQueue_Append(queue, QIVKESTO_FILESOURCE_LIST_FREE, record);
        }
    }
    if (source->loader != nullptr)
        qivFsLoader_Destroy(source->loader);
    *source = QivKestoFileSource{};
}

std::int32_t qivKestoFileSource_SetFileInfo(QivKestoFileSource* source, const QivKestoFileInfo* info)
{
    if (source == nullptr || info == nullptr)
        return -2;
    if (source->state == QIVKESTO_FILESOURCE_STATE_RUNNING && source->inCallback == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009052669:Can not set file information while loading.");
        return -1;
    }
    if ((source->flags & QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT) != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009052670:Can not set file information while loading.");
        return -1;
    }
    if (info->file != nullptr || info->path != nullptr || info->contentId >= 0) {
        if (info->file != nullptr) {
            // A bank's entry, read from the file the bank holds.
            if (qivFsLoader_RegisterOpenFile(source->loader, info->file) != 0) {
                qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010030250:Invalid file info.");
                return -1;
            }
            source->contentBase = info->contentBase >= 0 ? info->contentBase : 0;
            source->contentSize = info->contentBase >= 0 ? info->contentSize : -1;
        } else if (info->binder != nullptr) {
            QivFsFileEntry entry{};
            bool found = false;
            if (info->path == nullptr && info->contentId < 0) {
                qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010030250:Invalid file info.");
                return -1;
            }
            if (info->path != nullptr)
                qivFsBinder_FindFileByPath(info->binder, info->path, &entry, &found);
            else
                qivFsBinder_FindFileById(info->binder, info->contentId, &entry, &found);
            if (!found) {
                qivErr_Notify(QIV_ERR_LEVEL_ERROR, info->path != nullptr ? "E2010021201:File not found in KPK."
                                                                        : "E2010021202:Specified ID is out of range.");
                qivFsLoader_ResetFile(source->loader);
                source->flags &= ~QIVKESTO_FILESOURCE_FLAG_FILE_KNOWN;
                return -1;
            }
            if (info->path != nullptr)
                qivFsLoader_RegisterFile(source->loader, info->binder, info->path);
            else
                qivFsLoader_RegisterFileById(source->loader, info->binder, info->contentId);
            source->contentBase = entry.offset;
            source->contentSize = entry.size;
        } else {
            if (info->path == nullptr || qivFsLoader_RegisterFile(source->loader, nullptr, info->path) != 0) {
                qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010030250:Invalid file info.");
                return -1;
            }
            source->contentBase = info->contentBase >= 0 ? info->contentBase : 0;
            source->contentSize = info->contentBase >= 0 ? info->contentSize : -1;
        }
        source->flags |= QIVKESTO_FILESOURCE_FLAG_FILE_KNOWN;
        source->length = info->length == -1 ? source->contentSize : info->length;
        if (info->length == -1 && source->contentSize >= 0)
            source->length = source->contentSize - info->start;
    } else {
        source->length = info->length;
        if (info->length == -1)
            source->length = source->contentSize >= 0 ? source->contentSize - info->start : -1;
        else if (source->contentSize >= 0)
            source->length = std::min(info->length, source->contentSize - info->start);
    }
    if (source->length < -1 || info->start < 0 || (source->contentSize >= 0 && info->start > source->contentSize)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010030250:Invalid file info.");
        source->length = 0;
    }
    source->delivered = 0;
    source->tag = info->tag;
    std::int64_t position = source->contentBase + std::max<std::int64_t>(info->start, 0);
    const std::int64_t residue = position % qivKestoFileSource_GetReadAlignment();
    position -= residue;
    if (source->length >= 0)
        source->length += residue;
    source->skip = static_cast<std::int32_t>(residue);
    source->flags &= ~QIVKESTO_FILESOURCE_FLAG_LAST;
    source->readStart = position - source->contentBase;
    return 0;
}

void qivKestoFileSource_SetEndCallback(QivKestoFileSource* source, QivKestoFileSourceEndCbFunc callback, void* user)
{
    source->endCallback = callback;
    source->endUser = user;
}

std::int32_t qivKestoFileSource_Start(QivKestoFileSource* source)
{
    source->flags &= ~(QIVKESTO_FILESOURCE_FLAG_STOP | QIVKESTO_FILESOURCE_FLAG_ERROR);
    source->delivered = 0;
    source->unitsInFlight = 0;
    source->state = (source->flags & QIVKESTO_FILESOURCE_FLAG_FILE_KNOWN) != 0 ? QIVKESTO_FILESOURCE_STATE_RUNNING : QIVKESTO_FILESOURCE_STATE_ERROR;
    return 0;
}

void qivKestoFileSource_Stop(QivKestoFileSource* source)
{
    if (source->state == QIVKESTO_FILESOURCE_STATE_RUNNING && (source->flags & QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT) != 0)
        source->flags |= QIVKESTO_FILESOURCE_FLAG_STOP;
    else
        source->state = QIVKESTO_FILESOURCE_STATE_STOPPED;
}

std::int32_t qivKestoFileSource_GetState(const QivKestoFileSource* source) { return source->state; }

std::int32_t qivKestoFileSource_OnIdle(QivKestoFileSource* source)
{
    source->flags &= ~QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT;
    ReturnCurrent(source);
    if ((source->flags & QIVKESTO_FILESOURCE_FLAG_STOP) != 0) {
        source->state = QIVKESTO_FILESOURCE_STATE_STOPPED;
        return -1;
    }
    return 0;
}

std::int32_t qivKestoFileSource_OnLoading(QivKestoFileSource* source)
{
    if ((source->flags & QIVKESTO_FILESOURCE_FLAG_STOP) != 0 && (source->flags & QIVKESTO_FILESOURCE_FLAG_LAST) == 0)
        qivFsLoader_Stop(source->loader);
    return -1;
}

std::int32_t qivKestoFileSource_OnComplete(QivKestoFileSource* source)
{
    source->flags &= ~QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT;
    std::int64_t fileSize = -1;
    const bool sizeKnown = qivFsLoader_GetFileSize(source->loader, &fileSize) == 0;
    if (source->length < 0) {
        if (!sizeKnown && (source->flags & (QIVKESTO_FILESOURCE_FLAG_STOP | QIVKESTO_FILESOURCE_FLAG_ERROR)) == 0)
            return -1;
        source->length = std::max<std::int64_t>(fileSize - source->contentBase - source->readStart, 0);
    }
    if (EndIfOutsideFile(source))
        return -1;
    std::int64_t loaded = 0;
    qivFsLoader_GetLoadedSize(source->loader, &loaded);
    if (loaded > 0 && source->current != nullptr) {
        const auto size = static_cast<std::int32_t>(std::min(loaded, source->length - source->delivered));
        QivKestoBufferRecord* buffer = source->current;
        qivKestoStreamBuffer_SetSize(buffer, size);
        if (source->skip > 0) {
            qivKestoStreamBuffer_Advance(buffer, static_cast<std::int32_t>(source->skip));
            source->skip = 0;
        }
        buffer->tag = source->tag;
        qivKestoBufferQueue_Append(source->queue, QIVKESTO_FILESOURCE_LIST_FILLED, buffer);
        source->nextBuffer = (source->nextBuffer + std::max(source->unitsInFlight, 1)) % source->numBuffers;
        source->delivered += size;
        source->current = nullptr;
        return 0;
    }
    if ((source->flags & QIVKESTO_FILESOURCE_FLAG_LAST) == 0) {
        ReturnCurrent(source);
        return 0;
    }
    if ((source->flags & QIVKESTO_FILESOURCE_FLAG_STOP) != 0) {
        ReturnCurrent(source);
        source->state = QIVKESTO_FILESOURCE_STATE_STOPPED;
        return -1;
    }
    if ((source->flags & QIVKESTO_FILESOURCE_FLAG_ERROR) != 0) {
        ReturnCurrent(source);
        source->state = QIVKESTO_FILESOURCE_STATE_ERROR;
        return -1;
    }
    QivKestoBufferRecord* end = source->current;
    source->current = nullptr;
    if (end != nullptr) {
        qivKestoStreamBuffer_SetSize(end, 0);
        end->flags = QIVKESTO_STREAMBUFFER_FLAG_END;
        end->tag = source->tag;
        qivKestoBufferQueue_Append(source->queue, QIVKESTO_FILESOURCE_LIST_FILLED, end);
    }
    if (source->endCallback != nullptr) {
        source->inCallback = 1;
        source->endCallback(source->endUser, source);
        source->inCallback = 0;
    }
    if (source->length != 0 && source->delivered == 0 && (source->flags & QIVKESTO_FILESOURCE_FLAG_LAST) == 0)
        return 0;
    source->state = QIVKESTO_FILESOURCE_STATE_END;
    return -1;
}

std::int32_t qivKestoFileSource_OnError(QivKestoFileSource* source)
{
    source->flags &= ~QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT;
    // A read that failed because the range reaches past the file says so.
    if (EndIfOutsideFile(source))
        return -1;
    ReturnCurrent(source);
    // A file that was read at first and fails now (cut short or changed in
    // place underneath the stream) is said, naming it: the stream ends.
    if ((source->flags & QIVKESTO_FILESOURCE_FLAG_ERROR) == 0)
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2009052672:The stream file '%s' cannot be read.",
                       reinterpret_cast<std::intptr_t>(qivFsLoader_GetPath(source->loader)));
    if ((source->flags & QIVKESTO_FILESOURCE_FLAG_LAST) != 0) {
        source->state = QIVKESTO_FILESOURCE_STATE_ERROR;
        return -1;
    }
    source->flags |= QIVKESTO_FILESOURCE_FLAG_ERROR;
    // Nothing more can be read once the loader failed; the next request
    // is the last and ends the stream in error.
    source->length = source->delivered;
    return 0;
}

std::int32_t qivKestoFileSource_Execute(QivKestoFileSource* source)
{
    if (source == nullptr)
        return 0;
    for (int guard = 0; guard < source->numBuffers + 2; ++guard) {
        if (source->state != QIVKESTO_FILESOURCE_STATE_RUNNING)
            return 0;
        if ((source->flags & QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT) != 0) {
            int status = QIVFS_LOADER_STATUS_ERROR;
            qivFsLoader_GetStatus(source->loader, &status);
            if (status == QIVFS_LOADER_STATUS_LOADING && (source->flags & QIVKESTO_FILESOURCE_FLAG_STOP) == 0 &&
                ReadsAwaited()) {
                qivFsLoader_WaitForLoad(source->loader);
                qivFsLoader_GetStatus(source->loader, &status);
            }
            std::int32_t result = -1;
            switch (status) {
            case QIVFS_LOADER_STATUS_IDLE: result = qivKestoFileSource_OnIdle(source); break;
            case QIVFS_LOADER_STATUS_LOADING: result = qivKestoFileSource_OnLoading(source); break;
            case QIVFS_LOADER_STATUS_COMPLETE: result = qivKestoFileSource_OnComplete(source); break;
            default: result = qivKestoFileSource_OnError(source); break;
            }
            if (result < 0)
                return 0;
            continue;
        }
        if ((source->flags & QIVKESTO_FILESOURCE_FLAG_STOP) != 0) {
            source->state = QIVKESTO_FILESOURCE_STATE_STOPPED;
            return 0;
        }
        // A request is answered at the next step at the earliest: what a
        // step sees never depends on how fast the disk was.
        if ((source->flags & QIVKESTO_FILESOURCE_FLAG_LAST) == 0)
            IssueRequest(source);
        return 0;
    }
    return 0;
}

void qivKestoFileSource_ReleaseBuffer(QivKestoFileSource* source, QivKestoBufferRecord* buffer)
{
    if (source == nullptr || buffer == nullptr)
        return;
    QivKestoBufferQueue* home = buffer->homeQueue != nullptr ? buffer->homeQueue : source->queue;
    if (home == nullptr)
        return;
    qivKestoStreamBuffer_SetSize(buffer, 0);
    buffer->flags = 0;
    qivKestoBufferQueue_Append(home, buffer->homeList, buffer);
}
